// The dry run in colour: when it is coloured (--color, NO_COLOR, a terminal or not), that the
// marks stand exactly on the texts the engine replaced, and the counts line on a terminal.
#include "strings/cstring.h"
#include "tests/cli/process.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

#include <optional>
#include <string>
#include <vector>

using namespace testing_support;
using namespace cli_testing;

namespace
{

constexpr const char* kRed = "\x1b[31m";
constexpr const char* kGreen = "\x1b[32m";
constexpr const char* kYellow = "\x1b[33m";
constexpr const char* kBold = "\x1b[1m";
constexpr const char* kReverse = "\x1b[7m";
constexpr const char* kReverseOff = "\x1b[27m";

std::string U8(std::u16string_view text)
{
    return CString(text).ToUtf8();
}

// The text without its escape sequences (ESC [ ... letter).
std::string Plain(const std::string& text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[')
        {
            i += 2;
            while (i < text.size() && !(text[i] >= '@' && text[i] <= '~'))
            {
                ++i;
            }
            continue;
        }
        plain += text[i];
    }
    return plain;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start))
    {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size())
    {
        lines.push_back(text.substr(start));
    }
    return lines;
}

// The texts shown in reverse video in a line, in order.
std::vector<std::string> Marks(const std::string& line)
{
    std::vector<std::string> marks;
    for (size_t at = line.find(kReverse); at != std::string::npos; at = line.find(kReverse, at))
    {
        at += std::char_traits<char>::length(kReverse);
        const size_t end = line.find(kReverseOff, at);
        if (end == std::string::npos)
        {
            ADD_FAILURE() << "a mark that does not end: " << line;
            break;
        }
        marks.push_back(Plain(line.substr(at, end - at)));
        at = end;
    }
    return marks;
}

// NO_COLOR for the programs this test starts, as it was again afterwards.
class NoColorVariable
{
public:
    explicit NoColorVariable(const std::optional<std::string>& value) { Set(value); }
    ~NoColorVariable() { Set(std::nullopt); }
    NoColorVariable(const NoColorVariable&) = delete;
    NoColorVariable& operator=(const NoColorVariable&) = delete;

private:
    static void Set(const std::optional<std::string>& value)
    {
#if defined(_WIN32)
        SetEnvironmentVariableA("NO_COLOR", value ? value->c_str() : nullptr);
#else
        if (value)
        {
            setenv("NO_COLOR", value->c_str(), 1);
        }
        else
        {
            unsetenv("NO_COLOR");
        }
#endif
    }
};

// A project whose dry run lists a changed line, a rename and a reference it would break:
// --no-names keeps Alpha.h while main.cpp would include Beta.h.
class ColourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteFileBytes(m_top / "main.cpp", "#include \"Alpha.h\"\r\nint alpha; // Alpha\r\n");
        WriteFileBytes(m_top / "Alpha.h", "x\r\n");
    }

    std::vector<std::string> Args(const std::vector<std::string>& options) const
    {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--dry-run", "--no-names", Utf8(m_top), "Beta"});
        return args;
    }

    TempFolder m_run;
    const fs::path m_top = m_run / "Alpha";
};

struct WhenCase
{
    const char* color; // the value of --color, or none
    std::optional<std::string> noColor;
    bool terminal;
    bool coloured;
};

const WhenCase kWhenCases[] = {
    {nullptr, std::nullopt, false, false},
    {"auto", std::nullopt, false, false},
    {"always", std::nullopt, false, true},
    {"always", "1", false, true},
    {"never", std::nullopt, false, false},
    {nullptr, "1", false, false},
#if !defined(_WIN32)
    {nullptr, std::nullopt, true, true},
    {"auto", std::nullopt, true, true},
    {"auto", "", true, true}, // empty counts as unset
    {"auto", "1", true, false},
    {nullptr, "yes", true, false},
    {"always", "1", true, true},
    {"never", std::nullopt, true, false},
#endif
};

