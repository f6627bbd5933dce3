// The texts of the messages a run shows, and the name of its temporary file.
#pragma once

#include "framework/cstring.h"

// The name the rewrite gives its temporary file when that name is free.
inline constexpr const char16_t* kTempFileName = u"uText.tmp";

// True for the names the rewrite may give its temporary files (uText.tmp, uText1.tmp, ...), in
// any letter case.
inline bool IsTempFileName(CString name)
{
    name.MakeLower();
    return name.GetLength() >= 9 && name.Left(5) == u"utext" && name.Right(4) == u".tmp";
}

inline CString CantOpenForReading(const CString& fileName)
{
    return CString(u"Can't open for reading\n") + fileName;
}

// Names the temporary file, not the file being rewritten.
inline CString CantOpenForWriting()
{
    return CString(u"Can't open for writing\n") + kTempFileName;
}

inline CString CantRead(const CString& fileName)
{
    return CString(u"Can't read\n") + fileName;
}

inline CString CantWrite(const CString& fileName)
{
    return CString(u"Can't write\n") + fileName;
}
