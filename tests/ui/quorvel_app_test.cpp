// The application object in-process: its start-up with the real registry of the test prefix,
// the recent-folder list read at start and written at exit, and the routing of the menu's Exit
// and recent entries from the real main dialog to the application and back.
#include "tests/support/folder_chooser_driver.h"
#include "tests/support/message_box_hook.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/dialog_fixture.h"
#include "tests/ui/timed_steps.h"

#include <filesystem>
#include <optional>
#include <vector>

using testing_support::FolderChooserDriver;
using testing_support::MessageBoxHook;
using testing_support::TempFolder;
using testing_support::ToCString;
using namespace ui_testing;

CQuorvelApp theApp;

namespace
{

// This program's settings key, HKEY_CURRENT_USER\Software\Quorvel Dialog Demo\<test program>,
// removed before and after each test that uses it.
class SettingsKey
{
public:
    SettingsKey() { Remove(); }
    ~SettingsKey() { Remove(); }
    SettingsKey(const SettingsKey&) = delete;
    SettingsKey& operator=(const SettingsKey&) = delete;

    static CString Path()
    {
        return CString(u"Software\\Quorvel Dialog Demo\\") + CString(AfxGetAppName());
    }
    static CString RecentPath() { return Path() + u"\\Recent File List"; }

    void Write(const wchar_t* name, const CString& value)
    {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, RecentPath().Wide(), 0, nullptr, 0,
                                    KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.Wide()),
                         static_cast<DWORD>((value.GetLength() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
    }
    std::optional<CString> Read(const wchar_t* name) const
    {
        wchar_t buffer[1024] = {};
        DWORD size = sizeof(buffer);
        if (::RegGetValueW(HKEY_CURRENT_USER, RecentPath().Wide(), name, RRF_RT_REG_SZ, nullptr,
                           buffer, &size) != ERROR_SUCCESS)
        {
            return std::nullopt;
        }
        return CString(buffer);
    }

private:
    static void Remove() { ::RegDeleteTreeW(HKEY_CURRENT_USER, Path().Wide()); }
};

struct MenuItem
{
    UINT id;
    CString text;
};

// The File popup of the dialog's menu after the dialog has brought it up to date, as it does
// each time the popup opens.
std::vector<MenuItem> OpenFileMenu(HWND dialog)
{
    HMENU file = ::GetSubMenu(::GetMenu(dialog), 0);
    ::SendMessageW(dialog, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), MAKELPARAM(0, 0));
    std::vector<MenuItem> items;
    for (int i = 0; i < ::GetMenuItemCount(file); ++i)
    {
        wchar_t text[512] = {};
        ::GetMenuStringW(file, static_cast<UINT>(i), text, 512, MF_BYPOSITION);
        items.push_back({::GetMenuItemID(file, i), CString(text)});
    }
    return items;
}

bool ShownAndIdle(HWND dialog)
{
    return dialog != nullptr && ::IsWindowVisible(dialog) &&
           testing_support::FindFolderChooser() == nullptr;
}

HWND MainWindow()
{
    return AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
}

} // namespace

TEST(QuorvelApp, RecentEntriesChosenFromTheMenuReachTheDialogAndStayInTheList)
{
    TempFolder temp;
    std::filesystem::create_directories(temp / "Work" / "MyApp");
    const CString picked = ToCString(temp / "Work" / "MyApp");
    const CString gone = ToCString(temp / "Gone" / "Demo");
    const CString other = u"D:\\Other\\Beta";
    RecentList list({gone, other, picked});
    FolderChooserDriver chooser;
    chooser.ThenChoose(picked);
    OpenDialog open(chooser);
    ASSERT_TRUE(open.Created());
    HWND dialog = open.Window();

    // The entries stand in the File menu (after Select Path, Undo Last Rename and a separator),
    // newest first, on the commands 57616 onward.
    const std::vector<MenuItem> items = OpenFileMenu(dialog);
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[5].id, static_cast<UINT>(ID_FILE_MRU_FILE1));
    EXPECT_EQ(items[5].text, u"&1 " + picked);
    EXPECT_EQ(items[6].id, static_cast<UINT>(ID_FILE_MRU_FILE1 + 1));
    EXPECT_EQ(items[7].id, static_cast<UINT>(ID_FILE_MRU_FILE1 + 2));
    EXPECT_EQ(items[7].text, u"&3 " + gone);

    // Choosing one sends the folder back to the dialog; a folder that is gone is taken all the
    // same. The label shows the chosen folder's parent, the focus is in the new text, and the
    // list keeps its order.
    struct Case
    {
        int item;
        CString oldName;
        CString folderPath;
        CString label;
    };
    const Case cases[] = {{6, u"Beta", other, u"D:\\Other"},
                          {7, u"Demo", gone, ToCString(temp / "Gone")},
                          {5, u"MyApp", picked, ToCString(temp / "Work")}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.folderPath.ToUtf8());
        ::SetFocus(::GetDlgItem(dialog, IDOK));
        Command(dialog, items[static_cast<size_t>(c.item)].id);
        EXPECT_EQ(ControlText(dialog, IDC_OLD_NAME), c.oldName);
        EXPECT_EQ(open.Dialog().m_strFolderPath, c.folderPath);
        EXPECT_EQ(ControlText(dialog, IDC_FOLDER), c.label);
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog, IDC_NEW_NAME));
        EXPECT_EQ(list.Entries(), (std::vector<CString>{picked, other, gone}));
    }
    // An unused place does nothing.
    Command(dialog, ID_FILE_MRU_FILE4);
    EXPECT_EQ(open.Dialog().m_strFolderPath, picked);

    // The application's side, called directly: never null, whatever the path.
    EXPECT_EQ(theApp.OpenDocumentFile(L"E:\\Direct\\Call"), reinterpret_cast<CDocument*>(1));
    EXPECT_EQ(open.Dialog().m_strFolderPath, CString(u"E:\\Direct\\Call"));
    EXPECT_EQ(theApp.OpenDocumentFile(L""), reinterpret_cast<CDocument*>(1));
    EXPECT_EQ(open.Dialog().m_strFolderPath, CString(u"E:\\Direct\\Call"));
    EXPECT_EQ(chooser.Count(), 1);
}

