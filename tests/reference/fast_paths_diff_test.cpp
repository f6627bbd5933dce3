// The engine's fast paths against the plain reference: the byte and code-unit searches on texts
// long enough for their 16-bytes-at-a-time loops, runs of pieces over files that cross the read
// buffer many times, and the content step on such files, in single bytes and in UTF-16. Inputs lean
// on the corners of each fast path: bytes next to the letters (@ [ ` {), letters with the case bit
// in high bytes (0xC1, 0xE1), code units whose low byte is a letter (0x0141, 0x4161), surrogate
// pairs at piece limits, line ends at buffer and piece limits, and lines longer than the read
// buffer.
//
// QUORVEL_REFERENCE_ROUNDS=N multiplies the number of cases; QUORVEL_REFERENCE_SEED=S picks
// another seed.
#include "engine/content/content.h"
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

// An unset, empty, zero, negative or non-numeric variable gives 1, since atoi returns 0 for text
// it cannot read and the result is raised to at least 1. Each test multiplies its own base count
// by this: with 3, the byte search runs 60000 cases.
int Rounds()
{
    const char* value = std::getenv("QUORVEL_REFERENCE_ROUNDS");
    return value && *value ? std::max(1, std::atoi(value)) : 1;
}

// Each test adds its own offset, 0 to 5, so the tests draw from different sequences. The traces
// print the sum, but the variable takes the value without the offset: UnitSearchOnLongTexts adds
// 3, so a trace of 7154 there belongs to 7151 here.
unsigned Seed()
{
    const char* value = std::getenv("QUORVEL_REFERENCE_SEED");
    return value && *value ? static_cast<unsigned>(std::atoll(value)) : 7151;
}

// The order matters, because callers draw from the first n entries: 4 gives only a, b, A and B, 6
// gives only letters, and 11 stops just before the line ends. A new entry in the middle shifts all
// three limits.
constexpr char kBytes[] = {'a', 'b', 'A', 'B',  'z',  'Z',  '@',    '[',
                           '`', '{', '_', '\n', '\r', '\0', '\xC1', '\xE1'};
// Ordered like kBytes: the first 4 are a, b, A and B, and the first 6 are letters. 0x0D0A and
// 0x0A0D are made of the bytes of CR and LF but are no line ends as units, so they stand among the
// first 16. The surrogate halves are drawn one by one and can end up alone or in a pair.
constexpr char16_t kUnits[] = {u'a',   u'b',   u'A',  u'B',   u'z',   u'Z',   u'@',
                               u'[',   u'`',   u'{',  0x0141, 0x4161, 0xD83D, 0xDE00,
                               0x0D0A, 0x0A0D, u'\n', u'\r',  0,      0xE1};
constexpr size_t kUnitsInLines = 16; // the first 16 units hold no line end

// The source of all inputs of a test. mt19937 gives the same numbers for the same seed, and each
// draw moves the generator on, so adding, removing or reordering a draw changes every case that
// follows it for a given seed.
class Random
{
public:
    explicit Random(unsigned seed) : m_engine(seed) {}

    // A number from 0 to n - 1. Zero is answered without a draw, which also avoids a remainder by
    // zero.
    size_t Below(size_t n) { return n == 0 ? 0 : m_engine() % n; }
    bool OneIn(size_t n) { return Below(n) == 0; }

    // The length is drawn from 0 to maxLength, both included, so the result can be empty and
    // callers that need a pattern must replace it. `letters` may not exceed the size of kBytes, as
    // it bounds the index.
    std::string Text(size_t maxLength, size_t letters)
    {
        std::string text(Below(maxLength + 1), 'a');
        for (char& ch : text)
        {
            ch = kBytes[Below(letters)];
        }
        return text;
    }

