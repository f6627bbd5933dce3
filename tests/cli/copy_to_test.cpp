// quorvel --copy-to and --new-guids as real processes on copies of the sample projects: the
// copy is the tree the in-place run makes and the project stays byte for byte as it was; new
// GUIDs let the copy and the original sit in one solution; a dry run makes nothing; bad input,
// a failed copy and an unfinished copy left by an earlier run leave nothing half made.
#include "strings/cstring.h"
#include "tests/cli/process.h"
#include "tests/reliability/sandbox.h"
#include "tests/reliability/tree_snapshot.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unreadable_file.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

using cli_testing::ProcessResult;
using cli_testing::RunQuorvel;
using reliability::Differences;
using reliability::Sandbox;
using reliability::Snapshot;
using reliability::Tree;
using testing_support::kSeparator;
using testing_support::ReadFileBytes;
using testing_support::ToCString;
using testing_support::ToPath;
using testing_support::Utf8;
using testing_support::WriteFileBytes;
namespace fs = std::filesystem;

namespace
{

// Goes through CString because fs::path reads a plain char string in the system's native narrow
// encoding, which on Windows need not be UTF-8; the names with letters beyond ASCII would then
// name other files. ASCII names such as "Alpha" come out the same either way.
fs::path U8(const std::string& name)
{
    return ToPath(CString::FromUtf8(name));
}

// Matches bytes, so letter case and line ends count. An empty part is found in any text, so a
// check built on one proves nothing.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The names of a folder's entries.
std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    // The iterator stays at the top level but does list hidden entries, so a comparison with an
    // exact set also catches a working folder left beside the copy.
    for (const auto& entry : fs::directory_iterator(folder))
    {
        names.insert(Utf8(entry.path().filename()));
    }
    return names;
}

// One sample project and the name it is to get. The sample's name serves as its folder under
// QUORVEL_SAMPLES, as the old text, and as the stem of the solution, project and script files the
// tests look for.
struct Sample
{
    std::string name; // the folder's name: the old text
    std::string newText;
};

const Sample kAlpha{"Alpha", "Beta"};
// Both names are spelled as UTF-8 byte escapes, so their value does not depend on the encoding the
// compiler assumes for this source; U8 turns them into paths and the command line takes them as
// they are.
const Sample kProject{"\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82",
                      "\xD0\xA0\xD0\xB5\xD0\xB4\xD0\xB0\xD0\xBA\xD1\x82\xD0\xBE\xD1\x80"};

// A copy of a sample project at `top`, and beside its own files what shows permissions, times
// and links kept: a script that may run, a private file holding the old text, a read-only file,
// a folder with permissions of its own and (where the system makes them) links.
void MakeProject(const fs::path& top, const Sample& sample)
{
    // Only the parent is made here: the recursive fs::copy creates the last level itself but not
    // the folders above it.
    fs::create_directories(top.parent_path());
    fs::copy(fs::path(QUORVEL_SAMPLES) / U8(sample.name), top, fs::copy_options::recursive);
    const fs::path tool = top / U8(sample.name + "Tool.sh");
    WriteFileBytes(tool, "#!/bin/sh\necho " + sample.name + "\n");
    // The mode comes after the bytes, here and for the two files below. For fixed.txt the order
    // matters: once it is read-only, it could not be opened for writing by an ordinary user.
    reliability::SetMode(tool, 0755);
    const fs::path notes = top / "Notes" / U8(sample.name + "Notes.txt");
    WriteFileBytes(notes, "Notes on " + sample.name + "\r\n");
    reliability::SetMode(notes, 0600);
    const fs::path fixed = top / "Notes" / "fixed.txt";
    WriteFileBytes(fixed, "nothing to rename\r\n");
    reliability::SetMode(fixed, 0444);
#if !defined(_WIN32)
    reliability::SetMode(top / "Notes", 0750);
    // The two links cover opposite cases. This one holds the old text in its target and not in its
    // name; the target is relative to the link's folder, so for Alpha it points to
    // Alpha/ReadMe.txt below the top. The next one holds the old text in its name and points to
    // nothing.
    fs::create_symlink(U8(sample.name) / "ReadMe.txt", top / "ReadMe.link");
    fs::create_symlink("nowhere", top / U8(sample.name + ".dangling"));
#endif
}

// The folder that a run in place left in `parent`: its only entry.
fs::path OnlyEntry(const fs::path& parent)
{
    // The entry is looked up because its name depends on the options: a run with --no-names or
    // with another old text need not rename the project folder.
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(parent))
    {
        entries.push_back(entry.path());
    }
    // This check records a failure but does not stop the test, so the return below must cope with
    // an empty folder: it gives back the parent instead of reading past an empty vector.
    EXPECT_EQ(entries.size(), 1u);
    return entries.empty() ? parent : entries[0];
}

// The first list is taken by value, so calls can be nested and the caller's lists stay as they
// were. With(With({"--yes"}, options), {paths}) gives --yes, then the options, then the paths, in
// that order.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

} // namespace

