// New GUIDs for the projects of a real tree: which are renewed, which files follow, what stays,
// and that a file that cannot be read or written leaves every GUID as it was.
#include "engine/guids/guid_renewal.h"

#include "engine/journal/run_journal.h"
#include "engine/journal/undo.h"
#include "engine/walk/pending_changes.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/journal_home.h"
#include "tests/support/open_file_limit.h"
#include "tests/support/unreadable_file.h"

#include <cstdio>
#include <map>
#include <set>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

using namespace engine_testing;

namespace
{

// Upper case and without braces, the form in which GuidChange gives oldGuid, so the tests can
// compare the two directly. The braces and any lower case are added where the file texts are
// built.
const std::string kApp = "5E2C9A74-31B8-4D6F-A0C3-8F17B64D2E95";
const std::string kLib = "C8A41F26-9D07-4B3E-8E52-71F0A9D6B4C2";
const std::string kOld = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"; // a .vcproj's
const std::string kSolution = "A6D1F0B2-7C43-4E8A-9B15-2D60C8E4F371";
const std::string kOutside = "0B0E4F1A-2222-4333-8444-555566667777";
const std::string kHidden = "7A7A7A7A-1111-4222-8333-444455556666";
const std::string kFilter = "4FC737F1-C7A5-4376-A066-2A32D752A2FF";
const std::string kCppType = "8BC9CEB8-8B4A-11D0-8D11-00A0C91BC942";

// Changes only the ASCII letters A to Z, by adding 32 ('A' is 65, 'a' is 97). Digits, hyphens and
// bytes above 127 pass through whatever the locale.
std::string Lower(std::string text)
{
    for (char& ch : text)
    {
        ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    }
    return text;
}

// Replaces each exact, case-sensitive match. The search goes on behind the text just put in, so a
// replacement that contains the searched text is not replaced again. The searched text must not be
// empty: an empty one matches at every position and the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Keeps what the renewal reports in a form that is easy to compare. Files are known by their name
// without folders, so two files of the same name would share one entry in the map; the trees here
// give each project file its own name.
class Recorder : public RecordingObserver
{
public:
    void OnMessage(const RunMessage& message) override { messages.push_back(Utf8(message.text)); }
    void OnGuidRenewed(const CString& definedIn, const CString& oldGuid,
                       const CString& newGuid) override
    {
        // The new GUID stands last, so a line ends with a space when the new GUID is empty. The
        // dry-run test relies on that.
        renewed.push_back(Utf8(oldGuid) + " " + Utf8(FolderName(definedIn)) + " " + Utf8(newGuid));
    }
    void OnGuidsReplaced(const CString& path, int count) override
    {
        replaced[Utf8(FolderName(path))] = count;
    }

    std::vector<std::string> renewed;
    std::map<std::string, int> replaced;

private:
    static CString FolderName(const CString& path)
    {
        // Without a separator ReverseFind gives -1, the start becomes 0 and the whole path is
        // returned.
        return path.Mid(path.ReverseFind(os::Separator()) + 1);
    }
};

// Writes a small tree in which some GUIDs must change and others must stay, and keeps the bytes
// written, so that a test can compare the tree with them after a run.
class GuidRenewalTest : public InTempFolder
{
protected:
    void SetUp() override
    {
        InTempFolder::SetUp();
        // The solution names the application and the library twice each and its own GUID once,
        // which makes the 5 replacements expected later. Alpha.vcxproj holds its own GUID and the
        // library's in lower case, which makes 2. The outside project is referred to, but no file
        // in the tree defines it. Old.vcproj has the single byte E9, which is not valid UTF-8
        // there, so a rewrite that converted the text would show up as a difference.
        files = {
            {"Top/Alpha.sln", "\xEF\xBB\xBF\r\nProject(\"{" + kCppType +
                                  "}\") = \"Alpha\", \"Alpha\\Alpha.vcxproj\", \"{" + kApp +
                                  "}\"\r\nEndProject\r\nProject(\"{" + kCppType +
                                  "}\") = \"AlphaLib\", \"AlphaLib\\AlphaLib.vcxproj\", \"{" +
                                  kLib + "}\"\r\nEndProject\r\nProject(\"{" + kCppType +
                                  "}\") = \"Shared\", \"..\\Shared\\Shared.vcxproj\", \"{" +
                                  kOutside + "}\"\r\nEndProject\r\nGlobal\r\n\t\t{" + kApp +
                                  "}.Debug|x64.ActiveCfg = Debug|x64\r\n" + "\t\t{" + kLib +
                                  "}.Debug|x64.ActiveCfg = Debug|x64\r\n\t\tSolutionGuid = {" +
                                  kSolution + "}\r\nEndGlobal\r\n"},
            {"Top/Alpha/Alpha.vcxproj", "\xEF\xBB\xBF<Project>\r\n  <ProjectGuid>{" + kApp +
                                            "}</ProjectGuid>\r\n  <ProjectReference>\r\n"
                                            "    <Project>{" +
                                            Lower(kLib) +
                                            "}</Project>\r\n  </ProjectReference>\r\n"
                                            "  <ProjectReference>\r\n    <Project>{" +
                                            kOutside +
                                            "}</Project>\r\n  </ProjectReference>\r\n"
                                            "</Project>\r\n"},
            {"Top/Alpha/Alpha.vcxproj.filters",
             "<Filter><UniqueIdentifier>{" + kFilter + "}</UniqueIdentifier></Filter>\r\n"},
            {"Top/Alpha/notes.txt", "The project is {" + kApp + "}.\r\n"},
            {"Top/AlphaLib/AlphaLib.vcxproj",
             "<Project><ProjectGuid>{" + kLib + "}</ProjectGuid></Project>\r\n"},
            {"Top/Old/Old.vcproj",
             "<VisualStudioProject Name=\"Caf\xE9\" ProjectGUID=\"{" + kOld + "}\">\r\n"},
            {"Top/.hidden/Hidden.vcxproj",
             "<Project><ProjectGuid>{" + kHidden + "}</ProjectGuid></Project>\r\n"},
        };
        for (const auto& [path, bytes] : files)
        {
            Put(path, bytes);
        }
    }

