// CWnd: a window handle with message-map dispatch, data exchange and the window operations the
// program uses.
//
// A CWnd is bound to a window in one of two ways:
//  - Attach: the object stands for the window (FromHandle finds it) but sees none of its messages;
//  - SubclassWindow: the window's messages go through this object's WindowProc and message map,
//    and what the map does not handle goes on to the window's original procedure (Default).
// Either binding ends with Detach / UnsubclassWindow, when the window is destroyed
// (WM_NCDESTROY), or when the object is destroyed. A CWnd never destroys a window it did not
// create; CDialog destroys the modeless windows it created.
//
// No exception leaves a window procedure: one thrown by a handler is caught at the dispatch, the
// user is told in a message box, and the message's result is 0.
#pragma once

#include "framework/cmd_target.h"
#include "strings/cstring.h"

#include <windows.h>

class CDataExchange;
class CMenu;

class CWnd : public CCmdTarget
{
public:
    CWnd() = default;
    ~CWnd() override;

    static const MessageMap* GetThisMessageMap();
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

    // --- Binding to a window ---------------------------------------------------------------------

    // The object bound to `window`, or a temporary one (valid while the window exists and the
    // message being handled has not returned). Null for a null handle.
    static CWnd* FromHandle(HWND window);
    // The object bound to `window` by Attach or SubclassWindow, or null.
    static CWnd* FromHandlePermanent(HWND window);

    BOOL Attach(HWND window);
    HWND Detach();
    BOOL SubclassWindow(HWND window);
    BOOL SubclassDlgItem(UINT controlId, CWnd* parent);
    HWND UnsubclassWindow();

    // --- Attributes ------------------------------------------------------------------------------

    // The window this object stands for, or null.
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    // The message being handled by this window, or null outside one.
    const MSG* GetCurrentMessage() const { return m_depth > 0 ? &m_current : nullptr; }

    // --- Wrappers of the Win32 window functions --------------------------------------------------

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    CWnd* GetDlgItem(int controlId) const;
    CWnd* GetParent() const;
    void SetWindowText(LPCWSTR text);
    void SetWindowText(const CString& text) { SetWindowText(text.Wide()); }
    void GetWindowText(CString& text) const;
    CString GetWindowText() const;
    int GetWindowTextLength() const;

    // A modal message box owned by this window. A null caption shows the application's name.
    int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK);
    int MessageBox(const CString& text, LPCWSTR caption = nullptr, UINT type = MB_OK)
    {
        return MessageBox(text.Wide(), caption, type);
    }

    // The window's system menu (a temporary wrapper) for changes, or with `revert` the menu reset
    // to the system's default (then null is returned).
    CMenu* GetSystemMenu(BOOL revert) const;
    CMenu* GetMenu() const;
    // Sets the large (`bigIcon` TRUE) or small icon; returns the previous one.
    HICON SetIcon(HICON icon, BOOL bigIcon);
    BOOL IsIconic() const;
    BOOL IsWindowVisible() const;
    BOOL IsWindowEnabled() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL ShowWindow(int command);
    void GetClientRect(LPRECT rect) const;
    void Invalidate(BOOL erase = TRUE);
    void UpdateWindow();
    virtual BOOL DestroyWindow();

    // Copies between the controls and the fields that DoDataExchange names: with TRUE from the
    // controls into the fields, with FALSE from the fields into the controls. No exchange of the
    // framework validates anything, so the result is TRUE.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // Default processing of the message being handled: the window's original procedure (or
    // DefWindowProc) with the message's own parameters. Outside a message it returns 0.
    LRESULT Default();

protected:
    // --- What a derived class overrides ----------------------------------------------------------

    // The message path: WindowProc asks OnWndMsg (the message map; WM_COMMAND goes to OnCommand)
    // and falls back to DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // WM_COMMAND: routes the command id and code through OnCmdMsg. TRUE when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // The window's original procedure, or DefWindowProcW when the window is not subclassed.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Called after the window's last message (WM_NCDESTROY), once the object is unbound.
    virtual void PostNcDestroy() {}
    // Names the fields and their controls for UpdateData; the base names none.
    virtual void DoDataExchange(CDataExchange* pDX);

    // Base handlers for derived classes to call: default processing.
    void OnPaint() { Default(); }
    void OnSysCommand(UINT, LPARAM) { Default(); }
    void OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }

    // Runs the message through WindowProc with the current-message bookkeeping and without
    // letting an exception escape. Used by every window procedure of the framework.
    LRESULT DispatchSafely(UINT message, WPARAM wParam, LPARAM lParam);

private:
    // --- Internals -------------------------------------------------------------------------------

    class DispatchScope;

    static LRESULT CALLBACK StandardWindowProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam);
    // Frees the temporary wrappers (of windows and of menus) whose handles no longer exist.
    static void DeleteTempMaps();
    void Unbind(HWND window);

    HWND m_hWnd = nullptr;
    WNDPROC m_superProc = nullptr; // the window's procedure before SubclassWindow
    MSG m_current{};               // the message being handled
    int m_depth = 0;               // how many messages of this window are being handled
    bool m_temporary = false;      // a wrapper made by FromHandle: binds nothing
};

// Tells the user that an operation failed unexpectedly (an exception caught at a window
// procedure or another Win32 callback). Never throws; nested reports are suppressed.
void AfxReportUnexpectedError(const char* what) noexcept;
