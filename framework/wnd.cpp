/*
 * Ties window handles to CWnd objects through two per-thread maps: one for bindings made by Attach
 * or SubclassWindow, one for temporary wrappers that FromHandle makes on demand. A subclassed
 * window's message enters StandardWindowProc, which finds the object in the first map and calls
 * DispatchSafely; that runs WindowProc, which tries the message map or OnCommand and then the
 * procedure the window had before. On WM_NCDESTROY the binding is removed first and PostNcDestroy
 * is called last, since it may delete the object.
 */
#include "framework/wnd.h"

#include "framework/data_exchange.h"
#include "framework/menu.h"
#include "framework/win_app.h"

#include <exception>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace
{

// What the framework knows of a window: the object bound to it (null once unbound) and, when the
// framework subclassed it, the procedure to hand unhandled messages to.
struct Binding
{
    CWnd* wnd = nullptr;
    // Null for a binding made by Attach. It is kept here as well as in the object because
    // StandardWindowProc still needs it once wnd is null.
    WNDPROC superProc = nullptr;
};

// One map per thread, because Windows calls a window's procedure on the thread that created the
// window. A lookup from another thread does not find the binding.
std::unordered_map<HWND, Binding>& Bindings()
{
    thread_local std::unordered_map<HWND, Binding> bindings;
    return bindings;
}

std::unordered_map<HWND, std::unique_ptr<CWnd>>& TempWindows()
{
    thread_local std::unordered_map<HWND, std::unique_ptr<CWnd>> windows;
    return windows;
}

// Messages being handled on this thread, over all windows.
thread_local int g_dispatchDepth = 0;

} // namespace

// One message being handled; temporary wrappers are freed when the outermost one returns.
class CWnd::DispatchScope
{
public:
    DispatchScope() { ++g_dispatchDepth; }
    ~DispatchScope()
    {
        // Handlers nest: a message sent from within a handler raises the depth to 2, and its
        // return to 1 frees nothing, so wrappers the outer handler still holds survive.
        if (--g_dispatchDepth == 0)
        {
            DeleteTempMaps();
        }
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
};

void AfxReportUnexpectedError(const char* what) noexcept
{
    // The message box runs its own message loop, so another handler on this thread can throw while
    // the box is open. That second report returns at once instead of stacking boxes.
    thread_local bool reporting = false;
    if (reporting)
    {
        return;
    }
    reporting = true;
    try
    {
        CString text(u"The operation could not be completed because of an unexpected error.");
        if (what != nullptr && *what != '\0')
        {
            text += CString(u"\n\n") + CString::FromUtf8(what);
        }
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
    }
    catch (...)
    {
        // Not even the report could be made (out of memory): nothing more can be done.
    }
    reporting = false;
}

// A temporary wrapper is skipped because it has no entry in the bindings. For an attached object
// UnsubclassWindow passes the work on to Detach, so one call ends both kinds of binding.
CWnd::~CWnd()
{
    if (m_hWnd != nullptr && !m_temporary)
    {
        UnsubclassWindow();
    }
}

CWnd* CWnd::FromHandlePermanent(HWND window)
{
    auto& bindings = Bindings();
    auto it = bindings.find(window);
    // Null has two meanings: no entry at all, or an entry whose object was unbound while the
    // window's procedure could not be restored. SubclassWindow looks in the map itself to tell
    // them apart.
    return it == bindings.end() ? nullptr : it->second.wnd;
}

CWnd* CWnd::FromHandle(HWND window)
{
    if (window == nullptr)
    {
        return nullptr;
    }
    if (CWnd* permanent = FromHandlePermanent(window))
    {
        return permanent;
    }
    // The lookup inserts an empty slot for a new handle. If creating the wrapper throws, the empty
    // slot stays and the next call fills it.
    std::unique_ptr<CWnd>& slot = TempWindows()[window];
    if (!slot)
    {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = window; // a wrapper only: not in the bindings, never unbound
        slot->m_temporary = true;
    }
    return slot.get();
}

void CWnd::DeleteTempMaps()
{
    auto& windows = TempWindows();
    // Wrappers of windows that still exist stay in the map, and FromHandle hands out the same
    // object again.
    std::erase_if(windows, [](const auto& item) { return !::IsWindow(item.first); });
    CMenu::DeleteTempMap();
}

BOOL CWnd::Attach(HWND window)
{
    // One object stands for at most one window and one window has at most one permanent object, so
    // either side being taken is refused.
    if (m_hWnd != nullptr || window == nullptr || FromHandlePermanent(window) != nullptr)
    {
        return FALSE;
    }
    Binding& binding = Bindings()[window];
    binding.wnd = this;
    m_hWnd = window;
    m_superProc = nullptr;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND window = m_hWnd;
    if (window == nullptr || m_temporary)
    {
        m_hWnd = nullptr;
        return window;
    }
    // The window's procedure has to be put back too, which UnsubclassWindow does. It calls Detach
    // in turn just when there is no saved procedure, so the two cannot call each other endlessly.
    if (m_superProc != nullptr)
    {
        return UnsubclassWindow();
    }
    Bindings().erase(window);
    m_hWnd = nullptr;
    return window;
}

BOOL CWnd::SubclassWindow(HWND window)
{
    if (m_hWnd != nullptr || window == nullptr || !::IsWindow(window) ||
        FromHandlePermanent(window) != nullptr)
    {
        return FALSE;
    }
    auto& bindings = Bindings();
    auto it = bindings.find(window);
    // An entry found here has a null object, as the check above refused a bound one, and
    // StandardWindowProc is still in the window's chain. Installing it again would save the later
    // subclasser as the original procedure; that one calls back here, and a message would circle
    // without end.
    if (it != bindings.end())
    {
        // Subclassed earlier by an object that could not take its procedure back: take over.
        it->second.wnd = this;
        m_superProc = it->second.superProc;
    }
    else
    {
        const auto previous = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
            window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::StandardWindowProc)));
        if (previous == nullptr)
        {
            return FALSE;
        }
        bindings[window] = Binding{this, previous};
        m_superProc = previous;
    }
    m_hWnd = window;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT controlId, CWnd* parent)
{
    if (parent == nullptr || parent->GetSafeHwnd() == nullptr)
    {
        return FALSE;
    }
    // An unknown control id gives a null handle, which SubclassWindow refuses.
    return SubclassWindow(::GetDlgItem(parent->GetSafeHwnd(), static_cast<int>(controlId)));
}

