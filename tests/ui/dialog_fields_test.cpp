// The main dialog on its real template: what it shows at start, what taking a folder does to
// its fields and controls (through the real folder chooser and through WMU_OPEN_FOLDER), and
// where the chooser opens.
#include "engine/content/extensions.h"
#include "tests/support/folder_chooser_driver.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/dialog_fixture.h"

#include <filesystem>

using testing_support::FolderChooserDriver;
using testing_support::TempFolder;
using testing_support::ToCString;
using namespace ui_testing;

CQuorvelApp theApp;

namespace
{

// The entries of the extension table, without the empty one that ends it.
constexpr int kExtensions = static_cast<int>(std::size(ExtensionTable)) - 1;

struct Shown
{
    CString oldName;
    CString folderLabel;
    CString newName;
    bool renameNames;
    bool ignoreCase;
    bool wholeMatch;
};

Shown ShownBy(HWND dialog)
{
    return {ControlText(dialog, IDC_OLD_NAME), ControlText(dialog, IDC_FOLDER),
            ControlText(dialog, IDC_NEW_NAME), IsChecked(dialog, IDC_RENAME_NAMES),
            IsChecked(dialog, IDC_CASE),       IsChecked(dialog, IDC_WHOLE)};
}

void ExpectShown(HWND dialog, const Shown& wanted)
{
    const Shown shown = ShownBy(dialog);
    EXPECT_EQ(shown.oldName, wanted.oldName);
    EXPECT_EQ(shown.folderLabel, wanted.folderLabel);
    EXPECT_EQ(shown.newName, wanted.newName);
    EXPECT_EQ(shown.renameNames, wanted.renameNames);
    EXPECT_EQ(shown.ignoreCase, wanted.ignoreCase);
    EXPECT_EQ(shown.wholeMatch, wanted.wholeMatch);
}

LRESULT OpenFolder(HWND dialog, const wchar_t* path)
{
    return ::SendMessageW(dialog, WMU_OPEN_FOLDER, 0, reinterpret_cast<LPARAM>(path));
}

} // namespace

