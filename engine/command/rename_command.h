// The rename command: what the OK button of the window and the quorvel command line run. It
// validates the texts and the folder, asks for confirmation, runs the walk between a save and a
// restore of the working folder, records the recent entry and reports the summary. The hosts
// supply only the surroundings (fields, question, messages, recent list); neither repeats this
// logic.
#pragma once

#include "engine/base/rename_observer.h"
#include "engine/base/rename_options.h"
#include "engine/guids/guid_renewal.h"
#include "engine/walk/rename_engine.h"
#include "strings/cstring.h"

#include <optional>
#include <vector>

class RunReferences;

// The question's caption.
inline constexpr const char16_t* kQuestionCaption = u"Are you Sure ?";

// Shown, and nothing changes, when names are to change and the new text holds a character that
// no file name may hold.
inline constexpr const char16_t* kBadNameCharactersMessage =
    u"A file name can't contain any of the following characters:\n\\ / : * ? \" < > |";
// Followed by the folder's path: the folder does not exist or cannot be entered.
inline constexpr const char16_t* kCannotOpenFolderMessage = u"Can't open the folder\n";

// The values the command reads from its host at the start of each run.
struct CommandFields
{
    CString oldText;    // the text to replace
    CString newText;    // the replacement
    CString folderPath; // the project folder, a full path
    RenameOptions options;
};

// One thing a run could not do: a file it could not read or write, a name it could not give, a
// folder it could not enter.
struct RunFailure
{
    CString path;     // the entry's full path, as the walk named it
    CString relative; // the same relative to the chosen folder (the chosen folder: its full path)
    CString newName;  // for a name that could not be given: that name; else empty
    CString reason;   // why, briefly: "can't open for reading", "the folder could not be entered"
};

// The summary lists at most this many failures, then how many more there were.
inline constexpr int kListedFailures = 10;

// The command's texts, built exactly as the window shows them.
CString BuildQuestion(const CommandFields& fields);
// After a run in which everything succeeded.
CString BuildSummary(const CommandFields& fields);
// After a run in which something failed: "Project Name Partly Changed:\n", the folder and the
// two texts as in BuildSummary, then "\n\nNot changed:\n" and one FailureLine per failure (at
// most kListedFailures, then "and N more").
CString BuildPartlyChangedSummary(const CommandFields& fields,
                                  const std::vector<RunFailure>& failures);
// "\n\nNot changed:" and one FailureLine per failure, at most kListedFailures, then "and N more".
CString NotChangedLines(const std::vector<RunFailure>& failures);
// After a run that was stopped part way: the folder and the two texts as in BuildSummary, what
// was done before the stop, and that the same run again finishes the job.
CString BuildStoppedSummary(const CommandFields& fields, const RunStats& stats);
// "Sub\Alpha.rc: can't open for reading"; for a name, "Sub\Alpha.rc -> Beta.rc: " and why.
CString FailureLine(const RunFailure& failure);

enum class Answer
{
    Yes,
    No,
    Cancel,
};

// The surroundings of the command. The window implements it over its dialog, message boxes and
// application object; the command line over the terminal.
class RenameCommandHost
{
public:
    virtual ~RenameCommandHost() = default;

    // The current texts, folder and options (the window first copies its controls).
    virtual CommandFields ReadFields() = 0;
    // Asks a question with Yes, No and Cancel; closing the question counts as Cancel.
    virtual Answer Ask(const CString& question, const CString& caption) = 0;
    // An information text with an OK button: the summary.
    virtual void ShowInformation(const CString& text) = 0;
    // The summary of a run that went to its end; `failures` lists, in the order they happened,
    // what it could not do. This default shows the plain summary whatever failed, for a host that
    // reports failures its own way (the command line: as they happen, and in its exit status).
    virtual void ShowSummary(const CommandFields& fields, const std::vector<RunFailure>& failures)
    {
        (void)failures;
        ShowInformation(BuildSummary(fields));
    }
    // A refusal the user must see; nothing has changed.
    virtual void ShowError(const CString& text) = 0;
    virtual void AddToRecentFileList(const CString& path) = 0;
    // Receives the engine's messages and notifications during the run.
    virtual RenameObserver& Observer() = 0;
};

// Why the command did not run.
enum class Refusal
{
    None,
    EmptyNewName, // silent
    EmptyOldName, // silent
    EqualNames,   // silent
    // Each occurrence keeps its own case, so a new text that differs from the old one only in
    // letter case would change nothing (or only odd mixtures): silent, as equal texts are.
    CaseOnlyWithKeepCase,
    BadNameCharacters, // shown through ShowError
    UnusableFolder,    // shown through ShowError
    CopyDestination,   // a copy's destination that cannot be made (shown through ShowError)
};

enum class CommandOutcome
{
    RefusedSilently, // empty or equal texts: nothing shown; a host may explain it itself
    Refused,         // a refusal was shown through ShowError
    NotConfirmed,    // the question was answered No or Cancel
    Ran,             // the walk ran (a dry run included)
};

struct CommandResult
{
    CommandOutcome outcome = CommandOutcome::RefusedSilently;
    Refusal refusal = Refusal::None;
    RunStats stats;                   // meaningful when the command ran
    CString recentEntry;              // what went to the recent list; empty when nothing went
    std::vector<RunFailure> failures; // what the run could not do, in the order it happened
    GuidStats guids;                  // when new GUIDs were asked for (RunSettings::newGuids)
};

// True when the text holds a character that no file name may hold: \ / : * ? " < > | or a
// control character.
bool HasBadNameCharacters(const CString& text);

// The checks of the texts and the folder that come before the question: the refusal, when
// there is one (shown through the host when it is not silent).
// `spelled` gets the folder as the system spells it once entered.
std::optional<CommandResult> CheckCommandFields(RenameCommandHost& host,
                                                const CommandFields& fields, CString& spelled);

// Runs the command once. The working folder and the folder stack are the same afterwards.
// `settings` says how the walk runs (its line ends, whether it is a dry run); the options are
// the ones the host's fields hold. A dry run asks no question, adds no recent entry and shows no
// summary: it claims no change. With settings.newGuids the tree's projects get new GUIDs after
// the walk (guid_renewal.h), and the summary names them.
// `references`, when given, records what the walk reads and does for the reference check of the
// run (run_references.h), which the caller finishes.
CommandResult RunRenameCommand(RenameCommandHost& host, RunSettings settings = {},
                               RunReferences* references = nullptr);
