// The journal of a run: where it was, every name it gave (old and new) in the order given, and
// for every file it rewrote the old content and a hash of the new, so that the run can be taken
// back (undo.h). Each group of changes is recorded before any of it is made, and the record is
// made durable by the group's own flush; what came of each change is added as the run goes.
//
// A journal is a folder of the journals' home (JournalHome), only the user's, holding the text
// "journal" and the old contents: on the project's file system the replaced files themselves
// (a second name for each, so nothing is copied), elsewhere copies.
#pragma once

#include "engine/base/change_log.h"
#include "os/os.h"
#include "strings/cstring.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The summary tells the journal's size from this size on.
inline constexpr uint64_t kLargeJournal = 10ull * 1024 * 1024;

// The journals' home: $XDG_STATE_HOME/quorvel, else ~/.local/state/quorvel; on Windows
// %LOCALAPPDATA%\Quorvel. Made (the user's only) when `make` is set and it is missing. False,
// with why, when it cannot be found or made.
bool JournalHome(CString& home, CString& error, bool make);

// One change of a group (the journal keeps the log's changes).
using JournalChange = LoggedChange;

// Creates a temporary file as os::CreateTempFile does: `preferred` (a bare name in the working
// folder, or a full path) or its first free variant. Each name is told to `record` before the
// file is made ('T'), and again ('F') when it turned out taken by an entry the caller did not
// make, so that a record read back after a kill names every temporary file that may stand and
// none that stood before.
bool CreateRecordedTemp(const CString& preferred, os::File& file, CString& actualName,
                        const std::function<void(char kind, const CString& name)>& record,
                        os::Error* error = nullptr);

class RunJournal final : public ChangeLog
{
public:
    RunJournal() = default;
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // A new journal in `home` for a run on `folder` (a full path). False, with why, when it
    // cannot be made.
    bool Start(const CString& home, const CString& folder, const CString& oldText,
               const CString& newText, CString& error);
    bool Started() const { return m_file.IsOpen(); }

    // Records a group before any of it is made: `recorded[i]` tells whether change i is, and
    // only those may be made. The files that must be durable before the changes are added to
    // `flushWith`. False when nothing of the group could be recorded.
    bool Record(const std::vector<JournalChange>& group, std::vector<bool>& recorded,
                std::vector<os::File*>& flushWith) override;
    // Makes a temporary file of the run in `folder` (a full path) under `preferred` (see
    // CreateRecordedTemp), recorded before it is made so that the next run on the folder, or an
    // undo, removes it when this run is cut off. The record is written at once and made durable
    // with the next group: a kill loses none. Any thread may call it.
    bool CreateTemporary(const CString& folder, const CString& preferred, os::File& file,
                         CString& actualName, os::Error* error = nullptr) override;
    // After the group's flush: the copies made for it are closed.
    void Flushed() override;
    // What came of each recorded change, in the group's order.
    void Made(bool done) override;

    // The run's end: the journal is closed, and removed when it recorded no change.
    void Finish();
    // Removes the journal (a run that did not happen).
    void Discard();

    // The room its files take: the old contents and the journal's text.
    uint64_t Size() const { return m_size; }
    const CString& Folder() const { return m_folder; }
    long long Changes() const { return m_changes; }

private:
    bool Keep(const CString& source, const CString& kept);
    bool WriteOut();
    bool WriteLocked(std::string_view text);

    CString m_folder;     // the journal's folder
    os::File m_file;      // its text, open for appending
    std::mutex m_writing; // workers record their temporary files while the walk writes
    // One temporary file is named, recorded and made at a time: two workers in one folder would
    // otherwise both find a name free, and the loser's record would name the winner's file.
    std::mutex m_creating;
    os::File m_folderHandle;        // its folder, flushed after new names were made in it
    std::vector<os::File> m_copies; // old contents copied for the group in flight
    std::vector<CString> m_made;    // every file made in the folder, for Discard
    std::vector<long long> m_group; // the numbers of the group's recorded changes
    size_t m_nextMade = 0;
    std::string m_text; // records not yet written
    long long m_changes = 0;
    uint64_t m_size = 0;
    bool m_linked = false; // a new name was made in the folder since the last flush
};

