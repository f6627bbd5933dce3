#include "engine/rewrite.h"

#include "engine/match.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{

bool EndsLine(std::string_view piece)
{
    return !piece.empty() && piece.back() == '\n';
}

} // namespace

FileRewrite::FileRewrite(const RunSettings& settings, const CString& fileName, const CString& path,
                         bool listedAsRegular, RenameObserver& observer, std::string& replaced)
    : m_settings(settings), m_fileName(fileName), m_path(path), m_listedAsRegular(listedAsRegular),
      m_observer(observer), m_replaced(replaced)
{
}

FileRewrite::~FileRewrite()
{
    // Closed before it is removed.
    m_temp.Close();
    // Empty when no temporary file was made or when TakeTemp has handed it over.
    if (!m_tempName.IsEmpty())
    {
        os::RemoveFile(m_tempName);
    }
}

FileRewrite::Outcome FileRewrite::Run(const CString& oldText, const CString& newText)
{
    if (!os::OpenForReading(m_fileName, m_source, m_listedAsRegular))
    {
        return Fail(MessageKind::CantOpenForReading);
    }
    m_writable = os::CanWrite(m_fileName);
    m_writes = m_writable && !m_settings.dryRun;
    if (m_writes && m_settings.lineEnds != LineEnds::Keep && !CreateTemp())
    {
        return Outcome::Failed;
    }
    m_oldInBytes = OldTextBytes(oldText, m_oldBytes);
    m_newBytes = NewTextBytes(newText);
    m_writer.emplace(m_temp.IsOpen() ? &m_temp : nullptr, m_settings.lineEnds);

    PieceReader reader(m_source, m_settings.lineEnds);
    for (; reader.NextRun(m_run); m_runStart += m_run.size())
    {
        if (!RewriteRun())
        {
            return Outcome::Failed;
        }
    }
    if (reader.Failed() || !m_source.Close())
    {
        return Fail(MessageKind::CantRead);
    }
    return Finish();
}

os::File FileRewrite::TakeTemp(CString& tempName)
{
    tempName = m_tempName;
    // Emptying the name is what hands the file over: the destructor then has nothing to remove.
    m_tempName.Empty();
    return std::move(m_temp);
}

// Returns Failed so that callers can record the kind and leave in one statement; those returning
// bool call it and then return false.
FileRewrite::Outcome FileRewrite::Fail(MessageKind kind)
{
    m_failure = kind;
    return Outcome::Failed;
}

bool FileRewrite::CreateTemp()
{
    if (!os::CreateTempFile(kTempFileName, m_temp, m_tempName))
    {
        m_tempName.Empty();
        Fail(MessageKind::CantOpenForWriting);
        return false;
    }
    return true;
}

bool FileRewrite::StartWriting()
{
    if (!m_writes || m_temp.IsOpen())
    {
        return true;
    }
    if (!CreateTemp())
    {
        return false;
    }
    m_writer.emplace(&m_temp, m_settings.lineEnds);
    // The bytes so far are still in the buffer when the change is in the first run (Keep mode's
    // runs are the file's bytes as they are); otherwise they are read anew.
    const bool copied = m_runStart == 0 && m_unwritten <= m_run.size()
                            ? m_writer->Write(m_run.substr(0, static_cast<size_t>(m_unwritten)))
                            : CopyStart(m_unwritten);
    if (!copied)
    {
        Fail(m_writer->Failed() ? MessageKind::CantWrite : MessageKind::CantRead);
        return false;
    }
    return true;
}

bool FileRewrite::RewriteRun()
{
    const int ignoreCase = m_settings.options.m_bIgnoreCase;
    size_t done = 0;
    size_t begin = 0;
    size_t end = 0;
    while (m_oldInBytes && FindPieceHolding(m_run, m_oldBytes, ignoreCase, done, begin, end))
    {
        if (!CopyThrough(m_run.substr(done, begin - done)) ||
            !ReplacePiece(m_run.substr(begin, end - begin)))
        {
            return false;
        }
        done = end;
    }
    return CopyThrough(m_run.substr(done));
}

bool FileRewrite::ReplacePiece(std::string_view piece)
{
    const RenameOptions& options = m_settings.options;
    std::string_view out = piece;
    if (MatchBytes(piece, m_oldBytes, options.m_bIgnoreCase, options.m_bWholeMatch) >= 0)
    {
        ReplaceBytes(piece, m_oldBytes, m_newBytes, options.m_bIgnoreCase, options.m_bWholeMatch,
                     m_replaced);
        if (m_replaced != piece)
        {
            if (!m_changed && !StartWriting())
            {
                return false;
            }
            m_changed = true;
            out = m_replaced;
            m_observer.OnPieceChanged(m_path, m_line, piece, out);
        }
    }
    if (!Write(out))
    {
        Fail(MessageKind::CantWrite);
        return false;
    }
    if (EndsLine(piece))
    {
        ++m_line;
    }
    return true;
}

bool FileRewrite::CopyThrough(std::string_view text)
{
    m_line += std::count(text.begin(), text.end(), '\n');
    if (!Write(text))
    {
        Fail(MessageKind::CantWrite);
        return false;
    }
    return true;
}

bool FileRewrite::Write(std::string_view text)
{
    if (!m_temp.IsOpen())
    {
        m_unwritten += text.size();
    }
    return m_writer->Write(text);
}

bool FileRewrite::CopyStart(uint64_t count)
{
    if (count == 0)
    {
        return true;
    }
    os::File file;
    if (!os::OpenForReading(m_fileName, file, m_listedAsRegular))
    {
        return false;
    }
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(count, 64 * 1024)));
    while (count > 0)
    {
        const long long read =
            file.Read(buffer.data(), static_cast<size_t>(std::min<uint64_t>(count, buffer.size())));
        if (read <= 0)
        {
            return false;
        }
        if (!m_writer->Write(std::string_view(buffer.data(), static_cast<size_t>(read))))
        {
            return false;
        }
        count -= static_cast<uint64_t>(read);
    }
    return file.Close();
}

FileRewrite::Outcome FileRewrite::Finish()
{
    // Text mode writes every line end anew, so there a checked file is always rewritten.
    if (!m_changed && m_settings.lineEnds == LineEnds::Keep)
    {
        return Outcome::Unchanged;
    }
    if (!m_writable)
    {
        return Fail(MessageKind::CantWrite);
    }
    if (!m_settings.dryRun && !m_writer->Flush())
    {
        return Fail(MessageKind::CantWrite);
    }
    return Outcome::Rewritten;
}
