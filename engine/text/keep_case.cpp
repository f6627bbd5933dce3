/*
 * Works out how an occurrence is cased and supplies the new text in that style. UnitCaseForms
 * prepares the old text's marks and, through InCaseStyle, the new text in three styles. For each
 * occurrence NewTextFor has StyleOf judge the case, then either picks a prepared form or recases A
 * to Z in the caller's scratch string. An occurrence that fits no style gets the new text as
 * typed.
 */
#include "engine/text/keep_case.h"

#include "engine/paths/entry_names.h"

#include <type_traits>

namespace
{

// A code unit as an unsigned value: a byte 0 to 255, a UTF-16 code unit 0 to 0xFFFF.
template <class Unit> using Unsigned = std::make_unsigned_t<Unit>;

// An occurrence's case style. With the old text's marks, by every letter of it; without them,
// by its letters A to Z and a to z alone.
template <class Unit>
CaseStyle StyleOf(std::basic_string_view<Unit> occurrence, std::string_view oldCases)
{
    size_t letters = 0;
    size_t capitals = 0;
    bool firstIsCapital = false;
    // Marks count only when there is one for each unit of the occurrence; an empty set therefore
    // switches to judging by A to Z.
    const bool marked = oldCases.size() == occurrence.size();
    for (size_t i = 0; i < occurrence.size(); ++i)
    {
        // Where char is signed, a byte such as 0xC9 would be negative and pass the test for ASCII
        // below.
        const auto value = static_cast<Unsigned<Unit>>(occurrence[i]);
        // With marks, a low byte is a letter only if marked 'A'. In code page 932 the character ア
        // is 0x83 0x41, and its second byte must not count as a capital A.
        const bool ascii = value < 0x80 && (!marked || oldCases[i] == 'A');
        // Beyond ASCII the case comes from the old text's mark, not from the occurrence's own
        // unit.
        const bool capital = ascii ? IsAsciiCapital(value) : marked && oldCases[i] == 'C';
        const bool small = ascii ? IsAsciiSmall(value) : marked && oldCases[i] == 's';
        if (capital)
        {
            // This must run before `letters` is raised, as zero there means no letter has been
            // seen yet. Digits and punctuation in front do not matter.
            firstIsCapital = firstIsCapital || letters == 0;
            ++capitals;
        }
        if (capital || small)
        {
            ++letters;
        }
    }
    // Tested first, because with no letters the next comparison would be 0 == 0 and "123" would
    // pass for capitals.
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
    // "Foo" has one capital, in front, and is Capitalized; "FooBar" has two and "fOO" starts
    // small, so both are AsTyped. A lone "F" was already returned as Capitals.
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
            // Digits and punctuation leave the first letter still to come, so Capitalized turns
            // "2nd" into "2Nd". A unit above 127 uses it up, so the "c" of "éclair" stays small.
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
            // Only Small lowers letters. Capitalized leaves those after the first as typed:
            // "fooBar" becomes "FooBar".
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

} // namespace

namespace keep_case
{

template <class Unit>
std::basic_string_view<Unit> NewTextFor(std::basic_string_view<Unit> occurrence,
                                        std::basic_string_view<Unit> newText,
                                        const CaseForms<Unit>* forms,
                                        std::basic_string<Unit>& scratch)
{
    // Forms without marks are still used for the text; only the judging of the occurrence then
    // falls back to A to Z.
    if (forms != nullptr)
    {
        return FormOf(*forms, newText, StyleOf(occurrence, forms->oldCases));
    }
    // The scratch string is overwritten here, so a view from an earlier call with the same scratch
    // no longer holds its text.
    AsciiCasedNewText(newText, StyleOf(occurrence, {}), scratch);
    return scratch;
}

// The template's body is visible only in this source file, so other files can link to just the
// unit types instantiated here.
template std::string_view NewTextFor<char>(std::string_view, std::string_view,
                                           const CaseForms<char>*, std::string&);
template std::u16string_view NewTextFor<char16_t>(std::u16string_view, std::u16string_view,
                                                  const CaseForms<char16_t>*, std::u16string&);

} // namespace keep_case

// Each unit is replaced by a single unit, so the length never changes. AsTyped matches none of the
// branches and returns the text as it is.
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
                // The break leaves the loop, so Capitalized changes at most one unit.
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
        // An ASCII letter is marked only as a letter, since the occurrence's own unit shows its
        // case. One mark is added per unit, so "aÉ1" gives 'A', 'C' and a zero, and the length
        // matches what StyleOf expects.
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
