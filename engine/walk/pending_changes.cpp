/*
 * Queues file replacements and renames, then carries them out as a group. The Add methods only
 * append; the caller asks IsDue and calls Make itself. Make empties the queue into a local vector,
 * has the journal record it, flushes the record together with the temporary files, decides which
 * changes may go ahead, and only then touches the tree in queue order. The vectors passed between
 * these steps run parallel to the group: index i means the same change in each of them.
 */
#include "engine/walk/pending_changes.h"

#include "engine/base/change_log.h"
#include "engine/paths/paths.h"

#include <algorithm>
#include <iterator>
#include <utility>

PendingChanges::PendingChanges(Listener& listener) : m_listener(listener) {}

// The listener is still called from here when changes wait, so it must outlive this object. An
// owner that is its own listener can call Make in its destructor, which leaves nothing to do here.
PendingChanges::~PendingChanges()
{
    Make();
}

void PendingChanges::AddReplacement(const CString& folder, const CString& fileName,
                                    const CString& tempName, os::File temp, std::string hash)
{
    Change& change = m_changes.emplace_back();
    change.folder = folder;
    change.name = fileName;
    change.other = tempName;
    change.temp = std::move(temp);
    change.hash = std::move(hash);
    change.replacement = true;
    // The journal recorded the temporary file when it was made (ChangeLog::CreateTemporary).
    ++m_replacements;
}

void PendingChanges::AddRename(const CString& folder, const CString& oldName,
                               const CString& newName, bool atOnce)
{
    Change& change = m_changes.emplace_back();
    change.folder = folder;
    change.name = oldName;
    change.other = newName;
    // Once set, the flag stays until the group is taken or dropped; a later rename that could wait
    // does not clear it.
    m_atOnce = m_atOnce || atOnce;
}

bool PendingChanges::IsDue() const
{
    // FlushTemporaries sets m_replacements back to zero, so replacements flushed ahead count only
    // towards kMaxChanges. With 64 added, the group is due; after flushing them ahead, it is not
    // due again until 64 more are added or 1024 changes wait in all.
    return m_atOnce || m_replacements >= kMaxReplacements || m_changes.size() >= kMaxChanges;
}

void PendingChanges::Make()
{
    if (m_changes.empty())
    {
        return;
    }
    std::vector<Change> changes = TakeGroup();
    // Starts as all true, so that without a journal no change is held back for want of a record.
    std::vector<bool> recorded(changes.size(), true);
    const bool durable = RecordAndFlush(changes, recorded);
    const std::vector<bool> allowed = MayBeMade(changes, recorded, durable);
    // The journal hears what came of each change that may be made; in a group made whole or not
    // at all, of each it recorded.
    MakeInOrder(changes, allowed, m_wholeOrNothing ? recorded : allowed);
}

bool PendingChanges::FlushTemporaries()
{
    std::vector<Change*> owners;
    std::vector<os::File*> files;
    // The owners point into m_changes, so their flags must be set before the partition below moves
    // the elements.
    Unflushed(m_changes, owners, files);
    const std::vector<bool> flushed = os::FlushFiles(files);
    for (size_t i = 0; i < owners.size(); ++i)
    {
        // Closed whether or not it reached the disk: from now on it holds no handle.
        owners[i]->flushed = owners[i]->temp.Close() && flushed[i];
    }
    m_replacements = 0;
    // Those that did not reach the disk go, and are told once the queue holds only the others,
    // so that a listener may ask for more.
    const auto firstFailed =
        std::stable_partition(m_changes.begin(), m_changes.end(),
                              [](const Change& c) { return !c.replacement || c.flushed; });
    std::vector<Change> failed(std::make_move_iterator(firstFailed),
                               std::make_move_iterator(m_changes.end()));
    m_changes.erase(firstFailed, m_changes.end());
    for (const Change& change : failed)
    {
        // The full path is needed because the process need not be in the change's folder here.
        os::RemoveFile(JoinPath(change.folder, change.other));
        m_listener.OnReplaced(change.folder, change.name, false, false, CString());
    }
    return failed.empty();
}

void PendingChanges::Drop()
{
    for (Change& change : m_changes)
    {
        if (change.replacement)
        {
            change.temp.Close();
            os::RemoveFile(JoinPath(change.folder, change.other));
        }
    }
    m_changes.clear();
    m_replacements = 0;
    m_atOnce = false;
}

std::vector<PendingChanges::Change> PendingChanges::TakeGroup()
{
    // Taken out first, so that a listener that starts another change finds the queue empty.
    std::vector<Change> changes = std::move(m_changes);
    // A moved-from vector is only promised to be in a valid state; clearing it makes the queue
    // surely empty.
    m_changes.clear();
    m_replacements = 0;
    m_atOnce = false;
    return changes;
}

void PendingChanges::Unflushed(std::vector<Change>& changes, std::vector<Change*>& owners,
                               std::vector<os::File*>& files)
{
    for (Change& change : changes)
    {
        if (change.replacement && !change.flushed)
        {
            owners.push_back(&change);
            files.push_back(&change.temp);
        }
    }
}

