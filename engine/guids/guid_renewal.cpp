/*
 * Replaces the GUIDs that a tree's solution and project files define, and every reference to them
 * in those files, with random ones. Run first gathers the files, then the definitions, then draws
 * the new values, and only then does Count or Rewrite read the files again with the finished map.
 * m_map serves the lookups, while m_changes keeps the order of discovery and the defining file for
 * the summary. Nothing clears these members between runs, so each run needs an object of its own.
 */
#include "engine/guids/guid_renewal.h"

#include "engine/base/change_log.h"
#include "engine/base/sha256.h"
#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"
#include "os/os.h"

#include <set>

CString GuidRenewal::File::Path() const
{
    return JoinPath(folder, name);
}

GuidRenewal::GuidRenewal(bool dryRun, RenameObserver& observer)
    : m_dryRun(dryRun), m_observer(observer)
{
}

void GuidRenewal::Run(const CString& folderPath)
{
    const WorkingFolderScope scope;
    // The order matters: a reference may stand in a file listed before the one that defines its
    // GUID, so all definitions must be known before any file is changed. A tree that defines none
    // ends here without a failure.
    if (!Collect(folderPath) || Stopped() || !FindDefinitions() || m_map.empty() || !DrawNewGuids())
    {
        return;
    }
    if (m_dryRun)
    {
        Count();
    }
    else
    {
        Rewrite();
    }
}

// Once set, the flag stays set and the observer is not asked again.
bool GuidRenewal::Stopped()
{
    if (!m_stats.stopped && m_observer.StopRequested())
    {
        m_stats.stopped = true;
    }
    return m_stats.stopped;
}

bool GuidRenewal::Collect(const CString& folderPath)
{
    std::vector<CString> subfolders;
    {
        // The scope and the listing end with this block, before the subfolders are visited, so
        // neither is held open through the recursion. Subfolders are kept as full paths for that
        // reason.
        WorkingFolderScope scope;
        CString folder;
        std::vector<os::FolderEntry> entries;
        // A folder the walk cannot enter is one the rename could not enter either, which says
        // so; nothing in it is renewed, and nothing refers to what is not renewed.
        if (!scope.Enter(folderPath) || !os::GetWorkingFolder(folder) ||
            !os::ListWorkingFolder(entries))
        {
            return true;
        }
        if (m_filter != nullptr)
        {
            m_filter->Filter(folder, entries);
        }
        for (const os::FolderEntry& entry : entries)
        {
            if (!IsFollowedEntry(entry))
            {
                continue;
            }
            if (entry.kind == os::EntryKind::Folder)
            {
                subfolders.push_back(JoinPath(folder, entry.name));
                continue;
            }
            const GuidFileKind kind = GuidFileKindOf(entry.name);
            // Plain folders were dealt with above; entry.folder turns away other entries that are
            // folders, even when named like a project.
            if (!entry.folder && kind != GuidFileKind::None)
            {
                m_files.push_back(File{folder, entry.name, kind});
            }
        }
    }
    for (const CString& subfolder : subfolders)
    {
        // Collect returns false only after a stop, so a subfolder that cannot be entered does not
        // end the walk.
        if (Stopped() || !Collect(subfolder))
        {
            return false;
        }
    }
    return true;
}

// After a failure partway, `bytes` holds only the part read so far, so callers may use it only
// when the result is true.
bool GuidRenewal::Read(const File& file, std::string& bytes)
{
    bytes.clear();
    os::File stream;
    if (!os::OpenForReading(file.Path(), stream))
    {
        Fail(MessageKind::CantOpenForReading, file.folder, file.name);
        return false;
    }
    char buffer[64 * 1024];
    for (;;)
    {
        const long long read = stream.Read(buffer, sizeof buffer);
        if (read < 0)
        {
            Fail(MessageKind::CantRead, file.folder, file.name);
            return false;
        }
        if (read == 0)
        {
            break;
        }
        bytes.append(buffer, static_cast<size_t>(read));
    }
    return true;
}

bool GuidRenewal::FindDefinitions()
{
    std::string bytes;
    for (const File& file : m_files)
    {
        // A file that cannot be read might define a GUID or refer to one: nothing is changed.
        if (Stopped() || !Read(file, bytes))
        {
            return false;
        }
        for (const GuidKey& key : FindDefinedGuids(bytes, file.kind))
        {
            // Only the first file to define a GUID adds a change. Two projects that share one GUID
            // therefore still share one afterwards. The empty value is a placeholder until
            // DrawNewGuids.
            if (m_map.emplace(key, GuidKey()).second)
            {
                m_changes.push_back(GuidChange{file.Path(), key, GuidKey()});
            }
        }
    }
    return true;
}

bool GuidRenewal::DrawNewGuids()
{
    // Starts with all old GUIDs and grows with each new one, so a draw that equals either is
    // repeated. Otherwise two projects could end up with the same GUID.
    std::set<GuidKey> taken;
    for (const auto& [key, unused] : m_map)
    {
        taken.insert(key);
    }
    for (GuidChange& change : m_changes)
    {
        if (m_dryRun)
        {
            m_map[change.oldGuid] = change.oldGuid; // counted, never written
        }
        else
        {
            do
            {
                uint8_t random[16];
                if (!os::RandomBytes(random, sizeof random))
                {
                    ++m_stats.failures;
                    m_observer.ShowMessage(u"Can't draw random numbers for new GUIDs; no GUID "
                                           u"was changed");
                    // Rewrite has not begun at this point, so every file still has its old GUIDs.
                    return false;
                }
                change.newGuid = GuidFromRandomBytes(random);
            } while (!taken.insert(change.newGuid).second);
            m_map[change.oldGuid] = change.newGuid;
        }
        ++m_stats.guidsRenewed;
        m_observer.OnGuidRenewed(change.definedIn, ShownGuid(change.oldGuid),
                                 m_dryRun ? CString() : ShownGuid(change.newGuid));
    }
    return true;
}

