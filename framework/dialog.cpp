#include "framework/dialog.h"

#include "framework/dialog_init.h"
#include "framework/win_app.h"

namespace
{

// The dialog whose window is being created on this thread, until its first message binds it.
thread_local CDialog* g_creating = nullptr;

class CreationScope
{
public:
    explicit CreationScope(CDialog* dialog) : m_previous(g_creating) { g_creating = dialog; }
    ~CreationScope() { g_creating = m_previous; }
    CreationScope(const CreationScope&) = delete;
    CreationScope& operator=(const CreationScope&) = delete;

private:
    CDialog* m_previous;
};

bool IsGroupBox(HWND control)
{
    wchar_t name[16] = {};
    ::GetClassNameW(control, name, 16);
    return ::lstrcmpiW(name, L"Button") == 0 &&
           (::GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// A group box listed after the fields it frames lies below them and paints after them; unclipped,
// it draws over whatever of theirs reaches into its frame. Wine's themed group box fills a band
// a few pixels wide inside its outline with the dialog's background, which wipes the left and
// bottom borders of such fields. Clipped to its siblings, a box draws only where nothing lies
// above it.
void ClipGroupBoxesToSiblings(HWND dialog)
{
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT))
    {
        if (IsGroupBox(child))
        {
            ::SetWindowLongPtrW(child, GWL_STYLE,
                                ::GetWindowLongPtrW(child, GWL_STYLE) | WS_CLIPSIBLINGS);
        }
    }
}

} // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog()
{
    if (GetSafeHwnd() != nullptr && !m_modal)
    {
        HWND window = UnsubclassWindow();
        ::DestroyWindow(window);
    }
}

const MessageMap* CDialog::GetThisMessageMap()
{
    using T = CDialog;
    static constexpr MessageMapEntry entries[] = {
        MapMessage<WM_INITDIALOG, &T::HandleInitDialog>(),
        MapCommand<IDOK, &T::OnOK>(),
        MapCommand<IDCANCEL, &T::OnCancel>(),
    };
    static constexpr MessageMap map{&CWnd::GetThisMessageMap, entries};
    return &map;
}

const MessageMap* CDialogEx::GetThisMessageMap()
{
    static constexpr MessageMap map{&CDialog::GetThisMessageMap, {}};
    return &map;
}

HINSTANCE CDialog::TemplateModule() const
{
    return AfxFindResourceHandle(MAKEINTRESOURCEW(m_nIDTemplate), RT_DIALOG);
}

INT_PTR CDialog::DoModal()
{
    if (GetSafeHwnd() != nullptr)
    {
        return -1;
    }
    CWnd* ownerWnd = m_pParentWnd;
    if (ownerWnd == nullptr && AfxGetMainWnd() != this)
    {
        ownerWnd = AfxGetMainWnd();
    }
    HWND owner = AfxGetSafeOwner(ownerWnd);

    m_nEndResult = -1;
    m_modal = true;
    INT_PTR result;
    {
        CreationScope creating(this);
        result = ::DialogBoxParamW(TemplateModule(), MAKEINTRESOURCEW(m_nIDTemplate), owner,
                                   &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    }
    m_modal = false;
    if (GetSafeHwnd() != nullptr)
    {
        UnsubclassWindow(); // not expected: the system destroys the window before returning
    }
    return result;
}

BOOL CDialog::Create(CWnd* parent)
{
    if (GetSafeHwnd() != nullptr)
    {
        return FALSE;
    }
    if (parent != nullptr)
    {
        m_pParentWnd = parent;
    }
    m_nEndResult = -1;
    m_modal = false;
    HWND window;
    {
        CreationScope creating(this);
        window = ::CreateDialogParamW(TemplateModule(), MAKEINTRESOURCEW(m_nIDTemplate),
                                      m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr,
                                      &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    }
    return window != nullptr && GetSafeHwnd() == window;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Once bound, the dialog's messages reach its WindowProc before the dialog manager calls
    // this procedure: nothing is left to do here.
    if (CWnd::FromHandlePermanent(window) != nullptr)
    {
        return FALSE;
    }
    CDialog* dialog = g_creating;
    if (dialog == nullptr)
    {
        return FALSE;
    }
    g_creating = nullptr;
    if (!dialog->SubclassWindow(window))
    {
        return FALSE;
    }
    // This message already went past the window procedure; WM_INITDIALOG must still reach the map.
    if (message == WM_INITDIALOG)
    {
        return dialog->DispatchSafely(message, wParam, lParam);
    }
    return FALSE;
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM)
{
    // Before the window is first shown (and whatever a derived OnInitDialog does).
    ClipGroupBoxesToSiblings(GetSafeHwnd());
    return OnInitDialog();
}

BOOL CDialog::OnInitDialog()
{
    // Its result is not needed: a template without such data has nothing to apply, and damaged
    // data configures no control, which leaves the dialog usable all the same.
    ApplyDialogInitData(GetSafeHwnd(), TemplateModule(), MAKEINTRESOURCEW(m_nIDTemplate));
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
    {
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int result)
{
    m_nEndResult = result;
    if (GetSafeHwnd() == nullptr)
    {
        return;
    }
    if (m_modal)
    {
        ::EndDialog(GetSafeHwnd(), result);
    }
    else
    {
        ::ShowWindow(GetSafeHwnd(), SW_HIDE);
    }
}

void CDialog::GotoDlgCtrl(CWnd* control)
{
    if (GetSafeHwnd() != nullptr && control != nullptr && control->GetSafeHwnd() != nullptr)
    {
        SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->GetSafeHwnd()), TRUE);
    }
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI, bool queryOnly)
{
    if (CWnd::OnCmdMsg(nID, nCode, pCmdUI, queryOnly))
    {
        return TRUE;
    }
    if (nCode != CN_COMMAND && nCode != CN_UPDATE_COMMAND_UI)
    {
        return FALSE;
    }
    if (nID < QUORVEL_FIRST_COMMAND_ID || nID >= QUORVEL_FIRST_SYSTEM_COMMAND)
    {
        return FALSE;
    }
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(nID, nCode, pCmdUI, queryOnly);
}
