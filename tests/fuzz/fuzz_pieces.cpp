// The piece reader and writer on real files, against the reference: the same pieces in both
// line-end modes, the same bytes written, every byte back in Keep mode, and the same pieces
// again when what Crlf mode wrote is read once more. The same bytes are also read as the code
// units of a UTF-16 file in both byte orders (surrogate pairs never split; an odd last byte
// kept), and written back.
#include "engine/content/content.h"
#include "tests/fuzz/fuzz_folder.h"
#include "tests/fuzz/fuzz_input.h"

#include <vector>

using namespace fuzzing;

namespace
{

// Gives back owned copies. Next hands out a string_view, so each piece is copied into its own
// string before the next call, and the list stays valid after the reader and the file are gone.
std::vector<std::string> ReadPieces(const char* name, LineEnds lineEnds)
{
    os::File file;
    if (!os::OpenForReading(CString::FromUtf8(name), file))
    {
        Differs("OpenForReading", name);
    }
    PieceReader reader(file, lineEnds);
    std::vector<std::string> pieces;
    std::string_view piece;
    while (reader.Next(piece))
    {
        pieces.emplace_back(piece);
    }
    // The loop above ends whenever Next returns false, so Failed is asked afterwards; without it a
    // read error would look like a short list of pieces.
    if (reader.Failed())
    {
        Differs("PieceReader", "a read failed");
    }
    return pieces;
}

std::string WritePieces(const std::vector<std::string>& pieces, LineEnds lineEnds)
{
    {
        os::File file;
        CString name;
        // The name made is checked too, because GetFile and RemoveFile below use the fixed name
        // out.tmp. Under any other name the check would read the wrong file.
        if (!os::CreateTempFile(u"out.tmp", file, name) || !(name == u"out.tmp"))
        {
            Differs("CreateTempFile", "out.tmp");
        }
        PieceWriter writer(&file, lineEnds);
        for (const std::string& piece : pieces)
        {
            if (!writer.Write(piece))
            {
                Differs("PieceWriter", "a write failed");
            }
        }
        // Flush comes before Close, since the writer may still hold bytes for the file. The inner
        // block then ends before the file is read back.
        if (!writer.Flush() || !file.Close())
        {
            Differs("PieceWriter", "the flush or close failed");
        }
    }
    const std::string written = GetFile("out.tmp");
    // Frees the name for the next call, which again insists on getting exactly out.tmp.
    os::RemoveFile(u"out.tmp");
    return written;
}

std::string ShownPieces(const std::vector<std::string>& pieces)
{
    std::string out;
    for (const std::string& piece : pieces)
    {
        out += Shown(piece) + " ";
    }
    return out;
}

std::string ShownUnits(const std::vector<std::u16string>& pieces)
{
    std::string out;
    for (const std::u16string& piece : pieces)
    {
        out += Shown(piece) + " ";
    }
    return out;
}

// Puts a byte order mark before the fuzz bytes, reads the file as UTF-16 and writes the pieces out
// again. Both directions are compared with values built here from the body and the reference.
void CheckUtf16(const std::string& body, bool big, reference::LineEnds mode)
{
    const LineEnds lineEnds = mode == reference::LineEnds::Keep ? LineEnds::Keep : LineEnds::Crlf;
    const ByteOrder order = big ? ByteOrder::Big : ByteOrder::Little;
    const std::string signature = big ? "\xFE\xFF" : "\xFF\xFE";
    PutFile("in.rc", signature + body);
    os::File file;
    if (!os::OpenForReading(u"in.rc", file))
    {
        Differs("OpenForReading", "in.rc");
    }
    FileStart start;
    start.Read(file);
    // The 2 matches the length in bytes of the signature just written. The expected pieces come
    // from the body alone, so the signature must not turn up in a piece.
    BasicPieceReader<char16_t> reader(file, lineEnds, std::move(start), 2, order);
    std::vector<std::u16string> pieces;
    std::u16string_view piece;
    while (reader.Next(piece))
    {
        pieces.emplace_back(piece);
    }
    std::u16string units;
    // Testing at + 1 against the size takes whole pairs only and copes with an empty body. The
    // bytes 41 00 42 give one unit, 0x0041 in little order or 0x4100 in big order, and leave 42 as
    // the odd byte.
    for (size_t at = 0; at + 1 < body.size(); at += 2)
    {
        // Goes through unsigned char because a plain char may be signed: 0xFF would become -1 and
        // set all the high bits of the unit.
        const unsigned first = static_cast<unsigned char>(body[at]);
        const unsigned second = static_cast<unsigned char>(body[at + 1]);
        units += static_cast<char16_t>(big ? first << 8 | second : second << 8 | first);
    }
    const std::vector<std::u16string> expected = reference::Pieces(units, mode);
    if (reader.Failed() || pieces != expected)
    {
        Differs("UTF-16 PieceReader",
                "got " + ShownUnits(pieces) + "wanted " + ShownUnits(expected));
    }
    const std::string oddByte = body.size() % 2 ? body.substr(body.size() - 1) : "";
    if (std::string(reader.OddByte()) != oddByte)
    {
        Differs("UTF-16 PieceReader", "odd byte");
    }
    {
        os::File out;
        CString name;
        if (!os::CreateTempFile(u"out.tmp", out, name))
        {
            Differs("CreateTempFile", "out.tmp");
        }
        BasicPieceWriter<char16_t> writer(&out, lineEnds, order);
        // The signature and the odd byte are raw bytes and not code units, so they go through
        // WriteBytes, first and last, as they stood in the input.
        writer.WriteBytes(signature);
        for (const std::u16string& p : pieces)
        {
            writer.Write(p);
        }
        writer.WriteBytes(oddByte);
        if (!writer.Flush() || !out.Close())
        {
            Differs("UTF-16 PieceWriter", "the flush or close failed");
        }
    }
    const std::string written = GetFile("out.tmp");
    os::RemoveFile(u"out.tmp");
    std::string wanted = signature;
    // Splits each unit by hand, independently of the writer: 0x0416 becomes 04 16 in big order and
    // 16 04 in little order.
    for (char16_t unit : reference::Written(expected, mode))
    {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        wanted += big ? high : low;
        wanted += big ? low : high;
    }
    wanted += oddByte;
    // Keep mode is also held against the input itself, which catches a mistake that the reference
    // and the writer might share.
    if (written != wanted || (mode == reference::LineEnds::Keep && written != signature + body))
    {
        Differs("UTF-16 PieceWriter", "wrote " + Shown(written));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFolder();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    PutFile("in.txt", bytes);
    for (reference::LineEnds mode : {reference::LineEnds::Keep, reference::LineEnds::Crlf})
    {
        const LineEnds lineEnds =
            mode == reference::LineEnds::Keep ? LineEnds::Keep : LineEnds::Crlf;
        const std::vector<std::string> pieces = ReadPieces("in.txt", lineEnds);
        const std::vector<std::string> expected = reference::Pieces(bytes, mode);
        if (pieces != expected)
        {
            Differs("PieceReader",
                    "got " + ShownPieces(pieces) + "wanted " + ShownPieces(expected));
        }
        const std::string written = WritePieces(pieces, lineEnds);
        if (written != reference::Written(expected, mode))
        {
            Differs("PieceWriter", "wrote " + Shown(written));
        }
        if (mode == reference::LineEnds::Keep && written != bytes)
        {
            Differs("Keep round trip", Shown(written));
        }
        // Crlf mode may change line ends, so its output cannot be compared with the input. What
        // must hold is that reading the output again gives the same pieces.
        if (mode == reference::LineEnds::Crlf)
        {
            PutFile("again.txt", written);
            if (ReadPieces("again.txt", lineEnds) != pieces)
            {
                Differs("Crlf round trip", Shown(written));
            }
        }
    }
    for (reference::LineEnds mode : {reference::LineEnds::Keep, reference::LineEnds::Crlf})
    {
        CheckUtf16(bytes, false, mode);
        CheckUtf16(bytes, true, mode);
    }
    return 0;
}
