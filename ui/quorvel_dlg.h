// CQuorvelDlg: the program's main window, a dialog that holds every setting of a run.
//
// Its operations live in four files: quorvel_dlg.cpp (fields, data exchange, start-up, the
// folder picker, the open-folder message, the rename command with its dry run, preview and
// progress window, and Keep Each Occurrence's Case), quorvel_dlg_run_end.cpp (the summary of a
// run and the window following the project), quorvel_dlg_undo.cpp (Undo Last Rename) and
// quorvel_dlg_chrome.cpp (the window's chrome: system-menu About item, icons, minimised
// painting, menu upkeep and the About box).
#pragma once

#include "engine/command/rename_command.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/menu.h"
#include "strings/cstring.h"

class CCmdUI;
class CRunProgressDlg;

#include <windows.h>

struct CommandFields;
struct ProjectRunResult;

class CQuorvelDlg : public CDialogEx
{
public:
    explicit CQuorvelDlg(CWnd* pParent = nullptr);
    ~CQuorvelDlg() override;

    static const MessageMap* GetThisMessageMap();
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

    // Fields, in declaration order.
    HICON m_hIcon = nullptr;
    CString m_strOldName;        // IDC_OLD_NAME: the text to replace
    CEdit m_editOldName;         // IDC_OLD_NAME
    CStatic m_staticFolder;      // IDC_FOLDER
    CString m_strParentFolder;   // IDC_FOLDER: the folder that holds the project folder
    CEdit m_editNewName;         // IDC_NEW_NAME
    CString m_strNewName;        // IDC_NEW_NAME: the replacement
    CString m_strFolderPath;     // the project folder's full path; bound to no control
    BOOL m_bRenameNames = TRUE;  // IDC_RENAME_NAMES
    BOOL m_bIgnoreCase = TRUE;   // IDC_CASE, captioned "Ignore case"
    BOOL m_bWholeMatch = FALSE;  // IDC_WHOLE, captioned "Whole word only"
    CComboBox m_comboExtensions; // IDC_EXTENSIONS: shows the extension list
    // File > Keep Each Occurrence's Case: each occurrence gets the new text in its own case
    // style (DEMO_H becomes SHOP_H). Remembered in the settings beside the recent list.
    BOOL m_bKeepCase = FALSE;

    // The folder picker: the chosen folder's full path, or an empty text when cancelled.
    CString PickFolder();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    // Closing the window while a run goes on asks to stop the run first; the window closes once
    // it has stopped.
    void OnCancel() override;

    // quorvel_dlg.cpp
    void OnOkCommand();
    // File > Preview Changes...: the dry run's listing; its Rename... goes on as OK does.
    void OnPreviewChanges();
    void OnKeepCase();
    void OnUpdateKeepCase(CCmdUI* pCmdUI);
    // The wait cursor over the window while a run goes on.
    LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);
    void OnSelectPath();
    LRESULT OnOpenFolderMessage(WPARAM wParam, LPARAM lParam);
    // A folder is taken (from the picker or the recent list): its path, its name as the old
    // text, its parent in the label; the controls show the fields, and the focus goes to the
    // new text, which the user types next.
    void TakeFolder(const CString& path);
    // OK and Preview Changes...: the checks, the dry run (and with `preview` its listing), the
    // question with what the dry run found, the run and its summary. Every run goes on a thread
    // of its own behind the progress window.
    void RenameCommand(bool preview);
    // After a refusal: the focus in the field at fault, its text selected.
    void FocusFieldAtFault(Refusal refusal);

    // quorvel_dlg_run_end.cpp
    // After a run: its summary (when the run asked for one), then the window on the project's
    // folder as it is now.
    void EndOfRun(const CommandFields* summaryFields, const ProjectRunResult& run);

    // quorvel_dlg_undo.cpp
    void OnUndoLastRename();
    void OnUpdateUndoLastRename(CCmdUI* pCmdUI);

    // quorvel_dlg_chrome.cpp
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnAppAbout();
    // Brings every item of the popup, and of its sub-menus, up to date through the command
    // routing, with the dialog as the target.
    void UpdateMenuItems(CMenu* pMenu);
    // Steps of OnInitDialog that belong to the chrome: the About item of the system menu, and
    // the window's large and small icon.
    void AddAboutItemToSystemMenu();
    void SetWindowIcons();

private:
    CRunProgressDlg* m_running = nullptr; // the progress window of the run going on, if any
    bool m_closeAfterRun = false;         // the window was closed during the run
};

// Where the minimised window draws its icon along one axis: centred in the client area with
// (client - icon + 1) / 2, the division truncating toward zero (a 20-pixel client and a 32-pixel
// icon give -5, not -6).
int MinimisedIconOffset(int clientExtent, int iconExtent);
