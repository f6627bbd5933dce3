/*
 * Wraps Win32 menu handles in CMenu objects, with or without ownership. Handles taken through
 * Attach, which LoadMenu, CreateMenu and CreatePopupMenu also use, are destroyed with the object
 * unless detached first. Objects returned by FromHandle and GetSubMenu merely refer to a handle
 * and live in a per-thread map until DeleteTempMap finds their menu gone.
 */
#include "framework/menu.h"

#include "framework/win_app.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace
{

std::unordered_map<HMENU, std::unique_ptr<CMenu>>& TempMenus()
{
    thread_local std::unordered_map<HMENU, std::unique_ptr<CMenu>> menus;
    return menus;
}

} // namespace

CMenu::~CMenu()
{
    DestroyMenu();
}

CMenu* CMenu::FromHandle(HMENU menu)
{
    if (menu == nullptr)
    {
        return nullptr;
    }
    // One wrapper per handle and thread, so repeated calls return the same pointer. The map owns
    // it, and callers must not delete it.
    std::unique_ptr<CMenu>& slot = TempMenus()[menu];
    if (!slot)
    {
        slot = std::make_unique<CMenu>();
        slot->m_hMenu = menu; // not owned
    }
    return slot.get();
}

void CMenu::DeleteTempMap()
{
    auto& menus = TempMenus();
    // Pointers to the removed wrappers become invalid; wrappers of menus that still exist stay
    // usable.
    std::erase_if(menus, [](const auto& item) { return !::IsMenu(item.first); });
}

BOOL CMenu::Attach(HMENU menu)
{
    // A null handle is refused, so a failed load or creation reaches the caller as FALSE.
    if (m_hMenu != nullptr || menu == nullptr)
    {
        return FALSE;
    }
    m_hMenu = menu;
    m_owned = true;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    m_owned = false;
    return menu;
}

BOOL CMenu::LoadMenu(UINT resourceId)
{
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(resourceId), RT_MENU);
    return Attach(::LoadMenuW(module, MAKEINTRESOURCEW(resourceId)));
}

BOOL CMenu::CreateMenu()
{
    return Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu()
{
    return Attach(::CreatePopupMenu());
}

BOOL CMenu::DestroyMenu()
{
    if (m_hMenu == nullptr)
    {
        return FALSE;
    }
    // Saved first, because Detach clears the flag. An object that does not own its handle just
    // lets go of it and returns TRUE.
    const bool owned = m_owned;
    HMENU menu = Detach();
    return owned ? ::DestroyMenu(menu) : TRUE;
}

int CMenu::GetMenuItemCount() const
{
    return ::GetMenuItemCount(m_hMenu);
}

CMenu* CMenu::GetSubMenu(int position) const
{
    return FromHandle(::GetSubMenu(m_hMenu, position));
}

UINT CMenu::GetMenuItemID(int position) const
{
    return ::GetMenuItemID(m_hMenu, position);
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const
{
    text.Empty();
    const int length = ::GetMenuStringW(m_hMenu, item, nullptr, 0, flags);
    if (length <= 0)
    {
        return 0;
    }
    // The length excludes the terminator: a text of 4 characters needs 5. The buffer starts
    // zeroed, so it holds a terminated string even if the second call fails.
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
    const int copied = ::GetMenuStringW(m_hMenu, item, buffer.data(), length + 1, flags);
    text = CString(buffer.data());
    return copied;
}

CString CMenu::GetMenuString(UINT item, UINT flags) const
{
    CString text;
    GetMenuString(item, text, flags);
    return text;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const
{
    return ::GetMenuState(m_hMenu, item, flags);
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrPopup, LPCWSTR text)
{
    return ::AppendMenuW(m_hMenu, flags, idOrPopup, text);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text)
{
    return ::InsertMenuW(m_hMenu, position, flags, idOrPopup, text);
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text)
{
    return ::ModifyMenuW(m_hMenu, position, flags, idOrPopup, text);
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags)
{
    return ::DeleteMenu(m_hMenu, position, flags);
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable)
{
    return ::EnableMenuItem(m_hMenu, item, enable);
}
