// quorvel --undo FOLDER and quorvel --undo --list: the runs the journals hold, and taking the
// last one made on a folder back (engine/undo.h). And the journal a real run keeps.
#pragma once

#include "cli/arguments.h"
#include "engine/journal/run_journal.h"

// quorvel --undo FOLDER; `folderPath` is FOLDER as a full path. The exit status.
int RunUndoCommand(const Arguments& arguments, const CString& folderPath);
// quorvel --undo --list. The exit status.
int ListUndoableRuns();

// Starts the journal of a real run on `folder`. False, after saying why, when it cannot be kept:
// the run must not start.
bool StartRunJournal(RunJournal& journal, const CString& folder, const CString& oldText,
                     const CString& newText);
// The end of a run that started its journal: `ran` is false when nothing was run (the question
// was not answered Yes, say), and the journal then goes. A large journal's size is told.
void EndRunJournal(RunJournal& journal, bool ran);