// Into a file the listing is byte for byte what it was without colour; coloured, it is the same
// text with the escapes added.
TEST_F(ColourTest, ColouredOnlyWhenAskedOrOnATerminal)
{
    std::string plainOut;
    std::string plainErr;
    {
        NoColorVariable unset(std::nullopt);
        const ProcessResult plain = RunQuorvel(Args({"--color", "never"}));
        EXPECT_EQ(plain.status, 1) << plain.err; // the broken reference
        plainOut = plain.out;
        plainErr = plain.err;
    }
    ASSERT_TRUE(Contains(plainOut, "int alpha; // Alpha")) << plainOut;
    ASSERT_TRUE(Contains(plainErr, "would break 1 reference")) << plainErr;
    for (const WhenCase& c : kWhenCases)
    {
        SCOPED_TRACE(std::string(c.color ? c.color : "(no --color)") + ", NO_COLOR " +
                     (c.noColor ? "'" + *c.noColor + "'" : "unset") +
                     (c.terminal ? ", on a terminal" : ", into files"));
        NoColorVariable noColor(c.noColor);
        std::vector<std::string> options;
        if (c.color)
        {
            options = {"--color", c.color};
        }
        std::string shown;
#if !defined(_WIN32)
        if (c.terminal)
        {
            const ProcessResult result =
                cli_testing::RunQuorvelInTerminalWindow(Args(options), 400);
            EXPECT_EQ(result.status, 1);
            shown = result.out;
            EXPECT_EQ(Contains(shown, kRed), c.coloured) << shown;
            EXPECT_EQ(Contains(shown, kYellow), c.coloured) << shown;
            continue;
        }
#endif
        const ProcessResult result = RunQuorvel(Args(options));
        EXPECT_EQ(result.status, 1);
        if (!c.coloured)
        {
            EXPECT_EQ(result.out, plainOut);
            EXPECT_EQ(result.err, plainErr);
            continue;
        }
        EXPECT_EQ(Plain(result.out), plainOut);
        EXPECT_EQ(Plain(result.err), plainErr);
        for (const std::string& line : Lines(result.out))
        {
            const std::string text = Plain(line);
            if (text.starts_with("rewrite "))
            {
                EXPECT_TRUE(line.starts_with(kBold)) << line;
            }
            else if (text.starts_with("  2 - "))
            {
                EXPECT_TRUE(line.starts_with(kRed)) << line;
            }
            else if (text.starts_with("  2 + "))
            {
                EXPECT_TRUE(line.starts_with(kGreen)) << line;
            }
        }
        for (const std::string& line : Lines(result.err))
        {
            EXPECT_TRUE(line.starts_with(kYellow)) << line;
        }
    }
}

struct MarkCase
{
    const char* name;
    std::string file;    // its name in the project
    std::string content; // as saved
    std::vector<std::string> options;
    std::string newText;
    std::vector<std::string> oldMarks; // the marks of the - line
    std::vector<std::string> newMarks; // and of the + line
};

