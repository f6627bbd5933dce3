#include "engine/text/match.h"

#include "engine/text/keep_case.h"
#include "engine/text/match_search.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace
{

using match_search::Find;
using match_search::kNone;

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
        return keep_case::NewTextFor(where.substr(at, oldText.size()), newText, forms, cased);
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

CString ReplaceAll(CString text, CString oldText, CString newText, int ignoreCase, int wholeMatch,
                   int keepCase)
{
    std::u16string out;
    Replace(text.View(), oldText.View(), newText.View(), ignoreCase != 0, wholeMatch != 0,
            keepCase != 0, out, MatchContext<char16_t>{});
    return CString(std::move(out));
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

template void ReplaceContent<char>(std::string_view, std::string_view, std::string_view, int, int,
                                   std::string&, int, const MatchContext<char>&,
                                   std::vector<ReplacedSpan>*);
template void ReplaceContent<char16_t>(std::u16string_view, std::u16string_view,
                                       std::u16string_view, int, int, std::u16string&, int,
                                       const MatchContext<char16_t>&, std::vector<ReplacedSpan>*);
