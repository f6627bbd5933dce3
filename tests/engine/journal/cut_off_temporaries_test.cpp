// What a run that was cut off left of its temporary files: the next run on the folder removes
// them once, and no later run or undo touches those names again.
#include "engine/journal/run_journal.h"
#include "engine/journal/undo.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <initializer_list>
#include <string>

using namespace testing_support;

namespace
{

// A journal's record: its kind, then each field as its length, a colon and its bytes.
std::string Record(char kind, std::initializer_list<std::string> fields)
{
    std::string record(1, kind);
    for (const std::string& field : fields)
    {
        record += std::to_string(field.size());
        record += ':';
        record += field;
    }
    record += '\n';
    return record;
}

std::string TemporaryRecord(char kind, const fs::path& folder, const std::string& name)
{
    return Record(kind, {Utf8(folder), name});
}

bool Stands(const fs::path& path)
{
    return fs::exists(fs::symlink_status(path));
}

// A run on work/Alpha killed after it renamed a.txt to b.txt, while two of its temporary files
// stood (one in a subfolder); its journal as the run wrote it, with no note of any removal.
class CutOffTemporariesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteFileBytes(project / "b.txt", "the project's\n");
        WriteFileBytes(project / "uText.tmp", "the cut-off run's\n");
        WriteFileBytes(sub / "uText3.tmp", "the cut-off run's too\n");
        fs::create_directories(journal);
        std::string text =
            Record('H', {"1", std::to_string(std::time(nullptr)), Utf8(project), "Alpha", "Omega"});
        text += TemporaryRecord('T', project, "uText.tmp");
        text += Record('N', {"1", Utf8(project), "a.txt", "b.txt"});
        text += Record('M', {"1", "1"});
        text += TemporaryRecord('T', sub, "uText3.tmp");
        WriteFileBytes(journal / "journal", text);
    }

    size_t RemoveCutOff() { return RemoveCutOffTemporaries(ToCString(home), ToCString(project)); }

    JournalRun Read()
    {
        JournalRun run;
        CString error;
        EXPECT_TRUE(ReadJournal(ToCString(journal), run, error)) << error.ToUtf8();
        return run;
    }

    TempFolder temp;
    const fs::path home = temp / "state";
    const fs::path journal = home / "run-00000000000000001-1";
    const fs::path project = temp / "work" / "Alpha";
    const fs::path sub = project / "AlphaLib";
};

} // namespace

// The journal (written before notes existed) gets its temporaries removed by the next run; a
// file the user puts at one of those names afterwards survives the following run and the undo.
TEST_F(CutOffTemporariesTest, RemovedOnceThenANewFileOfThatNameIsNotTheRuns)
{
    EXPECT_EQ(Read().temporaries.size(), 2u);
    EXPECT_EQ(RemoveCutOff(), 2u);
    EXPECT_FALSE(Stands(project / "uText.tmp"));
    EXPECT_FALSE(Stands(sub / "uText3.tmp"));
    EXPECT_TRUE(Stands(journal / "s1"));
    EXPECT_TRUE(Read().temporaries.empty());

    WriteFileBytes(project / "uText.tmp", "the user's\n");
    WriteFileBytes(sub / "uText3.tmp", "the user's too\n");
    {
        RunJournal next; // a run starting on the folder cleans up first
        CString error;
        ASSERT_TRUE(next.Start(ToCString(home), ToCString(project), u"Alpha", u"Omega", error))
            << error.ToUtf8();
        next.Finish(); // changed nothing: its journal goes
    }
    EXPECT_EQ(ReadFileBytes(project / "uText.tmp"), "the user's\n");
    EXPECT_EQ(RemoveCutOff(), 0u);

    // The undo still has the run's own records, and leaves the user's files be.
    const JournalRun run = Read();
    ASSERT_EQ(run.entries.size(), 1u);
    const UndoResult undo = TakeBack(run, [] { return false; });
    EXPECT_TRUE(undo.problems.empty());
    EXPECT_TRUE(undo.onDisk);
    EXPECT_EQ(ReadFileBytes(project / "a.txt"), "the project's\n");
    EXPECT_EQ(ReadFileBytes(project / "uText.tmp"), "the user's\n");
    EXPECT_EQ(ReadFileBytes(sub / "uText3.tmp"), "the user's too\n");
}

// A kill between the removal and its note: the next run removes the same names again, finds
// nothing of the run's, and changes nothing else. A note cut off part way says what it holds
// whole, and the journal stays readable.
TEST_F(CutOffTemporariesTest, AKillBeforeOrWhileNotingCostsNothing)
{
    ASSERT_EQ(RemoveCutOff(), 2u);
    const std::string note = ReadFileBytes(journal / "s1");
    ASSERT_FALSE(note.empty());
    const std::string tree = ListTree(project);
    for (const std::string& left : {std::string(), note.substr(0, note.size() - 3)})
    {
        SCOPED_TRACE(left.size());
        fs::remove(journal / "s1");
        if (!left.empty())
        {
            WriteFileBytes(journal / "s1", left);
        }
        EXPECT_EQ(Read().temporaries.size(), 2u); // not noted whole: named again
        EXPECT_EQ(RemoveCutOff(), 0u);
        EXPECT_EQ(ListTree(project), tree);
        EXPECT_EQ(Read().entries.size(), 1u);
        EXPECT_TRUE(Read().temporaries.empty());
    }
}

// What is named after the note was written (an undo cut off since, or a run that was still
// writing its journal) is removed; what the note covers is not.
TEST_F(CutOffTemporariesTest, NamesRecordedAfterTheNoteStillGo)
{
    ASSERT_EQ(RemoveCutOff(), 2u);
    WriteFileBytes(project / "uText.tmp", "the user's\n");
    WriteFileBytes(project / "uText7.tmp", "a cut-off undo's\n");
    WriteFileBytes(project / "uText8.tmp", "the run's, named late\n");
    WriteFileBytes(journal / "u1", TemporaryRecord('T', project, "uText7.tmp"));
    WriteFileBytes(journal / "journal", ReadFileBytes(journal / "journal") +
                                            TemporaryRecord('T', project, "uText8.tmp"));

    EXPECT_EQ(RemoveCutOff(), 2u);
    EXPECT_FALSE(Stands(project / "uText7.tmp"));
    EXPECT_FALSE(Stands(project / "uText8.tmp"));
    EXPECT_EQ(ReadFileBytes(project / "uText.tmp"), "the user's\n");
    EXPECT_TRUE(Stands(journal / "s2"));
    EXPECT_EQ(RemoveCutOff(), 0u);
}

// The note is part of the journal: it counts in the journals' room, the run is still listed, and
// the journal goes whole when pruned.
TEST_F(CutOffTemporariesTest, TheNoteGoesWithItsJournal)
{
    const uint64_t before = JournalsRoom(ToCString(home));
    ASSERT_EQ(RemoveCutOff(), 2u);
    EXPECT_GT(JournalsRoom(ToCString(home)), before);
    ASSERT_EQ(ListJournals(ToCString(home)).size(), 1u);

    fs::remove_all(project); // a journal whose folder is gone goes
    PruneJournals(ToCString(home), static_cast<long long>(std::time(nullptr)));
    EXPECT_TRUE(fs::is_empty(home)) << ListTree(home);
}
