/*
 * Turns a parsed command line into one run of the program and maps the outcome to an exit status.
 * RunQuorvel parses first, lets help, version, undo and check return early, and otherwise builds
 * the fields and the request that RunProject works from. The result then goes down one of two
 * paths, one for a renamed copy and one for a rename in place, each of which prints its own
 * message and picks the status. The reference report comes last, because it may turn a successful
 * status into a failure.
 */
#include "cli/quorvel_cli.h"

#include "cli/arguments.h"
#include "cli/colour.h"
#include "cli/console.h"
#include "cli/interrupt.h"
#include "cli/reference_report.h"
#include "cli/run_reporter.h"
#include "cli/terminal_host.h"
#include "cli/undo_command.h"
#include "cli/version.h"
#include "engine/copy/copy_command.h"
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"
#include "engine/run/project_run.h"
#include "os/os.h"

#include <string>

namespace
{

// A path with the system's own separator: on Windows '/' becomes '\\'.
CString WithSystemSeparators(CString given)
{
#if defined(_WIN32)
    for (int i = 0; i < given.GetLength(); ++i)
    {
        if (given[i] == u'/')
        {
            given.SetAt(i, u'\\');
        }
    }
#endif
    // On other systems the path comes back untouched: there '/' already is the separator, and a
    // backslash can be part of a name.
    return given;
}

// The folder as a full path. A folder that can be entered is spelled as the system reports it
// once entered, so "." and ".." name real folders; any other path is kept as given, for the
// refusal to quote.
CString FullFolderPath(CString given)
{
    // Converted first, so that a path returned as given below also has the system's separators.
    given = WithSystemSeparators(given);
    // An empty path stays empty instead of being resolved to some folder.
    if (given.IsEmpty())
    {
        return given;
    }
    WorkingFolderScope scope;
    CString full;
    // The order matters: the folder is entered only if the scope reports the current one saved,
    // and the working folder is read only after entering. Otherwise the answer would be the folder
    // the program was started in.
    if (!scope.Saved() || !scope.Enter(given) || !os::GetWorkingFolder(full))
    {
        return given;
    }
    return full;
}

// The terminal has no silent refusal: it says why.
CString RefusalText(Refusal refusal)
{
    switch (refusal)
    {
    case Refusal::EmptyNewName:
        return u"the new text is empty";
    case Refusal::EmptyOldName:
        return u"the old text is empty (name it with --old)";
    case Refusal::EqualNames:
        return u"the new text equals the old text";
    case Refusal::CaseOnlyWithKeepCase:
        return u"with --keep-case the new text must differ from the old one in more than letter "
               u"case";
    default:
        return u"the input was refused";
    }
}

// The status of a command that did not run: refused or not confirmed.
int NotRunStatus(const CommandResult& result, const TerminalHost& host)
{
    // Both callers handle Ran before calling, so that case only completes the switch. A plain
    // Refused prints nothing here; only the silent refusal needs its reason spelled out.
    switch (result.outcome)
    {
    case CommandOutcome::RefusedSilently:
        ShowCliError(RefusalText(result.refusal) + u"; nothing was changed");
        return kExitRefused;
    case CommandOutcome::NotConfirmed:
        // A question that could not be put counts as a refusal (2), not as an answer other than
        // Yes (3), so scripts can tell the two apart.
        if (host.CouldNotAsk())
        {
            return kExitRefused;
        }
        console::Write(console::Stream::Err, u"Not confirmed; nothing was changed.\n");
        return kExitNotConfirmed;
    case CommandOutcome::Refused:
    case CommandOutcome::Ran:
        break;
    }
    return kExitRefused;
}

// GUID failures are not counted here; the callers test them separately, since they have their own
// message.
bool AnyFailure(const RunStats& stats)
{
    return stats.failures > 0 || stats.renameFailures > 0 || stats.foldersSkipped > 0;
}

// "N file(s) would be rewritten and M name(s) would change", with the new GUIDs when asked for.
CString DryRunCounts(const CommandResult& result, bool newGuids)
{
    // With 3 files, 2 names and 5 GUIDs: "3 file(s) would be rewritten, 2 name(s) would change and
    // 5 GUID(s) would be new". Without newGuids the two parts are joined by "and".
    const CString files =
        CString::FromNumber(result.stats.filesRewritten) + u" file(s) would be rewritten";
    const CString names = CString::FromNumber(result.stats.namesChanged) + u" name(s) would change";
    if (!newGuids)
    {
        return files + u" and " + names;
    }
    return files + u", " + names + u" and " + CString::FromNumber(result.guids.guidsRenewed) +
           u" GUID(s) would be new";
}

// The tests run from the strongest outcome to the weakest, and the first that holds decides: not
// run, interrupted, rename failures, GUID failures. A run stopped after 2 failed files therefore
// answers 130, not 1.
int ExitStatus(const CommandResult& result, const TerminalHost& host, bool dryRun)
{
    if (result.outcome != CommandOutcome::Ran)
    {
        return NotRunStatus(result, host);
    }
    const RunStats& stats = result.stats;
    // The rename and the GUID renewal each record a stop of their own; either one makes the run
    // interrupted.
    if (stats.stopped || result.guids.stopped)
    {
        ShowCliError(u"interrupted: " + CString::FromNumber(stats.filesRewritten) + u" file(s) " +
                     (dryRun ? u"would be " : u"") + u"rewritten and " +
                     CString::FromNumber(stats.namesChanged) + u" name(s) " +
                     (dryRun ? u"would change" : u"changed") +
                     u" before the stop; every file holds its old or its new content in full, "
                     u"and folders not finished keep their names. Run the command again on "
                     u"the folder to finish.");
        return kExitInterrupted;
    }
    // A name that could not change or a folder that could not be entered leaves the project
    // half renamed: that is no success either.
    if (AnyFailure(stats))
    {
        ShowCliError(CString::FromNumber(stats.failures) +
                     u" file(s) could not be read or written, " +
                     CString::FromNumber(stats.renameFailures) + u" name(s) could not change and " +
                     CString::FromNumber(stats.foldersSkipped) +
                     u" folder(s) could not be entered; see the messages above");
        return kExitSomeFailed;
    }
    // Reached only when the rename itself had no failure, so the message can speak of the GUIDs
    // alone.
    if (result.guids.failures > 0)
    {
        ShowCliError(u"the new GUIDs were not given: " +
                     CString::FromNumber(result.guids.failures) +
                     u" file(s) could not be read or written; see the messages above");
        return kExitSomeFailed;
    }
    return kExitDone;
}

// What became of an unmade copy's folder, for the message that says the copy was not made.
CString UnfinishedCopyText(const CopyResult& result)
{
    // An empty leftBehind means that no folder remains; otherwise it holds the path the user has
    // to remove. Both texts start with a comma because they continue the caller's sentence.
    if (result.leftBehind.IsEmpty())
    {
        return u", and its unfinished folder was removed";
    }
    return u", and its unfinished folder could not be removed: remove " + result.leftBehind +
           u" by hand";
}

// Counterpart of ExitStatus for a run into a copy. Here a failure means that the copy does not
// exist, not that a project is half renamed, so the messages tell what became of the copy's folder
// and that the source folder is unchanged.
int CopyExitStatus(const CopyResult& result, const TerminalHost& host, const Arguments& arguments,
                   const CString& folder)
{
    const CommandResult& command = result.command;
    if (command.outcome != CommandOutcome::Ran)
    {
        return NotRunStatus(command, host);
    }
    const RunStats& stats = command.stats;
    // A copy run has three stages that can be stopped: copying, renaming and renewing GUIDs.
    const bool stopped = result.copy.stopped || stats.stopped || command.guids.stopped;
    // Settled before result.made is looked at: a dry run makes no copy, so the missing copy must
    // not be reported as a failure.
    if (arguments.dryRun)
    {
        if (stopped)
        {
            ShowCliError(u"interrupted; nothing was made.");
            return kExitInterrupted;
        }
        console::Write(console::Stream::Out, u"Dry run: " +
                                                 DryRunCounts(command, arguments.newGuids) +
                                                 u" in the copy; nothing was made.\n");
        return AnyFailure(stats) || command.guids.failures > 0 ? kExitSomeFailed : kExitDone;
    }
    const CString unchanged = u"; " + folder + u" is as it was.";
    if (stopped)
    {
        ShowCliError(u"interrupted: the copy was not made" + UnfinishedCopyText(result) +
                     unchanged);
        return kExitInterrupted;
    }
    if (!result.made)
    {
        CString why;
        // Only the first reason that applies is named, in the order of the stages: copying, then
        // renaming, and the GUIDs as what remains.
        if (result.copy.failures > 0)
        {
            why = u"not everything could be copied";
        }
        else if (AnyFailure(stats))
        {
            why = CString::FromNumber(stats.failures) + u" file(s) could not be read or written, " +
                  CString::FromNumber(stats.renameFailures) + u" name(s) could not change and " +
                  CString::FromNumber(stats.foldersSkipped) + u" folder(s) could not be entered";
        }
        else
        {
            why = u"the new GUIDs could not be given";
        }
        ShowCliError(u"the copy was not made: " + why + u" (see the messages above)" +
                     UnfinishedCopyText(result) + unchanged);
        return kExitSomeFailed;
    }
    return kExitDone;
}

} // namespace

