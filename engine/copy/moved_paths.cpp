/*
 * Translates paths from the folder being worked on to the copy's destination before messages go on
 * to the inner observer.
 */
#include "engine/copy/moved_paths.h"

#include "engine/paths/paths.h"

namespace copy_detail
{

CString MovedPaths::Map(const CString& path) const
{
    if (path == m_from)
    {
        return m_to;
    }
    // The separator test keeps out siblings that share a prefix: from "/a/app", "/a/app/x" is
    // mapped but "/a/apple" is not.
    if (path.GetLength() > m_from.GetLength() && path.View().starts_with(m_from.View()) &&
        IsSeparator(path[m_from.GetLength()]))
    {
        return m_to + path.Mid(m_from.GetLength());
    }
    return path;
}

void MovedPaths::OnMessage(const RunMessage& message)
{
    // The text is its heading and a name: bare, or a full path.
    const int lineBreak = message.text.Find(u'\n');
    const CString text =
        lineBreak < 0 ? message.text
                      : message.text.Left(lineBreak + 1) + Map(message.text.Mid(lineBreak + 1));
    m_inner.OnMessage(
        RunMessage{message.kind, Map(message.path), text, Map(message.file), message.reason});
}

} // namespace copy_detail
