// The rewrite of one file of the working folder, in its own encoding: its pieces are read in
// turn, each that holds the old text goes through ReplaceAll, and everything is written to a
// temporary file created beside the file, which then takes the file's place (with the run's
// next group of changes). The signature and every unit not replaced come back as they were.
//
// The temporary file is made at the first piece that changes, from the text before it (in
// LineEnds::Keep mode its bytes as they are; in Crlf mode with every line end written anew), so
// a file in which nothing is replaced is never written, has no temporary file to remove and
// none to leave behind when the removal fails.
//
// A file whose encoding cannot hold the new text is left as it was when a piece of it would
// change: the rewrite fails (CantWrite, with the reason), and nothing is written in a mix of
// encodings.
#pragma once

#include "engine/base/messages.h"
#include "engine/base/rename_observer.h"
#include "engine/base/rename_options.h"
#include "engine/content/content.h"
#include "engine/text/content_texts.h"
#include "os/os.h"
#include "strings/cstring.h"

#include <cstdint>
#include <optional>
#include <string>

// What every replaced piece is built in, kept by the caller from file to file, so that the
// piece loop allocates only when a result outgrows all earlier ones.
struct ReplaceBuffers
{
    std::string bytes;
    std::u16string units;
};

class FileRewrite
{
public:
    enum class Outcome
    {
        Unchanged, // no piece changed: the file is left as it is
        Rewritten, // the temporary file holds the new content in full (a dry run: it would)
        Failed,    // nothing changed; Failure() tells why
    };

    // `fileName`: the file's bare name in the working folder, or its full path (the temporary
    // file is then made in its folder, and named by full path too). `path`: the file's full
    // path, for the observer's notifications.
    FileRewrite(const RunSettings& settings, const CString& fileName, const CString& path,
                bool listedAsRegular, RenameObserver& observer, ReplaceBuffers& replaced);
    // A temporary file not taken is removed.
    ~FileRewrite();
    FileRewrite(const FileRewrite&) = delete;
    FileRewrite& operator=(const FileRewrite&) = delete;

    // The new content is also written to the copy (made from scratch by Run), for a caller that
    // reads it: in a dry run, the content the file would get.
    void CopyNewContent(WrittenCopy* copy) { m_copy = copy; }

    Outcome Run(const ContentTexts& texts);
    MessageKind Failure() const { return m_failure; }
    // More of why, where the kind alone does not tell it: "the new text cannot be written in
    // code page 1252". Mostly empty.
    const CString& FailureReason() const { return m_reason; }
    // After a real run's Rewritten: the temporary file, written and open, and its name. From
    // then on it is the caller's. With a journal, `newHash` is the SHA-256 of what was written
    // to it (in hexadecimal), else empty.
    os::File TakeTemp(CString& tempName, std::string& newHash);

private:
    // The pass over the file's pieces, in bytes or in UTF-16 code units.
    template <class Unit> class Pass;

    Outcome Fail(MessageKind kind);
    // The temporary file; false (CantOpenForWriting) when none can be created.
    bool CreateTemp();
    Outcome Finish(bool written);

    const RunSettings& m_settings;
    const CString m_fileName;
    const CString m_path;
    const bool m_listedAsRegular;
    RenameObserver& m_observer;
    ReplaceBuffers& m_replaced;

    ContentFile m_source;
    std::string m_signature; // the file's first bytes that are its signature, if any
    // A file the user may not write is read all the same, so that it is reported exactly when a
    // rewrite would change it; then it is left as it is.
    bool m_writable = false;
    os::Error m_notWritable = os::Error::Other; // why, when the file is not writable
    bool m_writes = false;                      // writable, and not a dry run
    CString m_tempName; // the temporary file while it is this rewrite's to remove
    os::File m_temp;
    std::optional<Sha256> m_hash; // of the temporary file's bytes, for the journal
    WrittenCopy* m_copy = nullptr;

    long long m_line = 1; // the line the next piece is on
    bool m_changed = false;
    MessageKind m_failure = MessageKind::CantWrite;
    CString m_reason;
};
