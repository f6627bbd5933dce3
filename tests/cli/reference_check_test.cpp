// The check of a project's file references, as real processes on real folders: quorvel --check,
// and the line that ends a run and a dry run.
#include "strings/cstring.h"
#include "tests/cli/process.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

using namespace testing_support;
using namespace cli_testing;

namespace
{

std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        entries[Utf8(entry.path())] =
            entry.is_directory() ? "<folder>" : ReadFileBytes(entry.path());
    }
    return entries;
}

// The number in "All N references resolve." and "Check: all N references resolve.", or -1.
int AllResolve(const std::string& out)
{
    std::smatch match;
    const std::string text = WithoutCarriageReturns(out);
    if (std::regex_search(text, match, std::regex("[Aa]ll ([0-9]+) references resolve\\.\n$")))
    {
        return std::stoi(match[1]);
    }
    return -1;
}

fs::path Sample(const std::u16string& name)
{
    return fs::path(QUORVEL_SAMPLES) / ToPath(CString(name));
}

// Inserts a line after the first line that holds `after`, with the file's CR LF.
void InsertLine(const fs::path& file, const std::string& after, const std::string& line)
{
    std::string bytes = ReadFileBytes(file);
    const size_t at = bytes.find('\n', bytes.find(after));
    ASSERT_NE(at, std::string::npos) << after;
    bytes.insert(at + 1, line + "\r\n");
    WriteFileBytes(file, bytes);
}

TEST(ReferenceCheck, SampleProjectsBeforeAndAfterRenames)
{
    const struct
    {
        std::u16string sample;
        std::u16string newText;
    } cases[] = {
        {u"Alpha", u"Beta"},
        {u"Alpha", u"Alpha2"}, // the new text holds the old one
        {u"\u041f\u0440\u043e\u0435\u043a\u0442",
         u"\u0420\u0435\u0434\u0430\u043a\u0442\u043e\u0440"},
    };
    for (const auto& c : cases)
    {
        const std::string newText = CString(c.newText).ToUtf8();
        SCOPED_TRACE(newText);
        TempFolder root;
        fs::copy(Sample(c.sample), root / ToPath(CString(c.sample)), fs::copy_options::recursive);
        const fs::path before = root / ToPath(CString(c.sample));
        const fs::path after = root / ToPath(CString(c.newText));

        const auto tree = Snapshot(root.Path());
        const ProcessResult checked = RunQuorvel({"--check", Utf8(before)});
        EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
        EXPECT_EQ(checked.err, "");
        const int references = AllResolve(checked.out);
        EXPECT_GT(references, 20) << checked.out;
        EXPECT_EQ(Snapshot(root.Path()), tree) << "the check changed something";

        // The dry run and the run say the same of the tree they leave; --check agrees after.
        const ProcessResult dry = RunQuorvel({"--dry-run", Utf8(before), newText});
        EXPECT_EQ(dry.status, 0) << dry.err;
        EXPECT_TRUE(
            Contains(WithoutCarriageReturns(dry.out),
                     "Check: all " + std::to_string(references) + " references would resolve.\n"))
            << dry.out;
        const ProcessResult run = RunQuorvel({"--yes", Utf8(before), newText});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(AllResolve(run.out), references) << run.out;
        const ProcessResult again = RunQuorvel({"--check", Utf8(after)});
        EXPECT_EQ(again.status, 0) << again.out;
        EXPECT_EQ(AllResolve(again.out), references) << again.out;
    }
}

