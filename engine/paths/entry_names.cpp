#include "engine/paths/entry_names.h"

#include "engine/paths/paths.h"

char16_t FoldNameCase(char16_t ch)
{
    if (ch >= u'a' && ch <= u'z')
    {
        return static_cast<char16_t>(ch - 32);
    }
    if (ch < 0x80)
    {
        return ch;
    }
    if (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7)
    {
        return static_cast<char16_t>(ch - 0x20);
    }
    if (ch == 0xFF)
    {
        return 0x178;
    }
    // Latin Extended-A pairs an upper-case letter with its lower-case one.
    if ((ch >= 0x100 && ch <= 0x12F) || (ch >= 0x132 && ch <= 0x137) ||
        (ch >= 0x14A && ch <= 0x177))
    {
        return static_cast<char16_t>(ch & ~1u);
    }
    if ((ch >= 0x139 && ch <= 0x148) || (ch >= 0x179 && ch <= 0x17E))
    {
        return (ch & 1u) ? ch : static_cast<char16_t>(ch - 1);
    }
    if (ch >= 0x3B1 && ch <= 0x3C9 && ch != 0x3C2)
    {
        return static_cast<char16_t>(ch - 0x20);
    }
    if (ch >= 0x430 && ch <= 0x44F)
    {
        return static_cast<char16_t>(ch - 0x20);
    }
    if (ch >= 0x450 && ch <= 0x45F)
    {
        return static_cast<char16_t>(ch - 0x50);
    }
    return ch;
}

char16_t SmallLetterOf(char16_t ch)
{
    if (ch >= u'A' && ch <= u'Z')
    {
        return static_cast<char16_t>(ch + 32);
    }
    if (ch < 0x80)
    {
        return ch;
    }
    if (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7)
    {
        return static_cast<char16_t>(ch + 0x20);
    }
    if (ch == 0x178)
    {
        return 0xFF;
    }
    if ((ch >= 0x100 && ch <= 0x12F) || (ch >= 0x132 && ch <= 0x137) ||
        (ch >= 0x14A && ch <= 0x177))
    {
        return static_cast<char16_t>(ch | 1u);
    }
    if ((ch >= 0x139 && ch <= 0x148) || (ch >= 0x179 && ch <= 0x17E))
    {
        return (ch & 1u) ? static_cast<char16_t>(ch + 1) : ch;
    }
    if (ch >= 0x391 && ch <= 0x3A9 && ch != 0x3A2)
    {
        return static_cast<char16_t>(ch + 0x20);
    }
    if (ch >= 0x410 && ch <= 0x42F)
    {
        return static_cast<char16_t>(ch + 0x20);
    }
    if (ch >= 0x400 && ch <= 0x40F)
    {
        return static_cast<char16_t>(ch + 0x50);
    }
    return ch;
}

LetterCase CaseOfLetter(char16_t ch)
{
    if (SmallLetterOf(ch) != ch || ch == 0x130)
    {
        return LetterCase::Capital;
    }
    if (FoldNameCase(ch) != ch || ch == 0xDF || ch == 0x131 || ch == 0x138 || ch == 0x149 ||
        ch == 0x17F || ch == 0x3C2)
    {
        return LetterCase::Small;
    }
    return LetterCase::None;
}

bool IsWalkedName(const CString& name)
{
    return !name.IsEmpty() && name[0] != u'.';
}

bool IsFollowedEntry(const os::FolderEntry& entry)
{
    return IsWalkedName(entry.name) && entry.kind != os::EntryKind::Link;
}

bool IsPlainName(const CString& name)
{
    if (name.IsEmpty() || name == u"." || name == u"..")
    {
        return false;
    }
    for (int i = 0; i < name.GetLength(); ++i)
    {
        if (IsSeparator(name[i]) || name[i] == u'\0')
        {
            return false;
        }
    }
    return true;
}

bool SameNameIgnoringCase(const CString& a, const CString& b)
{
    if (a.GetLength() != b.GetLength())
    {
        return false;
    }
    for (int i = 0; i < a.GetLength(); ++i)
    {
        if (FoldNameCase(a[i]) != FoldNameCase(b[i]))
        {
            return false;
        }
    }
    return true;
}

bool SameEntryName(const CString& a, const CString& b)
{
#if defined(_WIN32)
    return SameNameIgnoringCase(a, b);
#else
    return a == b;
#endif
}
