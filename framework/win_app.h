// CWinApp: the application object, its start-up and exit, its settings and its recent-file list;
// and the framework's global functions (Afx...).
//
// Exactly one object of a CWinApp-derived class exists, usually a global; its constructor makes
// it the current application (AfxGetApp). The entry routine AfxWinMain (called by the wWinMain of
// the quorvel_framework_main library) runs it:
//   InitApplication, then InitInstance; when InitInstance returns FALSE no message loop runs and
//   the result is ExitInstance(); otherwise Run() runs the message loop, then ExitInstance().
//
// Base message map:
//   ID_APP_EXIT                 a close request (WM_CLOSE) to the main window; a dialog takes
//                               it as Cancel
//   ID_FILE_MRU_FILE1 onward    OpenDocumentFile with that entry of the recent-file list; a null
//                               result removes the entry
//   update of ID_FILE_MRU_FILE1 the recent-file list's UpdateMenu (greyed when there is no list)
//   ID_HELP                     OnHelp: the program has no help file, so it says so in a message
//                               box
// A dialog routes the commands it does not handle to this map (see CDialog).
#pragma once

#include "framework/cmd_target.h"
#include "framework/recent_file_list.h"
#include "strings/cstring.h"

#include <windows.h>

#include <memory>

class CDocument; // opaque: this framework has no documents; only compared with null
class CWnd;

class CWinApp : public CCmdTarget
{
public:
    // `appName` null: the executable's file name without its extension.
    explicit CWinApp(LPCWSTR appName = nullptr);
    ~CWinApp() override;

    static const MessageMap* GetThisMessageMap();
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

    // --- Attributes ------------------------------------------------------------------------------

    LPCWSTR m_pszAppName = nullptr;     // the application's name (message-box captions, settings)
    LPCWSTR m_pszRegistryKey = nullptr; // the company part of the settings path; null until set
    CWnd* m_pMainWnd = nullptr;         // the main window, when there is one
    HINSTANCE m_hInstance = nullptr;    // the executable's module
    LPWSTR m_lpCmdLine = nullptr;       // the command line after the program's name
    int m_nCmdShow = SW_SHOWDEFAULT;
    // The recent-file list, from LoadStdProfileSettings on; null before (or with 0 places).
    std::unique_ptr<CRecentFileList> m_pRecentFileList;

    // --- What a derived class overrides ----------------------------------------------------------

    virtual BOOL InitApplication();
    // The framework's per-instance set-up: registers the framework's window classes (the link
    // control "MfcLink") once. Overrides call it before anything else of the framework.
    virtual BOOL InitInstance();
    // Writes the recent-file list to the settings; returns the exit code (the WM_QUIT code when
    // Run ran, else 0).
    virtual int ExitInstance();
    // The message loop, until WM_QUIT; then ExitInstance().
    virtual int Run();
    virtual CWnd* GetMainWnd() { return m_pMainWnd; }
    // Puts `path` in front of the recent-file list (when there is one).
    virtual void AddToRecentFileList(LPCWSTR path);
    // Opens a document; the base has no documents and returns null.
    virtual CDocument* OpenDocumentFile(LPCWSTR path);

    // --- Settings and the recent-file list -------------------------------------------------------

    // From now on settings live in HKEY_CURRENT_USER\Software\<key>\<application name>.
    void SetRegistryKey(LPCWSTR key);
    // Creates the recent-file list with `maxEntries` places and reads it from the settings.
    void LoadStdProfileSettings(UINT maxEntries = 4);

    // Settings: values of the key ...\<application name>\<section>. Without a registry key (see
    // SetRegistryKey) there is no settings store: reads give the default, writes fail.
    CString GetProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue = nullptr);
    // A null `value` removes the value; a null `entry` removes the whole section.
    BOOL WriteProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR value);

    // --- Handlers of the base map (public so that derived maps can name them) --------------------

    void OnAppExit();
    void OnOpenRecentFile(UINT nID);
    void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
    void OnHelp();

private:
    // --- Internals -------------------------------------------------------------------------------

    friend int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);

    // The entry routine's start-up.
    void SetStartupParameters(HINSTANCE instance, LPWSTR commandLine, int show);
    // The settings key of `section` (or of the application when `section` is null).
    CString SectionKey(LPCWSTR section) const;

    CString m_appName;
    CString m_registryKey;
    int m_exitCode = 0;
};

// The current application object, or null.
CWinApp* AfxGetApp();
// Its name, or an empty text when there is no application object.
LPCWSTR AfxGetAppName();
// The application's main window, or null.
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
// The module that holds the application's resources (the executable).
HINSTANCE AfxGetResourceHandle();
// The module that holds the resource `name` of `type`: the resource module.
HINSTANCE AfxFindResourceHandle(LPCWSTR name, LPCWSTR type);
// The framework hosts controls in dialogs without further set-up: nothing to do.
void AfxEnableControlContainer(void* manager = nullptr);
// A string of the string table, or an empty text.
CString AfxLoadString(UINT id);

// A modal message box owned by the main window (its last active popup), captioned with the
// application's name. `type` is used as given. `helpId` is accepted and unused (no help file).
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(const CString& text, UINT type = MB_OK, UINT helpId = 0);

// The window that should own a modal window asked for by `window` (null: the main window): its
// top-level window's last active popup. Null when there is none.
HWND AfxGetSafeOwner(CWnd* window);

// The framework's entry routine, called by wWinMain.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);
