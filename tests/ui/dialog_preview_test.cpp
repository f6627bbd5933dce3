// What the real main dialog says before it changes anything: the question with the dry run's
// counts and warnings, File > Preview Changes..., Keep Each Occurrence's Case, the focus after a
// refusal, and closing the window while a run goes on.
#include "engine/command/rename_command.h"
#include "tests/support/folder_chooser_driver.h"
#include "tests/support/message_box_hook.h"
#include "tests/support/modal_window_driver.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/dialog_fixture.h"

#include <filesystem>
#include <string>

using testing_support::ListTree;
using testing_support::MessageBoxHook;
using testing_support::ModalWindowDriver;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::ToCString;
using testing_support::WindowWithCaption;
using testing_support::WriteFileBytes;
using namespace ui_testing;

CQuorvelApp theApp;

namespace
{

// Written before the project file and the solution but not before the source; the preview listing
// puts "(UTF-8)" after the file that starts with it.
const std::string kBom = "\xEF\xBB\xBF";

// Work\Alpha: a project file naming its source, as Visual Studio saves it.
class Project
{
public:
    // The old text stands in both files' contents and in three names (two files and the folder).
    // The expected "2 file(s)" and "3 name(s)" come from this, so another file or occurrence here
    // shifts the counts and the preview listing below.
    Project()
    {
        WriteFileBytes(Folder() / "Alpha.vcxproj",
                       kBom + "<Project>\r\n  <ItemGroup>\r\n    <ClCompile Include=\"Alpha.cpp\" "
                              "/>\r\n  </ItemGroup>\r\n</Project>\r\n");
        WriteFileBytes(Folder() / "Alpha.cpp", "// Alpha\r\nclass CAlphaApp {};\r\n");
    }
    std::filesystem::path Work() const { return m_temp / "Work"; }
    std::filesystem::path Folder() const { return Work() / "Alpha"; }
    CString FolderPath() const { return ToCString(Folder()); }
    // Lists from the parent, so a change to the project folder's own name would show as well as
    // one inside it.
    std::string Tree() const { return ListTree(Work()); }

private:
    TempFolder m_temp;
};

// Builds the four lines common to all questions. The text ends at the question mark without a line
// break, which is why each case's addition begins with its own blank line.
CString Question(const CString& oldName, const CString& newName, const CString& folder)
{
    return u"Do you Confirm to Change\nthe Name of the Project: '" + oldName +
           u"'\nwith the New Name: '" + newName + u"'\nin Directory: " + folder + u" ?";
}

} // namespace

