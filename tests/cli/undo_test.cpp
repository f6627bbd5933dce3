// quorvel --undo as a real process on real folders: a run taken back to the very bytes, names
// and permissions, what cannot go back listed, the journal's own safety.
#include "strings/cstring.h"
#include "tests/cli/process.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

using namespace testing_support;
using namespace cli_testing;

namespace
{

// Every entry below a root as SnapshotTree gives it and, on POSIX, its permission bits.
using Tree = std::map<std::string, std::string>;

Tree Snapshot(const fs::path& root)
{
    Tree entries = SnapshotTree(root);
#if !defined(_WIN32)
    for (auto& [name, value] : entries)
    {
        struct stat status;
        const std::u8string relative(name.begin(), name.end());
        if (::lstat((root / fs::path(relative)).c_str(), &status) == 0)
        {
            value += " mode " + std::to_string(status.st_mode & 07777);
        }
    }
#endif
    return entries;
}

// A project as Visual Studio saves it, in a fresh temporary folder, and a state folder of its
// own for the journals.
class UndoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state = root / "state";
        cli_testing::PointJournalsAt(Utf8(state));
        const fs::path project = root / "work" / "Alpha";
        WriteFileBytes(
            project / "Alpha.sln",
            "\xef\xbb\xbfProject(\"{8BC9}\") = \"Alpha\", \"Alpha.vcxproj\", \"{1}\"\r\n");
        WriteFileBytes(project / "Alpha.vcxproj",
                       "\xef\xbb\xbf<Project>\r\n  <ClCompile Include=\"Alpha.cpp\" />\r\n"
                       "  <ResourceCompile Include=\"Alpha.rc\" />\r\n</Project>\r\n");
        WriteFileBytes(
            project / "Alpha.rc",
            Utf16Le("#include \"resource.h\"\r\nIDI_ALPHA ICON \"res\\\\Alpha.ico\"\r\n"));
        WriteFileBytes(project / "resource.h", Utf16Le("#define IDI_ALPHA 101\r\n"));
        WriteFileBytes(project / "Alpha.cpp", "// Alpha\r\n#include \"Alpha.h\"\r\nint alpha;\r\n");
        WriteFileBytes(project / "Alpha.h", "#pragma once\r\n");
        WriteFileBytes(project / "res" / "Alpha.ico", std::string("\0\0\1\0Alpha", 9));
        WriteFileBytes(project / "AlphaLib" / "AlphaLib.cpp", "int AlphaLib;\n");
        WriteFileBytes(project / "tools" / "build.sh", "#!/bin/sh\necho Alpha\n");
        WriteFileBytes(project / "notes.txt", "nothing to see\n");
#if !defined(_WIN32)
        fs::permissions(project / "tools" / "build.sh", fs::perms(0755));
        fs::permissions(project / "Alpha.h", fs::perms(0600));
#endif
        before = Snapshot(root / "work");
        oldFolder = Utf8(project);
        newFolder = Utf8(root / "work" / "Omega");
    }

    // The extra options go between "--yes" and the folder: Run({"--new-guids"}) starts quorvel
    // with --yes --new-guids <Alpha> Omega. The old text is not given, so the run takes it from
    // the folder's name.
    ProcessResult Run(std::vector<std::string> extra = {})
    {
        extra.insert(extra.begin(), "--yes");
        extra.push_back(oldFolder);
        extra.push_back("Omega");
        return RunQuorvel(extra);
    }

    fs::path Home() const
    {
#if defined(_WIN32)
        return state / "Quorvel";
#else
        return state / "quorvel";
#endif
    }

    // The journals' folders in the state folder.
    std::vector<fs::path> Journals() const
    {
        std::vector<fs::path> found;
        const fs::path home = Home();
        if (fs::exists(home))
        {
            for (const auto& entry : fs::directory_iterator(home))
            {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    TempFolder root;
    fs::path state;
    Tree before;
    // Both are full paths in UTF-8. A run is looked up by the folder's present path: newFolder
    // after a run, oldFolder once the folder's name went back.
    std::string oldFolder;
    std::string newFolder;
};

// The exit codes used throughout these tests: 0 when all was done, 1 when only part went back, 2
// when the command was refused and nothing changed, 3 when the user answered no.
TEST_F(UndoTest, CompleteRunTakenBackToTheByte)
{
    const ProcessResult run = Run();
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path omega = root / "work" / "Omega";
    ASSERT_TRUE(fs::exists(omega / "Omega.rc"));
    // The old text matches in any letter case, so "int alpha" became "int Omega". Replacing Omega
    // by Alpha again would give "int Alpha", so an undo can reach the old bytes only from a kept
    // copy.
    EXPECT_EQ(ReadFileBytes(omega / "Omega.cpp"),
              "// Omega\r\n#include \"Omega.h\"\r\nint Omega;\r\n");
    // The state that listing, the dry run and the two undos that do not go through must leave as
    // it is.
    const Tree renamed = Snapshot(root / "work");

    ASSERT_EQ(Journals().size(), 1u);
#if !defined(_WIN32)
    // The journal is the user's alone: its folders 0700, its text 0600.
    struct stat status;
    ASSERT_EQ(::stat(Journals()[0].c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((state / "quorvel").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((Journals()[0] / "journal").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
#endif

    const ProcessResult list = RunQuorvel({"--undo", "--list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_TRUE(Contains(list.out, newFolder + "\n")) << list.out;
    EXPECT_TRUE(
        Contains(list.out, "\"Alpha\" -> \"Omega\", 6 file(s) rewritten and 9 name(s) changed"))
        << list.out;

    // The dry run shows every step and changes nothing.
    const ProcessResult dry = RunQuorvel({"--undo", "--dry-run", newFolder});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_TRUE(Contains(dry.out, "restore " + Utf8(omega / "Omega.rc") + "\n")) << dry.out;
    EXPECT_TRUE(Contains(dry.out, "rename " + newFolder + " -> " + oldFolder + "\n")) << dry.out;
    // 15 is the 6 contents and the 9 names together.
    EXPECT_TRUE(Contains(dry.out, "Dry run: 15 change(s) would be taken back and 0 could not"))
        << dry.out;
    EXPECT_EQ(Snapshot(root / "work"), renamed);

    // Without a terminal it asks for --yes, as a run does.
    const ProcessResult unasked = RunQuorvel({"--undo", newFolder});
    EXPECT_EQ(unasked.status, 2);
    EXPECT_TRUE(Contains(unasked.err, "--yes")) << unasked.err;
    const ProcessResult no = RunQuorvelOnTerminal({"--undo", newFolder}, "n\n");
    EXPECT_EQ(no.status, 3) << no.err;
    EXPECT_TRUE(Contains(no.err, "Are you Sure ?")) << no.err;
    EXPECT_EQ(Snapshot(root / "work"), renamed);

    const ProcessResult undo = RunQuorvel({"--undo", "--yes", newFolder});
    EXPECT_EQ(undo.status, 0) << undo.err;
    // A complete undo leaves the error stream empty; what cannot go back would be named there.
    EXPECT_EQ(undo.err, "");
    EXPECT_TRUE(Contains(undo.out, "Taken back: 6 file(s) got their old content back and 9 "
                                   "name(s) went back."))
        << undo.out;
    EXPECT_EQ(Snapshot(root / "work"), before);
    // The journal is used up by a complete undo. The folder is Alpha again, so the last command
    // asks with oldFolder and is refused because no run is left for it.
    EXPECT_TRUE(Journals().empty());
    EXPECT_TRUE(Contains(RunQuorvel({"--undo", "--list"}).out, "No run can be taken back."));
    const ProcessResult again = RunQuorvel({"--undo", "--yes", oldFolder});
    EXPECT_EQ(again.status, 2);
    EXPECT_TRUE(Contains(again.err, "no run on " + oldFolder)) << again.err;
}

// An undo cut off at its end: before its journal was done, it leaves the journal whole over a
// tree already back, which an undo again finds so and removes; after, it leaves pieces of a
// journal no undo takes, which the next listing removes, with what an older version's removal
// cut off left (old contents without the journal's text).
TEST_F(UndoTest, AnUndoCutOffAtItsEndFinishesAndLeavesNothing)
{
    ASSERT_EQ(Run().status, 0);
    ASSERT_EQ(Journals().size(), 1u);
    const fs::path journal = Journals()[0];
    const fs::path kept = root / "kept";
    fs::copy(journal, kept, fs::copy_options::recursive);
    ASSERT_EQ(RunQuorvel({"--undo", "--yes", newFolder}).status, 0);
    fs::copy(kept, journal, fs::copy_options::recursive);

    const ProcessResult again = RunQuorvel({"--undo", "--yes", newFolder});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_TRUE(Contains(again.out, "Taken back: 0 file(s) got their old content back and 0 "
                                    "name(s) went back."))
        << again.out;
    EXPECT_EQ(Snapshot(root / "work"), before);
    EXPECT_TRUE(Journals().empty());

    const fs::path home = journal.parent_path();
    const std::string name = Utf8(journal.filename());
    const fs::path done = home / ("done-" + name.substr(4));
    const fs::path older = home / "run-00000000000000001-1";
    fs::copy(kept, done, fs::copy_options::recursive);
    fs::remove(done / "k1");
    fs::copy(kept, older, fs::copy_options::recursive);
    fs::remove(older / "journal");
    // A run's journal of its own stays: it is no leftover.
    const fs::path header = home / "run-00000000000000002-1";
    WriteFileBytes(header / "journal", "H1:110:1000000000" + std::to_string(oldFolder.size()) +
                                           ":" + oldFolder + "5:Alpha5:Omega\n");
    const ProcessResult list = RunQuorvel({"--undo", "--list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(Contains(list.out, "No run can be taken back.")) << list.out;
    EXPECT_EQ(Journals(), std::vector<fs::path>{header});
}

TEST_F(UndoTest, AnEditedFileAndATakenNameStayAndAreListed)
{
    ASSERT_EQ(Run().status, 0);
    const fs::path omega = root / "work" / "Omega";
    // Edited since the run, and a name of before taken since.
    WriteFileBytes(omega / "Omega.cpp", "// edited by hand\r\n");
    // The run turned Alpha.h into Omega.h, which freed this name; the new file now blocks the way
    // back. The edit above blocks only a content, this one only a name.
    WriteFileBytes(omega / "Alpha.h", "mine\n");

    const ProcessResult undo = RunQuorvel({"--undo", "--yes", newFolder});
    EXPECT_EQ(undo.status, 1);
    // Each is named where it is once the rest went back: the edited file got its old name.
    const fs::path alpha = root / "work" / "Alpha";
    // Content and name of a file are taken back separately: the edited file keeps its new text but
    // is called Alpha.cpp again.
    EXPECT_TRUE(Contains(undo.err, "can't take back " + Utf8(alpha / "Alpha.cpp") +
                                       ": changed since the run"))
        << undo.err;
    EXPECT_TRUE(Contains(undo.err, "can't take back " + Utf8(alpha / "Omega.h") +
                                       ": the name Alpha.h is taken since the run"))
        << undo.err;
    // One of the 6 contents and one of the 9 names stay behind, so 5 + 8 + 2 gives the 15 changes
    // of the run.
    EXPECT_TRUE(Contains(undo.out, "Partly taken back: 5 file(s) got their old content back and "
                                   "8 name(s) went back; 2 change(s) could not be taken back"))
        << undo.out;

    // The rest went back; what could not stayed as it was.
    const Tree now = Snapshot(root / "work");
    // Only the three entries touched by the conflicts are copied from the present state, and their
    // bytes are checked one by one below. Everything else, permissions included, must equal the
    // tree before the run. A missing entry makes at() throw.
    Tree expected = before;
    expected["Alpha/Alpha.cpp"] = now.at("Alpha/Alpha.cpp");
    expected["Alpha/Alpha.h"] = now.at("Alpha/Alpha.h");
    expected["Alpha/Omega.h"] = now.at("Alpha/Omega.h");
    EXPECT_EQ(ReadFileBytes(alpha / "Alpha.cpp"), "// edited by hand\r\n");
    EXPECT_EQ(ReadFileBytes(alpha / "Alpha.h"), "mine\n");
    EXPECT_EQ(ReadFileBytes(alpha / "Omega.h"), "#pragma once\r\n");
    EXPECT_EQ(now, expected);

    // The journal stays: once the name is free again, another undo gives it back.
    ASSERT_EQ(Journals().size(), 1u);
    fs::remove(alpha / "Alpha.h");
    // Asked for by oldFolder, since the folder's own name went back the first time. The status is
    // 1 again because the edited Alpha.cpp still cannot be restored, so just the one name is left
    // to count.
    const ProcessResult again = RunQuorvel({"--undo", "--yes", oldFolder});
    EXPECT_EQ(again.status, 1);
    EXPECT_FALSE(Contains(again.err, "Alpha.h")) << again.err;
    EXPECT_TRUE(Contains(again.out, "0 file(s) got their old content back and 1 name(s) went back"))
        << again.out;
    EXPECT_EQ(ReadFileBytes(alpha / "Alpha.h"), "#pragma once\r\n");
    EXPECT_FALSE(fs::exists(alpha / "Omega.h"));
}

TEST_F(UndoTest, RunsStackAndGoBackLastFirst)
{
    ASSERT_EQ(Run().status, 0);
    const Tree omega = Snapshot(root / "work");
    const std::string gamma = Utf8(root / "work" / "Gamma");
    // The second run starts from the result of the first, so the same folder has two journals:
    // Alpha to Omega and Omega to Gamma.
    ASSERT_EQ(RunQuorvel({"--yes", newFolder, "Gamma"}).status, 0);
    ASSERT_EQ(Journals().size(), 2u);
    // Each run is found by its folder as it is after it.
    EXPECT_EQ(RunQuorvel({"--undo", "--yes", newFolder}).status, 2);
    // The undo on Omega above was refused because that folder is now called Gamma. Taking back the
    // second run brings Omega into being again, and only then can the first run be found.
    EXPECT_EQ(RunQuorvel({"--undo", "--yes", gamma}).status, 0);
    EXPECT_EQ(Snapshot(root / "work"), omega);
    EXPECT_EQ(RunQuorvel({"--undo", "--yes", newFolder}).status, 0);
    EXPECT_EQ(Snapshot(root / "work"), before);
    EXPECT_TRUE(Journals().empty());
}

TEST_F(UndoTest, NewGuidsGoBackWithTheRest)
{
    const fs::path project = root / "work" / "Alpha";
    // Neither the name nor the text of this file holds "Alpha", so --new-guids alone makes the run
    // rewrite it.
    WriteFileBytes(project / "Guid.vcxproj",
                   "\xef\xbb\xbf<Project>\r\n  <PropertyGroup>\r\n    <ProjectGuid>"
                   "{A6D1F0B2-7C43-4E8A-9B15-2D60C8E4F371}</ProjectGuid>\r\n  </PropertyGroup>\r\n"
                   "</Project>\r\n");
    // SetUp took its snapshot before Guid.vcxproj was there, so this test compares with one of its
    // own.
    const Tree withGuid = Snapshot(root / "work");
    const ProcessResult run = Run({"--new-guids"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(Contains(run.out, "GUID {A6D1F0B2-7C43-4E8A-9B15-2D60C8E4F371} is now")) << run.out;
    const ProcessResult undo = RunQuorvel({"--undo", "--yes", newFolder});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(Snapshot(root / "work"), withGuid);
}

TEST_F(UndoTest, NoJournalAndDryRunKeepNone)
{
    ASSERT_EQ(Run({"--dry-run"}).status, 0);
    EXPECT_TRUE(Journals().empty());
    // Works on the same oldFolder as the run above, which it can because a dry run renames
    // nothing. This one does rename, and the undo below finds no record of it.
    ASSERT_EQ(Run({"--no-journal"}).status, 0);
    EXPECT_TRUE(Journals().empty());
    const ProcessResult undo = RunQuorvel({"--undo", "--yes", newFolder});
    EXPECT_EQ(undo.status, 2);
    EXPECT_TRUE(Contains(undo.err, "can be taken back; nothing was changed")) << undo.err;
    // A run that changes nothing leaves no journal either.
    ASSERT_EQ(RunQuorvel({"--yes", "--old", "Nowhere", newFolder, "Else"}).status, 0);
    // The run was given its old text with --old instead of taking it from the folder, and no name
    // or content here holds "Nowhere".
    EXPECT_TRUE(Journals().empty());
}

TEST_F(UndoTest, UsageErrors)
{
    // In turn: --list without --undo, --undo without a folder, --list together with a folder, and
    // two folders.
    const std::vector<std::vector<std::string>> cases = {
        {"--list"}, {"--undo"}, {"--undo", "--list", "x"}, {"--undo", "a", "b"}};
    for (const auto& args : cases)
    {
        const ProcessResult result = RunQuorvel(args);
        EXPECT_EQ(result.status, 2) << args.size();
        EXPECT_TRUE(Contains(result.err, "quorvel: ")) << result.err;
    }
}

TEST_F(UndoTest, LargeJournalIsTold)
{
    const fs::path project = root / "work" / "Alpha";
    WriteFileBytes(project / "big.cpp", std::string(11 * 1024 * 1024, 'x') + "Alpha\n");
    const ProcessResult run = Run();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "The journal of the run takes 11 MB in ")) << run.out;
    // A small one is not mentioned.
    ASSERT_EQ(RunQuorvel({"--undo", "--yes", newFolder}).status, 0);
    fs::remove(project / "big.cpp");
    EXPECT_FALSE(Contains(Run().out, "journal"));
}

TEST_F(UndoTest, ListEndsWithTheRoomTheJournalsTake)
{
    const ProcessResult empty = RunQuorvel({"--undo", "--list"});
    EXPECT_TRUE(Contains(empty.out, "No run can be taken back.\nThe journals take 0 bytes in "))
        << empty.out;
    const fs::path project = root / "work" / "Alpha";
    WriteFileBytes(project / "big.cpp", std::string(3 * 1024 * 1024, 'x') + "Alpha\n");
    ASSERT_EQ(Run().status, 0);
    // The old content of big.cpp has no other name now: the journal holds its blocks.
    const ProcessResult list = RunQuorvel({"--undo", "--list"});
    EXPECT_TRUE(Contains(list.out, "The journals take 3 MB in " + Utf8(Home()) + ".\n"))
        << list.out;
    // While another name shares an old content, it costs the journal nothing.
    fs::path kept;
    for (const auto& entry : fs::directory_iterator(Journals().at(0)))
    {
        if (fs::file_size(entry.path()) > 1024 * 1024)
        {
            kept = entry.path();
        }
    }
    ASSERT_FALSE(kept.empty());
    fs::create_hard_link(kept, root / "shared.cpp");
    const ProcessResult shared = RunQuorvel({"--undo", "--list"});
    EXPECT_TRUE(Contains(shared.out, " KB in ")) << shared.out;
    EXPECT_FALSE(Contains(shared.out, " MB in ")) << shared.out;
}

#if !defined(_WIN32)
// A journal written by hand, as a run cut off would leave it: its header and `records`.
fs::path PutJournal(const fs::path& home, const std::string& stamp, long long time,
                    const std::string& folder, const std::string& records)
{
    auto field = [](const std::string& text) { return std::to_string(text.size()) + ":" + text; };
    const fs::path journal = home / ("run-" + stamp + "-1");
    fs::create_directories(journal);
    fs::permissions(home, fs::perms::owner_all);
    fs::permissions(journal, fs::perms::owner_all);
    WriteFileBytes(journal / "journal", "H" + field("1") + field(std::to_string(time)) +
                                            field(folder) + field("Alpha") + field("Omega") + "\n" +
                                            records);
    return journal;
}

std::string TemporaryRecord(char kind, const std::string& folder, const std::string& name)
{
    return std::string(1, kind) + std::to_string(folder.size()) + ":" + folder +
           std::to_string(name.size()) + ":" + name + "\n";
}

// A run cut off leaves temporary files that its journal names: the next run on the folder, or an
// undo, removes those and only those (not a file of that name that stood before, nor one of a
// run that went to its end).
TEST_F(UndoTest, TemporariesOfACutOffRunGoWithTheNextRunOrTheUndo)
{
    const fs::path project = root / "work" / "Alpha";
    const fs::path sub = project / "AlphaLib";
    const long long now = static_cast<long long>(std::time(nullptr));
    struct Case
    {
        const char* what;
        std::vector<std::string> command; // the folder is added
    };
    const std::vector<Case> cases = {
        {"the next run", {"--yes"}},
        {"an undo", {"--undo", "--yes"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(Home());
        // Killed before its first group: only temporary files, one taken by another's file
        // after all ('F'), and one the kill left in a subfolder.
        WriteFileBytes(project / "uText.tmp", "the cut-off run's\n");
        WriteFileBytes(sub / "uText3.tmp", "the cut-off run's too\n");
        WriteFileBytes(project / "uText1.tmp", "precious, stood before\n");
        WriteFileBytes(project / "uText2.tmp", "precious, made meanwhile\n");
        const fs::path cutOff =
            PutJournal(Home(), "00000000000000001", now, oldFolder,
                       TemporaryRecord('T', oldFolder, "uText.tmp") +
                           TemporaryRecord('T', oldFolder, "uText2.tmp") +
                           TemporaryRecord('F', oldFolder, "uText2.tmp") +
                           TemporaryRecord('T', Utf8(sub), "uText3.tmp") +
                           TemporaryRecord('T', oldFolder, "uText4.tmp")); // never made
        // A run that went to its end removed its own: a file there now is not its.
        WriteFileBytes(project / "uText5.tmp", "precious, after an ended run\n");
        PutJournal(Home(), "00000000000000000", now, oldFolder,
                   TemporaryRecord('T', oldFolder, "uText5.tmp") + "E\n");

        std::vector<std::string> command = c.command;
        command.push_back(oldFolder);
        if (c.command.size() == 1)
        {
            command.push_back("Omega");
        }
        const ProcessResult result = RunQuorvel(command);
        const fs::path after = c.command.size() == 1 ? root / "work" / "Omega" : project;
        if (c.command.size() == 1)
        {
            ASSERT_EQ(result.status, 0) << result.err;
        }
        else
        {
            // Nothing of the run is left to take back.
            EXPECT_EQ(result.status, 2);
            EXPECT_TRUE(Contains(result.err, "no run on " + oldFolder)) << result.err;
        }
        EXPECT_FALSE(fs::exists(after / "uText.tmp"));
        EXPECT_FALSE(
            fs::exists(after / (c.command.size() == 1 ? "OmegaLib" : "AlphaLib") / "uText3.tmp"));
        EXPECT_EQ(ReadFileBytes(after / "uText1.tmp"), "precious, stood before\n");
        EXPECT_EQ(ReadFileBytes(after / "uText2.tmp"), "precious, made meanwhile\n");
        EXPECT_EQ(ReadFileBytes(after / "uText5.tmp"), "precious, after an ended run\n");
        // The cut-off run's journal held nothing else and is gone.
        EXPECT_FALSE(fs::exists(cutOff));
        for (const char* name : {"uText1.tmp", "uText2.tmp", "uText5.tmp"})
        {
            fs::remove(after / name);
        }
        if (c.command.size() == 1)
        {
            ASSERT_EQ(RunQuorvel({"--undo", "--yes", newFolder}).status, 0);
        }
        EXPECT_EQ(Snapshot(root / "work"), before);
    }
}

// Journals do not pile up: beyond the latest 20, those older than 30 days go when a run starts;
// one whose folder is gone goes whatever its age; one that cannot be read stays.
TEST_F(UndoTest, OldJournalsAndThoseOfFoldersGoneAreDropped)
{
    const long long now = static_cast<long long>(std::time(nullptr));
    const long long day = 24 * 60 * 60;
    std::vector<fs::path> dropped;
    std::vector<fs::path> kept;
    int stamp = 0;
    auto put = [&](long long age, const std::string& folder) {
        char name[32];
        std::snprintf(name, sizeof name, "%017d", ++stamp);
        return PutJournal(Home(), name, now - age, folder, "E\n");
    };
    // Oldest first: 3 of 40 days beyond the latest 20 go; 2 of 10 days beyond them stay.
    for (int i = 0; i < 3; ++i)
    {
        dropped.push_back(put(40 * day, oldFolder));
    }
    for (int i = 0; i < 2; ++i)
    {
        kept.push_back(put(10 * day, oldFolder));
    }
    const fs::path unreadable = Home() / "run-00000000000000000-1";
    fs::create_directories(unreadable);
    WriteFileBytes(unreadable / "journal", "not a journal\n");
    kept.push_back(unreadable);
    for (int i = 0; i < 19; ++i)
    {
        // Among the latest, the oldest is past 30 days and stays.
        kept.push_back(put(i == 0 ? 40 * day : day, oldFolder));
    }
    dropped.push_back(put(0, Utf8(root / "gone" / "Alpha")));

    ASSERT_EQ(Run().status, 0);
    for (const fs::path& journal : dropped)
    {
        EXPECT_FALSE(fs::exists(journal)) << journal;
    }
    for (const fs::path& journal : kept)
    {
        EXPECT_TRUE(fs::exists(journal / "journal")) << journal;
    }
    EXPECT_EQ(Journals().size(), kept.size() + 1);
}

// A journal read back is outside input: one that names a folder outside the run's, a name with
// a separator, or an old content that is a link, makes nothing change outside.
TEST_F(UndoTest, HostileJournalChangesNothingOutside)
{
    ASSERT_EQ(Run().status, 0);
    const fs::path outside = root / "outside";
    WriteFileBytes(outside / "victim.cpp", "keep me\n");
    const fs::path journalFolder = Journals()[0];
    const std::string original = ReadFileBytes(journalFolder / "journal");
    auto field = [](const std::string& text) { return std::to_string(text.size()) + ":" + text; };
    const std::string header = original.substr(0, original.find('\n') + 1);
    const std::string outsideFolder = Utf8(outside);
    const std::string hash(64, 'a');
    const std::vector<std::string> hostile = {
        // A file outside the run's folder.
        "C" + field("1") + field(outsideFolder) + field("victim.cpp") + field("k1") + field(hash),
        // A name that is a path.
        "N" + field("1") + field(newFolder) + field("../../outside/victim.cpp") + field("x"),
        // A folder that climbs out.
        "N" + field("1") + field(newFolder + "/..") + field("outside") + field("x"),
        // An old content outside the journal.
        "C" + field("1") + field(newFolder) + field("Omega.cpp") + field("../../victim") +
            field(hash),
    };
    const Tree work = Snapshot(root / "work");
    for (const std::string& record : hostile)
    {
        WriteFileBytes(journalFolder / "journal", header + record + "\n");
        const ProcessResult undo = RunQuorvel({"--undo", "--yes", newFolder});
        EXPECT_EQ(undo.status, 2) << record;
        EXPECT_EQ(ReadFileBytes(outside / "victim.cpp"), "keep me\n");
        EXPECT_EQ(Snapshot(root / "work"), work);
    }

    // An old content put in the journal as a link to a file outside is not followed.
    WriteFileBytes(journalFolder / "journal", original);
    for (const auto& entry : fs::directory_iterator(journalFolder))
    {
        if (entry.path().filename() != "journal")
        {
            fs::remove(entry.path());
            fs::create_symlink(outside / "victim.cpp", entry.path());
        }
    }
    const ProcessResult undo = RunQuorvel({"--undo", "--yes", newFolder});
    EXPECT_EQ(undo.status, 1);
    EXPECT_TRUE(Contains(undo.err, "its old content is missing from the journal")) << undo.err;
    EXPECT_EQ(ReadFileBytes(outside / "victim.cpp"), "keep me\n");
    // The names still went back.
    EXPECT_TRUE(fs::exists(root / "work" / "Alpha" / "Alpha.rc"));
}
#endif

} // namespace
