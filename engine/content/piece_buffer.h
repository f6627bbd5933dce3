// What the content step's reader and writer share: the size of their buffers, the machine's byte
// order, and a read that fills a buffer.
#pragma once

#include "os/os.h"

#include <bit>
#include <cstddef>

namespace piece_buffer
{

// Large reads and writes; a piece never needs more than kMaxPieceLength + 1 units at once
// (in Crlf mode, one unit of look-ahead after a CR; in UTF-16, one after a surrogate).
inline constexpr size_t kBufferSize = 64 * 1024;

inline constexpr bool kBigEndianMachine = std::endian::native == std::endian::big;

// Reads into [data, data + size) until it is full or the file ends, and returns the bytes read.
// Sets `atEnd` at the end of the file or on a read error, and `failed` on the error; reads
// nothing once `atEnd` is set.
inline size_t ReadUntilFull(os::File& file, char* data, size_t size, bool& atEnd, bool& failed)
{
    size_t done = 0;
    while (done < size && !atEnd)
    {
        const long long count = file.Read(data + done, size - done);
        if (count < 0)
        {
            failed = true;
            atEnd = true;
        }
        else if (count == 0)
        {
            atEnd = true;
        }
        else
        {
            done += static_cast<size_t>(count);
        }
    }
    return done;
}

} // namespace piece_buffer
