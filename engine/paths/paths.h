// Where a path is split, joined and stripped: the text rules of paths, in one place.
//
// The functions that split a path split it at the platform's separator, os::Separator(), alone:
// the paths they get are spelled by the system or by the window, which use that separator.
// JoinPath and IsSeparator also take '/', which Windows accepts as a separator too.
#pragma once

#include "os/os.h"
#include "strings/cstring.h"

// True for a character the system takes as a separator: '/' everywhere, '\\' too on Windows.
// Inline: it is asked of every unit of many paths.
inline bool IsSeparator(char16_t ch)
{
    if (ch == u'/')
    {
        return true;
    }
    static const char16_t separator = os::Separator();
    return ch == separator;
}

// The position of the path's last separator, or -1 when it has none.
int LastSeparator(const CString& path);

// The text after the path's last separator (empty when the path ends in one), or the whole path
// when it has none.
CString LastComponent(const CString& path);

// The path without the separators it ends in; a path made only of separators becomes empty.
CString StripTrailingSeparators(CString path);

// A folder's own name: the last component once trailing separators are stripped
// (C:\Work\Alpha\ gives Alpha, a path without separator comes back whole).
CString FolderName(const CString& path);

// The path without trailing separators and without its last component: C:\Work\Alpha gives
// C:\Work, C:\ gives C:, a path without separator comes back (stripped) whole.
CString ParentPath(CString path);

// The folder's path, the separator and the name (no doubled separator after a root).
CString JoinPath(const CString& folder, const CString& name);
