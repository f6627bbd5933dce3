// Message maps and command routing without windows: lookup along the base chain, command ranges,
// update requests, and CCmdUI on a real menu.
#include "framework/cmd_target.h"
#include "framework/cmd_ui.h"
#include "framework/menu.h"
#include "framework_test_resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

constexpr UINT kBaseOnly = 0x8001;
constexpr UINT kShared = 0x8002;
constexpr UINT kDerivedOnly = 0x8003;
// Both ends belong to the range, so it covers three ids: 0x8011, 0x8012 and 0x8013.
constexpr UINT kRangeFirst = 0x8011;
constexpr UINT kRangeLast = 0x8013;
// No map below has an entry for this id, which makes it the case of a command that nobody handles.
constexpr UINT kNowhere = 0x8FFF;

class BaseTarget : public CCmdTarget
{
public:
    // Handlers of both classes append here, so a test sees which level answered and whether
    // anything ran at all.
    std::vector<std::string> calls;

    void OnBaseOnly() { calls.push_back("base"); }
    void OnShared() { calls.push_back("base shared"); }
    // Records the offset into the range, so that 0x8012 appears as "range 1" and shows that the
    // handler was given the actual id.
    void OnRange(UINT id) { calls.push_back("range " + std::to_string(id - kRangeFirst)); }
    void OnUpdateBaseOnly(CCmdUI* ui)
    {
        calls.push_back("update base");
        ui->Enable(FALSE);
    }

    // Returns the map of this class alone, whatever the object's real type, so that a derived map
    // can name it as its parent. The entries and the map are static because callers keep using the
    // pointer after the return.
    static const MessageMap* GetThisMessageMap()
    {
        using T = BaseTarget;
        static constexpr MessageMapEntry entries[] = {
            MapCommand<kBaseOnly, &T::OnBaseOnly>(),
            MapCommand<kShared, &T::OnShared>(),
            MapCommandRange<kRangeFirst, kRangeLast, &T::OnRange>(),
            MapUpdateCommand<kBaseOnly, &T::OnUpdateBaseOnly>(),
        };
        static constexpr MessageMap map{&CCmdTarget::GetThisMessageMap, entries};
        return &map;
    }
    // The virtual call picks the map where a lookup starts; from there the search goes up through
    // the parent links.
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
};

class DerivedTarget : public BaseTarget
{
public:
    // Hides the base method without overriding it, as neither is virtual. The entry for kShared in
    // this class's map is what makes commands come here.
    void OnShared() { calls.push_back("derived shared"); }
    void OnDerivedOnly() { calls.push_back("derived"); }

    static const MessageMap* GetThisMessageMap()
    {
        using T = DerivedTarget;
        static constexpr MessageMapEntry entries[] = {
            MapCommand<kShared, &T::OnShared>(),
            MapCommand<kDerivedOnly, &T::OnDerivedOnly>(),
        };
        // Links to the base map, through which kBaseOnly and the range are found for a
        // DerivedTarget.
        static constexpr MessageMap map{&BaseTarget::GetThisMessageMap, entries};
        return &map;
    }
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
};

// One command id and the call it should leave in each class's record. A null means both that
// OnCmdMsg answers FALSE and that nothing was recorded.
struct RouteCase
{
    UINT id;
    const char* derivedCall; // what a DerivedTarget does; null: not handled
    const char* baseCall;    // what a BaseTarget does
};

TEST(MessageMap, CommandsFindTheMostDerivedEntryAlongTheChain)
{
    // kRangeLast + 1 is 0x8014, the first id past the range, and kDerivedOnly must stay unknown to
    // a plain BaseTarget.
    const RouteCase cases[] = {
        {kBaseOnly, "base", "base"},
        {kShared, "derived shared", "base shared"},
        {kDerivedOnly, "derived", nullptr},
        {kRangeFirst, "range 0", "range 0"},
        {kRangeFirst + 1, "range 1", "range 1"},
        {kRangeLast, "range 2", "range 2"},
        {kRangeLast + 1, nullptr, nullptr},
        {kNowhere, nullptr, nullptr},
    };
    for (const RouteCase& c : cases)
    {
        SCOPED_TRACE(c.id);
        // New objects for each case, so the records hold nothing from earlier rows.
        DerivedTarget derived;
        BaseTarget base;
        CCmdTarget& derivedTarget = derived; // routed through the virtual map
        EXPECT_EQ(derivedTarget.OnCmdMsg(c.id, CN_COMMAND) != FALSE, c.derivedCall != nullptr);
        EXPECT_EQ(base.OnCmdMsg(c.id, CN_COMMAND) != FALSE, c.baseCall != nullptr);
        EXPECT_EQ(derived.calls, c.derivedCall ? std::vector<std::string>{c.derivedCall}
                                               : std::vector<std::string>{});
        EXPECT_EQ(base.calls,
                  c.baseCall ? std::vector<std::string>{c.baseCall} : std::vector<std::string>{});
    }
}

