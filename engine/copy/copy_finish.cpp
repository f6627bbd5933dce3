// The copy's last steps: the name that says it is whole, then the mark goes, the project
// folder's permissions and times, DEST's name; and the removal of a copy that failed.
#include "engine/copy/copy_mark.h"
#include "engine/copy/copy_run.h"
#include "engine/paths/working_folder.h"
#include "os/os.h"

namespace copy_detail
{

bool CopyRun::MakeWhole()
{
    // Everything reaches the disk, then the copy takes the name that says it is whole, and that
    // name too is on disk before the mark goes: at every moment, a crash or a power cut (whose
    // journals keep the order of changes to entries) leaves a folder a rerun tells for its own.
    m_abandoned = m_whole;
    if (!os::FlushTree(m_unfinished) || !os::RenameNoReplace(m_unfinished, m_whole) ||
        !os::FlushFolder(m_parent))
    {
        if (!PathExists(m_whole))
        {
            m_abandoned = m_unfinished;
        }
        ++m_result.copy.failures;
        m_observer.ShowMessage(kCopyCannotFinishMessage + m_destination);
        Abandon();
        return false;
    }
    return true;
}

bool CopyRun::Finish(const CString& guidLines)
{
    m_abandoned = m_whole;
    // The mark is there but when an earlier run was cut off right after it went.
    os::EntryType type;
    const bool unmarked = os::RemoveFile(MarkPath(m_whole)) ||
                          (m_result.finishedEarlier && !os::GetEntryType(MarkPath(m_whole), type));
    const bool finished = unmarked && os::CopyFolderMetadata(m_folder, m_whole) &&
                          os::RenameNoReplace(m_whole, m_destination);
    if (!finished && m_result.finishedEarlier)
    {
        // Not this run's to remove: it may be all the copy there is.
        return Refuse(kCopyCannotFinishEarlierMessage + m_whole);
    }
    if (!finished)
    {
        ++m_result.copy.failures;
        m_observer.ShowMessage(kCopyCannotFinishMessage + m_destination);
        Abandon();
        return false;
    }
    // The copy's own entries and its new name are durable too; should a flush fail, the copy
    // is whole all the same.
    os::FlushFolder(m_destination);
    os::FlushFolder(m_parent);
    m_result.made = true;
    m_host.ShowInformation(BuildCopySummary(m_fields, m_destination) + guidLines);
    return true;
}

void CopyRun::FinishEarlierCopy()
{
    // An earlier run made the copy and was cut off in its last steps: they are all that is left
    // to do. (An unfinished copy beside it is of a run before that.)
    if (m_earlierCopy && os::RemoveTree(m_unfinished))
    {
        m_observer.OnUnfinishedCopyRemoved(m_unfinished);
    }
    m_result.finishedEarlier = true;
    (void)Finish(u"\n" + CString(kWholeCopyFinishedMessage) + m_whole);
}

void CopyRun::Abandon()
{
    if (!os::RemoveTree(m_abandoned))
    {
        m_result.leftBehind = m_abandoned;
    }
}

} // namespace copy_detail