    // Every file as it stands.
    std::map<std::string, std::string> Contents() const
    {
        // Reads only the paths listed in files. A file added to the tree is not noticed here,
        // which is why some tests also search Tree() for left-over temporary files.
        std::map<std::string, std::string> contents;
        for (const auto& [path, bytes] : files)
        {
            contents[path] = Get(path);
        }
        return contents;
    }

    // Bytes by path relative to the temporary folder. Tests that expect changes work on a copy, so
    // this stays the state before the run.
    std::map<std::string, std::string> files;
};

} // namespace

TEST_F(GuidRenewalTest, EveryProjectOfTheTreeAndEveryReferenceToIt)
{
    Recorder recorder;
    GuidRenewal renewal(false, recorder);
    renewal.Run(Path(u"Top"));
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(renewal.Stats().failures, 0);
    // The application, the library, the old project and the solution itself: four GUIDs, each
    // defined in a different file, so four files are rewritten as well.
    EXPECT_EQ(renewal.Stats().guidsRenewed, 4);
    EXPECT_EQ(renewal.Stats().filesRewritten, 4);

    std::map<std::string, std::string> map;
    std::set<std::string> fresh;
    for (const GuidChange& change : renewal.Changes())
    {
        ASSERT_EQ(change.newGuid.size(), 36u);
        // Position 14 is the first digit of the third group (8 digits, a hyphen, 4 digits and a
        // hyphen come before it), where a random GUID carries its version, 4.
        EXPECT_EQ(change.newGuid[14], '4') << "a random GUID";
        map[change.oldGuid] = change.newGuid;
        fresh.insert(change.newGuid);
    }
    // A set drops duplicates, so a size of 4 means that no two projects were given the same new
    // GUID.
    EXPECT_EQ(fresh.size(), 4u);
    // Has to stop the test on failure: four different old GUIDs mean at least four changes, so the
    // indexes 0 to 3 used next exist.
    ASSERT_EQ(map.size(), 4u);
    // Compared as sets, since the order in which the tree is walked does not matter here.
    EXPECT_EQ((std::set<std::string>{kApp, kLib, kOld, kSolution}),
              (std::set<std::string>{renewal.Changes()[0].oldGuid, renewal.Changes()[1].oldGuid,
                                     renewal.Changes()[2].oldGuid, renewal.Changes()[3].oldGuid}));

    // Each file is what it was with the renewed GUIDs replaced (in the case they had) and
    // nothing else: not the types, not the outside project, not the filters, not what is in a
    // hidden folder or in a file that is no solution or project.
    std::map<std::string, std::string> expected = files;
    for (auto& [path, bytes] : expected)
    {
        // Alpha.vcxproj.filters ends with .filters and so is not matched, though its name contains
        // .vcxproj.
        if (path.ends_with(".sln") || path.ends_with(".vcxproj") || path.ends_with(".vcproj"))
        {
            if (path.find(".hidden") != std::string::npos)
            {
                continue;
            }
            for (const auto& [from, to] : map)
            {
                // Two passes, one for each letter case: the reference to the library in
                // Alpha.vcxproj is in lower case and must get the new GUID in lower case, while
                // the other occurrences are in upper case.
                bytes = Replaced(Replaced(bytes, from, to), Lower(from), Lower(to));
            }
        }
    }
    EXPECT_EQ(Contents(), expected);
    EXPECT_EQ(
        recorder.replaced,
        (std::map<std::string, int>{
            {"Alpha.sln", 5}, {"Alpha.vcxproj", 2}, {"AlphaLib.vcxproj", 1}, {"Old.vcproj", 1}}));
    EXPECT_EQ(Tree().find("uText"), std::string::npos) << Tree();
    // Four changes of 90 characters each, 360 in all. Each 38 is a GUID's 36 characters and its
    // two braces.
    EXPECT_EQ(GuidSummaryLines(renewal.Changes()).GetLength(), 4 * (5 + 1 + 38 + 8 + 38));
}

