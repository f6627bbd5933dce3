// The main window's chrome: the About item of the system menu, the icons, the picture of the
// minimised window, the About box, and the upkeep of the menu items each time a popup opens (a
// dialog, unlike a frame window, does not update its menu by itself; that upkeep is what puts
// the recent folders into the File menu).
#include "ui/quorvel_dlg.h"

#include "framework/cmd_ui.h"
#include "framework/paint_dc.h"
#include "framework/win_app.h"
#include "res/resource.h"
#include "ui/about_dlg.h"

int MinimisedIconOffset(int clientExtent, int iconExtent)
{
    // C++ division truncates toward zero: a 20-pixel client and a 32-pixel icon give -5.
    return (clientExtent - iconExtent + 1) / 2;
}

void CQuorvelDlg::AddAboutItemToSystemMenu()
{
    CMenu* pSysMenu = GetSystemMenu(FALSE);
    if (pSysMenu == nullptr)
    {
        return;
    }
    const CString strAboutMenu = AfxLoadString(IDS_ABOUTBOX);
    if (strAboutMenu.IsEmpty())
    {
        return;
    }
    pSysMenu->AppendMenu(MF_SEPARATOR);
    pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu.Wide());
}

void CQuorvelDlg::SetWindowIcons()
{
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
}

void CQuorvelDlg::OnSysCommand(UINT nID, LPARAM)
{
    // The system keeps the low four bits of a command for itself.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX)
    {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
        return;
    }
    Default();
}

void CQuorvelDlg::OnAppAbout()
{
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
}

void CQuorvelDlg::OnPaint()
{
    if (!IsIconic())
    {
        CDialogEx::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

    const int cxIcon = ::GetSystemMetrics(SM_CXICON);
    const int cyIcon = ::GetSystemMetrics(SM_CYICON);
    RECT rect{};
    GetClientRect(&rect);
    const int x = MinimisedIconOffset(rect.right - rect.left, cxIcon);
    const int y = MinimisedIconOffset(rect.bottom - rect.top, cyIcon);
    ::DrawIcon(dc, x, y, m_hIcon);
}

HCURSOR CQuorvelDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

void CQuorvelDlg::OnInitMenuPopup(CMenu* pPopupMenu, UINT, BOOL)
{
    // The system menu's popup is walked as well; none of its items has an update handler.
    Default();
    UpdateMenuItems(pPopupMenu);
}

namespace
{

// The popup's item count; a menu that no longer exists (GetMenuItemCount gives -1) counts as
// empty, so that the unsigned loop below cannot run on over a destroyed menu.
UINT ItemCount(const CMenu& menu)
{
    const int count = menu.GetMenuItemCount();
    return count > 0 ? static_cast<UINT>(count) : 0u;
}

} // namespace

void CQuorvelDlg::UpdateMenuItems(CMenu* pMenu)
{
    CCmdUI state;
    if (pMenu == nullptr)
    {
        return;
    }
    UINT count = ItemCount(*pMenu);
    // The position is the loop's own: an update handler that inserts items moves the record's
    // m_nIndex, not this counter, and the count read after every item takes in what it changed.
    for (UINT position = 0; position < count; ++position, count = ItemCount(*pMenu))
    {
        CMenu* pSubMenu = pMenu->GetSubMenu(static_cast<int>(position));
        if (pSubMenu != nullptr)
        {
            UpdateMenuItems(pSubMenu);
            continue;
        }
        state.m_nIndex = position;
        state.m_nID = pMenu->GetMenuItemID(static_cast<int>(position));
        state.m_pMenu = pMenu;
        state.m_nIndexMax = count;
        // FALSE: an item whose command has no handler keeps its state.
        state.DoUpdate(this, FALSE);
    }
}
