// The summary the window shows at the end of a run: where the project is now, the names, what
// was not changed, how much was, and what the check found.
//
//     Project Name Changed:
//     C:\Work\DemoApp
//     New Name = Demo
//     Old Name = Alpha
//
//     3 file(s) rewritten and 2 name(s) changed.
//     All 12 references resolve.
//
// A run that could not do everything, or that broke a reference, is "Project Name Partly
// Changed:", lists what it did not change ("Not changed:") and the references it broke, at most
// kListedFailures of each, then how many more. A run made without its journal says so.
#pragma once

#include "engine/command/rename_command.h"
#include "engine/run/project_run.h"
#include "engine/run/project_undo.h"
#include "strings/cstring.h"

struct RunSummary
{
    CString text;
    bool partly = false; // something failed, or a reference was broken
};

// The summary of a run that went to its end. `fields` as the run read them.
RunSummary BuildRunSummary(const CommandFields& fields, const ProjectRunResult& run);

// The project's folder as it is after a run: the folder with its new name when it got one
// (the recent entry names it), else the folder as it was.
CString ProjectFolderAfter(const CommandFields& fields, const ProjectRunResult& run);

// What the check of a run says, in the window's words: "All 12 references resolve.", or the
// references the run broke, named relative to `folder` (the project after the run) where they
// lie in it.
CString CheckLines(const RunReferenceReport& report, const CString& folder);

// The window's question before it takes a run back: the folder where the run left it, the two
// names, and what the run did.
CString BuildUndoQuestion(const JournalRun& run);
// What an undo took back, and what it could not ("Not taken back:", at most kListedFailures).
CString BuildUndoSummary(const JournalRun& run, const UndoOutcome& outcome);
