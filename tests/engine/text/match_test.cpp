#include "engine/text/match.h"

#include "engine/text/content_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::string Bytes(const CString& text)
{
    std::string bytes;
    EXPECT_TRUE(text.ToLatin1(bytes));
    return bytes;
}

struct MatchCase
{
    const char16_t* text;
    const char16_t* pattern;
    int ignoreCase;
    int wholeMatch;
    int expected;
};

const MatchCase kMatchCases[] = {
    {u"xAlphaAlpha", u"Alpha", 0, 0, 1},
    {u"xALPHAalpha", u"Alpha", 1, 0, 1},
    {u"xALPHAalpha", u"Alpha", 0, 0, -1},
    // Whole words: no letter, digit, underscore or character above 127 beside the occurrence.
    {u"Alpha.cpp", u"Alpha", 0, 1, 0},
    {u"ALPHA", u"Alpha", 1, 1, 0},
    {u"ALPHA", u"Alpha", 0, 1, -1},
    {u"CAlphaApp", u"Alpha", 1, 1, -1},
    {u"CAlphaApp Alpha", u"Alpha", 1, 1, 10},
    {u"Alpha_1 Alpha", u"Alpha", 1, 1, 8},
    {u"Alpha2 1Alpha (Alpha)", u"Alpha", 1, 1, 15},
    {u"\u00E9Alpha Alpha\u00E9 Alpha", u"Alpha", 1, 1, 14},
    {u"\"Alpha\\Alpha.vcxproj\"", u"Alpha", 0, 1, 1},
    {u"xAlphaAlpha", u"Alpha", 0, 1, -1},
    {u"\u00C9", u"\u00E9", 1, 0, -1}, // only A to Z fold
    {u"abc", u"", 0, 0, 0},
    {u"", u"a", 1, 0, -1},
};

TEST(MatchText, Table)
{
    for (const MatchCase& c : kMatchCases)
    {
        SCOPED_TRACE(CString(c.text).ToUtf8() + " / " + CString(c.pattern).ToUtf8());
        EXPECT_EQ(MatchText(c.text, c.pattern, c.ignoreCase, c.wholeMatch), c.expected);
        EXPECT_EQ(MatchBytes(Bytes(c.text), Bytes(c.pattern), c.ignoreCase, c.wholeMatch),
                  c.expected);
        EXPECT_EQ(MatchContent<char16_t>(c.text, c.pattern, c.ignoreCase, c.wholeMatch),
                  c.expected);
    }
}

TEST(MatchBytes, NulIsAnOrdinaryCharacter)
{
    using namespace std::string_literals;
    EXPECT_EQ(MatchBytes("a\0Old"s, "old", {.ignoreCase = true}), 2);
    EXPECT_EQ(MatchBytes("a\0Old"s, "\0O"s, MatchOptions{}), 1);
    EXPECT_EQ(MatchBytes("\xC9t\xE9", "\xE9", {.ignoreCase = true}),
              2); // bytes above 127 never fold
}

struct ReplaceCase
{
    const char16_t* text;
    const char16_t* oldText;
    const char16_t* newText;
    int ignoreCase;
    int wholeMatch;
    const char16_t* expected;
};