TEST(MainDialog, StartsWithTheChooserBeforeItIsShownThenTheDefaults)
{
    // The dialog is the main window, and its window exists (subclassed) before its
    // initialisation runs the chooser.
    HWND dialogWhileChoosing = nullptr;
    bool visibleWhileChoosing = true;
    FolderChooserDriver chooser([&](HWND window) {
        dialogWhileChoosing = AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
        visibleWhileChoosing = ::IsWindowVisible(dialogWhileChoosing) != FALSE;
        testing_support::CancelFolderChooser(window);
    });
    {
        OpenDialog open(chooser);
        ASSERT_TRUE(open.Created());
        EXPECT_EQ(open.StartChoosers(), 1);
        EXPECT_EQ(dialogWhileChoosing, open.Window());
        EXPECT_FALSE(visibleWhileChoosing);
        EXPECT_TRUE(::IsWindowVisible(open.Window()));

        // Cancelled at start: empty edits, an empty label (not the template's "-"), defaults.
        ExpectShown(open.Window(), {u"", u"", u"", true, true, false});
        CQuorvelDlg& dialog = open.Dialog();
        EXPECT_EQ(dialog.m_strFolderPath, CString());
        EXPECT_NE(dialog.m_hIcon, nullptr);
        EXPECT_EQ(dialog.m_editOldName.GetSafeHwnd(), ::GetDlgItem(open.Window(), IDC_OLD_NAME));
        EXPECT_EQ(dialog.m_comboExtensions.GetSafeHwnd(),
                  ::GetDlgItem(open.Window(), IDC_EXTENSIONS));

        // The whole table of extensions, sorted by the combo box, the first (c) selected and
        // shown.
        HWND combo = ::GetDlgItem(open.Window(), IDC_EXTENSIONS);
        const std::vector<CString> sorted = {
            u"c",       u"cc",      u"cmake",  u"cpp",      u"cxx",    u"def",      u"dsp",
            u"dsw",     u"filters", u"h",      u"hpj",      u"hpp",    u"htm",      u"html",
            u"hxx",     u"idl",     u"inl",    u"ixx",      u"mak",    u"manifest", u"odl",
            u"pln",     u"props",   u"rc",     u"rc2",      u"reg",    u"rgs",      u"sln",
            u"targets", u"txt",     u"vcproj", u"vcxitems", u"vcxproj"};
        EXPECT_EQ(ComboEntries(combo), sorted);
        EXPECT_EQ(::SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
        EXPECT_EQ(ControlText(open.Window(), IDC_EXTENSIONS), CString(u"c"));
        ASSERT_EQ(ExtensionList.GetSize(), kExtensions);
        for (int i = 0; i < kExtensions; ++i)
        {
            EXPECT_EQ(ExtensionList[i], CString(ExtensionTable[i]));
        }
    }

    // A second dialog in the same process lists the same entries, not a second copy.
    OpenDialog again(chooser);
    EXPECT_EQ(ComboEntries(::GetDlgItem(again.Window(), IDC_EXTENSIONS)).size(),
              static_cast<size_t>(kExtensions));
    EXPECT_EQ(ExtensionList.GetSize(), kExtensions);
}

TEST(MainDialog, TakingAFolderWithTheChooserSetsNameLabelAndPath)
{
    TempFolder temp;
    std::filesystem::create_directories(temp / "Work" / "MyApp");
    const CString work = ToCString(temp / "Work");
    const CString project = ToCString(temp / "Work" / "MyApp");

    FolderChooserDriver chooser;
    chooser.ThenChoose(project);
    OpenDialog open(chooser);
    ASSERT_TRUE(open.Created());
    ASSERT_EQ(chooser.Count(), 1);
    ExpectShown(open.Window(), {u"MyApp", work, u"", true, true, false});
    EXPECT_EQ(open.Dialog().m_strOldName, CString(u"MyApp"));
    EXPECT_EQ(open.Dialog().m_strParentFolder, work);
    EXPECT_EQ(open.Dialog().m_strFolderPath, project);

    // File > Select Path, from the shown dialog: the chooser is owned by the dialog now.
    chooser.ThenChoose(work);
    Command(open.Window(), ID_FILE_SELECTPATH);
    ASSERT_EQ(chooser.Count(), 2);
    EXPECT_EQ(chooser[1].owner, open.Window());
    ExpectShown(open.Window(), {u"Work", ToCString(temp.Path()), u"", true, true, false});
    EXPECT_EQ(open.Dialog().m_strFolderPath, work);

    // Cancelled from the menu: nothing changes, not even what was typed since.
    SetControlText(open.Window(), IDC_NEW_NAME, u"typed");
    Command(open.Window(), ID_FILE_SELECTPATH);
    ASSERT_EQ(chooser.Count(), 3);
    ExpectShown(open.Window(), {u"Work", ToCString(temp.Path()), u"typed", true, true, false});
    EXPECT_EQ(open.Dialog().m_strFolderPath, work);
    EXPECT_EQ(open.Dialog().m_strNewName, CString());
    EXPECT_FALSE(chooser.GaveUp());
}

TEST(MainDialog, TakingAFolderPutsTheFieldsBackIntoEveryControl)
{
    TempFolder temp;
    std::filesystem::create_directories(temp / "One");
    std::filesystem::create_directories(temp / "Two");
    FolderChooserDriver chooser;
    OpenDialog open(chooser);
    ASSERT_TRUE(open.Created());
    HWND window = open.Window();

    // What the user typed and ticked lives only in the controls: taking a folder shows the
    // fields' values again, here still the initial ones.
    SetControlText(window, IDC_NEW_NAME, u"Typed");
    SetChecked(window, IDC_WHOLE, true);
    SetChecked(window, IDC_CASE, false);
    SetChecked(window, IDC_RENAME_NAMES, false);
    chooser.ThenChoose(ToCString(temp / "One"));
    Command(window, ID_FILE_SELECTPATH);
    ExpectShown(window, {u"One", ToCString(temp.Path()), u"", true, true, false});

    // After a transfer into the fields (as OK makes), those values come back instead.
    SetControlText(window, IDC_NEW_NAME, u"Kept");
    SetChecked(window, IDC_WHOLE, true);
    SetChecked(window, IDC_CASE, false);
    ASSERT_TRUE(open.Dialog().UpdateData(TRUE));
    EXPECT_EQ(open.Dialog().m_strNewName, CString(u"Kept"));
    EXPECT_EQ(open.Dialog().m_bWholeMatch, TRUE);
    EXPECT_EQ(open.Dialog().m_bIgnoreCase, FALSE);
    EXPECT_EQ(open.Dialog().m_bRenameNames, TRUE);
    SetControlText(window, IDC_NEW_NAME, u"Lost");
    SetChecked(window, IDC_WHOLE, false);
    chooser.ThenChoose(ToCString(temp / "Two"));
    Command(window, ID_FILE_SELECTPATH);
    ExpectShown(window, {u"Two", ToCString(temp.Path()), u"Kept", true, false, true});
    EXPECT_FALSE(chooser.GaveUp());
}

TEST(MainDialog, OpenFolderMessageTakesThePathAndShowsItsParentAsThePickerDoes)
{
    TempFolder temp;
    std::filesystem::create_directories(temp / "Work" / "MyApp");
    const CString work = ToCString(temp / "Work");
    FolderChooserDriver chooser;
    struct Step
    {
        const wchar_t* path; // sent as lParam; null sends 0
        CString oldName;     // then shown and held
        CString folderPath;
        CString label;
    };
    const Step steps[] = {
        // A folder, existing or not: the label is its parent now, no longer the picked one's.
        {L"D:\\Other\\Demo", u"Demo", u"D:\\Other\\Demo", u"D:\\Other"},
        // Empty text and a null pointer change nothing.
        {L"", u"Demo", u"D:\\Other\\Demo", u"D:\\Other"},
        {nullptr, u"Demo", u"D:\\Other\\Demo", u"D:\\Other"},
        // Without a backslash the whole text is both the old text and the folder; the label
        // stays, as after the picker.
        {L"Plain", u"Plain", u"Plain", u"D:\\Other"},
        // Trailing backslashes are not part of the name; a parent that is a root keeps its own.
        {L"D:\\Other\\Demo\\", u"Demo", u"D:\\Other\\Demo\\", u"D:\\Other"},
        {L"C:\\Demo", u"Demo", u"C:\\Demo", u"C:\\"},
        // A root has no name and no parent: an empty old text, and the root as the label.
        {L"C:\\", u"", u"C:\\", u"C:\\"},
    };
    chooser.ThenChoose(ToCString(temp / "Work" / "MyApp"));
    OpenDialog open(chooser);
    ASSERT_TRUE(open.Created());
    ASSERT_EQ(ControlText(open.Window(), IDC_FOLDER), work);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.path ? CString(step.path).ToUtf8() : std::string("(null)"));
        EXPECT_EQ(OpenFolder(open.Window(), step.path), 0);
        EXPECT_EQ(ControlText(open.Window(), IDC_OLD_NAME), step.oldName);
        EXPECT_EQ(open.Dialog().m_strOldName, step.oldName);
        EXPECT_EQ(open.Dialog().m_strFolderPath, step.folderPath);
        EXPECT_EQ(ControlText(open.Window(), IDC_FOLDER), step.label);
        EXPECT_EQ(open.Dialog().m_strParentFolder, step.label);
    }

    // Nothing picked before: a folder from the list shows its parent; a plain text none.
    OpenDialog fresh(chooser);
    EXPECT_EQ(OpenFolder(fresh.Window(), L"Plain"), 0);
    EXPECT_EQ(ControlText(fresh.Window(), IDC_FOLDER), CString());
    EXPECT_EQ(OpenFolder(fresh.Window(), work.Wide()), 0);
    EXPECT_EQ(ControlText(fresh.Window(), IDC_FOLDER), ToCString(temp.Path()));
}

