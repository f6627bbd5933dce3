// Which run an undo on a folder takes back, among the runs the journals hold (oldest first).
#include "engine/paths/paths.h"
#include "engine/run/project_undo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

const CString kWork = u"/w";

// The folder of that name in the work folder; none for an empty name.
CString In(const char16_t* name)
{
    return *name == u'\0' ? CString() : JoinPath(kWork, name);
}

// A run on the folder `name`, in the journal `journal` (journals sort by name in time order),
// that gave the folder the name `newName` (none: it kept its name, or was cut off before).
JournalRun MadeRun(const char* journal, const char16_t* name, const char16_t* newName = nullptr)
{
    JournalRun run;
    run.journalFolder = CString::FromUtf8(journal);
    run.folder = In(name);
    run.ended = true;
    if (newName != nullptr)
    {
        JournalEntry entry;
        entry.folder = kWork;
        entry.name = name;
        entry.other = newName;
        entry.made = 1;
        run.entries.push_back(entry);
    }
    return run;
}

} // namespace

TEST(ChooseUndo, TheLastRunOnTheFolderAndWhatStandsOnIt)
{
    // Alpha -> Beta, then Beta -> Gamma, then a run on Delta that kept its name; last a run on
    // Omega cut off before the folder's new name.
    const std::vector<JournalRun> runs = {
        MadeRun("run-1", u"Alpha", u"Beta"),
        MadeRun("run-2", u"Beta", u"Gamma"),
        MadeRun("run-3", u"Delta"),
        MadeRun("run-4", u"Omega"),
    };
    struct Case
    {
        const char16_t* folder; // its name; empty: none chosen
        const char* run;        // empty: none
        const char* later;      // the run that stands on it
    };
    const Case cases[] = {
        {u"Gamma", "run-2", ""},
        // Beta is where run 1 ended; run 2, which began there, stands on it.
        {u"Beta", "run-1", "run-2"},
        {u"Alpha", "run-1", "run-2"},
        {u"Delta", "run-3", ""},
        {u"Omega", "run-4", ""},
        {u"Other", "", ""},
        // No folder chosen: the latest run of all.
        {u"", "run-4", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(CString(c.folder).ToUtf8());
        const UndoChoice choice = ChooseUndo(runs, In(c.folder));
        EXPECT_EQ(choice.run ? choice.run->journalFolder.ToUtf8() : "", c.run);
        EXPECT_EQ(choice.later ? choice.later->journalFolder.ToUtf8() : "", c.later);
    }
    EXPECT_EQ(ChooseUndo({}, u"").run, nullptr);
}

TEST(CountRun, CountsWhatTheRunDidOrMayHaveDone)
{
    JournalRun run = MadeRun("run-1", u"Alpha", u"Beta");
    JournalEntry file;
    file.replacement = true;
    file.made = 1;
    run.entries.push_back(file);
    file.made = -1; // cut off: it may have been made
    run.entries.push_back(file);
    file.made = 0;
    run.entries.push_back(file);
    const RunCounts counts = CountRun(run);
    EXPECT_EQ(counts.files, 2);
    EXPECT_EQ(counts.names, 1);
}
