// The changes a run makes to the tree that wait for one shared flush: rewritten files whose
// temporary files are written but not yet in their place, and the renames of files asked for
// after them. Flushing each rewritten file on its own would wait for the disk once per file; a
// group of them waits once.
//
// The changes are made in the order they were asked for, so on disk a file still gets its new
// content before its new name. The walk makes them before a folder gets its new name (their
// paths run through it) and before it leaves the tree.
//
// A caller whose files must all change or none (the new GUIDs) keeps them in one group made whole
// or not at all, its temporary files flushed ahead of it (FlushTemporaries) so that no more of
// them are open than the walk holds.
#pragma once

#include "os/os.h"
#include "strings/cstring.h"

#include <cstddef>
#include <string>
#include <vector>

class ChangeLog;

class PendingChanges
{
public:
    // Told of each change as it is made. Called with the working folder in the change's folder,
    // or, when that folder could not be entered again, wherever the process is.
    class Listener
    {
    public:
        // `reached`: whether the working folder is the change's folder. `reason`: for a change
        // the system refused, why (os::ErrorText); empty when it was not tried or did not tell.
        virtual void OnReplaced(const CString& folder, const CString& fileName, bool done,
                                bool reached, const CString& reason) = 0;
        virtual void OnRenamed(const CString& folder, const CString& oldName,
                               const CString& newName, bool done, const CString& reason) = 0;

    protected:
        ~Listener() = default;
    };

    // How many temporary files wait at most (each is an open file).
    static constexpr size_t kMaxReplacements = 64;
    // How many changes wait at most in all.
    static constexpr size_t kMaxChanges = 1024;

    explicit PendingChanges(Listener& listener);
    // Whatever still waits is made (a run always ends with Make()).
    ~PendingChanges();
    PendingChanges(const PendingChanges&) = delete;
    PendingChanges& operator=(const PendingChanges&) = delete;

    // `temp`, written in full and open, is to take the place of `fileName` in `folder` (a full
    // path). It is removed when the replacement fails. `hash`: the SHA-256 of what was written
    // to it, in hexadecimal, for the journal (empty: the journal reads the file for it).
    void AddReplacement(const CString& folder, const CString& fileName, const CString& tempName,
                        os::File temp, std::string hash = std::string());
    // `oldName` in `folder` is to get `newName`. `atOnce`: the group is to be made before
    // anything else is asked for (IsDue).
    void AddRename(const CString& folder, const CString& oldName, const CString& newName,
                   bool atOnce = false);

    // A journal records each group before any of it is made, and its record is flushed with
    // the group; a change it could not record is not made.
    void SetJournal(ChangeLog* journal) { m_journal = journal; }

    // Each group is made whole or not at all: should any change of it not be recorded, or its
    // record or a temporary file not reach the disk, none of it is made (each is told, not done).
    void MakeWholeOrNothing() { m_wholeOrNothing = true; }

    // Whether temporary files wait (each an open file), and how many.
    bool HoldsFiles() const { return m_replacements > 0; }
    size_t OpenTemporaries() const { return m_replacements; }
    // Whether the group is to be made now: it is full, or a change in it does not wait.
    bool IsDue() const;

    // Flushes the temporary files together (but those flushed ahead) with the journal's record,
    // then makes the changes in order, entering their
    // folders: the process is then in the last change's folder, or wherever it was left when
    // that could not be entered (ReturnToFolder comes back from there).
    void Make();

    // Flushes the temporary files that wait and closes them, ahead of the group, for a caller
    // that keeps more of them waiting than may be open at once. One that did not reach the disk
    // is removed and told (OnReplaced, not done); false when one did not.
    bool FlushTemporaries();
    // Forgets what waits: its temporary files are removed; nothing is recorded, made or told.
    void Drop();

private:
    struct Change
    {
        CString folder;
        CString name;  // the file to replace, or to rename
        CString other; // the temporary file, or the new name
        os::File temp; // open for a replacement until it is flushed
        std::string hash;
        bool replacement = false;
        bool flushed =
            false; // its temporary file reached the disk (ahead of the group, or with it)
    };

    // The replacements whose temporary files are not flushed yet, and those files.
    static void Unflushed(std::vector<Change>& changes, std::vector<Change*>& owners,
                          std::vector<os::File*>& files);
    // The steps of Make: the group taken out, recorded and flushed, then made in order.
    std::vector<Change> TakeGroup();
    bool RecordAndFlush(std::vector<Change>& changes, std::vector<bool>& recorded);
    std::vector<bool> MayBeMade(const std::vector<Change>& changes,
                                const std::vector<bool>& recorded, bool durable) const;
    void MakeInOrder(std::vector<Change>& changes, const std::vector<bool>& allowed,
                     const std::vector<bool>& told);
    // `allowed`: it may be made; `told`: the journal hears what came of it.
    void Replace(Change& change, bool allowed, bool reached, bool told);
    void Rename(const Change& change, bool allowed, bool reached, bool told);
    // The journal's record of the group; `recorded[i]` false for a change not to be made.
    bool Journal(std::vector<Change>& changes, std::vector<os::File*>& files,
                 std::vector<bool>& recorded);

    Listener& m_listener;
    std::vector<Change> m_changes;
    size_t m_replacements = 0;
    bool m_atOnce = false;
    bool m_wholeOrNothing = false;
    ChangeLog* m_journal = nullptr;
};
