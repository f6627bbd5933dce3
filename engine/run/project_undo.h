// Taking a run back, as both hosts do it: which run of the journals an undo on a folder takes
// back, what the run did, and the undo itself with the end of its journal (undo.h does the
// steps). The hosts only ask and show.
#pragma once

#include "engine/journal/run_journal.h"
#include "engine/journal/undo.h"
#include "strings/cstring.h"

#include <functional>
#include <vector>

// The run an undo on a folder takes back, among the journals' runs (oldest first).
struct UndoChoice
{
    const JournalRun* run = nullptr; // none when no run on the folder can be taken back
    // A later run that began where this one ended stands on it: that one goes back first.
    const JournalRun* later = nullptr;
};

// The last run made on `folder` (a full path): it ended there, or, cut off before the folder's
// own new name (or an undo of it cut off after the folder's old name), began there. With an
// empty folder, the latest run of all.
UndoChoice ChooseUndo(const std::vector<JournalRun>& runs, const CString& folder);

// What the run did: files rewritten and names given (those it may not have got to, in a run cut
// off, included).
struct RunCounts
{
    long long files = 0;
    long long names = 0;
};
RunCounts CountRun(const JournalRun& run);

struct UndoOutcome
{
    UndoResult result;
    long long files = 0; // that got their old content back
    long long names = 0; // that went back
    // The undo went to its end with nothing left over: its journal is removed.
    bool whole = false;
    bool journalRemoved = false;
    // The run's folder as it is after the undo: its old path, unless its name could not go back.
    CString folder;
};

// Takes the run back (TakeBack), asking `stop` before each step; a whole undo removes the
// journal. An undo cut off or partly done keeps the journal, so that it can be given again.
UndoOutcome UndoRun(const JournalRun& run, const std::function<bool()>& stop);