    // A file of about `size` bytes: mostly short lines, some at a piece's limit, some longer
    // than the read buffer; the pattern sprinkled in, in random letter case.
    std::string File(size_t size, const std::string& pattern)
    {
        std::string bytes;
        while (bytes.size() < size)
        {
            // One line in 40 aims at 60000 to 139999 bytes. A third of the others aim at 505 to
            // 516, or at 1016 to 1027 when 511 is added, so that they end on either side of a
            // limit. The rest have 0 to 59, and an empty line can put a line end right behind the
            // lone CR of the line before.
            const size_t length = OneIn(40)  ? 60000 + Below(80000)
                                  : OneIn(3) ? 505 + Below(12) + (OneIn(3) ? 511 : 0)
                                             : Below(60);
            for (size_t i = 0; i < length; ++i)
            {
                // The pattern goes in as a whole even when less than its length is left, so
                // `length` is a target and not an exact size.
                if (!pattern.empty() && OneIn(25))
                {
                    for (char ch : pattern)
                    {
                        // Only small letters are turned, by the ASCII distance of 32: 'a' (97)
                        // becomes 'A' (65) half of the time. Capitals and other bytes of the
                        // pattern stay, so a search that minds case finds some of the copies and
                        // misses others.
                        bytes +=
                            ch >= 'a' && ch <= 'z' && OneIn(2) ? static_cast<char>(ch - 32) : ch;
                    }
                    i += pattern.size();
                }
                else
                {
                    bytes += kBytes[Below(11)]; // no line end inside a line
                }
            }
            // Half of the lines end in CR LF, one in eight in a lone CR and the rest in LF. A lone
            // CR does not end a line for the reference, so the next line's bytes continue the same
            // piece.
            bytes += OneIn(2) ? "\r\n" : OneIn(4) ? "\r" : "\n";
        }
        return bytes;
    }

    // Text's counterpart for code units: the length runs from 0 to maxLength, and `letters` may
    // not exceed the size of kUnits.
    std::u16string Units(size_t maxLength, size_t letters)
    {
        std::u16string text(Below(maxLength + 1), u'a');
        for (char16_t& unit : text)
        {
            unit = kUnits[Below(letters)];
        }
        return text;
    }

    // A UTF-16 file's units, as File's bytes: some lines longer than the read buffer, surrogate
    // pairs now and then (some right at a piece's limit), the pattern sprinkled in.
    std::u16string UnitsFile(size_t size, const std::u16string& pattern)
    {
        std::u16string units;
        while (units.size() < size)
        {
            // The same mix of lengths as in File, counted in units: the long lines aim at 30000 to
            // 79999 units, which is twice as many bytes.
            const size_t length = OneIn(40)  ? 30000 + Below(50000)
                                  : OneIn(3) ? 505 + Below(12) + (OneIn(3) ? 511 : 0)
                                             : Below(60);
            const size_t lineStart = units.size();
            for (size_t i = 0; i < length; ++i)
            {
                // Counted from the units written, not from `i`, because a sprinkled pattern moves
                // the two apart.
                const size_t column = units.size() - lineStart;
                if (!pattern.empty() && OneIn(25))
                {
                    for (char16_t unit : pattern)
                    {
                        units += unit >= u'a' && unit <= u'z' && OneIn(2)
                                     ? static_cast<char16_t>(unit - 32)
                                     : unit;
                    }
                    i += pattern.size();
                }
                else if (column % kMaxPieceLength == kMaxPieceLength - 1 || OneIn(30))
                {
                    // One character in two units, 0xD83D and 0xDE00. When the line starts a piece
                    // and this column is the piece's last, the first half would fill the piece and
                    // the second would fall into the next one, which the cutting rule has to
                    // prevent.
                    units += u"\U0001F600";
                    // The pair took two units, and the loop's own step counts only one of them.
                    ++i;
                }
                else
                {
                    // Drawing past the first 16 units would put line ends inside a line and undo
                    // the lengths chosen above.
                    units += kUnits[Below(kUnitsInLines)];
                }
            }
            units += OneIn(2) ? u"\r\n" : OneIn(4) ? u"\r" : u"\n";
        }
        return units;
    }

private:
    std::mt19937 m_engine;
};

// Puts the byte-order mark first and then each unit in the chosen order: 0x0141 becomes 01 41 in a
// big-endian file and 41 01 in a little-endian one. Readers of the result have to skip two bytes
// to get back to `units`.
std::string Utf16File(const std::u16string& units, bool big)
{
    std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : units)
    {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += big ? high : low;
        bytes += big ? low : high;
    }
    return bytes;
}

