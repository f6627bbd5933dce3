// Random bytes from the system on Windows: RtlGenRandom (advapi32's SystemFunction036), which
// draws from the system's generator and needs no DLL beyond those the programs use already.
#include "os/os.h"

#include <windows.h>

#include <ntsecapi.h>

namespace os
{

bool RandomBytes(void* buffer, size_t size)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0)
    {
        const ULONG chunk = size > 0x10000000u ? 0x10000000u : static_cast<ULONG>(size);
        if (!::RtlGenRandom(bytes, chunk))
        {
            return false;
        }
        bytes += chunk;
        size -= chunk;
    }
    return true;
}

} // namespace os