const ReplaceCase kReplaceCases[] = {
    {u"MyALPHA_Alpha", u"alpha", u"Demo", 1, 0, u"MyDemo_Demo"},
    {u"MyALPHA_Alpha", u"alpha", u"Demo", 0, 0, u"MyALPHA_Alpha"},
    // The new text matches the old one: every occurrence of the text as given, in one pass from
    // left to right that does not search what it inserts.
    {u"alpha_alpha", u"alpha", u"Alpha", 1, 0, u"Alpha_Alpha"},
    {u"alpha_alpha", u"alpha", u"Alpha", 0, 0, u"Alpha_Alpha"},
    {u"Alpha_Alpha", u"Alpha", u"Alpha2", 0, 0, u"Alpha2_Alpha2"},
    {u"Alpha Alpha", u"Alpha", u"Alpha2", 1, 0, u"Alpha2 Alpha2"},
    {u"Demo_Demo", u"Demo", u"Demo2", 0, 0, u"Demo2_Demo2"},
    {u"class CToolApp : public CToolBase", u"Tool", u"Toolbox", 1, 0,
     u"class CToolboxApp : public CToolboxBase"},
    {u"\"Demo\", \"Demo\\Demo.vcxproj\"", u"Demo", u"Demo2", 1, 0,
     u"\"Demo2\", \"Demo2\\Demo2.vcxproj\""},
    {u"Demo demo DEMO", u"demo", u"DEMO2", 1, 0, u"DEMO2 DEMO2 DEMO2"},
    {u"aXa", u"a", u"aa", 0, 0, u"aaXaa"},
    {u"aaa", u"aa", u"aab", 0, 0, u"aaba"}, // occurrences do not overlap
    {u"aab", u"ab", u"abab", 0, 0, u"aabab"},
    {u"Debug", u"Alpha", u"Alpha2", 0, 0, u"Debug"},
    // Whole words.
    {u"Alpha.cpp", u"Alpha", u"Beta", 0, 1, u"Beta.cpp"},
    {u"ALPHA", u"Alpha", u"Beta", 1, 1, u"Beta"},
    {u"ALPHA", u"Alpha", u"Beta", 0, 1, u"ALPHA"},
    {u"Alpha", u"Alpha", u"Alpha2", 0, 1, u"Alpha2"},
    {u"\"Alpha\\Alpha.vcxproj\" CAlphaApp AlphaApp.cpp Alpha_1 IDD_ALPHA", u"Alpha", u"Beta", 1, 1,
     u"\"Beta\\Beta.vcxproj\" CAlphaApp AlphaApp.cpp Alpha_1 IDD_ALPHA"},
    {u"\u00E9Alpha Alpha\u00E9 Alpha", u"Alpha", u"Beta", 1, 1, u"\u00E9Alpha Alpha\u00E9 Beta"},
    // The new text holds the old one as a whole word: every whole occurrence, in one pass.
    {u"Alpha Alpha2 Alpha", u"Alpha", u"Alpha Two", 1, 1, u"Alpha Two Alpha2 Alpha Two"},
    // Alpha_2 holds no whole Alpha, so the search goes on afresh; it finds none in what it put.
    {u"Alpha Alpha", u"Alpha", u"Alpha_2", 1, 1, u"Alpha_2 Alpha_2"},
    // An occurrence just before a replaced one can come to stand alone: the fresh search sees it.
    {u"a-a-", u"a-", u"+", 0, 1, u"++"},
    // Replacements keep the case of everything outside the matched span.
    {u"xALPHAy", u"alpha", u"Beta", 1, 0, u"xBetay"},
    // The loop searches afresh, so inserted text joins its neighbours.
    {u"abb", u"ab", u"a", 0, 0, u"a"},
    {u"aaab", u"ab", u"b", 0, 0, u"b"},
    {u"aab", u"ab", u"ba", 0, 0, u"baa"},
    {u"xOldyOldz", u"Old", u"New", 0, 0, u"xNewyNewz"},
    {u"OldOld", u"Old", u"", 0, 0, u""},
    {u"OOldld", u"Old", u"", 0, 0, u""},
    // A pair that grows for ever ends with the text unchanged.
    {u"aab", u"ab", u"bbaa", 0, 0, u"aab"},
    {u"xaabx", u"AB", u"bbaa", 1, 0, u"xaabx"},
};

TEST(ReplaceAll, Table)
{
    for (const ReplaceCase& c : kReplaceCases)
    {
        SCOPED_TRACE(CString(c.text).ToUtf8() + " / " + CString(c.oldText).ToUtf8() + " -> " +
                     CString(c.newText).ToUtf8());
        EXPECT_EQ(ReplaceAll(c.text, c.oldText, c.newText, c.ignoreCase, c.wholeMatch).ToUtf8(),
                  CString(c.expected).ToUtf8());
        std::string out;
        ReplaceBytes(Bytes(c.text), Bytes(c.oldText), Bytes(c.newText), c.ignoreCase, c.wholeMatch,
                     out);
        EXPECT_EQ(out, Bytes(c.expected));
        std::u16string units;
        ReplaceContent<char16_t>(c.text, c.oldText, c.newText, c.ignoreCase, c.wholeMatch, units);
        EXPECT_TRUE(units == c.expected);
    }
}

