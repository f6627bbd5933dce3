// What the command line says of a project's file references: --check on a folder, and the line
// that ends a run (or a dry run) with its check before and after.
#pragma once

#include "engine/check/run_references.h"
#include "strings/cstring.h"

// quorvel --check FOLDER (a full path): lists every reference that does not resolve, then a
// count. Returns the exit status: 0 when every reference resolves, 1 otherwise, 2 when the
// folder cannot be entered. Files in the ANSI code page are read in `codePage`; 0: the one the
// project's resource scripts declare (said in a line first), else the system's.
int RunCheckCommand(const CString& folder, unsigned codePage);

// The end of a run: all N references resolve, or the references the run broke (each named), and
// those that did not resolve before it either, counted. `folder`: as the user chose it, for the
// pointer to --check. True when the run broke (or, in a dry run, would break) a reference.
// `colour`: the broken references and the line that counts them are shown in yellow.
bool ReportRunReferences(const RunReferenceReport& report, bool dryRun, const CString& folder,
                         bool colour = false);
