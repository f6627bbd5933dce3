// The engine against the plain reference on random inputs: MatchText, ReplaceAll, their byte
// and code-unit forms, the texts in each encoding, the piece reader and writer on real files
// (bytes and UTF-16 in both byte orders), and the content step on whole files in every encoding.
//
// Run it alone with
//     build/native/tests/reference/reference_diff_test
// QUORVEL_REFERENCE_ROUNDS=N multiplies the number of cases (default 1), and
// QUORVEL_REFERENCE_SEED=S picks another seed (default fixed; a failure names its seed).
#include "engine/content/content.h"
#include "engine/text/content_texts.h"
#include "engine/content/extensions.h"
#include "engine/text/match.h"
#include "engine/walk/rename_engine.h"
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

// Few characters, word units and others, so whole words start and end in every way: letters in
// both cases, the underscore, a digit, a letter beyond ASCII, a full stop and a backslash.
constexpr char16_t kWordEdges[] = {u'a', u'A', u'_', u'1', 0xE9, u'.', u'\\'};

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

    // A text over the characters of kWordEdges.
    std::u16string WordEdgesText(size_t maxLength)
    {
        std::u16string text(Below(maxLength + 1), u'a');
        for (char16_t& ch : text)
        {
            ch = kWordEdges[Below(std::size(kWordEdges))];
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
                    // No line end inside a line; now and then a character that ends a word.
                    const char16_t ch = OneIn(8) ? u" ._\\"[Below(4)] : kAlphabet[Below(7)];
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

    // UTF-16 code units: lines as for Bytes, made of letters, surrogate pairs, lone halves of
    // them, units whose bytes are CR or LF (0x0D0A, 0x0A0D) and a few texts sprinkled in; now
    // and then a line puts a surrogate pair or a CR LF across a piece's limit.
    std::u16string Units(size_t maxLines, const std::u16string& sprinkle)
    {
        static constexpr char16_t kUnits[] = {u'a',   u'A',   u'b',   0xE9,   0x41F,  0xD83D,
                                              0xDE00, 0xDBFF, 0xDC00, 0x0D0A, 0x0A0D, 0x0D00,
                                              0x000D, 0xFEFF, 0xFFFE, u'x'};
        std::u16string units;
        const size_t lines = Below(maxLines + 1);
        for (size_t line = 0; line < lines; ++line)
        {
            const size_t length = OneIn(4)   ? Below(1600)
                                  : OneIn(3) ? 508 + Below(6) + (OneIn(2) ? 511 : 0)
                                             : Below(40);
            for (size_t i = 0; i < length; ++i)
            {
                if (!sprinkle.empty() && OneIn(12))
                {
                    units += sprinkle;
                }
                else if (OneIn(6))
                {
                    units += u"\U0001F600"; // a pair
                }
                else
                {
                    units += kUnits[Below(std::size(kUnits))];
                }
            }
            switch (Below(4))
            {
            case 0:
                units += u"\r\n";
                break;
            case 1:
                units += u'\r';
                break;
            default:
                units += u'\n';
                break;
            }
        }
        if (OneIn(3) && !units.empty())
        {
            units.pop_back();
        }
        return units;
    }

    // A file's bytes in a random encoding: UTF-16 LE or BE with its signature (now and then an
    // odd last byte), UTF-8 with or without one, or single bytes.
    std::string File(size_t maxLines, const std::u16string& sprinkle)
    {
        switch (Below(6))
        {
        case 0:
        case 1: {
            const bool big = OneIn(2);
            std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
            for (char16_t unit : Units(maxLines, sprinkle))
            {
                const char high = static_cast<char>(unit >> 8);
                const char low = static_cast<char>(unit & 0xFF);
                bytes += big ? high : low;
                bytes += big ? low : high;
            }
            if (OneIn(5))
            {
                bytes += 'Z';
            }
            return bytes;
        }
        case 2:
        case 3: {
            // Valid UTF-8 from the units, with their lone halves left out.
            std::u16string text;
            const std::u16string units = Units(maxLines, sprinkle);
            for (size_t i = 0; i < units.size(); ++i)
            {
                const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
                const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
                if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                    units[i + 1] <= 0xDFFF)
                {
                    text += units.substr(i++, 2);
                }
                else if (!high && !low)
                {
                    text += units[i];
                }
            }
            std::string bytes;
            reference::Utf8(text, bytes);
            return (OneIn(2) ? "\xEF\xBB\xBF" : "") + bytes;
        }
        default: {
            std::string sprinkled;
            return Bytes(maxLines, reference::Latin1(sprinkle, sprinkled) ? sprinkled : "xA");
        }
        }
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

// Keep-case ignores case whatever the flag says; the engine must agree on both.
const reference::Options kAllOptions[] = {{false, false}, {true, false},       {false, true},
                                          {true, true},   {true, false, true}, {false, true, true}};

std::string OptionsName(reference::Options options)
{
    return std::string(options.ignoreCase ? "ignore-case" : "match-case") +
           (options.wholeMatch ? " whole" : "") + (options.keepCase ? " keep-case" : "");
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
        // Few letters make occurrences and endless loops frequent, word edges whole words; the
        // whole alphabet the rest.
        const size_t kind = random.Below(3);
        const size_t letters = kind == 0 ? 3 : std::size(kAlphabet);
        const auto make = [&](size_t length) {
            return kind == 2 ? random.WordEdgesText(length) : random.Text(length, letters);
        };
        const std::u16string text = make(14);
        const std::u16string oldText = make(3);
        const std::u16string newText = make(5);
        for (reference::Options options : kAllOptions)
        {
            SCOPED_TRACE("seed " + std::to_string(Seed()) + " case " + std::to_string(i) + ", " +
                         OptionsName(options) + ": text " + Shown(text) + " old " + Shown(oldText) +
                         " new " + Shown(newText));
            ASSERT_EQ(MatchText(CString(text), CString(oldText),
                                options.ignoreCase || options.keepCase, options.wholeMatch),
                      reference::Match(text, oldText, options));
            ASSERT_EQ(ReplaceAll(CString(text), CString(oldText), CString(newText),
                                 options.ignoreCase, options.wholeMatch, options.keepCase)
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
        const size_t kind = random.Below(3);
        const size_t letters = kind == 0 ? 3 : 12;
        const auto make = [&](size_t length) {
            return reference::Narrow(kind == 2 ? random.WordEdgesText(length)
                                               : random.Text(length, letters));
        };
        const std::string text = make(14);
        const std::string oldText = make(3);
        const std::string newText = make(5);
        for (reference::Options options : kAllOptions)
        {
            SCOPED_TRACE("seed " + std::to_string(Seed() + 1) + " case " + std::to_string(i) +
                         ", " + OptionsName(options) + ": text " + Shown(text) + " old " +
                         Shown(oldText) + " new " + Shown(newText));
            ASSERT_EQ(MatchBytes(text, oldText, options.ignoreCase || options.keepCase,
                                 options.wholeMatch),
                      reference::MatchBytes(text, oldText, options));
            ReplaceBytes(text, oldText, newText, options.ignoreCase, options.wholeMatch, out,
                         options.keepCase);
            ASSERT_EQ(Shown(out), Shown(reference::ReplaceBytes(text, oldText, newText, options)));
        }
    }
}

TEST(ReferenceDiff, CodeUnitForms)
{
    Random random(Seed() + 6);
    const int cases = 4000 * Rounds();
    std::u16string out;
    for (int i = 0; i < cases; ++i)
    {
        const size_t kind = random.Below(3);
        const size_t letters = kind == 0 ? 3 : std::size(kAlphabet);
        const auto make = [&](size_t length) {
            return kind == 2 ? random.WordEdgesText(length) : random.Text(length, letters);
        };
        const std::u16string text = make(14);
        const std::u16string oldText = make(3);
        const std::u16string newText = make(5);
        for (reference::Options options : kAllOptions)
        {
            SCOPED_TRACE("seed " + std::to_string(Seed() + 6) + " case " + std::to_string(i) +
                         ", " + OptionsName(options) + ": text " + Shown(text) + " old " +
                         Shown(oldText) + " new " + Shown(newText));
            ASSERT_EQ(MatchContent<char16_t>(text, oldText, options.ignoreCase || options.keepCase,
                                             options.wholeMatch),
                      reference::Match(text, oldText, options));
            ReplaceContent<char16_t>(text, oldText, newText, options.ignoreCase, options.wholeMatch,
                                     out, options.keepCase);
            ASSERT_EQ(Shown(out), Shown(reference::Replace(text, oldText, newText, options)));
        }
    }
}

// The texts as files of each encoding hold them, with Latin-1 as the ANSI code page.
TEST(ReferenceDiff, TextsInEachEncoding)
{
    Random random(Seed() + 2);
    for (int i = 0; i < 2000 * Rounds(); ++i)
    {
        const std::u16string oldText = random.Text(6);
        const std::u16string newText = random.Text(6);
        SCOPED_TRACE(Shown(oldText) + " " + Shown(newText));
        const ContentTexts texts(CString(oldText), CString(newText), 28591);
        std::string bytes;
        const struct
        {
            TextEncoding encoding;
            bool (*form)(const std::u16string&, std::string&);
        } forms[] = {{TextEncoding::Utf8, reference::Utf8},
                     {TextEncoding::SingleByte, reference::Latin1}};
        for (const auto& form : forms)
        {
            const TextsInEncoding<char>& inFile = texts.Bytes(form.encoding);
            ASSERT_EQ(inFile.oldOccurs, form.form(oldText, bytes));
            if (inFile.oldOccurs)
            {
                ASSERT_EQ(Shown(inFile.oldText), Shown(bytes));
            }
            ASSERT_EQ(inFile.newWritable, form.form(newText, bytes));
            if (inFile.newWritable)
            {
                ASSERT_EQ(Shown(inFile.newText), Shown(bytes));
            }
        }
        ASSERT_TRUE(texts.Units().oldOccurs && texts.Units().newWritable);
        ASSERT_TRUE(texts.Units().oldText == oldText && texts.Units().newText == newText);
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

std::string Utf16File(const std::u16string& units, bool big, const std::string& oddByte)
{
    std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : units)
    {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += big ? high : low;
        bytes += big ? low : high;
    }
    return bytes + oddByte;
}

// UTF-16 files of both byte orders: the reader, going on from the first block after the
// signature, gives the reference's pieces (surrogate pairs never split) and the odd last byte;
// the writer gives back the reference's bytes, and in Keep mode every byte of the file.
TEST_F(ReferenceDiffFiles, Utf16PieceReaderAndWriter)
{
    Random random(Seed() + 7);
    for (int i = 0; i < 300 * Rounds(); ++i)
    {
        const std::u16string units = random.Units(random.OneIn(10) ? 200 : 12, u"");
        const std::string oddByte = random.OneIn(4) ? "\x7F" : "";
        for (bool big : {false, true})
        {
            const std::string bytes = Utf16File(units, big, oddByte);
            WriteFileBytes(m_temp / "in.rc", bytes);
            const ByteOrder order = big ? ByteOrder::Big : ByteOrder::Little;
            for (reference::LineEnds mode : kModes)
            {
                SCOPED_TRACE("seed " + std::to_string(Seed() + 7) + " case " + std::to_string(i) +
                             (big ? " be" : " le") +
                             (mode == reference::LineEnds::Keep ? " keep" : " crlf"));
                os::File file;
                ASSERT_TRUE(os::OpenForReading(u"in.rc", file));
                FileStart start;
                start.Read(file);
                BasicPieceReader<char16_t> reader(file, EngineMode(mode), std::move(start), 2,
                                                  order);
                std::vector<std::u16string> pieces;
                std::u16string_view piece;
                while (i % 2 ? reader.Next(piece) : reader.NextRun(piece))
                {
                    for (std::u16string_view rest = piece; !rest.empty();)
                    {
                        const size_t length = PieceLength<char16_t>(rest);
                        pieces.emplace_back(rest.substr(0, length));
                        rest.remove_prefix(length);
                    }
                }
                ASSERT_FALSE(reader.Failed());
                EXPECT_EQ(std::string(reader.OddByte()), oddByte);
                const std::vector<std::u16string> expected = reference::Pieces(units, mode);
                ASSERT_EQ(pieces.size(), expected.size());
                for (size_t p = 0; p < pieces.size(); ++p)
                {
                    ASSERT_EQ(Shown(pieces[p]), Shown(expected[p])) << "piece " << p;
                }

                {
                    os::File out;
                    CString name;
                    ASSERT_TRUE(os::CreateTempFile(u"out.tmp", out, name));
                    BasicPieceWriter<char16_t> writer(&out, EngineMode(mode), order);
                    ASSERT_TRUE(writer.WriteBytes(bytes.substr(0, 2)));
                    for (const std::u16string& p : pieces)
                    {
                        ASSERT_TRUE(writer.Write(p));
                    }
                    ASSERT_TRUE(writer.WriteBytes(reader.OddByte()));
                    ASSERT_TRUE(writer.Flush());
                    ASSERT_TRUE(out.Close());
                }
                const std::string written = ReadFileBytes(m_temp / "out.tmp");
                ASSERT_TRUE(os::RemoveFile(u"out.tmp"));
                ASSERT_TRUE(written == Utf16File(reference::Written(expected, mode), big, oddByte));
                if (mode == reference::LineEnds::Keep)
                {
                    ASSERT_TRUE(written == bytes);
                }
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

// Files in every encoding (UTF-16 LE and BE, UTF-8 with and without a signature, single
// bytes), texts of every kind; Latin-1 is the ANSI code page on every system here.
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
        const std::u16string sprinkle = random.OneIn(2) ? oldText : u"xA";
        const std::string bytes = random.File(random.OneIn(10) ? 100 : 8, sprinkle);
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
                settings.options.m_bKeepCase = options.keepCase;
                settings.lineEnds = EngineMode(mode);
                settings.codePage = 28591;
                Recorder recorder;
                RenameEngine engine(settings, recorder);
                engine.ProcessContent(u"f.cpp", CString(oldText), CString(newText));
                const reference::Rewrite expected =
                    reference::RewriteContent(bytes, oldText, newText, options, mode);
                if (expected.failed)
                {
                    ASSERT_EQ(recorder.messages, std::vector<std::string>{"Can't write\nf.cpp"});
                }
                else
                {
                    ASSERT_TRUE(recorder.messages.empty()) << recorder.messages[0];
                }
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
