#include "engine/rename_engine.h"

#include "engine/content.h"
#include "engine/entry_names.h"
#include "engine/extensions.h"
#include "engine/folders.h"
#include "engine/match.h"
#include "engine/messages.h"
#include "engine/paths.h"
#include "engine/rewrite.h"

#include <optional>
#include <utility>
#include <vector>

namespace
{

CString WorkingFolder()
{
    CString folder;
    if (!os::GetWorkingFolder(folder))
    {
        folder.Empty();
    }
    return folder;
}

// The kind of an entry of the working folder, for callers that name a single file.
os::EntryKind KindInWorkingFolder(const CString& name)
{
    std::vector<os::FolderEntry> entries;
    if (os::ListWorkingFolder(entries))
    {
        for (const os::FolderEntry& entry : entries)
        {
            if (entry.name == name)
            {
                return entry.kind;
            }
        }
    }
    return os::EntryKind::Other;
}

} // namespace

RenameEngine::RenameEngine(const RunSettings& settings, RenameObserver& observer)
    : m_settings(settings), m_observer(observer)
{
    m_replaced.reserve(4096);
}

RenameEngine::~RenameEngine()
{
    m_pending.Make();
}

void RenameEngine::WalkFolder(CString folderPath, CString oldText, CString newText)
{
    ++m_depth;
    struct DepthGuard
    {
        int& depth;
        ~DepthGuard() { --depth; }
    } depthGuard{m_depth};
    const bool top = m_depth == 1;
    PushFolder();
    CString folder;
    std::vector<os::FolderEntry> entries;
    if (!os::SetWorkingFolder(folderPath) || !os::GetWorkingFolder(folder) ||
        !os::ListWorkingFolder(entries))
    {
        if (top)
        {
            m_pending.Make();
        }
        PopFolder();
        ++m_stats.foldersSkipped;
        m_observer.OnFolderSkipped(folderPath);
        return;
    }
    if (m_settings.dryRun)
    {
        m_simulated.Enter(folder, entries);
    }
    bool cutShort = false;
    for (const os::FolderEntry& entry : entries)
    {
        if (m_stats.stopped || m_observer.StopRequested())
        {
            m_stats.stopped = true;
            break;
        }
        if (entry.name.IsEmpty() || entry.name[0] == u'.')
        {
            continue;
        }
        if (entry.kind == os::EntryKind::Folder)
        {
            WalkFolder(JoinPath(folder, entry.name), oldText, newText);
            m_lostFolder = false; // this folder is entered again below in any case
            if (m_pending.IsFull())
            {
                m_pending.Make();
            }
            // Back by the full path: the subfolder's walk may have left the process anywhere
            // (mostly it came back here itself, which one look tells). Should that fail, nothing
            // more is done here, so that no entry is ever handled relative to another folder;
            // the rest of the folder is reported as not entered.
            CString here;
            const bool back = os::GetWorkingFolder(here) && here == folder;
            if (!back && !os::SetWorkingFolder(folder))
            {
                cutShort = true;
                break;
            }
        }
        else
        {
            // A folder the walk does not descend into (one the user cannot write, or with
            // further attributes) goes through the per-file step; what it holds stays as it is,
            // and the user is told.
            if (entry.folder)
            {
                ++m_stats.foldersSkipped;
                m_observer.OnFolderSkipped(JoinPath(folder, entry.name));
            }
            ProcessEntry(folder, entry, oldText, newText);
            if (m_lostFolder || (m_pending.IsFull() && !MakePendingChanges(folder)))
            {
                m_lostFolder = false;
                cutShort = true;
                break;
            }
        }
    }
    if (m_settings.dryRun)
    {
        m_simulated.Leave();
    }
    if (top)
    {
        m_pending.Make();
    }
    PopFolder();

    if (cutShort)
    {
        // Not finished, so it keeps its name, like a folder that could not be entered.
        ++m_stats.foldersSkipped;
        m_observer.OnFolderSkipped(folderPath);
        return;
    }
    // A walk stopped early leaves the folder unfinished, so it keeps its name.
    if (m_stats.stopped || !m_settings.options.m_bRenameNames)
    {
        return;
    }
    // The folder gets its new name in its parent, under the last component of the path it was
    // given. That component must name the folder that was walked (not a link to it, not "."),
    // or the rename would hit another entry.
    const CString component = LastComponent(folderPath);
    if (!SameEntryName(component, LastComponent(folder)))
    {
        return;
    }
    const RenameOptions& options = m_settings.options;
    const CString newComponent =
        ReplaceAll(component, oldText, newText, options.m_bIgnoreCase, options.m_bWholeMatch);
    // Only a folder that gets a new name is entered again (to reach its parent from it); one
    // that keeps its name is not visited once more.
    if (newComponent == component)
    {
        return;
    }
    // A folder that cannot be reached again keeps its name, and that is said like any other
    // rename that fails.
    if (!os::SetWorkingFolder(folder))
    {
        RenameFailed(ParentPath(folder), component, newComponent);
        return;
    }
    PushFolder();
    CString parent;
    if (os::SetWorkingFolder(u"..") && os::GetWorkingFolder(parent))
    {
        // It waits with the other changes, after those of what it holds (asked for first);
        // nothing the walk does later lies inside it. The top folder's is the run's last.
        Rename(parent, component, newComponent);
        if (top)
        {
            m_pending.Make();
        }
    }
    else
    {
        RenameFailed(ParentPath(folder), component, newComponent);
    }
    PopFolder();
}