HWND CWnd::UnsubclassWindow()
{
    HWND window = m_hWnd;
    if (window == nullptr || m_temporary || m_superProc == nullptr)
    {
        return Detach();
    }
    auto& bindings = Bindings();
    const auto current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_WNDPROC));
    // The old procedure may be put back just while ours is the outermost one. Otherwise the write
    // would cut whoever subclassed later out of the window's messages.
    if (current == &CWnd::StandardWindowProc)
    {
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_superProc));
        bindings.erase(window);
    }
    else
    {
        // Someone subclassed the window after us and will call our procedure: keep passing its
        // messages on to the original procedure until the window goes.
        bindings[window].wnd = nullptr;
    }
    m_hWnd = nullptr;
    m_superProc = nullptr;
    return window;
}

// Ends the binding once the window has had its last message. Unlike UnsubclassWindow it drops the
// entry even if another procedure is on top, since no further message needs to be passed on.
void CWnd::Unbind(HWND window)
{
    auto& bindings = Bindings();
    auto it = bindings.find(window);
    if (it == bindings.end())
    {
        return;
    }
    const auto current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_WNDPROC));
    if (it->second.superProc != nullptr && current == &CWnd::StandardWindowProc)
    {
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.superProc));
    }
    bindings.erase(it);
    if (m_hWnd == window)
    {
        m_hWnd = nullptr;
        m_superProc = nullptr;
    }
}

LRESULT CALLBACK CWnd::StandardWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& bindings = Bindings();
    auto it = bindings.find(window);
    if (it == bindings.end())
    {
        // Without an entry the original procedure is unknown, so the system default is all that is
        // left.
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    if (it->second.wnd == nullptr)
    {
        // Unbound, but still in the chain of procedures.
        const WNDPROC super = it->second.superProc;
        // This is the window's last message, so the entry goes now, or a later window given the
        // same handle value would find it. The procedure was copied out above because erasing
        // invalidates the iterator.
        if (message == WM_NCDESTROY)
        {
            bindings.erase(it);
        }
        return ::CallWindowProcW(super, window, message, wParam, lParam);
    }
    return it->second.wnd->DispatchSafely(message, wParam, lParam);
}

