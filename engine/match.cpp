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

template <class Ch> constexpr Ch Fold(Ch ch)
{
    return (ch >= Ch('A') && ch <= Ch('Z')) ? static_cast<Ch>(ch + 32) : ch;
}

template <class Ch> bool SameChar(Ch a, Ch b)
{
    return Fold(a) == Fold(b);
}

template <class Ch>
bool Equal(std::basic_string_view<Ch> a, std::basic_string_view<Ch> b, bool ignoreCase)
{
    if (a.size() != b.size())
    {
        return false;
    }
    return ignoreCase ? std::equal(a.begin(), a.end(), b.begin(), SameChar<Ch>) : a == b;
}

// With case ignored, OR-ing 0x20 maps A to Z onto a to z and keeps a to z, so for a lower-case
// letter `(ch | 0x20) == letter` holds exactly for its two cases. Every other character only
// matches itself, so its mask is 0.
unsigned char CaseMask(unsigned char folded, bool ignoreCase)
{
    return ignoreCase && folded >= 'a' && folded <= 'z' ? 0x20 : 0;
}

bool SameBytes(const char* text, std::string_view pattern, bool ignoreCase)
{
    if (!ignoreCase)
    {
        return std::memcmp(text, pattern.data(), pattern.size()) == 0;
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

// The byte search under the content step. Candidates are the positions whose first and last
// characters match the pattern's; only those are compared whole. With SSE2, 16 positions are
// tried at once.
size_t SearchBytes(std::string_view text, std::string_view pattern, size_t from, bool ignoreCase)
{
    const size_t length = pattern.size();
    if (length == 0)
    {
        return from;
    }
    if (text.size() < length || from > text.size() - length)
    {
        return kNone;
    }
    const char* const data = text.data();
    const size_t end = text.size() - length + 1; // candidates lie before end
    const unsigned char first = static_cast<unsigned char>(Fold(pattern.front()));
    const unsigned char last = static_cast<unsigned char>(Fold(pattern.back()));
    const unsigned char firstMask = CaseMask(first, ignoreCase);
    const unsigned char lastMask = CaseMask(last, ignoreCase);
    const unsigned char firstWanted =
        ignoreCase ? first : static_cast<unsigned char>(pattern.front());
    const unsigned char lastWanted = ignoreCase ? last : static_cast<unsigned char>(pattern.back());
    size_t pos = from;
#if defined(__SSE2__)
    const __m128i firstChar = _mm_set1_epi8(static_cast<char>(firstWanted));
    const __m128i lastChar = _mm_set1_epi8(static_cast<char>(lastWanted));
    const __m128i firstFold = _mm_set1_epi8(static_cast<char>(firstMask));
    const __m128i lastFold = _mm_set1_epi8(static_cast<char>(lastMask));
    for (; pos + 16 <= end; pos += 16)
    {
        const __m128i firsts =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos)), firstFold);
        const __m128i lasts = _mm_or_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos + length - 1)), lastFold);
        unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(firsts, firstChar), _mm_cmpeq_epi8(lasts, lastChar))));
        while (bits != 0)
        {
            const size_t candidate = pos + static_cast<size_t>(__builtin_ctz(bits));
            if (SameBytes(data + candidate, pattern, ignoreCase))
            {
                return candidate;
            }
            bits &= bits - 1;
        }
    }
#endif
    for (; pos < end; ++pos)
    {
        if ((static_cast<unsigned char>(data[pos]) | firstMask) == firstWanted &&
            (static_cast<unsigned char>(data[pos + length - 1]) | lastMask) == lastWanted &&
            SameBytes(data + pos, pattern, ignoreCase))
        {
            return pos;
        }
    }
    return kNone;
}

// Names and other short texts.
size_t SearchText(std::u16string_view text, std::u16string_view pattern, size_t from,
                  bool ignoreCase)
{
    if (!ignoreCase)
    {
        const size_t pos = text.find(pattern, from);
        return pos == std::u16string_view::npos ? kNone : pos;
    }
    const auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                                pattern.begin(), pattern.end(), SameChar<char16_t>);
    if (it == text.end() && !pattern.empty())
    {
        return kNone;
    }
    return static_cast<size_t>(it - text.begin());
}

// The first occurrence at or after `from`, or kNone. With `wholeMatch` the whole text must equal
// the pattern, and `from` plays no part.
template <class Ch>
size_t Find(std::basic_string_view<Ch> text, std::basic_string_view<Ch> pattern, size_t from,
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
    if constexpr (std::is_same_v<Ch, char>)
    {
        return SearchBytes(text, pattern, from, ignoreCase);
    }
    else
    {
        return SearchText(text, pattern, from, ignoreCase);
    }
}

template <class Ch>
void Replace(std::basic_string_view<Ch> text, std::basic_string_view<Ch> oldText,
             std::basic_string_view<Ch> newText, bool ignoreCase, bool wholeMatch,
             std::basic_string<Ch>& out)
{
    out.assign(text);
    size_t pos = Find(text, oldText, 0, ignoreCase, wholeMatch);
    if (pos == kNone)
    {
        return;
    }
    if (Find(newText, oldText, 0, ignoreCase, wholeMatch) != kNone)
    {
        out.replace(pos, oldText.size(), newText);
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
        pos = Find(std::basic_string_view<Ch>(out), oldText, from, ignoreCase, wholeMatch);
    }
}

} // namespace

int MatchText(CString text, CString pattern, int ignoreCase, int wholeMatch)
{
    const size_t pos = Find(text.View(), pattern.View(), 0, ignoreCase != 0, wholeMatch != 0);
    return pos == kNone ? -1 : static_cast<int>(pos);
}

CString ReplaceAll(CString text, CString oldText, CString newText, int ignoreCase, int wholeMatch)
{
    std::u16string out;
    Replace(text.View(), oldText.View(), newText.View(), ignoreCase != 0, wholeMatch != 0, out);
    return CString(std::move(out));
}

int MatchBytes(std::string_view text, std::string_view pattern, int ignoreCase, int wholeMatch)
{
    const size_t pos = Find(text, pattern, 0, ignoreCase != 0, wholeMatch != 0);
    return pos == kNone ? -1 : static_cast<int>(pos);
}

void ReplaceBytes(std::string_view text, std::string_view oldText, std::string_view newText,
                  int ignoreCase, int wholeMatch, std::string& out)
{
    Replace(text, oldText, newText, ignoreCase != 0, wholeMatch != 0, out);
}

size_t FindBytes(std::string_view text, std::string_view pattern, size_t from, int ignoreCase)
{
    return from > text.size() ? kNone : SearchBytes(text, pattern, from, ignoreCase != 0);
}
