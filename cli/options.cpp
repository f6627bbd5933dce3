/*
 * Holds the command line's options, operands and exit statuses as tables, and builds the help text
 * from them. The parser in cli/arguments.cpp searches the same option table through CliOptions, so
 * the spelling it accepts and the spelling the help shows cannot drift apart. CliHelpText joins
 * the usage line, CliSummary, the options and the exit statuses, with CliOptionNames forming the
 * left column and AppendWrapped filling the right one. The tables are constant and are handed out
 * as spans, without copying.
 */
#include "cli/options.h"

#include "cli/quorvel_cli.h"
#include "engine/base/rename_options.h"

#include <algorithm>
#include <array>

namespace
{

#if defined(_WIN32)
// A macro and not a constant, because the help of --line-ends is put together from adjacent string
// literals, which only another literal can join. Here it reads "keep or crlf (default: crlf)".
#define QUORVEL_DEFAULT_LINE_ENDS "crlf"
// Ties the wording above to the value Arguments::lineEnds starts with: if DefaultLineEnds changes
// for this platform, the build stops until the help text is changed too.
static_assert(DefaultLineEnds() == LineEnds::Crlf);
// Used in the help of --code-page. Unlike the line ends, no assertion checks this wording, so a
// change of the default code page has to be carried over by hand, in both branches and in the
// option's details.
#define QUORVEL_DEFAULT_CODE_PAGE "the project's, else the system's"
#else
#define QUORVEL_DEFAULT_LINE_ENDS "keep"
// The same tie for the other platforms, where the help must say keep.
static_assert(DefaultLineEnds() == LineEnds::Keep);
#define QUORVEL_DEFAULT_CODE_PAGE "the project's, else 28591, Latin-1"
#endif

// TakeValue accepts exactly these words for --line-ends and lists them in this order when it
// refuses one. ParseArguments compares with "crlf" by its spelling, so a word changed here must be
// changed there as well.
constexpr std::array<const char*, 2> kLineEndsValues = {"keep", "crlf"};
// A refused --color value is answered with "--color takes auto or always or never, not 'x'".
// ParseArguments looks for always and never and takes the remaining word as auto.
constexpr std::array<const char*, 3> kColorValues = {"auto", "always", "never"};

// The order here is the order of the help text, and FindOption takes the first entry that matches.
// An entry with a valueName takes a value, one with values takes only those, and one with neither
// is a plain switch. The id leads to the case in ParseArguments that stores the option, so a new
// entry needs a new case there, or it is accepted without effect. Designated initializers must
// follow the order in which CliOption declares its members; those left out keep their defaults.
// CliHelpText prints help but not details.
const CliOption kOptions[] = {
    {.id = CliOptionId::Old,
     .longName = "--old",
     .valueName = "TEXT",
     .help = "the text to replace (default: FOLDER's own name)",
     .details = "Without it the last part of FOLDER's path is the old text, as the window "
                "proposes it."},
    {.id = CliOptionId::MatchCase,
     .longName = "--match-case",
     .help = "letter case must match (default: case is ignored)",
     .details = "Without it the letters A to Z match in either case, as the window starts."},
    {.id = CliOptionId::Whole,
     .longName = "--whole",
     .help = "whole words only: no letter, digit or _ beside the old text",
     .details = "An occurrence counts only when the character before it and the character after "
                "it, where there are any, are not letters, digits or the underscore, in contents "
                "and names alike: with the old text Alpha, Alpha\\Alpha.vcxproj and Alpha.rc "
                "change, CAlphaApp and AlphaApp.cpp do not. "
                "Every character beyond ASCII counts as a letter, so a word in another script "
                "is never cut."},
    {.id = CliOptionId::KeepCase,
     .longName = "--keep-case",
     .help = "ignore case, and write each occurrence in its own case style",
     .details = "The old text matches in any case, and each occurrence gets the new text in its "
                "style: all capitals in capitals (ALPHA_H becomes BETAMAX_H for the new text "
                "betaMax), all small letters in small letters (alpha.rc becomes betamax.rc), a "
                "capital then small letters with the first letter a capital (Alpha becomes "
                "BetaMax), anything else as typed. Only A to Z change case. File names are "
                "matched in any case too. It cannot be used with --match-case, and a new text "
                "that differs from the old one only in letter case is refused, since every "
                "occurrence would keep its own case."},
    {.id = CliOptionId::NoNames,
     .longName = "--no-names",
     .help = "rewrite contents only; give no file or folder a new name"},
    {.id = CliOptionId::LineEnds,
     .longName = "--line-ends",
     .valueName = "MODE",
     .values = kLineEndsValues,
     .help = "keep or crlf (default: " QUORVEL_DEFAULT_LINE_ENDS ")",
     .details = "With keep the bytes of every line stay as they are; with crlf, CR LF reads as LF "
                "and every line end of a rewritten file is written as CR LF, as the Windows "
                "program does. The default is keep, and crlf on Windows."},
    {.id = CliOptionId::CodePage,
     .longName = "--code-page",
     .valueName = "N",
     .help = "the ANSI code page of files in no other encoding (default: " QUORVEL_DEFAULT_CODE_PAGE
             ")",
     .details = "Each file is read and written in its own encoding: UTF-16 or UTF-8 when it starts "
                "with their signature, UTF-8 when it is valid UTF-8 throughout, and otherwise the "
                "ANSI code page: the one the project's resource scripts declare, by a #pragma "
                "code_page or else by the languages of their LANGUAGE statements (neutral and "
                "English left out), when they all agree; otherwise the system's on Windows, "
                "Latin-1 (28591) elsewhere. A run that takes the project's says so first. Name "
                "the code page the project was saved in where it is not that one, such as 1251 for "
                "a project saved on a Russian Windows system. A character of the old text that the "
                "code page cannot hold matches nothing there; a file in which the new text cannot "
                "be written is left as it was, and said so."},
    {.id = CliOptionId::CopyTo,
     .longName = "--copy-to",
     .valueName = "DEST",
     .folderValue = true,
     .help = "make DEST a renamed copy of FOLDER; FOLDER stays as it is",
     .details = "DEST must not exist; its parent folder must, and DEST may not lie inside FOLDER. "
                "DEST becomes the tree the rename would make of FOLDER in place, DEST standing "
                "for FOLDER itself: every content rewrite and every new name, file permissions "
                "and times kept, links copied as links. The copy is made beside DEST in "
                "DEST.quorvel-copy and takes DEST's name only when it is whole and on disk; a "
                "copy that fails or is stopped is removed, and the next run removes one an "
                "interrupted run left. Names beginning with a full stop (.vs, .git) and what the "
                "IDE makes as it builds (Debug, Release, x64, Win32, ARM64 and ipch folders "
                "beside a solution or project file, *.sdf, *.opensdf, *.VC.db, *.VC.opendb, "
                "*.ncb, *.aps, *.suo) are not copied. The copy is made only when the whole "
                "rename goes through: a file that cannot be rewritten or a name that cannot "
                "change leaves nothing behind."},
    {.id = CliOptionId::CopyAll,
     .longName = "--copy-all",
     .help = "with --copy-to: copy hidden entries, build output, caches"},
    {.id = CliOptionId::NewGuids,
     .longName = "--new-guids",
     .help = "new GUIDs for the tree's projects; every reference follows",
     .details = "Each <ProjectGuid> of a .vcxproj and ProjectGUID of a .vcproj, and each "
                "solution's SolutionGuid, gets a new random GUID, and every place in the tree's "
                "solution and project files that names it follows, in its own letter case: the "
                "solution's Project lines, configurations, nested projects and dependencies, and "
                "the ProjectReference items of other projects. Project types, solution folders, "
                "filters and GUIDs defined outside the tree stay. With --copy-to the copy and "
                "FOLDER can then sit in one solution. The summary lists each GUID with its "
                "new one."},
    {.id = CliOptionId::Jobs,
     .longName = "--jobs",
     .valueName = "N",
     .help = "check and rewrite N files at once (default: all processors)",
     .details = "The files are read, checked and rewritten on N threads while the walk goes on; "
                "everything else stays as with one: each file gets its new content before its "
                "new name, each folder its new name after everything in it, and the messages and "
                "the dry run's listing come in the same order. --jobs 1 uses no threads. The "
                "default is one per processor the program may run on, and 1 where that is one "
                "or two."},
    {.id = CliOptionId::DryRun,
     .longName = "--dry-run",
     .help = "show everything the run would change; change nothing",
     .details = "Lists, in the order the run would make them, every file whose content would "
                "change (its path, with its encoding when it is UTF-16 or UTF-8, then each "
                "changed line with its number, - before and + after, the lines of UTF-16 files "
                "shown as text) and every file and folder that would get a new name, then the "
                "GUIDs that would be new and the files they would change in. Nothing is opened "
                "for writing and nothing is renamed. With --copy-to it lists what the copy would "
                "leave out, then the changes under DEST's paths, and makes nothing."},
    {.id = CliOptionId::Color,
     .longName = "--color",
     .valueName = "WHEN",
     .values = kColorValues,
     .help = "auto, always or never: colour the dry run's listing and the warnings (default: "
             "auto)",
     .details =
         "In colour the dry run shows each - line in red and each + line in green, with "
         "the replaced text marked in reverse video in both, the paths of files to rewrite "
         "and names to change in bold, and warnings and the references a run would break "
         "in yellow. With auto, standard output is coloured only when it is a terminal and "
         "the NO_COLOR environment variable is unset or empty, and standard error likewise "
         "when it is a terminal; output into a pipe or a file is plain text. With always both "
         "streams are coloured wherever they go, with never neither. On Windows the colour needs a "
         "console with virtual terminal processing; an older console shows plain text."},
    {.id = CliOptionId::Check,
     .longName = "--check",
     .help = "list every file reference in FOLDER that does not resolve; change nothing (FOLDER "
             "alone, no NEW_TEXT)",
     .details = "Lists, one a line, every file reference of the project that names no file "
                "(FILE: REFERENCE (kind)), then a count; exits 0 when every reference resolves and "
                "1 otherwise. References are resolved as Windows and the Visual Studio tools "
                "resolve them, ignoring letter case and taking \\ and / alike: the project paths "
                "of solutions; the items and imports of project files, filters files, shared item "
                "projects and property sheets, and the files of .vcproj projects, from the folder "
                "of the file that names them (values with MSBuild properties or wildcards are left "
                "out); the files and #include lines of resource scripts and the #include \"...\" "
                "lines of C and C++ sources, from the including file's folder, then the project's "
                "folder and the plain relative folders of its AdditionalIncludeDirectories. "
                "Headers of the tool set (\"afxres.h\", ...) and files made by MIDL are not "
                "looked for. A run checks the same before and after it."},
    {.id = CliOptionId::NoCheck,
     .longName = "--no-check",
     .help = "do not check the project's file references before and after the run",
     .details = "Without it a run (and a dry run) ends with one line about the project's file "
                "references, as --check finds them: that all of them resolve, or the ones the run "
                "broke, each named, and a run that broke one exits with status 1. References that "
                "did not resolve before the run are not the run's: they are counted, and --check "
                "lists them."},
    {.id = CliOptionId::Yes,
     .shortName = "-y",
     .longName = "--yes",
     .help = "do not ask \"Are you Sure ?\"",
     .details = "Without it the program asks the question on the terminal: Enter or y is Yes, n "
                "is No, c (or the end of the input) is Cancel. When standard input is not a "
                "terminal it needs --yes, and says so instead of running."},
    {.id = CliOptionId::NoJournal,
     .longName = "--no-journal",
     .help = "keep no journal of the run: it cannot be taken back with --undo",
     .details = "Without it every real run records, before it changes anything, every name it "
                "gives and the old content of every file it rewrites, in the user's own state "
                "folder ($XDG_STATE_HOME/quorvel, else ~/.local/state/quorvel; %LOCALAPPDATA%\\"
                "Quorvel on Windows), readable by the user alone. On the project's file system "
                "the replaced files themselves are kept there, so the journal takes no more room "
                "than they took. The summary tells its size when it is over 10 MB."},
    {.id = CliOptionId::Undo,
     .longName = "--undo",
     .help = "take back the last run made on FOLDER (its path after the run); NEW_TEXT is not "
             "given",
     .details = "Every file the run rewrote gets its old content back, as safely as a run "
                "writes, but only while it holds exactly what the run wrote; every name goes "
                "back, in reverse order, never replacing an entry. What cannot go back (a file "
                "changed since, a name taken since) is left as it is and listed, the rest still "
                "goes back, and the exit status is then 1. It asks first, as a run does (--yes, "
                "--dry-run). A complete undo removes the run's journal; an undo cut off part way "
                "finishes when given again."},
    {.id = CliOptionId::List,
     .longName = "--list",
     .help = "with --undo, instead of FOLDER: list the runs that can be taken back"},
    {.id = CliOptionId::Help,
     .shortName = "-h",
     .longName = "--help",
     .standalone = true,
     .help = "show the usage and the options"},
    {.id = CliOptionId::Version,
     .longName = "--version",
     .standalone = true,
     .help = "show the program's version and the commit it was built from"},
    {.id = CliOptionId::EndOfOptions,
     .longName = "--",
     .help = "end of options (for a NEW_TEXT that begins with '-')"},
};

// Describes the operands only: ParseArguments does not read this table but takes the first
// positional as the folder and the second as the new text. Changing the order here does not change
// what the command line accepts.
const CliOperand kOperands[] = {
    {"FOLDER", true, "the project's folder; its path may be relative, and . works"},
    {"NEW_TEXT", false, "the text that replaces the old text (not with --check)"},
};

// Printed by CliHelpText in this order. The codes are named constants, so the help shows the same
// numbers as any code that returns those names; when a new reason leads to one of them, its
// meaning here has to grow with it.
const CliExitStatus kExitStatuses[] = {
    {kExitDone, "done, and nothing failed"},
    {kExitSomeFailed, "done, but some files could not be read or written, some names could not "
                      "change, some folders could not be entered or the run broke file references "
                      "(the check after the run names them); with --copy-to: the copy was not "
                      "made, or it broke file references; with --undo: some changes could not be "
                      "taken back, and are listed; "
                      "with --check: some reference does not resolve"},
    {kExitRefused, "bad usage or refused input; nothing changed"},
    {kExitNotConfirmed, "not confirmed; nothing changed"},
    {kExitInterrupted, "stopped by Ctrl+C part way; what was done is kept (a copy is not made)"},
};

// Appends text wrapped at 80 columns, its first line after `indent` columns already written and
// every further line indented as far.
void AppendWrapped(std::string& out, const std::string& text, size_t indent)
{
    // The width counts the indent too, so a help text that starts at column 20 has 60 columns left
    // for its words. Lengths are counted in bytes, which equals columns as long as the texts in
    // the tables stay ASCII.
    constexpr size_t kWidth = 80;
    size_t column = indent;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(' ', start);
        // The last word has no space after it, so it ends with the text.
        if (end == std::string::npos)
        {
            end = text.size();
        }
        const size_t length = end - start;
        // The 1 is the space that would go before the word. At column 75 a word of 4 ends exactly
        // at 80 and stays; a word of 5 would reach 81 and moves to the next line. The first test
        // keeps a word at the start of a line where it is, so one too long for any line is written
        // whole and runs past the width, with no blank line before it.
        if (column > indent && column + 1 + length > kWidth)
        {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
        }
        else if (column > indent)
        {
            out += ' ';
            ++column;
        }
        out.append(text, start, length);
        column += length;
        // Steps over the space. After the last word this is one past the size of the text, which
        // ends the loop.
        start = end + 1;
    }
    // Written for an empty text too, so each call finishes its line and the caller can start the
    // next entry straight away.
    out += '\n';
}

} // namespace

