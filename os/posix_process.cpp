// The process on POSIX systems: the processors it may run on.
#include "os/os.h"

#include <algorithm>
#include <thread>

#include <sched.h>

namespace os
{

unsigned ProcessorCount()
{
#if defined(__linux__)
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
    {
        return std::max(1, CPU_COUNT(&set));
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace os
