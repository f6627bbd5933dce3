#include "engine/match.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

constexpr size_t kNone = static_cast<size_t>(-1);

// A code unit as an unsigned value: a byte 0 to 255, a UTF-16 code unit 0 to 0xFFFF.
template <class Unit> using Unsigned = std::make_unsigned_t<Unit>;

template <class Unit> constexpr Unsigned<Unit> Fold(Unit ch)
{
    const auto value = static_cast<Unsigned<Unit>>(ch);
    return (value >= 'A' && value <= 'Z') ? static_cast<Unsigned<Unit>>(value + 32) : value;
}

template <class Unit> bool SameChar(Unit a, Unit b)
{
    return Fold(a) == Fold(b);
}

template <class Unit>
bool Equal(std::basic_string_view<Unit> a, std::basic_string_view<Unit> b, bool ignoreCase)
{
    if (a.size() != b.size())
    {
        return false;
    }
    return ignoreCase ? std::equal(a.begin(), a.end(), b.begin(), SameChar<Unit>) : a == b;
}

// With case ignored, OR-ing 0x20 maps A to Z onto a to z and keeps a to z, so for a lower-case
// letter `(ch | 0x20) == letter` holds exactly for its two cases (in bytes and in 16-bit code
// units alike). Every other character only matches itself, so its mask is 0.
template <class Unit> Unsigned<Unit> CaseMask(Unsigned<Unit> folded, bool ignoreCase)
{
    return ignoreCase && folded >= 'a' && folded <= 'z' ? 0x20 : 0;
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
        if (!SameChar(text[i], pattern[i]))
        {
            return false;
        }
    }
    return true;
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
// positions are tried at once (16 bytes or 8 code units).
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

// The first occurrence at or after `from`, or kNone. With `wholeMatch` the whole text must equal
// the pattern, and `from` plays no part.
template <class Unit>
size_t Find(std::basic_string_view<Unit> text, std::basic_string_view<Unit> pattern, size_t from,
            bool ignoreCase, bool wholeMatch)
{
    if (wholeMatch)
    {
        return Equal(text, pattern, ignoreCase) ? 0 : kNone;
    }
    if (from > text.size())
    {
        return kNone;
    }
    return Search(text, pattern, from, ignoreCase);
}

template <class Unit>
void Replace(std::basic_string_view<Unit> text, std::basic_string_view<Unit> oldText,
             std::basic_string_view<Unit> newText, bool ignoreCase, bool wholeMatch,
             std::basic_string<Unit>& out)
{
    out.assign(text);
    size_t pos = Find(text, oldText, 0, ignoreCase, wholeMatch);
    if (pos == kNone)
    {
        return;
    }
    if (Find(newText, oldText, 0, ignoreCase, wholeMatch) != kNone)
    {
        // The new text holds the old one: a fresh search would find it in what was inserted,
        // so every occurrence of the text as given is replaced in one pass from left to right.
        // As a whole, the text is one occurrence; an empty old text is replaced once.
        if (wholeMatch || oldText.empty())
        {
            out.replace(pos, oldText.size(), newText);
            return;
        }
        out.clear();
        size_t done = 0;
        while (pos != kNone)
        {
            out.append(text.substr(done, pos - done));
            out.append(newText);
            done = pos + oldText.size();
            pos = Find(text, oldText, done, ignoreCase, false);
        }
        out.append(text.substr(done));
        return;
    }

    const size_t growthLimit = 2 * (text.size() + 1) * (newText.size() + 1) + 4096;
    const size_t passLimit = growthLimit + (text.size() + 1) * (text.size() + 1);
    size_t passes = 0;
    while (pos != kNone)
    {
        out.replace(pos, oldText.size(), newText);
        if (++passes > passLimit || out.size() > growthLimit)
        {
            out.assign(text);
            return;
        }
        // Nothing before pos changed, and no occurrence ended before it, so no occurrence can
        // start earlier than oldText.size() - 1 characters before it: the fresh search from the
        // start finds the same first occurrence as a search from there.
        const size_t from = pos + 1 > oldText.size() ? pos + 1 - oldText.size() : 0;
        pos = Find(std::basic_string_view<Unit>(out), oldText, from, ignoreCase, wholeMatch);
    }
}

} // namespace

int MatchText(CString text, CString pattern, int ignoreCase, int wholeMatch)
{
    return MatchContent(text.View(), pattern.View(), ignoreCase, wholeMatch);
}

CString ReplaceAll(CString text, CString oldText, CString newText, int ignoreCase, int wholeMatch)
{
    std::u16string out;
    Replace(text.View(), oldText.View(), newText.View(), ignoreCase != 0, wholeMatch != 0, out);
    return CString(std::move(out));
}

template <class Unit>
size_t FindContent(std::basic_string_view<Unit> text, std::basic_string_view<Unit> pattern,
                   size_t from, int ignoreCase)
{
    return from > text.size() ? kNone : Search(text, pattern, from, ignoreCase != 0);
}

template <class Unit>
int MatchContent(std::basic_string_view<Unit> text, std::basic_string_view<Unit> pattern,
                 int ignoreCase, int wholeMatch)
{
    const size_t pos = Find(text, pattern, 0, ignoreCase != 0, wholeMatch != 0);
    return pos == kNone ? -1 : static_cast<int>(pos);
}

template <class Unit>
void ReplaceContent(std::basic_string_view<Unit> text, std::basic_string_view<Unit> oldText,
                    std::basic_string_view<Unit> newText, int ignoreCase, int wholeMatch,
                    std::basic_string<Unit>& out)
{
    Replace(text, oldText, newText, ignoreCase != 0, wholeMatch != 0, out);
}

template size_t FindContent<char>(std::string_view, std::string_view, size_t, int);
template size_t FindContent<char16_t>(std::u16string_view, std::u16string_view, size_t, int);
template int MatchContent<char>(std::string_view, std::string_view, int, int);
template int MatchContent<char16_t>(std::u16string_view, std::u16string_view, int, int);
template void ReplaceContent<char>(std::string_view, std::string_view, std::string_view, int, int,
                                   std::string&);
template void ReplaceContent<char16_t>(std::u16string_view, std::u16string_view,
                                       std::u16string_view, int, int, std::u16string&);