std::span<const CliOption> CliOptions()
{
    // The span points into a table with static storage, so it and the option pointers FindOption
    // returns stay valid for as long as the program runs.
    return kOptions;
}

std::span<const CliOperand> CliOperands()
{
    return kOperands;
}

std::span<const CliExitStatus> CliExitStatuses()
{
    return kExitStatuses;
}

const char* CliSummary()
{
    // The line breaks are set by hand, since this text does not go through AppendWrapped: a change
    // has to keep each line within the width itself. The line break at the end is needed as well,
    // because CliHelpText adds "\nOptions:\n" straight after it to get one blank line.
    return "Renames the Visual Studio C++ project in FOLDER: replaces the old text with NEW_TEXT\n"
           "in its project and source files and in the names of its files and folders. With\n"
           "--copy-to DEST, DEST becomes a renamed copy of FOLDER, and FOLDER stays as it is.\n";
}

std::string CliOptionNames(const CliOption& option)
{
    std::string names;
    // The short name goes first when there is one: "-y, --yes" for --yes, "--old TEXT" for --old.
    // The value is shown after a space, though the parser also takes it after '='.
    if (option.shortName)
    {
        names = std::string(option.shortName) + ", ";
    }
    names += option.longName;
    if (option.valueName)
    {
        names = names + " " + option.valueName;
    }
    return names;
}

