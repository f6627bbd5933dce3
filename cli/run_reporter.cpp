/*
 * Shows a run on the console as the engine reports it, and keeps one line of counts on standard
 * error that is overwritten in place. The callbacks raise counters, print listing lines when
 * changes are listed, or send warnings, which are shown in either case. Other text must be
 * preceded by ClearProgress, or it would run into the counts; UpdateProgress draws them again.
 * Listed renames are remembered in order, so that later GUID lines can name files by their new
 * paths. EndOfRun comes last, as no counts are drawn after it.
 */
#include "cli/run_reporter.h"

#include "cli/console.h"
#include "cli/interrupt.h"
#include "engine/command/rename_command.h"
#include "engine/paths/paths.h"
#include "engine/text/project_code_page.h"
#include "os/os_error.h"

#include <algorithm>
#include <string>

namespace
{

// A piece without its line end, for a listing of one line.
template <class Unit>
std::basic_string_view<Unit> WithoutLineEnd(std::basic_string_view<Unit> piece)
{
    // The "\n" has to go first: in "\r\n" the "\r" is not the last unit until then. At most one of
    // each is removed, so "a\r\r\n" keeps one "\r".
    if (!piece.empty() && piece.back() == Unit('\n'))
    {
        piece.remove_suffix(1);
    }
    if (!piece.empty() && piece.back() == Unit('\r'))
    {
        piece.remove_suffix(1);
    }
    return piece;
}

// The length of the line before or after, in its units, without its line end.
size_t LineLength(const ChangedPiece& piece, bool after)
{
    // The length is in code units for UTF-16 and in bytes otherwise, the same units WriteUnits
    // cuts by.
    return piece.utf16 ? WithoutLineEnd(after ? piece.afterUnits : piece.beforeUnits).size()
                       : WithoutLineEnd(after ? piece.after : piece.before).size();
}

// Units [begin, end) of the line: the bytes of a single-byte or UTF-8 file as they are; the code
// units of a UTF-16 file as the text they are.
void WriteUnits(const ChangedPiece& piece, bool after, size_t begin, size_t end)
{
    // begin must not lie past the end of the text, since substr throws there. An empty range
    // writes an empty piece.
    if (piece.utf16)
    {
        const std::u16string_view units = after ? piece.afterUnits : piece.beforeUnits;
        console::Write(console::Stream::Out, CString(units.substr(begin, end - begin)));
    }
    else
    {
        const std::string_view bytes = after ? piece.after : piece.before;
        console::WriteBytes(console::Stream::Out, bytes.substr(begin, end - begin));
    }
}

// "  12 - line" or "  12 + line". In colour the line is red or green, and the texts the engine
// replaced are in reverse video: the old ones in the - line, the new ones in the + line.
void WriteChangedLine(const ChangedPiece& piece, bool after, bool colour)
{
    CString start = ChangedLineStart(piece.line, after);
    if (colour)
    {
        start = (after ? sgr::kGreen : sgr::kRed) + start;
    }
    console::Write(console::Stream::Out, start);
    const size_t length = LineLength(piece, after);
    size_t done = 0;
    // Without colour the loop has no spans and the last WriteUnits writes the whole line. With
    // colour, "int Foo;" and a span of 4 to 7 gives "int " plain, "Foo" reversed, then ";" plain.
    for (const ReplacedSpan& span : colour ? piece.spans : std::span<const ReplacedSpan>())
    {
        // Held to the length without the line end, so a span that reaches into the line end does
        // not write it.
        const size_t begin = std::min(after ? span.newBegin : span.oldBegin, length);
        const size_t end = std::min(after ? span.newEnd : span.oldEnd, length);
        // A span that starts before what is already written is skipped too; otherwise text would
        // appear twice.
        if (begin >= end || begin < done)
        {
            continue; // an empty new text leaves nothing to mark in the + line
        }
        WriteUnits(piece, after, done, begin);
        console::Write(console::Stream::Out, sgr::kReverse);
        WriteUnits(piece, after, begin, end);
        console::Write(console::Stream::Out, sgr::kReverseOff);
        done = end;
    }
    WriteUnits(piece, after, done, length);
    console::Write(console::Stream::Out, colour ? CString(sgr::kReset) + u"\n" : CString(u"\n"));
}

// The least time between two redraws of the counts that are not forced, so that a callback for
// each file does not flood the terminal.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

} // namespace

