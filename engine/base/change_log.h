// Where a real run records its changes before it makes them, so that they can be taken back
// (the run's journal). The walk, the rewrite and the GUIDs' renewal tell it what they do; they
// know nothing of how it is kept.
#pragma once

#include "os/os.h"
#include "strings/cstring.h"

#include <string_view>
#include <vector>

// One change of a group, as the group holds it.
struct LoggedChange
{
    const CString& folder; // full path
    const CString& name;   // the file replaced, or the entry renamed
    const CString& other;  // the temporary file that takes its place, or the new name
    bool replacement;
    // The SHA-256 of the temporary file's content in hexadecimal, hashed as it was written;
    // empty when the file is to be read for it.
    std::string_view hash = {};
};

class ChangeLog
{
public:
    // Records a group before any of it is made: `recorded[i]` tells whether change i is, and
    // only those may be made. The files that must be durable before the changes are added to
    // `flushWith`. False when nothing of the group could be recorded.
    virtual bool Record(const std::vector<LoggedChange>& group, std::vector<bool>& recorded,
                        std::vector<os::File*>& flushWith) = 0;
    // Makes a temporary file of the run in `folder` (a full path) under `preferred` (a bare name
    // in the working folder, or a full path, or its first free variant), recorded before it is
    // made so that no kill leaves it behind unnamed. Any thread may call it. `error`, when
    // given, tells why it failed.
    virtual bool CreateTemporary(const CString& folder, const CString& preferred, os::File& file,
                                 CString& actualName, os::Error* error = nullptr) = 0;
    // After the group's flush.
    virtual void Flushed() = 0;
    // What came of each recorded change, in the group's order.
    virtual void Made(bool done) = 0;

protected:
    ~ChangeLog() = default;
};

// Makes a temporary file of a run: through its change log when it keeps one (CreateTemporary),
// else as os::CreateTempFile does; `error`, when given, tells why it failed.
inline bool CreateRunTemporary(ChangeLog* log, const CString& folder, const CString& preferred,
                               os::File& file, CString& actualName, os::Error* error = nullptr)
{
    return log != nullptr ? log->CreateTemporary(folder, preferred, file, actualName, error)
                          : os::CreateTempFile(preferred, file, actualName, error);
}
