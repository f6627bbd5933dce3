/*
 * Queues file replacements and renames and carries them out together, in the order they were
 * added. Make flushes the temporary files of the replacements in one call, then enters each
 * change's folder, does the change there and tells the listener how it went. The destructor makes
 * what is still queued. Make leaves the process in the last folder it entered.
 */
#include "engine/pending_changes.h"

#include "engine/paths.h"

#include <utility>

PendingChanges::PendingChanges(Listener& listener) : m_listener(listener) {}

PendingChanges::~PendingChanges()
{
    Make();
}

void PendingChanges::AddReplacement(const CString& folder, const CString& fileName,
                                    const CString& tempName, os::File temp)
{
    Change& change = m_changes.emplace_back();
    change.folder = folder;
    change.name = fileName;
    change.other = tempName;
    change.temp = std::move(temp);
    change.replacement = true;
    ++m_replacements;
}

void PendingChanges::AddRename(const CString& folder, const CString& oldName,
                               const CString& newName, bool atOnce)
{
    Change& change = m_changes.emplace_back();
    change.folder = folder;
    change.name = oldName;
    change.other = newName;
    // Once set it holds until Make: a later rename that can wait does not clear it.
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
    const std::vector<bool> flushed = os::FlushFiles(files);

    // Taken out first, so that a listener that starts another change finds the queue empty.
    std::vector<Change> changes = std::move(m_changes);
    m_changes.clear();
    m_replacements = 0;
    m_atOnce = false;

    CString here;
    if (!os::GetWorkingFolder(here))
    {
        here.Empty();
    }
    size_t file = 0;
    for (Change& change : changes)
    {
        bool reached = change.folder == here;
        if (!reached)
        {
            reached = os::SetWorkingFolder(change.folder);
            // After a failure the place counts as unknown, so a following change enters its folder
            // again.
            here = reached ? change.folder : CString();
        }
        if (change.replacement)
        {
            // The index moves on even when the folder was not reached, which keeps results and
            // replacements in step.
            Replace(change, flushed[file++], reached);
        }
        else
        {
            const bool done = reached && os::RenameNoReplace(change.name, change.other);
            m_listener.OnRenamed(change.folder, change.name, change.other, done);
        }
    }
}

void PendingChanges::Replace(Change& change, bool flushed, bool reached)
{
    // Closed whatever the flush gave, since on Windows an open file can block its own renaming or
    // removal.
    const bool closed = change.temp.Close();
    const bool done = flushed && closed && reached &&
                      os::ReplaceFileAtomically(change.name, change.other, os::Flushed::Yes);
    if (!done)
    {
        // Out of its folder, by its full path.
        os::RemoveFile(reached ? change.other : JoinPath(change.folder, change.other));
    }
    m_listener.OnReplaced(change.folder, change.name, done, reached);
}
