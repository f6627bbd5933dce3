// The quorvel command line: parses the arguments, runs the rename command over the terminal and
// answers the exit status.
#pragma once

#include "strings/cstring.h"

#include <vector>

// Exit statuses.
inline constexpr int kExitDone = 0;          // the run completed and nothing failed
inline constexpr int kExitSomeFailed = 1;    // completed; some files could not be read or written
inline constexpr int kExitRefused = 2;       // bad usage or refused input; nothing changed
inline constexpr int kExitNotConfirmed = 3;  // the question was not answered Yes; nothing changed
inline constexpr int kExitInterrupted = 130; // stopped by Ctrl+C part way; what was done is kept

// Runs the program on the arguments after its name.
int RunQuorvel(const std::vector<CString>& args);
