/*
 * Turns the events of a run into one growing text with CR LF line ends. Events about a file's
 * content go through ListFile, which puts a heading before the changed lines when m_lines gives
 * one; renames, failures and messages go through AddLine as single lines. The encoding reported
 * for a file must arrive before its changed lines, because LineText relies on it to decode them.
 */
#include "engine/run/run_listing.h"

#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"
#include "engine/text/text_decoding.h"

namespace
{

template <class Unit>
std::basic_string_view<Unit> WithoutLineEnd(std::basic_string_view<Unit> piece)
{
    // Takes off the whole run of CR and LF units: "abc\r\n" gives "abc".
    while (!piece.empty() && (piece.back() == Unit('\n') || piece.back() == Unit('\r')))
    {
        piece.remove_suffix(1);
    }
    return piece;
}

CString LineText(const ChangedPiece& piece, bool after, TextEncoding encoding)
{
    if (piece.utf16)
    {
        return CString(WithoutLineEnd(after ? piece.afterUnits : piece.beforeUnits));
    }
    // Bytes that are valid UTF-8 are read as such whatever encoding was reported; others fall back
    // to Latin-1, which has a character for every byte.
    const std::string_view bytes = WithoutLineEnd(after ? piece.after : piece.before);
    return encoding == TextEncoding::Utf8 || IsValidUtf8(bytes) ? CString::FromUtf8(bytes)
                                                                : CString::FromLatin1(bytes);
}

} // namespace

RunListing::RunListing(const CString& folder) : m_folder(StripTrailingSeparators(folder)) {}

CString RunListing::Relative(const CString& path) const
{
    const int length = m_folder.GetLength();
    // The separator test keeps "C:\Work\AppOld" from passing as a path inside "C:\Work\App". The
    // folder itself keeps its full path.
    if (length > 0 && path.GetLength() > length && IsSeparator(path[length]) &&
        SameEntryName(path.Left(length), m_folder))
    {
        return path.Mid(length + 1);
    }
    return path;
}

void RunListing::AddLine(const CString& line)
{
    m_text += line + u"\r\n";
    // This line breaks off the block of the file listed before it, so m_lines is told.
    m_lines.EndFile();
}

void RunListing::ShowMessage(const CString& text)
{
    // One line a message: its heading and the name it gives.
    CString line;
    for (char16_t unit : text.View())
    {
        // "Failed\nAlpha.rc" becomes "Failed: Alpha.rc".
        line += unit == u'\n' ? CString(u": ") : CString(unit, 1);
    }
    AddLine(line);
}

void RunListing::OnMessage(const RunMessage& message)
{
    ShowMessage(message.text);
}

void RunListing::OnFileEncoding(const CString& path, TextEncoding encoding)
{
    m_lines.OnFileEncoding(path, encoding);
}

void RunListing::ListFile(const CString& path)
{
    const CString heading = m_lines.HeadingFor(path, Relative(path));
    if (!heading.IsEmpty())
    {
        m_text += heading + u"\r\n";
    }
}

void RunListing::OnPieceChanged(const CString& path, const ChangedPiece& piece)
{
    ListFile(path);
    const TextEncoding encoding = m_lines.EncodingOf(path);
    // The line as it was comes first, then the line as it becomes.
    for (const bool after : {false, true})
    {
        m_text += ChangedLineStart(piece.line, after) + LineText(piece, after, encoding) + u"\r\n";
    }
}

void RunListing::OnContentRewritten(const CString& path)
{
    ListFile(path); // a file rewritten although none of its lines changes
}

void RunListing::OnRenamed(const CString& oldPath, const CString& newPath)
{
    AddLine(u"rename " + Relative(oldPath) + u" -> " + LastComponent(newPath));
}

void RunListing::OnRenameFailed(const CString& oldPath, const CString& newPath,
                                const CString& reason)
{
    AddLine(u"can't rename " + Relative(oldPath) + u" -> " + LastComponent(newPath) + u" (" +
            (reason.IsEmpty() ? CString(u"the name is taken, or the system refused") : reason) +
            u")");
}

void RunListing::OnFolderSkipped(const CString& path, const CString& reason)
{
    AddLine(u"can't open the folder " + Relative(path) +
            (reason.IsEmpty() ? CString() : u" (" + reason + u")"));
}
