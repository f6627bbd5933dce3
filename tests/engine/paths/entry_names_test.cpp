// The case of letters beyond ASCII, as names and keep case see it: one table of capitals and
// their small letters, read both ways.
#include "engine/paths/entry_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

std::string Hex(char16_t ch)
{
    char text[8];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
    return text;
}

TEST(EntryNames, LettersAndTheirPartners)
{
    const struct
    {
        char16_t capital;
        char16_t small;
    } pairs[] = {
        {u'A', u'a'},           {u'Z', u'z'},           {u'\u00C0', u'\u00E0'}, // À
        {u'\u00DE', u'\u00FE'},                                                 // Þ
        {u'\u0178', u'\u00FF'},                                                 // Ÿ
        {u'\u0100', u'\u0101'}, {u'\u012E', u'\u012F'},                         // Ā, Į
        {u'\u0132', u'\u0133'}, {u'\u0139', u'\u013A'},                         // Ĳ, Ĺ
        {u'\u0147', u'\u0148'}, {u'\u014A', u'\u014B'},                         // Ň, Ŋ
        {u'\u0176', u'\u0177'}, {u'\u017D', u'\u017E'},                         // Ŷ, Ž
        {u'\u0391', u'\u03B1'}, {u'\u03A3', u'\u03C3'},                         // Α, Σ
        {u'\u03A9', u'\u03C9'}, {u'\u0400', u'\u0450'},                         // Ω, Ѐ
        {u'\u0401', u'\u0451'}, {u'\u0410', u'\u0430'},                         // Ё, А
        {u'\u042F', u'\u044F'},                                                 // Я
    };
    for (const auto& pair : pairs)
    {
        SCOPED_TRACE(Hex(pair.capital));
        EXPECT_EQ(FoldNameCase(pair.small), pair.capital);
        EXPECT_EQ(FoldNameCase(pair.capital), pair.capital);
        EXPECT_EQ(SmallLetterOf(pair.capital), pair.small);
        EXPECT_EQ(SmallLetterOf(pair.small), pair.small);
        EXPECT_EQ(CaseOfLetter(pair.capital), LetterCase::Capital);
        EXPECT_EQ(CaseOfLetter(pair.small), LetterCase::Small);
    }
    // Letters of one case alone, and what is no letter: × ÷ between the Latin-1 letters, the
    // unassigned U+03A2 beside Σ, and the unit between the pairs of Latin Extended-A.
    const struct
    {
        char16_t ch;
        LetterCase letter;
    } alone[] = {
        {u'\u00DF', LetterCase::Small},   {u'\u0131', LetterCase::Small},
        {u'\u0138', LetterCase::Small},   {u'\u0149', LetterCase::Small},
        {u'\u017F', LetterCase::Small},   {u'\u03C2', LetterCase::Small},
        {u'\u0130', LetterCase::Capital}, {u'\u00D7', LetterCase::None},
        {u'\u00F7', LetterCase::None},    {u'\u03A2', LetterCase::None},
        {u'_', LetterCase::None},         {u'\u4E2D', LetterCase::None},
    };
    for (const auto& c : alone)
    {
        SCOPED_TRACE(Hex(c.ch));
        EXPECT_EQ(FoldNameCase(c.ch), c.ch);
        EXPECT_EQ(SmallLetterOf(c.ch), c.ch);
        EXPECT_EQ(CaseOfLetter(c.ch), c.letter);
    }
}

// Every unit: the two directions agree, so a capital's small letter folds back to it.
TEST(EntryNames, TheTwoDirectionsAgreeOnEveryUnit)
{
    for (unsigned u = 0; u <= 0xFFFF; ++u)
    {
        const auto ch = static_cast<char16_t>(u);
        const char16_t capital = FoldNameCase(ch);
        const char16_t small = SmallLetterOf(ch);
        if (capital != ch)
        {
            ASSERT_EQ(SmallLetterOf(capital), ch) << Hex(ch);
            ASSERT_EQ(small, ch) << Hex(ch);
        }
        if (small != ch)
        {
            ASSERT_EQ(FoldNameCase(small), ch) << Hex(ch);
        }
    }
}

TEST(EntryNames, SameNameIgnoringCase)
{
    EXPECT_TRUE(SameNameIgnoringCase(u"Alpha.vcxproj", u"ALPHA.VCXPROJ"));
    EXPECT_TRUE(SameNameIgnoringCase(u"\u041F\u0440\u043E\u0435\u043A\u0442",
                                     u"\u041F\u0420\u041E\u0415\u041A\u0422")); // Проект
    EXPECT_TRUE(SameNameIgnoringCase(u"\u00C4rzte", u"\u00E4RZTE"));
    EXPECT_FALSE(SameNameIgnoringCase(u"Stra\u00DFe", u"STRASSE"));
    EXPECT_FALSE(SameNameIgnoringCase(u"Alpha", u"Alpha1"));
    EXPECT_FALSE(SameNameIgnoringCase(u"\u00D7", u"\u00F7"));
}

} // namespace
