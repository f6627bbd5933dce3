/*
 * Decides whether a dry run's renames would succeed, using name lists held in memory, as nothing
 * here changes the disk. Enter and Leave keep a stack of the folders being walked; Of looks there,
 * then among the other folders, and lists a folder it has not met. Rename updates the picture it
 * checks, so later renames see earlier ones.
 */
#include "engine/walk/simulated_folder.h"

#include "engine/paths/entry_names.h"
#include "os/os.h"

#include <algorithm>

namespace
{

std::vector<CString> NamesOf(const std::vector<os::FolderEntry>& entries)
{
    std::vector<CString> names;
    names.reserve(entries.size());
    for (const os::FolderEntry& entry : entries)
    {
        names.push_back(entry.name);
    }
    return names;
}

} // namespace

// m_original is declared before m_current, so it copies the names before they are moved away.
SimulatedFolder::SimulatedFolder(CString path, std::vector<CString> names)
    : m_path(std::move(path)), m_original(names), m_current(std::move(names))
{
}

bool SimulatedFolder::Holds(const std::vector<CString>& names, const CString& name) const
{
    return std::any_of(names.begin(), names.end(),
                       [&](const CString& other) { return SameEntryName(other, name); });
}

// Once a.txt has become b.txt, c.txt may become a.txt: the disk still has a.txt, but m_original
// accounts for it and m_current no longer lists it.
bool SimulatedFolder::Rename(const CString& oldName, const CString& newName)
{
    const auto self = std::find(m_current.begin(), m_current.end(), oldName);
    if (self == m_current.end())
    {
        return false;
    }
    for (auto it = m_current.begin(); it != m_current.end(); ++it)
    {
        // Skipping the entry itself allows a new spelling that SameEntryName equates with the old.
        if (it != self && SameEntryName(*it, newName))
        {
            return false;
        }
    }
    // The folder may compare names more loosely than SameEntryName knows (a case-insensitive
    // folder on a case-sensitive system): an entry the system finds under the new name that
    // none of the known names accounts for is taken to be still there.
    if (!SameEntryName(oldName, newName) && os::EntryExists(newName) && !Holds(m_original, newName))
    {
        return false;
    }
    *self = newName;
    return true;
}

void SimulatedFolders::Enter(const CString& path, const std::vector<os::FolderEntry>& entries)
{
    m_walked.emplace_back(path, NamesOf(entries));
}

void SimulatedFolders::Leave()
{
    m_walked.pop_back();
}

SimulatedFolder& SimulatedFolders::Of(const CString& folder)
{
    for (auto it = m_walked.rbegin(); it != m_walked.rend(); ++it)
    {
        if (it->Path() == folder)
        {
            return *it;
        }
    }
    for (SimulatedFolder& other : m_others)
    {
        if (other.Path() == folder)
        {
            return other;
        }
    }
    std::vector<os::FolderEntry> entries;
    os::ListWorkingFolder(entries);
    // Growth can move the stored pictures, so references from earlier calls must not be kept past
    // this one.
    return m_others.emplace_back(folder, NamesOf(entries));
}
