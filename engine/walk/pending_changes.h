// The changes a run makes to the tree that wait for one shared flush: rewritten files whose
// temporary files are written but not yet in their place, and the renames of files asked for
// after them. Flushing each rewritten file on its own would wait for the disk once per file; a
// group of them waits once.
//
// The changes are made in the order they were asked for, so on disk a file still gets its new
// content before its new name. The walk makes them before a folder gets its new name (their
// paths run through it) and before it leaves the tree.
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

    // Whether temporary files wait (each an open file).
    bool HoldsFiles() const { return m_replacements > 0; }
    // Whether the group is to be made now: it is full, or a change in it does not wait.
    bool IsDue() const;

    // Flushes the temporary files together, then makes the changes in order, entering their
    // folders: the process is then in the last change's folder, or wherever it was left when
    // that could not be entered (ReturnToFolder comes back from there).
    void Make();

private:
    struct Change
    {
        CString folder;
        CString name;  // the file to replace, or to rename
        CString other; // the temporary file, or the new name
        os::File temp; // open for a replacement until it is made
        std::string hash;
        bool replacement = false;
    };

    void Replace(Change& change, bool flushed, bool reached, bool recorded);
    // The journal's record of the group; `recorded[i]` false for a change not to be made.
    bool Journal(std::vector<Change>& changes, std::vector<os::File*>& files,
                 std::vector<bool>& recorded);

    Listener& m_listener;
    std::vector<Change> m_changes;
    size_t m_replacements = 0;
    bool m_atOnce = false;
    ChangeLog* m_journal = nullptr;
};
