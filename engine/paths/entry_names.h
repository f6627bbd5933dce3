// Small rules about entry names: which names can be given in place, and when two name the same
// entry. (Paths have theirs in paths.h.)
#pragma once

#include "os/os.h"
#include "strings/cstring.h"

// Every walk's rule: a name beginning with a full stop (a tool's own folder or file, hidden on
// POSIX) is left alone, with everything in it.
bool IsWalkedName(const CString& name);
// The rule of a walk that only reads: such names are left out, and links are never followed.
bool IsFollowedEntry(const os::FolderEntry& entry);

// True when a name can be given to an entry in place: not empty, not "." or "..", and without a
// separator ('/' everywhere, '\\' too on Windows) or NUL, so a rename never moves an entry
// into another folder.
bool IsPlainName(const CString& name);

// The case of letters in the alphabets most names use (Latin, Greek, Cyrillic): one table of
// capitals and their small letters, read both ways; in ASCII the one fold of strings/ascii.h.
// Names and --keep-case use it; matching that ignores case folds only A to Z.

// One character of a name as Windows file systems compare names that differ in case, for those
// alphabets: its upper case; other characters as they are.
char16_t FoldNameCase(char16_t ch);

// The other way: the small letter of a capital of those alphabets; other characters as they are.
char16_t SmallLetterOf(char16_t ch);

enum class LetterCase
{
    None, // not a letter of those alphabets
    Capital,
    Small,
};

// A letter's own case, in those alphabets: the letters that have a partner in the other case,
// and the few that have none there (small: ß, ĸ, ŉ, ſ, ı and the final ς; capital: İ).
LetterCase CaseOfLetter(char16_t ch);

// True when two names are equal as Windows compares them ignoring case, on every system.
bool SameNameIgnoringCase(const CString& a, const CString& b);

// True when two names denote the same entry of a folder as the platform usually compares them:
// exactly on POSIX; ignoring the case of the common alphabets (Latin, Greek, Cyrillic) on Windows.
bool SameEntryName(const CString& a, const CString& b);
