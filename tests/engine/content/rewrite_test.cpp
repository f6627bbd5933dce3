// The content step of the engine on real files: the rewrite through a temporary file, in each
// encoding and line-end mode, and what it keeps of the file and reports.
#include "engine/content/rewrite.h"

#include "tests/engine/engine_fixture.h"

#include <chrono>
#include <fstream>
#include <optional>

#if !defined(_WIN32)
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif
#endif

namespace
{

using namespace engine_testing;
using namespace std::string_literals;
// The result also becomes part of the names of the parameterized tests, where GoogleTest accepts
// just letters, digits and underscores.
const char* ModeName(LineEnds mode)
{
    return mode == LineEnds::Keep ? "keep" : "crlf";
}

#if defined(__linux__)
class RewriteFailure : public InTempFolder
{
};

// No file can be created there, so the rewrite cannot make its temporary file when a piece
// changes: this process's name (comm), which its owner may write, holds the old text.
TEST_F(RewriteFailure, TempFileThatCannotBeCreatedIsReported)
{
    // The engine is given names relative to the working folder, and its temporary file is created
    // there too, so moving to this folder is enough to make the creation fail.
    ASSERT_TRUE(os::SetWorkingFolder(u"/proc/self"));
    std::ifstream comm("/proc/self/comm");
    std::string name;
    // The first two characters of the name serve as the old text below, so a shorter name would
    // leave nothing certain to find.
    ASSERT_TRUE(std::getline(comm, name) && name.size() >= 2);
    for (const LineEnds lineEnds : {LineEnds::Keep, LineEnds::Crlf})
    {
        RecordingObserver observer;
        RunSettings settings;
        settings.lineEnds = lineEnds;
        RenameEngine engine(settings, observer);
        // RewriteFile is called directly because "comm" has no extension, and ProcessContent
        // leaves a file of an unlisted type alone. Taking the old text from the name itself makes
        // sure that a piece changes and the temporary file is asked for.
        engine.RewriteFile(u"comm", CString::FromUtf8(name.substr(0, 2)), u"y");
        EXPECT_EQ(observer.messages,
                  std::vector<std::string>{"Can't open for writing\nuText.tmp\n(to rewrite comm)"});
        EXPECT_EQ(engine.Stats().failures, 1);
    }
}
#endif

// One row of the table: a file's content, a replacement with its options, and the outcome in both
// line-end modes. The Table test runs the row once in each mode, against a freshly written file.
struct RewriteCase
{
    const char* label;
    // A std::string, since the UTF-16 rows and the row with a NUL hold zero bytes at which a plain
    // C string would end.
    std::string bytes;
    // Given as UTF-16 whatever the file holds. U+00E9 is expected to match the byte E9 in a code
    // page file, and the bytes C3 A9 in a UTF-8 one.
    const char16_t* oldText;
    const char16_t* newText;
    // Folding covers A to Z and nothing beyond: with the old text U+0430 "lpha", the same word
    // starting with the capital U+0410 is left alone.
    int ignoreCase;
    // The neighbours that count are those in the file, not those in the piece. After 506 spaces
    // "Alpha" ends exactly at unit 511, so the "_1" that forbids the match lies in the next piece.
    int wholeMatch;
    std::optional<std::string> keep; // the file afterwards in each mode
    // Once anything is replaced, lines without a match get CR LF as well: "a\nOld" becomes
    // "a\r\nNew". A lone CR stays, so "Old\r\r\nx\r" becomes "New\r\r\nx\r".
    std::optional<std::string> crlf;
    const char* message = nullptr; // what the run says, when anything
    // With the new text "betaMax", ALPHA becomes BETAMAX, Alpha becomes BetaMax and alpha becomes
    // betamax; a mixed form such as aLPHa gets the new text as it was given. The field comes last
    // with a default, so a row that sets it must also spell out the message, if just as nullptr.
    int keepCase = 0;
};

// An empty optional, which is not the same as an empty string: it asks that the file keep its
// bytes and its write time, where "" would ask for a file rewritten to nothing.
const std::optional<std::string> kUntouched;

// Text must be a string class here. For a literal it would be deduced as an array, which can
// neither be returned nor appended to, so the two overloads below take literals and pass on a
// string object.
template <class Text> Text Repeated(const Text& text, int times)
{
    Text out;
    for (int i = 0; i < times; ++i)
    {
        out += text;
    }
    return out;
}
// For a literal this overload and the template match equally well, and C++ then prefers the one
// that is not a template. The inner call passes a std::string, which does not convert to a
// pointer, so it reaches the template and does not recurse.
std::string Repeated(const char* text, int times)
{
    return Repeated(std::string(text), times);
}
std::u16string Repeated(const char16_t* text, int times)
{
    return Repeated(std::u16string(text), times);
}

// UTF-16 file contents: the signature, then each character's code unit in the byte order.
std::string Le(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text)
    {
        // The low byte goes first: U+041F is stored as 1F 04.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// The counterpart of Le with the high byte first, so U+041F is stored as 04 1F. The signature is
// the same two bytes in the other order, which is how the two kinds of file are told apart.
std::string Be(std::u16string_view text)
{
    std::string bytes = "\xFE\xFF";
    for (char16_t unit : text)
    {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

// These are macros rather than constants so that they join with the literals beside them, as in
// PROJECT u"_1", before the string is formed.
#define PROJECT u"\u041F\u0440\u043E\u0435\u043A\u0442"            // Проект
#define EDITOR u"\u0420\u0435\u0434\u0430\u043A\u0442\u043E\u0440" // Редактор
// The same words as UTF-8 bytes, written out so that they do not depend on the character set the
// compiler uses for narrow literals. The two forms of a word must be changed together.
#define PROJECT_UTF8 "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82"
#define EDITOR_UTF8 "\xD0\xA0\xD0\xB5\xD0\xB4\xD0\xB0\xD0\xBA\xD1\x82\xD0\xBE\xD1\x80"

// Under the system's ANSI code page: Latin-1 natively, the Windows one (1252 here) under Wine;
// both hold é and neither holds Ω.
const RewriteCase kRewriteCases[] = {
    {"replaced", "Old\nx OLD\n", u"Old", u"New", 1, 0, "New\nx New\n", "New\r\nx New\r\n"},
    // Nothing is replaced, so the file is left as it is, in text mode too.
    {"case observed", "old only\n", u"Old", u"New", 0, 0, kUntouched, kUntouched},
    {"absent", "no match\r\n", u"Old", u"New", 1, 0, kUntouched, kUntouched},
    {"empty", "", u"Old", u"New", 1, 0, kUntouched, kUntouched},
    {"crlf kept", "Old\r\nb\r\n", u"Old", u"New", 0, 0, "New\r\nb\r\n", "New\r\nb\r\n"},
    {"last line", "a\nOld", u"Old", u"New", 0, 0, "a\nNew", "a\r\nNew"},
    {"lone cr", "Old\r\r\nx\r", u"Old", u"New", 0, 0, "New\r\r\nx\r", "New\r\r\nx\r"},
    {"spans pieces", std::string(510, 'x') + "Old\n", u"Old", u"New", 0, 0, kUntouched, kUntouched},
    // Whole words: no letter, digit, underscore or character beyond ASCII beside an occurrence,
    // in every encoding alike.
    {"whole word, alone on its lines", "Old\nOld", u"Old", u"New", 0, 1, "New\nNew", "New\r\nNew"},
    {"whole word, none", "OldX xOld Old_ 1Old Old2\n", u"Old", u"New", 1, 1, kUntouched,
     kUntouched},
    // A word goes on past the end of its piece (511 units): the neighbours are the file's.
    {"whole word, neighbours in other pieces",
     std::string(511, '0') + "Alpha\n" + std::string(506, ' ') + "Alpha_1\n", u"Alpha", u"Beta", 1,
     1, kUntouched, kUntouched},
    {"whole word, alone across pieces",
     std::string(511, ' ') + "Alpha\n" + std::string(506, ' ') + "Alpha(1)\n", u"Alpha", u"Beta", 1,
     1, std::string(511, ' ') + "Beta\n" + std::string(506, ' ') + "Beta(1)\n",
     std::string(511, ' ') + "Beta\r\n" + std::string(506, ' ') + "Beta(1)\r\n"},
    {"whole word, utf-16 neighbours in other pieces",
     Le(std::u16string(511, u'0') + u"Alpha " + std::u16string(500, u' ') + u"Alpha_1 " +
        std::u16string(400, u' ') + u"(Alpha)"),
     u"Alpha", u"Beta", 1, 1,
     Le(std::u16string(511, u'0') + u"Alpha " + std::u16string(500, u' ') + u"Alpha_1 " +
        std::u16string(400, u' ') + u"(Beta)"),
     Le(std::u16string(511, u'0') + u"Alpha " + std::u16string(500, u' ') + u"Alpha_1 " +
        std::u16string(400, u' ') + u"(Beta)")},
    // Runs of pieces end inside a line longer than the buffer: a word goes on past them too.
    {"whole word, neighbours in other runs",
     std::string(65405, ' ') + "Old_1 " + std::string(65402, ' ') + "xOld Old\n", u"Old", u"New", 0,
     1, std::string(65405, ' ') + "Old_1 " + std::string(65402, ' ') + "xOld New\n",
     std::string(65405, ' ') + "Old_1 " + std::string(65402, ' ') + "xOld New\r\n"},
    {"whole word, project line",
     "Project(\"{8BC9}\") = \"Alpha\", \"Alpha\\Alpha.vcxproj\"\n#include \"AlphaApp.h\" // "
     "CAlphaApp\n",
     u"Alpha", u"Beta", 1, 1,
     "Project(\"{8BC9}\") = \"Beta\", \"Beta\\Beta.vcxproj\"\n#include \"AlphaApp.h\" // "
     "CAlphaApp\n",
     "Project(\"{8BC9}\") = \"Beta\", \"Beta\\Beta.vcxproj\"\r\n#include \"AlphaApp.h\" // "
     "CAlphaApp\r\n"},
    {"whole word, code page letter beside it", "\xE9Old Old\xE9 (Old)\n", u"Old", u"New", 0, 1,
     "\xE9Old Old\xE9 (New)\n", "\xE9Old Old\xE9 (New)\r\n"},
    {"whole word, utf-8 letters beside it",
     PROJECT_UTF8 "Old " PROJECT_UTF8 "_1 " PROJECT_UTF8 "\n", PROJECT, EDITOR, 0, 1,
     PROJECT_UTF8 "Old " PROJECT_UTF8 "_1 " EDITOR_UTF8 "\n",
     PROJECT_UTF8 "Old " PROJECT_UTF8 "_1 " EDITOR_UTF8 "\r\n"},
    {"whole word, utf-16 le", Le(u"IDI_ALPHA ICON \"res\\\\Alpha.ico\"\r\nCAlphaDlg\r\n"), u"alpha",
     u"Beta", 1, 1, Le(u"IDI_ALPHA ICON \"res\\\\Beta.ico\"\r\nCAlphaDlg\r\n"),
     Le(u"IDI_ALPHA ICON \"res\\\\Beta.ico\"\r\nCAlphaDlg\r\n")},
    {"whole word, utf-16 be, letters beyond ascii", Be(PROJECT u"_1 \u00E9" PROJECT u" " PROJECT),
     PROJECT, EDITOR, 1, 1, Be(PROJECT u"_1 \u00E9" PROJECT u" " EDITOR),
     Be(PROJECT u"_1 \u00E9" PROJECT u" " EDITOR)},
    // Keep-case: each occurrence gets the new text in its own case style.
    {"keep case", "#ifndef ALPHA_H\nclass CAlphaApp; // alpha.rc aLPHa\n", u"Alpha", u"betaMax", 1,
     0, "#ifndef BETAMAX_H\nclass CBetaMaxApp; // betamax.rc betaMax\n",
     "#ifndef BETAMAX_H\r\nclass CBetaMaxApp; // betamax.rc betaMax\r\n", nullptr, 1},
    {"keep case, whole words", "ALPHA_H ALPHA Alpha alpha\n", u"alpha", u"betaMax", 1, 1,
     "ALPHA_H BETAMAX BetaMax betamax\n", "ALPHA_H BETAMAX BetaMax betamax\r\n", nullptr, 1},
    {"keep case, utf-16", Le(u"IDD_ALPHA_DIALOG \"alpha.ico\" Alpha\r\n"), u"Alpha", u"betaMax", 1,
     0, Le(u"IDD_BETAMAX_DIALOG \"betamax.ico\" BetaMax\r\n"),
     Le(u"IDD_BETAMAX_DIALOG \"betamax.ico\" BetaMax\r\n"), nullptr, 1},
    {"keep case, utf-8", "\xEF\xBB\xBF" PROJECT_UTF8 " ALPHA\n", u"alpha", u"\u00E9t\u00E9", 1, 0,
     "\xEF\xBB\xBF" PROJECT_UTF8 " \xC3\x89T\xC3\x89\n",
     "\xEF\xBB\xBF" PROJECT_UTF8 " \xC3\x89T\xC3\x89\r\n", nullptr, 1},
    // Case styles go by the letters' own case beyond A to Z too, in every encoding.
    {"keep case, utf-8 letters",
     "\xC3\x89"
     "clair \xC3\x89"
     "CLAIR \xC3\x89"
     "clairs\n",
     u"\u00C9clair", u"beta", 1, 0, "Beta BETA Betas\n", "Beta BETA Betas\r\n", nullptr, 1},
    {"keep case, code page letters",
     "\xC9"
     "clair \xC9"
     "CLAIR\n",
     u"\u00C9clair", u"\u00E9t\u00E9", 1, 0, "\xC9t\xE9 \xC9T\xC9\n", "\xC9t\xE9 \xC9T\xC9\r\n",
     nullptr, 1},
    {"keep case, utf-16 cyrillic", Le(PROJECT u" " PROJECT u"_1\r\n"), PROJECT, u"alpha", 1, 0,
     Le(u"Alpha Alpha_1\r\n"), Le(u"Alpha Alpha_1\r\n"), nullptr, 1},
    {"keep case, the new text holds the old one", "ALPHA alpha\n", u"alpha", u"alpha2", 1, 0,
     "ALPHA2 alpha2\n", "ALPHA2 alpha2\r\n", nullptr, 1},
    // The new text holds the old one: every occurrence.
    {"every occurrence", "Alpha Alpha\n", u"Alpha", u"Alpha2", 1, 0, "Alpha2 Alpha2\n",
     "Alpha2 Alpha2\r\n"},
    {"every occurrence, solution line", "Project(\"{8BC9}\") = \"Demo\", \"Demo\\Demo.vcxproj\"\n",
     u"Demo", u"Demo2", 1, 0, "Project(\"{8BC9}\") = \"Demo2\", \"Demo2\\Demo2.vcxproj\"\n",
     "Project(\"{8BC9}\") = \"Demo2\", \"Demo2\\Demo2.vcxproj\"\r\n"},
    {"nul and ctrl-z", "a\0Old\x1aOld\nOld\x1a"s, u"Old", u"New", 0, 0, "a\0New\x1aNew\nNew\x1a"s,
     "a\0New\x1aNew\r\nNew\x1a"s},
    // UTF-16, in code units after the signature, which stays.
    {"utf-16 without signature", "A\0l\0p\0h\0a\0"s, u"Alpha", u"Beta", 1, 0, kUntouched,
     kUntouched},
    {"utf-16 le", Le(u"IDR_AlphaTYPE \"res\\\\Alpha.ico\"\r\nALPHA\r\n"), u"alpha", u"Beta", 1, 0,
     Le(u"IDR_BetaTYPE \"res\\\\Beta.ico\"\r\nBeta\r\n"),
     Le(u"IDR_BetaTYPE \"res\\\\Beta.ico\"\r\nBeta\r\n")},
    {"utf-16 be", Be(u"Alpha\nx\n"), u"Alpha", u"Beta", 0, 0, Be(u"Beta\nx\n"),
     Be(u"Beta\r\nx\r\n")},
    {"utf-16 lone cr and odd last byte", Le(u"Alpha\rA\r\n") + "Z", u"Alpha", u"B", 0, 0,
     Le(u"B\rA\r\n") + "Z", Le(u"B\rA\r\n") + "Z"},
    {"utf-16 every occurrence", Le(u"Demo_Demo"), u"Demo", u"Demo2", 1, 0, Le(u"Demo2_Demo2"),
     Le(u"Demo2_Demo2")},
    {"utf-16 non-latin", Le(u"#include \"" PROJECT u".h\"\r\n"), PROJECT, EDITOR, 1, 0,
     Le(u"#include \"" EDITOR u".h\"\r\n"), Le(u"#include \"" EDITOR u".h\"\r\n")},
    {"utf-16 only a to z fold", Le(u"\u0410lpha \u0430lpha"), u"\u0430lpha", u"X", 1, 0,
     Le(u"\u0410lpha X"), Le(u"\u0410lpha X")},
    {"utf-16 signature only", "\xFF\xFE", u"Alpha", u"Beta", 1, 0, kUntouched, kUntouched},
    {"utf-16 pieces", Le(std::u16string(510, u'x') + u"Old\n"), u"Old", u"New", 0, 0, kUntouched,
     kUntouched},
    // UTF-8, with its signature or valid throughout.
    {"utf-8 signature", "\xEF\xBB\xBF#include \"" PROJECT_UTF8 ".h\"\r\n", PROJECT, EDITOR, 1, 0,
     "\xEF\xBB\xBF#include \"" EDITOR_UTF8 ".h\"\r\n",
     "\xEF\xBB\xBF#include \"" EDITOR_UTF8 ".h\"\r\n"},
    {"utf-8 valid throughout", PROJECT_UTF8 "\n", PROJECT, u"Alpha", 1, 0, "Alpha\n", "Alpha\r\n"},
    {"utf-8, new text beyond ascii", "caf\xC3\xA9 Old\n", u"Old", u"\u03A9", 1, 0,
     "caf\xC3\xA9 \xCE\xA9\n", "caf\xC3\xA9 \xCE\xA9\r\n"},
    {"utf-8, a new text with a lone surrogate", "\xEF\xBB\xBFOld\n", u"Old", u"x\xD800", 1, 0,
     kUntouched, kUntouched, "Can't write\ncase.txt"},
    // The ANSI code page.
    {"code page letter", "caf\xE9 caf\xC3\xA9\n", u"\u00E9", u"e", 0, 0, "cafe caf\xC3\xA9\n",
     "cafe caf\xC3\xA9\r\n"},
    {"code page, new text", "Old\n", u"Old", u"\u00E9", 0, 0, "\xE9\n", "\xE9\r\n"},
    {"code page cannot hold the old text", "\xA9\xCE\n", u"\u03A9", u"O", 0, 0, kUntouched,
     kUntouched},
    {"code page cannot hold the new text", "Old\nOld\n", u"Old", u"\u03A9mega", 0, 0, kUntouched,
     kUntouched, "Can't write\ncase.txt"},
    {"code page cannot hold the new text, but nothing changes", "old\n", u"Old", u"\u03A9mega", 0,
     0, kUntouched, kUntouched},
    // The first change lies past the first buffer: the text before it is read anew, and in text
    // mode written with CR LF, after the signature.
    {"first change far in, utf-8", "\xEF\xBB\xBF" + Repeated("ab\n", 30000) + "Old\n", u"Old",
     u"New", 0, 0, "\xEF\xBB\xBF" + Repeated("ab\n", 30000) + "New\n",
     "\xEF\xBB\xBF" + Repeated("ab\r\n", 30000) + "New\r\n"},
    {"first change far in, utf-16", Le(Repeated(u"ab\r\n", 20000) + u"Old\n"), u"Old", u"New", 0, 0,
     Le(Repeated(u"ab\r\n", 20000) + u"New\n"), Le(Repeated(u"ab\r\n", 20000) + u"New\r\n")},
};

// Each TEST_P of this fixture runs once per line-end mode, so an expected text that depends on the
// mode has to ask GetParam.
class Rewrite : public InTempFolder, public ::testing::WithParamInterface<LineEnds>
{
protected:
    // Called without arguments, this ignores case and matches parts of words. A test that needs an
    // occurrence skipped for its case must pass 0 first.
    RunSettings Settings(int ignoreCase = 1, int wholeMatch = 0, int keepCase = 0) const
    {
        RunSettings settings;
        settings.lineEnds = GetParam();
        settings.options.m_bIgnoreCase = ignoreCase;
        settings.options.m_bWholeMatch = wholeMatch;
        settings.options.m_bKeepCase = keepCase;
        return settings;
    }
    // Moves the write time two days back. A file written and rewritten within one tick of the file
    // system's clock could otherwise show the same time, and the rewrite would go unseen. Call it
    // after Put, which writes the file, and before the time is noted.
    void Age(const std::string& name) const
    {
        fs::last_write_time(PathOf(name),
                            fs::last_write_time(PathOf(name)) - std::chrono::hours(48));
    }
    fs::file_time_type Time(const std::string& name) const
    {
        return fs::last_write_time(PathOf(name));
    }
};

TEST_P(Rewrite, Table)
{
    for (const RewriteCase& c : kRewriteCases)
    {
        SCOPED_TRACE(c.label);
        // All rows share one name, whose extension is in the table of listed types, so
        // ProcessContent does not pass the file over. Each row writes it anew, so nothing carries
        // over from the row before.
        Put("case.txt", c.bytes);
        Age("case.txt");
        const auto before = Time("case.txt");
        // The observer is given the root folder, and the names it records are then expected to
        // start there, as "/case.txt".
        RecordingObserver observer(Root());
        RenameEngine engine(Settings(c.ignoreCase, c.wholeMatch, c.keepCase), observer);
        engine.ProcessContent(u"case.txt", c.oldText, c.newText);

        const bool keep = GetParam() == LineEnds::Keep;
        const std::optional<std::string>& expected = keep ? c.keep : c.crlf;
        if (!expected)
        {
            EXPECT_EQ(Get("case.txt"), c.bytes);
            // Comparing the bytes alone would miss a file rewritten with identical content; the
            // aged write time shows that too.
            EXPECT_EQ(Time("case.txt"), before);
            EXPECT_TRUE(observer.rewritten.empty());
        }
        else
        {
            EXPECT_EQ(Get("case.txt"), *expected);
            EXPECT_EQ(observer.rewritten, std::vector<std::string>{"/case.txt"});
        }
        // Checked for both outcomes, so a message that no row asks for fails the test just as a
        // missing one does.
        EXPECT_EQ(observer.messages,
                  c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(Tree(), "case.txt\n"); // no temporary file is left behind
    }
}

TEST_P(Rewrite, ExtensionFilter)
{
    // Listed: every type of the table, in any letter case. Not listed: no full stop, an empty
    // extension, other types.
    const char* const listed[] = {"Main.cpp",     "Alpha.vcxproj.filters",
                                  "Other.CPP",    "x.h",
                                  "page.html",    "plan.pln",
                                  "util.c",       "Alpha.rc2",
                                  "lib.DEF",      "Shared.vcxitems",
                                  "app.Manifest", "Old.dsw",
                                  "build.mak"};
    // "Old.rc2x" begins like the listed "rc2" but goes on, so a comparison of just the first
    // letters would wrongly accept it.
    const char* const unlisted[] = {"Makefile", "notes.", "readme.md", "x.obj", "Old.rc2x"};
    for (const char* name : listed)
    {
        Put(name, "Old\n");
    }
    for (const char* name : unlisted)
    {
        Put(name, "Old\n");
    }
    RecordingObserver observer;
    RenameEngine engine(Settings(), observer);
    for (const char* name : listed)
    {
        engine.ProcessContent(CString::FromUtf8(name), u"Old", u"New");
    }
    for (const char* name : unlisted)
    {
        engine.ProcessContent(CString::FromUtf8(name), u"Old", u"New");
    }
    const std::string changed = GetParam() == LineEnds::Keep ? "New\n" : "New\r\n";
    for (const char* name : listed)
    {
        EXPECT_EQ(Get(name), changed) << name;
    }
    for (const char* name : unlisted)
    {
        // The line end is expected unchanged in both modes: a file outside the list is not
        // translated to CR LF either.
        EXPECT_EQ(Get(name), "Old\n") << name;
    }
}

// A code page named for the run: its bytes are matched and written, and the system's
// converter says which characters it holds.
TEST_P(Rewrite, NamedCodePage)
{
    const std::string project = "\xCF\xF0\xEE\xE5\xEA\xF2"; // Проект in code page 1251
    const std::string editor = "\xD0\xE5\xE4\xE0\xEA\xF2\xEE\xF0";
    const std::string end = GetParam() == LineEnds::Keep ? "\n" : "\r\n";
    const struct
    {
        unsigned codePage;
        const char16_t* newText;
        // Rows that replace nothing spell out "\n" instead of using the mode's line end, since a
        // file that is left alone keeps its LF in Crlf mode too.
        std::string after;
        const char* message;
    } cases[] = {
        {1251, EDITOR, "#include \"" + editor + ".h\"" + end, nullptr},
        {1251, u"\u00E9", "#include \"" + project + ".h\"\n", "Can't write\ncase.h"},
        {1252, EDITOR, "#include \"" + project + ".h\"\n", nullptr}, // these bytes are not Проект
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.codePage);
        // The content has no signature, and its bytes are not valid UTF-8: CF must be followed by
        // a byte from 80 to BF, and F0 is not one. So the code page decides what they mean.
        Put("case.h", "#include \"" + project + ".h\"\n");
        RunSettings settings = Settings();
        settings.codePage = c.codePage;
        RecordingObserver observer;
        RenameEngine engine(settings, observer);
        engine.ProcessContent(u"case.h", PROJECT, c.newText);
        EXPECT_EQ(Get("case.h"), c.after);
        // In the 1251 rows the old text is found, so a new text that the page lacks is an error.
        // In the 1252 row the old text is not found, and no message is due although that page
        // cannot hold the new text either.
        EXPECT_EQ(observer.messages,
                  c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
}

// The reason a file is left goes with the message, for the hosts that show it.
TEST_P(Rewrite, NewTextThatCannotBeWrittenIsReportedWithTheReason)
{
    // Stores the whole RunMessage, because the kind and the reason are checked apart from the
    // text.
    class Messages : public RenameObserver
    {
    public:
        void ShowMessage(const CString&) override {}
        void OnMessage(const RunMessage& message) override { messages.push_back(message); }
        std::vector<RunMessage> messages;
    } observer;
    // The same word in three encodings. The first file has no signature and falls to the code
    // page, which lacks the new letter; the UTF-16 and UTF-8 files can hold any character and are
    // expected to be rewritten.
    Put("a.txt", "Old\n");
    Put("b.rc", Le(u"Old\n"));
    Put("c.h", "\xEF\xBB\xBFOld\n");
    RunSettings settings = Settings();
    settings.codePage = 1252;
    RenameEngine engine(settings, observer);
    for (const char16_t* name : {u"a.txt", u"b.rc", u"c.h"})
    {
        engine.ProcessContent(name, u"Old", u"\u0416"); // Ж: not in code page 1252
    }
    // An ASSERT, because the checks after it read the first element and must not run on an empty
    // list.
    ASSERT_EQ(observer.messages.size(), 1u);
    EXPECT_EQ(observer.messages[0].kind, MessageKind::CantWrite);
    EXPECT_EQ(Utf8(observer.messages[0].text), "Can't write\na.txt");
    EXPECT_EQ(Utf8(observer.messages[0].reason),
              "the new text cannot be written in code page 1252");
    EXPECT_EQ(engine.Stats().failures, 1);
    EXPECT_EQ(Get("a.txt"), "Old\n");
    EXPECT_EQ(Get("b.rc"), Le(GetParam() == LineEnds::Keep ? u"\u0416\n" : u"\u0416\r\n"));
    // U+0416 is D0 96 in UTF-8, and the signature stays in front of it.
    EXPECT_EQ(Get("c.h"),
              GetParam() == LineEnds::Keep ? "\xEF\xBB\xBF\xD0\x96\n" : "\xEF\xBB\xBF\xD0\x96\r\n");
    EXPECT_EQ(Tree(), "a.txt\nb.rc\nc.h\n");
}

// A dry run names the encoding of each file it reads for a rewrite; files without a signature
// are told apart by their bytes.
TEST_P(Rewrite, DryRunTellsEachFilesEncoding)
{
    Put("le.rc", Le(u"Old\n"));
    Put("be.rc", Be(u"Old\n"));
    Put("bom.h", "\xEF\xBB\xBFOld\n");
    // The bytes C3 A9 form a valid UTF-8 character, while the lone E9 in the next file does not.
    // The file after that is plain ASCII, which says nothing for UTF-8 over a code page.
    Put("utf8.h", "Old caf\xC3\xA9\n");
    Put("ansi.h", "Old caf\xE9\n");
    Put("ascii.h", "Old\n");
    RunSettings settings = Settings();
    settings.dryRun = true;
    RecordingObserver observer(Root());
    RenameEngine engine(settings, observer);
    for (const char16_t* name : {u"le.rc", u"be.rc", u"bom.h", u"utf8.h", u"ansi.h", u"ascii.h"})
    {
        engine.ProcessContent(name, u"Old", u"New");
    }
    // The number after the name is the encoding: 0 and 1 for UTF-16 in its two byte orders, 2 for
    // UTF-8 with or without a signature, and 3 for the rest. The ASCII file counts as 3, although
    // its bytes are valid UTF-8 too.
    EXPECT_EQ(observer.encodings,
              (std::vector<std::string>{"/le.rc:0", "/be.rc:1", "/bom.h:2", "/utf8.h:2",
                                        "/ansi.h:3", "/ascii.h:3"}));
    // An entry holds the name, the line number, a mark for UTF-16, and the piece before and after.
    // Signatures are not part of a piece, and the line ends are still LF in Crlf mode, so one list
    // serves both modes.
    EXPECT_EQ(observer.pieces,
              (std::vector<std::string>{
                  "/le.rc:1:utf-16:Old\n=>New\n", "/be.rc:1:utf-16:Old\n=>New\n",
                  "/bom.h:1:Old\n=>New\n", "/utf8.h:1:Old caf\xC3\xA9\n=>New caf\xC3\xA9\n",
                  "/ansi.h:1:Old caf\xE9\n=>New caf\xE9\n", "/ascii.h:1:Old\n=>New\n"}));
}

TEST_P(Rewrite, StandingTempNamesAreNeverTouched)
{
    // "uText.tmp" is the name the engine asks for first. With it and "uText1.tmp" both taken, the
    // rewrite has to find another free name, and the final tree shows that this one is gone again.
    Put("uText.tmp", "mine");
    Put("uText1.tmp", "mine too");
    Put("main.cpp", "Old\n");
    RecordingObserver observer;
    RenameEngine engine(Settings(), observer);
    engine.ProcessContent(u"main.cpp", u"Old", u"New");
    EXPECT_EQ(Get("uText.tmp"), "mine");
    EXPECT_EQ(Get("uText1.tmp"), "mine too");
    EXPECT_EQ(Get("main.cpp"), GetParam() == LineEnds::Keep ? "New\n" : "New\r\n");
    EXPECT_EQ(Tree(), "main.cpp\nuText.tmp\nuText1.tmp\n");
    EXPECT_TRUE(observer.messages.empty());
}

TEST_P(Rewrite, ReadOnlyFileIsReportedAndLeftAsItIs)
{
    Put("ro.txt", "Old\n");
    Put("same.txt", "old\n");
    for (const char* name : {"ro.txt", "same.txt"})
    {
        fs::permissions(PathOf(name),
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    RecordingObserver observer;
    // The 0 makes case count, so "old" in same.txt is no occurrence of "Old" and that file has
    // nothing to write.
    RenameEngine engine(Settings(0), observer);
    engine.ProcessContent(u"ro.txt", u"Old", u"New");
    engine.ProcessContent(u"same.txt", u"Old", u"New"); // nothing to change (case observed)
    EXPECT_EQ(Get("ro.txt"), "Old\n");
    EXPECT_EQ(Get("same.txt"), "old\n");
    // A file where nothing is replaced is not written in text mode either.
    const std::vector<std::string> expected = {"Can't write\nro.txt"};
    // The message for ro.txt stands alone: a read-only file is a failure when a replacement is
    // due, not merely because it was looked at.
    EXPECT_EQ(observer.messages, expected);
    EXPECT_EQ(engine.Stats().failures, static_cast<long long>(expected.size()));
    EXPECT_EQ(Tree(), "ro.txt\nsame.txt\n");
}

TEST_P(Rewrite, DryRunWritesNothingAndReportsTheSame)
{
    const std::string bytes = "Old\nkeep\nOld Old\n";
    Put("real/a.txt", bytes);
    Put("dry/a.txt", bytes);
    Age("dry/a.txt");
    const auto before = Time("dry/a.txt");

    RunSettings settings = Settings();
    // Each observer gets its own subfolder as root, so both record the file as "/a.txt" and their
    // lists can be compared directly.
    RecordingObserver real(Root() + os::Separator() + u"real");
    ASSERT_TRUE(os::SetWorkingFolder(u"real"));
    RenameEngine(settings, real).ProcessContent(u"a.txt", u"Old", u"New");

    settings.dryRun = true;
    RecordingObserver dry(Root() + os::Separator() + u"dry");
    // By now the working folder is "real", so the path is built from the root; a plain "dry" would
    // be looked for inside "real".
    ASSERT_TRUE(os::SetWorkingFolder(Root() + os::Separator() + u"dry"));
    RenameEngine dryEngine(settings, dry);
    dryEngine.ProcessContent(u"a.txt", u"Old", u"New");

    EXPECT_EQ(Get("dry/a.txt"), bytes);
    EXPECT_EQ(Time("dry/a.txt"), before);
    EXPECT_EQ(Tree(), "dry/\ndry/a.txt\nreal/\nreal/a.txt\n");
    EXPECT_EQ(dry.pieces, real.pieces);
    EXPECT_EQ(dry.pieces,
              (std::vector<std::string>{"/a.txt:1:Old\n=>New\n", "/a.txt:3:Old Old\n=>New New\n"}));
    EXPECT_EQ(dry.rewritten, real.rewritten);
    // In a dry run the count tells how many files would be rewritten, though none was.
    EXPECT_EQ(dryEngine.Stats().filesRewritten, 1);
}

// The last argument names each instance after its mode, giving names such as
// LineEnds/Rewrite.Table/keep instead of a bare index.
INSTANTIATE_TEST_SUITE_P(LineEnds, Rewrite, ::testing::Values(LineEnds::Keep, LineEnds::Crlf),
                         [](const auto& info) { return std::string(ModeName(info.param)); });

#if !defined(_WIN32)
TEST_P(Rewrite, PermissionsAndOwnerAreKept)
{
    Put("tool.txt", "Old\n");
    // A file created in the ordinary way has no execute bits, so mode 0751 can survive only if the
    // rewrite carries it over to the replacement. chmod sets it exactly, without regard to the
    // umask.
    ASSERT_EQ(::chmod(PathOf("tool.txt").c_str(), 0751), 0);
    struct stat before;
    ASSERT_EQ(::stat(PathOf("tool.txt").c_str(), &before), 0);
    RecordingObserver observer;
    RenameEngine(Settings(), observer).ProcessContent(u"tool.txt", u"Old", u"New");
    struct stat after;
    ASSERT_EQ(::stat(PathOf("tool.txt").c_str(), &after), 0);
    EXPECT_EQ(Get("tool.txt"), GetParam() == LineEnds::Keep ? "New\n" : "New\r\n");
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
}

// A reader that opened the file before the rewrite reads the old content whole: the new
// content arrives by replacing the file, never by writing into it.
TEST_P(Rewrite, ReplacementIsAtomic)
{
    const std::string bytes = std::string(100000, 'x') + "\nOld\n";
    Put("big.txt", bytes);
    // Opened before the rewrite: the descriptor stays bound to the old file even after the name
    // leads to a new one.
    const int fd = ::open(PathOf("big.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    RecordingObserver observer;
    RenameEngine(Settings(), observer).ProcessContent(u"big.txt", u"Old", u"New");
    // Ten bytes more than the old content, so that a file grown under the descriptor would show in
    // the count and not be cut off unseen.
    std::string seen(bytes.size() + 10, '\0');
    const ssize_t count = ::read(fd, seen.data(), seen.size());
    ::close(fd);
    ASSERT_EQ(count, static_cast<ssize_t>(bytes.size()));
    seen.resize(static_cast<size_t>(count));
    EXPECT_EQ(seen, bytes);
    // Without this check a run that replaced nothing would pass as well.
    EXPECT_NE(Get("big.txt"), bytes);
}

// A write that fails part way (here at the file-size limit) leaves the file as it was.
TEST_P(Rewrite, WriteErrorLeavesTheFileAsItWas)
{
    const std::string bytes = std::string(200000, 'x') + "\nOld\n";
    Put("big.txt", bytes);
    Age("big.txt");
    const auto before = Time("big.txt");
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write goes past the limit. Ignored, it lets the
    // write fail with an error that the engine can report.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    // Half of what the new file needs, so writing starts well and fails on the way. Just the soft
    // limit is lowered, because a process without privileges cannot raise its hard limit again.
    limit.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    RecordingObserver observer;
    RenameEngine engine(Settings(), observer);
    engine.ProcessContent(u"big.txt", u"Old", u"New");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit and the handler apply to the whole process, so both are put back before the
    // checks, which may already write output of their own.
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_EQ(observer.messages, std::vector<std::string>{"Can't write\nbig.txt"});
    EXPECT_EQ(engine.Stats().failures, 1);
    EXPECT_EQ(Get("big.txt"), bytes);
    EXPECT_EQ(Time("big.txt"), before);
    // The half-written temporary file must be gone as well.
    EXPECT_EQ(Tree(), "big.txt\n");
}

#if defined(__linux__)
// An append-only file may be read and written to but not replaced: the replace fails.
TEST_P(Rewrite, FailedReplaceLeavesTheFileAsItWas)
{
    Put("locked.txt", "Old\n");
    const int fd = ::open(PathOf("locked.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    // Starts as a failure, so the test is skipped both when the flags cannot be read and when the
    // new flag cannot be set.
    int appendOnly = -1;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0)
    {
        // The call below sets the whole group of flags, so the new one is added to those just read
        // and the others stay.
        flags |= FS_APPEND_FL;
        appendOnly = ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (appendOnly != 0)
    {
        ::close(fd);
        GTEST_SKIP() << "append-only files need the superuser and a file system that has them";
    }
    RecordingObserver observer;
    RenameEngine engine(Settings(), observer);
    engine.ProcessContent(u"locked.txt", u"Old", u"New");
    // The flag is taken off before the checks, since an append-only file cannot be deleted and
    // would stay behind. This is why the descriptor was kept open during the run.
    flags &= ~FS_APPEND_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);

    EXPECT_EQ(observer.messages, std::vector<std::string>{"Can't write\nlocked.txt"});
    EXPECT_EQ(Get("locked.txt"), "Old\n");
    // Here the new content was complete and just the last step failed; the temporary file must be
    // removed in that case too.
    EXPECT_EQ(Tree(), "locked.txt\n");
}
#endif
#endif

} // namespace
