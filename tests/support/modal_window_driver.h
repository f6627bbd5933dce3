// Drives modal windows of GUI tests from inside their modal loops, as a user would.
//
// While a ModalWindowDriver lives, a thread timer (dispatched by whichever message loop runs on
// the thread, a modal one included) looks every 50 ms for visible top-level windows of the
// calling thread that `match` accepts, and calls `action` once for each new one. A window that is
// still open long after its action is cancelled (WM_COMMAND IDCANCEL), so that a test fails
// instead of hanging; GaveUp() tells.
//
//     testing_support::ModalWindowDriver picker(testing_support::IsFolderChooser,
//                                               testing_support::PressCancel);
//     dialog.Create();             // its OnInitDialog opens the folder chooser
//     EXPECT_EQ(picker.Count(), 1);
//
// Several drivers may live at once; each sees every window. An action that runs a nested modal
// loop does not get the driver's ticks meanwhile.
#pragma once

#include "framework/cstring.h"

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
// The system's folder chooser: a dialog window that shows a folder view.
bool IsFolderChooser(HWND window);
// Presses the window's Cancel button (the folder chooser's, a dialog's).
void PressCancel(HWND window);
// Types `path` into the folder chooser's name field and presses its OK button.
void ChooseInFolderChooser(HWND chooser, const CString& path);

// The window's caption.
CString WindowText(HWND window);

} // namespace testing_support