std::string Shown(const std::u16string& units)
{
    std::string out;
    for (char16_t unit : units)
    {
        if (unit >= 0x20 && unit < 0x7F)
        {
            out += static_cast<char>(unit);
        }
        else
        {
            char code[12];
            std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(unit));
            out += code;
        }
    }
    return out;
}

// The byte form of the same, with escapes such as \xC1. The loop variable is unsigned because a
// negative char would be widened with its sign and printed as FFFFFFC1, too long for the buffer.
std::string Shown(const std::string& bytes)
{
    std::string out;
    for (unsigned char ch : bytes)
    {
        if (ch >= 0x20 && ch < 0x7F)
        {
            out += static_cast<char>(ch);
        }
        else
        {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", ch);
            out += code;
        }
    }
    return out;
}

// The reference has its own enum of the same name, so the engine's must be chosen by hand. Every
// mode but Keep maps to Crlf; a further mode in the reference would need its own case here.
LineEnds EngineMode(reference::LineEnds mode)
{
    return mode == reference::LineEnds::Keep ? LineEnds::Keep : LineEnds::Crlf;
}

const reference::LineEnds kModes[] = {reference::LineEnds::Keep, reference::LineEnds::Crlf};

// Compares FindBytes and MatchBytes with the reference, with and without case, from a random start
// in the text.
TEST(FastPathsDiff, ByteSearchOnLongTexts)
{
    Random random(Seed());
    for (int i = 0; i < 20000 * Rounds(); ++i)
    {
        // Half of the cases use only a, b, A and B, which makes matches and near misses frequent;
        // the other half uses all of kBytes and brings in the bytes next to the letters and the
        // high ones.
        const size_t letters = random.OneIn(2) ? 4 : std::size(kBytes);
        const std::string text = random.Text(random.OneIn(4) ? 700 : 90, letters);
        std::string pattern = random.Text(random.OneIn(3) ? 20 : 4, letters);
        if (pattern.empty())
        {
            pattern = "a";
        }
        // From 0 to one past the text's length, so the search is also started exactly at the end
        // and beyond it.
        const size_t from = random.Below(text.size() + 2);
        for (int ignoreCase = 0; ignoreCase < 2; ++ignoreCase)
        {
            SCOPED_TRACE("seed " + std::to_string(Seed()) + " case " + std::to_string(i) +
                         " ignore case " + std::to_string(ignoreCase) + " from " +
                         std::to_string(from) + ": pattern " + Shown(pattern) + " text " +
                         Shown(text));
            size_t expected = std::string::npos;
            // substr throws for a start beyond the end, and there the expected answer is npos
            // anyway.
            if (from <= text.size())
            {
                const int found =
                    reference::MatchBytes(text.substr(from), pattern, {ignoreCase != 0, false});
                // The reference counts from the start of the cut text, so `from` is added back:
                // found at 2 with `from` at 5 is position 7 in the whole text.
                expected = found < 0 ? std::string::npos : from + static_cast<size_t>(found);
            }
            ASSERT_EQ(FindBytes(text, pattern, from, ignoreCase), expected);
            ASSERT_EQ(MatchBytes(text, pattern, ignoreCase, 0),
                      reference::MatchBytes(text, pattern, {ignoreCase != 0, false}));
        }
    }
}