// The counts must equal those of the real run on the same tree, so that a dry run foretells what
// would happen, while the files keep their bytes.
TEST_F(GuidRenewalTest, DryRunCountsAndChangesNothing)
{
    Recorder recorder;
    GuidRenewal renewal(true, recorder);
    renewal.Run(Path(u"Top"));
    EXPECT_EQ(Contents(), files);
    EXPECT_EQ(renewal.Stats().guidsRenewed, 4);
    EXPECT_EQ(renewal.Stats().filesRewritten, 4);
    EXPECT_EQ(recorder.renewed.size(), 4u);
    for (const std::string& line : recorder.renewed)
    {
        EXPECT_TRUE(line.ends_with(" ")) << "a dry run draws no GUID: " << line;
    }
    // A file that was never reported reads as 0 here, because the map's operator[] adds a missing
    // entry, and the comparison then fails.
    EXPECT_EQ(recorder.replaced["Alpha.sln"], 5);
    // The summary is empty even though four GUIDs were counted above.
    EXPECT_EQ(GuidSummaryLines(renewal.Changes()), CString());
}

// Both cases check that the renewal is all or nothing: one file that fails keeps the other files
// from changing too, since a solution with new GUIDs beside a project with its old one would no
// longer match.
TEST_F(GuidRenewalTest, AFileThatCannotBeReadOrWrittenLeavesEveryGuid)
{
    {
        // A project file that cannot be read: it might define a GUID that others name.
        const testing_support::UnreadableFile locked(PathOf("Top/Locked/Locked.vcxproj"));
        ASSERT_TRUE(locked.Ready());
        Recorder recorder;
        GuidRenewal renewal(false, recorder);
        renewal.Run(Path(u"Top"));
        EXPECT_EQ(renewal.Stats().failures, 1);
        // Stops the test if there is no message, because the next check reads the first one.
        ASSERT_EQ(recorder.messages.size(), 1u);
        EXPECT_TRUE(recorder.messages[0].starts_with("Can't open for reading\n"))
            << recorder.messages[0];
        EXPECT_EQ(renewal.Stats().filesRewritten, 0);
        // The locked file is not in files, so this comparison does not try to read it.
        EXPECT_EQ(Contents(), files);
    }
    // Removed so that the one failure expected from the second run can come only from the
    // read-only file. The block above has ended by now, and with it the life of the object that
    // kept the file unreadable.
    fs::remove_all(PathOf("Top/Locked"));
    // A file that would change but may not be written.
#if defined(_WIN32)
    ASSERT_TRUE(::SetFileAttributesW(Path(u"Top/AlphaLib/AlphaLib.vcxproj").Wide(),
                                     FILE_ATTRIBUTE_READONLY));
#else
    // Takes the write permission from owner, group and others but leaves reading allowed, so the
    // GUID in this file is still found and the run fails only at writing.
    ASSERT_EQ(::chmod(PathOf("Top/AlphaLib/AlphaLib.vcxproj").c_str(), 0444), 0);
#endif
    Recorder recorder;
    GuidRenewal renewal(false, recorder);
    renewal.Run(Path(u"Top"));
    EXPECT_EQ(renewal.Stats().failures, 1);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_TRUE(recorder.messages[0].starts_with("Can't write\n")) << recorder.messages[0];
    EXPECT_EQ(Contents(), files);
    EXPECT_EQ(Tree().find("uText"), std::string::npos) << Tree();
#if defined(_WIN32)
    ::SetFileAttributesW(Path(u"Top/AlphaLib/AlphaLib.vcxproj").Wide(), FILE_ATTRIBUTE_NORMAL);
#endif
}

