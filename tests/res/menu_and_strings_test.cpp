// The main dialog's menu and the string table, decoded from the compiled resources and read
// through the Win32 loaders.
#include "res/resource.h"
#include "tests/res/resource_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace res_test;

namespace
{

// The entries stand in template order, each popup directly followed by its items. MF_END marks the
// last entry of its level, so Exit and About carry it in their popups and Help carries it on the
// bar. A separator has zero flags, a zero id and no text.
const MenuEntry kMenu[] = {
    {0, MF_POPUP, 0, L"File"},
    {1, 0, ID_FILE_SELECTPATH, L"Select Path"},
    {1, 0, ID_FILE_UNDO_RENAME, L"Undo Last Rename"},
    {1, 0, ID_FILE_PREVIEW, L"Preview Changes..."},
    {1, 0, ID_FILE_KEEPCASE, L"Keep Each Occurrence's Case"},
    {1, 0, 0, L""}, // separator
    {1, MF_GRAYED, ID_FILE_MRU_FILE1, L"Recent File"},
    {1, 0, 0, L""},
    {1, MF_END, ID_APP_EXIT, L"Exit"},
    {0, MF_POPUP | MF_END, 0, L"Help"},
    {1, MF_END, ID_APP_ABOUT, L"About"},
};

TEST(Menu, TemplateHoldsTheFileAndHelpPopups)
{
    const MenuTemplate menu =
        ParseMenuTemplate(ResourceBytes(RT_MENU, MAKEINTRESOURCEW(IDR_MAINMENU)));
    EXPECT_EQ(menu.headerSize, 0);
    EXPECT_EQ(menu.bytesLeft, 0u);
    // This must stop the test on a mismatch, because the loop indexes the decoded entries by the
    // size of kMenu.
    ASSERT_EQ(menu.entries.size(), std::size(kMenu));
    for (size_t i = 0; i < std::size(kMenu); ++i)
    {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(menu.entries[i].depth, kMenu[i].depth);
        EXPECT_EQ(menu.entries[i].flags, kMenu[i].flags);
        EXPECT_EQ(menu.entries[i].id, kMenu[i].id);
        EXPECT_EQ(menu.entries[i].text, kMenu[i].text);
    }
}

TEST(Menu, LoadedMenuShowsRecentFileGreyed)
{
    HMENU bar = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINMENU));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_NE(file, nullptr);
    // Of the eleven entries in kMenu, two are popups and one is About, which leaves eight here,
    // separators included.
    EXPECT_EQ(GetMenuItemCount(file), 8);
    EXPECT_EQ(GetMenuState(file, ID_FILE_MRU_FILE1, MF_BYCOMMAND) & MF_GRAYED,
              static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(GetMenuState(file, ID_FILE_SELECTPATH, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED), 0u);
    // Keep Each Occurrence's Case starts unchecked; the dialog checks it from its settings.
    EXPECT_EQ(GetMenuState(file, ID_FILE_KEEPCASE, MF_BYCOMMAND) & MF_CHECKED, 0u);
    // A separator has no id of its own, so it is asked for by position: index 4 is the fifth item,
    // after the four commands.
    EXPECT_EQ(GetMenuState(file, 4, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, 1)), 1);
    // No window owns this menu, so it has to be destroyed here; its popups go with it.
    DestroyMenu(bar);
}

TEST(StringTable, AboutItemTextIsTheOnlyString)
{
    wchar_t text[64] = {};
    // The count includes the ampersand and the three dots but not the closing NUL.
    EXPECT_EQ(LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, text, 64), 17);
    EXPECT_STREQ(text, L"&About Quorvel...");

    // Strings live in blocks of 16; 101 is entry 5 of block 7, and the block holds nothing else.
    const std::string block = ResourceBytes(RT_STRING, MAKEINTRESOURCEW(IDS_ABOUTBOX / 16 + 1));
    // The reader keeps a reference to the string, so the block must be a named variable that
    // outlives it.
    ByteReader reader(block);
    for (int entry = 0; entry < 16; ++entry)
    {
        const uint16_t length = reader.U16();
        if (entry == IDS_ABOUTBOX % 16)
        {
            EXPECT_EQ(length, 17);
        }
        else
        {
            EXPECT_EQ(length, 0) << "entry " << entry;
        }
        // The length counts UTF-16 units: 17 of them take 34 bytes. An empty entry is its zero
        // length alone, so nothing is skipped.
        reader.Bytes(2u * length);
    }
}

} // namespace
