// The names: the per-file step's name after its content, a walked folder's own name after its
// entries, each rename waiting for the next group of changes (or, in a dry run, made in the
// folder's picture) and what is told when it is made or fails.
#include "engine/walk/rename_engine.h"

#include "engine/base/messages.h"
#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"
#include "engine/text/match.h"

namespace
{

// The options a name is matched with.
MatchOptions NameMatch(const RenameOptions& options)
{
    return {.ignoreCase = options.m_bIgnoreCase != 0,
            .wholeMatch = options.m_bWholeMatch != 0,
            .keepCase = options.m_bKeepCase != 0};
}

} // namespace

bool RenameEngine::ProcessEntry(const CString& folder, const os::FolderEntry& entry,
                                const CString& oldText, const CString& newText, size_t index)
{
    ++m_stats.filesSeen;
    m_observer.OnFileSeen(JoinPath(folder, entry.name));
    // A link is never followed, so its target's content is not this folder's to change.
    const bool inFolder =
        entry.kind == os::EntryKind::Link ||
        ContentStep(folder, entry.name, entry.regularFile, oldText, newText, index);
    const RenameOptions& options = m_settings.options;
    // A name is matched under the rule its contents follow (case, whole words, kept case), as a
    // folder's is, so that alpha.rc and the #include lines that name it change together.
    if (options.m_bRenameNames)
    {
        const CString newName = ReplaceAll(entry.name, oldText, newText, NameMatch(options));
        if (newName != entry.name)
        {
            Rename(folder, entry.name, newName);
        }
    }
    return inFolder;
}

bool RenameEngine::TakesTempName(const os::FolderEntry& entry, const CString& oldText,
                                 const CString& newText) const
{
    const RenameOptions& options = m_settings.options;
    if (m_settings.dryRun || !options.m_bRenameNames)
    {
        return false;
    }
    // As ProcessEntry and the folders' renames give names.
    return IsTempFileName(ReplaceAll(entry.name, oldText, newText, NameMatch(options)));
}

void RenameEngine::RenameWalkedFolder(const CString& folderPath, const CString& folder,
                                      const CString& oldText, const CString& newText, bool top)
{
    // The folder gets its new name in its parent, under the last component of the path it was
    // given. That component must name the folder that was walked (not a link to it, not "."),
    // or the rename would hit another entry.
    const CString component = LastComponent(folderPath);
    if (!SameEntryName(component, LastComponent(folder)))
    {
        return;
    }
    const RenameOptions& options = m_settings.options;
    const CString newComponent = ReplaceAll(component, oldText, newText, NameMatch(options));
    // Only a folder that gets a new name is entered again (to reach its parent from it); one
    // that keeps its name is not visited once more.
    if (newComponent == component)
    {
        return;
    }
    // A folder that cannot be reached again keeps its name, and that is said like any other
    // rename that fails.
    if (!ReturnToFolder(folder))
    {
        RenameFailed(ParentPath(folder), component, newComponent);
        return;
    }
    WorkingFolderScope scope;
    CString parent;
    if (!scope.Enter(u"..") || !os::GetWorkingFolder(parent))
    {
        RenameFailed(ParentPath(folder), component, newComponent);
        return;
    }
    // It waits with the other changes, after those of what it holds (asked for first); nothing
    // the walk does later lies inside it. The top folder's is the run's last.
    Rename(parent, component, newComponent);
    if (top)
    {
        m_pending.Make();
    }
}

void RenameEngine::Rename(const CString& folder, const CString& oldName, const CString& newName)
{
    if (!IsPlainName(newName))
    {
        RenameFailed(folder, oldName, newName);
        return;
    }
    if (m_settings.dryRun)
    {
        if (m_simulated.Of(folder).Rename(oldName, newName))
        {
            if (m_references != nullptr)
            {
                m_references->Renamed(JoinPath(folder, oldName), JoinPath(folder, newName));
            }
            ++m_stats.namesChanged;
            m_observer.OnRenamed(JoinPath(folder, oldName), JoinPath(folder, newName));
        }
        else
        {
            // The simulated folder refuses only a name another entry has.
            RenameFailed(folder, oldName, newName, os::ErrorText(os::Error::AlreadyExists));
        }
        return;
    }
    // A name the rewrite's temporary files take: a later temporary file must not take it first,
    // so what waits is made at once, and the rename with it.
    m_pending.AddRename(folder, oldName, newName, IsTempFileName(newName));
}

void RenameEngine::RenameFailed(const CString& folder, const CString& oldName,
                                const CString& newName, const CString& reason)
{
    ++m_stats.renameFailures;
    m_observer.OnRenameFailed(JoinPath(folder, oldName), JoinPath(folder, newName), reason);
}

void RenameEngine::OnRenamed(const CString& folder, const CString& oldName, const CString& newName,
                             bool done, const CString& reason)
{
    if (done)
    {
        if (m_references != nullptr)
        {
            m_references->Renamed(JoinPath(folder, oldName), JoinPath(folder, newName));
        }
        ++m_stats.namesChanged;
        m_observer.OnRenamed(JoinPath(folder, oldName), JoinPath(folder, newName));
    }
    else
    {
        RenameFailed(folder, oldName, newName, reason);
    }
}
