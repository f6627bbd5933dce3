// CCmdUI: one request to bring a command's user-interface item up to date.
//
// For a menu item the caller fills m_nID (the item's command), m_nIndex (its position),
// m_pMenu (the popup that holds it) and m_nIndexMax (the popup's item count), then calls
// DoUpdate with the target whose routing finds the update handler (a dialog routes on to the
// application object). The handler calls Enable or SetText, or changes the menu itself; a
// handler that inserts or deletes items updates m_nIndex and m_nIndexMax to match.
#pragma once

#include <windows.h>

class CCmdTarget;
class CMenu;
class CWnd;

class CCmdUI
{
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    UINT m_nID = 0;                 // the command of the item
    UINT m_nIndex = 0;              // the item's position in m_pMenu
    CMenu* m_pMenu = nullptr;       // the popup that holds the item (null for a window item)
    CMenu* m_pSubMenu = nullptr;    // the popup that the item opens, if it opens one
    CWnd* m_pOther = nullptr;       // the window that stands for the command (instead of a menu)
    UINT m_nIndexMax = 0;           // the number of items in m_pMenu
    CMenu* m_pParentMenu = nullptr; // the menu that holds the popup, when known
    BOOL m_bEnableChanged = FALSE;  // set by Enable (and by handlers that enable items)

    // Enables or greys the item (a window: enables or disables it).
    virtual void Enable(BOOL on = TRUE);
    // Puts a check mark on the item, or takes it off (a window: checks or clears a button).
    virtual void SetCheck(BOOL check = TRUE);
    // Replaces the item's text, keeping its command and state.
    virtual void SetText(LPCWSTR text);

    // Routes the update request through target->OnCmdMsg. With `disableIfNoHandler`, an item
    // whose update handler did not set its state and whose command has no handler is greyed.
    // Separators (id 0) and popup items are left alone. TRUE when an update handler ran.
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
};