void RenameEngine::ProcessFile(CString fileName, CString oldText, CString newText)
{
    ProcessEntry(WorkingFolder(), os::FolderEntry{fileName, KindInWorkingFolder(fileName)}, oldText,
                 newText);
    EndOfCall();
}

void RenameEngine::ProcessEntry(const CString& folder, const os::FolderEntry& entry,
                                const CString& oldText, const CString& newText)
{
    ++m_stats.filesSeen;
    m_observer.OnFileSeen(JoinPath(folder, entry.name));
    // A link is never followed, so its target's content is not this folder's to change.
    if (entry.kind != os::EntryKind::Link)
    {
        ContentStep(folder, entry.name, entry.regularFile, oldText, newText);
    }
    const RenameOptions& options = m_settings.options;
    // Files are renamed only when the name holds the old text exactly, letter case included.
    if (options.m_bRenameNames && entry.name.Find(oldText) >= 0)
    {
        const CString newName =
            ReplaceAll(entry.name, oldText, newText, options.m_bIgnoreCase, options.m_bWholeMatch);
        if (newName != entry.name)
        {
            Rename(folder, entry.name, newName);
        }
    }
}

void RenameEngine::ProcessContent(CString fileName, CString oldText, CString newText)
{
    if (KindInWorkingFolder(fileName) != os::EntryKind::Link)
    {
        ContentStep(WorkingFolder(), fileName, false, oldText, newText);
    }
    EndOfCall();
}

void RenameEngine::ContentStep(const CString& folder, const CString& fileName, bool listedAsRegular,
                               const CString& oldText, const CString& newText)
{
    if (!IsListedExtension(fileName))
    {
        return;
    }
    const ContentCheck check =
        CheckContent(fileName, oldText, m_settings.lineEnds, listedAsRegular);
    switch (check.result)
    {
    case ContentCheck::Result::Holds:
        Rewrite(folder, fileName, listedAsRegular, oldText, newText);
        break;
    case ContentCheck::Result::Failed:
        Fail(check.failure, fileName);
        break;
    case ContentCheck::Result::Absent:
        break;
    }
}

void RenameEngine::RewriteFile(CString fileName, CString oldText, CString newText)
{
    Rewrite(WorkingFolder(), fileName, false, oldText, newText);
    EndOfCall();
}

