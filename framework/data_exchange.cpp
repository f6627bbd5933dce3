/*
 * Copies values between a dialog's controls and its fields, in the direction given by the exchange
 * object. Each function looks up its control first and does nothing when the lookup gives null, so
 * a field keeps its value if its control is absent.
 */
#include "framework/data_exchange.h"

#include "framework/wnd.h"

HWND CDataExchange::PrepareCtrl(int controlId) const
{
    if (m_pDlgWnd == nullptr || m_pDlgWnd->GetSafeHwnd() == nullptr)
    {
        return nullptr;
    }
    return ::GetDlgItem(m_pDlgWnd->GetSafeHwnd(), controlId);
}

void DDX_Text(CDataExchange* pDX, int controlId, CString& value)
{
    HWND control = pDX->PrepareCtrl(controlId);
    if (control == nullptr)
    {
        return;
    }
    CWnd* wnd = CWnd::FromHandle(control);
    if (pDX->m_bSaveAndValidate)
    {
        wnd->GetWindowText(value);
    }
    else if (!(wnd->GetWindowText() == value))
    {
        wnd->SetWindowText(value);
    }
}

void DDX_Check(CDataExchange* pDX, int controlId, int& value)
{
    HWND control = pDX->PrepareCtrl(controlId);
    if (control == nullptr)
    {
        return;
    }
    if (pDX->m_bSaveAndValidate)
    {
        value = static_cast<int>(::SendMessageW(control, BM_GETCHECK, 0, 0));
    }
    else
    {
        ::SendMessageW(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    }
}

void DDX_Control(CDataExchange* pDX, int controlId, CWnd& control)
{
    // The exchange runs again on every UpdateData, so a control object that already has a window
    // must not be subclassed a second time.
    if (control.GetSafeHwnd() != nullptr)
    {
        return;
    }
    // When the control is missing the object stays without a window, and a later exchange tries
    // again.
    if (HWND window = pDX->PrepareCtrl(controlId))
    {
        control.SubclassWindow(window);
    }
}
