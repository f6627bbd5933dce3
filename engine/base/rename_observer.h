// What the engine tells its host during a run.
#pragma once

#include "engine/base/messages.h"
#include "engine/base/replaced_span.h"
#include "engine/text/text_decoding.h"
#include "strings/cstring.h"

#include <span>
#include <string_view>

struct ProjectCodePage;

// One changed piece of a file's content, before and after, line end included (in
// LineEnds::Crlf mode as read: LF). A UTF-16 file's pieces are its code units, in the machine's
// byte order; every other file's are its bytes.
struct ChangedPiece
{
    long long line = 0; // the 1-based number of the line it is on
    bool utf16 = false; // the units hold it, not the bytes
    std::string_view before;
    std::string_view after;
    std::u16string_view beforeUnits;
    std::u16string_view afterUnits;
    // Where each replacement the engine made lies in the piece before and after, in its units.
    std::span<const ReplacedSpan> spans;
};

class RenameObserver
{
public:
    virtual ~RenameObserver() = default;

    // A message the user must see, such as "Can't open for reading\n" and a file name. Returns
    // only when the message has been seen; the run then goes on.
    virtual void ShowMessage(const CString& text) = 0;
    // Where the engine sends its messages: the text above with the message's kind and the full
    // path of the entry it names. Shows the text; a host that names the entry otherwise (by its
    // full path, say) overrides this.
    virtual void OnMessage(const RunMessage& message) { ShowMessage(message.text); }

    // The run was given no code page and reads and writes files in the ANSI code page in the
    // one the project's resource scripts declare (project_code_page.h); told before the walk.
    virtual void OnProjectCodePage(const ProjectCodePage& found) { (void)found; }

    // Notifications for listings and progress. Paths are the working folder's full path, the
    // separator and the entry's name.
    virtual void OnFileSeen(const CString& path) { (void)path; }
    // The encoding of a file the rewrite reads (one that holds the old text), told before any
    // of its changed pieces and its OnContentRewritten, whenever the engine has decided it:
    // always in a dry run; in a real run when the file has a signature or a text is not plain
    // ASCII (plain ASCII needs no decision between UTF-8 and the ANSI code page).
    virtual void OnFileEncoding(const CString& path, TextEncoding encoding)
    {
        (void)path, (void)encoding;
    }
    // One changed piece of a file's content.
    virtual void OnPieceChanged(const CString& path, const ChangedPiece& piece)
    {
        (void)path, (void)piece;
    }
    // A file's content was rewritten (or, in a dry run, would be).
    virtual void OnContentRewritten(const CString& path) { (void)path; }
    // An entry got a new name (or, in a dry run, would get it).
    virtual void OnRenamed(const CString& oldPath, const CString& newPath)
    {
        (void)oldPath, (void)newPath;
    }
    // An entry keeps its name because the rename failed (or, in a dry run, would fail): the new
    // name is taken, or the system refused. `reason` says why where it is known ("in use by
    // another program", os::ErrorText), else it is empty. No message is shown for this.
    virtual void OnRenameFailed(const CString& oldPath, const CString& newPath,
                                const CString& reason)
    {
        (void)oldPath, (void)newPath, (void)reason;
    }
    // A folder whose contents the walk leaves alone: it could not be entered or listed (nothing
    // in it was touched, and it keeps its name), or not entered again after one of its
    // subfolders (the rest of it was not touched, and it keeps its name), or it is one the walk
    // does not descend into (a folder the user cannot write, or with further attributes: it
    // still goes through the per-file step, so it may get a new name). The path is as the walk
    // was given it, or the folder's path and the entry's name. `reason` says why the folder
    // could not be entered or listed ("access denied", os::ErrorText); empty otherwise.
    virtual void OnFolderSkipped(const CString& path, const CString& reason)
    {
        (void)path, (void)reason;
    }

    // Whether the host wants the run to end early (its user interrupted it). Asked before each
    // entry; the walk then stops: what was done is kept, every rewritten file is put in place,
    // and folders not finished keep their names.
    virtual bool StopRequested() { return false; }

    // A copy (the command line's --copy-to) and new project GUIDs (--new-guids). In a copy the
    // paths of the rename's notifications are those the entries have in the copy.

    // The copy of `folder` that is to become `destination` begins (a dry run: would begin).
    virtual void OnCopyBegins(const CString& folder, const CString& destination)
    {
        (void)folder, (void)destination;
    }
    // An entry of the folder stays out of the copy: build output, caches, hidden entries.
    virtual void OnLeftOut(const CString& path) { (void)path; }
    // An entry was copied.
    virtual void OnCopied(const CString& path) { (void)path; }
    // An entry could not be copied: the copy will not be made. A message the user must see.
    // `reason` says why where the system told it ("the disk is full"); empty otherwise.
    virtual void OnCopyFailed(const CString& path, const CString& reason)
    {
        (void)path, (void)reason;
    }
    // The unfinished copy an earlier run left (known by its mark) was removed (a dry run: would
    // be), so that this run can make it anew.
    virtual void OnUnfinishedCopyRemoved(const CString& path) { (void)path; }
    // The project GUID `oldGuid`, defined in `definedIn`, gets `newGuid` (a dry run draws none:
    // empty).
    virtual void OnGuidRenewed(const CString& definedIn, const CString& oldGuid,
                               const CString& newGuid)
    {
        (void)definedIn, (void)oldGuid, (void)newGuid;
    }
    // `count` GUIDs of the file were replaced by new ones (a dry run: would be).
    virtual void OnGuidsReplaced(const CString& path, int count) { (void)path, (void)count; }
};
