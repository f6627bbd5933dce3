#include "framework/cmd_ui.h"

#include "framework/cmd_target.h"
#include "framework/menu.h"
#include "framework/wnd.h"

void CCmdUI::Enable(BOOL on)
{
    if (m_pMenu != nullptr)
    {
        if (m_pSubMenu != nullptr)
        {
            return; // a popup's own item is not a command
        }
        m_pMenu->EnableMenuItem(m_nIndex,
                                MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    }
    else if (m_pOther != nullptr)
    {
        m_pOther->EnableWindow(on);
    }
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(BOOL check)
{
    if (m_pMenu != nullptr)
    {
        if (m_pSubMenu == nullptr)
        {
            ::CheckMenuItem(m_pMenu->m_hMenu, m_nIndex,
                            MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
        }
        return;
    }
    if (m_pOther != nullptr)
    {
        ::SendMessageW(m_pOther->GetSafeHwnd(), BM_SETCHECK, check ? BST_CHECKED : BST_UNCHECKED,
                       0);
    }
}

void CCmdUI::SetText(LPCWSTR text)
{
    if (m_pMenu != nullptr)
    {
        if (m_pSubMenu != nullptr)
        {
            return;
        }
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STRING;
        info.dwTypeData = const_cast<LPWSTR>(text ? text : L"");
        ::SetMenuItemInfoW(m_pMenu->m_hMenu, m_nIndex, TRUE, &info);
    }
    else if (m_pOther != nullptr)
    {
        m_pOther->SetWindowText(text);
    }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler)
{
    // A popup's id reads as -1, whose low word is 0xFFFF.
    if (target == nullptr || m_nID == 0 || LOWORD(m_nID) == 0xFFFF)
    {
        return FALSE; // separators and popups have nothing to update
    }
    // Cleared first, so that a state set for a previous item does not count for this one.
    m_bEnableChanged = FALSE;
    const BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, false);
    // This second routing only asks whether the command has a handler and does not run it. An
    // update handler that leaves the state alone therefore still gets its item greyed when nothing
    // handles the command, and the result is TRUE.
    if (disableIfNoHandler && !m_bEnableChanged &&
        !target->OnCmdMsg(m_nID, CN_COMMAND, nullptr, true))
    {
        Enable(FALSE);
    }
    return handled;
}
