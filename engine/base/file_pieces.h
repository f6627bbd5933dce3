// Reading a whole file piece by piece, for the steps that copy, hash or keep one.
#pragma once

#include "os/os.h"

#include <string_view>

// Hands the open file's bytes to `take` piece by piece, to the end of the file. False when a
// read fails or `take` returns false (it then stops).
template <class Take> bool ReadPieces(os::File& file, Take take)
{
    char buffer[64 * 1024];
    for (;;)
    {
        const long long read = file.Read(buffer, sizeof buffer);
        if (read <= 0)
        {
            return read == 0;
        }
        if (!take(std::string_view(buffer, static_cast<size_t>(read))))
        {
            return false;
        }
    }
}