// The same comparison for code units. The reference folds only A to Z, so 0x0141 and 0x4161, whose
// low bytes are 'A' and 'a', may match nothing but themselves; a search that looked at low bytes
// would fail here.
TEST(FastPathsDiff, UnitSearchOnLongTexts)
{
    Random random(Seed() + 3);
    for (int i = 0; i < 20000 * Rounds(); ++i)
    {
        const size_t letters = random.OneIn(2) ? 4 : std::size(kUnits);
        const std::u16string text = random.Units(random.OneIn(4) ? 700 : 90, letters);
        std::u16string pattern = random.Units(random.OneIn(3) ? 20 : 4, letters);
        if (pattern.empty())
        {
            pattern.assign(1, u'a');
        }
        const size_t from = random.Below(text.size() + 2);
        for (int ignoreCase = 0; ignoreCase < 2; ++ignoreCase)
        {
            SCOPED_TRACE("seed " + std::to_string(Seed() + 3) + " case " + std::to_string(i) +
                         " ignore case " + std::to_string(ignoreCase) + " from " +
                         std::to_string(from) + ": pattern " + Shown(pattern) + " text " +
                         Shown(text));
            size_t expected = std::u16string::npos;
            // As in the byte test: substr may not start beyond the end, and the position found is
            // moved back by `from`.
            if (from <= text.size())
            {
                const int found =
                    reference::Match(text.substr(from), pattern, {ignoreCase != 0, false});
                expected = found < 0 ? std::u16string::npos : from + static_cast<size_t>(found);
            }
            ASSERT_EQ(FindContent<char16_t>(text, pattern, from, ignoreCase), expected);
        }
    }
}

// Works in a fresh temporary folder, which is the working folder while a test runs.
class FastPathsDiffFiles : public engine_testing::InTempFolder
{
};

// Runs, cut into pieces, are exactly the reference's pieces; so are the pieces of Next, also
// when the two calls take turns.
TEST_F(FastPathsDiffFiles, RunsAndPiecesOfLargeFiles)
{
    Random random(Seed() + 1);
    for (int i = 0; i < 12 * Rounds(); ++i)
    {
        const std::string bytes = random.File(random.Below(400000), "");
        WriteFileBytes(m_temp / "in.txt", bytes);
        for (reference::LineEnds mode : kModes)
        {
            const std::vector<std::string> expected = reference::Pieces(bytes, mode);
            // The first pass takes runs only; the second chooses between Next and NextRun by a
            // draw on each turn, so each has to go on exactly where the other stopped.
            for (int mix = 0; mix < 2; ++mix)
            {
                SCOPED_TRACE("seed " + std::to_string(Seed() + 1) + " case " + std::to_string(i) +
                             (mode == reference::LineEnds::Keep ? " keep" : " crlf") +
                             (mix ? " mixed calls" : " runs"));
                os::File file;
                ASSERT_TRUE(os::OpenForReading(u"in.txt", file));
                PieceReader reader(file, EngineMode(mode));
                std::vector<std::string> pieces;
                std::string_view view;
                for (;;)
                {
                    if (mix && random.OneIn(2))
                    {
                        if (!reader.Next(view))
                        {
                            break;
                        }
                        // The bytes are copied into a string of their own, because `view` is
                        // handed to the reader again on the next turn.
                        pieces.emplace_back(view);
                        continue;
                    }
                    if (!reader.NextRun(view))
                    {
                        break;
                    }
                    ASSERT_FALSE(view.empty());
                    // A run holds one or more pieces end to end. Cutting off PieceLength bytes at
                    // a time must give the borders that the reference finds by walking the file
                    // byte by byte.
                    while (!view.empty())
                    {
                        const size_t length = PieceLength(view);
                        pieces.emplace_back(view.substr(0, length));
                        view.remove_prefix(length);
                    }
                }
                // Next and NextRun return false both at the end and on an error; this tells the
                // two apart before the pieces are compared.
                ASSERT_FALSE(reader.Failed());
                // The counts come first, so that the loop below can index both lists by the same
                // number.
                ASSERT_EQ(pieces.size(), expected.size());
                for (size_t p = 0; p < pieces.size(); ++p)
                {
                    ASSERT_TRUE(pieces[p] == expected[p])
                        << "piece " << p << ": " << Shown(pieces[p]) << " expected "
                        << Shown(expected[p]);
                }
            }
        }
    }
}

