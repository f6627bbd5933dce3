// Random bytes from the system on POSIX systems: getrandom on Linux, arc4random elsewhere.
#include "os/os.h"

#include <cerrno>
#include <cstdlib>

#if defined(__linux__)
#include <sys/random.h>
#endif

namespace os
{

bool RandomBytes(void* buffer, size_t size)
{
#if defined(__linux__)
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0)
    {
        const ssize_t got = ::getrandom(bytes, size, 0);
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got <= 0)
        {
            return false;
        }
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
#else
    ::arc4random_buf(buffer, size);
    return true;
#endif
}

} // namespace os
