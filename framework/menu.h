// CMenu: a menu handle with the operations the program uses.
//
// A CMenu that loaded, created or attached its menu owns it and destroys it with itself, unless
// Detach gives the handle back. Objects returned by FromHandle, GetSubMenu and
// CWnd::GetSystemMenu are temporary wrappers that own nothing; they stay valid while their menu
// exists and the message being handled has not returned.
#pragma once

#include "strings/cstring.h"

#include <windows.h>

class CMenu
{
public:
    CMenu() = default;
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // --- Binding to a menu -----------------------------------------------------------------------

    // A temporary wrapper of `menu` (null for a null handle).
    static CMenu* FromHandle(HMENU menu);

    BOOL Attach(HMENU menu);
    HMENU Detach();
    BOOL LoadMenu(UINT resourceId); // from the application's resource module
    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL DestroyMenu();

    // --- Attributes ------------------------------------------------------------------------------

    HMENU m_hMenu = nullptr; // the menu this object stands for, or null
    HMENU GetSafeHmenu() const { return m_hMenu; }

    // --- Wrappers of the Win32 menu functions ----------------------------------------------------

    int GetMenuItemCount() const;
    // The popup opened by the item at `position`, as a temporary wrapper, or null.
    CMenu* GetSubMenu(int position) const;
    // The command id at `position`: 0 for a separator, (UINT)-1 for a popup or no item.
    UINT GetMenuItemID(int position) const;
    // The item's text; `flags` is MF_BYCOMMAND or MF_BYPOSITION. Returns its length.
    int GetMenuString(UINT item, CString& text, UINT flags) const;
    CString GetMenuString(UINT item, UINT flags) const;
    // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR ... of an item, or (UINT)-1.
    UINT GetMenuState(UINT item, UINT flags) const;

    BOOL AppendMenu(UINT flags, UINT_PTR idOrPopup = 0, LPCWSTR text = nullptr);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCWSTR text = nullptr);
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCWSTR text = nullptr);
    BOOL DeleteMenu(UINT position, UINT flags);
    // Returns the previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED) or (UINT)-1.
    UINT EnableMenuItem(UINT item, UINT enable);

private:
    // --- Internals -------------------------------------------------------------------------------

    friend class CWnd; // frees the temporary wrappers after each message

    // Frees the temporary wrappers of menus that no longer exist.
    static void DeleteTempMap();

    bool m_owned = false;
};
