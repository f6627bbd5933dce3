#include "engine/journal/undo.h"

#include "engine/base/file_pieces.h"
#include "engine/base/messages.h"
#include "engine/base/sha256.h"
#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"
#include "os/os.h"

#include <string>

namespace
{

bool IsRegularFile(const CString& path)
{
    os::File file;
    return os::OpenForReading(path, file);
}

// Where `path`, as it was right after change `index`, is now, while the changes after it
// stand: each later new name of it or of a folder above it applies.
CString PathNow(const JournalRun& run, size_t index, CString path)
{
    for (size_t j = index + 1; j < run.entries.size(); ++j)
    {
        const JournalEntry& entry = run.entries[j];
        if (entry.replacement || entry.made == 0)
        {
            continue;
        }
        const CString from = JoinPath(entry.folder, entry.name);
        const CString prefix = JoinPath(from, CString());
        if (path == from)
        {
            path = JoinPath(entry.folder, entry.other);
        }
        else if (path.GetLength() > prefix.GetLength() && path.Left(prefix.GetLength()) == prefix)
        {
            path = JoinPath(JoinPath(entry.folder, entry.other), path.Mid(prefix.GetLength()));
        }
    }
    return path;
}

enum class FileState
{
    AsWritten, // holds what the run wrote: its old content goes back
    Back,      // holds its old content already
    Changed,
    Missing,
    NoOldContent, // the journal lost the old content
};

bool EntryPresent(const CString& path)
{
    return PathExists(path);
}

FileState StateOf(const CString& file, const CString& kept, const std::string& hash)
{
    std::string now;
    if (!IsRegularFile(file) || !HashFile(file, now))
    {
        return EntryPresent(file) ? FileState::Changed : FileState::Missing;
    }
    if (now == hash)
    {
        return IsRegularFile(kept) ? FileState::AsWritten : FileState::NoOldContent;
    }
    std::string old;
    return HashFile(kept, old) && old == now ? FileState::Back : FileState::Changed;
}

CString FileProblem(FileState state)
{
    switch (state)
    {
    case FileState::Changed:
        return u"changed since the run";
    case FileState::Missing:
        return u"gone since the run";
    case FileState::NoOldContent:
        return u"its old content is missing from the journal";
    default:
        return CString();
    }
}

// A file's old content on its way back: copied into a temporary file beside the file, which
// takes the file's place once the batch it is in is on disk.
struct PendingRestore
{
    CString folder;
    CString fileName;
    CString path; // as reported
    CString tempName;
    os::File temp;
};

// Copies the old content into a temporary file in the working folder, named in the log.
bool WriteTemp(const CString& kept, PendingRestore& restore, UndoLog& log)
{
    os::File from;
    // Logged before it is made, so that no kill leaves it behind for the next undo.
    if (!os::OpenForReading(kept, from) ||
        !log.CreateTemporary(restore.folder, kTempFileName, restore.temp, restore.tempName))
    {
        return false;
    }
    if (!ReadPieces(from, [&](std::string_view piece) {
            return restore.temp.Write(piece.data(), piece.size());
        }))
    {
        restore.temp.Close();
        os::RemoveFile(restore.tempName);
        return false;
    }
    return true;
}

// Enters the folder the journal names, only when the system names it so once there.
bool EnterExactly(const CString& folder)
{
    CString here;
    return os::SetWorkingFolder(folder) && os::GetWorkingFolder(here) && here == folder;
}

class Undo
{
public:
    Undo(const JournalRun& run, bool real) : m_run(run), m_real(real), m_log(run.journalFolder) {}

