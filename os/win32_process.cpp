// The process on Windows: the processors it may run on.

#include "os/os.h"

#include <windows.h>

namespace os
{

unsigned ProcessorCount()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
    {
        unsigned count = 0;
        for (; process != 0; process &= process - 1)
        {
            ++count;
        }
        return count;
    }
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

} // namespace os