TEST(QuorvelApp, ExitCancelEscAndTheCloseBoxEndTheModalDialogAndOkDoesNot)
{
    PrepareFramework();
    struct Case
    {
        const char* name;
        std::function<void(HWND)> end;
    };
    const Case cases[] = {
        {"File > Exit", [](HWND d) { ::PostMessageW(d, WM_COMMAND, ID_APP_EXIT, 0); }},
        {"Cancel", [](HWND d) { ::PostMessageW(::GetDlgItem(d, IDCANCEL), BM_CLICK, 0, 0); }},
        {"close box", [](HWND d) { ::PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Esc",
         [](HWND d) {
             ::SetFocus(::GetDlgItem(d, IDC_NEW_NAME));
             ::PostMessageW(::GetDlgItem(d, IDC_NEW_NAME), WM_KEYDOWN, VK_ESCAPE, 0);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CQuorvelDlg dialog;
        MainWindowScope main(dialog);
        FolderChooserDriver chooser;
        MessageBoxHook boxes(IDOK);
        bool stillOpenAfterOk = false;
        TimedSteps steps;
        steps.Then([&] { return ShownAndIdle(dialog.GetSafeHwnd()); }).Then([&] {
            // OK with no folder taken says so and leaves the dialog open.
            Click(dialog.GetSafeHwnd(), IDOK);
            stillOpenAfterOk = ::IsWindowVisible(dialog.GetSafeHwnd()) != FALSE;
            c.end(dialog.GetSafeHwnd());
            return true;
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_TRUE(steps.Finished());
        EXPECT_FALSE(steps.TimedOut());
        EXPECT_TRUE(stillOpenAfterOk);
        EXPECT_EQ(chooser.Count(), 1);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes[0].text,
                  CString(u"Choose the project's folder first (File > Select Path)."));
    }
}

TEST(QuorvelApp, HelpGoesToTheFrameworksHelp)
{
    FolderChooserDriver chooser;
    OpenDialog open(chooser);
    MessageBoxHook boxes(IDOK);
    Command(open.Window(), ID_HELP);
    // The program ships no help file: the framework says so.
    EXPECT_EQ(boxes.Count(), 1);
}

TEST(QuorvelApp, StartUpReadsTheListRunsTheDialogAsMainWindowAndExitSavesTheList)
{
    TempFolder temp;
    std::filesystem::create_directories(temp / "Recent" / "Inner");
    const CString recent = ToCString(temp / "Recent");
    const CString gone = ToCString(temp / "Gone");
    SettingsKey settings;
    settings.Write(L"File1", recent);
    settings.Write(L"File2", gone);

    // The chooser opens at the newest entry: the bare name of its subfolder chooses it.
    FolderChooserDriver chooser;
    chooser.ThenChoose(u"Inner");
    HWND dialog = nullptr;
    std::vector<MenuItem> items;
    TimedSteps steps;
    steps.Then([&] { return ShownAndIdle(MainWindow()); }).Then([&] {
        dialog = MainWindow();
        EXPECT_EQ(ControlText(dialog, IDC_OLD_NAME), CString(u"Inner"));
        EXPECT_EQ(ControlText(dialog, IDC_FOLDER), recent);
        EXPECT_EQ(CString(theApp.m_pszRegistryKey), CString(u"Quorvel Dialog Demo"));
        EXPECT_EQ(theApp.m_pRecentFileList->GetSize(), 4);
        items = OpenFileMenu(dialog);
        // A new entry during the run, as a confirmed rename adds it; then File > Exit.
        theApp.AddToRecentFileList(ToCString(temp / "Recent" / "Inner").Wide());
        ::PostMessageW(dialog, WM_COMMAND, ID_APP_EXIT, 0);
        return true;
    });
    EXPECT_EQ(theApp.InitInstance(), FALSE);
    EXPECT_TRUE(steps.Finished());
    EXPECT_FALSE(steps.TimedOut());
    EXPECT_FALSE(::IsWindow(dialog));
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_EQ(chooser.Count(), 1);
    ASSERT_GE(items.size(), 7u);
    EXPECT_EQ(items[5].text, u"&1 " + recent);
    EXPECT_EQ(items[6].text, u"&2 " + gone);

    // Nothing is written before the exit step; then the whole list, newest first.
    EXPECT_EQ(settings.Read(L"File1"), recent);
    EXPECT_EQ(settings.Read(L"File3"), std::nullopt);
    theApp.ExitInstance();
    EXPECT_EQ(settings.Read(L"File1"), ToCString(temp / "Recent" / "Inner"));
    EXPECT_EQ(settings.Read(L"File2"), recent);
    EXPECT_EQ(settings.Read(L"File3"), gone);
    EXPECT_EQ(settings.Read(L"File4"), std::nullopt);
    theApp.m_pRecentFileList.reset();
}