RunReporter::RunReporter(bool listChanges, bool showProgress, StreamColours colours)
    : m_listChanges(listChanges), m_showProgress(showProgress), m_colours(colours)
{
}

void RunReporter::Warn(const CString& text)
{
    // The redraw is forced because the counts were just wiped; without that, the interval could
    // leave them off the terminal until a later callback. The text must bring its own line end, or
    // the counts would overwrite it.
    ClearProgress();
    console::Write(console::Stream::Err, Coloured(m_colours.err, sgr::kYellow, text));
    UpdateProgress(true);
}

void RunReporter::ShowMessage(const CString& text)
{
    Warn(text + u"\n");
}

void RunReporter::OnProjectCodePage(const ProjectCodePage& found)
{
    ClearProgress();
    console::Write(console::Stream::Out, DescribeProjectCodePage(found, true) + u"\n");
}

void RunReporter::OnMessage(const RunMessage& message)
{
    CString text = MessageText(message.kind, message.path, message.file);
    if (!message.reason.IsEmpty())
    {
        text += u"\n(" + message.reason + u")";
    }
    ShowMessage(text);
}

void RunReporter::OnFileSeen(const CString& path)
{
    (void)path;
    ++m_filesSeen;
    // The first file draws the counts at once; later ones wait for the interval.
    UpdateProgress(m_filesSeen == 1);
}

void RunReporter::OnFileEncoding(const CString& path, TextEncoding encoding)
{
    m_lines.OnFileEncoding(path, encoding);
}

void RunReporter::OnPieceChanged(const CString& path, const ChangedPiece& piece)
{
    if (!m_listChanges)
    {
        return;
    }
    // The counts may have been shown again since the file's first line.
    ClearProgress();
    ListFile(path);
    // The old line comes first, then the new one, both under the same line number.
    WriteChangedLine(piece, false, m_colours.out);
    WriteChangedLine(piece, true, m_colours.out);
}

void RunReporter::OnContentRewritten(const CString& path)
{
    // Counted before the test for a listing, since the progress line shows it either way.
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
        // Kept just for a listing, because AfterRenames is called from listing lines alone. The
        // order of the entries matters there.
        m_renames.emplace_back(oldPath, newPath);
        ClearProgress();
        console::Write(console::Stream::Out,
                       Coloured(m_colours.out, sgr::kBold,
                                u"rename " + oldPath + u"\n    to " + newPath + u"\n"));
        m_lines.EndFile();
    }
    UpdateProgress(false);
}

void RunReporter::OnRenameFailed(const CString& oldPath, const CString& newPath,
                                 const CString& reason)
{
    // A taken name keeps the words it always had; any other reason the system gave is named.
    const bool taken = reason.IsEmpty() || reason == os::ErrorText(os::Error::AlreadyExists) ||
                       reason == os::ErrorText(os::Error::Other);
    // Only the words of the reason arrive here, so the cases above are told apart by comparing
    // texts.
    Warn(u"Can't rename " + oldPath + u"\n          to " + newPath +
         (taken ? CString(u" (the name is taken, or the system refused)\n")
                : u" (" + reason + u")\n"));
}

void RunReporter::OnFolderSkipped(const CString& path, const CString& reason)
{
    // The reason on a line of its own, as a file's message gives it.
    Warn(kCannotOpenFolderMessage + path + (reason.IsEmpty() ? CString() : u"\n(" + reason + u")") +
         u"\n");
}

bool RunReporter::StopRequested()
{
    return InterruptRequested();
}

void RunReporter::OnCopyBegins(const CString& folder, const CString& destination)
{
    if (m_listChanges)
    {
        ClearProgress();
        console::Write(console::Stream::Out, u"copy " + folder + u"\n  to " + destination + u"\n");
    }
}

void RunReporter::OnLeftOut(const CString& path)
{
    if (m_listChanges)
    {
        ClearProgress();
        console::Write(console::Stream::Out, u"leave out " + path + u"\n");
    }
}

void RunReporter::OnCopied(const CString& path)
{
    (void)path;
    ++m_copied;
    // The first copy forces a draw, and from then on the line starts with "Copied:".
    UpdateProgress(m_copied == 1);
}

void RunReporter::OnCopyFailed(const CString& path, const CString& reason)
{
    Warn(u"Can't copy\n" + path + (reason.IsEmpty() ? CString() : u"\n(" + reason + u")") + u"\n");
}