TEST(CopyTo, TheCopyIsTheTreeTheRunInPlaceMakesAndTheProjectStaysAsItWas)
{
    // The empty set is the run with default options. The code below looks at options[0] for the
    // option's name and takes options[1] as the old text when that name is --old, so each set must
    // hold one option with at most one value.
    const std::vector<std::vector<std::string>> optionSets = {{},
                                                              {"--match-case"},
                                                              {"--no-names"},
                                                              {"--whole"},
                                                              {"--keep-case"},
                                                              {"--line-ends", "crlf"},
                                                              {"--old", "Version"},
                                                              {"--code-page", "1251"}};
    for (const Sample& sample : {kAlpha, kProject})
    {
        for (const auto& options : optionSets)
        {
            SCOPED_TRACE(sample.newText + (options.empty() ? "" : " " + options[0]));
            Sandbox box;
            // The same project is made twice under separate parents, as the run in place renames
            // its folder while the copying run must leave its own alone. Each parent holds nothing
            // else, which OnlyEntry relies on.
            MakeProject(box / "src" / U8(sample.name), sample);
            MakeProject(box / "inplace" / U8(sample.name), sample);
            const Tree before = Snapshot(box / "src");
            const fs::path folder = box / "src" / U8(sample.name);
            const fs::path destination = box / "copies" / U8(sample.newText);
            // The parent must stand before the run: --copy-to makes the last folder of its path
            // only and refuses a missing parent, as BadInputIsRefusedAndNothingIsMade checks.
            fs::create_directories(destination.parent_path());

            const ProcessResult copy =
                RunQuorvel(With(With({"--yes"}, options),
                                {"--copy-to", Utf8(destination), Utf8(folder), sample.newText}));
            // Not a byte, not a time of the project changed.
            const std::string touched = Differences(before, Snapshot(box / "src"), true);
            EXPECT_TRUE(touched.empty()) << touched;

            // The run in place over the same project, with its check: the copy is checked
            // against the project as the run in place is against the tree before it (with
            // --no-names both break references on purpose, and say the same of them).
            const ProcessResult inPlace =
                RunQuorvel(With(With({"--yes"}, options),
                                {Utf8(box / "inplace" / U8(sample.name)), sample.newText}));
            const fs::path renamed = OnlyEntry(box / "inplace");
            std::string expectedErr = inPlace.err;
            // Puts the copy's path wherever the in-place run named its own folder, so both error
            // texts can be compared whole. The search goes on from the same position, not from
            // behind the inserted text; it ends because the destination's path does not contain
            // the renamed folder's path.
            for (size_t at = expectedErr.find(Utf8(renamed)); at != std::string::npos;
                 at = expectedErr.find(Utf8(renamed), at))
            {
                expectedErr.replace(at, Utf8(renamed).size(), Utf8(destination));
            }
            EXPECT_EQ(copy.status, inPlace.status) << copy.err;
            EXPECT_EQ(copy.err, expectedErr);
            // Takes the last line of the output. The search starts at size - 2 to step over the
            // closing line feed: in "a\nb\n" it starts at 2, finds the one at 1, and the text from
            // 2 on is "b\n". With a single line rfind gives npos, and npos + 1 is 0, so the whole
            // text is taken.
            const std::string checkLine =
                inPlace.out.substr(inPlace.out.rfind('\n', inPlace.out.size() - 2) + 1);
            // The Russian sample's script says its code page, unless the run is given one.
            const bool given = !options.empty() && options[0] == "--code-page";
            // The line names the script in the project, not in the copy, so the path is built from
            // folder. With --code-page given, or with the other sample, no such line is expected.
            const std::string codePageLine =
                sample.name == kProject.name && !given
                    ? "ANSI files are read and written in code page 1251, as " +
                          Utf8(folder / U8(sample.name) / U8(sample.name + ".rc")) +
                          " declares (LANGUAGE LANG_RUSSIAN, SUBLANG_DEFAULT).\n"
                    : "";
            // The whole output is compared, so an extra line fails the test too. The old name
            // shown is the value of --old where that was given and the folder's name otherwise.
            // The check's line is expected only with status 0, since broken references are
            // reported on the error stream.
            EXPECT_EQ(
                copy.out,
                codePageLine + "Project Copied:\n" + Utf8(folder) + "\nto " + Utf8(destination) +
                    "\nNew Name = " + sample.newText + "\nOld Name = " +
                    (options.size() == 2 && options[0] == "--old" ? options[1] : sample.name) +
                    "\n" + (inPlace.status == 0 ? checkLine : ""));
            // A status other than 0 is allowed, because some option sets break references in both
            // runs; it must then come from the check and not from a copy that could not be made.
            if (copy.status != 0)
            {
                EXPECT_TRUE(Contains(copy.err, "quorvel: the run broke ")) << copy.err;
            }
            // An exact set, so the working folder the copy is built in must be gone as well.
            EXPECT_EQ(Names(box / "copies"), std::set<std::string>{sample.newText});
            // The last argument is false here, unlike in the comparisons of a tree with its own
            // earlier state: these are two trees that two separate runs wrote, one after the
            // other.
            const std::string differences =
                Differences(Snapshot(renamed), Snapshot(destination), false);
            EXPECT_TRUE(differences.empty()) << differences;
        }
    }
}

// The copy is checked against the project: a reference that resolves from the project but not
// from where the copy stands is the copy's doing; one that named no file in the project is not.
TEST(CopyTo, TheCopyIsCheckedAgainstTheProject)
{
    Sandbox box;
    const fs::path folder = box / "src" / "Alpha";
    WriteFileBytes(box / "src" / "Shared.txt", "shared\r\n");
    // Three references, one of each kind. Alpha.h resolves in both places. ..\Shared.txt resolves
    // from src but not from copies, so the copy breaks it. Missing.txt resolves nowhere, so it
    // counts as unresolved before the run. This gives the "1 reference of 3" and "1 of the 3" in
    // the messages below.
    WriteFileBytes(
        folder / "Alpha.vcxproj",
        "\xEF\xBB\xBF<Project>\r\n  <ItemGroup>\r\n    <ClInclude Include=\"Alpha.h\" />\r\n"
        "    <None Include=\"..\\Shared.txt\" />\r\n"
        "    <None Include=\"Missing.txt\" />\r\n  </ItemGroup>\r\n</Project>\r\n");
    WriteFileBytes(folder / "Alpha.h", "#pragma once\r\n");
    const fs::path destination = box / "copies" / "Beta";
    fs::create_directories(destination.parent_path());
    // Drops carriage returns so that the expected texts can be written with plain line feeds on a
    // system whose output ends its lines with \r\n.
    const auto plain = [](std::string text) {
        std::erase(text, '\r');
        return text;
    };
    const std::string in = Utf8(destination) + kSeparator;
    const std::string broken = "  " + in + "Beta.vcxproj: ..\\Shared.txt (project item)\n";
    // The dry run and the real run must report the same counts; only the words around this shared
    // part differ, "would break" and "would still not" against "broke" and "still does not".
    const std::string tail = " 1 reference of 3 (listed above); 1 of the 3 references did not "
                             "resolve before the run ";

    const ProcessResult dry =
        RunQuorvel({"--dry-run", "--copy-to", Utf8(destination), Utf8(folder), "Beta"});
    // Status 1 already in the dry run: a script can learn from it that the copy would break
    // something before anything is made.
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(plain(dry.err), broken + "quorvel: the run would break" + tail +
                                  "and would still not (quorvel --check " + Utf8(destination) +
                                  " lists them)\n");
    EXPECT_FALSE(fs::exists(destination));

    const ProcessResult copy =
        RunQuorvel({"--yes", "--copy-to", Utf8(destination), Utf8(folder), "Beta"});
    EXPECT_EQ(copy.status, 1) << "a copy that broke references is no success";
    EXPECT_EQ(plain(copy.err), broken + "quorvel: the run broke" + tail +
                                   "and still does not (quorvel --check " + Utf8(destination) +
                                   " lists them)\n");
    EXPECT_TRUE(fs::exists(destination / "Beta.vcxproj")) << "the copy is made all the same";

    const ProcessResult checked = RunQuorvel({"--check", Utf8(destination)});
    EXPECT_EQ(checked.status, 1);
    // Here 2 and not 1: --check looks at the copy alone, with no project to compare it to, so
    // Missing.txt counts along with ..\Shared.txt.
    EXPECT_TRUE(Contains(plain(checked.out), "2 references of 3 do not resolve.\n")) << checked.out;

    // Beside the project, the item outside it still resolves; --no-check says nothing of it.
    const fs::path beside = box / "src" / "Beta";
    // From src/Beta the item ..\Shared.txt leads to src/Shared.txt again. Only Missing.txt stays
    // unresolved, which is not the run's doing, so the status is 0.
    const ProcessResult near =
        RunQuorvel({"--yes", "--copy-to", Utf8(beside), Utf8(folder), "Beta"});
    EXPECT_EQ(near.status, 0) << near.err;
    EXPECT_TRUE(Contains(plain(near.out), "Check: the run broke no reference; 1 of the 3 "))
        << near.out;
    const fs::path quiet = box / "copies" / "Gamma";
    // The destination lies in copies, where ..\Shared.txt is broken as it was for Beta. Status 0
    // and an empty error stream therefore show that the check was skipped, not that it passed.
    const ProcessResult unchecked =
        RunQuorvel({"--yes", "--no-check", "--copy-to", Utf8(quiet), Utf8(folder), "Gamma"});
    EXPECT_EQ(unchecked.status, 0) << unchecked.err;
    EXPECT_EQ(unchecked.err, "");
    EXPECT_FALSE(Contains(unchecked.out, "Check")) << unchecked.out;
}