TEST(MainDialog, TakingAFolderPutsTheFocusInTheNewText)
{
    TempFolder temp;
    std::filesystem::create_directories(temp / "One");
    std::filesystem::create_directories(temp / "Two");
    FolderChooserDriver chooser;
    chooser.ThenChoose(ToCString(temp / "One"));
    OpenDialog open(chooser);
    ASSERT_TRUE(open.Created());
    HWND window = open.Window();
    HWND newName = ::GetDlgItem(window, IDC_NEW_NAME);
    auto focusOn = [&](int id) {
        ::SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(window, id)),
                       TRUE);
        ASSERT_EQ(::GetFocus(), ::GetDlgItem(window, id));
    };
    // At start, from the chooser.
    EXPECT_EQ(::GetFocus(), newName);

    // From Select Path, with the text the fields hold selected, so typing replaces it.
    SetControlText(window, IDC_NEW_NAME, u"Kept");
    ASSERT_TRUE(open.Dialog().UpdateData(TRUE));
    focusOn(IDC_CASE);
    chooser.ThenChoose(ToCString(temp / "Two"));
    Command(window, ID_FILE_SELECTPATH);
    EXPECT_EQ(::GetFocus(), newName);
    DWORD start = 1;
    DWORD end = 0;
    ::SendMessageW(newName, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 4u);
    // OK stays the default button while the user types.
    EXPECT_EQ(LOWORD(::SendMessageW(window, DM_GETDEFID, 0, 0)), IDOK);

    // From the recent list.
    focusOn(IDC_OLD_NAME);
    EXPECT_EQ(OpenFolder(window, ToCString(temp / "One").Wide()), 0);
    EXPECT_EQ(::GetFocus(), newName);

    // Nothing taken, nothing moves: a cancelled chooser, an empty message.
    focusOn(IDC_OLD_NAME);
    Command(window, ID_FILE_SELECTPATH);
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(window, IDC_OLD_NAME));
    EXPECT_EQ(OpenFolder(window, L""), 0);
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(window, IDC_OLD_NAME));
    EXPECT_EQ(chooser.Count(), 3);
    EXPECT_FALSE(chooser.GaveUp());
}

