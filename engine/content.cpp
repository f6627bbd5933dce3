/*
 * Cuts a file's text into pieces of at most 511 bytes, searches them for a pattern and writes
 * pieces back with translated line ends. The reader works in one buffer divided by m_begin,
 * m_cooked and m_end: Refill moves the unread tail to the front and reads behind it, Cook brings
 * the new bytes into text form, and NextRun hands out whole pieces as views into the buffer.
 * CheckContent runs the reader and FindPieceHolding until a hit, the end or an error. A writer
 * needs a last Flush, since its destructor writes nothing out.
 */
#include "engine/content.h"

#include "engine/match.h"

#include <algorithm>
#include <cstring>

namespace
{
// Large reads and writes; a piece never needs more than kMaxPieceLength + 1 bytes at once
// (in Crlf mode, one byte of look-ahead after a CR).
constexpr size_t kBufferSize = 64 * 1024;
} // namespace

bool OldTextBytes(const CString& oldText, std::string& bytes)
{
    return oldText.ToLatin1(bytes);
}

std::string NewTextBytes(const CString& newText)
{
    std::string bytes;
    if (!newText.ToLatin1(bytes))
    {
        bytes = newText.ToUtf8();
    }
    return bytes;
}

PieceReader::PieceReader(os::File& file, LineEnds lineEnds)
    : m_file(file), m_lineEnds(lineEnds), m_buffer(new char[kBufferSize])
{
}

void PieceReader::Refill()
{
    if (m_begin > 0)
    {
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_cooked -= m_begin;
        m_end -= m_begin;
        m_begin = 0;
    }
    while (m_end < kBufferSize && !m_atEnd)
    {
        const long long count = m_file.Read(m_buffer.get() + m_end, kBufferSize - m_end);
        if (count < 0)
        {
            m_failed = true;
            m_atEnd = true;
        }
        else if (count == 0)
        {
            m_atEnd = true;
        }
        else
        {
            m_end += static_cast<size_t>(count);
        }
    }
    Cook();
}

void PieceReader::Cook()
{
    if (m_lineEnds == LineEnds::Keep)
    {
        m_cooked = m_end;
        return;
    }
    // CR LF becomes LF, in place. A CR at the very end waits for the next read, which may
    // bring its LF.
    char* const buffer = m_buffer.get();
    const size_t limit =
        !m_atEnd && m_end > m_cooked && buffer[m_end - 1] == '\r' ? m_end - 1 : m_end;
    // Cooking starts at m_cooked because text form must not be cooked twice: raw CR CR LF becomes
    // CR LF, and a second pass would drop that CR as well.
    size_t out = m_cooked;
    size_t in = m_cooked;
    while (in < limit)
    {
        const void* cr = std::memchr(buffer + in, '\r', limit - in);
        const size_t stretch =
            cr ? static_cast<size_t>(static_cast<const char*>(cr) - buffer) - in : limit - in;
        std::memmove(buffer + out, buffer + in, stretch);
        out += stretch;
        in += stretch;
        if (in < limit)
        {
            // A CR: dropped when an LF follows it.
            if (in + 1 >= m_end || buffer[in + 1] != '\n')
            {
                buffer[out++] = '\r';
            }
            ++in;
        }
    }
    // A held CR (0 or 1 byte) moves down over the gap left by dropped CRs, so that the next read
    // lands right behind it.
    const size_t held = m_end - limit;
    std::memmove(buffer + out, buffer + limit, held);
    m_cooked = out;
    m_end = out + held;
}

bool PieceReader::NextRun(std::string_view& run)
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
    const char* const start = m_buffer.get() + m_begin;
    size_t length = available;
    if (!m_atEnd || m_cooked < m_end)
    {
        // Up to the last line end, or else whole pieces of a line longer than the buffer.
        const size_t lastLineEnd = std::string_view(start, available).rfind('\n');
        // Cutting at a multiple of 511 keeps the count in step across runs: 65536 bytes without an
        // LF give 128 pieces, 65408 bytes, and the last 128 bytes begin the next run.
        length = lastLineEnd != std::string_view::npos
                     ? lastLineEnd + 1
                     : available / kMaxPieceLength * kMaxPieceLength;
    }
    run = std::string_view(start, length);
    m_begin += length;
    return length > 0;
}

size_t PieceLength(std::string_view text)
{
    const size_t limit = std::min(text.size(), kMaxPieceLength);
    // The LF counts toward the limit: 510 characters and an LF make one piece, while 511
    // characters and an LF make a full piece and then one of the LF alone.
    const void* lineEnd = std::memchr(text.data(), '\n', limit);
    return lineEnd ? static_cast<size_t>(static_cast<const char*>(lineEnd) - text.data()) + 1
                   : limit;
}

