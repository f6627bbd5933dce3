#include "engine/guids/guid_renewal.h"

#include "engine/base/change_log.h"
#include "engine/base/sha256.h"
#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"
#include "os/os.h"

#include <algorithm>
#include <set>

namespace
{

// How many temporary files are written and held open before they are flushed together.
constexpr size_t kGroup = 64;

// A temporary file written with a file's new bytes, waiting for its place.
struct Waiting
{
    CString folder;
    CString name;
    CString tempName;
    std::string hash; // of the new bytes, for the journal
    int count = 0;
    os::File temp;
};

// Records the rewrites in the run's journal and makes the record durable, before any is made.
bool JournalRewrites(ChangeLog& journal, const std::vector<Waiting>& waiting)
{
    std::vector<LoggedChange> group;
    for (const Waiting& file : waiting)
    {
        group.push_back(LoggedChange{file.folder, file.name, file.tempName, true, file.hash});
    }
    std::vector<bool> recorded;
    std::vector<os::File*> files;
    bool durable = journal.Record(group, recorded, files);
    for (const bool flushed : os::FlushFiles(files))
    {
        durable = durable && flushed;
    }
    journal.Flushed();
    for (const bool one : recorded)
    {
        durable = durable && one;
    }
    return durable;
}

} // namespace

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
            if (!entry.folder && kind != GuidFileKind::None)
            {
                m_files.push_back(File{folder, entry.name, kind});
            }
        }
    }
    for (const CString& subfolder : subfolders)
    {
        if (Stopped() || !Collect(subfolder))
        {
            return false;
        }
    }
    return true;
}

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
    // that cannot be written leaves the tree's GUIDs as they were.
    std::vector<Waiting> waiting;
    std::string bytes;
    bool ready = true;
    size_t unflushed = 0;
    const auto flushGroup = [&] {
        std::vector<os::File*> group;
        for (size_t i = waiting.size() - unflushed; i < waiting.size(); ++i)
        {
            group.push_back(&waiting[i].temp);
        }
        const std::vector<bool> flushed = os::FlushFiles(group);
        for (size_t i = 0; i < group.size(); ++i)
        {
            Waiting& file = waiting[waiting.size() - unflushed + i];
            if (!group[i]->Close() || !flushed[i])
            {
                Fail(MessageKind::CantWrite, file.folder, file.name);
                ready = false;
            }
        }
        unflushed = 0;
    };
    for (const File& file : m_files)
    {
        if (!Read(file, bytes))
        {
            ready = false;
            break;
        }
        const int count = ReplaceGuids(bytes, file.kind, m_map);
        if (count == 0)
        {
            continue;
        }
        if (!ReturnToFolder(file.folder) || !os::CanWrite(file.name))
        {
            Fail(MessageKind::CantWrite, file.folder, file.name);
            ready = false;
            break;
        }
        Waiting& temp = waiting.emplace_back();
        temp.folder = file.folder;
        temp.name = file.name;
        temp.count = count;
        // Recorded before it is made, so that no kill leaves it behind.
        const bool created =
            m_journal
                ? m_journal->CreateTemporary(file.folder, kTempFileName, temp.temp, temp.tempName)
                : os::CreateTempFile(kTempFileName, temp.temp, temp.tempName);
        if (!created)
        {
            waiting.pop_back();
            Fail(MessageKind::CantOpenForWriting, file.folder, file.name);
            ready = false;
            break;
        }
        ++unflushed;
        if (m_journal)
        {
            temp.hash = Sha256::HexOf(bytes);
        }
        if (!temp.temp.Write(bytes.data(), bytes.size()))
        {
            Fail(MessageKind::CantWrite, file.folder, file.name);
            ready = false;
            break;
        }
        if (unflushed == kGroup)
        {
            flushGroup();
        }
    }
    if (unflushed > 0)
    {
        flushGroup();
    }
    const bool journaled = ready && m_journal && !waiting.empty();
    if (journaled && !JournalRewrites(*m_journal, waiting))
    {
        for (const Waiting& file : waiting)
        {
            Fail(MessageKind::CantWrite, file.folder, file.name);
        }
        ready = false;
    }
    for (Waiting& file : waiting)
    {
        file.temp.Close();
        const bool reached = ReturnToFolder(file.folder);
        const CString temp = reached ? file.tempName : JoinPath(file.folder, file.tempName);
        const bool done =
            ready && reached && os::ReplaceFileAtomically(file.name, temp, os::Flushed::Yes);
        if (journaled)
        {
            m_journal->Made(done);
        }
        if (done)
        {
            ++m_stats.filesRewritten;
            m_observer.OnGuidsReplaced(JoinPath(file.folder, file.name), file.count);
            continue;
        }
        if (ready)
        {
            Fail(MessageKind::CantWrite, file.folder, file.name);
        }
        os::RemoveFile(temp);
    }
}

void GuidRenewal::Fail(MessageKind kind, const CString& folder, const CString& name)
{
    ++m_stats.failures;
    const CString path = JoinPath(folder, MessageName(kind, name));
    const CString file = JoinPath(folder, name);
    m_observer.OnMessage(RunMessage{kind, path, MessageText(kind, path, file), file, CString()});
}

CString GuidSummaryLines(const std::vector<GuidChange>& changes)
{
    CString lines;
    for (const GuidChange& change : changes)
    {
        if (!change.newGuid.empty())
        {
            lines +=
                u"\nGUID " + ShownGuid(change.oldGuid) + u" is now " + ShownGuid(change.newGuid);
        }
    }
    return lines;
}
