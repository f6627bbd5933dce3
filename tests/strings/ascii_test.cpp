// The one ASCII case fold: A to Z and a to z only, in bytes and in UTF-16 code units alike.
#include "strings/ascii.h"

#include <gtest/gtest.h>

TEST(Ascii, OnlyAToZFold)
{
    for (int value = 0; value <= 0xFFFF; ++value)
    {
        const auto unit = static_cast<char16_t>(value);
        const bool capital = value >= 'A' && value <= 'Z';
        const bool small = value >= 'a' && value <= 'z';
        ASSERT_EQ(LowerAscii(unit), capital ? value + 32 : value) << value;
        ASSERT_EQ(UpperAscii(unit), small ? value - 32 : value) << value;
    }
    // Bytes above 127 (negative in a char) are never letters, whatever they encode.
    for (int value = -128; value < 128; ++value)
    {
        const auto byte = static_cast<char>(value);
        const bool letter = (value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z');
        ASSERT_EQ(IsAsciiLetter(byte), letter) << value;
        ASSERT_EQ(LowerAscii(byte) != byte || UpperAscii(byte) != byte, letter) << value;
    }
    EXPECT_EQ(LowerAscii(static_cast<unsigned char>(0xC9)), 0xC9); // É in Latin-1
}

TEST(Ascii, WordCharactersAndComparison)
{
    for (const char16_t ch : std::u16string_view(u"azAZ09_"))
    {
        EXPECT_TRUE(IsAsciiWordChar(ch)) << static_cast<int>(ch);
    }
    for (const char16_t ch : std::u16string_view(u" .-@[`{/:\u00E9\u0416"))
    {
        EXPECT_FALSE(IsAsciiWordChar(ch)) << static_cast<int>(ch);
    }
    EXPECT_TRUE(EqualIgnoringAsciiCase(u"LANG_Russian", u"lang_RUSSIAN"));
    EXPECT_FALSE(EqualIgnoringAsciiCase(u"\u00C9", u"\u00E9"));
    EXPECT_FALSE(EqualIgnoringAsciiCase(u"[", u"{")); // 0x5B and 0x7B differ by 0x20 too
    EXPECT_FALSE(EqualIgnoringAsciiCase(u"Alpha", u"Alph"));
    EXPECT_TRUE(EqualIgnoringAsciiCase(u"", u""));
}