// Identifiers in other scripts are never cut: every code unit above 127 is a word unit, in
// names and UTF-16 contents (and every byte above 127, in UTF-8 and code page contents).
TEST(ReplaceAll, WholeWordsBeyondAscii)
{
    const std::u16string project = u"\u041F\u0440\u043E\u0435\u043A\u0442"; // Проект
    const std::u16string text = project + u"_1 " + project + u"1 x" + project + u" " + project +
                                u"\u0430 " + project + u".h";
    const std::u16string expected =
        project + u"_1 " + project + u"1 x" + project + u" " + project + u"\u0430 New.h";
    EXPECT_TRUE(ReplaceAll(text, project, u"New", {.ignoreCase = true, .wholeMatch = true}).Str() ==
                expected);
    std::u16string units;
    ReplaceContent<char16_t>(text, project, u"New", 1, 1, units);
    EXPECT_TRUE(units == expected);
    const std::string projectUtf8 = CString(project).ToUtf8();
    std::string bytes;
    ReplaceBytes(CString(text).ToUtf8(), projectUtf8, "New", 1, 1, bytes);
    EXPECT_EQ(bytes, CString(expected).ToUtf8());
}

struct KeepCaseCase
{
    const char16_t* text;
    const char16_t* oldText;
    const char16_t* newText;
    int wholeMatch;
    const char16_t* expected;
};

const KeepCaseCase kKeepCaseCases[] = {
    {u"#ifndef ALPHA_H", u"Alpha", u"betaMax", 0, u"#ifndef BETAMAX_H"},
    {u"alpha.rc", u"Alpha", u"betaMax", 0, u"betamax.rc"},
    {u"Alpha", u"Alpha", u"betaMax", 0, u"BetaMax"},
    {u"CAlphaApp", u"alpha", u"betaMax", 0, u"CBetaMaxApp"},
    {u"aLPHA AlPha", u"Alpha", u"betaMax", 0, u"betaMax betaMax"}, // other mixtures: as typed
    {u"ALPHA alpha Alpha", u"alpha", u"BetaMax", 0, u"BETAMAX betamax BetaMax"},
    // Styles go by the letters alone; the new text's first letter is its first character that
    // is a letter.
    {u"APP_1 app_1 App_1", u"app_1", u"2nd_tool", 0, u"2ND_TOOL 2nd_tool 2Nd_tool"},
    {u"123", u"123", u"abC", 0, u"abC"}, // no letters: as typed
    {u"A", u"a", u"bc", 0, u"BC"},       // one capital is all capitals
    // Letters beyond A to Z have their own case, in the occurrence (matched in the old text's
    // own letters there) and in the new text: Latin, Greek, Cyrillic.
    {u"Alpha", u"alpha", u"\u00E9t\u00E9", 0, u"\u00C9t\u00E9"},
    {u"ALPHA alpha", u"alpha", u"\u00C9T\u00E9", 0, u"\u00C9T\u00C9 \u00E9t\u00E9"},
    {u"\u00C9clair \u00C9CLAIR", u"\u00C9clair", u"Beta", 0, u"Beta BETA"},
    {u"\u00E9CLAIR \u00E9clair", u"\u00E9clair", u"beta", 0, u"beta beta"},
    {u"\u041Fro \u041FRO", u"\u041Fro", u"beta", 0, u"Beta BETA"},
    {u"ALPHA alpha Alpha", u"alpha", u"\u0440\u0435\u0434\u0430\u043A\u0442\u043E\u0440", 0,
     u"\u0420\u0415\u0414\u0410\u041A\u0422\u041E\u0420 "
     u"\u0440\u0435\u0434\u0430\u043A\u0442\u043E\u0440 "
     u"\u0420\u0435\u0434\u0430\u043A\u0442\u043E\u0440"},
    {u"ALPHA Alpha", u"alpha", u"\u03C9\u03BC\u03B5\u03B3\u03B1", 0,
     u"\u03A9\u039C\u0395\u0393\u0391 \u03A9\u03BC\u03B5\u03B3\u03B1"},
    // Letters of no case (Chinese) are not letters of a style, and stay as they are.
    {u"ALPHA", u"alpha", u"\u5DE5\u5177x", 0, u"\u5DE5\u5177X"},
    // The new text holds the old one: one pass, each occurrence in its own style.
    {u"ALPHA alpha", u"alpha", u"Alpha2", 0, u"ALPHA2 alpha2"},
    {u"alpha Alpha aLpHa", u"alpha", u"ALPHA", 0, u"alpha ALPHA ALPHA"},
    // Otherwise a fresh search, which sees what the styled new text forms with its neighbours.
    {u"ABB", u"ab", u"a", 0, u"A"},
    // With whole words.
    {u"ALPHA_H ALPHA alpha.rc", u"alpha", u"betaMax", 1, u"ALPHA_H BETAMAX betamax.rc"},
};

