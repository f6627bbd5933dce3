#include "cli/interrupt.h"

#include <windows.h>

#include <atomic>

namespace
{

std::atomic<bool> g_interrupted{false};

// Runs on a thread of the system's. The first Ctrl+C or Ctrl+Break is taken; a second one goes
// on to the default handler, which ends the program.
BOOL WINAPI OnControl(DWORD type)
{
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
    {
        return FALSE;
    }
    return g_interrupted.exchange(true) ? FALSE : TRUE;
}

} // namespace

bool InterruptRequested()
{
    static const bool watching = ::SetConsoleCtrlHandler(OnControl, TRUE) != 0;
    (void)watching;
    return g_interrupted.load();
}

void WatchForInterrupt()
{
    (void)InterruptRequested();
}