// UTF-16 files of both byte orders, read on from their first block: the reference's pieces,
// with lines longer than the buffer and surrogate pairs at piece limits.
TEST_F(FastPathsDiffFiles, RunsAndPiecesOfLargeUtf16Files)
{
    Random random(Seed() + 4);
    for (int i = 0; i < 8 * Rounds(); ++i)
    {
        const std::u16string units = random.UnitsFile(random.Below(300000), u"");
        const bool big = random.OneIn(2);
        WriteFileBytes(m_temp / "in.rc", Utf16File(units, big));
        for (reference::LineEnds mode : kModes)
        {
            SCOPED_TRACE("seed " + std::to_string(Seed() + 4) + " case " + std::to_string(i) +
                         (big ? " be" : " le") +
                         (mode == reference::LineEnds::Keep ? " keep" : " crlf"));
            const std::vector<std::u16string> expected = reference::Pieces(units, mode);
            os::File file;
            ASSERT_TRUE(os::OpenForReading(u"in.rc", file));
            // The first block is read before the reader exists and is then handed over to it. The
            // expected pieces come from `units`, which has no byte-order mark, so the reader has
            // to begin behind the two mark bytes that Utf16File wrote.
            FileStart start;
            start.Read(file);
            BasicPieceReader<char16_t> reader(file, EngineMode(mode), std::move(start), 2,
                                              big ? ByteOrder::Big : ByteOrder::Little);
            std::vector<std::u16string> pieces;
            std::u16string_view view;
            // Both calls go through the same cutting loop. A view from Next is already one piece,
            // so PieceLength must return its full length; a shorter answer would give one piece
            // too many and fail the count below.
            while (random.OneIn(2) ? reader.Next(view) : reader.NextRun(view))
            {
                ASSERT_FALSE(view.empty());
                while (!view.empty())
                {
                    const size_t length = PieceLength<char16_t>(view);
                    pieces.emplace_back(view.substr(0, length));
                    view.remove_prefix(length);
                }
            }
            ASSERT_FALSE(reader.Failed());
            ASSERT_EQ(pieces.size(), expected.size());
            for (size_t p = 0; p < pieces.size(); ++p)
            {
                ASSERT_TRUE(pieces[p] == expected[p]) << "piece " << p << ": " << Shown(pieces[p])
                                                      << " expected " << Shown(expected[p]);
            }
        }
    }
}

// Keeps what the engine reports during a run for comparison afterwards. Changes arrive as bytes or
// as code units, depending on `piece.utf16`, and go to separate lists, so a test can also check
// that the other list stayed empty. The text is copied, so the records do not depend on `piece`
// once the call has returned.
class Recorder : public RenameObserver
{
public:
    void ShowMessage(const CString& text) override { messages.push_back(text.ToUtf8()); }
    void OnContentRewritten(const CString&) override { ++rewritten; }
    void OnPieceChanged(const CString&, const ChangedPiece& piece) override
    {
        if (piece.utf16)
        {
            unitChanges.push_back(
                {piece.line, std::u16string(piece.beforeUnits), std::u16string(piece.afterUnits)});
        }
        else
        {
            changes.push_back({piece.line, std::string(piece.before), std::string(piece.after)});
        }
    }

    // One changed piece with the number of the line it starts in, counted from 1. Pieces of one
    // long line share a number.
    template <class Text> struct BasicChange
    {
        long long line;
        Text before;
        Text after;
    };
    using Change = BasicChange<std::string>;
    std::vector<BasicChange<std::u16string>> unitChanges;
    std::vector<std::string> messages;
    std::vector<Change> changes;
    int rewritten = 0;
};

