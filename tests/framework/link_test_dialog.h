// A real modeless dialog from the test resources, initialised the way the framework initialises
// its dialogs (dialog-initialisation data applied in WM_INITDIALOG), that records what reaches
// it; and a recorder of the targets that links open.
#pragma once

#include "strings/cstring.h"

#include <windows.h>

#include <functional>
#include <ostream>
#include <vector>

// Readable CString values in test failures.
inline void PrintTo(const CString& text, std::ostream* out)
{
    *out << '"' << text.ToUtf8() << '"';
}

namespace testing_support
{

class LinkTestDialog
{
public:
    explicit LinkTestDialog(int templateId);
    ~LinkTestDialog();
    LinkTestDialog(const LinkTestDialog&) = delete;
    LinkTestDialog& operator=(const LinkTestDialog&) = delete;

    HWND Hwnd() const { return m_hwnd; }
    HWND Item(int id) const { return GetDlgItem(m_hwnd, id); }
    // What ApplyDialogInitData answered while the dialog initialised.
    bool InitDataApplied() const { return m_applied; }
    // WM_COMMAND and WM_NOTIFY messages that reached the dialog, as (message, wParam).
    const std::vector<std::pair<UINT, WPARAM>>& Received() const { return m_received; }
    void ClearReceived() { m_received.clear(); }

    // Shows the dialog in the foreground, painted. (Under Xvfb without a window manager, Wine
    // then waits two seconds when the window goes: share a shown dialog between tests.)
    void Show();
    // Runs the dialog's messages (through the dialog manager) until the queue is empty.
    void Pump();
    // Runs messages until `done` holds or a generous bound of rounds has passed.
    bool PumpUntil(const std::function<bool()>& done);

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    int m_templateId;
    HWND m_hwnd = nullptr;
    bool m_applied = false;
    std::vector<std::pair<UINT, WPARAM>> m_received;
};

// Sets the link open handler for its lifetime and keeps every target opened meanwhile.
class OpenedTargets
{
public:
    OpenedTargets();
    ~OpenedTargets();
    OpenedTargets(const OpenedTargets&) = delete;
    OpenedTargets& operator=(const OpenedTargets&) = delete;

    const std::vector<CString>& List() const { return m_list; }

private:
    std::vector<CString> m_list;
};

// Keyboard messages as the system posts them to the focused window.
void PostKey(HWND window, UINT virtualKey);

} // namespace testing_support
