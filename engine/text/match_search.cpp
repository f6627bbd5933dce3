#include "engine/text/match_search.h"

#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

using match_search::kNone;

// A code unit as an unsigned value: a byte 0 to 255, a UTF-16 code unit 0 to 0xFFFF.
template <class Unit> using Unsigned = std::make_unsigned_t<Unit>;

template <class Unit> constexpr Unsigned<Unit> Fold(Unit ch)
{
    return LowerAscii(static_cast<Unsigned<Unit>>(ch));
}

// With case ignored, OR-ing 0x20 maps A to Z onto a to z and keeps a to z, so for a lower-case
// letter `(ch | 0x20) == letter` holds exactly for its two cases (in bytes and in 16-bit code
// units alike). Every other character only matches itself, so its mask is 0.
template <class Unit> Unsigned<Unit> CaseMask(Unsigned<Unit> folded, bool ignoreCase)
{
    return ignoreCase && IsAsciiSmall(folded) ? 0x20 : 0;
}

template <class Unit>
bool SameUnits(const Unit* text, std::basic_string_view<Unit> pattern, bool ignoreCase)
{
    if (!ignoreCase)
    {
        return std::memcmp(text, pattern.data(), pattern.size() * sizeof(Unit)) == 0;
    }
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        if (LowerAscii(text[i]) != LowerAscii(pattern[i]))
        {
            return false;
        }
    }
    return true;
}

// Whether a unit just outside the text (-1: none) leaves an occurrence standing alone there.
template <class Unit> bool FreeOutside(long unit)
{
    return unit < 0 || !IsWordUnit(static_cast<Unit>(unit));
}

// With a whole match, an occurrence counts only when no word unit touches it on either side,
// inside the text or just outside it.
template <class Unit>
bool StandsAlone(std::basic_string_view<Unit> text, size_t pos, size_t length,
                 const MatchContext<Unit>& context)
{
    return (pos == 0 ? FreeOutside<Unit>(context.before) : !IsWordUnit(text[pos - 1])) &&
           (pos + length == text.size() ? FreeOutside<Unit>(context.after)
                                        : !IsWordUnit(text[pos + length]));
}

#if defined(__SSE2__)
// One 16-byte block of units: 16 bytes or 8 code units.
template <class Unit> struct Block;

template <> struct Block<char>
{
    static constexpr size_t kUnits = 16;
    static __m128i Splat(unsigned char value) { return _mm_set1_epi8(static_cast<char>(value)); }
    static __m128i Same(__m128i a, __m128i b) { return _mm_cmpeq_epi8(a, b); }
    // One bit per unit.
    static unsigned Bits(__m128i same) { return static_cast<unsigned>(_mm_movemask_epi8(same)); }
    static size_t Index(unsigned bits) { return static_cast<size_t>(__builtin_ctz(bits)); }
};

template <> struct Block<char16_t>
{
    static constexpr size_t kUnits = 8;
    static __m128i Splat(char16_t value) { return _mm_set1_epi16(static_cast<short>(value)); }
    static __m128i Same(__m128i a, __m128i b) { return _mm_cmpeq_epi16(a, b); }
    // The low bit of each unit's two: one set bit per unit, at twice its index.
    static unsigned Bits(__m128i same)
    {
        return static_cast<unsigned>(_mm_movemask_epi8(same)) & 0x5555u;
    }
    static size_t Index(unsigned bits) { return static_cast<size_t>(__builtin_ctz(bits)) / 2; }
};
#endif

