#include "engine/text/match.h"

#include "engine/paths/entry_names.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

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

// An occurrence's case style. With the old text's marks, by every letter of it; without them,
// by its letters A to Z and a to z alone.
template <class Unit>
CaseStyle StyleOf(std::basic_string_view<Unit> occurrence, std::string_view oldCases)
{
    size_t letters = 0;
    size_t capitals = 0;
    bool firstIsCapital = false;
    const bool marked = oldCases.size() == occurrence.size();
    for (size_t i = 0; i < occurrence.size(); ++i)
    {
        const auto value = static_cast<Unsigned<Unit>>(occurrence[i]);
        const bool ascii = value < 0x80 && (!marked || oldCases[i] == 'A');
        const bool capital = ascii ? IsAsciiCapital(value) : marked && oldCases[i] == 'C';
        const bool small = ascii ? IsAsciiSmall(value) : marked && oldCases[i] == 's';
        if (capital)
        {
            firstIsCapital = firstIsCapital || letters == 0;
            ++capitals;
        }
        if (capital || small)
        {
            ++letters;
        }
    }
    if (letters == 0)
    {
        return CaseStyle::AsTyped;
    }
    if (capitals == letters)
    {
        return CaseStyle::Capitals;
    }
    if (capitals == 0)
    {
        return CaseStyle::Small;
    }
    return firstIsCapital && capitals == 1 ? CaseStyle::Capitalized : CaseStyle::AsTyped;
}

// The new text in the style of the occurrence it replaces, by A to Z alone: its first letter
// may be one beyond ASCII (a unit above 127), which keeps its case.
template <class Unit>
void AsciiCasedNewText(std::basic_string_view<Unit> newText, CaseStyle style,
                       std::basic_string<Unit>& out)
{
    out.assign(newText);
    bool firstLetter = true;
    for (Unit& ch : out)
    {
        const auto value = static_cast<Unsigned<Unit>>(ch);
        if (!IsAsciiLetter(value))
        {
            firstLetter = firstLetter && value <= 127;
            continue;
        }
        const bool toCapital =
            style == CaseStyle::Capitals || (style == CaseStyle::Capitalized && firstLetter);
        if (toCapital)
        {
            ch = UpperAscii(ch);
        }
        else if (style == CaseStyle::Small)
        {
            ch = LowerAscii(ch);
        }
        firstLetter = false;
    }
}

template <class Unit>
std::basic_string_view<Unit> FormOf(const CaseForms<Unit>& forms,
                                    std::basic_string_view<Unit> newText, CaseStyle style)
{
    switch (style)
    {
    case CaseStyle::Capitals:
        return forms.capitals;
    case CaseStyle::Small:
        return forms.small;
    case CaseStyle::Capitalized:
        return forms.capitalized;
    case CaseStyle::AsTyped:
        break;
    }
    return newText;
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

// The first occurrence at or after `from`, or kNone. With `wholeMatch` only an occurrence that
// stands alone counts.
template <class Unit>
size_t Find(std::basic_string_view<Unit> text, std::basic_string_view<Unit> pattern, size_t from,
            bool ignoreCase, bool wholeMatch, const MatchContext<Unit>& context = {})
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

// The spans of the replacements made by the loop that searches afresh after each one: kept in
// the result's units, sorted and apart. A replacement that takes in text an earlier one
// inserted becomes one span with it, reaching back to where the earlier one began in the text.
class SpanTrack
{
public:
    explicit SpanTrack(std::vector<ReplacedSpan>* spans) : m_spans(spans) {}

    // Units [at, at + length) of the result so far (length > 0) became `inserted` units.
    void Replaced(size_t at, size_t length, size_t inserted)
    {
        if (m_spans == nullptr)
        {
            return;
        }
        std::vector<ReplacedSpan>& spans = *m_spans;
        size_t begin = at;
        size_t end = at + length;
        // Later spans move; those the replacement touches are taken into it. Replacements move
        // forwards, so only the last few spans are ever looked at.
        size_t keep = spans.size();
        size_t moved = spans.size();
        while (keep > 0)
        {
            const ReplacedSpan& span = spans[keep - 1];
            const bool empty = span.newBegin == span.newEnd;
            if (span.newBegin >= end)
            {
                --keep;
                --moved;
                continue;
            }
            const bool inside =
                empty ? span.newBegin > begin && span.newBegin < end : span.newEnd > begin;
            if (!inside)
            {
                break;
            }
            --keep;
        }
        // spans[keep, moved) are taken in, spans[moved, size) lie after.
        size_t oldBegin = OldPosition(begin, keep);
        if (keep < moved)
        {
            begin = std::min(begin, spans[keep].newBegin);
            oldBegin = std::min(oldBegin, spans[keep].oldBegin);
            end = std::max(end, spans[moved - 1].newEnd);
        }
        const ReplacedSpan merged{oldBegin, OldPosition(end, moved), begin,
                                  end - length + inserted};
        for (size_t i = moved; i < spans.size(); ++i)
        {
            spans[i].newBegin = spans[i].newBegin - length + inserted;
            spans[i].newEnd = spans[i].newEnd - length + inserted;
        }
        spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(keep),
                    spans.begin() + static_cast<std::ptrdiff_t>(moved));
        spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(keep), merged);
    }

    void Clear()
    {
        if (m_spans != nullptr)
        {
            m_spans->clear();
        }
    }

