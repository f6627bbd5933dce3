// The pieces of a file as the content step reads and writes them: where each ends, across the
// reader's buffers, and the writer's line ends.
#include "engine/content/piece_reader.h"
#include "engine/content/piece_writer.h"

#include "tests/engine/engine_fixture.h"

#include <random>

namespace
{

using namespace engine_testing;
using namespace std::string_literals;

const char* ModeName(LineEnds mode)
{
    return mode == LineEnds::Keep ? "keep" : "crlf";
}

// The pieces as the rules define them, computed the plain way over the whole content.
std::vector<std::string> ReferencePieces(const std::string& bytes, LineEnds mode)
{
    // In Crlf mode the CR of a CR LF pair is dropped before the content is cut, so it takes no
    // room in a piece: 510 x's and CR LF make one piece of 511 bytes.
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // The test looks at the original bytes, so of "a\r\r\n" just the second CR goes and
        // "a\r\n" is left. A CR that is the last byte has no LF after it and stays.
        if (mode == LineEnds::Crlf && bytes[i] == '\r' && i + 1 < bytes.size() &&
            bytes[i + 1] == '\n')
        {
            continue;
        }
        text += bytes[i];
    }
    std::vector<std::string> pieces;
    std::string piece;
    for (char ch : text)
    {
        piece += ch;
        // A line feed that is also the last byte the limit allows ends one piece, not two, and no
        // empty piece follows it.
        if (ch == '\n' || piece.size() == kMaxPieceLength)
        {
            pieces.push_back(piece);
            piece.clear();
        }
    }
    // A last line without a line end is still a piece, while empty content gives no pieces at all.
    if (!piece.empty())
    {
        pieces.push_back(piece);
    }
    return pieces;
}

class Pieces : public InTempFolder
{
protected:
    std::vector<std::string> ReadPieces(const char* name, LineEnds mode)
    {
        os::File file;
        EXPECT_TRUE(os::OpenForReading(CString::FromUtf8(name), file));
        PieceReader reader(file, mode);
        std::vector<std::string> pieces;
        std::string_view piece;
        while (reader.Next(piece))
        {
            // The piece is copied out, so the result does not depend on what the view refers to
            // after the next call of Next.
            pieces.emplace_back(piece);
        }
        // Next also stops the loop by returning false, so Failed is asked afterwards to keep a
        // read error from passing as the end of the file.
        EXPECT_FALSE(reader.Failed());
        return pieces;
    }
};

TEST_F(Pieces, PiecesFollowTheRulesAcrossBufferBoundaries)
{
    // Long and short lines, CR LF pairs, lone CRs, NULs and byte 26, over several buffers.
    std::mt19937 random(7);
    std::string bytes;
    while (bytes.size() < 300000)
    {
        // The C++ standard fixes the numbers mt19937 gives for a seed, and plain remainders add
        // nothing that differs between libraries, so the content is the same in each run.
        const unsigned pick = random() % 100;
        if (pick < 3)
        {
            bytes += std::string(random() % 1500, 'x');
        }
        else
        {
            const char alphabet[] = {'a', 'b', '\r', '\n', '\0', '\x1a', char(0xE9)};
            bytes += alphabet[pick % sizeof alphabet];
        }
    }
    Put("mixed.txt", bytes);
    for (LineEnds mode : {LineEnds::Keep, LineEnds::Crlf})
    {
        SCOPED_TRACE(ModeName(mode));
        EXPECT_EQ(ReadPieces("mixed.txt", mode), ReferencePieces(bytes, mode));
    }
}

TEST_F(Pieces, PieceBounds)
{
    struct Case
    {
        std::string bytes;
        LineEnds mode;
        std::vector<std::string> pieces;
    };
    const std::string x510(510, 'x');
    const std::string x511(511, 'x');
    // The limit is 511 bytes with the line end counted in. In Keep mode 510 x's and the CR fill a
    // piece and the LF stands alone in the next; in Crlf mode the CR is gone and the LF still
    // fits.
    const Case cases[] = {
        {"a\r\nb\nc", LineEnds::Keep, {"a\r\n", "b\n", "c"}},
        {"a\r\nb\nc", LineEnds::Crlf, {"a\n", "b\n", "c"}},
        {"a\rb\r", LineEnds::Crlf, {"a\rb\r"}},
        {"a\r\r\n", LineEnds::Crlf, {"a\r\n"}},
        {x510 + "\n", LineEnds::Keep, {x510 + "\n"}},
        {x511 + "\n", LineEnds::Keep, {x511, "\n"}},
        {x510 + "\r\n", LineEnds::Keep, {x510 + "\r", "\n"}},
        {x510 + "\r\n", LineEnds::Crlf, {x510 + "\n"}},
        {x511 + "\r\n", LineEnds::Crlf, {x511, "\n"}},
        {"a\0b\x1a"s + "c\n\x1a", LineEnds::Crlf, {"a\0b\x1a"s + "c\n", "\x1a"}},
        {"", LineEnds::Keep, {}},
    };
    for (const Case& c : cases)
    {
        std::string trace = ModeName(c.mode);
        trace.append(" ").append(std::to_string(c.bytes.size()));
        SCOPED_TRACE(trace);
        Put("case.txt", c.bytes);
        EXPECT_EQ(ReadPieces("case.txt", c.mode), c.pieces);
    }
}

TEST_F(Pieces, WriterTranslatesLineEndsOnlyInCrlfMode)
{
    const std::vector<std::string> pieces = {"a\n", "b\r", "\n", "c\0"s, std::string(70000, 'y')};
    std::string joined;
    std::string crlf;
    for (const std::string& piece : pieces)
    {
        joined += piece;
        for (char ch : piece)
        {
            // The expected text turns each LF into CR LF without looking at what stands before it,
            // so the pieces "b\r" and "\n" come out as "b\r\r\n".
            crlf += ch == '\n' ? "\r\n" : std::string(1, ch);
        }
    }
    for (LineEnds mode : {LineEnds::Keep, LineEnds::Crlf})
    {
        SCOPED_TRACE(ModeName(mode));
        os::File file;
        CString name;
        ASSERT_TRUE(os::CreateTempFile(u"out.tmp", file, name));
        PieceWriter writer(&file, mode);
        for (const std::string& piece : pieces)
        {
            ASSERT_TRUE(writer.Write(piece));
        }
        ASSERT_TRUE(writer.Flush());
        ASSERT_TRUE(file.Close());
        EXPECT_EQ(Get(Utf8(name)), mode == LineEnds::Keep ? joined : crlf);
        // CreateTempFile hands back the name it really used, so that name, not the one asked for,
        // is read and removed.
        ASSERT_TRUE(os::RemoveFile(name));
    }
}

} // namespace
