// The content step's view of one file of the working folder: the file opened with its encoding
// told, and the check for the old text. Its pieces are read by piece_reader.h and written by
// piece_writer.h, which this header brings in for the steps that use all three.
#pragma once

#include "engine/base/messages.h"
#include "engine/base/rename_observer.h"
#include "engine/base/rename_options.h"
#include "engine/content/piece_reader.h"
#include "engine/content/piece_writer.h"
#include "engine/text/content_texts.h"
#include "engine/text/text_decoding.h"
#include "os/os.h"
#include "strings/cstring.h"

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
