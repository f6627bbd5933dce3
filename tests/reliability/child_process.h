// Runs a program as a real child process: arguments, extra environment, a deadline after which
// it counts as hung and is killed, standard output and error collected. On POSIX it can also run
// as another user (to test permissions while the suite runs as root) and be killed with SIGKILL
// at a chosen moment.
#pragma once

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
    // POSIX: SIGKILL the child this long after it started (negative: never).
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

} // namespace reliability