bool PieceReader::Next(std::string_view& piece)
{
    // NextRun writes straight into m_run here, which works because m_run is empty: its branch for
    // a leftover run would clear what it had just stored.
    if (m_run.empty() && !NextRun(m_run))
    {
        return false;
    }
    piece = m_run.substr(0, PieceLength(m_run));
    m_run.remove_prefix(piece.size());
    return true;
}

bool FindPieceHolding(std::string_view run, std::string_view pattern, int ignoreCase, size_t from,
                      size_t& begin, size_t& end)
{
    size_t pieceStart = from; // where a piece starts, at or before pos
    for (size_t pos = FindBytes(run, pattern, from, ignoreCase); pos != std::string_view::npos;
         pos = FindBytes(run, pattern, pos + 1, ignoreCase))
    {
        // The piece that holds pos: whole pieces from the last line end before it.
        size_t lineStart = pos;
        // The walk back stops at the last known piece start, so repeated hits in one long line do
        // not each go back to the line's start.
        while (lineStart > pieceStart && run[lineStart - 1] != '\n')
        {
            --lineStart;
        }
        // For a hit at 1100 in a line that starts at 0, 1100 / 511 is 2, so the piece starts at
        // 1022.
        pieceStart = lineStart + (pos - lineStart) / kMaxPieceLength * kMaxPieceLength;
        const size_t pieceEnd = pieceStart + PieceLength(run.substr(pieceStart));
        // A three-byte pattern at 510 in a line from 0 would end at 513, past the piece's end at
        // 511. The search then goes on at pos + 1, so an overlapping occurrence is still tried.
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

PieceWriter::PieceWriter(os::File* file, LineEnds lineEnds)
    : m_file(file), m_lineEnds(lineEnds), m_buffer(file ? new char[kBufferSize] : nullptr)
{
}

void PieceWriter::Append(const char* data, size_t size)
{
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

// True means the bytes were taken into the buffer; a failing write to the file may show only in a
// later call or in Flush.
bool PieceWriter::Write(std::string_view piece)
{
    if (m_file == nullptr)
    {
        return true;
    }
    if (m_lineEnds == LineEnds::Keep)
    {
        Append(piece.data(), piece.size());
        return !m_failed;
    }
    while (!piece.empty())
    {
        const size_t lineEnd = piece.find('\n');
        if (lineEnd == std::string_view::npos)
        {
            Append(piece.data(), piece.size());
            break;
        }
        // A CR already before the LF is written as it is, so CR LF in text form gives CR CR LF,
        // the bytes Cook makes it from.
        Append(piece.data(), lineEnd);
        Append("\r\n", 2);
        piece.remove_prefix(lineEnd + 1);
    }
    return !m_failed;
}

bool PieceWriter::Flush()
{
    if (m_file == nullptr)
    {
        return true;
    }
    if (!m_failed && m_used > 0 && !m_file->Write(m_buffer.get(), m_used))
    {
        m_failed = true;
    }
    m_used = 0;
    return !m_failed;
}

ContentCheck CheckContent(const CString& fileName, const CString& oldText, LineEnds lineEnds,
                          bool listedAsRegular)
{
    os::File file;
    if (!os::OpenForReading(fileName, file, listedAsRegular))
    {
        return {ContentCheck::Result::Failed, MessageKind::CantOpenForReading};
    }
    std::string oldBytes;
    if (!OldTextBytes(oldText, oldBytes))
    {
        return {ContentCheck::Result::Absent};
    }
    PieceReader reader(file, lineEnds);
    std::string_view run;
    size_t begin = 0;
    size_t end = 0;
    while (reader.NextRun(run))
    {
        // Each run starts at a piece start, so 0 is a valid `from`, and since runs end where a
        // piece ends, no occurrence that counts is split between two.
        if (FindPieceHolding(run, oldBytes, 1, 0, begin, end))
        {
            return {ContentCheck::Result::Holds};
        }
    }
    // NextRun returns false at the end and on an error alike, so Failed must be asked before the
    // text is called absent.
    if (reader.Failed() || !file.Close())
    {
        return {ContentCheck::Result::Failed, MessageKind::CantRead};
    }
    return {ContentCheck::Result::Absent};
}

int ContainsText(CString fileName, CString oldText, LineEnds lineEnds, RenameObserver& observer,
                 bool listedAsRegular)
{
    const ContentCheck check = CheckContent(fileName, oldText, lineEnds, listedAsRegular);
    if (check.result == ContentCheck::Result::Failed)
    {
        observer.ShowMessage(MessageText(check.failure, MessageName(check.failure, fileName)));
    }
    return check.result == ContentCheck::Result::Holds ? 1 : 0;
}
