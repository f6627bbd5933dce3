// File contents as the content step sees them: code units read and written in line pieces. The
// units are bytes (Unit char) in single-byte and UTF-8 files, and 16-bit code units (Unit
// char16_t) in UTF-16 files, whose byte order the reader and the writer turn at the file's edge.
// A piece ends after a line end (LF), after kMaxPieceLength units, or at the end of the file; in
// UTF-16 never between the two halves of a surrogate pair, so such a piece ends one unit early.
// A longer line arrives as several pieces and pieces are never joined. NUL and byte 26 are
// ordinary characters.
//
// A signature (byte-order mark) belongs to no piece: the reader is handed the file without it
// and the rewrite writes it back first, as it was. Neither does the last byte of a UTF-16 file
// of an odd number of bytes, which comes back last.
//
// Line ends (LineEnds), in units:
// - Keep: the units as they are. A piece still ends after LF; a CR before it belongs to it.
// - Crlf: the Windows text mode. CR LF reads as LF, a lone CR stays CR, LF writes as CR LF.
//   A piece counts its units after that translation.
//
// This file reads them; piece_writer.h writes them.
#pragma once

#include "engine/base/rename_options.h"
#include "os/os.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

// A line of up to 510 units and its line end is one piece.
inline constexpr size_t kMaxPieceLength = 511;

// The order of the two bytes of a UTF-16 code unit in a file.
enum class ByteOrder
{
    Little,
    Big,
};

// The first block of a file, read before its encoding is known; the reader of that encoding
// then takes it over without copying it.
class FileStart
{
public:
    FileStart() = default;
    // Reads until the block is full or the file ends.
    void Read(os::File& file);
    std::string_view Bytes() const { return {Data(), m_size}; }
    bool AtEnd() const { return m_atEnd; }
    bool Failed() const { return m_failed; }

private:
    template <class Unit> friend class BasicPieceReader;
    char* Data() const { return reinterpret_cast<char*>(m_storage.get()); }

    std::unique_ptr<char16_t[]> m_storage; // aligned for code units
    size_t m_size = 0;
    bool m_atEnd = false;
    bool m_failed = false;
};

// Reads a file's pieces through one large buffer: no allocation and no clearing per piece.
//
// Pieces come one at a time (Next) or many at once (NextRun): a run is a stretch of whole
// pieces in text form (in Crlf mode, CR LF already read as LF). Inside a run a piece ends after
// each LF and after kMaxPieceLength units (PieceLength), counted from the run's start or from
// the end of the piece before. Both calls take from the same stream: NextRun returns what Next
// left of the current run.
template <class Unit> class BasicPieceReader
{
public:
    using View = std::basic_string_view<Unit>;

    // Reads the file from its first byte.
    BasicPieceReader(os::File& file, LineEnds lineEnds, ByteOrder order = ByteOrder::Little);
    // Goes on from a first block read already, without its first `skip` bytes (the signature;
    // even for UTF-16).
    BasicPieceReader(os::File& file, LineEnds lineEnds, FileStart&& start, size_t skip,
                     ByteOrder order = ByteOrder::Little);
    BasicPieceReader(const BasicPieceReader&) = delete;
    BasicPieceReader& operator=(const BasicPieceReader&) = delete;

    // The next piece, valid until the next call. False at the end of the file or on a read
    // error; Failed() tells them apart.
    bool Next(View& piece);
    // The next run of at least one piece, valid until the next call; false as for Next.
    bool NextRun(View& run);
    bool Failed() const { return m_failed; }
    // The unit that follows the run NextRun returned last, or -1 at the end of the file. A run
    // that does not end after a line end is always followed by a unit read already, so a whole
    // word match can look past the run's last piece.
    long UnitAfterRun() const
    {
        return m_begin < m_end
                   ? static_cast<long>(static_cast<std::make_unsigned_t<Unit>>(m_buffer[m_begin]))
                   : -1;
    }
    // After the end: the last byte of a UTF-16 file of an odd number of bytes, or nothing.
    std::string_view OddByte() const { return {&m_oddByte, m_hasOddByte ? 1u : 0u}; }

private:
    // Keeps the unread text, reads until the buffer is full or the file ends, and brings what
    // was read into text form.
    void Refill();
    // Turns the byte order of units [from, to) where the file's is not the machine's.
    void Order(size_t from, size_t to);
    void Cook();

    os::File& m_file;
    const LineEnds m_lineEnds;
    const bool m_swap; // the file's byte order is not the machine's
    std::unique_ptr<char16_t[]> m_storage;
    Unit* m_buffer;
    size_t m_begin = 0;  // first unit not yet handed out
    size_t m_cooked = 0; // end of the units in text form; raw units follow up to m_end
    size_t m_end = 0;    // end of the units read so far
    View m_run;          // what Next has not yet handed out of the current run
    bool m_atEnd = false;
    bool m_failed = false;
    char m_oddByte = 0;
    bool m_hasOddByte = false;
};

using PieceReader = BasicPieceReader<char>;

// The length of the piece at the start of `text`, which starts where a piece starts. In UTF-16,
// a piece of the full length that would end between the halves of a surrogate pair, the second
// half being in `text`, ends one unit early.
template <class Unit> size_t PieceLength(std::basic_string_view<Unit> text);
inline size_t PieceLength(std::string_view text)
{
    return PieceLength<char>(text);
}

// Finds the first piece of a run, at or after `from` (where a piece starts), that holds the
// pattern (FindContent, ignoring case when asked). True with the piece's bounds [begin, end).
template <class Unit>
bool FindPieceHolding(std::basic_string_view<Unit> run, std::basic_string_view<Unit> pattern,
                      int ignoreCase, size_t from, size_t& begin, size_t& end);