TEST(MainDialog, TheChooserOpensAtTheNewestRecentFolderWhenItExists)
{
    TempFolder temp;
    std::filesystem::create_directories(temp / "Recent" / "Inner");
    std::filesystem::create_directories(temp / "Gone");
    const CString recent = ToCString(temp / "Recent");
    const CString gone = ToCString(temp / "Gone");
    FolderChooserDriver chooser;
    {
        // Opened in the newest entry, the bare name of its subfolder is enough to choose it.
        RecentList list({gone, recent});
        chooser.ThenChoose(u"Inner");
        OpenDialog open(chooser);
        ASSERT_EQ(open.StartChoosers(), 1);
        EXPECT_EQ(open.Dialog().m_strFolderPath, ToCString(temp / "Recent" / "Inner"));
        EXPECT_EQ(open.Dialog().PickFolder(), CString()); // cancelled: an empty text
    }
    std::filesystem::remove_all(temp / "Recent");
    {
        // The newest entry is gone: the chooser still opens (at the system's choice), a full
        // path still chooses, and the list is left as it was.
        RecentList list({gone, recent});
        const CString wanted = ToCString(temp / "Gone");
        chooser.ThenChoose(wanted);
        OpenDialog open(chooser);
        ASSERT_EQ(open.StartChoosers(), 1);
        EXPECT_EQ(open.Dialog().m_strFolderPath, wanted);
        EXPECT_EQ((*theApp.m_pRecentFileList)[0], recent);
        EXPECT_EQ((*theApp.m_pRecentFileList)[1], gone);
    }
    {
        // An empty list, or none at all.
        RecentList list;
        OpenDialog open(chooser);
        EXPECT_EQ(open.StartChoosers(), 1);
    }
    OpenDialog open(chooser);
    EXPECT_EQ(open.StartChoosers(), 1);
    EXPECT_FALSE(chooser.GaveUp());
}
