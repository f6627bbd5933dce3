// The reference check on real folders: each kind of reference resolved as Windows resolves it,
// ignoring case and taking '\' and '/' alike, and every unresolved one listed.
#include "engine/check/project_references.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

using testing_support::TempFolder;
using testing_support::ToCString;
using testing_support::ToPath;
using testing_support::WriteFileBytes;

// UTF-16 LE with a signature, as Visual Studio saves resource scripts.
std::string Utf16(const std::string& utf8)
{
    // These two bytes are the UTF-16 LE signature; the code units follow in the same byte order.
    std::string out = "\xFF\xFE";
    const CString text = CString::FromUtf8(utf8);
    for (const char16_t unit : text.View())
    {
        // The low byte goes first: U+0041 becomes 41 00. A character beyond the first 65536
        // arrives as two units, each written the same way.
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

// A path below the folder from one written with '/'.
std::filesystem::path Below(const TempFolder& folder, const std::string& relative)
{
    // The test names are UTF-8 bytes, and u8path reads them so whatever the system's narrow
    // encoding is, which the non-Latin cases need.
    return folder.Path() / std::filesystem::u8path(relative);
}

// The check's list with the folder's path left out and '/' between names.
std::vector<std::string> Unresolved(const ReferenceCheck& check, const CString& root)
{
    std::vector<std::string> out;
    for (const UnresolvedReference& unresolved : check.unresolved)
    {
        // The extra one drops the separator after the root: with root /t/P, Mid(5) turns
        // /t/P/A/A.rc into A/A.rc. The root must therefore have no separator at its end.
        CString file = unresolved.file.Mid(root.GetLength() + 1);
        for (int i = 0; i < file.GetLength(); ++i)
        {
            if (file[i] == u'\\')
            {
                file.SetAt(i, u'/');
            }
        }
        // Only the file's path had its separators changed; the reference keeps them as the check
        // reports them, which is why expected lines mix both, as in "A/A.rc:6: res\gone.bin
        // (resource file)".
        out.push_back(file.ToUtf8() + ":" + std::to_string(unresolved.reference.line) + ": " +
                      unresolved.reference.path.ToUtf8() + " (" +
                      ReferenceKindName(unresolved.reference.kind) + ")");
    }
    return out;
}

// One tree of files and the result expected for it. The keys of files carry "P/" themselves, so a
// case can also put a file outside the checked folder, as Lib/LIB.vcxproj does.
struct Case
{
    const char* name;
    std::map<std::string, std::string> files; // below the project folder "P"
    std::vector<std::string> unresolved;      // paths relative to "P"
    // Counts the references found as well as those unresolved, so a reference that was never
    // noticed shows up here even when the unresolved list is right.
    long long references;
};

// The file access object lasts for this call alone, so nothing it holds passes from one case to
// the next.
ReferenceCheck RunCheck(const TempFolder& root, const std::string& folder)
{
    SystemProjectFiles files;
    return CheckReferences(ToCString(Below(root, folder)), files);
}

void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps one case's files from satisfying another's references.
        TempFolder root;
        for (const auto& [path, bytes] : c.files)
        {
            WriteFileBytes(Below(root, path), bytes);
        }
        const ReferenceCheck check = RunCheck(root, "P");
        // Vectors are compared in order, so the order of the unresolved list is checked along with
        // its contents.
        EXPECT_EQ(Unresolved(check, ToCString(Below(root, "P"))), c.unresolved);
        EXPECT_EQ(check.references, c.references);
        // A file that could not be read would hide its references, so the lists above mean
        // something only when there is none.
        EXPECT_TRUE(check.unreadable.empty());
    }
}

