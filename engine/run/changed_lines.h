// How a dry run lists the changes of a file, the same in the window's preview and on the command
// line: a heading before the file's first changed line, "rewrite NAME" with the file's encoding
// where it is not single-byte ("rewrite Alpha.rc (UTF-16 LE)"), then each changed line before
// and after, "  12 - " and "  12 + " ahead of its text. The hosts write the texts their own way.
#pragma once

#include "engine/text/text_decoding.h"
#include "strings/cstring.h"

class ChangedFileLines
{
public:
    // The engine tells a file's encoding before its first change.
    void OnFileEncoding(const CString& path, TextEncoding encoding);
    // The heading due before a change of `path`, which it names `name`; empty while the lines of
    // `path` are the last listed.
    CString HeadingFor(const CString& path, const CString& name);
    // A line of another kind was listed: the next change gets its file's heading again.
    void EndFile() { m_listedFile.Empty(); }
    // The encoding the engine told for `path`; single-byte when it told another file's last.
    TextEncoding EncodingOf(const CString& path) const;

private:
    CString m_listedFile;  // the file whose changed lines are being listed
    CString m_encodedFile; // the file whose encoding the engine told last
    TextEncoding m_encoding = TextEncoding::SingleByte;
};

// What stands before a changed line: "  12 - " as it was, "  12 + " as it becomes.
CString ChangedLineStart(long long line, bool after);