// The marks stand on the texts the engine replaced, never on other occurrences of their
// letters: as the options match and as the file is encoded.
TEST(ColourMarks, StandOnTheReplacedTexts)
{
    const std::u16string alpha = u"\u0410\u043B\u044C\u0444\u0430"; // Альфа
    const std::u16string beta = u"\u0411\u0435\u0442\u0430";        // Бета
    const MarkCase cases[] = {
        {"several in one line, case ignored",
         "a.cpp",
         "// Alpha, alpha and ALPHA; Alp ha\r\n",
         {},
         "Gamma",
         {"Alpha", "alpha", "ALPHA"},
         {"Gamma", "Gamma", "Gamma"}},
        {"case matched",
         "a.cpp",
         "// Alpha, alpha and ALPHA\r\n",
         {"--match-case"},
         "Gamma",
         {"Alpha"},
         {"Gamma"}},
        {"whole words",
         "a.cpp",
         "class CAlphaApp; Alpha AlphaX (Alpha)\r\n",
         {"--whole"},
         "Beta",
         {"Alpha", "Alpha"},
         {"Beta", "Beta"}},
        {"each occurrence in its own case",
         "a.h",
         "#ifndef ALPHA_H // alpha, Alpha\r\n",
         {"--keep-case"},
         "betaMax",
         {"ALPHA", "alpha", "Alpha"},
         {"BETAMAX", "betamax", "BetaMax"}},
        {"a new text that holds the old one",
         "a.cpp",
         "Alpha_Alpha\r\n",
         {},
         "Alpha2",
         {"Alpha", "Alpha"},
         {"Alpha2", "Alpha2"}},
        {"UTF-16, beyond Latin",
         "a.rc",
         Utf16Le(u"CAPTION \"" + alpha + u" \u0430\u043B\u044C\u0444\u0430 " + alpha + u"\"\r\n"),
         {"--old", U8(alpha)},
         U8(beta),
         {U8(alpha), U8(alpha)},
         {U8(beta), U8(beta)}},
        {"UTF-8, beyond Latin, whole words",
         "a.cpp",
         "// " + U8(alpha) + " " + U8(alpha) + "x " + U8(alpha) + "\n",
         {"--old", U8(alpha), "--whole"},
         U8(beta),
         {U8(alpha), U8(alpha)},
         {U8(beta), U8(beta)}},
        // The engine searches afresh after each replacement: abb gives a, one replacement that
        // took in what the first one put.
        {"a replacement that takes in an earlier one",
         "a.cpp",
         "x abb y\n",
         {"--old", "ab"},
         "a",
         {"abb"},
         {"a"}},
        // A line longer than a piece is cut into pieces of 511 bytes; an occurrence across the
        // cut is in neither piece, so it is not replaced, and not marked.
        {"a long line cut into pieces",
         "a.cpp",
         "Alpha " + std::string(502, 'x') + "Alpha " + std::string(100, 'y') + " Alpha\n",
         {},
         "Beta",
         {"Alpha", "Alpha"},
         {"Beta", "Beta"}},
        {"an empty part: the old text removed",
         "a.cpp",
         "x_Old_y Old\n",
         {"--old", "_Old"},
         "_",
         {"_Old"},
         {"_"}},
    };
    for (const MarkCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder run;
        const fs::path top = run / "Alpha";
        WriteFileBytes(top / c.file, c.content);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--dry-run", "--no-names", "--no-check", "--line-ends", "keep",
                                 Utf8(top), c.newText});
        std::vector<std::string> coloured = args;
        coloured.insert(coloured.begin(), {"--color", "always"});
        const ProcessResult plain = RunQuorvel(args);
        const ProcessResult result = RunQuorvel(coloured);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(Plain(result.out), plain.out);
        // The walk's own thread tells the changed lines alike, marks and all.
        coloured.insert(coloured.begin(), {"--jobs", "1"});
        EXPECT_EQ(RunQuorvel(coloured).out, result.out);
        std::vector<std::string> oldMarks;
        std::vector<std::string> newMarks;
        for (const std::string& line : Lines(result.out))
        {
            const std::string text = Plain(line);
            // A long line is listed piece by piece, each under the line's number.
            const std::vector<std::string> marks = Marks(line);
            if (text.starts_with("  1 - "))
            {
                oldMarks.insert(oldMarks.end(), marks.begin(), marks.end());
            }
            else if (text.starts_with("  1 + "))
            {
                newMarks.insert(newMarks.end(), marks.begin(), marks.end());
            }
        }
        EXPECT_EQ(oldMarks, c.oldMarks) << result.out;
        EXPECT_EQ(newMarks, c.newMarks) << result.out;
    }
}

#if !defined(_WIN32)

// What a terminal `columns` wide shows after the text: its rows, with the escapes left out, a
// carriage return going back to the row's start and a full row wrapping onto the next.
std::vector<std::string> Screen(const std::string& shown, size_t columns)
{
    std::vector<std::string> rows(1);
    size_t column = 0;
    for (char ch : Plain(shown))
    {
        if (ch == '\r')
        {
            column = 0;
        }
        else if (ch == '\n')
        {
            rows.emplace_back();
            column = 0;
        }
        else
        {
            if (column == columns)
            {
                rows.emplace_back();
                column = 0;
            }
            std::string& row = rows.back();
            if (row.size() <= column)
            {
                row.resize(column + 1, ' ');
            }
            row[column++] = ch;
        }
    }
    for (std::string& row : rows)
    {
        row.erase(row.find_last_not_of(' ') + 1);
    }
    return rows;
}

// The counts a run shows on the terminal fit one row, and are gone before the listing's first
// line: the screen holds the listing, then the final counts, then the summary.
TEST_F(ColourTest, CountsFitOneRowAndMakeWayForTheListing)
{
    constexpr size_t kColumns = 30;
    NoColorVariable unset(std::nullopt);
    const ProcessResult result = cli_testing::RunQuorvelInTerminalWindow(
        {"--dry-run", "--no-check", "--jobs", "1", Utf8(m_top), "Beta"}, kColumns);
    EXPECT_EQ(result.status, 0);
    const std::vector<std::string> rows = Screen(result.out, kColumns);
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows[0].starts_with("rename ")) << result.out; // Alpha.h comes first
    size_t counts = 0;
    for (const std::string& row : rows)
    {
        if (Contains(row, "Files seen"))
        {
            ++counts;
            EXPECT_EQ(row, "Files seen: 2, rewritten: 1,"); // cut to 29 columns
        }
    }
    EXPECT_EQ(counts, 1u) << result.out;
}

#endif

} // namespace