TEST(ReferenceCheck, ListsWhatDoesNotResolveAndChangesNothing)
{
    TempFolder root;
    const fs::path project = root / "Alpha";
    WriteFileBytes(
        project / "Alpha.vcxproj",
        "\xEF\xBB\xBF<Project>\r\n  <ItemGroup>\r\n    <ClInclude Include=\"Alpha.h\" />\r\n"
        "    <ClInclude Include=\"Missing.h\" />\r\n    <None Include=\"$(Out)x.txt\" />\r\n"
        "  </ItemGroup>\r\n</Project>\r\n");
    WriteFileBytes(project / "Alpha.h", "#include \"alpha.H\"\r\n#include \"Gone\\Old.h\"\r\n");
    const auto tree = Snapshot(root.Path());

    const ProcessResult result = RunQuorvel({"--check", Utf8(project)});
    EXPECT_EQ(result.status, 1);
    const std::string in = Utf8(project) + kSeparator;
    EXPECT_EQ(WithoutCarriageReturns(result.out), in + "Alpha.h: Gone\\Old.h (include)\n" + in +
                                                      "Alpha.vcxproj: Missing.h (project item)\n"
                                                      "2 references of 4 do not resolve.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Snapshot(root.Path()), tree);

    // What --check takes: one folder that exists.
    const struct
    {
        std::vector<std::string> args;
        const char* error;
    } misuses[] = {
        {{"--check"}, "--check needs FOLDER"},
        {{"--check", Utf8(project), "Beta"}, "--check takes FOLDER alone"},
        {{"--check", Utf8(root / "Nowhere")}, "Can't open the folder"},
    };
    for (const auto& misuse : misuses)
    {
        const ProcessResult refused = RunQuorvel(misuse.args);
        EXPECT_EQ(refused.status, 2) << misuse.error;
        EXPECT_TRUE(Contains(refused.err, misuse.error)) << refused.err;
        EXPECT_EQ(refused.out, "");
    }
}

// The sample project with three references more: a project item outside the tree whose name
// holds the old text (the run rewrites the item, not the file), a header of a type the run does
// not rewrite that names a header the run renames, and an item that named no file before.
class BrokenByTheRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::copy(Sample(u"Alpha"), root / "Alpha", fs::copy_options::recursive);
        WriteFileBytes(root / "AlphaShared.txt", "shared\r\n");
        const fs::path vcxproj = root / "Alpha" / "Alpha" / "Alpha.vcxproj";
        InsertLine(vcxproj, "<ClInclude Include=\"targetver.h\" />",
                   "    <None Include=\"..\\..\\AlphaShared.txt\" />\r\n"
                   "    <None Include=\"Missing.txt\" />");
        WriteFileBytes(root / "Alpha" / "Alpha" / "Extra.hh", "#include \"Alpha.h\"\r\n");
        folder = Utf8(root / "Alpha");
    }

    // The references broken by the run, as named after it.
    std::string BrokenLines() const
    {
        const std::string in = Utf8(root / "Beta" / "Beta") + kSeparator;
        return "  " + in + "Beta.vcxproj: ..\\..\\BetaShared.txt (project item)\n  " + in +
               "Extra.hh: Alpha.h (include)\n";
    }

    TempFolder root;
    std::string folder;
};

TEST_F(BrokenByTheRun, TheRunNamesWhatItBrokeAndNotWhatWasBrokenBefore)
{
    const ProcessResult before = RunQuorvel({"--check", folder});
    EXPECT_EQ(before.status, 1);
    EXPECT_TRUE(Contains(WithoutCarriageReturns(before.out),
                         "Alpha.vcxproj: Missing.txt (project item)\n"
                         "1 reference of 37 does not resolve.\n"))
        << before.out;

    const auto tree = Snapshot(root.Path());
    const ProcessResult dry = RunQuorvel({"--dry-run", folder, "Beta"});
    EXPECT_EQ(Snapshot(root.Path()), tree) << "the dry run changed something";
    const ProcessResult run = RunQuorvel({"--yes", folder, "Beta"});

    const std::string real = BrokenLines() +
                             "quorvel: the run broke 2 references of 37 (listed above); 1 of the "
                             "37 references did not resolve before the run and still does not "
                             "(quorvel --check " +
                             Utf8(root / "Beta") + " lists them)\n";
    EXPECT_EQ(run.status, 1) << "a run that broke references is no success";
    EXPECT_EQ(WithoutCarriageReturns(run.err), real);
    EXPECT_TRUE(Contains(run.out, "Project Name Changed:")) << run.out;
    // The dry run says the same of the run it shows, from the names it would give.
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(WithoutCarriageReturns(dry.err),
              BrokenLines() +
                  "quorvel: the run would break 2 references of 37 (listed "
                  "above); 1 of the 37 references did not resolve before the run "
                  "and would still not (quorvel --check " +
                  folder + " lists them)\n");

    // Afterwards --check lists all three.
    const ProcessResult after = RunQuorvel({"--check", Utf8(root / "Beta")});
    EXPECT_EQ(after.status, 1);
    EXPECT_TRUE(Contains(WithoutCarriageReturns(after.out), "3 references of 37 do not resolve.\n"))
        << after.out;
}

