/*
 * Writes the journal of a run while the run goes on, and creates temporary files whose names are
 * put on record. Start makes the journal's folder and header; then, for each group, the caller
 * runs Record, flushes the files it hands back, calls Flushed and reports each change through
 * Made, until Finish or Discard closes the journal. Records of changes gather in m_text, which has
 * no lock of its own, so those calls belong to one thread. Records of temporary files can come
 * from other threads: they skip that buffer and meet the rest only at the locked write.
 */
#include "engine/journal/run_journal.h"

#include "engine/base/file_pieces.h"
#include "engine/base/messages.h"
#include "engine/base/sha256.h"
#include "engine/journal/journal_format.h"
#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"
#include "os/temp_names.h"

#include <algorithm>
#include <chrono>
#include <string_view>

using namespace journal_format;

// Reads the file piece by piece, so its size does not matter for memory. On failure hex keeps the
// value it had.
bool HashFile(const CString& path, std::string& hex)
{
    os::File file;
    if (!os::OpenForReading(path, file))
    {
        return false;
    }
    Sha256 hash;
    if (!ReadPieces(file, [&](std::string_view piece) {
            hash.Add(piece);
            return true;
        }))
    {
        return false;
    }
    hex = Sha256::Hex(hash.Finish());
    return true;
}

bool JournalHome(CString& home, CString& error, bool make)
{
    CString base;
    std::vector<CString> made; // the folders to make, outermost first
#if defined(_WIN32)
    if (!os::GetEnvironment("LOCALAPPDATA", base))
    {
        error = u"LOCALAPPDATA is not set";
        return false;
    }
    home = JoinPath(base, u"Quorvel");
    made.push_back(base);
    made.push_back(home);
#else
    // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
    if (os::GetEnvironment("XDG_STATE_HOME", base) && base[0] == u'/')
    {
        made.push_back(base);
    }
    else if (os::GetEnvironment("HOME", base) && base[0] == u'/')
    {
        // With HOME=/home/u, base becomes /home/u/.local/state, and made ends up holding
        // /home/u/.local, /home/u/.local/state and /home/u/.local/state/quorvel, each parent
        // before its child.
        base = JoinPath(JoinPath(base, u".local"), u"state");
        made.push_back(ParentPath(base));
        made.push_back(base);
    }
    else
    {
        error = u"neither XDG_STATE_HOME nor HOME is set";
        return false;
    }
    home = JoinPath(base, u"quorvel");
    made.push_back(home);
#endif
    // Without make the path is only worked out: success here does not mean that the folder exists.
    if (!make)
    {
        return true;
    }
    for (size_t i = 0; i < made.size(); ++i)
    {
        // The folders above the journals' own are the user's to keep; only the last must be
        // the user's alone.
        const bool last = i + 1 == made.size();
        // MakePrivateFolder is called for the last folder even when it exists, so that its answer
        // covers ownership too; a folder above is passed over once it is there.
        if (last ? !os::MakePrivateFolder(made[i])
                 : !PathExists(made[i]) && !os::MakePrivateFolder(made[i]))
        {
            error = u"the folder " + made[i] +
                    (last ? u" cannot be made, or is not a folder of the user's own"
                          : u" cannot be made");
            return false;
        }
    }
    return true;
}

RunJournal::~RunJournal()
{
    // After Finish or Discard the file is closed and this does nothing. Otherwise a run left early
    // still gets its journal closed, and kept if it holds changes.
    if (Started())
    {
        Finish();
    }
}