LRESULT CWnd::DispatchSafely(UINT message, WPARAM wParam, LPARAM lParam)
{
    DispatchScope scope;
    // Kept in a local because a handler may detach the object, which clears m_hWnd, while the
    // check after the handler still needs the handle.
    HWND window = m_hWnd;
    // A handler can cause another message to the same window. Saving and restoring lets Default,
    // called after the inner message returns, use the outer message's parameters again. The depth
    // goes 1, 2, 1 meanwhile.
    const MSG saved = m_current;
    m_current = MSG{};
    m_current.hwnd = window;
    m_current.message = message;
    m_current.wParam = wParam;
    m_current.lParam = lParam;
    ++m_depth;
    LRESULT result = 0;
    try
    {
        result = WindowProc(message, wParam, lParam);
    }
    catch (const std::exception& error)
    {
        AfxReportUnexpectedError(error.what());
    }
    catch (...)
    {
        AfxReportUnexpectedError(nullptr);
    }
    --m_depth;
    m_current = saved;
    // Reached even when the handler threw, so a failing handler cannot leave a binding to a
    // destroyed window. The lookup skips an object that the handler itself unbound.
    if (message == WM_NCDESTROY && FromHandlePermanent(window) == this)
    {
        Unbind(window);
        PostNcDestroy(); // last: it may delete this object
    }
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
    {
        result = DefWindowProc(message, wParam, lParam);
    }
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    *result = 0;
    if (message == WM_COMMAND)
    {
        // The result stays 0 for a command. A FALSE from OnCommand sends the message on to
        // DefWindowProc.
        return OnCommand(wParam, lParam);
    }
    const MessageMapEntry* entry = FindMessageEntry(GetMessageMap(), message);
    if (entry == nullptr)
    {
        return FALSE;
    }
    *result = entry->thunk(*this, wParam, lParam);
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // For example, wParam 0x00010064 with lParam 0 is an accelerator for id 100 and gives
    // CN_COMMAND; wParam 0x03000064 with a control's handle in lParam gives id 100 and code 0x300.
    const UINT id = LOWORD(wParam);
    // From a menu (0) or an accelerator (1) the code is no notification: both are commands.
    const int code = lParam == 0 ? CN_COMMAND : static_cast<int>(HIWORD(wParam));
    return OnCmdMsg(id, code, nullptr, false);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_superProc != nullptr)
    {
        return ::CallWindowProcW(m_superProc, m_hWnd, message, wParam, lParam);
    }
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // A handler may have unbound the object before asking for default processing; there is then no
    // window to pass the message to.
    if (m_depth == 0 || m_hWnd == nullptr)
    {
        return 0;
    }
    // Goes straight to DefWindowProc and not through WindowProc, which would find the same handler
    // again and recurse.
    return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

const MessageMap* CWnd::GetThisMessageMap()
{
    static constexpr MessageMap map{&CCmdTarget::GetThisMessageMap, {}};
    return &map;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    // Returns before the message is handled, so anything its parameters point to must outlive this
    // call.
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

CWnd* CWnd::GetDlgItem(int controlId) const
{
    // A missing control gives a null handle and so a null result. A control without a bound object
    // gives a temporary wrapper, which should not be stored.
    return FromHandle(::GetDlgItem(m_hWnd, controlId));
}

CWnd* CWnd::GetParent() const
{
    return FromHandle(::GetParent(m_hWnd));
}

void CWnd::SetWindowText(LPCWSTR text)
{
    ::SetWindowTextW(m_hWnd, text ? text : L"");
}

int CWnd::GetWindowTextLength() const
{
    return ::GetWindowTextLengthW(m_hWnd);
}

void CWnd::GetWindowText(CString& text) const
{
    text.Empty();
    const int length = ::GetWindowTextLengthW(m_hWnd);
    if (length <= 0)
    {
        return;
    }
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
    // The reported length can be larger than the text, so the string is built from the count
    // really copied. For "Save" the length is 4, the buffer holds 5 with the terminator, and 4 are
    // copied.
    const int copied = ::GetWindowTextW(m_hWnd, buffer.data(), length + 1);
    text = CString(reinterpret_cast<const char16_t*>(buffer.data()), copied);
}

CString CWnd::GetWindowText() const
{
    CString text;
    GetWindowText(text);
    return text;
}

int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type)
{
    return ::MessageBoxW(m_hWnd, text ? text : L"", caption ? caption : AfxGetAppName(), type);
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const
{
    return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert));
}

CMenu* CWnd::GetMenu() const
{
    return CMenu::FromHandle(::GetMenu(m_hWnd));
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    return reinterpret_cast<HICON>(::SendMessageW(
        m_hWnd, WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}

BOOL CWnd::IsWindowVisible() const
{
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    // The result tells the earlier state, not success: nonzero if the window was disabled before.
    return ::EnableWindow(m_hWnd, enable);
}

BOOL CWnd::ShowWindow(int command)
{
    return ::ShowWindow(m_hWnd, command);
}

void CWnd::GetClientRect(LPRECT rect) const
{
    ::GetClientRect(m_hWnd, rect);
}

void CWnd::Invalidate(BOOL erase)
{
    ::InvalidateRect(m_hWnd, nullptr, erase);
}

void CWnd::UpdateWindow()
{
    ::UpdateWindow(m_hWnd);
}

BOOL CWnd::DestroyWindow()
{
    if (m_hWnd == nullptr)
    {
        return FALSE;
    }
    // WM_NCDESTROY is handled inside this call and PostNcDestroy may delete the object, so no
    // member may be touched afterwards.
    return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}
