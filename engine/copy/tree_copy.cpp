/*
 * Copies a folder's contents depth first, with CopyContents listing a folder and CopyEntry calling
 * it again for each subfolder. The first failure or stop returns false through every level, so
 * what was copied until then stays in the target for the caller to deal with. One m_stats counts
 * across all levels.
 */
#include "engine/copy/tree_copy.h"

#include "engine/copy/copy_exclusions.h"
#include "engine/paths/paths.h"

#include <vector>

TreeCopy::TreeCopy(RenameObserver& observer, bool copyAll)
    : m_observer(observer), m_copyAll(copyAll)
{
}

bool TreeCopy::CopyContents(const CString& source, const CString& target)
{
    std::vector<os::TypedEntry> entries;
    if (!os::ListFolder(source, entries))
    {
        return Failed(source);
    }
    std::vector<CString> files;
    for (const os::TypedEntry& entry : entries)
    {
        if (entry.type != os::EntryType::Folder && entry.type != os::EntryType::Link)
        {
            files.push_back(entry.name);
        }
    }
    // Worked out from the whole listing before the first entry is judged, because whether an entry
    // is left out can depend on the files beside it, in whatever order they are listed.
    const bool beside = HoldsProjectFile(files);
    for (const os::TypedEntry& entry : entries)
    {
        if (m_observer.StopRequested())
        {
            // A stop returns false without counting a failure, so callers tell the two apart by
            // this flag.
            m_stats.stopped = true;
            return false;
        }
        const CString from = JoinPath(source, entry.name);
        if (!m_copyAll && LeftOutOfCopy(entry.name, entry.type == os::EntryType::Folder, beside))
        {
            ++m_stats.leftOut;
            m_observer.OnLeftOut(from);
            continue;
        }
        if (!CopyEntry(from, JoinPath(target, entry.name), entry.type))
        {
            return false;
        }
    }
    return true;
}

bool TreeCopy::CopyEntry(const CString& source, const CString& target, os::EntryType type)
{
    os::Error error = os::Error::Other;
    switch (type)
    {
    case os::EntryType::File:
        if (!os::CopyRegularFile(source, target, &error))
        {
            return Failed(source, &error);
        }
        break;
    case os::EntryType::Link:
        if (!os::CopyLink(source, target))
        {
            return Failed(source);
        }
        break;
    case os::EntryType::Folder:
        if (!os::CreateFolder(target, &error))
        {
            return Failed(source, &error);
        }
        // Its permissions and times once everything in it is there: a read-only folder could
        // not be filled, and every entry made in it would change its times.
        if (!CopyContents(source, target))
        {
            // Already counted and reported where it happened; calling Failed here would count it
            // again at each level above.
            return false;
        }
        if (!os::CopyFolderMetadata(source, target))
        {
            return Failed(source);
        }
        break;
    case os::EntryType::Special:
        // A FIFO, a device or a reparse point of another kind has no copy that keeps it as it is.
        return Failed(source);
    }
    // Reached only on success, so a folder is counted and told after everything in it.
    ++m_stats.entriesCopied;
    m_observer.OnCopied(source);
    return true;
}

bool TreeCopy::Failed(const CString& source, const os::Error* error)
{
    ++m_stats.failures;
    m_observer.OnCopyFailed(source, error != nullptr ? CString(os::ErrorText(*error)) : CString());
    return false;
}