// The content step on files that cross the read buffer many times: the same bytes as the
// reference, and each changed piece reported once, with its line number.
TEST_F(FastPathsDiffFiles, ContentStepOnLargeFiles)
{
    Random random(Seed() + 2);
    const reference::Options options[] = {
        {true, false}, {false, false}, {true, true}, {true, true, true}};
    for (int i = 0; i < 10 * Rounds(); ++i)
    {
        // Drawn from at most the first 11 bytes, so the old text never holds a line end and all of
        // it is ASCII. An empty draw is replaced below.
        std::string oldText = random.Text(4, random.OneIn(2) ? 4 : 11);
        if (oldText.empty())
        {
            oldText = "ab";
        }
        // Letters only, and possibly empty, which deletes the occurrences. It can also contain the
        // old text, a case in which the reference makes a single pass instead of replacing until
        // nothing is left.
        const std::string newText = random.Text(6, 6);
        const std::u16string oldWide = reference::Widen(oldText);
        const std::u16string newWide = reference::Widen(newText);
        const std::string bytes = random.File(random.Below(300000), oldText);
        for (reference::LineEnds mode : kModes)
        {
            for (reference::Options option : options)
            {
                SCOPED_TRACE("seed " + std::to_string(Seed() + 2) + " case " + std::to_string(i) +
                             (mode == reference::LineEnds::Keep ? " keep" : " crlf") +
                             (option.ignoreCase ? " ignore-case" : " match-case") +
                             (option.wholeMatch ? " whole" : "") +
                             (option.keepCase ? " keep-case" : "") + ": old " + Shown(oldText) +
                             " new " + Shown(newText));
                // Written again for every mode and option, because the run before may have changed
                // the file.
                WriteFileBytes(m_temp / "f.cpp", bytes);
                RunSettings settings;
                settings.options.m_bIgnoreCase = option.ignoreCase;
                settings.options.m_bWholeMatch = option.wholeMatch;
                settings.options.m_bKeepCase = option.keepCase;
                settings.lineEnds = EngineMode(mode);
                Recorder recorder;
                RenameEngine engine(settings, recorder);
                engine.ProcessContent(u"f.cpp", CString(oldWide), CString(newWide));
                const reference::Rewrite expected =
                    reference::RewriteContent(bytes, oldWide, newWide, option, mode);
                // The streamed message is evaluated only when the check fails, so messages[0] is
                // never read from an empty list.
                ASSERT_TRUE(recorder.messages.empty()) << recorder.messages[0];
                ASSERT_EQ(recorder.rewritten, expected.rewritten ? 1 : 0);
                // Compared also when nothing was to be rewritten; expected.bytes is then the input
                // itself.
                ASSERT_TRUE(ReadFileBytes(m_temp / "f.cpp") == expected.bytes);

                // The changed pieces, with the line each starts in, from the reference's pieces.
                std::vector<Recorder::Change> changes;
                long long line = 1;
                const std::vector<std::string> pieces = reference::Pieces(bytes, mode);
                for (size_t i = 0; i < pieces.size(); ++i)
                {
                    // A whole word's neighbours are the file's, in the pieces around.
                    const std::string& piece = pieces[i];
                    reference::Options here = option;
                    // The cast keeps a byte such as 0xC1 from turning into a negative number,
                    // since a negative value means that there is no neighbour. The first piece has
                    // none before it and the last has none after it.
                    here.before = i > 0 ? static_cast<unsigned char>(pieces[i - 1].back()) : -1;
                    here.after =
                        i + 1 < pieces.size() ? static_cast<unsigned char>(pieces[i + 1][0]) : -1;
                    if (reference::MatchBytes(piece, oldText, here) >= 0)
                    {
                        const std::string after =
                            reference::ReplaceBytes(piece, oldText, newText, here);
                        // A match alone is no change: replacing "a" by "a" leaves the piece as it
                        // was, and the engine must not report it.
                        if (after != piece)
                        {
                            changes.push_back({line, piece, after});
                        }
                    }
                    // Only a line feed moves the count on. A line cut into two pieces followed by
                    // a second line gives 1, 1 and 2, and a lone CR leaves the number as it is.
                    line += !piece.empty() && piece.back() == '\n' ? 1 : 0;
                }
                ASSERT_EQ(recorder.changes.size(), changes.size());
                for (size_t c = 0; c < changes.size(); ++c)
                {
                    ASSERT_EQ(recorder.changes[c].line, changes[c].line) << "change " << c;
                    ASSERT_TRUE(recorder.changes[c].before == changes[c].before) << "change " << c;
                    ASSERT_TRUE(recorder.changes[c].after == changes[c].after) << "change " << c;
                }
            }
        }
    }
}

