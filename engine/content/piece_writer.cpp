/*
 * Pieces pass from Write through Append, which sets the byte order, to AppendBytes, which feeds
 * the copy and fills the buffer; WriteBytes enters at that last step, so its bytes are neither
 * translated nor turned. The buffer goes out when more bytes arrive after it is full, so the
 * caller must end with Flush or the last block is lost. The first failed write is final: later
 * calls write nothing more to the file.
 */
#include "engine/content/piece_writer.h"

#include "engine/content/piece_buffer.h"

#include <algorithm>
#include <cstring>

using piece_buffer::kBigEndianMachine;
using piece_buffer::kBufferSize;

template <class Unit>
BasicPieceWriter<Unit>::BasicPieceWriter(os::File* file, LineEnds lineEnds, ByteOrder order)
    : m_file(file), m_lineEnds(lineEnds),
      m_swap(sizeof(Unit) > 1 && (order == ByteOrder::Big) != kBigEndianMachine),
      m_buffer(file ? new char[kBufferSize] : nullptr)
{
}

template <class Unit> void BasicPieceWriter<Unit>::AppendBytes(const char* data, size_t size)
{
    // Comes before the file check, so a dry run still fills the copy.
    if (m_copy != nullptr)
    {
        m_copy->Add(data, size);
    }
    if (m_file == nullptr)
    {
        return;
    }
    while (size > 0 && !m_failed)
    {
        if (m_used == kBufferSize)
        {
            Flush();
            continue;
        }
        const size_t count = std::min(size, kBufferSize - m_used);
        std::memcpy(m_buffer.get() + m_used, data, count);
        m_used += count;
        data += count;
        size -= count;
    }
}

template <class Unit> void BasicPieceWriter<Unit>::Append(const Unit* data, size_t count)
{
    if (!m_swap)
    {
        AppendBytes(reinterpret_cast<const char*>(data), count * sizeof(Unit));
        return;
    }
    // UTF-16 in the other byte order: turned a stretch at a time.
    constexpr size_t kStretch = 256;
    Unit turned[kStretch];
    while (count > 0 && !m_failed)
    {
        const size_t n = std::min(count, kStretch);
        for (size_t i = 0; i < n; ++i)
        {
            // 0x1234 gives 0x12 | 0x123400 = 0x123412, and the cast keeps the low 16 bits, 0x3412.
            turned[i] = static_cast<Unit>((data[i] >> 8) | (data[i] << 8));
        }
        AppendBytes(reinterpret_cast<const char*>(turned), n * sizeof(Unit));
        data += n;
        count -= n;
    }
}

template <class Unit> bool BasicPieceWriter<Unit>::Write(View piece)
{
    if (m_file == nullptr && m_copy == nullptr)
    {
        return true;
    }
    if (m_lineEnds == LineEnds::Keep)
    {
        Append(piece.data(), piece.size());
        return !m_failed;
    }
    static constexpr Unit kCrLf[] = {Unit('\r'), Unit('\n')};
    while (!piece.empty())
    {
        const size_t lineEnd = piece.find(Unit('\n'));
        if (lineEnd == View::npos)
        {
            Append(piece.data(), piece.size());
            break;
        }
        // "a\nb" goes out as "a", CR LF, then "b" on the next round, where no LF is left.
        Append(piece.data(), lineEnd);
        Append(kCrLf, 2);
        piece.remove_prefix(lineEnd + 1);
    }
    return !m_failed;
}

template <class Unit> bool BasicPieceWriter<Unit>::WriteBytes(std::string_view bytes)
{
    if (m_file == nullptr && m_copy == nullptr)
    {
        return true;
    }
    AppendBytes(bytes.data(), bytes.size());
    return !m_failed;
}

template <class Unit> bool BasicPieceWriter<Unit>::Flush()
{
    if (m_file == nullptr)
    {
        return true;
    }
    if (!m_failed && m_used > 0)
    {
        // Hashing whole blocks here keeps the hash in file order.
        if (m_hash != nullptr)
        {
            m_hash->Add(std::string_view(m_buffer.get(), m_used));
        }
        m_failed = !m_file->Write(m_buffer.get(), m_used, &m_error);
    }
    m_used = 0;
    return !m_failed;
}

// The member bodies are visible only here, so other sources link against these two instantiations.
template class BasicPieceWriter<char>;
template class BasicPieceWriter<char16_t>;