// In the first case c\..\C works out to C, and each project is found despite its case. In the
// second, ..\Lib leads out of P to a file that exists, so only the first and third lines are
// reported.
TEST(ProjectReferences, SolutionProjects)
{
    const std::string line = "Project(\"{8BC9CEB8-8B4A-11D0-8D11-00A0C91BC942}\") = ";
    RunCases({
        {"found ignoring case, with either separator",
         {{"P/A.sln", "\xEF\xBB\xBF\r\n" + line + "\"A\", \"a\\A.VCXPROJ\", \"{1}\"\r\n" + line +
                          "\"B\", \"B/b.vcxproj\", \"{2}\"\r\n" + line +
                          "\"C\", \".\\c\\..\\C\\C.vcxproj\", \"{3}\"\r\n"},
          {"P/A/a.vcxproj", ""},
          {"P/B/B.vcxproj", ""},
          {"P/C/C.vcxproj", ""}},
         {},
         3},
        {"a missing project, and one outside the folder",
         {{"P/A.sln", line + "\"A\", \"Gone\\Gone.vcxproj\", \"{1}\"\n" + line +
                          "\"L\", \"..\\Lib\\Lib.vcxproj\", \"{2}\"\n" + line +
                          "\"M\", \"..\\Missing\\M.vcxproj\", \"{3}\"\n"},
          {"Lib/LIB.vcxproj", ""}},
         {"A.sln:1: Gone\\Gone.vcxproj (solution project)",
          "A.sln:3: ..\\Missing\\M.vcxproj (solution project)"},
         3},
    });
}

// The 9 references are five in A.vcxproj, its import included, two in the filters file and two in
// common.props; the Filter element names a group, not a file, and is not counted.
// $(MSBuildThisFileDirectory) stands for the folder of the file it is written in, so shared.h is
// sought beside common.props.
TEST(ProjectReferences, ProjectItemsImportsAndOldProjects)
{
    RunCases({
        {"items relative to the project file, in the project and its filters",
         {{"P/A/A.vcxproj", "<ClCompile Include=\"a.cpp\" /><ClInclude Include=\"INC\\A.h\" />"
                            "<Image Include=\"res/a.ico\" /><None Include=\"gone.txt\" />"
                            "<Import Project=\"..\\common.props\" />"},
          {"P/A/A.vcxproj.filters",
           "<Filter Include=\"Source Files\" /><ClCompile Include=\"A.CPP\" />"
           "<ClCompile Include=\"b.cpp\" />"},
          {"P/A/a.cpp", ""},
          {"P/A/inc/a.h", ""},
          {"P/A/res/a.ico", ""},
          {"P/common.props", "<ClInclude Include=\"$(MSBuildThisFileDirectory)shared.h\" />"
                             "<ClInclude Include=\"missing.h\" />"},
          {"P/shared.h", ""}},
         {"A/A.vcxproj:1: gone.txt (project item)", "A/A.vcxproj.filters:1: b.cpp (project item)",
          "common.props:1: missing.h (project item)"},
         9},
        {"shared items and old projects",
         {{"P/S/S.vcxitems", "<ClCompile Include=\"$(MSBuildThisFileDirectory)s.cpp\" />"},
          {"P/S/s.cpp", ""},
          {"P/V/V.vcproj", "<File RelativePath=\".\\v.cpp\"></File><File RelativePath=\"w.cpp\">"},
          {"P/V/V.CPP", ""}},
         {"V/V.vcproj:1: w.cpp (project file)"},
         3},
    });
}

// A.tlb does not exist, but A.idl beside the script accounts for it. ReadMe.txt is named in
// res/A.rc2 yet lies in P/A, so it is found only if names there are not sought just from res.
TEST(ProjectReferences, ResourceScripts)
{
    // After C++ unescaping the script still holds res\\gone.bin with two backslashes, its own
    // escape for one; the expected report has the single one.
    const std::string rc = "#include \"resource.h\"\r\n"
                           "#include \"winres.h\"\r\n"
                           "IDI_A ICON \"res\\\\A.ico\"\r\n"
                           "IDB_B BITMAP \"RES\\\\b.bmp\"\r\n"
                           "1 TYPELIB \"A.tlb\"\r\n"
                           "IDR_X RCDATA \"res\\\\gone.bin\"\r\n"
                           "#include \"res\\\\A.rc2\"\r\n";
    RunCases({
        {"a UTF-16 script: resources from its folder, toolset headers aside, MIDL's outputs",
         {{"P/A/A.rc", Utf16(rc)},
          {"P/A/resource.h", Utf16("#define IDI_A 100\r\n")},
          {"P/A/res/A.ico", ""},
          {"P/A/res/B.BMP", ""},
          {"P/A/A.idl", ""},
          {"P/A/res/A.rc2", "IDR_README RCDATA \"ReadMe.txt\"\r\nIDR_Y RCDATA \"y.bin\"\r\n"},
          {"P/A/ReadMe.txt", ""},
          {"P/A/A.vcxproj", "<ResourceCompile Include=\"A.rc\" /><None Include=\"res\\A.rc2\" />"}},
         {"A/A.rc:6: res\\gone.bin (resource file)", "A/res/A.rc2:2: y.bin (resource file)"},
         // 2 project items, 6 in the script (winres.h left out), 2 in the .rc2.
         10},
    });
}

