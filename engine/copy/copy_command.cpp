// The copy command's entry point: the rename command's checks, DEST's, the question, then the
// copy or its dry run; and the texts and paths the command names.
#include "engine/copy/copy_command.h"

#include "engine/copy/copy_run.h"
#include "engine/paths/paths.h"
#include "engine/text/project_code_page.h"

#include <optional>

namespace copy_detail
{

// Returns false in every case, so that a check can end with `return Refuse(...)` and its caller
// stops there. Finish uses it too, when the last steps of an earlier run's whole copy fail.
bool CopyRun::Refuse(const CString& message)
{
    m_host.ShowError(message);
    m_result.command.outcome = CommandOutcome::Refused;
    m_result.command.refusal = Refusal::CopyDestination;
    return false;
}

// Anything but Yes ends the run as NotConfirmed, which is not a refusal: `refusal` is left
// untouched.
bool CopyRun::Confirmed()
{
    if (m_host.Ask(BuildCopyQuestion(m_fields, m_destination), kQuestionCaption) == Answer::Yes)
    {
        return true;
    }
    m_result.command.outcome = CommandOutcome::NotConfirmed;
    return false;
}

} // namespace copy_detail

// Without the stripping, the suffix would name an entry inside DEST: "/work/New/" gives
// "/work/New.quorvel-copy", not "/work/New/.quorvel-copy".
CString UnfinishedCopyPath(const CString& destination)
{
    return StripTrailingSeparators(destination) + kUnfinishedCopySuffix;
}

CString WholeCopyPath(const CString& destination)
{
    return StripTrailingSeparators(destination) + kWholeCopySuffix;
}

CString BuildCopyQuestion(const CommandFields& fields, const CString& destination)
{
    return u"Do you Confirm to Copy\nthe Project: '" + fields.oldText + u"'\nin Directory: " +
           fields.folderPath + u"\nto the New Directory: " + destination +
           u"\nwith the New Name: '" + fields.newText + u"' ?";
}

CString BuildCopySummary(const CommandFields& fields, const CString& destination)
{
    return u"Project Copied:\n" + fields.folderPath + u"\nto " + destination + u"\nNew Name = " +
           fields.newText + u"\nOld Name = " + fields.oldText;
}

CopyResult RunCopyCommand(RenameCommandHost& host, RunSettings settings, const CopyRequest& request)
{
    const CommandFields fields = host.ReadFields();
    CopyResult refused;
    CString spelled;
    if (std::optional<CommandResult> refusal = CheckCommandFields(host, fields, spelled))
    {
        refused.command = *refusal;
        return refused;
    }
    // Comes before CopyRun is built, because the run keeps its own const copy of the settings and
    // a later change would not reach it.
    TakeProjectCodePage(settings, fields.folderPath, host.Observer());
    copy_detail::CopyRun run(host, settings, request, fields);
    // The destination is checked first because the question shows the full path that
    // CheckDestination works out. A dry run skips the question, and either step that says no has
    // already put its outcome in the result.
    if (!run.CheckDestination() || (!settings.dryRun && !run.Confirmed()))
    {
        return run.Result();
    }
    if (settings.dryRun)
    {
        run.DryRun();
    }
    else
    {
        run.MakeCopy();
    }
    return run.Result();
}