// A journal read back. It is outside input: ReadJournal accepts only what a run writes.
struct JournalEntry
{
    bool replacement = false;
    CString folder;   // full path, inside the run's folder (or its parent, for the folder's name)
    CString name;     // the file, or the entry's old name
    CString other;    // the old content's file in the journal, or the new name
    std::string hash; // SHA-256 of the new content, 64 hexadecimal digits
    int made = -1;    // 1 made, 0 not made, -1 unknown (the run was cut off)
};

struct JournalRun
{
    CString journalFolder;
    long long time = 0; // seconds since 1970
    CString folder;     // the run's folder as it was given
    CString oldText;
    CString newText;
    std::vector<JournalEntry> entries;
    // The temporary files the run (and undos cut off on it) made, each as (folder, name), but
    // those a later run removed already: once removed, a name is never the run's again.
    std::vector<std::pair<CString, CString>> temporaries;
    // The journal's files that name temporary files ("journal", the undos' logs), each with the
    // bytes of it read.
    std::vector<std::pair<CString, uint64_t>> namingFiles;
    bool ended = false; // the run went to its end

    // The folder's path after the run: with its new name when it got one.
    CString FolderAfter() const;
};

// The log an undo keeps in the journal's folder of the temporary files it makes, so that the
// next undo removes those one cut off left.
class UndoLog
{
public:
    explicit UndoLog(const CString& journalFolder) : m_folder(journalFolder) {}
    // Makes a temporary file in `folder` (the working folder, a full path) under `preferred`,
    // logged before it is made (CreateRecordedTemp).
    bool CreateTemporary(const CString& folder, const CString& preferred, os::File& file,
                         CString& actualName);

private:
    CString m_folder;
    os::File m_file;
    bool m_tried = false;
};

// Reads a journal (and the logs of undos given on it). False, with why, when it is not a journal or
// is damaged; a record cut off by the end of the file (a run stopped while writing it, whose
// changes were then never made) ends it quietly.
// The SHA-256 of a file's content, in hexadecimal; false when it cannot be read.
bool HashFile(const CString& path, std::string& hex);

bool ReadJournal(const CString& journalFolder, JournalRun& run, CString& error);
// The journals of the home, oldest first; those that cannot be read are left out. What a removal
// cut off left of a journal is removed on the way.
std::vector<JournalRun> ListJournals(const CString& home);
// Removes a journal's folder and everything in it. True once the journal is done for good (it is
// renamed first, in one step, so no undo finds it again); what is left of it then, should a
// piece not go, the next ListJournals removes. False when it still stands whole.
bool RemoveJournal(const CString& journalFolder);

// What runs on `folder` (a full path) that were cut off left of their temporary files is removed:
// the files their journals name, and only those that stand. Once their removal is on disk, a note
// in the journal ("s1", "s2", ...) says so, and no later run or undo touches those names again: a
// file put there afterwards is not the run's. A journal that then holds no change goes too (a run
// cut off before its first group). Nothing is done to the journal `except`. Returns how many
// files were removed.
size_t RemoveCutOffTemporaries(const CString& home, const CString& folder,
                               const CString& except = CString());

// Journals do not pile up: the latest kKeptJournals stay; of the others, those of runs older than
// kJournalDays days go. A journal whose folder is gone (under its old name and its new) goes
// whatever its age. Journals that cannot be read are left alone. `now`: seconds since 1970.
inline constexpr size_t kKeptJournals = 20;
inline constexpr long long kJournalDays = 30;
void PruneJournals(const CString& home, long long now, const CString& except = CString());

// The room the journals of the home take on disk: an old content kept as a second name of a file
// that still stands elsewhere costs nothing, a copy (or one whose other name is gone) its blocks.
uint64_t JournalsRoom(const CString& home);