// util.H is in neither src nor P/A and is found through inc. shared/s.cpp lies outside A's folder,
// but A.vcxproj lists it, so its top.h is found in P/A. A_extra.h and n.h are listed by no project
// and their includes are still checked. In the second case windows.h is left out of the count
// although it is in quotes.
TEST(ProjectReferences, SourceIncludes)
{
    RunCases({
        {"from the file's folder, then its projects' folders and include folders",
         {{"P/A/A.vcxproj",
           "<ClCompile Include=\"src\\main.cpp\" /><ClCompile Include=\"..\\shared\\s.cpp\" />"
           "<AdditionalIncludeDirectories>inc;..\\extra;$(SolutionDir)x;"
           "%(AdditionalIncludeDirectories)</AdditionalIncludeDirectories>"},
          {"P/A/src/main.cpp", "#include \"local.h\"\n#include \"Top.h\"\n#include \"util.H\"\n"
                               "#include \"more.h\"\n#include <vector>\n#include \"gone.h\"\n"
                               "#include \"sub\\deep.h\"\n"},
          {"P/A/src/local.h", ""},
          {"P/A/top.h", ""},
          {"P/A/inc/util.h", ""},
          {"P/extra/more.h", ""},
          {"P/A/inc/sub/deep.h", ""},
          {"P/shared/s.cpp", "#include \"top.h\"\n#include \"s.h\"\n"},
          {"P/A/A_extra.h", "#include \"src/local.h\"\n"},
          {"P/A/src/nested/n.h", "#include \"../local.h\"\n#include \"util.h\"\n"}},
         {"A/src/main.cpp:6: gone.h (include)", "shared/s.cpp:2: s.h (include)"},
         // 2 items; main.cpp 6 (the system header aside); s.cpp 2; A_extra.h 1; n.h 2.
         13},
        {"a header of no project",
         {{"P/lone/x.h", "#include \"y.h\"\n#include \"windows.h\"\n"}},
         {"lone/x.h:1: y.h (include)"},
         1},
        {"non-Latin names, case ignored beyond ASCII",
         {{"P/\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82.cpp",
           "\xEF\xBB\xBF#include \"\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82.h\"\r\n"},
          {"P/\xD0\x9F\xD0\xA0\xD0\x9E\xD0\x95\xD0\x9A\xD0\xA2.H", ""}},
         {},
         1},
    });
}

// Had the walk entered .git, the include of gone.h would be unresolved and the count would be 2.
// The folder is still there for lookups, so the reference from ok.cpp into it resolves.
TEST(ProjectReferences, FoldersTheWalkLeavesOut)
{
    TempFolder root;
    WriteFileBytes(Below(root, "P/.git/x.cpp"), "#include \"gone.h\"\n");
    WriteFileBytes(Below(root, "P/ok.cpp"), "#include \".git/x.cpp\"\n");
    const ReferenceCheck check = RunCheck(root, "P");
    EXPECT_TRUE(check.unresolved.empty());
    EXPECT_EQ(check.references, 1);
}

// The file's path is given whole, and the line number, 3 here, does not appear in the text.
TEST(ProjectReferences, TheDescriptionNamesFileReferenceAndKind)
{
    UnresolvedReference unresolved{u"/p/A.rc", {u"res\\A.ico", ReferenceKind::ResourceFile, 3}};
    EXPECT_EQ(DescribeUnresolved(unresolved), CString(u"/p/A.rc: res\\A.ico (resource file)"));
}

} // namespace

// A lister by full path, which many threads may call at once (the system's enters the folder).
class ListingsByPath : public ProjectFiles
{
public:
    bool ListFolder(const CString& path, std::vector<os::FolderEntry>& entries) override
    {
        return os::ListFolder(path, entries);
    }
    // Refuses every read and leaves the buffer empty, so a resolution using this class has only
    // the scanned files and the folder listings to go by.
    bool ReadFile(const CString& path, std::string& bytes) override
    {
        (void)path;
        bytes.clear();
        return false;
    }
};

