#include "engine/run/changed_lines.h"

#include "engine/text/content_texts.h"

void ChangedFileLines::OnFileEncoding(const CString& path, TextEncoding encoding)
{
    m_encodedFile = path;
    m_encoding = encoding;
}

TextEncoding ChangedFileLines::EncodingOf(const CString& path) const
{
    return path == m_encodedFile ? m_encoding : TextEncoding::SingleByte;
}

CString ChangedFileLines::HeadingFor(const CString& path, const CString& name)
{
    if (path == m_listedFile)
    {
        return CString();
    }
    m_listedFile = path;
    const CString encoding = EncodingName(EncodingOf(path));
    return u"rewrite " + name + (encoding.IsEmpty() ? CString() : u" (" + encoding + u")");
}

CString ChangedLineStart(long long line, bool after)
{
    return u"  " + CString::FromNumber(line) + (after ? u" + " : u" - ");
}