private:
    // Where a position of the result outside every span lies in the text: past the span
    // before it (the first `count` spans lie before it) as far as it is past that span's end.
    size_t OldPosition(size_t position, size_t count) const
    {
        if (count == 0)
        {
            return position;
        }
        const ReplacedSpan& before = (*m_spans)[count - 1];
        return position >= before.newEnd ? before.oldEnd + (position - before.newEnd)
                                         : before.oldEnd;
    }

    std::vector<ReplacedSpan>* m_spans;
};

template <class Unit>
void Replace(std::basic_string_view<Unit> text, std::basic_string_view<Unit> oldText,
             std::basic_string_view<Unit> newText, bool ignoreCase, bool wholeMatch, bool keepCase,
             std::basic_string<Unit>& out, const MatchContext<Unit>& context,
             std::vector<ReplacedSpan>* spans = nullptr)
{
    using View = std::basic_string_view<Unit>;
    ignoreCase = ignoreCase || keepCase;
    out.assign(text);
    if (spans != nullptr)
    {
        spans->clear();
    }
    size_t pos = Find(text, oldText, 0, ignoreCase, wholeMatch, context);
    if (pos == kNone)
    {
        return;
    }
    const CaseForms<Unit>* forms = keepCase ? context.forms : nullptr;
    // UTF-16 code units are the characters themselves, so they always tell their own case.
    CaseForms<Unit> unitForms;
    if constexpr (std::is_same_v<Unit, char16_t>)
    {
        if (keepCase && forms == nullptr)
        {
            unitForms =
                UnitCaseForms(CString(std::u16string(oldText)), CString(std::u16string(newText)));
            forms = &unitForms;
        }
    }
    // The new text for the occurrence at `at` of `where`: as given, or in the occurrence's case.
    std::basic_string<Unit> cased;
    const auto replacement = [&](View where, size_t at) {
        if (!keepCase)
        {
            return newText;
        }
        const View occurrence = where.substr(at, oldText.size());
        if (forms != nullptr)
        {
            return FormOf(*forms, newText, StyleOf(occurrence, forms->oldCases));
        }
        AsciiCasedNewText(newText, StyleOf(occurrence, {}), cased);
        return View(cased);
    };
    // A new text that holds the old one in any of the styles it may be written in. Without the
    // forms styles differ only in A to Z, which fold alike, so the new text tells for them all.
    const auto holdsOldText = [&](View form) {
        return Find(form, oldText, 0, ignoreCase, wholeMatch) != kNone;
    };
    if (holdsOldText(newText) ||
        (forms != nullptr && (holdsOldText(forms->capitals) || holdsOldText(forms->small) ||
                              holdsOldText(forms->capitalized))))
    {
        // The new text holds the old one: a fresh search would find it in what was inserted,
        // so every occurrence of the text as given is replaced in one pass from left to right.
        // An empty old text is replaced once.
        if (oldText.empty())
        {
            const View inserted = replacement(text, pos);
            out.replace(pos, 0, inserted);
            if (spans != nullptr)
            {
                spans->push_back({pos, pos, pos, pos + inserted.size()});
            }
            return;
        }
        out.clear();
        size_t done = 0;
        while (pos != kNone)
        {
            out.append(text.substr(done, pos - done));
            const size_t newBegin = out.size();
            out.append(replacement(text, pos));
            if (spans != nullptr)
            {
                spans->push_back({pos, pos + oldText.size(), newBegin, out.size()});
            }
            done = pos + oldText.size();
            pos = Find(text, oldText, done, ignoreCase, wholeMatch, context);
        }
        out.append(text.substr(done));
        return;
    }

    const size_t growthLimit = 2 * (text.size() + 1) * (newText.size() + 1) + 4096;
    const size_t passLimit = growthLimit + (text.size() + 1) * (text.size() + 1);
    size_t passes = 0;
    SpanTrack track(spans);
    while (pos != kNone)
    {
        const View inserted = replacement(View(out), pos);
        const size_t insertedSize = inserted.size();
        out.replace(pos, oldText.size(), inserted);
        track.Replaced(pos, oldText.size(), insertedSize);
        if (++passes > passLimit || out.size() > growthLimit)
        {
            out.assign(text);
            track.Clear();
            return;
        }
        // Nothing before pos changed, and no occurrence ended before it, so no occurrence can
        // start earlier than oldText.size() - 1 characters before it: the fresh search from the
        // start finds the same first occurrence as a search from there. With a whole match an
        // occurrence that ends at pos may stand alone now, so the search starts one earlier.
        const size_t back = oldText.size() + (wholeMatch ? 1 : 0);
        const size_t from = pos + 1 > back ? pos + 1 - back : 0;
        pos = Find(View(out), oldText, from, ignoreCase, wholeMatch, context);
    }
}

} // namespace