// Enough projects and sources for the lookups to be shared among threads: found the same, in
// the same order, as on one.
TEST(ProjectReferences, ManyThreadsFindWhatOneFinds)
{
    TempFolder root;
    WriteFileBytes(Below(root, "P/Shared/shared.h"), "#pragma once\r\n");
    // 12 projects of 120 sources give 1440 sources with four includes each, so there is plenty to
    // divide among threads.
    for (int p = 0; p < 12; ++p)
    {
        const std::string project = "P/Part" + std::to_string(p);
        std::string items;
        for (int f = 0; f < 120; ++f)
        {
            const std::string name = "unit" + std::to_string(f);
            // Each source mixes outcomes: its own header, Shared.h by way of the project's include
            // folder and in another case, a third that is a header never written when f is a
            // multiple of 7 (unit7.cpp asks for gone1.h), and its own header again by a roundabout
            // path.
            WriteFileBytes(Below(root, project + "/src/" + name + ".cpp"),
                           "#include \"" + name + ".h\"\r\n#include \"Shared.h\"\r\n#include \"" +
                               (f % 7 == 0 ? "gone" + std::to_string(f % 3) : name) +
                               ".h\"\r\n#include \"..\\\\src\\\\" + name + ".h\"\r\n");
            // Every fifth header is left unwritten, so unit5.cpp has three unresolved includes,
            // all naming unit5.h.
            if (f % 5 != 0)
            {
                WriteFileBytes(Below(root, project + "/src/" + name + ".h"), "#pragma once\r\n");
            }
            items += "    <ClCompile Include=\"src\\" + name + ".cpp\" />\r\n";
            // Adds unresolved project items, 11 in each project, so the compared lists hold more
            // than one kind of reference.
            if (f % 11 == 0)
            {
                items +=
                    "    <ClInclude Include=\"src\\missing" + std::to_string(f) + ".h\" />\r\n";
            }
        }
        // Written after the loop because items must be complete. ..\Shared is taken from the
        // project's folder, Part0 for example, and so leads to P/Shared.
        WriteFileBytes(Below(root, project + "/Part.vcxproj"),
                       "\xEF\xBB\xBF<Project>\r\n  <ItemDefinitionGroup><ClCompile>"
                       "<AdditionalIncludeDirectories>..\\Shared;%(AdditionalIncludeDirectories)"
                       "</AdditionalIncludeDirectories></ClCompile></ItemDefinitionGroup>\r\n"
                       "  <ItemGroup>\r\n" +
                           items + "  </ItemGroup>\r\n</Project>\r\n");
    }
    const CString folder = ToCString(Below(root, "P"));
    SystemProjectFiles system;
    std::vector<CString> unreadable;
    // The folder is scanned once and every resolution below starts from the same result, so a
    // difference can only arise while resolving.
    const std::vector<ScannedFile> scanned = ScanReferences(folder, system, unreadable);
    ASSERT_TRUE(unreadable.empty());

    ListingsByPath listings;
    // The run on one thread is the yardstick; the null third argument asks about all the scanned
    // files.
    const ReferenceCheck one = ResolveReferences(scanned, listings, nullptr, 1);
    const std::vector<std::string> expected = Unresolved(one, folder);
    // Without this, runs that found nothing at all would agree with each other and pass.
    ASSERT_FALSE(expected.empty());
    for (const unsigned threads : {2u, 4u})
    {
        SCOPED_TRACE(threads);
        const ReferenceCheck many = ResolveReferences(scanned, listings, nullptr, threads);
        EXPECT_EQ(Unresolved(many, folder), expected);
        EXPECT_EQ(many.references, one.references);
    }
    // Asked about a few files only, as the tree before a run is.
    TextSet only;
    // Takes files 0, 37, 74 and so on, which spreads the few chosen ones over the scanned list
    // instead of taking neighbours.
    for (size_t i = 0; i < scanned.size(); i += 37)
    {
        only.insert(std::u16string(scanned[i].path.View()));
    }
    // The expected list comes from one thread with the same selection, so this compares only the
    // number of threads, not the selection with the full result.
    const std::vector<std::string> some =
        Unresolved(ResolveReferences(scanned, listings, &only, 1), folder);
    EXPECT_EQ(Unresolved(ResolveReferences(scanned, listings, &only, 4), folder), some);
}
