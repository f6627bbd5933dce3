// Small rules about entry names and the paths the walk builds from them.
#pragma once

#include "framework/cstring.h"

// The folder's path, the platform's separator and the name (no doubled separator after a root).
CString JoinPath(const CString& folder, const CString& name);

// The text after the path's last separator, or the whole path when it has none.
CString LastComponent(const CString& path);

// True when a name can be given to an entry in place: not empty, not "." or "..", and without a
// separator ('/' everywhere, '\\' too on Windows) or NUL, so a rename never moves an entry
// into another folder.
bool IsPlainName(const CString& name);

// One character of a name as Windows file systems compare names that differ in case, for the
// alphabets most names use (Latin, Greek, Cyrillic): its upper case; other characters as they are.
char16_t FoldNameCase(char16_t ch);

// True when two names are equal as Windows compares them ignoring case, on every system.
bool SameNameIgnoringCase(const CString& a, const CString& b);

// True when two names denote the same entry of a folder as the platform usually compares them:
// exactly on POSIX; ignoring the case of the common alphabets (Latin, Greek, Cyrillic) on Windows.
bool SameEntryName(const CString& a, const CString& b);
