// The ANSI code page a project's resource scripts declare: what one script says (a pragma in an
// ANSI script, the languages of its LANGUAGE statements), and what the scripts of a tree agree on.
#include "engine/text/project_code_page.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using namespace testing_support;

// Keeps order and repeats, so an expected list checks how many statements were found and in which
// order: a Turkish line before a Hebrew one must give {1254, 1255}, not the reverse.
std::vector<unsigned> CodePages(const std::vector<CodePageStatement>& statements)
{
    std::vector<unsigned> out;
    for (const CodePageStatement& statement : statements)
    {
        out.push_back(statement.codePage);
    }
    return out;
}

// Looks up pairs as they would stand in a LANGUAGE statement. An answer of 0 means the pair
// settles no code page, which is different from naming a conflicting one.
TEST(ProjectCodePage, EachLanguageHasItsAnsiCodePage)
{
    const struct
    {
        // Taken as a script may spell it: a symbol in either case, a hexadecimal number or a
        // decimal one. 0x19 and 25 are the same number, so both must give 1251 as LANG_RUSSIAN
        // does.
        std::u16string language;
        // Matters where one language is written in more than one way: LANG_SERBIAN gives 1251 with
        // SUBLANG_SERBIAN_CYRILLIC but 1250 with SUBLANG_SERBIAN_LATIN, and LANG_CHINESE gives 936
        // or 950.
        std::u16string sublanguage;
        unsigned codePage;
    } cases[] = {
        {u"LANG_RUSSIAN", u"SUBLANG_DEFAULT", 1251},
        {u"LANG_UKRAINIAN", u"SUBLANG_UKRAINIAN_UKRAINE", 1251},
        {u"LANG_BELARUSIAN", u"SUBLANG_BELARUSIAN_BELARUS", 1251},
        {u"LANG_BULGARIAN", u"SUBLANG_DEFAULT", 1251},
        {u"LANG_SERBIAN", u"SUBLANG_SERBIAN_CYRILLIC", 1251},
        {u"LANG_SERBIAN", u"SUBLANG_SERBIAN_SERBIA_CYRILLIC", 1251},
        {u"LANG_SERBIAN", u"SUBLANG_SERBIAN_LATIN", 1250},
        {u"LANG_CROATIAN", u"SUBLANG_CROATIAN_CROATIA", 1250},
        {u"0x1a", u"0x03", 1251},                 // Serbian, Cyrillic, by number
        {u"LANG_SERBIAN", u"SUBLANG_NEUTRAL", 0}, // Latin or Cyrillic: it does not say
        {u"LANG_CZECH", u"SUBLANG_DEFAULT", 1250},
        {u"LANG_POLISH", u"SUBLANG_DEFAULT", 1250},
        {u"LANG_HUNGARIAN", u"SUBLANG_DEFAULT", 1250},
        {u"LANG_GERMAN", u"SUBLANG_GERMAN", 1252},
        {u"LANG_FRENCH", u"SUBLANG_FRENCH", 1252},
        {u"LANG_SPANISH", u"SUBLANG_SPANISH_MODERN", 1252},
        {u"LANG_GREEK", u"SUBLANG_DEFAULT", 1253},
        {u"LANG_TURKISH", u"SUBLANG_DEFAULT", 1254},
        {u"LANG_HEBREW", u"SUBLANG_DEFAULT", 1255},
        {u"LANG_ARABIC", u"SUBLANG_ARABIC_SAUDI_ARABIA", 1256},
        {u"LANG_LITHUANIAN", u"SUBLANG_LITHUANIAN", 1257},
        {u"LANG_LATVIAN", u"SUBLANG_DEFAULT", 1257},
        {u"LANG_VIETNAMESE", u"SUBLANG_DEFAULT", 1258},
        {u"LANG_THAI", u"SUBLANG_DEFAULT", 874},
        {u"LANG_JAPANESE", u"SUBLANG_DEFAULT", 932},
        {u"LANG_CHINESE", u"SUBLANG_CHINESE_SIMPLIFIED", 936},
        {u"LANG_CHINESE", u"SUBLANG_CHINESE_SINGAPORE", 936},
        {u"LANG_KOREAN", u"SUBLANG_KOREAN", 949},
        {u"LANG_CHINESE", u"SUBLANG_CHINESE_TRADITIONAL", 950},
        {u"LANG_CHINESE", u"SUBLANG_CHINESE_HONGKONG", 950},
        {u"LANG_CHINESE", u"SUBLANG_NEUTRAL", 0}, // simplified or traditional: it does not say
        {u"0x19", u"1", 1251},                    // Russian by number
        {u"25", u"1", 1251},                      // and in decimal
        {u"lang_russian", u"sublang_default", 1251},
        // Left out: neutral and English, which most scripts carry beside their own, and
        // languages with no ANSI code page of their own or not known.
        {u"LANG_NEUTRAL", u"SUBLANG_NEUTRAL", 0},
        {u"LANG_NEUTRAL", u"SUBLANG_SYS_DEFAULT", 0},
        {u"LANG_ENGLISH", u"SUBLANG_ENGLISH_US", 0},
        {u"LANG_ENGLISH", u"SUBLANG_ENGLISH_UK", 0},
        {u"0x09", u"0x01", 0},
        {u"LANG_HINDI", u"SUBLANG_DEFAULT", 0},
        {u"LANG_KLINGON", u"SUBLANG_DEFAULT", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(CString(c.language).ToUtf8() + ", " + CString(c.sublanguage).ToUtf8());
        EXPECT_EQ(LanguageCodePage(c.language, c.sublanguage), c.codePage);
    }
}

TEST(ProjectCodePage, WhatOneScriptDeclares)
{
    const struct
    {
        const char* name;
        std::string bytes;
        std::vector<unsigned> pragmas;
        // A language that maps to 0 leaves no entry either: neutral, English and Greek lines
        // together give just {1253}.
        std::vector<unsigned> languages;
    } cases[] = {
        {"an ANSI script as Visual C++ saved it",
         "#include \"resource.h\"\r\n#if !defined(AFX_RESOURCE_DLL) || defined(AFX_TARG_RUS)\r\n"
         "LANGUAGE LANG_RUSSIAN, SUBLANG_DEFAULT\r\n#pragma code_page(1251)\r\n#endif\r\n",
         {1251},
         {1251}},
        {"spaces anywhere",
         "  #  pragma   code_page ( 1250 )  \r\n\tLANGUAGE\tLANG_CZECH ,SUBLANG_DEFAULT\r\n",
         {1250},
         {1250}},
        {"English and neutral left out",
         "LANGUAGE LANG_NEUTRAL, SUBLANG_NEUTRAL\r\nLANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\r\n"
         "LANGUAGE LANG_GREEK, SUBLANG_DEFAULT\r\n",
         {},
         {1253}},
        {"UTF-8 (65001) and DEFAULT are no ANSI code page",
         "#pragma code_page(65001)\r\n#pragma code_page(DEFAULT)\r\n",
         {},
         {}},
        {"comments hold no statement",
         "// #pragma code_page(1251)\r\n/* LANGUAGE LANG_RUSSIAN, SUBLANG_DEFAULT\r\n"
         "#pragma code_page(1253) */ LANGUAGE LANG_TURKISH, SUBLANG_DEFAULT\r\n"
         "LANGUAGE LANG_HEBREW, SUBLANG_DEFAULT // Hebrew\r\n",
         {},
         {1254, 1255}},
        {"a string's text is no comment",
         "STRINGTABLE\r\nBEGIN\r\n 1 \"http://example.org/*\"\r\nEND\r\n#pragma "
         "code_page(1257)\r\n",
         {1257},
         {}},
        {"the word must be the statement's own",
         "IDD_LANGUAGE DIALOG 0, 0, 10, 10\r\n#pragma code_pages(1251)\r\nLANGUAGES LANG_RUSSIAN, "
         "1\r\n",
         {},
         {}},
        {"UTF-16: the compiler needs no code page, its pragma says nothing; its languages do",
         Utf16Le(
             std::string("LANGUAGE LANG_RUSSIAN, SUBLANG_DEFAULT\r\n#pragma code_page(1252)\r\n")),
         {},
         {1251}},
        {"UTF-16 with Cyrillic text",
         Utf16Le(std::u16string(u"// \u0420\u0435\u0441\u0443\u0440\u0441\u044B\r\n"
                                u"LANGUAGE LANG_UKRAINIAN, SUBLANG_DEFAULT\r\n")),
         {},
         {1251}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ScriptCodePages declared = CodePagesDeclaredIn(c.bytes);
        EXPECT_EQ(CodePages(declared.pragmas), c.pragmas);
        EXPECT_EQ(CodePages(declared.languages), c.languages);
    }
    const ScriptCodePages declared =
        CodePagesDeclaredIn("\r\n  LANGUAGE LANG_RUSSIAN, SUBLANG_DEFAULT // Russian\r\n");
    // Ends the test on failure, since indexing an empty vector below would be undefined behaviour.
    ASSERT_EQ(declared.languages.size(), 1u);
    EXPECT_EQ(declared.languages[0].text, u"LANGUAGE LANG_RUSSIAN, SUBLANG_DEFAULT");
    EXPECT_EQ(declared.languages[0].line, 2);
}

struct File
{
    std::string path; // below the tree, with '/'
    std::string bytes;
};

TEST(ProjectCodePage, TheScriptsOfATreeMustAgree)
{
    // Declares 1251 by its first language alone; the English line maps to 0 and must not turn the
    // answer into a disagreement.
    const std::string russianUtf16 =
        Utf16Le(std::string("LANGUAGE LANG_RUSSIAN, SUBLANG_DEFAULT\r\n"
                            "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\r\n"));
    const std::string greekUtf16 = Utf16Le(std::string("LANGUAGE LANG_GREEK, SUBLANG_DEFAULT\r\n"));
    const std::string englishUtf16 =
        Utf16Le(std::string("LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\r\n"));
    const std::string pragma1251 =
        "LANGUAGE LANG_RUSSIAN, SUBLANG_DEFAULT\r\n#pragma code_page(1251)\r\n";
    const std::string pragma1250 = "#pragma code_page(1250)\r\n";
    const std::string pragma1252 =
        "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\r\n#pragma code_page(1252)\r\n";
    const struct
    {
        const char* name;
        std::vector<File> files;
        unsigned codePage;
        std::string script; // the first that declares it
    } cases[] = {
        {"one ANSI script", {{"Alpha/Alpha.rc", pragma1251}}, 1251, "Alpha/Alpha.rc"},
        {"one UTF-16 script", {{"Alpha/Alpha.rc", russianUtf16}}, 1251, "Alpha/Alpha.rc"},
        {"scripts that agree, the first by name",
         {{"Alpha/b.rc", russianUtf16}, {"Alpha/a.rc", russianUtf16}},
         1251,
         "Alpha/a.rc"},
        {"a script of a project's res folder",
         {{"Alpha/a.rc", russianUtf16}, {"Alpha/res/Alpha.rc2", pragma1251}},
         1251,
         "Alpha/res/Alpha.rc2"},
        {"a pragma before the languages",
         {{"Alpha/a.rc", greekUtf16}, {"Alpha/b.rc", pragma1251}},
         1251,
         "Alpha/b.rc"},
        {"English is left out",
         {{"Alpha/a.rc", englishUtf16}, {"Alpha/b.rc", russianUtf16}},
         1251,
         "Alpha/b.rc"},
        {"an English ANSI script declares its own",
         {{"Alpha/Alpha.rc", pragma1252}},
         1252,
         "Alpha/Alpha.rc"},
        {"pragmas that disagree", {{"Alpha/a.rc", pragma1251}, {"Alpha/b.rc", pragma1250}}, 0, ""},
        {"pragmas that disagree in one script", {{"Alpha/a.rc", pragma1251 + pragma1252}}, 0, ""},
        {"languages that disagree",
         {{"Alpha/a.rc", russianUtf16}, {"Alpha/b.rc", greekUtf16}},
         0,
         ""},
        {"English alone says nothing", {{"Alpha/a.rc", englishUtf16}}, 0, ""},
        {"no script", {{"Alpha/Alpha.cpp", pragma1251}}, 0, ""},
        // Left alone as the walk leaves them: hidden folders.
        {"a hidden folder",
         {{"Alpha/a.rc", russianUtf16}, {"Alpha/.git/b.rc", greekUtf16}},
         1251,
         "Alpha/a.rc"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Made anew for each case; files left from an earlier one would join the search and could
        // change the answer.
        TempFolder temp;
        for (const File& file : c.files)
        {
            const fs::path path = temp / ToPath(CString::FromUtf8(file.path));
            fs::create_directories(path.parent_path());
            WriteFileBytes(path, file.bytes);
        }
        // The search starts in Alpha, the folder under which the rows put their files, but the
        // script it reports carries the full path, not one relative to that folder.
        const ProjectCodePage found = FindProjectCodePage(ToCString(temp / "Alpha"));
        EXPECT_EQ(found.codePage, c.codePage);
        std::string script = c.script;
        // The table writes '/', while the path found uses the platform's separator, so the
        // expected text is converted before the comparison.
        std::replace(script.begin(), script.end(), '/', kSeparator);
        // An empty script stays empty; adding the folder to it would demand a path where no code
        // page was settled.
        EXPECT_EQ(found.script.ToUtf8(),
                  script.empty() ? "" : Utf8(temp.Path()) + kSeparator + script);
    }
}

// Fills in the result by hand, so the sentence is checked without a search or a disk. The
// statement's line number is left unset and has no part in the text.
TEST(ProjectCodePage, TheLineNamesTheScriptAndItsStatement)
{
    ProjectCodePage found;
    found.codePage = 1251;
    found.script = u"/p/Alpha/Alpha.rc";
    found.statement.text = u"#pragma code_page(1251)";
    // The flag adds the words about writing; the rest of the sentence is the same for both values.
    EXPECT_EQ(DescribeProjectCodePage(found, true),
              u"ANSI files are read and written in code page 1251, as /p/Alpha/Alpha.rc declares "
              u"(#pragma code_page(1251)).");
    EXPECT_EQ(DescribeProjectCodePage(found, false),
              u"ANSI files are read in code page 1251, as /p/Alpha/Alpha.rc declares "
              u"(#pragma code_page(1251)).");
}

} // namespace