TEST(CopyTo, BuildOutputCachesAndHiddenEntriesStayOutUnlessAllIsCopied)
{
    Sandbox box;
    const fs::path folder = box / "Alpha";
    MakeProject(folder, kAlpha);
    // The list mixes whole folders, files known by their extension, and hidden entries, both at
    // the top and inside the project's folder, as the rules have to hold at both levels.
    const std::vector<std::string> leftOut = {".vs/Alpha/v16/.suo",
                                              ".git/config",
                                              "Alpha.sdf",
                                              "Alpha.VC.db",
                                              "Alpha.suo",
                                              "x64/Debug/Alpha.exe",
                                              "Release/Alpha.exe",
                                              "Alpha/Debug/Alpha.obj",
                                              "Alpha/Win32/Alpha.obj",
                                              "Alpha/ARM64/Alpha.obj",
                                              "Alpha/ipch/Alpha.ipch",
                                              "Alpha/Alpha.aps",
                                              "Alpha/Alpha.ncb",
                                              "Alpha/Alpha.opensdf",
                                              "Alpha/Alpha.VC.opendb",
                                              "Alpha/.gitignore"};
    for (const std::string& path : leftOut)
    {
        WriteFileBytes(folder / U8(path), "Alpha output\n");
    }
    // Folders of those names elsewhere are the project's own.
    WriteFileBytes(folder / "Notes" / "Debug" / "Alpha.txt", "Alpha debugging notes\n");
    // Taken of the whole sandbox, because both copies will stand beside the project in it; they
    // are removed from the later snapshot before the two are compared.
    const Tree before = Snapshot(box.Path());

    // Line ends are kept because the notes file below ends in a bare \n and is compared byte for
    // byte; only its name and text may differ from what was written.
    const ProcessResult copy = RunQuorvel(
        {"--yes", "--line-ends", "keep", "--copy-to", Utf8(box / "Beta"), Utf8(folder), "Beta"});
    ASSERT_EQ(copy.status, 0) << copy.err;
    const Tree made = Snapshot(box / "Beta");
    // Some entries are looked for under both names, such as Alpha.sdf and Beta.sdf: one that
    // slipped into the copy could stand there renamed or not, and either must fail.
    for (const char* key : {".vs", ".git", "Beta.sdf", "Alpha.sdf", "Alpha.VC.db", "x64", "Release",
                            "Beta/Debug", "Beta/Win32", "Beta/ARM64", "Beta/ipch", "Beta/Alpha.aps",
                            "Beta/Beta.aps", "Beta/.gitignore"})
    {
        EXPECT_EQ(made.count(key), 0u) << key;
    }
    EXPECT_EQ(made.count("Notes/Debug/Beta.txt"), 1u);
    EXPECT_EQ(made.at("Notes/Debug/Beta.txt").bytes, "Beta debugging notes\n");
    EXPECT_EQ(made.count("Beta/Beta.vcxproj"), 1u);

    // Everything, and renamed as the run in place would: what lies in hidden folders is left
    // as it is, the rest is renamed.
    const ProcessResult all = RunQuorvel(
        {"--yes", "--copy-all", "--copy-to", Utf8(box / "Gamma"), Utf8(folder), "Gamma"});
    ASSERT_EQ(all.status, 0) << all.err;
    const Tree whole = Snapshot(box / "Gamma");
    // The text still says Alpha although the new name is Gamma: content in a hidden folder is
    // copied but not rewritten. The path .vs/Alpha/v16 below keeps its old name for the same
    // reason.
    EXPECT_EQ(whole.at(".git/config").bytes, "Alpha output\n");
    EXPECT_EQ(whole.count(".vs/Alpha/v16/.suo"), 1u);
    // The hidden file itself keeps its name, but the folder it lies in is an ordinary one and is
    // renamed, so it is found under Gamma.
    EXPECT_EQ(whole.count("Gamma/.gitignore"), 1u);
    EXPECT_EQ(whole.count("Gamma/Debug/Gamma.obj"), 1u);
    EXPECT_EQ(whole.count("x64/Debug/Gamma.exe"), 1u);
    EXPECT_EQ(whole.count("Gamma.sdf"), 1u);
    EXPECT_EQ(whole.count("Gamma/Gamma.VC.opendb"), 1u);

    Tree after = Snapshot(box.Path());
    for (const char* copyName : {"Beta", "Gamma"})
    {
        // Drops the copy's own entry and all below it. The slash in the prefix keeps an entry such
        // as "Betas" in the comparison, where it would show up as something the run should not
        // have made.
        std::erase_if(after, [&](const auto& entry) {
            return entry.first == copyName || entry.first.starts_with(std::string(copyName) + "/");
        });
    }
    const std::string touched = Differences(before, after, true);
    EXPECT_TRUE(touched.empty()) << touched;
}

