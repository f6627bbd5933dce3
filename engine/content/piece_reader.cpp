#include "engine/content/piece_reader.h"

#include "engine/content/piece_buffer.h"
#include "engine/text/match.h"

#include <algorithm>
#include <cstring>

namespace
{

using piece_buffer::kBigEndianMachine;
using piece_buffer::kBufferSize;

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Whether a piece of the full length from `at` would end between the halves of a surrogate
// pair; the unit after it must be in `text`.
template <class Unit> bool SplitsPair(std::basic_string_view<Unit> text, size_t at)
{
    if constexpr (std::is_same_v<Unit, char16_t>)
    {
        return IsHighSurrogate(text[at + kMaxPieceLength - 1]) &&
               IsLowSurrogate(text[at + kMaxPieceLength]);
    }
    else
    {
        (void)text, (void)at;
        return false;
    }
}

// Where the first unit equal to `unit` lies in [from, to), or `to`.
template <class Unit> size_t FindUnit(const Unit* data, size_t from, size_t to, Unit unit)
{
    if constexpr (std::is_same_v<Unit, char>)
    {
        const void* found = std::memchr(data + from, unit, to - from);
        return found ? static_cast<size_t>(static_cast<const char*>(found) - data) : to;
    }
    else
    {
        const Unit* found = std::char_traits<Unit>::find(data + from, to - from, unit);
        return found ? static_cast<size_t>(found - data) : to;
    }
}

// The whole pieces at the start of a line that runs past the end of `text` (no LF in it).
template <class Unit> size_t WholePieces(std::basic_string_view<Unit> text)
{
    if constexpr (std::is_same_v<Unit, char>)
    {
        // At least one unit stays behind, so the unit after the last piece is known.
        return text.empty() ? 0 : (text.size() - 1) / kMaxPieceLength * kMaxPieceLength;
    }
    else
    {
        // A piece is whole once the unit after it is known, so that a surrogate pair is never
        // split.
        size_t at = 0;
        while (text.size() - at > kMaxPieceLength)
        {
            at += SplitsPair(text, at) ? kMaxPieceLength - 1 : kMaxPieceLength;
        }
        return at;
    }
}

// The start of the piece that holds `pos`, in a line that starts (as a piece does) at
// `lineStart` and holds no LF before `pos`.
template <class Unit>
size_t PieceStartAt(std::basic_string_view<Unit> run, size_t lineStart, size_t pos)
{
    if constexpr (std::is_same_v<Unit, char>)
    {
        return lineStart + (pos - lineStart) / kMaxPieceLength * kMaxPieceLength;
    }
    else
    {
        size_t at = lineStart;
        for (;;)
        {
            const size_t length = at + kMaxPieceLength < run.size() && SplitsPair(run, at)
                                      ? kMaxPieceLength - 1
                                      : kMaxPieceLength;
            if (pos < at + length)
            {
                return at;
            }
            at += length;
        }
    }
}

} // namespace

void FileStart::Read(os::File& file)
{
    if (!m_storage)
    {
        m_storage.reset(new char16_t[kBufferSize / sizeof(char16_t)]);
    }
    m_atEnd = false;
    m_failed = false;
    m_size = piece_buffer::ReadUntilFull(file, Data(), kBufferSize, m_atEnd, m_failed);
}

template <class Unit>
BasicPieceReader<Unit>::BasicPieceReader(os::File& file, LineEnds lineEnds, ByteOrder order)
    : m_file(file), m_lineEnds(lineEnds),
      m_swap(sizeof(Unit) > 1 && (order == ByteOrder::Big) != kBigEndianMachine),
      m_storage(new char16_t[kBufferSize / sizeof(char16_t)]),
      m_buffer(reinterpret_cast<Unit*>(m_storage.get()))
{
}

template <class Unit>
BasicPieceReader<Unit>::BasicPieceReader(os::File& file, LineEnds lineEnds, FileStart&& start,
                                         size_t skip, ByteOrder order)
    : m_file(file), m_lineEnds(lineEnds),
      m_swap(sizeof(Unit) > 1 && (order == ByteOrder::Big) != kBigEndianMachine),
      m_storage(std::move(start.m_storage)), m_buffer(reinterpret_cast<Unit*>(m_storage.get()))
{
    if (!m_storage)
    {
        m_storage.reset(new char16_t[kBufferSize / sizeof(char16_t)]);
        m_buffer = reinterpret_cast<Unit*>(m_storage.get());
    }
    skip = std::min(skip, start.m_size);
    m_begin = skip / sizeof(Unit);
    m_cooked = m_begin;
    m_end = start.m_size / sizeof(Unit);
    m_atEnd = start.m_atEnd;
    m_failed = start.m_failed;
    // The block is full, and so even, unless the file ended.
    if (start.m_size % sizeof(Unit) != 0)
    {
        m_oddByte = reinterpret_cast<const char*>(m_buffer)[start.m_size - 1];
        m_hasOddByte = true;
    }
    Order(m_begin, m_end);
    Cook();
}

template <class Unit> void BasicPieceReader<Unit>::Order(size_t from, size_t to)
{
    if constexpr (sizeof(Unit) > 1)
    {
        if (m_swap)
        {
            for (size_t i = from; i < to; ++i)
            {
                m_buffer[i] = static_cast<Unit>((m_buffer[i] >> 8) | (m_buffer[i] << 8));
            }
        }
    }
    else
    {
        (void)from, (void)to;
    }
}