// Answers No in each case, so the text can come only from the dry run. The question is compared
// whole: a warning too many fails just as a missing one does.
TEST(QuestionBeforeARun, CarriesTheDryRunsCountsAndWarnings)
{
    struct Case
    {
        const char* name;
        bool renameNames;
        CString newText;
        // Null when the case needs no further file.
        const char* extra; // a file written before the run, below Work
        CString found;     // what the question adds to its four lines
    };
    // Unticked, Alpha.vcxproj would name Demo.cpp while the file stays Alpha.cpp: one broken
    // reference. With Demo.cpp taken, only the project file and the folder can change, so 3 names
    // become 2. The solution lies outside the chosen folder and adds nothing to the counts. "My
    // Shop" put into CAlphaApp leaves a space inside the identifier.
    const Case cases[] = {
        {"plain", true, u"Demo", nullptr,
         u"\n\n2 file(s) will be rewritten and 3 name(s) will change."},
        {"names unticked", false, u"Demo", nullptr,
         u"\n\n2 file(s) will be rewritten and 0 name(s) will change.\n\n1 file references will "
         u"no longer resolve: files keep their names while the project files name them anew."},
        {"name taken", true, u"Demo", "Alpha/Demo.cpp",
         u"\n\n2 file(s) will be rewritten and 2 name(s) will change.\n\n1 name(s) cannot be "
         u"given, because an entry of that name exists: Alpha.cpp -> Demo.cpp."},
        {"solution above", true, u"Demo", "Alpha.sln",
         u"\n\n2 file(s) will be rewritten and 3 name(s) will change.\n\nAlpha.sln in the folder "
         u"above names Alpha\\Alpha.vcxproj and keeps naming it: the solution will no longer "
         u"find its project. Choose the folder above to rename both."},
        {"no identifier", true, u"My Shop", nullptr,
         u"\n\n2 file(s) will be rewritten and 3 name(s) will change.\n\n'My Shop' is no C++ "
         u"identifier, yet 'Alpha' stands inside 1 identifier(s): CAlphaApp would become "
         u"CMy ShopApp."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Project project;
        // The null test has to come first, as a std::string cannot be built from a null pointer.
        // The conversion makes this compare the characters, not two pointers.
        if (c.extra != nullptr && std::string(c.extra) == "Alpha.sln")
        {
            // The entry has to name the project by its path from Work, because the expected
            // warning quotes Alpha\Alpha.vcxproj.
            WriteFileBytes(project.Work() / "Alpha.sln",
                           kBom + "\r\nMicrosoft Visual Studio Solution File, Format Version "
                                  "12.00\r\nProject(\"{8BC9CEB8-8B4A-11D0-8D11-00A0C91BC942}\") = "
                                  "\"Alpha\", \"Alpha\\Alpha.vcxproj\", "
                                  "\"{5E2C9A74-31B8-4D6F-A0C3-8F17B64D2E95}\"\r\nEndProject\r\n");
        }
        else if (c.extra != nullptr)
        {
            // The content must not hold the old text, or the file would count as a third one to
            // rewrite.
            WriteFileBytes(project.Work() / c.extra, "taken\r\n");
        }
        // Taken after the extra file is written, so that file is part of the state to be kept.
        const std::string before = project.Tree();
        RecentList recent;
        DialogAt dialog(project.FolderPath(), u"Alpha", c.newText);
        SetChecked(dialog.Window(), IDC_RENAME_NAMES, c.renameNames);
        // Has to be in place before the click: the question is modal, and the click returns only
        // once it is answered.
        MessageBoxHook boxes(IDNO);
        Click(dialog.Window(), IDOK);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes[0].caption, CString(kQuestionCaption));
        EXPECT_EQ(boxes[0].text, Question(u"Alpha", c.newText, project.FolderPath()) + c.found);
        // The dry run changed nothing, and No leaves everything as it was.
        EXPECT_EQ(project.Tree(), before);
        EXPECT_EQ(ReadFileBytes(project.Folder() / "Alpha.cpp"),
                  "// Alpha\r\nclass CAlphaApp {};\r\n");
        // A run answered No does not enter the folder in the recent list.
        EXPECT_EQ(recent.Count(), 0);
    }
}

