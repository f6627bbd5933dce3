// Drives modal windows of GUI tests from inside their modal loops, as a user would.
//
// While a ModalWindowDriver lives, a thread timer (dispatched by whichever message loop runs on
// the thread, a modal one included) looks every 50 ms for visible top-level windows of the
// calling thread that `match` accepts, and calls `action` once for each new one. A window that is
// still open long after its action is cancelled (WM_COMMAND IDCANCEL), so that a test fails
// instead of hanging; GaveUp() tells.
//
//     testing_support::ModalWindowDriver about(testing_support::WindowWithCaption(u"About"),
//                                              testing_support::PressCancel);
//     window.SendMessage(WM_COMMAND, ID_APP_ABOUT); // runs the box modally
//     EXPECT_EQ(about.Count(), 1);
//
// Several drivers may live at once; each sees every window. An action that runs a nested modal
// loop does not get the driver's ticks meanwhile. (The folder chooser has a driver of its own,
// folder_chooser_driver.h.)
#pragma once

#include "strings/cstring.h"

#include <windows.h>

#include <functional>
#include <vector>

namespace testing_support
{

class ModalWindowDriver
{
public:
    using Match = std::function<bool(HWND)>;
    using Action = std::function<void(HWND)>;

    ModalWindowDriver(Match match, Action action);
    ~ModalWindowDriver();
    ModalWindowDriver(const ModalWindowDriver&) = delete;
    ModalWindowDriver& operator=(const ModalWindowDriver&) = delete;

    // The windows acted on, in order.
    const std::vector<HWND>& Windows() const { return m_windows; }
    int Count() const { return static_cast<int>(m_windows.size()); }
    bool GaveUp() const { return m_gaveUp; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD);
    void OnTick();

    Match m_match;
    Action m_action;
    UINT_PTR m_timer = 0;
    bool m_acting = false;
    bool m_gaveUp = false;
    std::vector<HWND> m_windows;
    HWND m_waitingFor = nullptr; // the last window acted on, while it stays open
    int m_ticksWaiting = 0;
};

// A window whose caption is exactly `caption`.
ModalWindowDriver::Match WindowWithCaption(const CString& caption);
// Presses the window's Cancel button, or, in a dialog without one, does what Esc does.
void PressCancel(HWND window);

// The window's caption.
CString WindowText(HWND window);

} // namespace testing_support