    UndoResult Run(const std::function<bool()>& stop)
    {
        WorkingFolderScope scope;
        for (size_t i = m_run.entries.size(); i-- > 0;)
        {
            const JournalEntry& entry = m_run.entries[i];
            if (entry.made == 0)
            {
                continue; // the run did not make it
            }
            if (m_real && stop && stop())
            {
                m_result.stopped = true;
                break;
            }
            // A name goes back only after the contents taken back after it in the run.
            if (!entry.replacement)
            {
                MakeBatch();
            }
            // In a real undo every later change is back already, so the entry is where the
            // journal has it; a plan looks where it is now.
            const CString folder = m_real ? entry.folder : PathNow(m_run, i, entry.folder);
            if (entry.replacement)
            {
                FileBack(i, entry, folder);
            }
            else
            {
                NameBack(entry, folder);
            }
        }
        MakeBatch();
        // Only when every folder is back where the run made its temporary files.
        if (m_real && !m_result.stopped && m_result.problems.empty())
        {
            RemoveTemporaries();
            m_result.onDisk =
                os::FlushTree(m_run.folder) && os::FlushFolder(ParentPath(m_run.folder));
        }
        return std::move(m_result);
    }

private:
    void FileBack(size_t index, const JournalEntry& entry, const CString& folder)
    {
        const CString path = m_real ? JoinPath(folder, entry.name)
                                    : PathNow(m_run, index, JoinPath(entry.folder, entry.name));
        const CString kept = JoinPath(m_run.journalFolder, entry.other);
        if (m_real && !EnterExactly(folder))
        {
            Problem(path, u"its folder cannot be entered");
            return;
        }
        const FileState state = StateOf(m_real ? entry.name : path, kept, entry.hash);
        if (state == FileState::Back)
        {
            return;
        }
        if (state != FileState::AsWritten)
        {
            Problem(path, FileProblem(state));
            return;
        }
        if (!m_real)
        {
            m_result.steps.push_back(UndoStep{true, path, CString()});
            return;
        }
        PendingRestore& restore = m_batch.emplace_back();
        restore.folder = folder;
        restore.fileName = entry.name;
        restore.path = path;
        if (!WriteTemp(kept, restore, m_log))
        {
            m_batch.pop_back();
            Problem(path, u"its old content cannot be written back");
            return;
        }
        if (m_batch.size() >= kBatch)
        {
            MakeBatch();
        }
    }

    // The batch's temporary files are flushed together (one wait for the disk), then each
    // takes its file's place.
    void MakeBatch()
    {
        std::vector<os::File*> files;
        for (PendingRestore& restore : m_batch)
        {
            files.push_back(&restore.temp);
        }
        const std::vector<bool> flushed = os::FlushFiles(files);
        for (size_t i = 0; i < m_batch.size(); ++i)
        {
            PendingRestore& restore = m_batch[i];
            const bool closed = restore.temp.Close();
            const bool entered = EnterExactly(restore.folder);
            if (!(flushed[i] && closed && entered &&
                  os::ReplaceFileAtomically(restore.fileName, restore.tempName, os::Flushed::Yes)))
            {
                os::RemoveFile(JoinPath(restore.folder, restore.tempName));
                Problem(restore.path, u"its old content cannot be written back");
                continue;
            }
            m_result.steps.push_back(UndoStep{true, restore.path, CString()});
        }
        m_batch.clear();
    }

    void NameBack(const JournalEntry& entry, const CString& folder)
    {
        const CString path = JoinPath(folder, entry.other);
        const CString oldPath = JoinPath(folder, entry.name);
        if (m_real && !EnterExactly(folder))
        {
            Problem(path, u"its folder cannot be entered");
            return;
        }
        const CString now = m_real ? entry.other : path;
        const CString old = m_real ? entry.name : oldPath;
        const bool sameEntry = SameEntryName(entry.name, entry.other);
        const bool newThere = EntryPresent(now);
        const bool oldThere = !sameEntry && EntryPresent(old);
        if (!newThere)
        {
            if (!oldThere)
            {
                Problem(path, u"gone since the run");
            }
            return; // back already, or never changed
        }
        if (!m_real)
        {
            if (oldThere)
            {
                Problem(path, u"the name " + entry.name + u" is taken since the run");
                return;
            }
            m_result.steps.push_back(UndoStep{false, path, oldPath});
            return;
        }
        // A rename cut off half way can leave both names on one file; RenameNoReplace finishes
        // that, and fails on a name taken by another entry.
        if (!os::RenameNoReplace(entry.other, entry.name))
        {
            Problem(path, oldThere ? u"the name " + entry.name + u" is taken since the run"
                                   : CString(u"the name cannot go back"));
            return;
        }
        m_result.steps.push_back(UndoStep{false, path, oldPath});
    }

    // What a run (or an undo) cut off left of its temporary files; once every name is back,
    // each folder is where the run made them.
    void RemoveTemporaries()
    {
        for (const auto& [folder, name] : m_run.temporaries)
        {
            const CString path = JoinPath(folder, name);
            if (IsRegularFile(path))
            {
                os::RemoveFile(path);
            }
        }
    }

    void Problem(const CString& path, const CString& reason)
    {
        m_result.problems.push_back(UndoProblem{path, reason});
    }

    // How many temporary files wait at most (each an open file).
    static constexpr size_t kBatch = 64;

    const JournalRun& m_run;
    const bool m_real;
    UndoResult m_result;
    std::vector<PendingRestore> m_batch;
    UndoLog m_log;
};

} // namespace

UndoResult PlanUndo(const JournalRun& run)
{
    return Undo(run, false).Run(nullptr);
}

UndoResult TakeBack(const JournalRun& run, const std::function<bool()>& stop)
{
    return Undo(run, true).Run(stop);
}
