#include "cli/run_reporter.h"

#include "cli/console.h"
#include "cli/interrupt.h"
#include "engine/rename_command.h"

#include <string>

namespace
{

// A piece without its line end, for a listing of one line.
std::string_view WithoutLineEnd(std::string_view piece)
{
    if (!piece.empty() && piece.back() == '\n')
    {
        piece.remove_suffix(1);
    }
    if (!piece.empty() && piece.back() == '\r')
    {
        piece.remove_suffix(1);
    }
    return piece;
}

void WriteChangedLine(long long line, const char16_t* mark, std::string_view piece)
{
    console::Write(console::Stream::Out, u"  " + CString::FromNumber(line) + mark);
    console::WriteBytes(console::Stream::Out, WithoutLineEnd(piece));
    console::Write(console::Stream::Out, u"\n");
}

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

} // namespace

RunReporter::RunReporter(bool listChanges, bool showProgress)
    : m_listChanges(listChanges), m_showProgress(showProgress)
{
}

void RunReporter::ShowMessage(const CString& text)
{
    ClearProgress();
    console::Write(console::Stream::Err, text + u"\n");
    UpdateProgress(true);
}

void RunReporter::OnMessage(const RunMessage& message)
{
    ShowMessage(MessageText(message.kind, message.path, message.file));
}

void RunReporter::OnFileSeen(const CString& path)
{
    (void)path;
    ++m_filesSeen;
    UpdateProgress(m_filesSeen == 1);
}

void RunReporter::OnPieceChanged(const CString& path, long long line, std::string_view before,
                                 std::string_view after)
{
    if (!m_listChanges)
    {
        return;
    }
    ListFile(path);
    WriteChangedLine(line, u" - ", before);
    WriteChangedLine(line, u" + ", after);
}

void RunReporter::OnContentRewritten(const CString& path)
{
    ++m_filesRewritten;
    if (m_listChanges)
    {
        ListFile(path); // a file rewritten although none of its lines changes
    }
    UpdateProgress(false);
}

void RunReporter::OnRenamed(const CString& oldPath, const CString& newPath)
{
    ++m_namesChanged;
    if (m_listChanges)
    {
        ClearProgress();
        console::Write(console::Stream::Out, u"rename " + oldPath + u"\n    to " + newPath + u"\n");
        m_listedFile.Empty();
    }
    UpdateProgress(false);
}

void RunReporter::OnRenameFailed(const CString& oldPath, const CString& newPath)
{
    ClearProgress();
    console::Write(console::Stream::Err, u"Can't rename " + oldPath + u"\n          to " + newPath +
                                             u" (the name is taken, or the system refused)\n");
    UpdateProgress(true);
}

void RunReporter::OnFolderSkipped(const CString& path)
{
    ClearProgress();
    console::Write(console::Stream::Err, kCannotOpenFolderMessage + path + u"\n");
    UpdateProgress(true);
}

bool RunReporter::StopRequested()
{
    return InterruptRequested();
}

void RunReporter::ListFile(const CString& path)
{
    if (path == m_listedFile)
    {
        return;
    }
    ClearProgress();
    console::Write(console::Stream::Out, u"rewrite " + path + u"\n");
    m_listedFile = path;
}

void RunReporter::EndOfRun()
{
    if (!m_showProgress || m_ended)
    {
        return;
    }
    UpdateProgress(true);
    console::Write(console::Stream::Err, u"\n");
    m_progressWidth = 0;
    m_ended = true;
}

void RunReporter::UpdateProgress(bool force)
{
    if (!m_showProgress || m_ended)
    {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - m_lastProgress < kProgressInterval)
    {
        return;
    }
    m_lastProgress = now;
    CString line = u"Files seen: " + CString::FromNumber(m_filesSeen) + u", rewritten: " +
                   CString::FromNumber(m_filesRewritten) + u", names changed: " +
                   CString::FromNumber(m_namesChanged);
    const int width = line.GetLength();
    if (width < m_progressWidth)
    {
        line += CString(u' ', m_progressWidth - width);
    }
    console::Write(console::Stream::Err, u"\r" + line);
    m_progressWidth = width;
}

void RunReporter::ClearProgress()
{
    if (m_progressWidth == 0)
    {
        return;
    }
    console::Write(console::Stream::Err, u"\r" + CString(u' ', m_progressWidth) + u"\r");
    m_progressWidth = 0;
}
