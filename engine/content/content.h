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
#pragma once

#include "engine/base/messages.h"
#include "engine/base/rename_observer.h"
#include "engine/base/rename_options.h"
#include "engine/base/sha256.h"
#include "engine/text/content_texts.h"
#include "engine/text/text_decoding.h"
#include "os/os.h"
#include "strings/cstring.h"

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

// A copy of what a writer writes, in the file's bytes, up to a limit (the new content of a
// rewritten file, for a caller that reads it). Past the limit it keeps nothing.
struct WrittenCopy
{
    std::string bytes;
    size_t limit = 0;
    bool overflowed = false;

    void Reset()
    {
        bytes.clear();
        overflowed = false;
    }
    void Add(const char* data, size_t size)
    {
        if (overflowed || bytes.size() + size > limit)
        {
            overflowed = true;
            bytes.clear();
            return;
        }
        bytes.append(data, size);
    }
};

// Writes pieces through one large buffer, translating line ends for Crlf and turning the byte
// order of UTF-16 where the file's is not the machine's. Without a file it writes nothing and
// never fails (a dry run, or a file that will not be replaced).
template <class Unit> class BasicPieceWriter
{
public:
    using View = std::basic_string_view<Unit>;

    BasicPieceWriter(os::File* file, LineEnds lineEnds, ByteOrder order = ByteOrder::Little);
    BasicPieceWriter(const BasicPieceWriter&) = delete;
    BasicPieceWriter& operator=(const BasicPieceWriter&) = delete;

    bool Write(View piece);
    // Bytes as they are: a signature, a UTF-16 file's odd last byte, a file's start read anew.
    bool WriteBytes(std::string_view bytes);
    // Writes out what is buffered. False when any write so far failed.
    bool Flush();
    bool Failed() const { return m_failed; }
    // Why the file's write failed, once Failed().
    os::Error WriteError() const { return m_error; }
    // Everything written from now on is also added to the copy, with or without a file.
    void CopyTo(WrittenCopy* copy) { m_copy = copy; }
    // Every byte written to the file is also hashed, as it goes out (the journal's hash of the
    // new content, without reading the file again).
    void HashTo(Sha256* hash) { m_hash = hash; }

private:
    void Append(const Unit* data, size_t count);
    void AppendBytes(const char* data, size_t size);

    os::File* m_file;
    const LineEnds m_lineEnds;
    const bool m_swap;
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
    bool m_failed = false;
    os::Error m_error = os::Error::Other;
    WrittenCopy* m_copy = nullptr;
    Sha256* m_hash = nullptr;
};

using PieceWriter = BasicPieceWriter<char>;

// A file of the working folder opened for the content step, its first block read and its
// encoding told: UTF-16 or UTF-8 from a signature; without one, from all its bytes when
// `allBytes` (UTF-8 when they are valid UTF-8 holding a character beyond ASCII, else the ANSI
// code page: SingleByte), the file being read through once first. Without `allBytes` a file
// without a signature is left SingleByte and undecided, which is all plain ASCII texts need.
struct ContentFile
{
    os::File file;
    FileStart start;
    TextForm form;
    bool decided = false; // the form is the file's (not undecided)

    // Why the file could not be opened, when it could not: "in use by another program".
    CString openFailure;

    // False with the kind of the failure (CantOpenForReading or CantRead).
    bool Open(const CString& fileName, bool listedAsRegular, bool allBytes, MessageKind& failure);
};

// What the containment check found in a file of the working folder.
struct ContentCheck
{
    enum class Result
    {
        Holds,  // some piece holds the old text, ignoring case
        Absent, // no piece does
        Failed, // the file could not be opened or read
    };
    Result result = Result::Absent;
    MessageKind failure = MessageKind::CantRead; // when Failed: CantOpenForReading or CantRead
    CString reason; // when Failed, why, where the system told it: "in use by another program"
};

// Given a file's bytes when its first block holds all of them, where they lie, before the check
// reads on (the reader works in the block): a caller that needs the whole file reads no more,
// and copies nothing.
class WholeFileReader
{
public:
    virtual void Whole(std::string_view bytes) = 0;

protected:
    ~WholeFileReader() = default;
};

// The containment check: whether some piece of the file holds the old text, ignoring case, in
// the file's own encoding. Stops at the first piece that holds it. `listedAsRegular`: the
// folder's listing showed a regular file (os::OpenForReading).
// `whole`, when given, is handed the file's bytes when its first block holds all of them.
ContentCheck CheckContent(const CString& fileName, const ContentTexts& texts, LineEnds lineEnds,
                          bool listedAsRegular = false, WholeFileReader* whole = nullptr);

// The check as a plain answer: 1 when it holds, 0 when not or when the file cannot be read. A
// failure is shown through the observer ("Can't open for reading\n" or "Can't read\n" and the
// file's name). Files in no other encoding are in the system's ANSI code page.
int ContainsText(CString fileName, CString oldText, LineEnds lineEnds, RenameObserver& observer,
                 bool listedAsRegular = false);
