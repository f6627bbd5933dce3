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
// (C:\Work\Alpha\ gives Alpha, a path without separator comes back whole); a root has none.
CString FolderName(const CString& path);

// The length of the root the path begins with, 0 for a relative path: "/" on POSIX; on Windows
// "C:\", "C:" (the drive's working folder), "\" (the working drive's root) and "\\server\share\"
// (with its last separator only where the path has one).
int RootLength(const CString& path);

// The folder that holds the entry a path names, spelled so that JoinPath(ParentPath(path),
// FolderName(path)) names that entry again: the rule a rename in place relies on. Trailing
// separators are ignored, and a parent that is a root keeps its separator: C:\Work\Alpha gives
// C:\Work, C:\Alpha gives C:\ and /Alpha gives /. Empty where the path spells no folder around
// an entry: a root ("/", "C:\", "C:", "\\server\share"), the empty path, and a bare name, which
// lies in the working folder (JoinPath's empty folder).
CString ParentPath(const CString& path);

// The folder's path, the separator and the name: no separator after one the folder ends in or
// after a drive alone ("C:" and "x" give "C:x"), and none when the folder is empty.
CString JoinPath(const CString& folder, const CString& name);
