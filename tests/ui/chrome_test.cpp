// The main window's chrome on a real main dialog under Wine: the About item of the system menu,
// the icons, the system commands, the picture of the minimised window and the upkeep of the menu
// items (the recent folders in the File menu among them).
#include "framework/cmd_ui.h"
#include "res/resource.h"
#include "tests/support/journal_home.h"
#include "tests/support/modal_window_driver.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/quorvel_app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::ModalWindowDriver;
using testing_support::PressCancel;
using testing_support::WindowWithCaption;

CQuorvelApp theApp;

namespace
{

// Commands of the probe's own update handlers (below the framework's command range).
constexpr UINT kGrow = 0x7001;     // inserts kInserted right behind itself
constexpr UINT kInserted = 0x7002; // and moves the record's m_nIndex far ahead
constexpr UINT kInSubMenu = 0x7003;
constexpr UINT kShrink = 0x7004; // deletes every item behind itself
constexpr UINT kDeleted = 0x7005;

// The main dialog with probes: which system commands reach default processing, which device
// contexts the icon background is erased on, and which update requests its map receives.
class ProbeDlg : public CQuorvelDlg
{
public:
    using CQuorvelDlg::UpdateMenuItems;

    struct Visit
    {
        UINT id, index, indexMax;
        HMENU menu;
        bool operator==(const Visit&) const = default;
    };

    std::vector<WPARAM> m_defaultSysCommands;
    std::vector<HDC> m_iconErases;
    std::vector<Visit> m_visits;

    static const MessageMap* GetThisMessageMap()
    {
        using T = ProbeDlg;
        static constexpr MessageMapEntry entries[] = {
            MapMessage<WM_ICONERASEBKGND, &T::OnIconEraseBackground>(),
            MapUpdateCommand<kGrow, &T::OnUpdateGrow>(),
            MapUpdateCommand<kInserted, &T::OnUpdateVisit>(),
            MapUpdateCommand<kInSubMenu, &T::OnUpdateVisit>(),
            MapUpdateCommand<kShrink, &T::OnUpdateShrink>(),
            MapUpdateCommand<kDeleted, &T::OnUpdateVisit>(),
            MapUpdateCommand<IDM_ABOUTBOX, &T::OnUpdateVisit>(),
        };
        static constexpr MessageMap map{&CQuorvelDlg::GetThisMessageMap, entries};
        return &map;
    }
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SYSCOMMAND)
        {
            m_defaultSysCommands.push_back(wParam);
        }
        return CQuorvelDlg::DefWindowProc(message, wParam, lParam);
    }

private:
    LRESULT OnIconEraseBackground(WPARAM wParam, LPARAM)
    {
        m_iconErases.push_back(reinterpret_cast<HDC>(wParam));
        return Default();
    }
    void OnUpdateVisit(CCmdUI* pCmdUI)
    {
        m_visits.push_back(
            {pCmdUI->m_nID, pCmdUI->m_nIndex, pCmdUI->m_nIndexMax, pCmdUI->m_pMenu->m_hMenu});
    }
    void OnUpdateGrow(CCmdUI* pCmdUI)
    {
        OnUpdateVisit(pCmdUI);
        pCmdUI->m_pMenu->InsertMenu(pCmdUI->m_nIndex + 1, MF_BYPOSITION | MF_STRING, kInserted,
                                    L"Inserted");
        pCmdUI->m_nIndex = 100;
    }
    void OnUpdateShrink(CCmdUI* pCmdUI)
    {
        OnUpdateVisit(pCmdUI);
        while (pCmdUI->m_pMenu->GetMenuItemCount() > static_cast<int>(pCmdUI->m_nIndex) + 1)
        {
            pCmdUI->m_pMenu->DeleteMenu(pCmdUI->m_nIndex + 1, MF_BYPOSITION);
        }
    }
};

using ChromeTest = ui_testing::MainWindowTest<ProbeDlg>;

struct MenuItem
{
    UINT id;
    CString text;
    bool grayed;
    bool operator==(const MenuItem&) const = default;
};

void PrintTo(const MenuItem& item, std::ostream* out)
{
    *out << "{" << item.id << ", \"" << item.text.ToUtf8() << "\""
         << (item.grayed ? ", grayed" : "") << "}";
}

std::vector<MenuItem> ItemsOf(const CMenu& menu)
{
    std::vector<MenuItem> items;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i)
    {
        const UINT state = menu.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION);
        // A separator's state says nothing (the system may report it greyed).
        const bool grayed = (state & MF_SEPARATOR) == 0 && (state & MF_GRAYED) != 0;
        items.push_back({menu.GetMenuItemID(i),
                         menu.GetMenuString(static_cast<UINT>(i), MF_BYPOSITION), grayed});
    }
    return items;
}

// The About box as either way of asking shows it: closed at once with Esc.
ModalWindowDriver AboutBoxCloser()
{
    return ModalWindowDriver(WindowWithCaption(u"About Quorvel"), PressCancel);
}

} // namespace

