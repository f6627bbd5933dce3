// The messages a run shows, and the name of its temporary file.
#pragma once

#include "strings/cstring.h"

// The name the rewrite gives its temporary file when that name is free.
inline constexpr const char16_t* kTempFileName = u"uText.tmp";

// True for the names the rewrite may give its temporary files (uText.tmp, uText1.tmp, ...: the
// variants of os/temp_names.h), in any letter case.
inline bool IsTempFileName(CString name)
{
    name.MakeLower();
    return name.GetLength() >= 9 && name.Left(5) == u"utext" && name.Right(4) == u".tmp";
}

// What went wrong with a file. Each message is its heading, a line break and a name: the file's,
// or for CantOpenForWriting the temporary file's, followed there by the file it was to rewrite.
enum class MessageKind
{
    CantOpenForReading,
    CantOpenForWriting,
    CantRead,
    CantWrite,
};

// "Can't open for reading" and the others, without the line break.
inline const char16_t* MessageHeading(MessageKind kind)
{
    switch (kind)
    {
    case MessageKind::CantOpenForReading:
        return u"Can't open for reading";
    case MessageKind::CantOpenForWriting:
        return u"Can't open for writing";
    case MessageKind::CantRead:
        return u"Can't read";
    case MessageKind::CantWrite:
        break;
    }
    return u"Can't write";
}

// The heading as a summary gives it for a file not changed, within a sentence: "can't read".
inline CString MessageReason(MessageKind kind)
{
    CString reason = MessageHeading(kind);
    reason.SetAt(0, static_cast<char16_t>(reason[0] - u'A' + u'a')); // every heading is "Can't ..."
    return reason;
}

// The name a message about a file gives: the file's, or for CantOpenForWriting the temporary
// file's.
inline CString MessageName(MessageKind kind, const CString& fileName)
{
    return kind == MessageKind::CantOpenForWriting ? CString(kTempFileName) : fileName;
}

// A message's text: its heading, a line break and the name (or the path) it gives. The temporary
// file's name alone would not tell which file failed, so CantOpenForWriting adds a line naming
// `file`, the file being rewritten: "\n(to rewrite " + file + ")".
inline CString MessageText(MessageKind kind, const CString& name, const CString& file = CString())
{
    CString text = CString(MessageHeading(kind)) + u'\n' + name;
    if (kind == MessageKind::CantOpenForWriting && !file.IsEmpty())
    {
        text += u"\n(to rewrite " + file + u")";
    }
    return text;
}

// A message the user must see, as the engine reports it.
struct RunMessage
{
    MessageKind kind;
    CString path; // the full path of the entry it names (for CantOpenForWriting the temporary file)
    // As the window shows it: MessageText naming the file bare in its folder (or by its full path
    // away from it); the rename command names it relative to the chosen folder instead.
    CString text;
    CString file; // the full path of the file the message is about
    // Why, where the heading alone does not tell it (the command line shows it): "the new text
    // cannot be written in code page 1252". Mostly empty.
    CString reason;
};