bool RunJournal::Start(const CString& home, const CString& folder, const CString& oldText,
                       const CString& newText, CString& error)
{
    using namespace std::chrono;
    const long long now =
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // What earlier runs left: journals no longer wanted, temporary files of runs on the folder
    // that were cut off (their paths are as the record has them only until this run renames).
    PruneJournals(home, now / 1000000);
    (void)RemoveCutOffTemporaries(home, folder);
    // Microseconds padded to 17 digits give names of equal width that sort by time as text:
    // 1700000000000000 has 16 digits and becomes 01700000000000000.
    std::string stamp = std::to_string(now);
    stamp.insert(0, stamp.size() < 17 ? 17 - stamp.size() : 0, '0');
    const CString base =
        JoinPath(home, CString::FromUtf8("run-" + stamp + "-" + std::to_string(os::ProcessId())));
    for (int attempt = 0; attempt < 100 && !m_file.IsOpen(); ++attempt)
    {
        m_folder = attempt == 0 ? base : base + u"-" + CString::FromNumber(attempt);
        if (os::MakePrivateFolder(m_folder) &&
            os::CreatePrivateFile(JoinPath(m_folder, kJournalText), m_file))
        {
            break;
        }
    }
    if (!m_file.IsOpen())
    {
        error = u"no journal can be made in " + home;
        m_folder.Empty();
        return false;
    }
    // Discard removes just what m_made lists, so every file made in the folder has to be entered
    // here.
    m_made.push_back(JoinPath(m_folder, kJournalText));
    (void)os::OpenFolderForFlush(m_folder, m_folderHandle);
    RecordWriter(m_text, 'H') << kVersion << now / 1000000 << folder << oldText << newText;
    if (!WriteOut())
    {
        error = u"the journal cannot be written in " + m_folder;
        Discard();
        return false;
    }
    return true;
}

// Tries a second name first and copies only if that fails. A second name shares the file's
// content, so the caller must put a new file in place of the source; writing into the source would
// change the kept content as well.
bool RunJournal::Keep(const CString& source, const CString& kept)
{
    uint64_t size = 0;
    if (!os::FileSize(source, size))
    {
        return false;
    }
    // On the same file system the replaced file itself stays, under a second name.
    if (os::LinkFile(source, kept))
    {
        m_made.push_back(kept);
        m_linked = true;
        m_size += size;
        return true;
    }
    os::File from;
    os::File to;
    if (!os::OpenForReading(source, from) || !os::CreatePrivateFile(kept, to))
    {
        return false;
    }
    m_made.push_back(kept);
    if (!ReadPieces(from, [&](std::string_view piece) {
            if (!to.Write(piece.data(), piece.size()))
            {
                return false;
            }
            m_size += piece.size();
            return true;
        }))
    {
        return false;
    }
    // The copy stays open because Record still has to hand it out for the group's flush.
    m_copies.push_back(std::move(to));
    return true;
}

// Gathers the group's records in m_text and writes them in one go, together with any results of
// the group before. A change that cannot be kept is skipped without using up a number: if the
// second of three first changes cannot be hashed, recorded is true, false, true and the numbers
// are 1 and 2.
bool RunJournal::Record(const std::vector<JournalChange>& group, std::vector<bool>& recorded,
                        std::vector<os::File*>& flushWith)
{
    recorded.assign(group.size(), false);
    m_group.clear();
    m_nextMade = 0;
    if (!Started())
    {
        return false;
    }
    for (size_t i = 0; i < group.size(); ++i)
    {
        const JournalChange& change = group[i];
        const long long number = m_changes + 1;
        if (change.replacement)
        {
            const CString kept = u"k" + CString::FromNumber(number);
            std::string hash(change.hash);
            // For a replacement, other names the file with the new content, which must already
            // stand in the folder. Hashing comes first, so a failure there leaves no kept file
            // behind.
            if ((hash.empty() && !HashFile(JoinPath(change.folder, change.other), hash)) ||
                !Keep(JoinPath(change.folder, change.name), JoinPath(m_folder, kept)))
            {
                continue;
            }
            RecordWriter(m_text, 'C') << number << change.folder << change.name << kept << hash;
        }
        else
        {
            RecordWriter(m_text, 'N') << number << change.folder << change.name << change.other;
        }
        m_changes = number;
        m_group.push_back(number);
        recorded[i] = true;
    }
    if (!WriteOut())
    {
        // The numbers already given are not taken back, so the next group cannot reuse the names
        // of old contents kept for this one.
        recorded.assign(group.size(), false);
        m_group.clear();
        return false;
    }
    flushWith.push_back(&m_file);
    // Pointers are taken only now that m_copies has stopped growing; taken in the loop above, they
    // would dangle once the vector moved its elements.
    for (os::File& copy : m_copies)
    {
        flushWith.push_back(&copy);
    }
    if (m_linked && m_folderHandle.IsOpen())
    {
        flushWith.push_back(&m_folderHandle);
    }
    m_linked = false;
    return !m_group.empty();
}

