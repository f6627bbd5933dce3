// The command line's one description of itself: its synopsis, its options, its operands and its
// exit statuses. --help prints it, the argument parser matches against it, and tools/
// make_cli_docs.cpp writes the manual page and the shell completions from it, so none of them can
// name an option the program does not have. Plain text (ASCII), no string class: the generator
// links this file alone.
#pragma once

#include <span>
#include <string>

enum class CliOptionId
{
    Old,
    MatchCase,
    Whole,
    KeepCase,
    NoNames,
    LineEnds,
    CodePage,
    CopyTo,
    CopyAll,
    NewGuids,
    Jobs,
    DryRun,
    Color,
    Check,
    NoCheck,
    Yes,
    NoJournal,
    Undo,
    List,
    Help,
    Version,
    EndOfOptions,
};

struct CliOption
{
    CliOptionId id;
    const char* shortName = nullptr; // "-y"
    const char* longName = nullptr;  // "--yes"
    // "TEXT" for an option that takes a value, given as "--old TEXT" or "--old=TEXT".
    const char* valueName = nullptr;
    std::span<const char* const> values = {}; // the only values it takes, when there is such a list
    bool folderValue = false;                 // its value is a folder (completions offer folders)
    bool standalone = false;                  // does its job alone and ends the parse (--help)
    const char* help = nullptr;               // one line, for --help and the completions
    const char* details = nullptr;            // more, for the manual page
};

struct CliOperand
{
    const char* name; // "FOLDER"
    bool isFolder;    // completions offer folders for it
    const char* help;
};

struct CliExitStatus
{
    int code;
    const char* meaning;
};

inline constexpr const char* kCliProgram = "quorvel";
inline constexpr const char* kCliSynopsis = "[options] FOLDER NEW_TEXT";
// The manual page's one-line description (its NAME section).
inline constexpr const char* kCliPurpose = "rename a Visual Studio C++ project in place";

std::span<const CliOption> CliOptions();
std::span<const CliOperand> CliOperands();
std::span<const CliExitStatus> CliExitStatuses();

// What the program does, in two lines, under the usage line of --help.
const char* CliSummary();

// The names of an option as --help shows them: "-y, --yes", "--old TEXT".
std::string CliOptionNames(const CliOption& option);

// The whole text of --help.
std::string CliHelpText();
