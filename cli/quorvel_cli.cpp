#include "cli/quorvel_cli.h"

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/run_reporter.h"
#include "cli/terminal_host.h"
#include "cli/version.h"
#include "engine/extensions.h"
#include "engine/paths.h"
#include "engine/rename_command.h"
#include "engine/working_folder.h"
#include "os/os.h"

#include <string>

namespace
{

// The folder as a full path. A folder that can be entered is spelled as the system reports it
// once entered, so "." and ".." name real folders; any other path is kept as given, for the
// refusal to quote.
CString FullFolderPath(CString given)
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
    if (given.IsEmpty())
    {
        return given;
    }
    WorkingFolderScope scope;
    CString full;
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
    default:
        return u"the input was refused";
    }
}

int ExitStatus(const CommandResult& result, const TerminalHost& host, bool dryRun)
{
    switch (result.outcome)
    {
    case CommandOutcome::RefusedSilently:
        ShowCliError(RefusalText(result.refusal) + u"; nothing was changed");
        return kExitRefused;
    case CommandOutcome::Refused:
        return kExitRefused;
    case CommandOutcome::NotConfirmed:
        if (host.CouldNotAsk())
        {
            return kExitRefused;
        }
        console::Write(console::Stream::Err, u"Not confirmed; nothing was changed.\n");
        return kExitNotConfirmed;
    case CommandOutcome::Ran:
        break;
    }
    const RunStats& stats = result.stats;
    if (stats.stopped)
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
    if (stats.failures > 0 || stats.renameFailures > 0 || stats.foldersSkipped > 0)
    {
        ShowCliError(CString::FromNumber(stats.failures) +
                     u" file(s) could not be read or written, " +
                     CString::FromNumber(stats.renameFailures) + u" name(s) could not change and " +
                     CString::FromNumber(stats.foldersSkipped) +
                     u" folder(s) could not be entered; see the messages above");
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

    FillExtensionList();

    CommandFields fields;
    fields.folderPath = FullFolderPath(arguments.folder);
    // The folder's own name, as the window proposes it.
    fields.oldText = arguments.hasOldText ? arguments.oldText : FolderName(fields.folderPath);
    fields.newText = arguments.newText;
    fields.options.m_bRenameNames = arguments.noNames ? 0 : 1;
    fields.options.m_bIgnoreCase = arguments.matchCase ? 0 : 1;
    fields.options.m_bWholeMatch = arguments.wholeMatch ? 1 : 0;

    RunReporter reporter(arguments.dryRun, console::IsTerminal(console::Stream::Err));
    TerminalHost host(fields, arguments.assumeYes, reporter);
    RunSettings settings;
    settings.lineEnds = arguments.lineEnds;
    settings.codePage = arguments.codePage;
    settings.dryRun = arguments.dryRun;
    const CommandResult result = RunRenameCommand(host, settings);
    if (result.outcome == CommandOutcome::Ran)
    {
        reporter.EndOfRun();
    }

    if (result.outcome == CommandOutcome::Ran && arguments.dryRun && !result.stats.stopped)
    {
        console::Write(console::Stream::Out, u"Dry run: " +
                                                 CString::FromNumber(result.stats.filesRewritten) +
                                                 u" file(s) would be rewritten and " +
                                                 CString::FromNumber(result.stats.namesChanged) +
                                                 u" name(s) would change; nothing was changed.\n");
    }
    return ExitStatus(result, host, arguments.dryRun);
}