TEST(ReplaceAll, KeepCaseTable)
{
    for (const KeepCaseCase& c : kKeepCaseCases)
    {
        SCOPED_TRACE(CString(c.text).ToUtf8() + " / " + CString(c.oldText).ToUtf8() + " -> " +
                     CString(c.newText).ToUtf8());
        std::string text;
        // Keep-case ignores case whatever the flag says.
        for (int ignoreCase = 0; ignoreCase < 2; ++ignoreCase)
        {
            EXPECT_EQ(
                ReplaceAll(c.text, c.oldText, c.newText, ignoreCase, c.wholeMatch, 1).ToUtf8(),
                CString(c.expected).ToUtf8());
            // The content forms, with the case forms the run makes for each encoding: Latin-1
            // bytes (where the texts are Latin-1) and UTF-16 code units.
            const ContentTexts texts(c.oldText, c.newText, 28591);
            const TextsInEncoding<char>& latin1 = texts.Bytes(TextEncoding::SingleByte);
            if (latin1.oldOccurs && latin1.newWritable && latin1.formsWritable &&
                CString(c.text).ToLatin1(text))
            {
                MatchContext<char> context;
                context.forms = &latin1.forms;
                std::string out;
                ReplaceContent<char>(text, latin1.oldText, latin1.newText, ignoreCase, c.wholeMatch,
                                     out, 1, context);
                EXPECT_EQ(CString::FromLatin1(out).ToUtf8(), CString(c.expected).ToUtf8());
            }
            MatchContext<char16_t> context;
            context.forms = &texts.Units().forms;
            std::u16string units;
            ReplaceContent<char16_t>(c.text, c.oldText, c.newText, ignoreCase, c.wholeMatch, units,
                                     1, context);
            EXPECT_TRUE(units == c.expected);
        }
    }
}

// In UTF-16 only the code units A to Z fold: not those that merely end in a letter's byte, nor
// letters beyond ASCII.
TEST(MatchContent, CodeUnitsFoldOnlyAToZ)
{
    const struct
    {
        std::u16string text;
        std::u16string pattern;
        int expected;
    } cases[] = {
        {u"xALPHA", u"alpha", 1},
        {u"\u0141\u0161", u"a", -1},            // low bytes 0x41 and 0x61
        {u"\u4161", u"\u4141", -1},             // both bytes letters
        {u"\u0410\u0430", u"\u0430\u0430", -1}, // Cyrillic A and a
        {u"\u00C9t\u00E9", u"\u00E9", 2},
        {std::u16string(40, u'\u0161') + u"Zz", u"zZ", 40}, // past the 8-at-a-time loop
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        EXPECT_EQ(MatchContent<char16_t>(c.text, c.pattern, 1, 0), c.expected);
        EXPECT_EQ(MatchText(CString(c.text), CString(c.pattern), {.ignoreCase = true}), c.expected);
    }
}

TEST(ReplaceAll, LeavesItsArgumentsUnchanged)
{
    const CString text(u"Old_Old");
    const CString oldText(u"Old");
    const CString newText(u"New");
    EXPECT_EQ(ReplaceAll(text, oldText, newText, MatchOptions{}), CString(u"New_New"));
    EXPECT_EQ(text, CString(u"Old_Old"));
    EXPECT_EQ(oldText, CString(u"Old"));
    EXPECT_EQ(newText, CString(u"New"));
}

// Long cascades that end by themselves are not cut short by the bound.
TEST(ReplaceAll, LongEndingCascadesComplete)
{
    // Every pass moves one b in front of all the a's: about n*n/4 passes.
    const int n = 400;
    const CString text = CString(u'a', n / 2) + CString(u'b', n / 2);
    EXPECT_EQ(ReplaceAll(text, u"ab", u"ba", MatchOptions{}),
              CString(u'b', n / 2) + CString(u'a', n / 2));
    // Every occurrence of a long text grows by a long new text.
    const CString many(u'a', 511);
    const CString wide(u'x', 200);
    CString expected;
    for (int i = 0; i < 511; ++i)
    {
        expected += wide;
    }
    EXPECT_EQ(ReplaceAll(many, u"a", wide, MatchOptions{}), expected);
}

} // namespace

