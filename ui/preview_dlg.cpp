#include "ui/preview_dlg.h"

#include "res/resource.h"

CPreviewDlg::CPreviewDlg(CWnd* owner, const CString& listing)
    : CDialog(IDD_PREVIEW, owner), m_listing(listing)
{
}

const MessageMap* CPreviewDlg::GetThisMessageMap()
{
    using T = CPreviewDlg;
    static constexpr MessageMapEntry entries[] = {
        MapMessage<WM_SIZE, &T::OnSize>(),
        MapMessage<WM_GETMINMAXINFO, &T::OnGetMinMaxInfo>(),
    };
    static constexpr MessageMap map{&CDialog::GetThisMessageMap, entries};
    return &map;
}

BOOL CPreviewDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    RECT window{};
    ::GetWindowRect(GetSafeHwnd(), &window);
    m_smallest = SIZE{window.right - window.left, window.bottom - window.top};
    const HWND text = ::GetDlgItem(GetSafeHwnd(), IDC_PREVIEW_TEXT);
    // A large tree lists more than an edit control takes by default.
    ::SendMessageW(text, EM_SETLIMITTEXT, 0, 0);
    ::SetWindowTextW(text, m_listing.Wide());
    // Lines line up in a font of one width.
    ::SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(ANSI_FIXED_FONT)),
                   FALSE);
    RECT client{};
    GetClientRect(&client);
    Layout(client.right, client.bottom);
    // The focus on Rename..., and the text not selected as a whole.
    ::SetFocus(::GetDlgItem(GetSafeHwnd(), IDOK));
    return FALSE;
}

LRESULT CPreviewDlg::OnSize(WPARAM, LPARAM lParam)
{
    Layout(LOWORD(lParam), HIWORD(lParam));
    // The controls moved: the whole window is painted again, buttons included.
    ::RedrawWindow(GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return 0;
}

LRESULT CPreviewDlg::OnGetMinMaxInfo(WPARAM, LPARAM lParam)
{
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    if (m_smallest.cx > 0)
    {
        info->ptMinTrackSize.x = m_smallest.cx;
        info->ptMinTrackSize.y = m_smallest.cy;
    }
    return 0;
}

void CPreviewDlg::Layout(int width, int height)
{
    // The template's margins and button size, in pixels of this window's font.
    RECT units{7, 16, 50, 7};
    ::MapDialogRect(GetSafeHwnd(), &units);
    const int margin = units.left;
    const int buttonHeight = units.top;
    const int buttonWidth = units.right;
    const int gap = units.bottom / 2;
    const HWND window = GetSafeHwnd();
    const int buttonsTop = height - margin - buttonHeight;
    ::MoveWindow(::GetDlgItem(window, IDC_PREVIEW_TEXT), margin, margin, width - 2 * margin,
                 buttonsTop - gap - margin, TRUE);
    ::MoveWindow(::GetDlgItem(window, IDCANCEL), width - margin - buttonWidth, buttonsTop,
                 buttonWidth, buttonHeight, TRUE);
    ::MoveWindow(::GetDlgItem(window, IDOK), width - margin - 2 * buttonWidth - gap, buttonsTop,
                 buttonWidth, buttonHeight, TRUE);
}