void RenameEngine::Rewrite(const CString& folder, const CString& fileName, bool listedAsRegular,
                           const CString& oldText, const CString& newText)
{
    const CString path = JoinPath(folder, fileName);
    std::optional<FileRewrite> rewrite;
    rewrite.emplace(m_settings, fileName, path, listedAsRegular, m_observer, m_replaced);
    FileRewrite::Outcome outcome = rewrite->Run(oldText, newText);
    // The waiting group holds files open; where the system allows only a few open files, it is
    // made first, and the file tried once more.
    if (outcome == FileRewrite::Outcome::Failed &&
        rewrite->Failure() == MessageKind::CantOpenForWriting && m_pending.HoldsFiles())
    {
        rewrite.reset();
        if (!MakePendingChanges(folder))
        {
            m_lostFolder = true;
            Fail(MessageKind::CantOpenForWriting, fileName);
            return;
        }
        rewrite.emplace(m_settings, fileName, path, listedAsRegular, m_observer, m_replaced);
        outcome = rewrite->Run(oldText, newText);
    }
    switch (outcome)
    {
    case FileRewrite::Outcome::Unchanged:
        return;
    case FileRewrite::Outcome::Failed:
        Fail(rewrite->Failure(), fileName);
        return;
    case FileRewrite::Outcome::Rewritten:
        break;
    }
    if (m_settings.dryRun)
    {
        ++m_stats.filesRewritten;
        m_observer.OnContentRewritten(path);
        return;
    }
    // It takes the file's place with the next group of changes (and is counted then).
    CString tempName;
    os::File temp = rewrite->TakeTemp(tempName);
    m_pending.AddReplacement(folder, fileName, tempName, std::move(temp));
}

void RenameEngine::Rename(const CString& folder, const CString& oldName, const CString& newName)
{
    const CString oldPath = JoinPath(folder, oldName);
    const CString newPath = JoinPath(folder, newName);
    bool renamed = false;
    if (IsPlainName(newName) && !m_settings.dryRun)
    {
        if (!IsTempFileName(newName))
        {
            m_pending.AddRename(folder, oldName, newName);
            return;
        }
        // A name the rewrite's temporary files take: a later temporary file must not take it
        // first, so what waits is made now and the rename with it.
        if (!MakePendingChanges(folder))
        {
            m_lostFolder = true;
        }
        else
        {
            renamed = os::RenameNoReplace(oldName, newName);
        }
    }
    else if (IsPlainName(newName))
    {
        renamed = m_simulated.Of(folder).Rename(oldName, newName);
    }
    if (renamed)
    {
        ++m_stats.namesChanged;
        m_observer.OnRenamed(oldPath, newPath);
    }
    else
    {
        RenameFailed(folder, oldName, newName);
    }
}

void RenameEngine::RenameFailed(const CString& folder, const CString& oldName,
                                const CString& newName)
{
    ++m_stats.renameFailures;
    m_observer.OnRenameFailed(JoinPath(folder, oldName), JoinPath(folder, newName));
}

void RenameEngine::Fail(MessageKind kind, const CString& fileName)
{
    ++m_stats.failures;
    m_observer.ShowMessage(MessageText(kind, fileName));
}

bool RenameEngine::MakePendingChanges(const CString& folder)
{
    return !m_pending.Make() || os::SetWorkingFolder(folder);
}

void RenameEngine::EndOfCall()
{
    m_pending.Make();
    m_lostFolder = false;
}

void RenameEngine::OnReplaced(const CString& folder, const CString& fileName, bool done,
                              bool reached)
{
    if (done)
    {
        ++m_stats.filesRewritten;
        m_observer.OnContentRewritten(JoinPath(folder, fileName));
    }
    else
    {
        // Away from the file's folder, a bare name would point elsewhere.
        Fail(MessageKind::CantWrite, reached ? fileName : JoinPath(folder, fileName));
    }
}

void RenameEngine::OnRenamed(const CString& folder, const CString& oldName, const CString& newName,
                             bool done)
{
    if (done)
    {
        ++m_stats.namesChanged;
        m_observer.OnRenamed(JoinPath(folder, oldName), JoinPath(folder, newName));
    }
    else
    {
        RenameFailed(folder, oldName, newName);
    }
}
