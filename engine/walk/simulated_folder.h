// A dry run's picture of one folder: its names as the real run would find them after the renames
// simulated so far, so a name freed or taken by an earlier rename counts as it would for real.
#pragma once

#include "os/os.h"
#include "strings/cstring.h"

#include <vector>

class SimulatedFolder
{
public:
    // `names`: the folder's complete listing before the run touched it.
    SimulatedFolder(CString path, std::vector<CString> names);

    const CString& Path() const { return m_path; }

    // Simulates renaming an entry of this folder, which must be the working folder. True, and
    // the picture updated, when the real rename would succeed: the entry is there and no other
    // entry bears the new name. A rename never replaces an entry.
    bool Rename(const CString& oldName, const CString& newName);

private:
    bool Holds(const std::vector<CString>& names, const CString& name) const;

    CString m_path;
    std::vector<CString> m_original;
    std::vector<CString> m_current;
};

// A dry run's pictures of the folders it touches: those being walked, innermost last, and the
// others it renames in (a folder gets its new name in its parent).
class SimulatedFolders
{
public:
    // The walk enters a folder (`path`) whose complete listing is `entries`, and leaves it.
    void Enter(const CString& path, const std::vector<os::FolderEntry>& entries);
    void Leave();

    // The picture of `folder`, which must be the working folder: made from its listing when the
    // run has none of it yet.
    SimulatedFolder& Of(const CString& folder);

private:
    std::vector<SimulatedFolder> m_walked;
    std::vector<SimulatedFolder> m_others;
};
