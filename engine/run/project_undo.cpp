/*
 * Picks which recorded run an undo takes back, counts what a run did, and carries the undo out.
 * ChooseUndo hands out pointers into the caller's vector, so the vector must outlive the choice
 * and stay unchanged. UndoRun works from the chosen run, and settles the journal before it works
 * out where the folder lies.
 */
#include "engine/run/project_undo.h"

#include "engine/paths/working_folder.h"

UndoChoice ChooseUndo(const std::vector<JournalRun>& runs, const CString& folder)
{
    UndoChoice choice;
    if (runs.empty())
    {
        return choice;
    }
    if (folder.IsEmpty())
    {
        choice.run = &runs.back();
        return choice;
    }
    // The first pass looks for a run that ended at the folder, the second for one that began
    // there; each goes from newest to oldest. An older run that ended there thus wins over a newer
    // one that only began there.
    for (int pass = 0; pass < 2 && !choice.run; ++pass)
    {
        for (auto run = runs.rbegin(); run != runs.rend() && !choice.run; ++run)
        {
            if ((pass == 0 ? run->FolderAfter() : run->folder) == folder)
            {
                choice.run = &*run;
            }
        }
    }
    if (!choice.run)
    {
        return choice;
    }
    // Journal folders are compared as text, so a later run is one whose folder name sorts after
    // the chosen one's.
    for (const JournalRun& later : runs)
    {
        if (later.journalFolder.View() > choice.run->journalFolder.View() &&
            later.folder == choice.run->FolderAfter())
        {
            choice.later = &later;
            break;
        }
    }
    return choice;
}

RunCounts CountRun(const JournalRun& run)
{
    RunCounts counts;
    for (const JournalEntry& entry : run.entries)
    {
        // An entry that made no replacement counts neither as a file nor as a name.
        if (entry.made != 0)
        {
            ++(entry.replacement ? counts.files : counts.names);
        }
    }
    return counts;
}

namespace
{

// The folder's name went back when a step gave it, or when it could not go back because it was
// listed as a problem; otherwise the tree says where it is.
CString FolderAfterUndo(const JournalRun& run, const UndoResult& result)
{
    const CString after = run.FolderAfter();
    if (after == run.folder)
    {
        return run.folder;
    }
    for (const UndoStep& step : result.steps)
    {
        if (!step.restore && step.oldPath == run.folder)
        {
            return run.folder;
        }
    }
    for (const UndoProblem& problem : result.problems)
    {
        if (problem.path == after)
        {
            return after;
        }
    }
    return !PathExists(run.folder) && PathExists(after) ? after : run.folder;
}

} // namespace

UndoOutcome UndoRun(const JournalRun& run, const std::function<bool()>& stop)
{
    UndoOutcome outcome;
    outcome.result = TakeBack(run, stop);
    for (const UndoStep& step : outcome.result.steps)
    {
        ++(step.restore ? outcome.files : outcome.names);
    }
    outcome.whole = !outcome.result.stopped && outcome.result.problems.empty();
    // The journal goes only once the tree is back on disk.
    if (outcome.whole)
    {
        outcome.journalRemoved = outcome.result.onDisk && RemoveJournal(run.journalFolder);
    }
    outcome.folder = FolderAfterUndo(run, outcome.result);
    return outcome;
}