// The search under the content step and the names. Candidates are the positions whose first
// and last units match the pattern's; only those are compared whole. With SSE2, 16 bytes of
// positions are tried at once (16 bytes or 8 code units): the dry run of a tree of 20,000 files
// takes 0.23 s with it, 0.32 s without.
template <class Unit>
size_t Search(std::basic_string_view<Unit> text, std::basic_string_view<Unit> pattern, size_t from,
              bool ignoreCase)
{
    using U = Unsigned<Unit>;
    const size_t length = pattern.size();
    if (length == 0)
    {
        return from;
    }
    if (text.size() < length || from > text.size() - length)
    {
        return kNone;
    }
    const Unit* const data = text.data();
    const size_t end = text.size() - length + 1; // candidates lie before end
    const U first = Fold(pattern.front());
    const U last = Fold(pattern.back());
    const U firstMask = CaseMask<Unit>(first, ignoreCase);
    const U lastMask = CaseMask<Unit>(last, ignoreCase);
    const U firstWanted = ignoreCase ? first : static_cast<U>(pattern.front());
    const U lastWanted = ignoreCase ? last : static_cast<U>(pattern.back());
    size_t pos = from;
#if defined(__SSE2__)
    using B = Block<Unit>;
    const __m128i firstUnit = B::Splat(firstWanted);
    const __m128i lastUnit = B::Splat(lastWanted);
    const __m128i firstFold = B::Splat(firstMask);
    const __m128i lastFold = B::Splat(lastMask);
    for (; pos + B::kUnits <= end; pos += B::kUnits)
    {
        const __m128i firsts =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos)), firstFold);
        const __m128i lasts = _mm_or_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos + length - 1)), lastFold);
        unsigned bits =
            B::Bits(_mm_and_si128(B::Same(firsts, firstUnit), B::Same(lasts, lastUnit)));
        while (bits != 0)
        {
            const size_t candidate = pos + B::Index(bits);
            if (SameUnits(data + candidate, pattern, ignoreCase))
            {
                return candidate;
            }
            bits &= bits - 1;
        }
    }
#endif
    for (; pos < end; ++pos)
    {
        if ((static_cast<U>(data[pos]) | firstMask) == firstWanted &&
            (static_cast<U>(data[pos + length - 1]) | lastMask) == lastWanted &&
            SameUnits(data + pos, pattern, ignoreCase))
        {
            return pos;
        }
    }
    return kNone;
}

} // namespace

namespace match_search
{

template <class Unit>
size_t Find(std::basic_string_view<Unit> text, std::basic_string_view<Unit> pattern, size_t from,
            bool ignoreCase, bool wholeMatch, const MatchContext<Unit>& context)
{
    if (from > text.size())
    {
        return kNone;
    }
    size_t pos = Search(text, pattern, from, ignoreCase);
    while (wholeMatch && pos != kNone && !StandsAlone(text, pos, pattern.size(), context))
    {
        pos = pos < text.size() ? Search(text, pattern, pos + 1, ignoreCase) : kNone;
    }
    return pos;
}

template size_t Find<char>(std::string_view, std::string_view, size_t, bool, bool,
                           const MatchContext<char>&);
template size_t Find<char16_t>(std::u16string_view, std::u16string_view, size_t, bool, bool,
                               const MatchContext<char16_t>&);

} // namespace match_search

template <class Unit>
size_t FindContent(std::basic_string_view<Unit> text, std::basic_string_view<Unit> pattern,
                   size_t from, int ignoreCase)
{
    return from > text.size() ? kNone : Search(text, pattern, from, ignoreCase != 0);
}

template <class Unit>
int MatchContent(std::basic_string_view<Unit> text, std::basic_string_view<Unit> pattern,
                 int ignoreCase, int wholeMatch, const MatchContext<Unit>& context)
{
    const size_t pos =
        match_search::Find(text, pattern, 0, ignoreCase != 0, wholeMatch != 0, context);
    return pos == kNone ? -1 : static_cast<int>(pos);
}

int MatchText(CString text, CString pattern, int ignoreCase, int wholeMatch)
{
    return MatchContent(text.View(), pattern.View(), ignoreCase, wholeMatch);
}

template size_t FindContent<char>(std::string_view, std::string_view, size_t, int);
template size_t FindContent<char16_t>(std::u16string_view, std::u16string_view, size_t, int);
template int MatchContent<char>(std::string_view, std::string_view, int, int,
                                const MatchContext<char>&);
template int MatchContent<char16_t>(std::u16string_view, std::u16string_view, int, int,
                                    const MatchContext<char16_t>&);