int RunQuorvel(const std::vector<CString>& args)
{
    Arguments arguments;
    CString error;
    if (!ParseArguments(args, arguments, error))
    {
        ShowCliError(error + u"\nTry 'quorvel --help'.");
        return kExitRefused;
    }
    if (arguments.action == Arguments::Action::Help)
    {
        console::Write(console::Stream::Out, UsageText());
        return kExitDone;
    }
    if (arguments.action == Arguments::Action::Version)
    {
        console::Write(console::Stream::Out, CString::FromUtf8(CliVersionText()));
        return kExitDone;
    }

    // The undo and check commands return before any fields or request are built, so none of the
    // rename settings below reach them, apart from the code page handed to the check.
    if (arguments.action == Arguments::Action::UndoList)
    {
        return ListUndoableRuns();
    }
    if (arguments.action == Arguments::Action::Undo)
    {
        return RunUndoCommand(arguments, FullFolderPath(arguments.folder));
    }
    if (arguments.action == Arguments::Action::Check)
    {
        return RunCheckCommand(FullFolderPath(arguments.folder), arguments.codePage);
    }

    CommandFields fields;
    // Must be set before oldText, whose default is taken from this path. Resolving it first lets
    // "." yield a real folder name to search for.
    fields.folderPath = FullFolderPath(arguments.folder);
    // The folder's own name, as the window proposes it.
    fields.oldText = arguments.hasOldText ? arguments.oldText : FolderName(fields.folderPath);
    fields.newText = arguments.newText;
    // The first two switches are inverted, since the command line names the exception: noNames
    // clears m_bRenameNames and matchCase clears m_bIgnoreCase. The other two carry over directly.
    fields.options.m_bRenameNames = arguments.noNames ? 0 : 1;
    fields.options.m_bIgnoreCase = arguments.matchCase ? 0 : 1;
    fields.options.m_bWholeMatch = arguments.wholeMatch ? 1 : 0;
    fields.options.m_bKeepCase = arguments.keepCase ? 1 : 0;

    const StreamColours colours = ChooseColours(arguments.color);
    RunReporter reporter(arguments.dryRun, console::IsTerminal(console::Stream::Err), colours);
    TerminalHost host(fields, arguments.assumeYes, reporter);
    ProjectRunRequest request;
    request.settings.lineEnds = arguments.lineEnds;
    request.settings.codePage = arguments.codePage;
    request.settings.jobs = arguments.jobs;
    request.settings.dryRun = arguments.dryRun;
    request.settings.newGuids = arguments.newGuids;
    request.journal = !arguments.noJournal;
    request.check = !arguments.noCheck;
    // Without a destination request.copy stays unset and copyAll is not read. The destination only
    // gets its separators converted; it is not entered, so a relative path stays relative here.
    if (arguments.hasCopyTo)
    {
        CopyRequest copy;
        copy.destination = WithSystemSeparators(arguments.copyTo);
        copy.copyAll = arguments.copyAll;
        request.copy = copy;
    }
    if (arguments.assumeYes)
    {
        WatchForInterrupt();
    }
    const ProjectRunResult run = RunProject(host, request, arguments.folder);
    // Ends here without a message or a reference report; the remaining code can rely on the
    // journal not having been refused.
    if (run.journal.refused)
    {
        return kExitRefused;
    }
    const CommandResult& result = run.command;
    if (run.journal.kept && run.journal.changes > 0 && run.journal.size > kLargeJournal)
    {
        console::Write(console::Stream::Out, u"The journal of the run takes " +
                                                 MegabytesText(run.journal.size) + u" in " +
                                                 run.journal.folder + u".\n");
    }
    // The reporter is closed before the warnings and the result messages are written, and only if
    // there was a run to close.
    if (result.outcome == CommandOutcome::Ran)
    {
        reporter.EndOfRun();
    }
    // The same warnings the window shows before its question.
    for (const CString& warning : run.warnings)
    {
        console::Write(console::Stream::Err,
                       Coloured(colours.err, sgr::kYellow, u"quorvel: warning: " + warning) +
                           u"\n");
    }
    int status = kExitDone;
    // The result decides, not the arguments: a copy outcome is present only if the run filled it
    // in.
    if (run.copy)
    {
        status = CopyExitStatus(*run.copy, host, arguments, fields.folderPath);
    }
    else
    {
        // An interrupted dry run is left out because ExitStatus reports its counts in the
        // interruption message.
        if (result.outcome == CommandOutcome::Ran && arguments.dryRun && !result.stats.stopped &&
            !result.guids.stopped)
        {
            console::Write(console::Stream::Out, u"Dry run: " +
                                                     DryRunCounts(result, arguments.newGuids) +
                                                     u"; nothing was changed.\n");
        }
        status = ExitStatus(result, host, arguments.dryRun);
    }
    if (run.references)
    {
        // The report is printed whatever the status is, but it can only turn 0 into 1. A status of
        // 1, 2, 3 or 130 stays, as it already names an earlier problem.
        const bool broke =
            ReportRunReferences(*run.references, arguments.dryRun, run.checkedFolder, colours.err);
        // The run completed, but the project no longer holds together.
        if (broke && status == kExitDone)
        {
            return kExitSomeFailed;
        }
    }
    return status;
}
