// Runs a test's steps from inside whatever modal loop the thread is in (a dialog's, a menu's,
// a message box's): a thread timer calls the first unfinished step on every tick until it
// reports that it is done, then goes on with the next. A step that waits returns false.
//
//     TimedSteps steps;
//     steps.Then([&] { return DialogIsShown(); })
//          .Then([&] { PostMessageW(dialog, WM_COMMAND, ID_APP_EXIT, 0); return true; });
//     dialog.DoModal();
//     EXPECT_TRUE(steps.Finished());
//
// When the steps have not finished after `maxTicks`, the main window is sent a close request so
// that the test fails instead of hanging. Header only.
#pragma once

#include "framework/win_app.h"
#include "framework/wnd.h"

#include <windows.h>

#include <deque>
#include <functional>

namespace ui_testing
{

class TimedSteps
{
public:
    using Step = std::function<bool()>;

    explicit TimedSteps(int maxTicks = 400) : m_ticksLeft(maxTicks)
    {
        s_current = this;
        m_timer = ::SetTimer(nullptr, 0, 50, Tick);
    }
    ~TimedSteps()
    {
        ::KillTimer(nullptr, m_timer);
        s_current = nullptr;
    }
    TimedSteps(const TimedSteps&) = delete;
    TimedSteps& operator=(const TimedSteps&) = delete;

    TimedSteps& Then(Step step)
    {
        m_steps.push_back(std::move(step));
        return *this;
    }

    bool Finished() const { return m_steps.empty(); }
    bool TimedOut() const { return m_timedOut; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        TimedSteps* self = s_current;
        // A step may open a nested loop (a message box): its ticks must not run the next step.
        if (self == nullptr || self->m_running)
        {
            return;
        }
        if (self->m_steps.empty())
        {
            return;
        }
        if (--self->m_ticksLeft < 0)
        {
            if (!self->m_timedOut)
            {
                self->m_timedOut = true;
                if (CWnd* main = AfxGetMainWnd(); main != nullptr && main->GetSafeHwnd())
                {
                    ::PostMessageW(main->GetSafeHwnd(), WM_CLOSE, 0, 0);
                }
            }
            return;
        }
        self->m_running = true;
        const bool done = self->m_steps.front()();
        self->m_running = false;
        if (done)
        {
            self->m_steps.pop_front();
        }
    }

    static inline TimedSteps* s_current = nullptr;
    std::deque<Step> m_steps;
    UINT_PTR m_timer = 0;
    int m_ticksLeft;
    bool m_running = false;
    bool m_timedOut = false;
};

} // namespace ui_testing