void GuidRenewal::Count()
{
    std::string bytes;
    for (const File& file : m_files)
    {
        if (!Read(file, bytes))
        {
            // The failure is already counted and told by Read; a dry run goes on to count the
            // other files, where Rewrite would give up.
            continue;
        }
        const int count = CountGuids(bytes, file.kind, m_map);
        if (count > 0)
        {
            ++m_stats.filesRewritten;
            m_observer.OnGuidsReplaced(file.Path(), count);
        }
    }
}

void GuidRenewal::Rewrite()
{
    // Every new content is written and on disk before the first file takes it, so that a file
    // that cannot be written leaves the tree's GUIDs as they were: the files wait as one group,
    // made whole or not at all, their temporary files flushed as they go.
    PendingChanges pending(*this);
    pending.SetJournal(m_journal);
    pending.MakeWholeOrNothing();
    std::string bytes;
    bool ready = true;
    for (const File& file : m_files)
    {
        if (!Stage(file, bytes, pending))
        {
            ready = false;
            break;
        }
        // Flushed each time the limit is reached, so the open temporary files do not pile up with
        // the size of the tree.
        if (pending.OpenTemporaries() == PendingChanges::kMaxReplacements)
        {
            ready = pending.FlushTemporaries() && ready;
        }
    }
    // The flush stands before `&& ready` so that it is made even after a file could not be staged.
    ready = pending.FlushTemporaries() && ready;
    if (ready)
    {
        pending.Make();
    }
    else
    {
        pending.Drop();
    }
}

bool GuidRenewal::Stage(const File& file, std::string& bytes, PendingChanges& pending)
{
    if (!Read(file, bytes))
    {
        return false;
    }
    // The GUIDs are replaced in memory only. A count of zero means the file mentions none of them,
    // so it gets no temporary file and is left untouched.
    const int count = ReplaceGuids(bytes, file.kind, m_map);
    if (count == 0)
    {
        return true;
    }
    // CanWrite is given the bare name, so the working folder must be the file's own first.
    if (!ReturnToFolder(file.folder) || !os::CanWrite(file.name))
    {
        Fail(MessageKind::CantWrite, file.folder, file.name);
        return false;
    }
    // Recorded before it is made, so that no kill leaves it behind.
    os::File temp;
    CString tempName;
    if (!CreateRunTemporary(m_journal, file.folder, kTempFileName, temp, tempName))
    {
        Fail(MessageKind::CantOpenForWriting, file.folder, file.name);
        return false;
    }
    // The result is tested only after the temporary file has joined the group; returning here
    // would leave it where Drop does not know of it.
    const bool written = temp.Write(bytes.data(), bytes.size());
    // From here the temporary file is the group's, to take the file's place or to be removed.
    m_counts[std::u16string(file.Path().View())] = count;
    // The count is stored before this call because OnReplaced looks it up without testing that it
    // is there. The hash of the new content is worked out only for a journal.
    pending.AddReplacement(file.folder, file.name, tempName, std::move(temp),
                           m_journal ? Sha256::HexOf(bytes) : std::string());
    if (!written)
    {
        Fail(MessageKind::CantWrite, file.folder, file.name);
        return false;
    }
    return true;
}

// Called back by the group for each file. Files are counted and told here and not in Stage,
// because a staged file may still be dropped.
void GuidRenewal::OnReplaced(const CString& folder, const CString& fileName, bool done,
                             bool /*reached*/, const CString& reason)
{
    const CString path = JoinPath(folder, fileName);
    if (!done)
    {
        Fail(MessageKind::CantWrite, folder, fileName, reason);
        return;
    }
    ++m_stats.filesRewritten;
    m_observer.OnGuidsReplaced(path, m_counts.find(path.View())->second);
}

void GuidRenewal::OnRenamed(const CString& /*folder*/, const CString& /*oldName*/,
                            const CString& /*newName*/, bool /*done*/, const CString& /*reason*/)
{
    // The renewal gives no names.
}

void GuidRenewal::Fail(MessageKind kind, const CString& folder, const CString& name,
                       const CString& reason)
{
    ++m_stats.failures;
    // The name shown depends on the kind of message, so the message carries both that path and the
    // file's own.
    const CString path = JoinPath(folder, MessageName(kind, name));
    const CString file = JoinPath(folder, name);
    m_observer.OnMessage(RunMessage{kind, path, MessageText(kind, path, file), file, reason});
}

CString GuidSummaryLines(const std::vector<GuidChange>& changes)
{
    CString lines;
    for (const GuidChange& change : changes)
    {
        // Changes from a dry run have no new GUID and give no line. Each line starts with its line
        // break, so the result can be appended to other text as it is.
        if (!change.newGuid.empty())
        {
            lines +=
                u"\nGUID " + ShownGuid(change.oldGuid) + u" is now " + ShownGuid(change.newGuid);
        }
    }
    return lines;
}
