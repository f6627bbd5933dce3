// The two text operations under every change the engine makes: where an old text occurs in a
// text, and the text after replacement. Pure functions; they keep no state.
//
// Matching options: with `ignoreCase` set, only the letters A to Z fold (to a to z), as lowering
// in the default C locale does, so positions in the folded text are positions in the original.
// With `wholeMatch` set, an occurrence counts only when the unit before it and the unit after it
// (where there are any) are not word units: ASCII letters and digits, the underscore, and every
// unit above 127 (so the rule is the same in every encoding, and identifiers in other scripts
// stay whole). "Alpha\Alpha.vcxproj" holds two such occurrences of Alpha; CAlphaApp none. Where
// the text is a piece of a longer one, the units just outside it are its neighbours
// (MatchContext), so a word is never cut where a piece ends.
//
// With `keepCase` set (ReplaceAll and its forms), case is ignored whatever `ignoreCase` says,
// and each occurrence is replaced in its own case style, judged by its letters' own case (Latin,
// Greek and Cyrillic letters; CaseOfLetter): all capitals gives the new text in capitals, all
// small letters in small letters, a capital and then small letters gives the new text with its
// first letter a capital, and anything else (no letters, another mixture) the new text as given.
// The new text's letters of those alphabets change case to follow.
//
// The content forms apply exactly the same rules to file contents: bytes, where each byte is
// one character of its value, or the 16-bit code units of a UTF-16 file (Unit char or
// char16_t). Only A to Z fold there too, so in UTF-16 only the code units 0x41 to 0x5A. A
// byte form judges and writes case styles beyond A to Z only from the CaseForms it is given (the
// two texts as the file's encoding holds them), and by A to Z alone without them; the UTF-16
// form always by the code units' own letters.
//
// The search and whole matches are in match_search.cpp, the case styles in keep_case.cpp, the
// replacement in match.cpp.
#pragma once

#include "engine/base/replaced_span.h"
#include "strings/cstring.h"

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// A unit that can be part of a word (an identifier) for whole matches: an ASCII letter or digit,
// the underscore (IsAsciiWordChar), and every unit above 127. The last keeps the rule the same
// in every encoding (a character beyond ASCII is one such code unit in UTF-16 and only such
// bytes in UTF-8 or a code page) and never cuts an identifier in another script, such as
// Проект_1.
template <class Unit> constexpr bool IsWordUnit(Unit ch)
{
    const auto value = static_cast<std::make_unsigned_t<Unit>>(ch);
    return value > 127 || IsAsciiWordChar(value);
}

// How an occurrence is written, for keeping its case.
enum class CaseStyle
{
    AsTyped,     // no letters, or a mixture other than the three below
    Capitals,    // every letter a capital
    Small,       // every letter small
    Capitalized, // a capital, then only small letters
};

// The text in a case style: its letters (Latin, Greek, Cyrillic) in capitals, in small letters,
// or its first letter a capital and the rest as typed; as typed for AsTyped.
CString InCaseStyle(const CString& text, CaseStyle style);

// What keepCase needs of a run's two texts in one encoding.
template <class Unit> struct CaseForms
{
    // One mark per unit of the old text as the encoding holds it: 'A' an ASCII letter (whose case
    // is read from the occurrence), 'C' the first unit of a capital beyond ASCII, 's' that of a
    // small letter, 0 anything else. Case is ignored only in A to Z, so an occurrence holds the
    // old text's own units everywhere else.
    std::string oldCases;
    // The new text in each style but AsTyped (which is the new text itself).
    std::basic_string<Unit> capitals;
    std::basic_string<Unit> small;
    std::basic_string<Unit> capitalized;
};

// The case forms of two texts in UTF-16 code units.
CaseForms<char16_t> UnitCaseForms(const CString& oldText, const CString& newText);

// What a content form knows beyond its text.
template <class Unit> struct MatchContext
{
    // The units just before and after the text in the file (whole words), or -1 where there is
    // none: the text starts or ends the file.
    long before = -1;
    long after = -1;
    // keepCase: the texts' case forms; without them only A to Z tell and change case.
    const CaseForms<Unit>* forms = nullptr;
};

// The matching options, by name.
struct MatchOptions
{
    bool ignoreCase = false;
    bool wholeMatch = false;
    bool keepCase = false; // ReplaceAll and its forms only
};

// The position of the first occurrence of `pattern` in `text` (with `wholeMatch`, the first that
// stands alone), or -1. An empty pattern is found at the first position it can be.
int MatchText(CString text, CString pattern, int ignoreCase, int wholeMatch);
inline int MatchText(CString text, CString pattern, MatchOptions options)
{
    return MatchText(std::move(text), std::move(pattern), options.ignoreCase, options.wholeMatch);
}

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
// The once-only decision is made with the same options; under `keepCase` it is the one pass
// when the new text in any of its case styles matches the old text.
CString ReplaceAll(CString text, CString oldText, CString newText, int ignoreCase, int wholeMatch,
                   int keepCase = 0);
inline CString ReplaceAll(CString text, CString oldText, CString newText, MatchOptions options)
{
    return ReplaceAll(std::move(text), std::move(oldText), std::move(newText), options.ignoreCase,
                      options.wholeMatch, options.keepCase);
}

// The first occurrence of `pattern` in file content at or after `from`
// (std::basic_string_view<Unit>::npos when there is none), ignoring case as MatchText does. The
// fast path of the content step.
template <class Unit>
size_t FindContent(std::basic_string_view<Unit> text, std::basic_string_view<Unit> pattern,
                   size_t from, int ignoreCase);

// MatchText over file content.
template <class Unit>
int MatchContent(std::basic_string_view<Unit> text, std::basic_string_view<Unit> pattern,
                 int ignoreCase, int wholeMatch, const MatchContext<Unit>& context = {});

// ReplaceAll over file content, into `out`. `out` must not alias the inputs; its storage is
// reused, so a caller that keeps it allocates only when a result outgrows every earlier one.
// With `spans`, it is given where each replacement lies in `text` and in `out`, in order (none
// when nothing was replaced); a replacement that took in text an earlier one inserted is one
// span with it.
template <class Unit>
void ReplaceContent(std::basic_string_view<Unit> text, std::basic_string_view<Unit> oldText,
                    std::basic_string_view<Unit> newText, int ignoreCase, int wholeMatch,
                    std::basic_string<Unit>& out, int keepCase = 0,
                    const MatchContext<Unit>& context = {},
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
inline int MatchBytes(std::string_view text, std::string_view pattern, MatchOptions options)
{
    return MatchBytes(text, pattern, options.ignoreCase, options.wholeMatch);
}
inline void ReplaceBytes(std::string_view text, std::string_view oldText, std::string_view newText,
                         int ignoreCase, int wholeMatch, std::string& out, int keepCase = 0)
{
    ReplaceContent<char>(text, oldText, newText, ignoreCase, wholeMatch, out, keepCase);
}