TEST(CopyTo, DryRunListsWhatTheCopyWouldBeAndMakesNothing)
{
    Sandbox box;
    MakeProject(box / "src" / "Alpha", kAlpha);
    MakeProject(box / "plain" / "Alpha", kAlpha);
    // Only the project in src gets build output and a hidden folder. The one in plain goes
    // without, so its in-place listing shows what should remain once the copy has left these out.
    WriteFileBytes(box / "src" / "Alpha" / "Alpha" / "Debug" / "Alpha.obj", "Alpha\n");
    WriteFileBytes(box / "src" / "Alpha" / ".vs" / "Alpha.txt", "Alpha\n");
    const fs::path folder = box / "src" / "Alpha";
    const fs::path destination = box / "Beta";
    const Tree before = Snapshot(box.Path());

    const ProcessResult dry =
        RunQuorvel({"--dry-run", "--copy-to", Utf8(destination), Utf8(folder), "Beta"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    const std::string touched = Differences(before, Snapshot(box.Path()), true);
    EXPECT_TRUE(touched.empty()) << "the dry run changed something:\n" << touched;

    // The listing opens with two fixed lines, where from and where to. They are read first, so
    // that the loop below sees only what is left out and the changes themselves.
    std::istringstream lines(dry.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "copy " + Utf8(folder));
    std::getline(lines, line);
    EXPECT_EQ(line, "  to " + Utf8(destination));
    std::set<std::string> leftOut;
    std::string listing;
    while (std::getline(lines, line))
    {
        if (line.starts_with("leave out "))
        {
            // "leave out " is 10 characters long, so the rest of the line is the path.
            leftOut.insert(line.substr(10));
        }
        else
        {
            listing += line + "\n";
        }
    }
    // A folder that stays out is named once and the files in it are not listed: Alpha/Debug
    // appears, Alpha/Debug/Alpha.obj does not.
    EXPECT_EQ(leftOut,
              (std::set<std::string>{Utf8(folder / ".vs"), Utf8(folder / "Alpha" / "Debug")}));

    // The rest is the dry run in place over the same project without what the copy leaves out,
    // under the copy's paths, without the project folder's own new name.
    const fs::path plain = box / "plain" / "Alpha";
    const ProcessResult inPlace = RunQuorvel({"--dry-run", Utf8(plain), "Beta"});
    ASSERT_EQ(inPlace.status, 0) << inPlace.err;
    std::string expected = inPlace.out;
    // The in-place run also renames the project folder itself, listed over two lines. A copy gets
    // its folder's name from --copy-to, so this entry has no counterpart and is cut out before the
    // paths are replaced.
    const std::string top =
        "rename " + Utf8(plain) + "\n    to " + Utf8(box / "plain" / "Beta") + "\n";
    ASSERT_TRUE(Contains(expected, top)) << expected;
    expected.erase(expected.find(top), top.size());
    // Same replacement as in the first test; it ends because the destination's path does not
    // contain the path of the plain project.
    for (size_t at = expected.find(Utf8(plain)); at != std::string::npos;
         at = expected.find(Utf8(plain), at))
    {
        expected.replace(at, Utf8(plain).size(), Utf8(destination));
    }
    const std::regex counts("Dry run: (\\d+) file\\(s\\) would be rewritten and (\\d+) name\\(s\\) "
                            "would change; nothing was changed\\.\n");
    // The match holds iterators into expected, so it can be used only while that string is
    // unchanged. All that is needed later is copied out with str(), and the assignment below
    // builds its right side in full before it overwrites expected.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(expected, match, counts)) << expected;
    // The in-place count includes the folder's own rename, which was cut from the listing above:
    // 12 names there must be 11 for the copy.
    const int names = std::stoi(match[2]) - 1; // the folder's own
    // The check's line (the copy checked against the project) is the run in place's.
    const std::string checkLine = match.suffix().str();
    ASSERT_TRUE(Contains(checkLine, "Check: all ")) << expected;
    expected = match.prefix().str() + "Dry run: " + match[1].str() +
               " file(s) would be rewritten and " + std::to_string(names) +
               " name(s) would change in the copy; nothing was made.\n" + checkLine;
    EXPECT_EQ(listing, expected);
}

TEST(CopyTo, TheQuestionOnTheTerminalSaysWhereTheCopyGoes)
{
    // Without --yes the run has to ask. "n" ends it with status 3, which differs from the 2 for
    // bad input and the 1 for a failure, so a caller can tell a refusal by the user from an error.
    for (const auto& [typed, status] : {std::pair<const char*, int>{"n\n", 3}, {"y\n", 0}})
    {
        SCOPED_TRACE(typed);
        Sandbox box;
        const fs::path folder = box / "Alpha";
        MakeProject(folder, kAlpha);
        const ProcessResult result = cli_testing::RunQuorvelOnTerminal(
            {"--copy-to", Utf8(box / "Beta"), Utf8(folder), "Beta"}, typed);
        EXPECT_EQ(result.status, status) << result.err;
        // The question arrives on the error stream, which leaves the output to the summary alone.
        // A terminal turns \n into \r\n, hence the removal of the carriage returns before the
        // comparison.
        std::string shown = result.err;
        std::erase(shown, '\r');
        EXPECT_TRUE(Contains(shown, "Are you Sure ?\nDo you Confirm to Copy\nthe Project: "
                                    "'Alpha'\nin Directory: " +
                                        Utf8(folder) +
                                        "\nto the New Directory: " + Utf8(box / "Beta") +
                                        "\nwith the New Name: 'Beta' ?\n[Y]es, [n]o, [c]ancel:"))
            << shown;
        EXPECT_EQ(fs::exists(box / "Beta"), status == 0);
        // This is the name the copy is built under until it is finished; it must be gone after a
        // yes and never have been left after a no.
        EXPECT_FALSE(fs::exists(box / "Beta.quorvel-copy"));
        EXPECT_EQ(Contains(result.out, "Project Copied:\n"), status == 0);
    }
}

TEST(CopyTo, BadInputIsRefusedAndNothingIsMade)
{
    Sandbox box;
    const fs::path folder = box / "Alpha";
    MakeProject(folder, kAlpha);
    fs::create_directories(box / "Taken");
    WriteFileBytes(box / "taken.txt", "x");
    const std::string inside = "The copy's folder would lie inside the project's folder\n";
    // The message is what must follow "quorvel: " in the error text. Where it ends with a path and
    // a line feed, the path named is checked too; the shorter ones check the reason only.
    struct Case
    {
        std::vector<std::string> args;
        std::string message;
    };
    // The cases cover a destination that is taken, by a folder, a file or the project itself; one
    // inside the project, at once or deeper; a parent or project that is not there or is no
    // folder; and arguments that do not fit together.
    std::vector<Case> cases = {
        {{"--copy-to", Utf8(box / "Taken"), Utf8(folder), "Beta"},
         "The copy's folder exists already\n" + Utf8(box / "Taken") + "\n"},
        {{"--copy-to", Utf8(box / "taken.txt"), Utf8(folder), "Beta"},
         "The copy's folder exists already\n" + Utf8(box / "taken.txt") + "\n"},
        {{"--copy-to", Utf8(folder), Utf8(folder), "Beta"}, "The copy's folder exists already\n"},
        {{"--copy-to", Utf8(folder / "Beta"), Utf8(folder), "Beta"},
         inside + Utf8(folder / "Beta") + "\n"},
        {{"--copy-to", Utf8(folder / "Alpha" / "res" / "Beta"), Utf8(folder), "Beta"}, inside},
        {{"--copy-to", Utf8(box / "Missing" / "Beta"), Utf8(folder), "Beta"},
         "Can't open the folder to make the copy in\n" + Utf8(box / "Missing") + "\n"},
        {{"--copy-to", Utf8(box / "Beta"), Utf8(box / "Missing"), "Beta"},
         "Can't open the folder\n" + Utf8(box / "Missing") + "\n"},
        {{"--copy-to", Utf8(box / "Beta"), Utf8(box / "taken.txt"), "Beta"},
         "Can't open the folder\n"},
        {{"--copy-to", Utf8(box / "Beta"), Utf8(folder), ""}, "the new text is empty"},
        {{"--copy-all", Utf8(folder), "Beta"}, "--copy-all goes with --copy-to"},
        {{Utf8(folder), "Beta", "--copy-to"}, "option --copy-to needs a value"},
        {{"--copy-to=", Utf8(folder), "Beta"}, "--copy-to needs the copy's folder"},
    };
#if defined(_WIN32)
    // The system compares names ignoring case, and so does the check.
    cases.push_back({{"--copy-to", Utf8(box / "ALPHA" / "Beta"), Utf8(folder), "Beta"}, inside});
#else
    // Another path to the same folder.
    fs::create_directory_symlink(folder, box / "ToAlpha");
    // The path's text does not begin with the project's path, yet the folder it leads to is the
    // project's. The run must find where the link goes; otherwise the copy would be made inside
    // the tree it is copied from.
    cases.push_back({{"--copy-to", Utf8(box / "ToAlpha" / "Beta"), Utf8(folder), "Beta"}, inside});
    fs::create_symlink("nowhere", box / "Dangling");
    // fs::exists follows links and says false for one that leads nowhere, although the name is
    // taken. The link itself has to count as something that stands there.
    cases.push_back({{"--copy-to", Utf8(box / "Dangling"), Utf8(folder), "Beta"},
                     "The copy's folder exists already\n"});
#endif
    // Taken after the links above are made, so that they are part of the state that must not
    // change.
    const Tree before = Snapshot(box.Path());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // With --yes no case can stop to wait for an answer; each must be refused on its own
        // ground, with status 2 and nothing on the output.
        const ProcessResult result = RunQuorvel(With({"--yes"}, c.args));
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(Contains(result.err, "quorvel: " + c.message)) << result.err;
    }
    const std::string touched = Differences(before, Snapshot(box.Path()), true);
    EXPECT_TRUE(touched.empty()) << touched;
}

TEST(CopyTo, AnUnfinishedCopyIsRemovedByTheNextRunOnlyWhenItIsMarked)
{
    Sandbox box;
    const fs::path folder = box / "Alpha";
    MakeProject(folder, kAlpha);
    const fs::path destination = box / "Beta";
    // The working folder's name is the destination's with a suffix, beside it and not inside it,
    // so a leftover is found by a later run with the same --copy-to.
    const fs::path unfinished = box / "Beta.quorvel-copy";
    // The source line names something other than this project, and the folder is still taken for
    // the tool's own below: what counts is the wording of the first line.
    const std::string mark =
        "quorvel: an unfinished copy; the next run that makes it removes it\nsource: x\n";
    // Builds a leftover with content. Empty markBytes mean that no mark file is written at all,
    // which is not the same as an empty mark file; that one is tried at the end of this test.
    const auto leaveUnfinished = [&](const std::string& markBytes) {
        WriteFileBytes(unfinished / "Alpha" / "Alpha.cpp", "half");
        WriteFileBytes(unfinished / "Alpha" / "Locked" / "a.txt", "half");
        // A read-only file inside makes the removal harder: Windows does not delete such a file
        // until the attribute is taken off.
        reliability::SetMode(unfinished / "Alpha" / "Locked" / "a.txt", 0444);
        if (!markBytes.empty())
        {
            WriteFileBytes(unfinished / ".quorvel-unfinished-copy", markBytes);
        }
    };

    // Not marked, marked otherwise, or a file: left alone and named.
    for (const std::string& other : {std::string(), std::string("my own notes\n")})
    {
        leaveUnfinished(other);
        const Tree before = Snapshot(box.Path());
        const ProcessResult refused =
            RunQuorvel({"--yes", "--copy-to", Utf8(destination), Utf8(folder), "Beta"});
        EXPECT_EQ(refused.status, 2);
        EXPECT_TRUE(Contains(refused.err, Utf8(unfinished))) << refused.err;
        EXPECT_TRUE(Contains(refused.err, "did not mark")) << refused.err;
        const std::string touched = Differences(before, Snapshot(box.Path()), true);
        EXPECT_TRUE(touched.empty()) << touched;
        reliability::RemoveTree(unfinished);
    }
    // A plain file under the working folder's name is nothing the tool made, so it stops the run
    // with status 2 like an unmarked folder.
    WriteFileBytes(unfinished, "a file");
    EXPECT_EQ(RunQuorvel({"--yes", "--copy-to", Utf8(destination), Utf8(folder), "Beta"}).status,
              2);
    fs::remove(unfinished);

    // Marked: a dry run says it would go, a run removes it and makes the copy.
    leaveUnfinished(mark);
    const ProcessResult dry =
        RunQuorvel({"--dry-run", "--copy-to", Utf8(destination), Utf8(folder), "Beta"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_TRUE(Contains(dry.out, "remove " + Utf8(unfinished) +
                                      " (an unfinished copy an earlier run left)\n"))
        << dry.out;
    // The dry run only announces the removal; the leftover must still be whole for the real run
    // that follows.
    EXPECT_TRUE(fs::exists(unfinished / "Alpha" / "Alpha.cpp"));
    const ProcessResult run =
        RunQuorvel({"--yes", "--copy-to", Utf8(destination), Utf8(folder), "Beta"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The removal is told on the error stream although the run succeeds, and it is the only thing
    // there. The summary on the output stays the same as for any other copy.
    EXPECT_EQ(run.err,
              "Removed the unfinished copy an earlier run left:\n" + Utf8(unfinished) + "\n");
    EXPECT_FALSE(fs::exists(unfinished));
    EXPECT_TRUE(fs::is_regular_file(destination / "Beta" / "Beta.vcxproj"));
    // The mark lives in the folder while it is being filled; it must not end up in the finished
    // copy, where it would look like part of the project.
    EXPECT_FALSE(fs::exists(destination / ".quorvel-unfinished-copy"));

    // Cut off before its mark was whole: empty, or nothing but the mark's beginning. Removing
    // it loses nothing.
    for (const std::string& beginning : {std::string("-"), mark.substr(0, 10), std::string()})
    {
        // The folder holds nothing besides the mark, if any. That is the difference from the
        // unmarked leftover above, which had files in it and was refused. "-" stands for no mark
        // file; the 10 characters of the second case are "quorvel: a".
        fs::create_directories(unfinished);
        if (beginning != "-")
        {
            WriteFileBytes(unfinished / ".quorvel-unfinished-copy", beginning);
        }
        // The length of the beginning gives each round its own destination, Gamma1, Gamma10 and
        // Gamma0, so that the copy one round makes does not block the next.
        const fs::path other = box / ("Gamma" + std::to_string(beginning.size()));
        fs::path otherUnfinished = other;
        // += appends to the name itself, where / would have named an entry inside the folder.
        otherUnfinished += ".quorvel-copy";
        fs::rename(unfinished, otherUnfinished);
        const ProcessResult again =
            RunQuorvel({"--yes", "--copy-to", Utf8(other), Utf8(folder), "Beta"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_TRUE(Contains(again.err, "Removed the unfinished copy")) << again.err;
        EXPECT_FALSE(fs::exists(otherUnfinished));
    }
}

// A run cut off once its copy was whole and on disk leaves the copy under the name that says so,
// with its mark or (cut off a moment later) without: the next run gives it its last steps and
// DEST's name, exactly the copy an undisturbed run makes, with nothing left beside it.
TEST(CopyTo, AWholeCopyAnEarlierRunLeftTakesItsLastStepsFromTheNextRun)
{
    Sandbox box;
    const fs::path folder = box / "Alpha";
    MakeProject(folder, kAlpha);
    const fs::path destination = box / "Beta";
    const fs::path whole = box / "Beta.quorvel-whole-copy";
    const std::vector<std::string> arguments = {"--yes", "--copy-to", Utf8(destination),
                                                Utf8(folder), "Beta"};
    // An undisturbed run supplies both the tree to compare with and the whole copy that is later
    // put back under its earlier name, as if the run had been cut off just before the last rename.
    ASSERT_EQ(RunQuorvel(arguments).status, 0);
    const Tree made = Snapshot(destination);
    const std::set<std::string> names = {"Alpha", "Beta"};

    for (const bool marked : {true, false})
    {
        SCOPED_TRACE(marked ? "with its mark" : "without its mark");
        fs::rename(destination, whole);
        if (marked)
        {
            WriteFileBytes(whole / ".quorvel-unfinished-copy",
                           "quorvel: an unfinished copy; the next run that makes it removes it\n");
        }
        // Narrower than the project's own permissions, so that the check at the end of the round
        // shows the next run really setting them and not merely renaming the folder.
        reliability::SetMode(whole, 0700);
        const Tree before = Snapshot(box.Path());
        const ProcessResult dry =
            RunQuorvel({"--dry-run", "--copy-to", Utf8(destination), Utf8(folder), "Beta"});
        EXPECT_EQ(dry.status, 0) << dry.err;
        EXPECT_TRUE(Contains(dry.out, "An earlier run made the copy whole")) << dry.out;
        EXPECT_TRUE(Differences(before, Snapshot(box.Path()), true).empty());

        const ProcessResult run = RunQuorvel(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(Contains(run.out, "Project Copied:\n")) << run.out;
        EXPECT_TRUE(Contains(run.out, "it stood at\n" + Utf8(whole))) << run.out;
        // Both the whole copy's folder and any working folder must be gone: the finished copy is
        // the earlier one moved to its name, not a second one made beside it.
        EXPECT_EQ(Names(box.Path()), names);
        // Strict comparison with the first run's result. Each round moves the copy away and gets
        // it back, so a change in the first round would also show in the second.
        const std::string differences = Differences(made, Snapshot(destination), true);
        EXPECT_TRUE(differences.empty()) << differences;
#if !defined(_WIN32)
        EXPECT_EQ(fs::status(destination).permissions(), fs::status(folder).permissions());
#endif
    }

    // Anything else of that name is left alone and named.
    WriteFileBytes(whole, "a file");
    // The finished copy has to go first. A destination that exists is refused for that reason
    // alone, and the file under the other name would never be looked at.
    reliability::RemoveTree(destination);
    const ProcessResult refused = RunQuorvel(arguments);
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(Contains(refused.err, Utf8(whole))) << refused.err;
    EXPECT_EQ(ReadFileBytes(whole), "a file");
    EXPECT_FALSE(fs::exists(destination));
}

TEST(CopyTo, ACopyThatFailsLeavesNothingBehind)
{
    Sandbox box;
    const fs::path folder = box / "Alpha";
    MakeProject(folder, kAlpha);
    const fs::path destination = box / "Beta";
    // The two failures come at different stages: an unreadable file stops the copying, while the
    // taken name stops the renaming, when the files are already in the working folder.
    const struct
    {
        const char* name;
        std::string message;
    } cases[] = {
        {"unreadable", "Can't copy\n" + Utf8(folder / "Alpha" / "Locked.cpp") + "\n"},
        {"taken name", "Can't rename " + Utf8(destination / "Alpha" / "AlphaNotes.txt")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Declared outside the branch so that the file stays unreadable until the run and the
        // checks after it are done.
        std::unique_ptr<testing_support::UnreadableFile> locked;
        if (std::string(c.name) == "unreadable")
        {
            locked =
                std::make_unique<testing_support::UnreadableFile>(folder / "Alpha" / "Locked.cpp");
            ASSERT_TRUE(locked->Ready());
        }
        else
        {
            WriteFileBytes(folder / "Alpha" / "AlphaNotes.txt", "Alpha\n");
            // AlphaNotes.txt would have to become BetaNotes.txt, which is there already, so the
            // rename cannot be made without losing a file.
            WriteFileBytes(folder / "Alpha" / "BetaNotes.txt", "taken\n");
        }
        const Tree before = Snapshot(box.Path());
        const ProcessResult run =
            RunQuorvel({"--yes", "--copy-to", Utf8(destination), Utf8(folder), "Beta"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
        EXPECT_TRUE(Contains(run.err, "quorvel: the copy was not made: ")) << run.err;
        EXPECT_TRUE(Contains(run.err, "its unfinished folder was removed; " + Utf8(folder) +
                                          " is as it was."))
            << run.err;
        // Neither the destination nor its working folder remains, so the next run starts from a
        // clean parent and has no leftover to deal with.
        EXPECT_EQ(Names(box.Path()), std::set<std::string>{"Alpha"});
        const std::string touched = Differences(before, Snapshot(box.Path()), true);
        EXPECT_TRUE(touched.empty()) << touched;
        // The lock is let go before the file is removed, and the file must be gone before the
        // second case, or that run would stop at it and not at the taken name. In the second round
        // there is nothing to remove, which fs::remove answers with false and no error.
        locked.reset();
        fs::remove(folder / "Alpha" / "Locked.cpp");
    }
}

namespace
{

// A solution of two projects (an application that references a library) in a solution folder,
// with a dependency and a project outside the tree, as Visual Studio saves them.
const std::string kApp = "5E2C9A74-31B8-4D6F-A0C3-8F17B64D2E95";
const std::string kLib = "C8A41F26-9D07-4B3E-8E52-71F0A9D6B4C2";
// Belongs to a project outside the copied tree. It must survive in the solution and in the
// reference to it, as the project that owns it is not copied and keeps it.
const std::string kOutside = "0B0E4F1A-2222-4333-8444-555566667777";
const std::string kFolder = "2A9E3D0C-1B2C-4D3E-9F40-A1B2C3D4E5F6";
const std::string kSolution = "A6D1F0B2-7C43-4E8A-9B15-2D60C8E4F371";
// This and the next name a kind of entry, a C++ project and a solution folder, in Visual Studio's
// solution format. They are the same in all solutions; a new value would make the entry unreadable
// to Visual Studio.
const std::string kCppType = "8BC9CEB8-8B4A-11D0-8D11-00A0C91BC942";
const std::string kFolderType = "2150E333-8FDC-42A3-9474-1A3956D46DE8";
const std::string kFilter = "4FC737F1-C7A5-4376-A066-2A32D752A2FF";

// Changes ASCII letters only, whatever the locale; 'A' is 65 and 'a' 97, hence the 32. Digits and
// hyphens of a GUID pass through.
std::string Lower(std::string text)
{
    for (char& ch : text)
    {
        ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    }
    return text;
}

// Writes each GUID in the places Visual Studio uses it, and the reference to the library in lower
// case on purpose, while its definition is in upper case. The tests below count the replacements
// file by file, so adding or removing a GUID here changes the numbers they expect.
void MakeSuite(const fs::path& top)
{
    const std::string bom = "\xEF\xBB\xBF";
    WriteFileBytes(
        top / "Suite.sln",
        bom +
            "\r\nMicrosoft Visual Studio Solution File, Format Version 12.00\r\n"
            "Project(\"{" +
            kCppType + "}\") = \"SuiteApp\", \"SuiteApp\\SuiteApp.vcxproj\", \"{" + kApp +
            "}\"\r\n\tProjectSection(ProjectDependencies) = postProject\r\n\t\t{" + kLib + "} = {" +
            kLib + "}\r\n\tEndProjectSection\r\nEndProject\r\nProject(\"{" + kCppType +
            "}\") = \"SuiteLib\", \"SuiteLib\\SuiteLib.vcxproj\", \"{" + kLib +
            "}\"\r\nEndProject\r\nProject(\"{" + kCppType +
            "}\") = \"Shared\", \"..\\Shared\\Shared.vcxproj\", \"{" + kOutside +
            "}\"\r\nEndProject\r\nProject(\"{" + kFolderType +
            "}\") = \"Libraries\", \"Libraries\", \"{" + kFolder +
            "}\"\r\nEndProject\r\nGlobal\r\n\tGlobalSection(ProjectConfigurationPlatforms) = "
            "postSolution\r\n\t\t{" +
            kApp + "}.Debug|x64.ActiveCfg = Debug|x64\r\n\t\t{" + kApp +
            "}.Debug|x64.Build.0 = Debug|x64\r\n\t\t{" + kLib +
            "}.Debug|x64.ActiveCfg = Debug|x64\r\n\t\t{" + kOutside +
            "}.Debug|x64.ActiveCfg = Debug|x64\r\n\tEndGlobalSection\r\n"
            "\tGlobalSection(NestedProjects) = preSolution\r\n\t\t{" +
            kLib + "} = {" + kFolder +
            "}\r\n\tEndGlobalSection\r\n"
            "\tGlobalSection(ExtensibilityGlobals) = postSolution\r\n\t\tSolutionGuid = {" +
            kSolution + "}\r\n\tEndGlobalSection\r\nEndGlobal\r\n");
    WriteFileBytes(top / "SuiteApp" / "SuiteApp.vcxproj",
                   bom +
                       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Project>\r\n"
                       "  <PropertyGroup Label=\"Globals\">\r\n    <ProjectGuid>{" +
                       kApp +
                       "}</ProjectGuid>\r\n    <RootNamespace>SuiteApp</RootNamespace>\r\n"
                       "  </PropertyGroup>\r\n  <ItemGroup>\r\n"
                       "    <ProjectReference Include=\"..\\SuiteLib\\SuiteLib.vcxproj\">\r\n"
                       "      <Project>{" +
                       Lower(kLib) +
                       "}</Project>\r\n    </ProjectReference>\r\n"
                       "    <ProjectReference Include=\"..\\..\\Shared\\Shared.vcxproj\">\r\n"
                       "      <Project>{" +
                       kOutside +
                       "}</Project>\r\n    </ProjectReference>\r\n  </ItemGroup>\r\n"
                       "</Project>\r\n");
    // The filter's identifier has the form of a project GUID but identifies only an entry within
    // this file, so the tests expect it to stay.
    WriteFileBytes(top / "SuiteApp" / "SuiteApp.vcxproj.filters",
                   bom +
                       "<Project>\r\n  <Filter Include=\"Source Files\">\r\n"
                       "    <UniqueIdentifier>{" +
                       kFilter + "}</UniqueIdentifier>\r\n  </Filter>\r\n</Project>\r\n");
    WriteFileBytes(top / "SuiteApp" / "SuiteApp.cpp", "// SuiteApp\r\nint main() {}\r\n");
    WriteFileBytes(top / "SuiteLib" / "SuiteLib.vcxproj",
                   bom +
                       "<Project>\r\n  <PropertyGroup Label=\"Globals\">\r\n"
                       "    <ProjectGuid>{" +
                       kLib + "}</ProjectGuid>\r\n  </PropertyGroup>\r\n</Project>\r\n");
}

// The GUIDs the summary names: old key to new key.
std::map<std::string, std::string> NewGuids(const std::string& summary)
{
    std::map<std::string, std::string> guids;
    // 36 characters are the 32 hex digits and 4 hyphens. Only capitals match, so a summary that
    // printed lower case would give an empty map and fail the size checks that follow.
    const std::regex line("GUID \\{([0-9A-F-]{36})\\} is now \\{([0-9A-F-]{36})\\}");
    for (std::sregex_iterator it(summary.begin(), summary.end(), line), end; it != end; ++it)
    {
        guids[(*it)[1]] = (*it)[2];
    }
    return guids;
}

// Every GUID a text holds, in upper case.
std::set<std::string> GuidsIn(const std::string& text)
{
    std::set<std::string> guids;
    // The braces are not part of the pattern, so a GUID is found with or without them. Bringing
    // all to upper case makes the lower-case reference and the upper-case definition of one
    // project a single entry.
    const std::regex guid("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-"
                          "[0-9A-Fa-f]{12}");
    for (std::sregex_iterator it(text.begin(), text.end(), guid), end; it != end; ++it)
    {
        std::string key = it->str();
        for (char& ch : key)
        {
            ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        }
        guids.insert(key);
    }
    return guids;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // Goes on behind the text just put in, so a replacement that contains the searched text is not
    // replaced again: "aa" with a to ab gives "abab". The searched text must not be empty, as it
    // would be found at every position without end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    {
        text.replace(at, from.size(), to);
    }
    return text;
}

} // namespace

TEST(NewGuids, TheCopyAndTheOriginalCanSitInOneSolution)
{
    Sandbox box;
    const fs::path folder = box / "Suite";
    MakeSuite(folder);
    const Tree before = Snapshot(box.Path());

    const ProcessResult copy =
        RunQuorvel({"--yes", "--new-guids", "--copy-to", Utf8(box / "Kit"), Utf8(folder), "Kit"});
    ASSERT_EQ(copy.status, 0) << copy.err;
    // The folder differs but the new text is Kit in both runs, so the two copies have the same
    // file names and contents and can differ in their GUIDs alone.
    const ProcessResult plain =
        RunQuorvel({"--yes", "--copy-to", Utf8(box / "KitPlain"), Utf8(folder), "Kit"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    Tree after = Snapshot(box.Path());
    // The prefix covers both Kit and KitPlain; the project's entries begin with Suite and stay in
    // the comparison.
    std::erase_if(after, [](const auto& entry) { return entry.first.starts_with("Kit"); });
    const std::string touched = Differences(before, after, true);
    EXPECT_TRUE(touched.empty()) << touched;

    // The two projects and the solution have new GUIDs, named in the summary.
    const std::map<std::string, std::string> guids = NewGuids(copy.out);
    ASSERT_EQ(guids.size(), 3u) << copy.out;
    ASSERT_TRUE(guids.count(kApp) && guids.count(kLib) && guids.count(kSolution)) << copy.out;
    std::set<std::string> fresh;
    for (const auto& [from, to] : guids)
    {
        fresh.insert(to);
        // Position 14 is the first digit of the third group, 8 + 1 + 4 + 1 characters in. It holds
        // the version of a GUID, and 4 means one made from random numbers.
        EXPECT_EQ(to[14], '4') << to;
    }
    // A set drops repeats, so 3 entries mean that no two of the three got the same new GUID.
    EXPECT_EQ(fresh.size(), 3u);

    const Tree kit = Snapshot(box / "Kit");
    const Tree kitPlain = Snapshot(box / "KitPlain");
    std::set<std::string> original;
    std::set<std::string> copied;
    for (const char* file : {"Kit.sln", "KitApp/KitApp.vcxproj", "KitLib/KitLib.vcxproj",
                             "KitApp/KitApp.vcxproj.filters"})
    {
        SCOPED_TRACE(file);
        ASSERT_EQ(kit.count(file), 1u);
        const std::string& bytes = kit.at(file).bytes;
        for (const std::string& guid : GuidsIn(bytes))
        {
            copied.insert(guid);
        }
        for (const std::string& guid : GuidsIn(kitPlain.at(file).bytes))
        {
            original.insert(guid);
        }
        // Nothing else changed: with the old GUIDs put back (in the case each was written in),
        // the file is the copy made without new GUIDs, byte for byte.
        std::string back = bytes;
        for (const auto& [from, to] : guids)
        {
            // Two passes per GUID: first the upper-case form, then the lower-case one in which the
            // library is referenced. A reference whose case the run had changed would come back in
            // the wrong case and fail the comparison.
            back = Replaced(Replaced(back, to, from), Lower(to), Lower(from));
        }
        EXPECT_EQ(back, kitPlain.at(file).bytes);
    }
    // No GUID of a project or solution of the tree is left; project types, the solution
    // folder, the filter and the project outside the tree keep theirs.
    for (const std::string& old : {kApp, kLib, kSolution})
    {
        // The collected GUIDs are in upper case, so this also catches an old one left in the
        // lower-case reference.
        EXPECT_EQ(copied.count(old), 0u) << old;
    }
    for (const std::string& kept : {kCppType, kFolderType, kFolder, kOutside, kFilter})
    {
        EXPECT_EQ(copied.count(kept), 1u) << kept;
    }
    for (const std::string& to : fresh)
    {
        EXPECT_EQ(copied.count(to), 1u) << to;
        // The copy without new GUIDs holds those of the project, so a new one found there would
        // clash once both are in one solution.
        EXPECT_EQ(original.count(to), 0u) << to;
    }
    // The reference keeps its letter case.
    EXPECT_TRUE(Contains(kit.at("KitApp/KitApp.vcxproj").bytes,
                         "<Project>{" + Lower(guids.at(kLib)) + "}</Project>"));
}

TEST(NewGuids, InPlaceAndOnTheSampleProjects)
{
    Sandbox box;
    MakeSuite(box / "Suite");
    const Tree before = Snapshot(box.Path());
    const ProcessResult dry = RunQuorvel({"--dry-run", "--new-guids", Utf8(box / "Suite"), "Kit"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    const std::string touched = Differences(before, Snapshot(box.Path()), true);
    EXPECT_TRUE(touched.empty()) << touched;
    // Under the names the files will have by then.
    EXPECT_TRUE(Contains(dry.out, "new GUID for {" + kApp + "} of " +
                                      Utf8(box / "Kit" / "KitApp" / "KitApp.vcxproj") + "\n"))
        << dry.out;
    // The 9 in the solution are 3 of the application (its entry and two configuration lines), 5 of
    // the library (its entry, both sides of the dependency, a configuration line and its place in
    // the solution folder) and the solution's own.
    EXPECT_TRUE(Contains(dry.out, "replace 9 GUID(s) in " + Utf8(box / "Kit" / "Kit.sln") + "\n"))
        << dry.out;
    EXPECT_TRUE(Contains(dry.out, "and 3 GUID(s) would be new; nothing was changed.\n")) << dry.out;

    const ProcessResult run = RunQuorvel({"--yes", "--new-guids", Utf8(box / "Suite"), "Kit"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<std::string, std::string> guids = NewGuids(run.out);
    ASSERT_EQ(guids.size(), 3u) << run.out;
    const std::string solution = ReadFileBytes(box / "Kit" / "Kit.sln");
    EXPECT_EQ(GuidsIn(solution).count(kApp), 0u);
    EXPECT_EQ(GuidsIn(solution).count(guids.at(kApp)), 1u);
    EXPECT_TRUE(Contains(ReadFileBytes(box / "Kit" / "KitApp" / "KitApp.vcxproj"),
                         "<ProjectGuid>{" + guids.at(kApp) + "}</ProjectGuid>"));

    // Both samples, copied with new GUIDs: the project's GUID is its own, and the solution
    // names it.
    for (const Sample& sample : {kAlpha, kProject})
    {
        SCOPED_TRACE(sample.newText);
        const fs::path folder = box.Path() / U8(sample.name);
        MakeProject(folder, sample);
        const fs::path destination = box.Path() / U8(sample.newText);
        const ProcessResult copy = RunQuorvel(
            {"--yes", "--new-guids", "--copy-to", Utf8(destination), Utf8(folder), sample.newText});
        ASSERT_EQ(copy.status, 0) << copy.err;
        const std::map<std::string, std::string> renewed = NewGuids(copy.out);
        // Unlike the suite, a sample has one project, so only two GUIDs are renewed.
        ASSERT_EQ(renewed.size(), 2u) << copy.out; // the project's and the solution's
        const std::string project =
            ReadFileBytes(destination / U8(sample.newText) / U8(sample.newText + ".vcxproj"));
        const std::string original =
            ReadFileBytes(folder / U8(sample.name) / U8(sample.name + ".vcxproj"));
        const std::set<std::string> newGuids = GuidsIn(project);
        // Exactly one is required, since the next line takes the first entry of the set as the
        // project's GUID; with none there would be nothing to take.
        ASSERT_EQ(GuidsIn(original).size(), 1u);
        const std::string old = *GuidsIn(original).begin();
        ASSERT_EQ(renewed.count(old), 1u);
        // The set must equal the new GUID and nothing more, so the old one may not remain anywhere
        // in the project file.
        EXPECT_EQ(newGuids, std::set<std::string>{renewed.at(old)});
        EXPECT_EQ(GuidsIn(ReadFileBytes(destination / U8(sample.newText + ".sln")))
                      .count(renewed.at(old)),
                  1u);
    }
}

TEST(NewGuids, TheDryRunOfACopyListsThemUnderTheCopysPathsAndMakesNothing)
{
    Sandbox box;
    const fs::path folder = box / "Suite";
    MakeSuite(folder);
    const fs::path destination = box / "Kit";
    const Tree before = Snapshot(box.Path());

    const ProcessResult dry = RunQuorvel(
        {"--dry-run", "--new-guids", "--copy-to", Utf8(destination), Utf8(folder), "Kit"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.err, "");
    const std::string touched = Differences(before, Snapshot(box.Path()), true);
    EXPECT_TRUE(touched.empty()) << "the dry run changed something:\n" << touched;
    // Of the three GUIDs in the application's project only 2 are replaced, its own and the
    // library's; the reference to the outside project is not counted. The line feed added in the
    // check below makes each path match to its end.
    for (const std::string& line :
         {"new GUID for {" + kApp + "} of " + Utf8(destination / "KitApp" / "KitApp.vcxproj"),
          "new GUID for {" + kLib + "} of " + Utf8(destination / "KitLib" / "KitLib.vcxproj"),
          "new GUID for {" + kSolution + "} of " + Utf8(destination / "Kit.sln"),
          "replace 9 GUID(s) in " + Utf8(destination / "Kit.sln"),
          "replace 2 GUID(s) in " + Utf8(destination / "KitApp" / "KitApp.vcxproj"),
          "replace 1 GUID(s) in " + Utf8(destination / "KitLib" / "KitLib.vcxproj")})
    {
        EXPECT_TRUE(Contains(dry.out, line + "\n")) << line << "\n" << dry.out;
    }
    // The separator matters: the listing does name the project folder itself, as the source of the
    // copy, but must list nothing by a path below it.
    EXPECT_FALSE(Contains(dry.out, Utf8(folder) + kSeparator)) << dry.out;
    EXPECT_TRUE(Contains(dry.out, "and 3 GUID(s) would be new in the copy; nothing was made.\n"))
        << dry.out;
}

TEST(CopyTo, RelativePathsAndTrailingSeparatorsNameTheSameFolders)
{
    Sandbox box;
    MakeProject(box / "src" / "Alpha", kAlpha);
    fs::create_directories(box / "out");
    // Started in src, so both folders are given relative to it: "Alpha" with a closing separator,
    // and a path that goes up one level to out/Beta. The summary must show the destination in
    // full, without the ".." and without the closing separator.
    const ProcessResult copy =
        RunQuorvel({"--yes", "--copy-to",
                    std::string("..") + kSeparator + "out" + kSeparator + "Beta" + kSeparator,
                    std::string("Alpha") + kSeparator, "Beta"},
                   {}, box / "src");
    ASSERT_EQ(copy.status, 0) << copy.err;
    EXPECT_TRUE(Contains(copy.out, "\nto " + Utf8(box / "out" / "Beta") + "\n")) << copy.out;
    // Exact sets here and for src show that the closing separator did not lead to a second or
    // differently named folder on either side.
    EXPECT_EQ(Names(box / "out"), std::set<std::string>{"Beta"});
    EXPECT_TRUE(fs::is_regular_file(box / "out" / "Beta" / "Beta" / "Beta.vcxproj"));
    EXPECT_EQ(Names(box / "src"), std::set<std::string>{"Alpha"});
}
