// Taking a run back from its journal (run_journal.h): every file the run rewrote gets its old
// content back, through a temporary file beside it that takes its place once durable, but only
// while it holds exactly what the run wrote; every name goes back, in reverse order, never
// replacing an entry. What cannot go back is left as it is and listed; the rest still goes back.
//
// Each step looks at the tree as it is, so an undo cut off part way finishes when run again: a
// file that holds its old content already, or an entry that has its old name, is passed over.
// The journal is outside input: nothing is changed outside the run's folder (and its own name
// in its parent), and a folder is worked in only when the system names it as the journal does,
// so a link put in the way since is not followed.
#pragma once

#include "engine/journal/run_journal.h"
#include "strings/cstring.h"

#include <functional>
#include <vector>

struct UndoStep
{
    bool restore = false; // a file's old content back; else a name back
    CString path;         // the entry as it is now
    CString oldPath;      // for a name: the entry with its old name
};

struct UndoProblem
{
    CString path;   // the entry as it is now
    CString reason; // "changed since the run", "the name Alpha.rc is taken"
};

struct UndoResult
{
    std::vector<UndoStep> steps;       // done, or in a dry run to be done, in order
    std::vector<UndoProblem> problems; // left as they are
    bool stopped = false;              // `stop` asked for the end part way
    // Everything went back and is on disk (names included), so the journal may go: never before,
    // or a power cut could leave a tree half back and no journal to finish it.
    bool onDisk = false;
};

// The steps an undo of the run takes, and what it cannot take back, as the tree is now. Changes
// nothing.
UndoResult PlanUndo(const JournalRun& run);
// Takes the run back. `stop` is asked before each step. The working folder is as before.
UndoResult TakeBack(const JournalRun& run, const std::function<bool()>& stop);
