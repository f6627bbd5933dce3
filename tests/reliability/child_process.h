// Runs a program as a real child process: arguments, extra environment, a deadline after which
// it counts as hung and is killed, standard output and error collected. It can be killed at a
// chosen moment, and on POSIX run as another user (to test permissions while the suite runs as
// root).
#pragma once

#include "tests/support/command_line.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace reliability
{

struct ChildOptions
{
    std::vector<std::string> environment; // "NAME=value", added to this process's
    std::chrono::milliseconds deadline{std::chrono::minutes(2)};
    // POSIX: the user and group to run as (-1: this process's own).
    long long userId = -1;
    long long groupId = -1;
    // Kill the child this long after it started (negative: never): SIGKILL on POSIX,
    // TerminateProcess (to the millisecond) on Windows.
    std::chrono::microseconds killAfter{-1};
};

struct ChildResult
{
    int status = -1;     // exit status, when it exited
    bool exited = false; // it ended by itself
    bool hung = false;   // the deadline passed and it was killed
    bool killed = false; // it was killed at killAfter (or by another signal)
    std::string out;     // standard output
    std::string err;     // standard error
    std::chrono::microseconds elapsed{0};
};

ChildResult RunChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const ChildOptions& options = {});

using testing_support::BuiltProgram;

// A path as UTF-8, for an argument.
std::string Utf8Path(const std::filesystem::path& path);

} // namespace reliability
