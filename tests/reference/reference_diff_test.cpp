// The engine against the plain reference on random inputs: MatchText, ReplaceAll, their byte
// forms, the piece reader and writer on real files, and the content step on whole files.
//
// Run it alone with
//     build/native/tests/reference/reference_diff_test
// QUORVEL_REFERENCE_ROUNDS=N multiplies the number of cases (default 1), and
// QUORVEL_REFERENCE_SEED=S picks another seed (default fixed; a failure names its seed).
#include "engine/content.h"
#include "engine/extensions.h"
#include "engine/match.h"
#include "engine/rename_engine.h"
#include "os/os.h"
#include "tests/engine/engine_fixture.h"
#include "tests/reference/reference.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{

using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

long long EnvNumber(const char* name, long long fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::atoll(value) : fallback;
}

int Rounds()
{
    return static_cast<int>(std::max(1LL, EnvNumber("QUORVEL_REFERENCE_ROUNDS", 1)));
}

unsigned Seed()
{
    return static_cast<unsigned>(EnvNumber("QUORVEL_REFERENCE_SEED", 20240611));
}

// Characters that make the rules' corners likely: letters in both cases, letters outside A to Z
// in both cases, line ends, NUL, CTRL+Z and characters with no single-byte form.
constexpr char16_t kAlphabet[] = {u'a',  u'b', u'A', u'B',  u'x',   0xC9,   0xE9,   u'\n',
                                  u'\r', 0,    0x1A, 0x100, 0x20AC, 0xD800, 0xDC80, u'.'};

class Random
{
public:
    explicit Random(unsigned seed) : m_engine(seed) {}

    size_t Below(size_t bound)
    {
        return std::uniform_int_distribution<size_t>(0, bound - 1)(m_engine);
    }
    bool OneIn(size_t n) { return Below(n) == 0; }

    // A text over the first `letters` characters of the alphabet.
    std::u16string Text(size_t maxLength, size_t letters = std::size(kAlphabet))
    {
        std::u16string text(Below(maxLength + 1), u'a');
        for (char16_t& ch : text)
        {
            ch = kAlphabet[Below(letters)];
        }
        return text;
    }

    // File bytes: lines of random length (some far past a piece), with LF, CR LF or a lone CR
    // between them, and the bytes of a few texts sprinkled in.
    std::string Bytes(size_t maxLines, const std::string& sprinkle)
    {
        std::string bytes;
        const size_t lines = Below(maxLines + 1);
        for (size_t line = 0; line < lines; ++line)
        {
            // Now and then a line ends right at a piece's limit, where a CR LF may straddle it.
            const size_t length = OneIn(4)   ? Below(1600)
                                  : OneIn(3) ? 508 + Below(6) + (OneIn(2) ? 511 : 0)
                                             : Below(40);
            for (size_t i = 0; i < length; ++i)
            {
                if (!sprinkle.empty() && OneIn(12))
                {
                    bytes += sprinkle;
                }
                else
                {
                    const char16_t ch = kAlphabet[Below(7)]; // no line end inside a line
                    bytes += OneIn(20) ? static_cast<char>(Below(256)) : static_cast<char>(ch);
                }
            }
            switch (Below(4))
            {
            case 0:
                bytes += "\r\n";
                break;
            case 1:
                bytes += '\r';
                break;
            default:
                bytes += '\n';
                break;
            }
        }
        if (OneIn(3) && !bytes.empty())
        {
            bytes.pop_back(); // the last line without its line end, or a CR without its LF
        }
        return bytes;
    }

private:
    std::mt19937 m_engine;
};

std::string Shown(const std::u16string& text)
{
    std::string out = "\"";
    for (char16_t ch : text)
    {
        if (ch >= 0x20 && ch < 0x7F && ch != u'"' && ch != u'\\')
        {
            out += static_cast<char>(ch);
        }
        else
        {
            char code[12];
            std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(ch));
            out += code;
        }
    }
    return out + "\"";
}

std::string Shown(const std::string& bytes)
{
    return Shown(reference::Widen(bytes));
}

const reference::Options kAllOptions[] = {
    {false, false}, {true, false}, {false, true}, {true, true}};

std::string OptionsName(reference::Options options)
{
    return std::string(options.ignoreCase ? "ignore-case" : "match-case") +
           (options.wholeMatch ? " whole" : "");
}

LineEnds EngineMode(reference::LineEnds mode)
{
    return mode == reference::LineEnds::Keep ? LineEnds::Keep : LineEnds::Crlf;
}