TEST(MinimisedIcon, OffsetRoundsUpAndTruncatesTowardZero)
{
    struct Case
    {
        int client, icon, offset;
    };
    const Case cases[] = {
        {36, 32, 2},  // (36 - 32 + 1) / 2 = 2.5
        {20, 32, -5}, // (20 - 32 + 1) / 2 = -5.5: toward zero, not -6
        {32, 32, 0},  {33, 32, 1}, {0, 32, -15},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(MinimisedIconOffset(c.client, c.icon), c.offset) << c.client;
    }
}

TEST_F(ChromeTest, SystemMenuEndsWithASeparatorAndTheAboutItem)
{
    CMenu* system = m_dialog.GetSystemMenu(FALSE);
    ASSERT_NE(system, nullptr);
    const std::vector<MenuItem> items = ItemsOf(*system);
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[items.size() - 2].id, 0u); // the separator
    EXPECT_EQ(system->GetMenuState(static_cast<UINT>(items.size() - 2), MF_BYPOSITION) &
                  MF_SEPARATOR,
              static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(items.back(), (MenuItem{IDM_ABOUTBOX, u"&About Quorvel...", false}));
}

TEST_F(ChromeTest, TheWindowCarriesTheApplicationIcon)
{
    const HICON icon = m_dialog.m_hIcon;
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(m_dialog.SendMessage(WM_GETICON, ICON_BIG)), icon);
    EXPECT_EQ(reinterpret_cast<HICON>(m_dialog.SendMessage(WM_GETICON, ICON_SMALL)), icon);
    // Dragging the minimised window shows the same icon.
    EXPECT_EQ(reinterpret_cast<HICON>(m_dialog.SendMessage(WM_QUERYDRAGICON)), icon);

    // The icon of the system's size, drawn from the group's 32-bit images with alpha.
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    BITMAP colour{};
    ASSERT_TRUE(::GetObjectW(info.hbmColor, sizeof(colour), &colour));
    EXPECT_EQ(colour.bmWidth, ::GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(colour.bmHeight, ::GetSystemMetrics(SM_CYICON));
    EXPECT_EQ(colour.bmBitsPixel, 32);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
}

TEST_F(ChromeTest, SystemCommands16To31ShowTheAboutBoxOthersGetDefaultProcessing)
{
    struct Case
    {
        WPARAM command;
        bool showsAboutBox;
    };
    const Case cases[] = {{IDM_ABOUTBOX, true}, {0x001F, true}, {0x0020, false}, {0x000F, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("command " + std::to_string(c.command));
        m_dialog.m_defaultSysCommands.clear();
        ModalWindowDriver about = AboutBoxCloser();
        m_dialog.SendMessage(WM_SYSCOMMAND, c.command, 0);
        EXPECT_EQ(about.Count(), c.showsAboutBox ? 1 : 0);
        EXPECT_FALSE(about.GaveUp());
        EXPECT_EQ(m_dialog.m_defaultSysCommands,
                  c.showsAboutBox ? std::vector<WPARAM>{} : std::vector<WPARAM>{c.command});
    }
}

TEST_F(ChromeTest, MinimisedTheWindowPaintsItsIconAndRestoredItPaintsAsADialog)
{
    ModalWindowDriver about = AboutBoxCloser();
    m_dialog.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(m_dialog.m_defaultSysCommands, std::vector<WPARAM>{SC_MINIMIZE});
    ASSERT_TRUE(m_dialog.IsIconic());

    // A real paint of the invalidated window. The system itself does not paint the empty client
    // area of a minimised window, so the paint message is sent as the system would send it.
    m_dialog.m_iconErases.clear();
    m_dialog.Invalidate();
    m_dialog.SendMessage(WM_PAINT);
    ASSERT_EQ(m_dialog.m_iconErases.size(), 1u);
    EXPECT_NE(m_dialog.m_iconErases[0], nullptr) << "erased on the paint's device context";

    m_dialog.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_FALSE(m_dialog.IsIconic());
    m_dialog.m_iconErases.clear();
    m_dialog.Invalidate();
    m_dialog.UpdateWindow();
    m_dialog.SendMessage(WM_PAINT);
    EXPECT_TRUE(m_dialog.m_iconErases.empty());
    EXPECT_EQ(about.Count(), 0);
}

TEST_F(ChromeTest, FileMenuShowsTheRecentFoldersInPlaceOfThePlaceholder)
{
    // No journal holds a run: Undo Last Rename is greyed (dialog_journal_test has the rest).
    testing_support::JournalHomeScope journals;
    CMenu* bar = m_dialog.GetMenu();
    ASSERT_NE(bar, nullptr);
    CMenu* file = bar->GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    const auto openFile = [&] {
        m_dialog.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->m_hMenu),
                             MAKELPARAM(0, FALSE));
        return ItemsOf(*file);
    };
    const MenuItem selectPath{ID_FILE_SELECTPATH, u"Select Path", false};
    const MenuItem undo{ID_FILE_UNDO_RENAME, u"Undo Last Rename", true};
    const MenuItem preview{ID_FILE_PREVIEW, u"Preview Changes...", false};
    const MenuItem keepCase{ID_FILE_KEEPCASE, u"Keep Each Occurrence's Case", false};
    const MenuItem separator{0, u"", false};
    const MenuItem exit{ID_APP_EXIT, u"Exit", false};

    // Empty list: the placeholder stays, greyed.
    const std::vector<MenuItem> empty = {
        selectPath, undo, preview, keepCase, separator, {ID_FILE_MRU_FILE1, u"Recent File", true},
        separator,  exit};
    EXPECT_EQ(openFile(), empty);

    // Two remembered folders, newest first; opening the popup again changes nothing.
    theApp.m_pRecentFileList->Add(L"C:\\Work\\Alpha");
    theApp.m_pRecentFileList->Add(L"D:\\Other\\Beta");
    const std::vector<MenuItem> two = {selectPath,
                                       undo,
                                       preview,
                                       keepCase,
                                       separator,
                                       {ID_FILE_MRU_FILE1, u"&1 D:\\Other\\Beta", false},
                                       {ID_FILE_MRU_FILE1 + 1, u"&2 C:\\Work\\Alpha", false},
                                       separator,
                                       exit};
    EXPECT_EQ(openFile(), two);
    EXPECT_EQ(openFile(), two);

    // The Help popup has no update handlers: its item keeps its state.
    CMenu* help = bar->GetSubMenu(1);
    ASSERT_NE(help, nullptr);
    m_dialog.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(help->m_hMenu),
                         MAKELPARAM(1, FALSE));
    EXPECT_EQ(ItemsOf(*help), (std::vector<MenuItem>{{ID_APP_ABOUT, u"About", false}}));
}

