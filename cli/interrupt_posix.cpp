#include "cli/interrupt.h"

#include <csignal>
#include <initializer_list>

namespace
{

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int)
{
    g_interrupted = 1;
}

void Watch()
{
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Once only: the next signal of the kind has its usual effect. Calls go on after it.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    {
        sigaction(signal, &action, nullptr);
    }
}

} // namespace

bool InterruptRequested()
{
    static const bool watching = (Watch(), true);
    (void)watching;
    return g_interrupted != 0;
}

void WatchForInterrupt()
{
    (void)InterruptRequested();
}