bool PendingChanges::RecordAndFlush(std::vector<Change>& changes, std::vector<bool>& recorded)
{
    std::vector<Change*> flushing; // the replacements whose temporary files go with the group
    std::vector<os::File*> files;
    Unflushed(changes, flushing, files);
    const bool journaled = Journal(changes, files, recorded);
    // The temporary files come first in the list and whatever the journal appended comes after
    // them. With 3 temporary files and 1 journal file, flushed[0] to flushed[2] belong to the
    // replacements and flushed[3] decides whether the record is durable.
    const std::vector<bool> flushed = os::FlushFiles(files);
    for (size_t i = 0; i < flushing.size(); ++i)
    {
        flushing[i]->flushed = flushed[i];
    }
    // A temporary file that failed to flush does not matter to this result: its own flag stays
    // false, and Replace refuses that change alone.
    if (!m_journal)
    {
        return true;
    }
    // The record must be on disk before any change it describes.
    const bool durable = journaled && std::all_of(flushed.begin() + flushing.size(), flushed.end(),
                                                  [](bool f) { return f; });
    m_journal->Flushed();
    return durable;
}

std::vector<bool> PendingChanges::MayBeMade(const std::vector<Change>& changes,
                                            const std::vector<bool>& recorded, bool durable) const
{
    std::vector<bool> allowed = recorded;
    if (!durable)
    {
        // Without a durable record nothing may be made, renames included.
        allowed.assign(changes.size(), false);
    }
    if (m_wholeOrNothing)
    {
        for (size_t i = 0; i < changes.size(); ++i)
        {
            // One change that cannot go ahead refuses the whole group, before the first of them is
            // made.
            if (!allowed[i] || (changes[i].replacement && !changes[i].flushed))
            {
                allowed.assign(changes.size(), false);
                break;
            }
        }
    }
    return allowed;
}

void PendingChanges::MakeInOrder(std::vector<Change>& changes, const std::vector<bool>& allowed,
                                 const std::vector<bool>& told)
{
    CString here;
    if (!os::GetWorkingFolder(here))
    {
        // An empty text differs from a full path, so the first change enters its folder instead of
        // relying on an unknown position.
        here.Empty();
    }
    for (size_t i = 0; i < changes.size(); ++i)
    {
        Change& change = changes[i];
        // Neighbouring changes in one folder share a single entry: for folders A, A, B, starting
        // elsewhere, the folder is set twice. After a failed entry the position counts as unknown,
        // so the next change tries again.
        bool reached = change.folder == here;
        if (!reached)
        {
            reached = os::SetWorkingFolder(change.folder);
            here = reached ? change.folder : CString();
        }
        if (change.replacement)
        {
            Replace(change, allowed[i], reached, told[i]);
        }
        else
        {
            Rename(change, allowed[i], reached, told[i]);
        }
    }
}

bool PendingChanges::Journal(std::vector<Change>& changes, std::vector<os::File*>& files,
                             std::vector<bool>& recorded)
{
    if (!m_journal)
    {
        return true;
    }
    std::vector<LoggedChange> group;
    group.reserve(changes.size());
    // One record for each change, in the same order, so that recorded[i] speaks of changes[i].
    for (const Change& change : changes)
    {
        group.push_back(LoggedChange{change.folder, change.name, change.other, change.replacement,
                                     change.hash});
    }
    return m_journal->Record(group, recorded, files);
}

void PendingChanges::Replace(Change& change, bool allowed, bool reached, bool told)
{
    os::Error error = os::Error::Other;
    // Closed before the replacement and before the removal below, even when the change is not
    // allowed, so no handle outlives this step.
    const bool closed = change.temp.Close(&error);
    const bool tried = allowed && change.flushed && closed && reached;
    const bool done =
        tried && os::ReplaceFileAtomically(change.name, change.other, os::Flushed::Yes, &error);
    if (told && m_journal)
    {
        m_journal->Made(done);
    }
    if (!done)
    {
        // Out of its folder, by its full path.
        os::RemoveFile(reached ? change.other : JoinPath(change.folder, change.other));
    }
    // The reason comes from the failed replacement or the failed close. A change that was merely
    // not allowed, not flushed or not reached gives an empty reason, since the initial error value
    // says nothing about it.
    m_listener.OnReplaced(change.folder, change.name, done, reached,
                          (tried && !done) || !closed ? CString(os::ErrorText(error)) : CString());
}

void PendingChanges::Rename(const Change& change, bool allowed, bool reached, bool told)
{
    os::Error error = os::Error::Other;
    // An earlier replacement of the same file that failed does not stop its rename; only a group
    // made whole or not at all ties them together, and only for failures known before the first
    // change is made.
    const bool tried = allowed && reached;
    const bool done = tried && os::RenameNoReplace(change.name, change.other, &error);
    if (told && m_journal)
    {
        m_journal->Made(done);
    }
    m_listener.OnRenamed(change.folder, change.name, change.other, done,
                         tried && !done ? CString(os::ErrorText(error)) : CString());
}