TEST_F(ChromeTest, TheSystemMenuIsWalkedToo)
{
    CMenu* system = m_dialog.GetSystemMenu(FALSE);
    ASSERT_NE(system, nullptr);
    const std::vector<MenuItem> before = ItemsOf(*system);
    m_dialog.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(system->m_hMenu),
                         MAKELPARAM(0, TRUE));
    const UINT count = static_cast<UINT>(before.size());
    EXPECT_EQ(m_dialog.m_visits,
              (std::vector<ProbeDlg::Visit>{{IDM_ABOUTBOX, count - 1, count, system->m_hMenu}}));
    EXPECT_EQ(ItemsOf(*system), before);
}

TEST_F(ChromeTest, UpdateWalksSubMenusAndRereadsTheCountAfterEveryItem)
{
    CMenu popup;
    CMenu sub;
    ASSERT_TRUE(popup.CreatePopupMenu());
    ASSERT_TRUE(sub.CreatePopupMenu());
    sub.AppendMenu(MF_STRING, kInSubMenu, L"In sub-menu");
    popup.AppendMenu(MF_STRING, kGrow, L"Grow");
    popup.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), L"Sub-menu");
    popup.AppendMenu(MF_STRING, kShrink, L"Shrink");
    popup.AppendMenu(MF_STRING, kDeleted, L"Deleted");
    const HMENU subMenu = popup.GetSubMenu(1)->m_hMenu;

    m_dialog.UpdateMenuItems(&popup);

    // Each record names the item's position and the popup's count at the time. The item inserted
    // behind Grow is visited although Grow moved the record's index; the popup item itself is not
    // updated, its sub-menu is; the item that Shrink deleted is not visited.
    const HMENU menu = popup.m_hMenu;
    const std::vector<ProbeDlg::Visit> expected = {{kGrow, 0, 4, menu},
                                                   {kInserted, 1, 5, menu},
                                                   {kInSubMenu, 0, 1, subMenu},
                                                   {kShrink, 3, 5, menu}};
    EXPECT_EQ(m_dialog.m_visits, expected);
    EXPECT_EQ(popup.GetMenuItemCount(), 4);
}

TEST_F(ChromeTest, UpdateOfNoMenuAnEmptyOneOrAGoneOneDoesNothing)
{
    m_dialog.UpdateMenuItems(nullptr);

    CMenu empty;
    ASSERT_TRUE(empty.CreatePopupMenu());
    m_dialog.UpdateMenuItems(&empty);

    // A menu destroyed under its wrapper counts as empty, instead of an endless walk.
    CMenu gone;
    ASSERT_TRUE(gone.CreatePopupMenu());
    gone.AppendMenu(MF_STRING, kInserted, L"Item");
    ASSERT_TRUE(::DestroyMenu(gone.m_hMenu));
    m_dialog.UpdateMenuItems(&gone);
    gone.Detach();

    EXPECT_TRUE(m_dialog.m_visits.empty());
}