void RunReporter::OnUnfinishedCopyRemoved(const CString& path)
{
    // The removal is told in both cases: as a listing line on standard output, or as a warning
    // when nothing is listed.
    if (m_listChanges)
    {
        ClearProgress();
        console::Write(console::Stream::Out,
                       u"remove " + path + u" (an unfinished copy an earlier run left)\n");
        UpdateProgress(true);
    }
    else
    {
        Warn(u"Removed the unfinished copy an earlier run left:\n" + path + u"\n");
    }
}

void RunReporter::OnGuidRenewed(const CString& definedIn, const CString& oldGuid,
                                const CString& newGuid)
{
    (void)newGuid;
    // The line names the old GUID and the file that defines it; the new GUID is not shown.
    if (m_listChanges)
    {
        ClearProgress();
        console::Write(console::Stream::Out,
                       u"new GUID for " + oldGuid + u" of " + AfterRenames(definedIn) + u"\n");
        m_lines.EndFile();
    }
}

void RunReporter::OnGuidsReplaced(const CString& path, int count)
{
    if (m_listChanges)
    {
        ClearProgress();
        console::Write(console::Stream::Out, u"replace " + CString::FromNumber(count) +
                                                 u" GUID(s) in " + AfterRenames(path) + u"\n");
        m_lines.EndFile();
    }
}

CString RunReporter::AfterRenames(CString path) const
{
    // Each rename is applied to the result of those before it. After "a/Foo/Foo.cpp" to
    // "a/Foo/Bar.cpp" and then "a/Foo" to "a/Bar", the path "a/Foo/Foo.cpp" becomes
    // "a/Foo/Bar.cpp" and then "a/Bar/Bar.cpp". In another order the first entry might no longer
    // match.
    for (const auto& [from, to] : m_renames)
    {
        if (path == from)
        {
            path = to;
        }
        else if (path.GetLength() > from.GetLength() && path.View().starts_with(from.View()) &&
                 IsSeparator(path[from.GetLength()]))
        {
            // Reached when a folder above the path was renamed. The separator test keeps "a/Foo"
            // from matching "a/Foobar", and Mid starts at the separator, so it is kept.
            path = to + path.Mid(from.GetLength());
        }
    }
    return path;
}

void RunReporter::ListFile(const CString& path)
{
    // An empty heading means that none is due, so this can be called for each changed line.
    const CString heading = m_lines.HeadingFor(path, path);
    if (heading.IsEmpty())
    {
        return;
    }
    ClearProgress();
    console::Write(console::Stream::Out, Coloured(m_colours.out, sgr::kBold, heading) + u"\n");
}

void RunReporter::EndOfRun()
{
    if (!m_showProgress || m_ended)
    {
        return;
    }
    // Must come before m_ended is set, since UpdateProgress does nothing afterwards. The line end
    // leaves the counts standing, and the zero width keeps a later ClearProgress from blanking the
    // line below them. A second call returns at the top.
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
    CString line = (m_copied > 0 ? u"Copied: " + CString::FromNumber(m_copied) + u", files seen: "
                                 : CString(u"Files seen: ")) +
                   CString::FromNumber(m_filesSeen) + u", rewritten: " +
                   CString::FromNumber(m_filesRewritten) + u", names changed: " +
                   CString::FromNumber(m_namesChanged);
    // Kept to one line of the terminal: a line that wrapped could not be taken back by "\r".
    const int columns = console::Columns(console::Stream::Err);
    // One column stays free: at 80 columns the line has at most 79 characters. A width of 1 or
    // less is not used, and the line is left whole.
    if (columns > 1 && line.GetLength() > columns - 1)
    {
        line = line.Left(columns - 1);
    }
    const int width = line.GetLength();
    // Spaces cover the tail of a longer line before it, as after the window was made narrower: 60
    // characters followed by 55 need 5 spaces. The width kept is the one without them.
    if (width < m_progressWidth)
    {
        line += CString(u' ', m_progressWidth - width);
    }
    console::Write(console::Stream::Err, u"\r" + line);
    m_progressWidth = width;
}

void RunReporter::ClearProgress()
{
    // Zero means that no counts stand on the terminal. With progress off it stays zero, so no "\r"
    // or spaces reach standard error from here.
    if (m_progressWidth == 0)
    {
        return;
    }
    // Overwrites the line with spaces and goes back to its start, where the next text begins.
    console::Write(console::Stream::Err, u"\r" + CString(u' ', m_progressWidth) + u"\r");
    m_progressWidth = 0;
}
