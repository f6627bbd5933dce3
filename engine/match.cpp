#include "engine/match.h"

#include <algorithm>
#include <cstddef>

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
    if (!ignoreCase)
    {
        const size_t pos = text.find(pattern, from);
        return pos == std::basic_string_view<Ch>::npos ? kNone : pos;
    }
    const auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                                pattern.begin(), pattern.end(), SameChar<Ch>);
    if (it == text.end() && !pattern.empty())
    {
        return kNone;
    }
    return static_cast<size_t>(it - text.begin());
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