TEST(MessageMap, QueryFindsHandlersWithoutCallingThem)
{
    DerivedTarget target;
    // The last argument asks only whether a handler exists. That is why a null CCmdUI will do in
    // the next line, although the update handler would dereference it if it ran.
    EXPECT_TRUE(target.OnCmdMsg(kShared, CN_COMMAND, nullptr, true));
    EXPECT_TRUE(target.OnCmdMsg(kBaseOnly, CN_UPDATE_COMMAND_UI, nullptr, true));
    EXPECT_FALSE(target.OnCmdMsg(kDerivedOnly, CN_UPDATE_COMMAND_UI, nullptr, true));
    EXPECT_FALSE(target.OnCmdMsg(kNowhere, CN_COMMAND, nullptr, true));
    EXPECT_TRUE(target.calls.empty());
}

TEST(MessageMap, CommandsAndUpdatesAreSeparateEntries)
{
    DerivedTarget target;
    // kShared has a command handler but no update handler; kBaseOnly has both.
    CCmdUI ui;
    EXPECT_FALSE(target.OnCmdMsg(kShared, CN_UPDATE_COMMAND_UI, &ui));
    EXPECT_TRUE(target.OnCmdMsg(kBaseOnly, CN_UPDATE_COMMAND_UI, &ui));
    EXPECT_EQ(target.calls, std::vector<std::string>{"update base"});
    // The handler's Enable call is noted in the object even though no menu is attached to it.
    EXPECT_TRUE(ui.m_bEnableChanged);
}

// A popup: [0] kBaseOnly, [1] separator, [2] kShared, [3] kNowhere, [4] a sub-popup.
class CmdUIOnMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_popup.CreatePopupMenu());
        m_popup.AppendMenu(MF_STRING, kBaseOnly, L"Base only");
        m_popup.AppendMenu(MF_SEPARATOR);
        m_popup.AppendMenu(MF_STRING, kShared, L"Shared");
        m_popup.AppendMenu(MF_STRING, kNowhere, L"Nowhere");
        HMENU sub = ::CreatePopupMenu();
        ::AppendMenuW(sub, MF_STRING, kDerivedOnly, L"Inner");
        // The popup now owns the inner menu and destroys it along with itself, so no separate
        // DestroyMenu is needed.
        m_popup.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"More");
    }

    // Updates the item at `position` as a dialog's menu upkeep does.
    BOOL Update(UINT position, BOOL disableIfNoHandler)
    {
        CCmdUI ui;
        ui.m_nIndex = position;
        ui.m_nID = m_popup.GetMenuItemID(static_cast<int>(position));
        ui.m_pMenu = &m_popup;
        // The number of items, one more than the last valid position.
        ui.m_nIndexMax = static_cast<UINT>(m_popup.GetMenuItemCount());
        return ui.DoUpdate(&m_target, disableIfNoHandler);
    }

    bool Greyed(UINT position) const
    {
        return (m_popup.GetMenuState(position, MF_BYPOSITION) & MF_GRAYED) != 0;
    }

    CMenu m_popup;
    // A DerivedTarget, so the update handler for kBaseOnly is reached through the base map.
    DerivedTarget m_target;
};

TEST_F(CmdUIOnMenu, UpdateHandlerDecidesTheItemsState)
{
    EXPECT_TRUE(Update(0, FALSE));
    EXPECT_TRUE(Greyed(0));
    EXPECT_EQ(m_target.calls, std::vector<std::string>{"update base"});
}

