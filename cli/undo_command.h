// quorvel --undo FOLDER and quorvel --undo --list: the runs the journals hold, and taking the
// last one made on a folder back (engine/journal/undo.h).
#pragma once

#include "cli/arguments.h"
#include "engine/journal/run_journal.h"

// quorvel --undo FOLDER; `folderPath` is FOLDER as a full path. The exit status.
int RunUndoCommand(const Arguments& arguments, const CString& folderPath);
// quorvel --undo --list. The exit status.
int ListUndoableRuns();

// A size in whole megabytes: "12 MB".
CString MegabytesText(uint64_t bytes);