const reference::LineEnds kModes[] = {reference::LineEnds::Keep, reference::LineEnds::Crlf};

TEST(ReferenceDiff, MatchTextAndReplaceAll)
{
    Random random(Seed());
    const int cases = 4000 * Rounds();
    for (int i = 0; i < cases; ++i)
    {
        // Few letters make occurrences and endless loops frequent; the whole alphabet the rest.
        const size_t letters = random.OneIn(2) ? 3 : std::size(kAlphabet);
        const std::u16string text = random.Text(14, letters);
        const std::u16string oldText = random.Text(3, letters);
        const std::u16string newText = random.Text(5, letters);
        for (reference::Options options : kAllOptions)
        {
            SCOPED_TRACE("seed " + std::to_string(Seed()) + " case " + std::to_string(i) + ", " +
                         OptionsName(options) + ": text " + Shown(text) + " old " + Shown(oldText) +
                         " new " + Shown(newText));
            ASSERT_EQ(
                MatchText(CString(text), CString(oldText), options.ignoreCase, options.wholeMatch),
                reference::Match(text, oldText, options));
            ASSERT_EQ(ReplaceAll(CString(text), CString(oldText), CString(newText),
                                 options.ignoreCase, options.wholeMatch)
                          .Str(),
                      reference::Replace(text, oldText, newText, options));
        }
    }
}

TEST(ReferenceDiff, ByteForms)
{
    Random random(Seed() + 1);
    const int cases = 4000 * Rounds();
    std::string out;
    for (int i = 0; i < cases; ++i)
    {
        const size_t letters = random.OneIn(2) ? 3 : 12;
        const std::string text = reference::Narrow(random.Text(14, letters));
        const std::string oldText = reference::Narrow(random.Text(3, letters));
        const std::string newText = reference::Narrow(random.Text(5, letters));
        for (reference::Options options : kAllOptions)
        {
            SCOPED_TRACE("seed " + std::to_string(Seed() + 1) + " case " + std::to_string(i) +
                         ", " + OptionsName(options) + ": text " + Shown(text) + " old " +
                         Shown(oldText) + " new " + Shown(newText));
            ASSERT_EQ(MatchBytes(text, oldText, options.ignoreCase, options.wholeMatch),
                      reference::MatchBytes(text, oldText, options));
            ReplaceBytes(text, oldText, newText, options.ignoreCase, options.wholeMatch, out);
            ASSERT_EQ(Shown(out), Shown(reference::ReplaceBytes(text, oldText, newText, options)));
        }
    }
}

TEST(ReferenceDiff, TextsInFileBytes)
{
    Random random(Seed() + 2);
    for (int i = 0; i < 2000 * Rounds(); ++i)
    {
        const std::u16string text = random.Text(6);
        SCOPED_TRACE(Shown(text));
        std::string engineBytes;
        std::string referenceBytes;
        const bool inBytes = reference::OldBytes(text, referenceBytes);
        ASSERT_EQ(OldTextBytes(CString(text), engineBytes), inBytes);
        if (inBytes)
        {
            ASSERT_EQ(Shown(engineBytes), Shown(referenceBytes));
        }
        ASSERT_EQ(Shown(NewTextBytes(CString(text))), Shown(reference::NewBytes(text)));
    }
}

// Works in a fresh temporary folder, which is the working folder while a test runs.
class ReferenceDiffFiles : public engine_testing::InTempFolder
{
};

TEST_F(ReferenceDiffFiles, PieceReader)
{
    Random random(Seed() + 3);
    for (int i = 0; i < 300 * Rounds(); ++i)
    {
        const std::string bytes = random.Bytes(random.OneIn(10) ? 200 : 12, "");
        WriteFileBytes(m_temp / "in.txt", bytes);
        for (reference::LineEnds mode : kModes)
        {
            SCOPED_TRACE("seed " + std::to_string(Seed() + 3) + " case " + std::to_string(i) +
                         (mode == reference::LineEnds::Keep ? " keep" : " crlf"));
            os::File file;
            ASSERT_TRUE(os::OpenForReading(u"in.txt", file));
            PieceReader reader(file, EngineMode(mode));
            std::vector<std::string> pieces;
            std::string_view piece;
            while (reader.Next(piece))
            {
                pieces.emplace_back(piece);
            }
            ASSERT_FALSE(reader.Failed());
            const std::vector<std::string> expected = reference::Pieces(bytes, mode);
            ASSERT_EQ(pieces.size(), expected.size());
            for (size_t p = 0; p < pieces.size(); ++p)
            {
                ASSERT_EQ(Shown(pieces[p]), Shown(expected[p])) << "piece " << p;
            }
        }
    }
}