TEST_F(CmdUIOnMenu, ItemsWithoutUpdateHandlerKeepTheirStateUnlessAskedToDisable)
{
    struct Case
    {
        UINT position;
        BOOL disableIfNoHandler;
        bool greyed;
    };
    const Case cases[] = {
        {2, FALSE, false}, // a command handler, no update handler
        {2, TRUE, false},  // the command handler keeps it enabled
        {3, FALSE, false}, // no handler at all, left alone
        {3, TRUE, true},   // no handler at all, greyed on request
        {1, TRUE, false},  // a separator: nothing to update
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        // The cases share one menu, so each must start from an enabled item.
        m_popup.EnableMenuItem(c.position, MF_BYPOSITION | MF_ENABLED);
        // FALSE is expected in every row, even where the item ends up greyed, because no update
        // handler took part.
        EXPECT_FALSE(Update(c.position, c.disableIfNoHandler));
        EXPECT_EQ(Greyed(c.position), c.greyed);
    }
    // The command handler for kShared was looked for but must not have been run by an update.
    EXPECT_TRUE(m_target.calls.empty());
}

TEST_F(CmdUIOnMenu, SetTextKeepsCommandAndState)
{
    // Greyed beforehand, so that a text change which resets the state would be noticed.
    m_popup.EnableMenuItem(2, MF_BYPOSITION | MF_GRAYED);
    CCmdUI ui;
    ui.m_nIndex = 2;
    ui.m_nID = kShared;
    ui.m_pMenu = &m_popup;
    ui.SetText(L"Renamed && more");
    // The menu keeps the doubled ampersand as given; it becomes a single one only when the item is
    // drawn.
    EXPECT_EQ(m_popup.GetMenuString(2, MF_BYPOSITION), CString(u"Renamed && more"));
    EXPECT_EQ(m_popup.GetMenuItemID(2), kShared);
    EXPECT_TRUE(Greyed(2));
    ui.Enable(TRUE);
    EXPECT_FALSE(Greyed(2));
}

TEST_F(CmdUIOnMenu, SubMenusAreWrappedAndPopupItemsAreNotCommands)
{
    CMenu* sub = m_popup.GetSubMenu(4);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub, CMenu::FromHandle(::GetSubMenu(m_popup.m_hMenu, 4))); // one wrapper per menu
    EXPECT_EQ(sub->GetMenuItemCount(), 1);
    EXPECT_EQ(sub->GetMenuItemID(0), kDerivedOnly);
    EXPECT_EQ(m_popup.GetSubMenu(0), nullptr);
    // A popup item has no command id, and the menu reports this as -1. Update passes that value
    // on, and the item must stay untouched although greying is requested.
    EXPECT_EQ(m_popup.GetMenuItemID(4), static_cast<UINT>(-1));
    EXPECT_FALSE(Update(4, TRUE)); // ignored: a popup has no command
    EXPECT_FALSE(Greyed(4));
}

TEST(CMenuOwnership, LoadsMenusFromTheApplicationsResources)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_FW_MENU));
    EXPECT_EQ(menu.GetMenuItemCount(), 2);
    EXPECT_EQ(menu.GetMenuString(0, MF_BYPOSITION), CString(u"File"));
    CMenu* file = menu.GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetMenuString(ID_FILE_MRU_FILE1, MF_BYCOMMAND), CString(u"Recent File"));
    CMenu missing;
    // A failed load must leave the object without a handle.
    EXPECT_FALSE(missing.LoadMenu(IDD_FW_MISSING));
    EXPECT_EQ(missing.m_hMenu, nullptr);
}

// The inner scope ends the life of both CMenu objects, and the handles copied out of it show what
// their destructors did.
TEST(CMenuOwnership, AttachedMenusAreDestroyedAndDetachedOnesAreNot)
{
    HMENU kept;
    HMENU destroyed;
    {
        CMenu owner;
        ASSERT_TRUE(owner.CreatePopupMenu());
        destroyed = owner.m_hMenu;
        CMenu other;
        ASSERT_TRUE(other.CreatePopupMenu());
        // Detach hands the menu over to the caller, so the test itself has to destroy it at the
        // end.
        kept = other.Detach();
        EXPECT_EQ(CMenu::FromHandle(destroyed)->m_hMenu, destroyed);
    }
    EXPECT_FALSE(::IsMenu(destroyed));
    EXPECT_TRUE(::IsMenu(kept));
    ::DestroyMenu(kept);
}

} // namespace