// The content step on large UTF-16 files, as on single-byte ones: the reference's bytes, and
// each changed piece reported once, as code units, with its line number.
TEST_F(FastPathsDiffFiles, ContentStepOnLargeUtf16Files)
{
    Random random(Seed() + 5);
    const reference::Options options[] = {
        {true, false}, {false, false}, {true, true}, {true, true, true}};
    for (int i = 0; i < 6 * Rounds(); ++i)
    {
        // Drawn from at most the first 16 units: no line ends, but surrogate halves and 0x0D0A can
        // be part of the old text.
        std::u16string oldText = random.Units(4, random.OneIn(2) ? 4 : kUnitsInLines);
        if (oldText.empty())
        {
            oldText = u"ab";
        }
        const std::u16string newText = random.Units(6, 6);
        const bool big = random.OneIn(2);
        const std::string bytes = Utf16File(random.UnitsFile(random.Below(200000), oldText), big);
        for (reference::LineEnds mode : kModes)
        {
            for (reference::Options option : options)
            {
                SCOPED_TRACE("seed " + std::to_string(Seed() + 5) + " case " + std::to_string(i) +
                             (big ? " be" : " le") +
                             (mode == reference::LineEnds::Keep ? " keep" : " crlf") +
                             (option.ignoreCase ? " ignore-case" : " match-case") +
                             (option.wholeMatch ? " whole" : "") +
                             (option.keepCase ? " keep-case" : "") + ": old " + Shown(oldText) +
                             " new " + Shown(newText));
                WriteFileBytes(m_temp / "f.rc", bytes);
                RunSettings settings;
                settings.options.m_bIgnoreCase = option.ignoreCase;
                settings.options.m_bWholeMatch = option.wholeMatch;
                settings.options.m_bKeepCase = option.keepCase;
                settings.lineEnds = EngineMode(mode);
                Recorder recorder;
                RenameEngine engine(settings, recorder);
                engine.ProcessContent(u"f.rc", CString(oldText), CString(newText));
                const reference::Rewrite expected =
                    reference::RewriteContent(bytes, oldText, newText, option, mode);
                ASSERT_TRUE(recorder.messages.empty()) << recorder.messages[0];
                ASSERT_EQ(recorder.rewritten, expected.rewritten ? 1 : 0);
                ASSERT_TRUE(ReadFileBytes(m_temp / "f.rc") == expected.bytes);

                std::vector<Recorder::BasicChange<std::u16string>> changes;
                long long line = 1;
                std::u16string units;
                // Rebuilds the units from the file's bytes, starting behind the two bytes of the
                // mark. The bytes 01 41 give 0x0141 in a big-endian file and 0x4101 in a
                // little-endian one.
                for (size_t at = 2; at + 1 < bytes.size(); at += 2)
                {
                    const unsigned first = static_cast<unsigned char>(bytes[at]);
                    const unsigned second = static_cast<unsigned char>(bytes[at + 1]);
                    units += static_cast<char16_t>(big ? first << 8 | second : second << 8 | first);
                }
                const std::vector<std::u16string> pieces = reference::Pieces(units, mode);
                for (size_t i = 0; i < pieces.size(); ++i)
                {
                    const std::u16string& piece = pieces[i];
                    reference::Options here = option;
                    // No cast is needed here as in the byte test: char16_t is unsigned, so a unit
                    // can never look like the -1 that stands for no neighbour.
                    here.before = i > 0 ? pieces[i - 1].back() : -1;
                    here.after = i + 1 < pieces.size() ? pieces[i + 1][0] : -1;
                    if (reference::Match(piece, oldText, here) >= 0)
                    {
                        const std::u16string after =
                            reference::Replace(piece, oldText, newText, here);
                        if (after != piece)
                        {
                            changes.push_back({line, piece, after});
                        }
                    }
                    line += !piece.empty() && piece.back() == u'\n' ? 1 : 0;
                }
                // Changes in a UTF-16 file have to arrive as code units; a single one reported as
                // bytes fails the test.
                ASSERT_TRUE(recorder.changes.empty());
                ASSERT_EQ(recorder.unitChanges.size(), changes.size());
                for (size_t c = 0; c < changes.size(); ++c)
                {
                    ASSERT_EQ(recorder.unitChanges[c].line, changes[c].line) << "change " << c;
                    ASSERT_TRUE(recorder.unitChanges[c].before == changes[c].before)
                        << "change " << c;
                    ASSERT_TRUE(recorder.unitChanges[c].after == changes[c].after)
                        << "change " << c;
                }
            }
        }
    }
}

} // namespace