TEST_F(BrokenByTheRun, NoCheckLeavesItOut)
{
    const ProcessResult run = RunQuorvel({"--yes", "--no-check", folder, "Beta"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(Contains(run.out, "Check")) << run.out;
    EXPECT_TRUE(fs::exists(root / "Beta" / "Beta" / "Beta.vcxproj"));
}

// In a folder where the run gives a file a new name, names are still found ignoring case: the
// old name in any case is broken by the run, the new one in any case resolves after it.
TEST(ReferenceCheck, NamesInARenamedFolderAreFoundIgnoringCase)
{
    TempFolder root;
    WriteFileBytes(root / "Alpha" / "Alpha.h", "// Alpha\r\n");
    WriteFileBytes(root / "Alpha" / "Alpha.cpp", "#include \"alpha.H\"\r\n");
    // Not rewritten: .hh is not a listed extension.
    WriteFileBytes(root / "Alpha" / "Extra.hh", "#include \"ALPHA.h\"\r\n#include \"bEtA.h\"\r\n");
    const ProcessResult run = RunQuorvel({"--yes", Utf8(root / "Alpha"), "Beta"});
    EXPECT_EQ(run.status, 1) << run.out;
    const std::string err = WithoutCarriageReturns(run.err);
    EXPECT_TRUE(Contains(err, Utf8(root / "Beta" / "Extra.hh") + ": ALPHA.h (include)\n")) << err;
    EXPECT_TRUE(Contains(err, "the run broke 1 reference of 3")) << err;
    EXPECT_FALSE(Contains(err, "bEtA.h")) << err;
    EXPECT_FALSE(Contains(err, "Beta.H")) << err;
    EXPECT_TRUE(fs::exists(root / "Beta" / "Beta.h"));
}

// Several references on one line, some broken before the run: the run is blamed for the ones it
// broke, however many share the line. Beside the project lie AlphaShared.txt (outside the tree:
// the run rewrites the items that name it, not the file) and, inside it, Alpha.h and Alpha.txt.
TEST(ReferenceCheck, OnALineOfSeveralReferencesTheRunIsBlamedForTheOnesItBroke)
{
    const std::string oneLine =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><Project DefaultTargets=\"Build\" "
        "ToolsVersion=\"17.0\" xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">"
        "<ItemGroup><ClInclude Include=\"Alpha.h\" /><None "
        "Include=\"..\\AlphaShared.txt;Missing.txt\" /><ClInclude "
        "Include=\"alpha_gone.h;ALPHA.H\" /><None Include=\"Alpha.txt;Lost.txt\" /></ItemGroup>"
        "</Project>";
    const struct
    {
        const char* what;
        std::string project;
        std::string newText;
        std::vector<std::string> broken; // as named after the run, in order
        int already;                     // broken before and after
        int total;                       // references after the run
    } cases[] = {
        {"two items on a line",
         "<Project>\r\n  <ItemGroup>\r\n    <None Include=\"..\\AlphaShared.txt;Missing.txt\" "
         "/>\r\n  </ItemGroup>\r\n</Project>\r\n",
         "Beta",
         {"..\\BetaShared.txt"},
         1,
         2},
        // A missing file whose name holds the old text stays missing under its new name: broken
        // before, not by the run.
        {"a project saved on one line", oneLine, "Beta", {"..\\BetaShared.txt"}, 3, 7},
        // The new text splits items: the line holds more of them after the run. What was
        // missing before is known by its name.
        {"a line with more items after the run",
         oneLine,
         "B;C",
         {"B", "C.h", "..\\B", "CShared.txt", "B", "C_gone.h", "B", "C.H", "B", "C.txt"},
         2,
         12},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder root;
        WriteFileBytes(root / "AlphaShared.txt", "shared\r\n");
        WriteFileBytes(root / "Alpha" / "Alpha.vcxproj", "\xEF\xBB\xBF" + c.project);
        WriteFileBytes(root / "Alpha" / "Alpha.h", "#pragma once\r\n");
        WriteFileBytes(root / "Alpha" / "Alpha.txt", "text\r\n");
        const std::string folder = Utf8(root / "Alpha");
        const std::string after = Utf8(root / c.newText);
        std::string listed;
        for (const std::string& broken : c.broken)
        {
            listed +=
                "  " + after + kSeparator + c.newText + ".vcxproj: " + broken + " (project item)\n";
        }
        const std::string total = std::to_string(c.total);
        const std::string count = std::to_string(c.broken.size()) +
                                  (c.broken.size() == 1 ? " reference of " : " references of ") +
                                  total + " (listed above); " + std::to_string(c.already) +
                                  " of the " + total +
                                  " references did not resolve before the run and ";
        const std::string tail = " (quorvel --check ";

        const ProcessResult dry = RunQuorvel({"--dry-run", folder, c.newText});
        EXPECT_EQ(dry.status, 1);
        EXPECT_EQ(WithoutCarriageReturns(dry.err), listed + "quorvel: the run would break " +
                                                       count + "would still not" + tail + folder +
                                                       " lists them)\n");
        const ProcessResult run = RunQuorvel({"--yes", folder, c.newText});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(WithoutCarriageReturns(run.err),
                  listed + "quorvel: the run broke " + count +
                      (c.already == 1 ? "still does not" : "still do not") + tail + after +
                      " lists them)\n");
    }
}

// Only what was broken before: the run is not blamed, and it succeeds.
TEST(ReferenceCheck, BrokenBeforeIsNotTheRuns)
{
    TempFolder root;
    WriteFileBytes(root / "Alpha" / "Alpha.cpp", "#include \"Alpha.h\"\n#include \"Lost.h\"\n");
    WriteFileBytes(root / "Alpha" / "Alpha.h", "// Alpha\n");
    const ProcessResult run = RunQuorvel({"--yes", Utf8(root / "Alpha"), "Beta"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(Contains(WithoutCarriageReturns(run.out),
                         "Check: the run broke no reference; 1 of the 2 references "
                         "did not resolve before the run and still does not "
                         "(quorvel --check " +
                             Utf8(root / "Beta") + " lists them).\n"))
        << run.out;
}

// A file larger than the block the run reads first, rewritten, and a folder the walk leaves alone
// (one the user cannot write): their references are checked all the same.
TEST(ReferenceCheck, LargeFilesAndFoldersTheWalkLeavesAlone)
{
    TempFolder root;
    // The project folder keeps its name, so that the read-only folder is given back where it
    // is after the run (under a name that changed it would stay read-only, and the temporary
    // folder could not be removed).
    const fs::path project = root / "Project";
    std::string big;
    while (big.size() < 300 * 1024)
    {
        big += "// a line of a large generated source file, long enough to fill the block\r\n";
    }
    WriteFileBytes(project / "Big.cpp", big + "#include \"Alpha.h\"\r\n");
    WriteFileBytes(project / "Alpha.h", "#pragma once\r\n");
    WriteFileBytes(project / "Shared" / "Inc.h", "#include \"../Alpha.h\"\r\n");
    const ReadOnlyFolder readOnly(project / "Shared");
    if (!readOnly.Ready())
    {
        GTEST_SKIP() << "no folder can be made read-only here";
    }
    const ProcessResult dry = RunQuorvel({"--dry-run", "--old", "Alpha", Utf8(project), "Beta"});
    const ProcessResult run = RunQuorvel({"--yes", "--old", "Alpha", Utf8(project), "Beta"});
    EXPECT_EQ(run.status, 1);
    // The large file's include follows the header's new name; the one the walk left alone names
    // the old one.
    const std::string broken = "  " + Utf8(project / "Shared" / "Inc.h") +
                               ": ../Alpha.h (include)\nquorvel: the run broke 1 reference of 2 "
                               "(listed above)\n";
    EXPECT_TRUE(WithoutCarriageReturns(run.err).ends_with(broken)) << run.err;
    EXPECT_TRUE(WithoutCarriageReturns(dry.err).ends_with(
        std::regex_replace(broken, std::regex("the run broke"), "the run would break")))
        << dry.err;
    EXPECT_TRUE(Contains(ReadFileBytes(project / "Big.cpp"), "#include \"Beta.h\""));
}

} // namespace
