// File contents as the content step sees them: bytes, one character each, read and written in
// line pieces. A piece ends after a line end (LF), after kMaxPieceLength characters, or at the
// end of the file; a longer line arrives as several pieces and pieces are never joined. NUL and
// byte 26 are ordinary characters.
//
// Line ends (LineEnds):
// - Keep: the bytes as they are. A piece still ends after LF; a CR before it belongs to it.
// - Crlf: the Windows text mode. CR LF reads as LF, a lone CR stays CR, LF writes as CR LF.
//   A piece counts its characters after that translation.
#pragma once

#include "engine/messages.h"
#include "engine/rename_observer.h"
#include "engine/rename_options.h"
#include "os/os.h"
#include "strings/cstring.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// A line of up to 510 characters and its line end is one piece.
inline constexpr size_t kMaxPieceLength = 511;

// The old text as file bytes: its Latin-1 form. False when it holds a character above 255,
// which equals no byte, so it occurs in no file.
bool OldTextBytes(const CString& oldText, std::string& bytes);

// The new text as file bytes: one byte per character when every character is 0 to 255,
// otherwise the whole text as UTF-8, so that it stays in one encoding.
std::string NewTextBytes(const CString& newText);

// Reads a file's pieces through one large buffer: no allocation and no clearing per piece.
//
// Pieces come one at a time (Next) or many at once (NextRun): a run is a stretch of whole
// pieces in text form (in Crlf mode, CR LF already read as LF). Inside a run a piece ends after
// each LF and after kMaxPieceLength characters, counted from the run's start or from the end of
// the piece before. Both calls take from the same stream: NextRun returns what Next left of the
// current run.
class PieceReader
{
public:
    PieceReader(os::File& file, LineEnds lineEnds);
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    // The next piece, valid until the next call. False at the end of the file or on a read
    // error; Failed() tells them apart.
    bool Next(std::string_view& piece);
    // The next run of at least one piece, valid until the next call; false as for Next.
    bool NextRun(std::string_view& run);
    bool Failed() const { return m_failed; }

private:
    // Keeps the unread text, reads until the buffer is full or the file ends, and brings what
    // was read into text form.
    void Refill();
    void Cook();

    os::File& m_file;
    const LineEnds m_lineEnds;
    std::unique_ptr<char[]> m_buffer;
    size_t m_begin = 0;     // first byte not yet handed out
    size_t m_cooked = 0;    // end of the bytes in text form; raw bytes follow up to m_end
    size_t m_end = 0;       // end of the bytes read so far
    std::string_view m_run; // what Next has not yet handed out of the current run
    bool m_atEnd = false;
    bool m_failed = false;
};

// The length of the piece at the start of `text`, which starts where a piece starts.
size_t PieceLength(std::string_view text);

// Finds the first piece of a run, at or after `from` (where a piece starts), that holds the
// pattern (FindBytes, ignoring case when asked). True with the piece's bounds [begin, end).
bool FindPieceHolding(std::string_view run, std::string_view pattern, int ignoreCase, size_t from,
                      size_t& begin, size_t& end);

// Writes pieces through one large buffer, translating line ends for Crlf. Without a file it
// writes nothing and never fails (a dry run, or a file that will not be replaced).
class PieceWriter
{
public:
    PieceWriter(os::File* file, LineEnds lineEnds);
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    bool Write(std::string_view piece);
    // Writes out what is buffered. False when any write so far failed.
    bool Flush();
    bool Failed() const { return m_failed; }

private:
    void Append(const char* data, size_t size);

    os::File* m_file;
    const LineEnds m_lineEnds;
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
    bool m_failed = false;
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
};

// The containment check: whether some piece of the file holds the old text, ignoring case.
// Stops at the first piece that holds it. `listedAsRegular`: the folder's listing showed a
// regular file (os::OpenForReading).
ContentCheck CheckContent(const CString& fileName, const CString& oldText, LineEnds lineEnds,
                          bool listedAsRegular = false);

// The check as a plain answer: 1 when it holds, 0 when not or when the file cannot be read. A
// failure is shown through the observer ("Can't open for reading\n" or "Can't read\n" and the
// file's name).
int ContainsText(CString fileName, CString oldText, LineEnds lineEnds, RenameObserver& observer,
                 bool listedAsRegular = false);
