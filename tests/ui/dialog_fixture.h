// Helpers of the main dialog's tests: open the real dialog from the real resources (answering
// the folder chooser it opens at start), and read or set its controls as a user sees them.
#pragma once

#include "res/resource.h"
#include "strings/cstring.h"
#include "tests/support/folder_chooser_driver.h"
#include "ui/quorvel_app.h"
#include "ui/quorvel_dlg.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <vector>

// Readable CString values in test failures.
inline void PrintTo(const CString& text, std::ostream* out)
{
    *out << '"' << text.ToUtf8() << '"';
}

// Each test program has its application object, as the program has.
extern CQuorvelApp theApp;

namespace ui_testing
{

// The application's recent-folder list for one test, kept in memory only (no registry key is
// set, so nothing is read or written).
class RecentList
{
public:
    explicit RecentList(std::initializer_list<CString> newestLast = {})
    {
        theApp.m_pRecentFileList = std::make_unique<CRecentFileList>(4);
        for (const CString& path : newestLast)
        {
            theApp.m_pRecentFileList->Add(path);
        }
    }
    ~RecentList() { theApp.m_pRecentFileList.reset(); }
    RecentList(const RecentList&) = delete;
    RecentList& operator=(const RecentList&) = delete;

    int Count() const { return theApp.m_pRecentFileList->GetEntryCount(); }
    CString operator[](int index) const { return (*theApp.m_pRecentFileList)[index]; }
    // Newest first.
    std::vector<CString> Entries() const
    {
        std::vector<CString> entries;
        for (int i = 0; i < Count(); ++i)
        {
            entries.push_back((*this)[i]);
        }
        return entries;
    }
};

inline CString ControlText(HWND dialog, int id)
{
    wchar_t buffer[1024] = {};
    ::GetDlgItemTextW(dialog, id, buffer, 1024);
    return CString(buffer);
}

inline void SetControlText(HWND dialog, int id, const CString& text)
{
    ::SetDlgItemTextW(dialog, id, text.Wide());
}

inline bool IsChecked(HWND dialog, int id)
{
    return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

inline void SetChecked(HWND dialog, int id, bool checked)
{
    ::CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

// The combo box's entries in the order it lists them.
inline std::vector<CString> ComboEntries(HWND combo)
{
    std::vector<CString> entries;
    const int count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
    {
        wchar_t text[256] = {};
        ::SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        entries.emplace_back(text);
    }
    return entries;
}

// Presses a button of the dialog as a click does: the dialog gets its WM_COMMAND.
inline void Click(HWND dialog, int id)
{
    ::SendMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// A menu command, as the menu sends it.
inline void Command(HWND dialog, UINT id)
{
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

// What the program's start-up prepares before its dialog: the common controls and the
// framework's window classes (the link control). Safe to call again.
inline void PrepareFramework()
{
    ::InitCommonControls();
    AfxGetApp()->CWinApp::InitInstance();
}

// Makes the dialog the application's main window for the scope, as the program does.
class MainWindowScope
{
public:
    explicit MainWindowScope(CWnd& window) : m_previous(AfxGetApp()->m_pMainWnd)
    {
        AfxGetApp()->m_pMainWnd = &window;
    }
    ~MainWindowScope() { AfxGetApp()->m_pMainWnd = m_previous; }
    MainWindowScope(const MainWindowScope&) = delete;
    MainWindowScope& operator=(const MainWindowScope&) = delete;

private:
    CWnd* m_previous;
};

// A modeless main dialog, its start-up chooser answered by `chooser` (which must be live while
// the dialog is created). The window is shown, the application's main window, and destroyed
// with the object.
class OpenDialog
{
public:
    explicit OpenDialog(testing_support::FolderChooserDriver& chooser) : m_main(m_dialog)
    {
        PrepareFramework();
        const int before = chooser.Count();
        m_created = m_dialog.Create(nullptr) != FALSE;
        m_startChoosers = chooser.Count() - before;
    }

    bool Created() const { return m_created; }
    // How many choosers opened while the dialog was created.
    int StartChoosers() const { return m_startChoosers; }
    CQuorvelDlg& Dialog() { return m_dialog; }
    HWND Window() const { return m_dialog.GetSafeHwnd(); }

private:
    CQuorvelDlg m_dialog;
    MainWindowScope m_main;
    bool m_created = false;
    int m_startChoosers = 0;
};

// The dialog on a folder (as from the recent list; empty: none taken), with the texts typed.
class DialogAt
{
public:
    DialogAt(const CString& folder, const CString& oldName, const CString& newName)
        : m_open(m_chooser)
    {
        if (!folder.IsEmpty())
        {
            ::SendMessageW(m_open.Window(), WMU_OPEN_FOLDER, 0,
                           reinterpret_cast<LPARAM>(folder.Wide()));
        }
        SetControlText(m_open.Window(), IDC_OLD_NAME, oldName);
        SetControlText(m_open.Window(), IDC_NEW_NAME, newName);
    }
    HWND Window() const { return m_open.Window(); }
    CQuorvelDlg& Dialog() { return m_open.Dialog(); }
    void PressOk() { Click(Window(), IDOK); }

private:
    testing_support::FolderChooserDriver m_chooser;
    OpenDialog m_open;
};

} // namespace ui_testing
