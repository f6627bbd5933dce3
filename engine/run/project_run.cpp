#include "engine/run/project_run.h"

#include "engine/check/project_files.h"
#include "engine/content/extensions.h"
#include "engine/journal/run_journal.h"
#include "engine/paths/paths.h"
#include "engine/run/run_warnings.h"

namespace
{

// The host as the rename command sees it, its observer behind the watch of the run's warnings.
class WatchedHost : public ProjectRunHost
{
public:
    WatchedHost(ProjectRunHost& host, RenameObserver& watch) : m_host(host), m_watch(watch) {}

    CommandFields ReadFields() override { return m_host.ReadFields(); }
    Answer Ask(const CString& question, const CString& caption) override
    {
        return m_host.Ask(question, caption);
    }
    void ShowInformation(const CString& text) override { m_host.ShowInformation(text); }
    void ShowSummary(const CommandFields& fields, const std::vector<RunFailure>& failures) override
    {
        m_host.ShowSummary(fields, failures);
    }
    void ShowError(const CString& text) override { m_host.ShowError(text); }
    void AddToRecentFileList(const CString& path) override { m_host.AddToRecentFileList(path); }
    RenameObserver& Observer() override { return m_watch; }
    bool RunWithoutJournal(const CString& error) override
    {
        return m_host.RunWithoutJournal(error);
    }

private:
    ProjectRunHost& m_host;
    RenameObserver& m_watch;
};

bool Stopped(const CommandResult& result)
{
    return result.stats.stopped || result.guids.stopped;
}

ProjectRunResult RunCopy(ProjectRunHost& host, const ProjectRunRequest& request)
{
    ProjectRunResult result;
    CopyRequest copy = *request.copy;
    // The copy is checked against the project: references it broke are the run's.
    std::optional<RunReferences> references;
    if (request.check)
    {
        references.emplace(request.settings.dryRun);
        copy.references = &*references;
    }
    RunWarningWatch watch(host.Observer(), host.ReadFields(), false);
    WatchedHost watched(host, watch);
    result.copy = RunCopyCommand(watched, request.settings, copy);
    result.command = result.copy->command;
    const bool stopped = result.copy->copy.stopped || Stopped(result.command);
    // A copy an earlier run made and this one only named was not walked: nothing to check.
    const bool checked =
        !result.copy->finishedEarlier &&
        (request.settings.dryRun ? result.command.outcome == CommandOutcome::Ran && !stopped
                                 : result.copy->made);
    if (references && checked)
    {
        SystemProjectFiles files;
        result.references = references->Finish(files, CheckThreads(request.settings.jobs));
        result.checkedFolder = result.copy->copyPath;
    }
    if (result.command.outcome == CommandOutcome::Ran)
    {
        result.warnings = watch.Warnings(request.settings.dryRun,
                                         result.references ? &*result.references : nullptr);
    }
    return result;
}

// Starts the run's journal; false when the run must not go on without one.
bool StartJournal(ProjectRunHost& host, RunJournal& journal, JournalOutcome& outcome)
{
    const CommandFields fields = host.ReadFields();
    CString home;
    if (JournalHome(home, outcome.error, true) &&
        journal.Start(home, fields.folderPath, fields.oldText, fields.newText, outcome.error))
    {
        outcome.kept = true;
        return true;
    }
    outcome.refused = !host.RunWithoutJournal(outcome.error);
    return !outcome.refused;
}

void EndJournal(RunJournal& journal, bool ran, JournalOutcome& outcome)
{
    if (!ran)
    {
        journal.Discard();
        outcome.kept = false;
        return;
    }
    journal.Finish();
    outcome.folder = journal.Folder();
    outcome.size = journal.Size();
    outcome.changes = journal.Changes();
}

} // namespace

ProjectRunResult RunProject(ProjectRunHost& host, const ProjectRunRequest& request,
                            const CString& folderArgument)
{
    EnsureExtensionList(); // whichever host runs, its files' contents are rewritten
    if (request.copy)
    {
        return RunCopy(host, request);
    }
    ProjectRunResult result;
    RunSettings settings = request.settings;
    RunJournal journal;
    if (request.journal && !settings.dryRun)
    {
        if (!StartJournal(host, journal, result.journal))
        {
            result.command.outcome = CommandOutcome::Refused;
            return result;
        }
        if (result.journal.kept)
        {
            settings.journal = &journal;
        }
    }
    // The check of the run reads nothing the run does not read anyway (run_references.h).
    std::optional<RunReferences> references;
    if (request.check)
    {
        references.emplace(settings.dryRun);
    }
    // The solutions above the folder are read before the run changes anything.
    RunWarningWatch watch(host.Observer(), host.ReadFields(), true);
    WatchedHost watched(host, watch);
    result.command = RunRenameCommand(watched, settings, references ? &*references : nullptr);
    if (result.journal.kept)
    {
        EndJournal(journal, result.command.outcome == CommandOutcome::Ran, result.journal);
    }
    // A run that was stopped part way is finished by running it again; it is checked then.
    if (references && result.command.outcome == CommandOutcome::Ran &&
        !result.command.stats.stopped)
    {
        SystemProjectFiles files;
        result.references = references->Finish(files, CheckThreads(settings.jobs));
        // After a real run that gave the folder a new name, a later check needs that name.
        const CString& recent = result.command.recentEntry;
        const CString folder = host.ReadFields().folderPath;
        const bool renamed = !recent.IsEmpty() && FolderName(recent) != FolderName(folder);
        result.checkedFolder = renamed ? recent : folderArgument;
    }
    if (result.command.outcome == CommandOutcome::Ran)
    {
        result.warnings =
            watch.Warnings(settings.dryRun, result.references ? &*result.references : nullptr);
    }
    return result;
}
