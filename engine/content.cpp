#include "engine/content.h"

#include "engine/match.h"
#include "engine/messages.h"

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

void PieceReader::Fill(size_t wanted)
{
    if (m_end - m_begin >= wanted || m_atEnd)
    {
        return;
    }
    if (m_begin > 0)
    {
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    while (m_end < wanted && !m_atEnd)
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
}

bool PieceReader::Next(std::string_view& piece)
{
    Fill(kMaxPieceLength + 1);
    const size_t available = m_end - m_begin;
    if (m_failed || available == 0)
    {
        return false;
    }
    char* const start = m_buffer.get() + m_begin;
    if (m_lineEnds == LineEnds::Keep)
    {
        const size_t limit = std::min(available, kMaxPieceLength);
        const void* lineEnd = std::memchr(start, '\n', limit);
        const size_t length =
            lineEnd ? static_cast<size_t>(static_cast<const char*>(lineEnd) - start) + 1 : limit;
        piece = std::string_view(start, length);
        m_begin += length;
        return true;
    }
    // Translate in place: the piece never outgrows the bytes it was read from.
    size_t read = 0;
    size_t length = 0;
    while (length < kMaxPieceLength && read < available)
    {
        char ch = start[read++];
        if (ch == '\r' && read < available && start[read] == '\n')
        {
            ch = '\n';
            ++read;
        }
        start[length++] = ch;
        if (ch == '\n')
        {
            break;
        }
    }
    piece = std::string_view(start, length);
    m_begin += read;
    return true;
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

int ContainsText(CString fileName, CString oldText, LineEnds lineEnds, RenameObserver& observer)
{
    os::File file;
    if (!os::OpenForReading(fileName, file))
    {
        observer.ShowMessage(CantOpenForReading(fileName));
        return 0;
    }
    std::string oldBytes;
    if (!OldTextBytes(oldText, oldBytes))
    {
        return 0;
    }
    PieceReader reader(file, lineEnds);
    std::string_view piece;
    while (reader.Next(piece))
    {
        if (MatchBytes(piece, oldBytes, 1, 0) >= 0)
        {
            return 1;
        }
    }
    if (reader.Failed() || !file.Close())
    {
        observer.ShowMessage(CantRead(fileName));
    }
    return 0;
}