// One dialog serves both ways out of the preview. That works because neither changes the project:
// Close ends there, and Rename... leads to a question answered No.
TEST(PreviewChanges, ListsEveryChangeReadOnlyAndGoesOnToTheQuestionOnlyWhenAsked)
{
    Project project;
    const std::string before = project.Tree();
    RecentList recent;
    DialogAt dialog(project.FolderPath(), u"Alpha", u"Demo");
    for (const bool rename : {false, true})
    {
        SCOPED_TRACE(rename ? "Rename..." : "Close");
        // Filled by the driver while the preview is open and checked after it has closed, when its
        // controls can no longer be read.
        CString listing;
        LONG style = 0;
        RECT small{}, large{};
        // Set up before the command, which does not return while the modal preview is open. Its
        // callback must therefore close the window itself, with the button this pass is about.
        ModalWindowDriver preview(WindowWithCaption(u"Preview Changes"), [&](HWND window) {
            HWND text = ::GetDlgItem(window, IDC_PREVIEW_TEXT);
            listing = ControlText(window, IDC_PREVIEW_TEXT);
            // Only the frame bit is taken from the window. Its other low bits mean different
            // things than an edit control's: DS_3DLOOK has the same value as ES_MULTILINE and
            // would pass for it.
            style = ::GetWindowLongW(text, GWL_STYLE) |
                    (::GetWindowLongW(window, GWL_STYLE) & WS_THICKFRAME);
            // Made larger, the text grows with the window.
            ::GetWindowRect(text, &small);
            ::SetWindowPos(window, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
            ::GetWindowRect(text, &large);
            ::PostMessageW(window, WM_COMMAND, rename ? IDOK : IDCANCEL, 0);
        });
        MessageBoxHook boxes(IDNO);
        Command(dialog.Window(), ID_FILE_PREVIEW);
        ASSERT_EQ(preview.Count(), 1);
        EXPECT_EQ(listing, CString(u"rewrite Alpha.cpp\r\n"
                                   u"  1 - // Alpha\r\n"
                                   u"  1 + // Demo\r\n"
                                   u"  2 - class CAlphaApp {};\r\n"
                                   u"  2 + class CDemoApp {};\r\n"
                                   u"rename Alpha.cpp -> Demo.cpp\r\n"
                                   u"rewrite Alpha.vcxproj (UTF-8)\r\n"
                                   u"  3 -     <ClCompile Include=\"Alpha.cpp\" />\r\n"
                                   u"  3 +     <ClCompile Include=\"Demo.cpp\" />\r\n"
                                   u"rename Alpha.vcxproj -> Demo.vcxproj\r\n"
                                   u"rename " +
                                   project.FolderPath() +
                                   u" -> Demo\r\n\r\n"
                                   u"2 file(s) will be rewritten and 3 name(s) will change.\r\n"))
            << listing.ToUtf8();
        EXPECT_EQ(style & (ES_READONLY | ES_MULTILINE | WS_THICKFRAME),
                  ES_READONLY | ES_MULTILINE | WS_THICKFRAME);
        // Holds only if the preview opens smaller than 900 by 700, on the second pass too.
        EXPECT_GT(large.right - large.left, small.right - small.left);
        EXPECT_GT(large.bottom - large.top, small.bottom - small.top);
        // Close asks nothing; Rename... goes on to the question (answered No here).
        ASSERT_EQ(boxes.Count(), rename ? 1 : 0);
        if (rename)
        {
            EXPECT_EQ(boxes[0].caption, CString(kQuestionCaption));
        }
        EXPECT_EQ(project.Tree(), before);
    }
}

// Both cases match the old text whatever its case; the choice decides only what goes in. With it,
// DEMO becomes SHOP, demo becomes shop and Demo becomes Shop. Without it, all three become Shop.
TEST(KeepEachOccurrencesCase, GivesEachOccurrenceTheNewTextInItsOwnCase)
{
    struct Case
    {
        bool keepCase;
        const char* header;
        const char* source;
    };
    const Case cases[] = {
        {true, "#ifndef SHOP_H\r\n#define SHOP_H\r\n#endif\r\n",
         "#include \"shop.h\"\r\nint IDD_SHOP_DIALOG;\r\n"},
        // Without it the new text goes in as typed.
        {false, "#ifndef Shop_H\r\n#define Shop_H\r\n#endif\r\n",
         "#include \"Shop.h\"\r\nint IDD_Shop_DIALOG;\r\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keepCase);
        TempFolder temp;
        const std::filesystem::path folder = temp / "Demo";
        WriteFileBytes(folder / "demo.h", "#ifndef DEMO_H\r\n#define DEMO_H\r\n#endif\r\n");
        WriteFileBytes(folder / "Demo.cpp", "#include \"demo.h\"\r\nint IDD_DEMO_DIALOG;\r\n");
        RecentList recent;
        DialogAt dialog(ToCString(folder), u"Demo", u"Shop");
        // Sent only for the first case, so the second also fails if a new dialog starts with the
        // choice already on.
        if (c.keepCase)
        {
            Command(dialog.Window(), ID_FILE_KEEPCASE);
        }
        // The File menu shows the choice checked.
        HMENU file = ::GetSubMenu(::GetMenu(dialog.Window()), 0);
        ::SendMessageW(dialog.Window(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
        // The state is read after WM_INITMENUPOPUP, the message a menu gets as it opens, since
        // that is when the dialog can update its items.
        EXPECT_EQ((::GetMenuState(file, ID_FILE_KEEPCASE, MF_BYCOMMAND) & MF_CHECKED) != 0,
                  c.keepCase);
        MessageBoxHook boxes(IDOK);
        // Yes goes to the question, and the default OK to the summary that follows.
        boxes.Then(IDYES);
        Click(dialog.Window(), IDOK);
        ASSERT_EQ(boxes.Count(), 2);
        const std::filesystem::path renamed = temp / "Shop";
        // Names follow the contents' rule: demo.h takes the new text in its own case, or as typed.
        EXPECT_EQ(ReadFileBytes(renamed / (c.keepCase ? "shop.h" : "Shop.h")), c.header)
            << ListTree(temp / "");
        EXPECT_EQ(ReadFileBytes(renamed / "Shop.cpp"), c.source);
    }
}

// Each case is refused before the question, so one project serves them all unchanged.
TEST(RefusedRename, PutsTheFocusInTheFieldAtFaultWithItsTextSelected)
{
    Project project;
    struct Case
    {
        CString oldName, newName;
        bool keepCase;
        int field;
    };
    // A colon cannot stand in a Windows file name. ALPHA is refused because of the kept case: each
    // occurrence would take it in its own case, so Alpha would come out as Alpha again.
    const Case cases[] = {
        {u"Alpha", u"", false, IDC_NEW_NAME},      {u"", u"Demo", false, IDC_OLD_NAME},
        {u"Alpha", u"Alpha", false, IDC_NEW_NAME}, {u"Alpha", u"De:mo", false, IDC_NEW_NAME},
        {u"Alpha", u"ALPHA", true, IDC_NEW_NAME},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.oldName.ToUtf8() + " -> " + c.newName.ToUtf8());
        DialogAt dialog(project.FolderPath(), c.oldName, c.newName);
        if (c.keepCase)
        {
            Command(dialog.Window(), ID_FILE_KEEPCASE);
        }
        ::SetFocus(::GetDlgItem(dialog.Window(), IDOK));
        MessageBoxHook boxes(IDOK);
        Click(dialog.Window(), IDOK);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes[0].icon, static_cast<UINT>(MB_ICONEXCLAMATION));
        HWND field = ::GetDlgItem(dialog.Window(), c.field);
        // The focus was on OK before the click, so the refusal itself must have moved it.
        EXPECT_EQ(::GetFocus(), field);
        DWORD first = 0, last = 0;
        ::SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&first),
                       reinterpret_cast<LPARAM>(&last));
        EXPECT_EQ(first, 0u);
        // A selection from 0 to the text's length is the whole text. For the two empty fields both
        // ends are 0.
        EXPECT_EQ(last, static_cast<DWORD>(ControlText(dialog.Window(), c.field).GetLength()));
    }
}

