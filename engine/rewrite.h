// The rewrite of one file of the working folder: its pieces are read in turn, each that holds the
// old text goes through ReplaceAll, and everything is written to a temporary file created beside
// the file, which then takes the file's place (with the run's next group of changes).
//
// In LineEnds::Keep mode the temporary file is made at the first piece that changes, from the
// bytes before it, so a file that does not change has none to remove (and none to leave behind
// when the removal fails); in Crlf mode, which writes every line end anew, it is made first.
#pragma once

#include "engine/content.h"
#include "engine/messages.h"
#include "engine/rename_observer.h"
#include "engine/rename_options.h"
#include "os/os.h"
#include "strings/cstring.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class FileRewrite
{
public:
    enum class Outcome
    {
        Unchanged, // in Keep mode, no piece changed: the file is left as it is
        Rewritten, // the temporary file holds the new content in full (a dry run: it would)
        Failed,    // nothing changed; Failure() tells why
    };

    // `path`: the file's full path, for the observer's OnPieceChanged. `replaced` is reused for
    // every replaced piece, so the piece loop allocates only when a result outgrows all earlier
    // ones.
    FileRewrite(const RunSettings& settings, const CString& fileName, const CString& path,
                bool listedAsRegular, RenameObserver& observer, std::string& replaced);
    // A temporary file not taken is removed.
    ~FileRewrite();
    FileRewrite(const FileRewrite&) = delete;
    FileRewrite& operator=(const FileRewrite&) = delete;

    Outcome Run(const CString& oldText, const CString& newText);
    MessageKind Failure() const { return m_failure; }
    // After a real run's Rewritten: the temporary file, written and open, and its name. From
    // then on it is the caller's.
    os::File TakeTemp(CString& tempName);

private:
    Outcome Fail(MessageKind kind);
    // The temporary file; false (CantOpenForWriting) when none can be created.
    bool CreateTemp();
    // At the first change in Keep mode: the temporary file, and in it the bytes so far.
    bool StartWriting();
    // The pieces of a run that hold the old text go through ReplaceAll; the text between them
    // is copied through as it is.
    bool RewriteRun();
    bool ReplacePiece(std::string_view piece);
    bool CopyThrough(std::string_view text);
    bool Write(std::string_view text);
    // Writes the first `count` bytes of the file, read anew, as they are.
    bool CopyStart(uint64_t count);
    Outcome Finish();

    const RunSettings& m_settings;
    const CString m_fileName;
    const CString m_path;
    const bool m_listedAsRegular;
    RenameObserver& m_observer;
    std::string& m_replaced;

    std::string m_oldBytes;
    bool m_oldInBytes = false;
    std::string m_newBytes;

    os::File m_source;
    // A file the user may not write is read all the same, so that it is reported exactly when a
    // rewrite would change it; then it is left as it is.
    bool m_writable = false;
    bool m_writes = false; // writable, and not a dry run
    CString m_tempName;    // the temporary file while it is this rewrite's to remove
    os::File m_temp;
    std::optional<PieceWriter> m_writer;

    std::string_view m_run;   // the run being rewritten
    uint64_t m_runStart = 0;  // where it starts in the file
    uint64_t m_unwritten = 0; // bytes passed before the temporary file was made
    long long m_line = 1;     // the line the next piece is on
    bool m_changed = false;
    MessageKind m_failure = MessageKind::CantWrite;
};
