// The folder walk: a folder entered, listed (by the walk or ahead of it by the pool), each of
// its entries handed to the per-file step or walked in turn, the folder left; then its own name.
#include "engine/walk/rename_engine.h"

#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"

#include <vector>

void RenameEngine::WalkFolder(CString folderPath, CString oldText, CString newText)
{
    // The top folder's walk is the run: its changes are all made before it returns.
    const bool top = m_depth == 0;
    ++m_depth;
    struct DepthGuard
    {
        int& depth;
        ~DepthGuard() { --depth; }
    } depthGuard{m_depth};

    if (top)
    {
        StartPool(oldText, newText);
    }
    CString folder;
    // A walk stopped early leaves the folder unfinished, so it keeps its name.
    const bool finished = WalkContents(folderPath, oldText, newText, top, folder);
    if (top)
    {
        m_pool.reset();
    }
    if (finished && !m_stats.stopped && m_settings.options.m_bRenameNames &&
        !(top && m_settings.keepTopFolderName))
    {
        RenameWalkedFolder(folderPath, folder, oldText, newText, top);
    }
}

bool RenameEngine::WalkContents(const CString& folderPath, const CString& oldText,
                                const CString& newText, bool top, CString& folder)
{
    WorkingFolderScope scope;
    std::vector<os::FolderEntry> ownEntries;
    os::Error error = os::Error::Other;
    const bool entered = scope.Enter(folderPath, &error) && os::GetWorkingFolder(folder);
    const std::vector<os::FolderEntry>* const entries =
        entered ? Listing(folder, top, ownEntries, error) : nullptr;
    if (entries == nullptr)
    {
        if (m_pool)
        {
            if (entered)
            {
                m_pool->Leave();
            }
            m_pool->Skip(entered ? folder : folderPath);
        }
        scope.Restore();
        FolderSkipped(folderPath, os::ErrorText(error));
        return false;
    }
    if (m_settings.dryRun)
    {
        m_simulated.Enter(folder, *entries);
    }
    if (m_references != nullptr)
    {
        m_references->Listed(folder, *entries);
    }
    const bool finished = WalkEntries(folder, *entries, oldText, newText);
    if (m_settings.dryRun)
    {
        m_simulated.Leave();
    }
    if (m_pool)
    {
        m_pool->Leave();
        if (!finished)
        {
            m_pool->Skip(folder);
        }
    }
    // The run's changes are made while the process is still in the tree, before it returns to
    // the caller's folder.
    if (top)
    {
        m_pending.Make();
    }
    scope.Restore();
    if (!finished)
    {
        // Not finished, so it keeps its name, like a folder that could not be entered.
        FolderSkipped(folderPath);
    }
    return finished;
}

const std::vector<os::FolderEntry>* RenameEngine::Listing(const CString& folder, bool top,
                                                          std::vector<os::FolderEntry>& ownEntries,
                                                          os::Error& error)
{
    if (m_pool)
    {
        if (top)
        {
            m_pool->Start(folder);
        }
        // Listed ahead, or not.
        if (const std::vector<os::FolderEntry>* listed = m_pool->Enter(folder))
        {
            return listed;
        }
    }
    if (!os::ListWorkingFolder(ownEntries, &error))
    {
        return nullptr;
    }
    if (m_filter != nullptr)
    {
        // A walk with a filter has no workers (StartPool), so the listing is its own.
        m_filter->Filter(folder, ownEntries);
    }
    return &ownEntries;
}

bool RenameEngine::WalkEntries(const CString& folder, const std::vector<os::FolderEntry>& entries,
                               const CString& oldText, const CString& newText)
{
    for (size_t index = 0; index < entries.size(); ++index)
    {
        const os::FolderEntry& entry = entries[index];
        if (m_stats.stopped || m_observer.StopRequested())
        {
            m_stats.stopped = true;
            return true;
        }
        if (m_pool)
        {
            m_pool->At(index);
        }
        if (!IsWalkedName(entry.name))
        {
            continue;
        }
        if (entry.kind == os::EntryKind::Folder)
        {
            WalkFolder(JoinPath(folder, entry.name), oldText, newText);
            if (m_pending.IsDue())
            {
                m_pending.Make();
            }
            // Back by the full path: the subfolder's walk may have left the process anywhere
            // (mostly it came back here itself, which one look tells). Should that fail, nothing
            // more is done here, so that no entry is ever handled relative to another folder.
            if (!ReturnToFolder(folder))
            {
                return false;
            }
            continue;
        }
        // A folder the walk does not descend into (one the user cannot write, or with further
        // attributes) goes through the per-file step; what it holds stays as it is, and the
        // user is told.
        if (entry.folder)
        {
            FolderSkipped(JoinPath(folder, entry.name));
        }
        if (!ProcessEntry(folder, entry, oldText, newText, index))
        {
            return false;
        }
        if (m_pending.IsDue())
        {
            m_pending.Make();
            if (!ReturnToFolder(folder))
            {
                return false;
            }
        }
    }
    return true;
}

void RenameEngine::FolderSkipped(const CString& path, const CString& reason)
{
    ++m_stats.foldersSkipped;
    m_observer.OnFolderSkipped(path, reason);
}
