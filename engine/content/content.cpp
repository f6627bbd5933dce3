#include "engine/content/content.h"

#include "engine/text/match.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{

// Large reads and writes; a piece never needs more than kMaxPieceLength + 1 units at once
// (in Crlf mode, one unit of look-ahead after a CR; in UTF-16, one after a surrogate).
constexpr size_t kBufferSize = 64 * 1024;

constexpr bool kBigEndianMachine = std::endian::native == std::endian::big;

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
    m_size = 0;
    m_atEnd = false;
    m_failed = false;
    while (m_size < kBufferSize && !m_atEnd)
    {
        const long long count = file.Read(Data() + m_size, kBufferSize - m_size);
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
            m_size += static_cast<size_t>(count);
        }
    }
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
    // A read may end inside a code unit: its first byte waits for the next read, in place.
    size_t half = 0;
    while (m_end < kCapacity && !m_atEnd)
    {
        char* const bytes = reinterpret_cast<char*>(m_buffer + m_end) + half;
        const long long count = m_file.Read(bytes, (kCapacity - m_end) * sizeof(Unit) - half);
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
            const size_t total = half + static_cast<size_t>(count);
            const size_t units = total / sizeof(Unit);
            Order(m_end, m_end + units);
            m_end += units;
            half = total % sizeof(Unit);
        }
    }
    if (half != 0)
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

template <class Unit>
BasicPieceWriter<Unit>::BasicPieceWriter(os::File* file, LineEnds lineEnds, ByteOrder order)
    : m_file(file), m_lineEnds(lineEnds),
      m_swap(sizeof(Unit) > 1 && (order == ByteOrder::Big) != kBigEndianMachine),
      m_buffer(file ? new char[kBufferSize] : nullptr)
{
}

template <class Unit> void BasicPieceWriter<Unit>::AppendBytes(const char* data, size_t size)
{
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
        if (m_hash != nullptr)
        {
            m_hash->Add(std::string_view(m_buffer.get(), m_used));
        }
        m_failed = !m_file->Write(m_buffer.get(), m_used, &m_error);
    }
    m_used = 0;
    return !m_failed;
}

template class BasicPieceReader<char>;
template class BasicPieceReader<char16_t>;
template class BasicPieceWriter<char>;
template class BasicPieceWriter<char16_t>;
template size_t PieceLength<char>(std::string_view);
template size_t PieceLength<char16_t>(std::u16string_view);
template bool FindPieceHolding<char>(std::string_view, std::string_view, int, size_t, size_t&,
                                     size_t&);
template bool FindPieceHolding<char16_t>(std::u16string_view, std::u16string_view, int, size_t,
                                         size_t&, size_t&);

bool ContentFile::Open(const CString& fileName, bool listedAsRegular, bool allBytes,
                       MessageKind& failure)
{
    os::Error error = os::Error::Other;
    if (!os::OpenForReading(fileName, file, listedAsRegular, &error))
    {
        failure = MessageKind::CantOpenForReading;
        openFailure = os::ErrorText(error);
        return false;
    }
    start.Read(file);
    form = SignatureForm(start.Bytes());
    decided = form.signatureLength > 0;
    if (decided || !allBytes)
    {
        return true;
    }
    Utf8Check check;
    check.Add(start.Bytes());
    const bool whole = start.AtEnd();
    if (!whole)
    {
        // Read through to the end, then from the start once more.
        std::unique_ptr<char[]> buffer(new char[kBufferSize]);
        for (long long count; (count = file.Read(buffer.get(), kBufferSize)) != 0;)
        {
            if (count < 0)
            {
                failure = MessageKind::CantRead;
                return false;
            }
            check.Add(std::string_view(buffer.get(), static_cast<size_t>(count)));
        }
        file.Close();
        if (!os::OpenForReading(fileName, file, listedAsRegular, &error))
        {
            failure = MessageKind::CantOpenForReading;
            openFailure = os::ErrorText(error);
            return false;
        }
        start.Read(file);
        // A file that now starts otherwise changed under the run: it is taken as it reads now.
        form = SignatureForm(start.Bytes());
        if (form.signatureLength > 0)
        {
            decided = true;
            return true;
        }
    }
    form.encoding = check.IsUtf8Text() ? TextEncoding::Utf8 : TextEncoding::SingleByte;
    decided = true;
    return true;
}

namespace
{

template <class Unit>
bool AnyPieceHolds(BasicPieceReader<Unit>& reader, std::basic_string_view<Unit> oldText)
{
    std::basic_string_view<Unit> run;
    size_t begin = 0;
    size_t end = 0;
    while (reader.NextRun(run))
    {
        if (FindPieceHolding(run, oldText, 1, 0, begin, end))
        {
            return true;
        }
    }
    return false;
}

} // namespace

ContentCheck CheckContent(const CString& fileName, const ContentTexts& texts, LineEnds lineEnds,
                          bool listedAsRegular, WholeFileReader* whole)
{
    ContentFile content;
    MessageKind failure = MessageKind::CantRead;
    if (!content.Open(fileName, listedAsRegular, texts.OldTextNeedsEncoding(), failure))
    {
        return {ContentCheck::Result::Failed, failure, content.openFailure};
    }
    if (whole != nullptr && content.start.AtEnd() && !content.start.Failed())
    {
        whole->Whole(content.start.Bytes());
    }
    const TextForm form = content.form;
    bool holds = false;
    bool failed = false;
    if (form.encoding == TextEncoding::Utf16Le || form.encoding == TextEncoding::Utf16Be)
    {
        BasicPieceReader<char16_t> reader(
            content.file, lineEnds, std::move(content.start), form.signatureLength,
            form.encoding == TextEncoding::Utf16Be ? ByteOrder::Big : ByteOrder::Little);
        holds = AnyPieceHolds<char16_t>(reader, texts.Units().oldText);
        failed = reader.Failed();
    }
    else
    {
        const TextsInEncoding<char>& inFile = texts.Bytes(form.encoding);
        if (!inFile.oldOccurs)
        {
            return {ContentCheck::Result::Absent, MessageKind::CantRead, CString()};
        }
        PieceReader reader(content.file, lineEnds, std::move(content.start), form.signatureLength);
        holds = AnyPieceHolds<char>(reader, inFile.oldText);
        failed = reader.Failed();
    }
    if (holds)
    {
        return {ContentCheck::Result::Holds, MessageKind::CantRead, CString()};
    }
    if (failed || !content.file.Close())
    {
        return {ContentCheck::Result::Failed, MessageKind::CantRead, CString()};
    }
    return {ContentCheck::Result::Absent, MessageKind::CantRead, CString()};
}

int ContainsText(CString fileName, CString oldText, LineEnds lineEnds, RenameObserver& observer,
                 bool listedAsRegular)
{
    const ContentTexts texts(oldText, oldText, 0);
    const ContentCheck check = CheckContent(fileName, texts, lineEnds, listedAsRegular);
    if (check.result == ContentCheck::Result::Failed)
    {
        observer.ShowMessage(MessageText(check.failure, MessageName(check.failure, fileName)));
    }
    return check.result == ContentCheck::Result::Holds ? 1 : 0;
}
