// The piece reader and writer on real files, against the reference: the same pieces in both
// line-end modes, the same bytes written, every byte back in Keep mode, and the same pieces
// again when what Crlf mode wrote is read once more.
#include "engine/content.h"
#include "tests/fuzz/fuzz_folder.h"
#include "tests/fuzz/fuzz_input.h"

#include <vector>

using namespace fuzzing;

namespace
{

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
        if (!writer.Flush() || !file.Close())
        {
            Differs("PieceWriter", "the flush or close failed");
        }
    }
    const std::string written = GetFile("out.tmp");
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
        if (mode == reference::LineEnds::Crlf)
        {
            PutFile("again.txt", written);
            if (ReadPieces("again.txt", lineEnds) != pieces)
            {
                Differs("Crlf round trip", Shown(written));
            }
        }
    }
    return 0;
}
