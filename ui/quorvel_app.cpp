#include "ui/quorvel_app.h"

#include "res/resource.h"
#include "ui/quorvel_dlg.h"

#include <commctrl.h>

CQuorvelApp::CQuorvelApp() : CWinApp(nullptr) {}

CQuorvelApp::~CQuorvelApp() = default;

const MessageMap* CQuorvelApp::GetThisMessageMap()
{
    using T = CQuorvelApp;
    static constexpr MessageMapEntry entries[] = {
        MapCommand<ID_HELP, &T::OnHelp>(),
    };
    static constexpr MessageMap map{&CWinApp::GetThisMessageMap, entries};
    return &map;
}

BOOL CQuorvelApp::InitInstance()
{
    ::InitCommonControls();
    CWinApp::InitInstance();
    AfxEnableControlContainer();
    SetRegistryKey(kRegistryKey);
    LoadStdProfileSettings(kRecentFolderCount);

    CQuorvelDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    // The dialog object ends here; nothing may reach it through the main window afterwards.
    m_pMainWnd = nullptr;
    return FALSE;
}

CDocument* CQuorvelApp::OpenDocumentFile(LPCWSTR lpszFileName)
{
    // Sent, not posted: the dialog copies the text before this call returns.
    if (CWnd* main = GetMainWnd(); main != nullptr && main->GetSafeHwnd() != nullptr)
    {
        ::SendMessageW(main->GetSafeHwnd(), WMU_OPEN_FOLDER, 0,
                       reinterpret_cast<LPARAM>(lpszFileName));
    }
    // The framework only compares the result with null.
    return reinterpret_cast<CDocument*>(1);
}