CString InCaseStyle(const CString& text, CaseStyle style)
{
    std::u16string out = text.Str();
    for (char16_t& ch : out)
    {
        const LetterCase letter = CaseOfLetter(ch);
        if (style == CaseStyle::Capitalized)
        {
            // The first letter, or the first character beyond ASCII, which may be a letter of
            // a script without case.
            if (letter != LetterCase::None || ch > 127)
            {
                ch = letter == LetterCase::Small ? FoldNameCase(ch) : ch;
                break;
            }
        }
        else if (style == CaseStyle::Capitals && letter == LetterCase::Small)
        {
            ch = FoldNameCase(ch);
        }
        else if (style == CaseStyle::Small && letter == LetterCase::Capital)
        {
            ch = SmallLetterOf(ch);
        }
    }
    return CString(std::move(out));
}

CaseForms<char16_t> UnitCaseForms(const CString& oldText, const CString& newText)
{
    CaseForms<char16_t> forms;
    for (const char16_t unit : oldText.View())
    {
        const LetterCase letter = CaseOfLetter(unit);
        forms.oldCases += unit < 0x80 ? (letter != LetterCase::None ? 'A' : '\0')
                          : letter == LetterCase::Capital ? 'C'
                          : letter == LetterCase::Small   ? 's'
                                                          : '\0';
    }
    forms.capitals = InCaseStyle(newText, CaseStyle::Capitals).Str();
    forms.small = InCaseStyle(newText, CaseStyle::Small).Str();
    forms.capitalized = InCaseStyle(newText, CaseStyle::Capitalized).Str();
    return forms;
}

int MatchText(CString text, CString pattern, int ignoreCase, int wholeMatch)
{
    return MatchContent(text.View(), pattern.View(), ignoreCase, wholeMatch);
}

CString ReplaceAll(CString text, CString oldText, CString newText, int ignoreCase, int wholeMatch,
                   int keepCase)
{
    std::u16string out;
    Replace(text.View(), oldText.View(), newText.View(), ignoreCase != 0, wholeMatch != 0,
            keepCase != 0, out, MatchContext<char16_t>{});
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
                 int ignoreCase, int wholeMatch, const MatchContext<Unit>& context)
{
    const size_t pos = Find(text, pattern, 0, ignoreCase != 0, wholeMatch != 0, context);
    return pos == kNone ? -1 : static_cast<int>(pos);
}

template <class Unit>
void ReplaceContent(std::basic_string_view<Unit> text, std::basic_string_view<Unit> oldText,
                    std::basic_string_view<Unit> newText, int ignoreCase, int wholeMatch,
                    std::basic_string<Unit>& out, int keepCase, const MatchContext<Unit>& context,
                    std::vector<ReplacedSpan>* spans)
{
    Replace(text, oldText, newText, ignoreCase != 0, wholeMatch != 0, keepCase != 0, out, context,
            spans);
}

template size_t FindContent<char>(std::string_view, std::string_view, size_t, int);
template size_t FindContent<char16_t>(std::u16string_view, std::u16string_view, size_t, int);
template int MatchContent<char>(std::string_view, std::string_view, int, int,
                                const MatchContext<char>&);
template int MatchContent<char16_t>(std::u16string_view, std::u16string_view, int, int,
                                    const MatchContext<char16_t>&);
template void ReplaceContent<char>(std::string_view, std::string_view, std::string_view, int, int,
                                   std::string&, int, const MatchContext<char>&,
                                   std::vector<ReplacedSpan>*);
template void ReplaceContent<char16_t>(std::u16string_view, std::u16string_view,
                                       std::u16string_view, int, int, std::u16string&, int,
                                       const MatchContext<char16_t>&, std::vector<ReplacedSpan>*);