TEST_F(GuidRenewalTest, ATreeWithoutProjectsIsLeftAlone)
{
    // The text holds the application's GUID, but the run starts at Empty, where no file defines
    // it. The project in Top, written by SetUp, lies outside the run.
    Put("Empty/readme.txt", "{" + kApp + "}");
    Recorder recorder;
    GuidRenewal renewal(false, recorder);
    renewal.Run(Path(u"Empty"));
    EXPECT_EQ(renewal.Stats().guidsRenewed, 0);
    EXPECT_EQ(renewal.Stats().filesRewritten, 0);
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(Get("Empty/readme.txt"), "{" + kApp + "}");
}

// More project files than one group of temporary files holds open, where the process may open
// little more than one group (off Windows): every file still takes its new GUIDs, each through
// the journal, and the undo brings every byte back.
TEST_F(GuidRenewalTest, MoreProjectsThanOneGroupHoldsAllFollowAndGoBack)
{
    const testing_support::JournalHomeScope journals;
    // Two full groups and five more projects, plus the solution. Were the limit 50, that would be
    // 105 projects and 106 files, so a single group could not hold them.
    const int projects = static_cast<int>(PendingChanges::kMaxReplacements) * 2 + 5;
    std::string solution = "\xEF\xBB\xBF\r\n";
    std::map<std::string, std::string> before;
    for (int i = 0; i < projects; ++i)
    {
        char digits[16];
        // Eight hexadecimal digits make the first group of the GUID: 10 gives 0000000A. The groups
        // after it are the same for all projects, so this one alone keeps the GUIDs and the names
        // apart.
        std::snprintf(digits, sizeof digits, "%08X", i);
        const std::string guid = std::string(digits) + "-1111-4222-8333-444455556666";
        const std::string name = std::string("P") + digits;
        solution += "Project(\"{" + kCppType + "}\") = \"" + name + "\", \"" + name + "\\" + name +
                    ".vcxproj\", \"{" + guid + "}\"\r\nEndProject\r\n";
        before["Many/" + name + "/" + name + ".vcxproj"] =
            "<Project><ProjectGuid>{" + guid + "}</ProjectGuid></Project>\r\n";
    }
    // Names each project once and has no SolutionGuid, so the run renews exactly as many GUIDs as
    // there are projects.
    before["Many/Many.sln"] = solution;
    for (const auto& [path, bytes] : before)
    {
        Put(path, bytes);
    }
    CString home;
    CString error;
    ASSERT_TRUE(JournalHome(home, error, true)) << Utf8(error);
    RunJournal journal;
    ASSERT_TRUE(journal.Start(home, Path(u"Many"), u"Many", u"Many", error)) << Utf8(error);

    Recorder recorder;
    GuidRenewal renewal(false, recorder);
    // Hands over a pointer, so the journal is declared before the renewal and outlives it.
    renewal.SetJournal(&journal);
    {
#if !defined(_WIN32)
        // Room for what is open now, one group and a few more: far fewer than all the files.
        const testing_support::OpenFileLimit limit(
            static_cast<int>(PendingChanges::kMaxReplacements) + 12);
        ASSERT_TRUE(limit.Ready());
#endif
        // The limit on open files holds for this call only. It ends with the block, before the
        // journal is finished, read and undone.
        renewal.Run(Path(u"Many"));
    }
    journal.Finish();

    // The message is streamed only when the check fails, and then the list has a first element.
    ASSERT_TRUE(recorder.messages.empty()) << recorder.messages.front();
    EXPECT_EQ(renewal.Stats().guidsRenewed, projects);
    // One more than the projects, for the solution that refers to them.
    EXPECT_EQ(renewal.Stats().filesRewritten, projects + 1);
    EXPECT_EQ(recorder.replaced["Many.sln"], projects);
    std::map<std::string, std::string> expected = before;
    for (auto& [path, bytes] : expected)
    {
        for (const GuidChange& change : renewal.Changes())
        {
            // Each change is applied to each file: the solution takes all of them, a project file
            // only its own.
            bytes = Replaced(bytes, change.oldGuid, change.newGuid);
        }
        EXPECT_EQ(Get(path), bytes) << path;
    }
    EXPECT_EQ(Tree().find("uText"), std::string::npos) << Tree();

    JournalRun run;
    ASSERT_TRUE(ReadJournal(journal.Folder(), run, error)) << Utf8(error);
    // One entry for each rewritten file, the solution included, so the undo can reach them all.
    EXPECT_EQ(run.entries.size(), static_cast<size_t>(projects + 1));
    const UndoResult undone = TakeBack(run, {});
    EXPECT_TRUE(undone.problems.empty());
    for (const auto& [path, bytes] : before)
    {
        EXPECT_EQ(Get(path), bytes) << path;
    }
}
