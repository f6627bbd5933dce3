// The copy of a folder's contents into another folder, as they stand: files with their bytes,
// permissions, times (and on Windows attributes), links as links (never followed), folders
// with their metadata once their contents are in place. What the copy leaves out
// (copy_exclusions.h) stays out unless everything is to be copied.
#pragma once

#include "engine/base/rename_observer.h"
#include "os/os.h"
#include "strings/cstring.h"

struct CopyStats
{
    long long entriesCopied = 0; // files, links and folders
    long long leftOut = 0;       // entries left out of the copy
    long long failures = 0;      // entries that could not be copied (a message was shown)
    bool stopped = false;        // the host asked the copy to end early
};

class TreeCopy
{
public:
    // `copyAll`: leave nothing out.
    TreeCopy(RenameObserver& observer, bool copyAll);

    // Copies what the folder `source` holds into the existing folder `target`. Stops at the
    // first entry that cannot be copied (told to the observer) or when the host asks it to;
    // true when everything was copied.
    bool CopyContents(const CString& source, const CString& target);

    const CopyStats& Stats() const { return m_stats; }

private:
    bool CopyEntry(const CString& source, const CString& target, os::EntryType type);
    // `error`: why, when the system told; none for an entry no copy can keep as it is.
    bool Failed(const CString& source, const os::Error* error = nullptr);

    RenameObserver& m_observer;
    const bool m_copyAll;
    CopyStats m_stats;
};
