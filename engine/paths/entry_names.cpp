#include "engine/paths/entry_names.h"

#include "engine/paths/paths.h"

#include <algorithm>

namespace
{

// The letters of Latin, Greek and Cyrillic beyond ASCII that have a partner in the other case:
// every `step`th unit of [first, last] is a capital, whose small letter lies `toSmall` on.
struct CasePairs
{
    char16_t first;
    char16_t last;
    int step;
    int toSmall;

    bool HoldsCapital(char16_t ch) const
    {
        return ch >= first && ch <= last && (ch - first) % step == 0;
    }
};

constexpr CasePairs kCasePairs[] = {
    {0xC0, 0xD6, 1, 0x20},    // À to Ö
    {0xD8, 0xDE, 1, 0x20},    // Ø to Þ
    {0x178, 0x178, 1, -0x79}, // Ÿ, whose small letter ÿ is in Latin-1
    {0x100, 0x12E, 2, 1},     // Latin Extended-A: Ā ā to Į į,
    {0x132, 0x136, 2, 1},     // Ĳ ĳ to Ķ ķ,
    {0x14A, 0x176, 2, 1},     // Ŋ ŋ to Ŷ ŷ,
    {0x139, 0x147, 2, 1},     // Ĺ ĺ to Ň ň,
    {0x179, 0x17D, 2, 1},     // Ź ź to Ž ž
    {0x391, 0x3A1, 1, 0x20},  // Α to Ρ
    {0x3A3, 0x3A9, 1, 0x20},  // Σ to Ω (the final ς has no capital)
    {0x410, 0x42F, 1, 0x20},  // А to Я
    {0x400, 0x40F, 1, 0x50},  // Ѐ to Џ
};

} // namespace

char16_t FoldNameCase(char16_t ch)
{
    if (ch < 0x80)
    {
        return UpperAscii(ch);
    }
    for (const CasePairs& pairs : kCasePairs)
    {
        const auto capital = static_cast<char16_t>(ch - pairs.toSmall);
        if (pairs.HoldsCapital(capital))
        {
            return capital;
        }
    }
    return ch;
}

char16_t SmallLetterOf(char16_t ch)
{
    if (ch < 0x80)
    {
        return LowerAscii(ch);
    }
    for (const CasePairs& pairs : kCasePairs)
    {
        if (pairs.HoldsCapital(ch))
        {
            return static_cast<char16_t>(ch + pairs.toSmall);
        }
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
    return std::ranges::equal(a.View(), b.View(), [](char16_t x, char16_t y) {
        return FoldNameCase(x) == FoldNameCase(y);
    });
}

bool SameEntryName(const CString& a, const CString& b)
{
#if defined(_WIN32)
    return SameNameIgnoringCase(a, b);
#else
    return a == b;
#endif
}
