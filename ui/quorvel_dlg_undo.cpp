// File > Undo Last Rename: the last run the journals hold for the window's project (or, with no
// project chosen, the latest run) taken back, as quorvel --undo takes it back (project_undo.h),
// after a question that names the folder and the two names. The window then moves to the folder
// as it is after the undo, and the recent list records it.
#include "ui/quorvel_dlg.h"

#include "engine/command/rename_command.h"
#include "engine/paths/working_folder.h"
#include "engine/run/project_undo.h"
#include "engine/run/run_summary.h"
#include "framework/cmd_ui.h"
#include "framework/win_app.h"

#include <optional>
#include <vector>

namespace
{

// The journals' runs, and the one an undo on `folder` would take back.
struct UndoCandidates
{
    std::vector<JournalRun> runs;
    UndoChoice choice;
    CString error; // when the journals cannot be found
};

UndoCandidates FindUndo(const CString& folder)
{
    UndoCandidates found;
    CString home;
    if (!JournalHome(home, found.error, false))
    {
        return found;
    }
    found.runs = ListJournals(home);
    found.choice = ChooseUndo(found.runs, folder);
    return found;
}

} // namespace

void CQuorvelDlg::OnUpdateUndoLastRename(CCmdUI* pCmdUI)
{
    const UndoCandidates found = FindUndo(m_strFolderPath);
    pCmdUI->Enable(found.choice.run != nullptr && found.choice.later == nullptr);
}

void CQuorvelDlg::OnUndoLastRename()
{
    const UndoCandidates found = FindUndo(m_strFolderPath);
    if (!found.error.IsEmpty())
    {
        MessageBox(u"No journals can be found: " + found.error, nullptr,
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (found.choice.run == nullptr)
    {
        MessageBox(u"No run on " + m_strFolderPath + u" can be taken back.", nullptr,
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (const JournalRun* later = found.choice.later)
    {
        MessageBox(u"A later run on " + later->folder + u" (now " + later->FolderAfter() +
                       u") stands on this one: take that back first.",
                   nullptr, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const JournalRun& run = *found.choice.run;
    if (MessageBox(BuildUndoQuestion(run), CString(kQuestionCaption).Wide(),
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
    {
        return;
    }
    // What runs on the folder that were cut off left of their temporary files goes first: the
    // undo needs none of them.
    CString home;
    CString error;
    if (JournalHome(home, error, false))
    {
        RemoveCutOffTemporaries(home, run.FolderAfter());
    }
    const UndoOutcome outcome = UndoRun(run, [] { return false; });
    const bool whole = outcome.whole && outcome.journalRemoved;
    MessageBox(BuildUndoSummary(run, outcome), nullptr, whole ? MB_OK : MB_OK | MB_ICONWARNING);
    if (PathExists(outcome.folder))
    {
        if (CWinApp* app = AfxGetApp())
        {
            app->AddToRecentFileList(outcome.folder.Wide());
        }
        TakeFolder(outcome.folder);
    }
}
