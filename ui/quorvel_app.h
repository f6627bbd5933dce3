// CQuorvelApp: the application object. It configures the settings and the recent-folder list,
// runs the main dialog as the main window, and forwards a chosen recent folder to that dialog.
#pragma once

#include "framework/win_app.h"

// The company part of the settings path: HKEY_CURRENT_USER\Software\<key>\<application name>.
inline constexpr const wchar_t* kRegistryKey = L"Quorvel Dialog Demo";
// Places of the recent-folder list.
inline constexpr UINT kRecentFolderCount = 4;

class CQuorvelApp : public CWinApp
{
public:
    // No name of its own: the framework takes the executable's file name.
    CQuorvelApp();
    ~CQuorvelApp() override;

    static const MessageMap* GetThisMessageMap();
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

    // Runs the main dialog to its end; always FALSE, so no message loop of the framework runs
    // and its exit step writes the recent-folder list.
    BOOL InitInstance() override;
    // A recent folder was chosen: the main dialog takes it (WMU_OPEN_FOLDER). Never null, so
    // the entry stays in the list where it is.
    CDocument* OpenDocumentFile(LPCWSTR lpszFileName) override;
};