std::string CliHelpText()
{
    // The column where the descriptions begin, counted with the two spaces before each name. The
    // longest entry now, "  --line-ends MODE", takes 18 of the 20.
    constexpr size_t kNamesWidth = 20;
    std::string text = std::string("Usage: ") + kCliProgram + " " + kCliSynopsis + "\n";
    text += CliSummary();
    text += "\nOptions:\n";
    for (const CliOption& option : kOptions)
    {
        const std::string names = "  " + CliOptionNames(option);
        text += names;
        // Pads the names to the column: "  --old TEXT" is 12 long and gets 8 spaces. Names of 20
        // or more would make the difference zero or wrap it around, as sizes are unsigned, so they
        // get a single space instead.
        text.append(kNamesWidth > names.size() ? kNamesWidth - names.size() : 1, ' ');
        // The indent must equal the columns already written, or the wrapping would count wrongly.
        // With names of 22 the text starts at 23, and its further lines are indented by 23 too; up
        // to 19 it is 20.
        AppendWrapped(text, option.help, std::max(kNamesWidth, names.size() + 1));
    }
    text += "\nExit status:\n";
    for (const CliExitStatus& status : kExitStatuses)
    {
        std::string code = "  " + std::to_string(status.code);
        // Fills the code up to 7 characters, so the meanings line up whatever the number of
        // digits: a one-digit code takes 3 and gets 4 spaces, a three-digit code takes 5 and gets
        // 2. The same 7 is then the indent for AppendWrapped.
        code.resize(7, ' ');
        text += code;
        AppendWrapped(text, status.meaning, code.size());
    }
    return text;
}
