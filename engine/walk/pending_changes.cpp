#include "engine/walk/pending_changes.h"

#include "engine/base/change_log.h"

#include "engine/paths/paths.h"

#include <algorithm>
#include <utility>

PendingChanges::PendingChanges(Listener& listener) : m_listener(listener) {}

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
    m_atOnce = m_atOnce || atOnce;
}

bool PendingChanges::IsDue() const
{
    return m_atOnce || m_replacements >= kMaxReplacements || m_changes.size() >= kMaxChanges;
}

void PendingChanges::Make()
{
    if (m_changes.empty())
    {
        return;
    }
    std::vector<os::File*> files;
    for (Change& change : m_changes)
    {
        if (change.replacement)
        {
            files.push_back(&change.temp);
        }
    }
    // Taken out first, so that a listener that starts another change finds the queue empty.
    std::vector<Change> changes = std::move(m_changes);
    m_changes.clear();
    m_replacements = 0;
    m_atOnce = false;

    const size_t changeFiles = files.size();
    std::vector<bool> recorded(changes.size(), true);
    const bool journaled = Journal(changes, files, recorded);
    std::vector<bool> flushed = os::FlushFiles(files);
    if (m_journal)
    {
        // The record must be on disk before any change it describes.
        const bool durable = journaled && std::all_of(flushed.begin() + changeFiles, flushed.end(),
                                                      [](bool f) { return f; });
        m_journal->Flushed();
        if (!durable)
        {
            recorded.assign(changes.size(), false);
        }
    }

    CString here;
    if (!os::GetWorkingFolder(here))
    {
        here.Empty();
    }
    size_t file = 0;
    size_t index = 0;
    for (Change& change : changes)
    {
        bool reached = change.folder == here;
        if (!reached)
        {
            reached = os::SetWorkingFolder(change.folder);
            here = reached ? change.folder : CString();
        }
        const bool allowed = recorded[index++];
        if (change.replacement)
        {
            const bool fileFlushed = flushed[file++];
            Replace(change, allowed && fileFlushed, reached, allowed);
        }
        else
        {
            os::Error error = os::Error::Other;
            const bool tried = allowed && reached;
            const bool done = tried && os::RenameNoReplace(change.name, change.other, &error);
            if (allowed && m_journal)
            {
                m_journal->Made(done);
            }
            m_listener.OnRenamed(change.folder, change.name, change.other, done,
                                 tried && !done ? CString(os::ErrorText(error)) : CString());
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
    for (const Change& change : changes)
    {
        group.push_back(LoggedChange{change.folder, change.name, change.other, change.replacement,
                                     change.hash});
    }
    return m_journal->Record(group, recorded, files);
}

void PendingChanges::Replace(Change& change, bool flushed, bool reached, bool recorded)
{
    os::Error error = os::Error::Other;
    const bool closed = change.temp.Close(&error);
    const bool tried = flushed && closed && reached;
    const bool done =
        tried && os::ReplaceFileAtomically(change.name, change.other, os::Flushed::Yes, &error);
    if (recorded && m_journal)
    {
        m_journal->Made(done);
    }
    if (!done)
    {
        // Out of its folder, by its full path.
        os::RemoveFile(reached ? change.other : JoinPath(change.folder, change.other));
    }
    m_listener.OnReplaced(change.folder, change.name, done, reached,
                          (tried && !done) || !closed ? CString(os::ErrorText(error)) : CString());
}