template <class Unit> void BasicPieceReader<Unit>::Refill()
{
    constexpr size_t kCapacity = kBufferSize / sizeof(Unit);
    if (m_begin > 0)
    {
        std::memmove(m_buffer, m_buffer + m_begin, (m_end - m_begin) * sizeof(Unit));
        m_cooked -= m_begin;
        m_end -= m_begin;
        m_begin = 0;
    }
    const size_t read =
        piece_buffer::ReadUntilFull(m_file, reinterpret_cast<char*>(m_buffer + m_end),
                                    (kCapacity - m_end) * sizeof(Unit), m_atEnd, m_failed);
    const size_t units = read / sizeof(Unit);
    Order(m_end, m_end + units);
    m_end += units;
    // The buffer fills in whole units, so a byte left over is the last of a file of an odd
    // number of bytes.
    if (read % sizeof(Unit) != 0)
    {
        m_oddByte = *reinterpret_cast<const char*>(m_buffer + m_end);
        m_hasOddByte = true;
    }
    Cook();
}

template <class Unit> void BasicPieceReader<Unit>::Cook()
{
    if (m_lineEnds == LineEnds::Keep)
    {
        m_cooked = m_end;
        return;
    }
    // CR LF becomes LF, in place. A CR at the very end waits for the next read, which may
    // bring its LF.
    Unit* const buffer = m_buffer;
    const size_t limit =
        !m_atEnd && m_end > m_cooked && buffer[m_end - 1] == Unit('\r') ? m_end - 1 : m_end;
    size_t out = m_cooked;
    size_t in = m_cooked;
    while (in < limit)
    {
        const size_t stretch = FindUnit<Unit>(buffer, in, limit, Unit('\r')) - in;
        std::memmove(buffer + out, buffer + in, stretch * sizeof(Unit));
        out += stretch;
        in += stretch;
        if (in < limit)
        {
            // A CR: dropped when an LF follows it.
            if (in + 1 >= m_end || buffer[in + 1] != Unit('\n'))
            {
                buffer[out++] = Unit('\r');
            }
            ++in;
        }
    }
    const size_t held = m_end - limit;
    std::memmove(buffer + out, buffer + limit, held * sizeof(Unit));
    m_cooked = out;
    m_end = out + held;
}

template <class Unit> bool BasicPieceReader<Unit>::NextRun(View& run)
{
    if (!m_run.empty())
    {
        run = m_run;
        m_run = {};
        return true;
    }
    // What a run leaves is the start of a line whose end is not read yet: read on first.
    if (!m_atEnd)
    {
        Refill();
    }
    const size_t available = m_cooked - m_begin;
    if (m_failed || available == 0)
    {
        return false;
    }
    const View text(m_buffer + m_begin, available);
    size_t length = available;
    if (!m_atEnd || m_cooked < m_end)
    {
        // Up to the last line end, or else whole pieces of a line longer than the buffer.
        const size_t lastLineEnd = text.rfind(Unit('\n'));
        length = lastLineEnd != View::npos ? lastLineEnd + 1 : WholePieces(text);
    }
    run = text.substr(0, length);
    m_begin += length;
    return length > 0;
}

template <class Unit> size_t PieceLength(std::basic_string_view<Unit> text)
{
    const size_t limit = std::min(text.size(), kMaxPieceLength);
    const size_t lineEnd = FindUnit<Unit>(text.data(), 0, limit, Unit('\n'));
    if (lineEnd < limit)
    {
        return lineEnd + 1;
    }
    return text.size() > kMaxPieceLength && SplitsPair(text, 0) ? limit - 1 : limit;
}

template <class Unit> bool BasicPieceReader<Unit>::Next(View& piece)
{
    if (m_run.empty() && !NextRun(m_run))
    {
        return false;
    }
    piece = m_run.substr(0, PieceLength(m_run));
    m_run.remove_prefix(piece.size());
    return true;
}

template <class Unit>
bool FindPieceHolding(std::basic_string_view<Unit> run, std::basic_string_view<Unit> pattern,
                      int ignoreCase, size_t from, size_t& begin, size_t& end)
{
    using View = std::basic_string_view<Unit>;
    size_t pieceStart = from; // where a piece starts, at or before pos
    for (size_t pos = FindContent(run, pattern, from, ignoreCase); pos != View::npos;
         pos = FindContent(run, pattern, pos + 1, ignoreCase))
    {
        // The piece that holds pos: whole pieces from the last line end before it.
        size_t lineStart = pos;
        while (lineStart > pieceStart && run[lineStart - 1] != Unit('\n'))
        {
            --lineStart;
        }
        pieceStart = PieceStartAt(run, lineStart, pos);
        const size_t pieceEnd = pieceStart + PieceLength(run.substr(pieceStart));
        if (pos + pattern.size() <= pieceEnd)
        {
            begin = pieceStart;
            end = pieceEnd;
            return true;
        }
        // The occurrence runs past its piece's end, so it counts for neither piece.
    }
    return false;
}

template class BasicPieceReader<char>;
template class BasicPieceReader<char16_t>;
template size_t PieceLength<char>(std::string_view);
template size_t PieceLength<char16_t>(std::u16string_view);
template bool FindPieceHolding<char>(std::string_view, std::string_view, int, size_t, size_t&,
                                     size_t&);
template bool FindPieceHolding<char16_t>(std::u16string_view, std::u16string_view, int, size_t,
                                         size_t&, size_t&);