// The spans ReplaceContent gives must account for the whole change: outside them the text and
// the result agree unit for unit, and each span's old units became its new ones.
template <class Unit>
void ExpectSpansAccountForChange(std::basic_string_view<Unit> text,
                                 std::basic_string_view<Unit> out,
                                 const std::vector<ReplacedSpan>& spans)
{
    if (text == out)
    {
        EXPECT_TRUE(spans.empty());
        return;
    }
    std::basic_string<Unit> before;
    std::basic_string<Unit> after;
    size_t oldAt = 0;
    size_t newAt = 0;
    for (const ReplacedSpan& span : spans)
    {
        ASSERT_LE(oldAt, span.oldBegin);
        ASSERT_LE(newAt, span.newBegin);
        ASSERT_LE(span.oldBegin, span.oldEnd);
        ASSERT_LE(span.newBegin, span.newEnd);
        ASSERT_LE(span.oldEnd, text.size());
        ASSERT_LE(span.newEnd, out.size());
        EXPECT_TRUE(text.substr(oldAt, span.oldBegin - oldAt) ==
                    out.substr(newAt, span.newBegin - newAt));
        oldAt = span.oldEnd;
        newAt = span.newEnd;
    }
    EXPECT_TRUE(text.substr(oldAt) == out.substr(newAt));
}

TEST(ReplaceContent, SpansAccountForEveryChange)
{
    for (const ReplaceCase& c : kReplaceCases)
    {
        SCOPED_TRACE(CString(c.text).ToUtf8() + " / " + CString(c.oldText).ToUtf8() + " -> " +
                     CString(c.newText).ToUtf8());
        std::vector<ReplacedSpan> spans{{9, 9, 9, 9}}; // earlier contents do not survive
        std::u16string units;
        ReplaceContent<char16_t>(c.text, c.oldText, c.newText, c.ignoreCase, c.wholeMatch, units, 0,
                                 {}, &spans);
        EXPECT_TRUE(units == c.expected);
        ExpectSpansAccountForChange<char16_t>(c.text, units, spans);
        std::string bytes;
        const std::string text = Bytes(c.text);
        std::vector<ReplacedSpan> byteSpans;
        ReplaceContent<char>(text, Bytes(c.oldText), Bytes(c.newText), c.ignoreCase, c.wholeMatch,
                             bytes, 0, {}, &byteSpans);
        EXPECT_EQ(byteSpans, spans);
    }
}

struct SpansCase
{
    const char16_t* text;
    const char16_t* oldText;
    const char16_t* newText;
    int wholeMatch;
    int keepCase;
    std::vector<ReplacedSpan> expected;
};

TEST(ReplaceContent, SpansAreTheReplacementsMade)
{
    const SpansCase cases[] = {
        // Several in one text, case ignored.
        {u"xOldyOLDz", u"old", u"Newer", 0, 0, {{1, 4, 1, 6}, {5, 8, 7, 12}}},
        // Whole words: the occurrence inside a longer word is no span.
        {u"CAlphaApp Alpha", u"Alpha", u"Beta", 1, 0, {{10, 15, 10, 14}}},
        // Each occurrence in its own case style.
        {u"ALPHA_H alpha", u"Alpha", u"betaMax", 0, 1, {{0, 5, 0, 7}, {8, 13, 10, 17}}},
        // The one pass for a new text that holds the old one.
        {u"Demo_Demo", u"Demo", u"Demo2", 0, 0, {{0, 4, 0, 5}, {5, 9, 6, 11}}},
        // An empty new text: spans with nothing after.
        {u"aOldb", u"Old", u"", 0, 0, {{1, 4, 1, 1}}},
        // A replacement that takes in what an earlier one inserted is one span with it.
        {u"abb", u"ab", u"a", 0, 0, {{0, 3, 0, 1}}},
        {u"xOOldldy", u"Old", u"", 0, 0, {{1, 7, 1, 1}}},
        // One standing alone only once its neighbour was replaced comes before it.
        {u"a-a-", u"a-", u"+", 1, 0, {{0, 2, 0, 1}, {2, 4, 1, 2}}},
        // Code units beyond Latin.
        {u"\u0410\u043B\u044C\u0444\u0430 \u03B1 \u0410\u043B\u044C\u0444\u0430",
         u"\u0410\u043B\u044C\u0444\u0430",
         u"\u0411\u0435\u0442\u0430",
         0,
         0,
         {{0, 5, 0, 4}, {8, 13, 7, 11}}},
    };
    for (const SpansCase& c : cases)
    {
        SCOPED_TRACE(CString(c.text).ToUtf8() + " / " + CString(c.oldText).ToUtf8());
        std::u16string units;
        std::vector<ReplacedSpan> spans;
        ReplaceContent<char16_t>(c.text, c.oldText, c.newText, 1, c.wholeMatch, units, c.keepCase,
                                 {}, &spans);
        EXPECT_EQ(spans, c.expected);
        ExpectSpansAccountForChange<char16_t>(c.text, units, spans);
    }
}
