// Starts the quorvel program as a real process and collects what it wrote.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cli_testing
{

struct ProcessResult
{
    int status = -1; // the exit status
    std::string out; // standard output, as bytes
    std::string err; // standard error, as bytes (on a terminal: all the terminal showed)
};

// The program's output with its line ends as LF (on Windows it writes CR LF).
std::string WithoutCarriageReturns(std::string text);
// Whether the output holds `part`.
bool Contains(const std::string& text, const std::string& part);

// Points the variable by which the program finds its journals' home (LOCALAPPDATA on Windows,
// XDG_STATE_HOME elsewhere) at `folder` (UTF-8); programs started afterwards inherit it.
void PointJournalsAt(const std::string& folder);

// The program under test.
std::filesystem::path QuorvelPath();

// Runs quorvel with the arguments (UTF-8) in the working folder (empty: this process's).
// Standard input is a file holding `input`, so it is not a terminal; standard output and
// standard error are files.
ProcessResult RunQuorvel(const std::vector<std::string>& args, const std::string& input = {},
                         const std::filesystem::path& workingFolder = {});

// Runs quorvel as RunQuorvel does, through a launcher: a program (found on the PATH) and its
// arguments, to which quorvel's path and `args` are added ("nsenter ... --", "setpriv ... --").
// An empty launcher runs quorvel itself; on Windows only that.
ProcessResult RunQuorvelThrough(const std::vector<std::string>& launcher,
                                const std::vector<std::string>& args);

// Runs quorvel with standard input and standard error on a terminal (a pseudo-terminal, or a
// console on Windows) into which `typed` has been typed; standard output is a file. `err`
// holds what the terminal showed.
ProcessResult RunQuorvelOnTerminal(const std::vector<std::string>& args, const std::string& typed);

#if !defined(_WIN32)
// Runs quorvel with all three standard streams on one pseudo-terminal `columns` wide, as in a
// terminal window. `out` holds all the terminal showed (line ends as the terminal sends them:
// CR LF).
ProcessResult RunQuorvelInTerminalWindow(const std::vector<std::string>& args, int columns);
#endif

} // namespace cli_testing