bool RunJournal::CreateTemporary(const CString& folder, const CString& preferred, os::File& file,
                                 CString& actualName, os::Error* error)
{
    if (!Started())
    {
        return os::CreateTempFile(preferred, file, actualName, error);
    }
    // This lock is taken before m_writing, which WriteLocked takes inside; the reverse order
    // elsewhere could deadlock.
    std::lock_guard<std::mutex> lock(m_creating);
    return CreateRecordedTemp(
        preferred, file, actualName,
        [&](char kind, const CString& name) {
            std::string text;
            RecordWriter(text, kind) << folder << name;
            (void)WriteLocked(text);
        },
        error);
}

void RunJournal::Flushed()
{
    // The pointers Record put in flushWith die here, so the flush must be over.
    m_copies.clear();
}

void RunJournal::Made(bool done)
{
    if (m_nextMade < m_group.size())
    {
        // Only buffered: the result reaches the file with the next group or at Finish. For group
        // numbers 4 and 5, Made(true) then Made(false) gives 4 1 and 5 0; further calls add
        // nothing.
        RecordWriter(m_text, 'M') << m_group[m_nextMade++] << (done ? 1 : 0);
    }
}

void RunJournal::Finish()
{
    if (!Started())
    {
        return;
    }
    if (m_changes == 0)
    {
        Discard();
        return;
    }
    RecordWriter(m_text, 'E');
    (void)WriteOut();
    std::vector<os::File*> files{&m_file};
    (void)os::FlushFiles(files);
    m_file.Close();
    m_folderHandle.Close();
    uint64_t size = 0;
    // The text is measured after its last write, so Size includes it only from here on.
    if (os::FileSize(JoinPath(m_folder, kJournalText), size))
    {
        m_size += size;
    }
}

void RunJournal::Discard()
{
    // Handles are closed before the removal, since Windows can refuse to delete an open file.
    m_file.Close();
    m_folderHandle.Close();
    m_copies.clear();
    for (const CString& path : m_made)
    {
        os::RemoveFile(path);
    }
    m_made.clear();
    if (!m_folder.IsEmpty())
    {
        os::RemoveFolder(m_folder);
    }
    m_changes = 0;
}

bool RunJournal::WriteOut()
{
    const bool written = WriteLocked(m_text);
    // Emptied even after a failed write, so that records reported as not written cannot come out
    // with a later group.
    m_text.clear();
    return written;
}

bool RunJournal::WriteLocked(std::string_view text)
{
    // One record is one write, never interleaved with another thread's.
    std::lock_guard<std::mutex> lock(m_writing);
    return m_file.Write(text.data(), text.size());
}

bool CreateRecordedTemp(const CString& preferred, os::File& file, CString& actualName,
                        const std::function<void(char kind, const CString& name)>& record,
                        os::Error* error)
{
    for (int number = 0; number < os::kMaxNameVariants; ++number)
    {
        const CString candidate = os::NameVariant(preferred, number);
        if (os::EntryExists(candidate))
        {
            continue; // not ours: never named in the record
        }
        record('T', LastComponent(candidate));
        CString made;
        if (!os::CreateTempFile(candidate, file, made, error))
        {
            // Withdraws the name just recorded, so that a later cleanup does not take another's
            // file of that name for the run's.
            record('F', LastComponent(candidate));
            return false;
        }
        if (made != candidate)
        {
            // Another program took the name between the look and the make: that entry is not
            // ours, the variant made instead is.
            record('F', LastComponent(candidate));
            record('T', LastComponent(made));
        }
        actualName = made;
        return true;
    }
    // Every name was taken by entries not of this run.
    return os::Fail(error, os::Error::AlreadyExists);
}

bool UndoLog::CreateTemporary(const CString& folder, const CString& preferred, os::File& file,
                              CString& actualName)
{
    // The log is opened at the first temporary file, so planning an undo, which makes none, adds
    // nothing to the journal. It is tried once per undo, taking the first of u1 to u999 that can
    // be created.
    if (!m_tried)
    {
        m_tried = true;
        for (int number = 1; number < 1000 && !m_file.IsOpen(); ++number)
        {
            (void)os::CreatePrivateFile(JoinPath(m_folder, u"u" + CString::FromNumber(number)),
                                        m_file);
        }
    }
    return CreateRecordedTemp(preferred, file, actualName, [&](char kind, const CString& name) {
        std::string text;
        RecordWriter(text, kind) << folder << name;
        (void)m_file.Write(text.data(), text.size());
    });
}
