/*
 * Pins down CString and CStringArray on literal values, edge cases included. Lengths and positions
 * count UTF-16 units, and conversions to and from UTF-8 and Latin-1 are checked by exact bytes.
 * The tests share nothing, but those that edit a value run in sequence: each expectation builds on
 * the edits before it.
 */
#include "strings/cstring.h"

#include <gtest/gtest.h>

TEST(CString, FindAndSlices)
{
    const CString s(u"C:\\Work\\Alpha");
    EXPECT_EQ(s.GetLength(), 13);
    EXPECT_EQ(s.Find(u'\\'), 2);
    EXPECT_EQ(s.ReverseFind(u'\\'), 7);
    EXPECT_EQ(s.ReverseFind(u'/'), -1);
    EXPECT_EQ(s.Find(CString(u"Alpha")), 8);
    EXPECT_EQ(s.Find(CString(u"Beta")), -1);
    // An empty text is found at the start, not reported as missing.
    EXPECT_EQ(s.Find(CString(u"")), 0);
    EXPECT_EQ(s.Left(7), CString(u"C:\\Work"));
    EXPECT_EQ(s.Mid(8), CString(u"Alpha"));
    EXPECT_EQ(s.Mid(3, 4), CString(u"Work"));
    EXPECT_EQ(s.Right(5), CString(u"Alpha"));
    EXPECT_EQ(s.Right(0), CString(u""));
    // Counts out of range are clamped: too many gives the whole string, a negative one the empty
    // string.
    EXPECT_EQ(s.Right(99), s);
    EXPECT_EQ(s.Left(-1), CString());
}

TEST(CString, EditAndCompare)
{
    CString s(u"MyALPHA_Alpha");
    EXPECT_EQ(s.Delete(2, 5), 8);
    EXPECT_EQ(s, CString(u"My_Alpha"));
    EXPECT_EQ(s.Insert(2, CString(u"Demo")), 12);
    EXPECT_EQ(s, CString(u"MyDemo_Alpha"));
    // Only two of the 12 characters follow position 10, so a count of 100 removes just those.
    s.Delete(10, 100);
    EXPECT_EQ(s, CString(u"MyDemo_Alp"));
    EXPECT_EQ(CString(u"a").Compare(CString(u"b")), -1);
    EXPECT_EQ(CString(u"b").Compare(CString(u"a")), 1);
    // Only inequality is asked for, so which case sorts first stays open.
    EXPECT_EQ(CString(u"Alpha").Compare(CString(u"alpha")) != 0, true);
    EXPECT_EQ(CString(u"x") + u"y" + CString(u"z"), CString(u"xyz"));
}

TEST(CString, MakeLowerFoldsOnlyAsciiLetters)
{
    // The characters @ and [ sit just outside A to Z in ASCII, so they catch a range that is one
    // too wide.
    CString s(u"ABC xyz \u00C9\u00E9 \u0410 [@]");
    s.MakeLower();
    EXPECT_EQ(s, CString(u"abc xyz \u00C9\u00E9 \u0410 [@]"));
}

TEST(CString, Utf8RoundTripKeepsEveryByteString)
{
    const std::string cases[] = {
        "plain",
        "\xC3\xA9t\xC3\xA9",            // valid two-byte letters
        "\xF0\x9F\x98\x80",             // a character beyond the basic plane
        "bad\xFF\xFE name",             // bytes that never start UTF-8
        "\xC3",                         // truncated sequence
        "\xC0\xAF",                     // overlong slash
        "\xED\xB2\x80",                 // an encoded surrogate
        std::string("nul\0inside", 10), // NUL is a character like any other
    };
    // Malformed input must survive as well, so decoding may neither reject nor replace a bad byte.
    for (const std::string& bytes : cases)
    {
        EXPECT_EQ(CString::FromUtf8(bytes).ToUtf8(), bytes);
    }
    EXPECT_EQ(CString::FromUtf8("\xC3\xA9"), CString(u"\u00E9"));
    // One character beyond the basic plane takes a surrogate pair, hence length 2.
    EXPECT_EQ(CString::FromUtf8("\xF0\x9F\x98\x80").GetLength(), 2);
}

TEST(CString, Latin1)
{
    std::string out;
    EXPECT_TRUE(CString(u"caf\u00E9").ToLatin1(out));
    EXPECT_EQ(out, "caf\xE9");
    EXPECT_FALSE(CString(u"\u0416").ToLatin1(out));
    EXPECT_EQ(CString::FromLatin1("\xE9\x1A"), CString(u"\u00E9\u001A"));
}

TEST(CStringArray, GrowAndRemove)
{
    CStringArray a;
    EXPECT_TRUE(a.IsEmpty());
    a.SetAtGrow(a.GetSize(), CString(u"cpp"));
    // Setting index 2 in an array of one grows it to three and leaves an empty string at index 1.
    a.SetAtGrow(2, CString(u"rc"));
    ASSERT_EQ(a.GetSize(), 3);
    EXPECT_TRUE(a[1].IsEmpty());
    a.RemoveAt(0);
    EXPECT_EQ(a.GetSize(), 2);
    EXPECT_EQ(a[1], CString(u"rc"));
    a.RemoveAll();
    EXPECT_EQ(a.GetSize(), 0);
}
