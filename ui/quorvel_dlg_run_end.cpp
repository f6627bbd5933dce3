// The end of a run in the window: the summary, built once the check is done (run_summary.h),
// and the window on the project's folder as it is now, so that a second run or an undo starts
// where the project is.
#include "ui/quorvel_dlg.h"

#include "engine/paths/working_folder.h"
#include "engine/run/project_run.h"
#include "engine/run/run_summary.h"

void CQuorvelDlg::EndOfRun(const CommandFields* summaryFields, const ProjectRunResult& run)
{
    if (run.command.outcome != CommandOutcome::Ran)
    {
        return;
    }
    if (summaryFields != nullptr)
    {
        // No caption: the box shows the application's name. No icon, unless the run left
        // something undone: then the warning icon.
        const RunSummary summary = BuildRunSummary(*summaryFields, run);
        MessageBox(summary.text, nullptr, summary.partly ? MB_OK | MB_ICONWARNING : MB_OK);
    }
    const CString folder = run.command.recentEntry;
    if (!folder.IsEmpty() && PathExists(folder))
    {
        TakeFolder(folder);
    }
}
