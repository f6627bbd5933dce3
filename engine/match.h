// The two text operations under every change the engine makes: where an old text occurs in a
// text, and the text after replacement. Pure functions; they keep no state.
//
// Matching options: with `ignoreCase` set, only the letters A to Z fold (to a to z), as lowering
// in the default C locale does, so positions in the folded text are positions in the original.
// With `wholeMatch` set, an occurrence counts only when the unit before it and the unit after it
// (where there are any) are not word units: ASCII letters and digits, the underscore, and every
// unit above 127 (so the rule is the same in every encoding, and identifiers in other scripts
// stay whole). "Alpha\Alpha.vcxproj" holds two such occurrences of Alpha; CAlphaApp none.
//
// With `keepCase` set (ReplaceAll and its forms), case is ignored whatever `ignoreCase` says,
// and each occurrence is replaced in its own case style, judged by its letters A to Z and a to z:
// all capitals gives the new text in capitals, all small letters in small letters, a capital and
// then small letters gives the new text with its first letter a capital, and anything else (no
// letters, another mixture) the new text as given. Only A to Z and a to z change case.
//
// The content forms apply exactly the same rules to file contents: bytes, where each byte is
// one character of its value, or the 16-bit code units of a UTF-16 file (Unit char or
// char16_t). Only A to Z fold there too, so in UTF-16 only the code units 0x41 to 0x5A.
#pragma once

#include "engine/replaced_span.h"
#include "strings/cstring.h"

#include <string>
#include <string_view>
#include <vector>

// The position of the first occurrence of `pattern` in `text` (with `wholeMatch`, the first that
// stands alone), or -1. An empty pattern is found at the first position it can be.
int MatchText(CString text, CString pattern, int ignoreCase, int wholeMatch);

// The text with the old text replaced by the new text.
//
// When the new text itself matches the old text under the same options, every occurrence is
// replaced in one pass from left to right that does not search the text it has just inserted
// (old Demo, new Demo2: Demo_Demo gives Demo2_Demo2), so the pass always ends. (An empty old
// text, which the rename command never passes, is replaced once, where it is first found.)
//
// Otherwise occurrences are replaced until none is left, with a fresh search after each,
// including those that an inserted new text forms with its neighbours (old ab, new a: abb
// gives a). That loop does not end for every pair (old ab, new bbaa, text aab grows for ever).
// It is therefore bounded far beyond what any ending pair needs: the result may not grow past
// 2 * (text length + 1) * (new length + 1) + 4096 code units, and the loop may not run more
// passes than that bound plus (text length + 1) squared. When a bound is reached the text is
// returned unchanged.
// The once-only decision is made with the same options; under `keepCase` it holds alike for
// every case style of the new text, since styles differ only in A to Z.
CString ReplaceAll(CString text, CString oldText, CString newText, int ignoreCase, int wholeMatch,
                   int keepCase = 0);

// The first occurrence of `pattern` in file content at or after `from`
// (std::basic_string_view<Unit>::npos when there is none), ignoring case as MatchText does. The
// fast path of the content step.
template <class Unit>
size_t FindContent(std::basic_string_view<Unit> text, std::basic_string_view<Unit> pattern,
                   size_t from, int ignoreCase);

// MatchText over file content.
template <class Unit>
int MatchContent(std::basic_string_view<Unit> text, std::basic_string_view<Unit> pattern,
                 int ignoreCase, int wholeMatch);

// ReplaceAll over file content, into `out`. `out` must not alias the inputs; its storage is
// reused, so a caller that keeps it allocates only when a result outgrows every earlier one.
// With `spans`, it is given where each replacement lies in `text` and in `out`, in order (none
// when nothing was replaced); a replacement that took in text an earlier one inserted is one
// span with it.
template <class Unit>
void ReplaceContent(std::basic_string_view<Unit> text, std::basic_string_view<Unit> oldText,
                    std::basic_string_view<Unit> newText, int ignoreCase, int wholeMatch,
                    std::basic_string<Unit>& out, int keepCase = 0,
                    std::vector<ReplacedSpan>* spans = nullptr);

// The byte forms.
inline size_t FindBytes(std::string_view text, std::string_view pattern, size_t from,
                        int ignoreCase)
{
    return FindContent<char>(text, pattern, from, ignoreCase);
}
inline int MatchBytes(std::string_view text, std::string_view pattern, int ignoreCase,
                      int wholeMatch)
{
    return MatchContent<char>(text, pattern, ignoreCase, wholeMatch);
}
inline void ReplaceBytes(std::string_view text, std::string_view oldText, std::string_view newText,
                         int ignoreCase, int wholeMatch, std::string& out, int keepCase = 0)
{
    ReplaceContent<char>(text, oldText, newText, ignoreCase, wholeMatch, out, keepCase);
}
