// What a walk tells whoever follows it (the run's reference check): the listing of every folder
// it enters, what it makes of the files it reads before the run and of those it rewrites, the
// rewrites that did not take, and the names it gives. The walk knows nothing of what the
// listener makes of a file: a worker (or the walk itself) asks the listener to examine the bytes
// and hands the finding back on the walk's thread, in walk order.
#pragma once

#include "os/os.h"
#include "strings/cstring.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

// A file larger than this is not read whole for the listener: it is told as not read.
inline constexpr size_t kMaxExaminedFileSize = 64 * 1024 * 1024;

// What a listener made of one file's bytes; only the listener knows what it holds.
class FileFinding
{
public:
    virtual ~FileFinding() = default;
};

class WalkListener
{
public:
    // The ANSI code page the run reads files in no other encoding in (0: the system's). Told
    // before the walk.
    virtual void ReadIn(unsigned codePage) = 0;
    // Whether the listener examines the file named `name` (a bare name): then its bytes before
    // the run, and after its rewrite, are handed over.
    virtual bool Examines(const CString& name) const = 0;
    // What the file at `path` makes of `bytes`. Called on any thread, several at once: it changes
    // nothing of the listener's.
    virtual std::unique_ptr<FileFinding> Examine(const CString& path,
                                                 std::string_view bytes) const = 0;

    // The rest is told on the walk's thread, in walk order. Paths as the walk names them.
    // The complete listing of a folder the walk entered, before the run changed anything in it.
    virtual void Listed(const CString& folder, const std::vector<os::FolderEntry>& entries) = 0;
    // What a file the listener examines made before the run (Examine), or that it could not be
    // read (Unreadable).
    virtual void Read(const CString& path, std::unique_ptr<FileFinding> finding) = 0;
    virtual void Unreadable(const CString& path) = 0;
    // What a rewritten file's new content makes. In a real run it holds once the file has taken
    // its new content; RewriteFailed takes it back when it did not.
    virtual void Rewrote(const CString& path, std::unique_ptr<FileFinding> finding) = 0;
    virtual void RewriteFailed(const CString& path) = 0;
    // A name given (or, in a dry run, that would be given): the parent folder by its name before
    // the run.
    virtual void Renamed(const CString& oldPath, const CString& newPath) = 0;

protected:
    ~WalkListener() = default;
};
