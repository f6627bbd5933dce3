#include "engine/simulated_folder.h"

#include "engine/entry_names.h"
#include "os/os.h"

#include <algorithm>

SimulatedFolder::SimulatedFolder(CString path, std::vector<CString> names)
    : m_path(std::move(path)), m_original(names), m_current(std::move(names))
{
}

bool SimulatedFolder::Holds(const std::vector<CString>& names, const CString& name) const
{
    return std::any_of(names.begin(), names.end(),
                       [&](const CString& other) { return SameEntryName(other, name); });
}

// The disk still shows the names from before the run, and the original list accounts for those.
// After a is renamed to b, c can become a: the current list no longer has a, the system still
// finds it, but the original list holds it.
bool SimulatedFolder::Rename(const CString& oldName, const CString& newName)
{
    const auto self = std::find(m_current.begin(), m_current.end(), oldName);
    if (self == m_current.end())
    {
        return false;
    }
    for (auto it = m_current.begin(); it != m_current.end(); ++it)
    {
        // The entry itself does not block a change in the spelling of its own name.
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