TEST_F(ReferenceDiffFiles, PieceWriter)
{
    Random random(Seed() + 4);
    for (int i = 0; i < 300 * Rounds(); ++i)
    {
        // Enough pieces now and then to pass the writer's buffer several times.
        const std::string bytes = random.Bytes(random.OneIn(10) ? 400 : 12, "");
        for (reference::LineEnds mode : kModes)
        {
            SCOPED_TRACE("seed " + std::to_string(Seed() + 4) + " case " + std::to_string(i) +
                         (mode == reference::LineEnds::Keep ? " keep" : " crlf"));
            const std::vector<std::string> pieces = reference::Pieces(bytes, mode);
            {
                os::File file;
                CString name;
                ASSERT_TRUE(os::CreateTempFile(u"out.tmp", file, name));
                ASSERT_TRUE(name == u"out.tmp");
                PieceWriter writer(&file, EngineMode(mode));
                for (const std::string& piece : pieces)
                {
                    ASSERT_TRUE(writer.Write(piece));
                }
                ASSERT_TRUE(writer.Flush());
                ASSERT_TRUE(file.Close());
            }
            const std::string written = ReadFileBytes(m_temp / "out.tmp");
            ASSERT_TRUE(os::RemoveFile(u"out.tmp"));
            ASSERT_EQ(written.size(), reference::Written(pieces, mode).size());
            ASSERT_TRUE(written == reference::Written(pieces, mode));
            if (mode == reference::LineEnds::Keep)
            {
                ASSERT_TRUE(written == bytes); // every byte comes back
            }
        }
    }
}

class Recorder : public RenameObserver
{
public:
    void ShowMessage(const CString& text) override { messages.push_back(text.ToUtf8()); }
    void OnContentRewritten(const CString&) override { ++rewritten; }

    std::vector<std::string> messages;
    int rewritten = 0;
};

TEST_F(ReferenceDiffFiles, ContentStepOnWholeFiles)
{
    Random random(Seed() + 5);
    for (int i = 0; i < 400 * Rounds(); ++i)
    {
        const size_t letters = random.OneIn(2) ? 4 : 12;
        std::u16string oldText = random.Text(3, letters);
        if (oldText.empty())
        {
            oldText.push_back(u'a'); // an old text is never empty
        }
        const std::u16string newText = random.Text(5, letters);
        std::string oldBytes;
        const std::string sprinkle =
            reference::OldBytes(oldText, oldBytes) && random.OneIn(2) ? oldBytes : "xA";
        const std::string bytes = random.Bytes(random.OneIn(10) ? 100 : 8, sprinkle);
        for (reference::LineEnds mode : kModes)
        {
            for (reference::Options options : kAllOptions)
            {
                SCOPED_TRACE("seed " + std::to_string(Seed() + 5) + " case " + std::to_string(i) +
                             (mode == reference::LineEnds::Keep ? " keep " : " crlf ") +
                             OptionsName(options) + ": old " + Shown(oldText) + " new " +
                             Shown(newText) + " content " + Shown(bytes.substr(0, 200)));
                WriteFileBytes(m_temp / "f.cpp", bytes);
                RunSettings settings;
                settings.options.m_bIgnoreCase = options.ignoreCase;
                settings.options.m_bWholeMatch = options.wholeMatch;
                settings.lineEnds = EngineMode(mode);
                Recorder recorder;
                RenameEngine engine(settings, recorder);
                engine.ProcessContent(u"f.cpp", CString(oldText), CString(newText));
                const reference::Rewrite expected =
                    reference::RewriteContent(bytes, oldText, newText, options, mode);
                ASSERT_TRUE(recorder.messages.empty()) << recorder.messages[0];
                ASSERT_EQ(recorder.rewritten, expected.rewritten ? 1 : 0);
                const std::string after = ReadFileBytes(m_temp / "f.cpp");
                ASSERT_EQ(after.size(), expected.bytes.size());
                ASSERT_TRUE(after == expected.bytes);
                std::vector<os::FolderEntry> entries;
                ASSERT_TRUE(os::ListWorkingFolder(entries));
                ASSERT_EQ(entries.size(), 1u) << "a temporary file was left";
            }
        }
    }
}

} // namespace
