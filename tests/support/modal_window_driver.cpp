/*
 * Polls the thread's visible top-level windows from a timer and hands each newly matching one to
 * the caller's action. The static timer callback finds its driver by timer id in a thread-local
 * map, and OnTick then watches the last window acted on before it looks for a new one. A driver
 * must be created and destroyed on the thread whose windows it drives, as both the timer and the
 * map belong to that thread.
 */
#include "modal_window_driver.h"

#include <algorithm>
#include <map>
#include <utility>

namespace testing_support
{

namespace
{

constexpr UINT kTickMilliseconds = 50;
// About ten seconds: far longer than any action needs to close its window.
constexpr int kTicksBeforeGivingUp = 200;

// The drivers of this thread by their timer ids.
thread_local std::map<UINT_PTR, ModalWindowDriver*> g_drivers;

BOOL CALLBACK CollectVisible(HWND window, LPARAM found)
{
    if (::IsWindowVisible(window))
    {
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    }
    return TRUE;
}

std::vector<HWND> VisibleThreadWindows()
{
    std::vector<HWND> windows;
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectVisible, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

} // namespace

ModalWindowDriver::ModalWindowDriver(Match match, Action action)
    : m_match(std::move(match)), m_action(std::move(action))
{
    m_timer = ::SetTimer(nullptr, 0, kTickMilliseconds, &ModalWindowDriver::Tick);
    g_drivers[m_timer] = this;
}

ModalWindowDriver::~ModalWindowDriver()
{
    ::KillTimer(nullptr, m_timer);
    // A tick still queued after the timer is killed then finds no driver and does nothing.
    g_drivers.erase(m_timer);
}

void CALLBACK ModalWindowDriver::Tick(HWND, UINT, UINT_PTR timer, DWORD)
{
    auto it = g_drivers.find(timer);
    if (it != g_drivers.end())
    {
        it->second->OnTick();
    }
}

void ModalWindowDriver::OnTick()
{
    // The action may run a message loop, which would dispatch this timer again in the middle of
    // it.
    if (m_acting)
    {
        return;
    }
    if (m_waitingFor != nullptr)
    {
        if (!::IsWindow(m_waitingFor) || !::IsWindowVisible(m_waitingFor))
        {
            m_waitingFor = nullptr;
        }
        else if (++m_ticksWaiting == kTicksBeforeGivingUp)
        {
            // The test for equality posts the cancel once per window; the count runs on past 200
            // if the window stays.
            m_gaveUp = true;
            ::PostMessageW(m_waitingFor, WM_COMMAND, IDCANCEL, 0);
        }
    }
    for (HWND window : VisibleThreadWindows())
    {
        if (std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end() ||
            !m_match(window))
        {
            continue;
        }
        // Recorded before the action runs, since the window may be gone afterwards.
        m_windows.push_back(window);
        m_waitingFor = window;
        m_ticksWaiting = 0;
        m_acting = true;
        m_action(window);
        m_acting = false;
        return; // one window per tick: the action may have changed the set
    }
}

ModalWindowDriver::Match WindowWithCaption(const CString& caption)
{
    return [caption](HWND window) { return WindowText(window) == caption; };
}

void PressCancel(HWND window)
{
    if (HWND button = ::GetDlgItem(window, IDCANCEL))
    {
        ::SendMessageW(button, BM_CLICK, 0, 0);
    }
    else
    {
        ::SendMessageW(window, WM_COMMAND, IDCANCEL, 0); // what Esc does in a dialog
    }
}

CString WindowText(HWND window)
{
    const int length = ::GetWindowTextLengthW(window);
    if (length <= 0)
    {
        return CString();
    }
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
    const int copied = ::GetWindowTextW(window, buffer.data(), length + 1);
    // The reported length can exceed the real one, so the number of characters copied sets the
    // size.
    return CString(reinterpret_cast<const char16_t*>(buffer.data()), copied);
}

} // namespace testing_support
