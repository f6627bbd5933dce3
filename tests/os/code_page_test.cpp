// Texts in a code page, through the system's converter: each character as the code page holds
// it, and nothing for a text with a character it cannot hold (no look-alike, no default
// character).
#include "os/os.h"

#include <gtest/gtest.h>

#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace
{

using namespace std::string_literals;

TEST(CodePage, TextsInTheirBytes)
{
    const struct
    {
        unsigned codePage;
        std::u16string text;
        bool held;
        std::string bytes;
    } cases[] = {
        {28591, u"caf\u00E9", true, "caf\xE9"},
        {28591, u"\u0080\u009F\u00FF", true, "\x80\x9F\xFF"},
        {28591, u"\u20AC", false, ""},
        {1252, u"\u20AC caf\u00E9", true, "\x80 caf\xE9"},
        {1252, u"\u0416", false, ""},
        {1252, u"\u0100", false, ""}, // no best fit: A with macron is not A
        {1251, u"\u041F\u0440\u043E\u0435\u043A\u0442", true, "\xCF\xF0\xEE\xE5\xEA\xF2"},
        {1251, u"\u00E9", false, ""},
        {65001, u"\u041F", true, "\xD0\x9F"},
        {65001, std::u16string(1, char16_t(0xD800)), false, ""}, // a lone surrogate
        {28591, u"a\u0000b\u001A"s, true, "a\0b\x1a"s},
        {1252, u"", true, ""},
        {12345, u"a", false, ""}, // no such code page
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + CString(c.text).ToUtf8());
        std::string bytes = "left over";
        EXPECT_EQ(os::ToCodePage(CString(c.text), c.codePage, bytes), c.held);
        if (c.held)
        {
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}

TEST(CodePage, BytesAsTheirText)
{
    const struct
    {
        unsigned codePage;
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {1251, "\xCF\xF0\xEE\xE5\xEA\xF2.h", u"\u041F\u0440\u043E\u0435\u043A\u0442.h"},
        {1252, "\x80 caf\xE9", u"\u20AC caf\u00E9"},
        {28591, "\x80\xFF", u"\u0080\u00FF"},
        {1253, "\xC1\xE2", u"\u0391\u03B2"},
        {932, "\x93\xfa\x96\x7b", u"\u65E5\u672C"}, // two-byte characters, a trail byte in ASCII
        {65001, "\xD0\x9F", u"\u041F"},
        {1251, "", u""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + CString(c.text).ToUtf8());
        CString text = u"left over";
        ASSERT_TRUE(os::FromCodePage(c.bytes, c.codePage, text));
        EXPECT_EQ(text.View(), c.text);
    }
    // A byte the code page does not define stops nothing.
    CString text;
    ASSERT_TRUE(os::FromCodePage("a\x98"
                                 "b\xCF",
                                 1251, text));
    ASSERT_EQ(text.GetLength(), 4);
    EXPECT_EQ(text[0], u'a');
    EXPECT_EQ(text[2], u'b');
    EXPECT_EQ(text[3], u'\u041F');
    EXPECT_FALSE(os::FromCodePage("a", 12345, text)); // no such code page
}

TEST(CodePage, TheAnsiCodePage)
{
#if defined(_WIN32)
    EXPECT_EQ(os::AnsiCodePage(), ::GetACP());
#else
    EXPECT_EQ(os::AnsiCodePage(), 28591u); // Latin-1
#endif
}

} // namespace
