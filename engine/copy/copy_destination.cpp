// Where the copy goes: DEST's checks, and what earlier runs left beside it.
#include "engine/copy/copy_mark.h"
#include "engine/copy/copy_run.h"
#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"
#include "os/os.h"

namespace
{

// The folder a path lies in; a root's is the root itself.
CString FolderOf(const CString& path)
{
    const CString stripped = StripTrailingSeparators(path);
    const int separator = LastSeparator(stripped);
    if (separator < 0)
    {
        return u".";
    }
    CString parent = stripped.Left(separator);
    // "/" on POSIX, "C:\" on Windows.
    if (parent.IsEmpty() || parent[parent.GetLength() - 1] == u':')
    {
        parent = stripped.Left(separator + 1);
    }
    return parent;
}

// Whether the folder `inner` lies inside `outer` or is it: some folder on the way up from it, as
// the system goes up (".." until it stays where it is), is the same entry as `outer`.
bool LiesInside(const CString& inner, const CString& outer)
{
    WorkingFolderScope scope;
    CString here;
    if (!scope.Enter(inner) || !os::GetWorkingFolder(here))
    {
        return false;
    }
    for (;;)
    {
        bool same = false;
        if (os::SameEntry(here, outer, same) && same)
        {
            return true;
        }
        CString up;
        if (!scope.Enter(u"..") || !os::GetWorkingFolder(up) || up == here)
        {
            return false;
        }
        here = up;
    }
}

// The full path of a folder as the system spells it once entered; empty when it cannot be.
CString EnteredPath(const CString& path)
{
    WorkingFolderScope scope;
    CString full;
    if (!scope.Saved() || !scope.Enter(path) || !os::GetWorkingFolder(full))
    {
        full.Empty();
    }
    return full;
}

} // namespace

namespace copy_detail
{

bool CopyRun::CheckDestination()
{
    m_folder = EnteredPath(m_fields.folderPath);
    if (m_folder.IsEmpty())
    {
        return Refuse(kCannotOpenFolderMessage + m_fields.folderPath);
    }
    const CString destination = StripTrailingSeparators(m_request.destination);
    const CString name = LastComponent(destination);
    if (!IsPlainName(name))
    {
        return Refuse(kCopyNeedsNameMessage + m_request.destination);
    }
    const CString parent = FolderOf(destination);
    m_parent = EnteredPath(parent);
    if (m_parent.IsEmpty())
    {
        return Refuse(kCopyParentMissingMessage + parent);
    }
    m_destination = JoinPath(m_parent, name);
    os::EntryType type;
    if (os::GetEntryType(m_destination, type))
    {
        return Refuse(kCopyExistsMessage + m_destination);
    }
    // Folders compare as the entries they are, so that letter case, links and other spellings
    // of one folder cannot hide it.
    if (LiesInside(m_parent, m_folder))
    {
        return Refuse(kCopyInsideMessage + m_destination);
    }
    if (!CheckEarlierCopies())
    {
        return false;
    }
    m_result.copyPath = m_destination;
    return true;
}

bool CopyRun::CheckEarlierCopies()
{
    os::EntryType type;
    m_unfinished = UnfinishedCopyPath(m_destination);
    m_whole = WholeCopyPath(m_destination);
    m_abandoned = m_unfinished;
    // Only a whole copy on disk ever takes this name: what it lacks is its last steps.
    m_earlierWhole = os::GetEntryType(m_whole, type) && type == os::EntryType::Folder &&
                     !LiesInside(m_folder, m_whole);
    if (os::GetEntryType(m_whole, type) && !m_earlierWhole)
    {
        return Refuse(kCopyInTheWayMessage + m_whole);
    }
    if (os::GetEntryType(m_unfinished, type))
    {
        // Removed only when it is certainly this program's copy, and never when the project's
        // folder lies in it.
        m_earlierCopy = IsMarkedCopy(m_unfinished) && !LiesInside(m_folder, m_unfinished);
        if (!m_earlierCopy)
        {
            return Refuse(kCopyInTheWayMessage + m_unfinished);
        }
    }
    return true;
}

} // namespace copy_detail