TEST(ClosingDuringARun, AsksToStopTheRunFirstThenCloses)
{
    TempFolder temp;
    const std::filesystem::path folder = temp / "Big";
    // The run must last long enough for its window to appear and be acted on. The files spread
    // over eight folders, 50 in each: Big13.h goes to Part5.
    for (int i = 0; i < 400; ++i)
    {
        WriteFileBytes(folder / ("Part" + std::to_string(i % 8)) /
                           ("Big" + std::to_string(i) + ".h"),
                       "// Big\r\n");
    }
    RecentList recent;
    DialogAt dialog(ToCString(folder), u"Big", u"Shop");
    // Once the run's window is up, the main window is closed as the window manager would.
    bool waitCursor = false;
    // The callback acts on the main dialog, not on the window it is given. WM_CLOSE is posted
    // rather than sent, so the callback can return before the dialog asks whether to stop.
    ModalWindowDriver running(WindowWithCaption(u"Renaming"), [&](HWND) {
        // Meanwhile the dialog shows the wait cursor.
        ::SendMessageW(dialog.Window(), WM_SETCURSOR, reinterpret_cast<WPARAM>(dialog.Window()),
                       MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        // WM_SETCURSOR was sent, so it has been handled by now. The system's wait cursor is
        // shared, so loading it again gives the same handle to compare.
        waitCursor = ::GetCursor() == ::LoadCursorW(nullptr, IDC_WAIT);
        ::PostMessageW(dialog.Window(), WM_CLOSE, 0, 0);
    });
    // One default answers both boxes: Yes to rename, then Yes to stop.
    MessageBoxHook boxes(IDYES);
    Click(dialog.Window(), IDOK);
    ASSERT_EQ(running.Count(), 1);
    EXPECT_TRUE(waitCursor);
    // The question, then whether to stop; no summary after it.
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes[1].text, CString(u"A rename is running. Stop it and close the window?"));
    EXPECT_EQ(boxes[1].owner, dialog.Window());
    EXPECT_FALSE(::IsWindowVisible(dialog.Window()));
    // The dialog ends as cancelled although the run was started with OK.
    EXPECT_EQ(dialog.Dialog().GetEndResult(), IDCANCEL);
    // Starts at the temp folder because the stopped run may or may not have renamed Big. Old and
    // new names are both accepted; only a leftover whose name begins with uText fails.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp / ""))
    {
        EXPECT_FALSE(testing_support::ToCString(entry.path().filename()).Left(5) == u"uText")
            << entry.path();
    }
}
