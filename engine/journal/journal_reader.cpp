#include "engine/journal/run_journal.h"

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

namespace
{

// A temporary file lies in the run's folder, under its old name or (made after it, as the new
// GUIDs' are) its new one.
bool TemporaryRecord(const JournalRun& run, const CString& topAfter,
                     const std::vector<std::string_view>& fields,
                     std::pair<CString, CString>& temporary)
{
    if (fields.size() != 2)
    {
        return false;
    }
    temporary.first = CString::FromUtf8(fields[0]);
    temporary.second = CString::FromUtf8(fields[1]);
    return IsPlainFullPath(temporary.first) &&
           (IsInside(temporary.first, run.folder) || IsInside(temporary.first, topAfter)) &&
           IsPlainName(temporary.second) && IsTempFileName(temporary.second);
}

// A temporary file's record: 'T' it may stand, 'F' the name was another's after all.
void Note(std::vector<std::pair<CString, CString>>& temporaries, char kind,
          std::pair<CString, CString> temporary)
{
    if (kind == 'T')
    {
        temporaries.push_back(std::move(temporary));
        return;
    }
    const auto found = std::find(temporaries.rbegin(), temporaries.rend(), temporary);
    if (found != temporaries.rend())
    {
        temporaries.erase(std::next(found).base());
    }
}

// How many bytes of each file naming temporary files name only files removed already, as the
// notes of the removals say (the most any says). A note cut off by a kill says what it holds whole.
using Swept = std::vector<std::pair<CString, uint64_t>>;

uint64_t SweptBytes(const Swept& swept, const CString& namingFile)
{
    uint64_t bytes = 0;
    for (const auto& [name, count] : swept)
    {
        bytes = name == namingFile ? std::max(bytes, count) : bytes;
    }
    return bytes;
}

Swept ReadSwept(const CString& journalFolder, const std::vector<os::FolderEntry>& listing)
{
    Swept swept;
    for (const os::FolderEntry& entry : listing)
    {
        std::string text;
        if (!IsSweepName(entry.name) ||
            !ReadAll(JoinPath(journalFolder, entry.name), text, kMaxJournalText))
        {
            continue;
        }
        RecordReader reader(text);
        char kind = 0;
        std::vector<std::string_view> fields;
        long long bytes = 0;
        while (reader.Next(kind, fields) && kind == 'S' && fields.size() == 2 &&
               ParseNumber(fields[1], bytes))
        {
            swept.emplace_back(CString::FromUtf8(fields[0]), static_cast<uint64_t>(bytes));
        }
    }
    return swept;
}

// The temporary files one of the journal's files names, but for those of its records within its
// first `swept` bytes: a note says they were removed, so they are the run's no more. Next(end)
// comes before each record's names, with where that record ends.
class TemporaryNotes
{
public:
    TemporaryNotes(std::vector<std::pair<CString, CString>>& temporaries, uint64_t swept)
        : m_temporaries(temporaries), m_first(temporaries.size()), m_swept(swept)
    {
    }
    void Next(size_t end)
    {
        if (!m_past && end > m_swept)
        {
            Drop();
        }
    }
    void Note(char kind, std::pair<CString, CString> temporary)
    {
        ::Note(m_temporaries, kind, std::move(temporary));
    }
    // At the file's end: every record so far lies within the bytes swept.
    void End()
    {
        if (!m_past)
        {
            Drop();
        }
    }

private:
    void Drop()
    {
        m_temporaries.resize(std::min(m_first, m_temporaries.size()));
        m_past = true;
    }
    std::vector<std::pair<CString, CString>>& m_temporaries;
    size_t m_first; // the file's own begin here
    uint64_t m_swept;
    bool m_past = false;
};

// The temporary files of undos given on the run before; a log that is not one is passed over.
void ReadUndoLogs(JournalRun& run, const std::vector<os::FolderEntry>& listing, const Swept& swept)
{
    for (const os::FolderEntry& entry : listing)
    {
        std::string text;
        if (!IsUndoLogName(entry.name) ||
            !ReadAll(JoinPath(run.journalFolder, entry.name), text, kMaxJournalText))
        {
            continue;
        }
        run.namingFiles.emplace_back(entry.name, text.size());
        RecordReader reader(text);
        char kind = 0;
        std::vector<std::string_view> fields;
        std::pair<CString, CString> temporary;
        const CString topAfter = run.FolderAfter();
        TemporaryNotes notes(run.temporaries, SweptBytes(swept, entry.name));
        while (reader.Next(kind, fields) && (kind == 'T' || kind == 'F') &&
               TemporaryRecord(run, topAfter, fields, temporary))
        {
            notes.Next(reader.Position());
            notes.Note(kind, std::move(temporary));
        }
        notes.End();
    }
}

// A journal an undo finished with, while its pieces are removed: "done-" and the name's rest.
constexpr const char16_t* kDonePrefix = u"done-";

// Removes the journal's text, old contents and undo logs, then the folder, which is left when
// anything else is in it.
bool RemovePieces(const CString& journalFolder)
{
    std::vector<os::FolderEntry> listing;
    {
        WorkingFolderScope scope;
        if (!scope.Enter(journalFolder) || !os::ListWorkingFolder(listing))
        {
            return false;
        }
    }
    bool removed = true;
    for (const os::FolderEntry& entry : listing)
    {
        if (entry.name == kJournalText || IsKeptName(entry.name) || IsUndoLogName(entry.name) ||
            IsSweepName(entry.name))
        {
            removed = os::RemoveFile(JoinPath(journalFolder, entry.name)) && removed;
        }
    }
    return os::RemoveFolder(journalFolder) && removed;
}

// What no undo can use any more: journals whose undo was cut off while their pieces were
// removed, and folders of runs without their text (their old contents, left by an older version
// cut off in the same way, or by a journal discarded part way).
void RemoveLeftPieces(const CString& home, const std::vector<os::FolderEntry>& listing)
{
    for (const os::FolderEntry& entry : listing)
    {
        if (entry.kind != os::EntryKind::Folder)
        {
            continue;
        }
        const CString folder = JoinPath(home, entry.name);
        os::EntryType type;
        if (entry.name.Left(5) == kDonePrefix ||
            (entry.name.Left(4) == u"run-" &&
             !os::GetEntryType(JoinPath(folder, kJournalText), type)))
        {
            (void)RemovePieces(folder);
        }
    }
}

// The journal's files besides its text: the notes of removals and the undos' logs (none when it
// cannot be listed).
std::vector<os::FolderEntry> JournalListing(const CString& journalFolder)
{
    std::vector<os::FolderEntry> listing;
    WorkingFolderScope scope;
    if (!scope.Enter(journalFolder) || !os::ListWorkingFolder(listing))
    {
        listing.clear();
    }
    return listing;
}

// The first record: the journal's version, the run's time, its folder and its two texts.
bool ReadRunHead(RecordReader& reader, JournalRun& run, CString& error)
{
    char kind = 0;
    std::vector<std::string_view> fields;
    long long time = 0;
    if (!reader.Next(kind, fields) || kind != 'H' || fields.size() != 5 || fields[0] != kVersion ||
        !ParseNumber(fields[1], time))
    {
        error = u"it is no journal of this version";
        return false;
    }
    run.time = time;
    run.folder = CString::FromUtf8(fields[2]);
    run.oldText = CString::FromUtf8(fields[3]);
    run.newText = CString::FromUtf8(fields[4]);
    if (!IsPlainFullPath(run.folder) || !IsPlainName(LastComponent(run.folder)))
    {
        error = u"its folder is no plain full path";
        return false;
    }
    return true;
}

// The records after the first, read into the run: its changes in turn, what came of each, the
// temporary files it made, and its end.
class RunRecords
{
public:
    RunRecords(JournalRun& run, TemporaryNotes& notes)
        : m_run(run), m_notes(notes), m_parent(ParentPath(run.folder)),
          m_top(LastComponent(run.folder)), m_topAfter(run.folder)
    {
    }

    // False when a record is none a run writes.
    bool Read(RecordReader& reader)
    {
        char kind = 0;
        std::vector<std::string_view> fields;
        while (reader.Next(kind, fields))
        {
            m_notes.Next(reader.Position());
            if (kind == 'E' && fields.empty())
            {
                // A run that went to its end removed every temporary file it made.
                m_run.ended = true;
                m_run.temporaries.clear();
                return true;
            }
            const bool known =
                Made(kind, fields) ||
                (kind == 'T' || kind == 'F' ? Temporary(kind, fields) : Change(kind, fields));
            if (!known)
            {
                return false;
            }
        }
        return true;
    }

private:
    // What came of a change recorded before it.
    bool Made(char kind, const std::vector<std::string_view>& fields)
    {
        long long number = 0;
        if (kind != 'M' || fields.size() != 2 || !ParseNumber(fields[0], number) || number < 1 ||
            number > m_last || (fields[1] != "0" && fields[1] != "1"))
        {
            return false;
        }
        // The numbers run from 1 up, one entry each.
        m_run.entries[static_cast<size_t>(number - 1)].made = fields[1] == "1" ? 1 : 0;
        return true;
    }

    bool Temporary(char kind, const std::vector<std::string_view>& fields)
    {
        std::pair<CString, CString> temporary;
        if (!TemporaryRecord(m_run, m_topAfter, fields, temporary))
        {
            return false;
        }
        m_notes.Note(kind, std::move(temporary));
        return true;
    }

    // A file's new content ('C') or an entry's new name ('N'), numbered on from the last.
    bool Change(char kind, const std::vector<std::string_view>& fields)
    {
        long long number = 0;
        if ((kind != 'C' && kind != 'N') || fields.size() != (kind == 'C' ? 5u : 4u) ||
            !ParseNumber(fields[0], number) || number != m_last + 1)
        {
            return false;
        }
        JournalEntry entry;
        entry.replacement = kind == 'C';
        entry.folder = CString::FromUtf8(fields[1]);
        entry.name = CString::FromUtf8(fields[2]);
        entry.other = CString::FromUtf8(fields[3]);
        if (entry.replacement)
        {
            entry.hash.assign(fields[4]);
        }
        if (!LiesInTheRun(entry))
        {
            return false;
        }
        if (IsTopName(entry))
        {
            m_topAfter = JoinPath(m_parent, entry.other);
        }
        m_run.entries.push_back(std::move(entry));
        m_last = number;
        return true;
    }

    bool IsTopName(const JournalEntry& entry) const
    {
        return !entry.replacement && entry.folder == m_parent && entry.name == m_top;
    }

    // Every change lies inside the run's folder, but for the folder's own new name, given in its
    // parent. (What follows the folder's new name, the new GUIDs, lies inside it under that name.)
    bool LiesInTheRun(const JournalEntry& entry) const
    {
        const bool inside =
            IsPlainFullPath(entry.folder) &&
            (IsInside(entry.folder, m_run.folder) || IsInside(entry.folder, m_topAfter));
        const bool valid =
            (inside || IsTopName(entry)) && IsPlainName(entry.name) && IsPlainName(entry.other);
        return valid &&
               (!entry.replacement || (inside && IsKeptName(entry.other) && IsHash(entry.hash)));
    }

    JournalRun& m_run;
    TemporaryNotes& m_notes; // the temporary files named, but those a later run removed
    const CString m_parent;  // the folder the run's folder is in
    const CString m_top;     // the run's folder's name
    CString m_topAfter;      // the run's folder under the new name it got so far
    long long m_last = 0;    // the number of the last change read
};

} // namespace

CString JournalRun::FolderAfter() const
{
    CString path = folder;
    for (const JournalEntry& entry : entries)
    {
        if (!entry.replacement && entry.made != 0 && JoinPath(entry.folder, entry.name) == path)
        {
            path = JoinPath(entry.folder, entry.other);
        }
    }
    return path;
}

bool ReadJournal(const CString& journalFolder, JournalRun& run, CString& error)
{
    run = JournalRun{};
    run.journalFolder = journalFolder;
    std::string text;
    if (!ReadAll(JoinPath(journalFolder, kJournalText), text, kMaxJournalText))
    {
        error = u"its journal cannot be read";
        return false;
    }
    RecordReader reader(text);
    if (!ReadRunHead(reader, run, error))
    {
        return false;
    }
    const std::vector<os::FolderEntry> listing = JournalListing(journalFolder);
    const Swept swept = ReadSwept(journalFolder, listing);
    run.namingFiles.emplace_back(kJournalText, text.size());
    TemporaryNotes notes(run.temporaries, SweptBytes(swept, kJournalText));
    if (!RunRecords(run, notes).Read(reader))
    {
        error = u"it is damaged";
        return false;
    }
    notes.End();
    ReadUndoLogs(run, listing, swept);
    return true;
}

std::vector<JournalRun> ListJournals(const CString& home)
{
    std::vector<os::FolderEntry> listing;
    {
        WorkingFolderScope scope;
        if (!scope.Enter(home) || !os::ListWorkingFolder(listing))
        {
            return {};
        }
    }
    RemoveLeftPieces(home, listing);
    std::vector<CString> names;
    for (const os::FolderEntry& entry : listing)
    {
        if (entry.kind == os::EntryKind::Folder && entry.name.Left(4) == u"run-")
        {
            names.push_back(entry.name);
        }
    }
    std::sort(names.begin(), names.end(),
              [](const CString& a, const CString& b) { return a.View() < b.View(); });
    std::vector<JournalRun> runs;
    for (const CString& name : names)
    {
        JournalRun run;
        CString error;
        if (ReadJournal(JoinPath(home, name), run, error) && !run.entries.empty())
        {
            runs.push_back(std::move(run));
        }
    }
    return runs;
}

bool RemoveJournal(const CString& journalFolder)
{
    const CString name = LastComponent(journalFolder);
    if (name.Left(4) != u"run-")
    {
        return RemovePieces(journalFolder);
    }
    // One rename says the journal is done; only then do its pieces go, so that a crash part way
    // leaves a folder no undo takes for a journal, which the next listing removes.
    const CString home = ParentPath(journalFolder);
    const CString done = JoinPath(home, kDonePrefix + name.Mid(4));
    if (!os::RenameNoReplace(journalFolder, done))
    {
        return false;
    }
    (void)os::FlushFolder(home);
    (void)RemovePieces(done);
    return true;
}

namespace journal_format
{

bool ReadHead(const CString& journalFolder, JournalHead& head)
{
    // The first record is short but for a very long folder path.
    for (const size_t limit : {size_t(4096), size_t(1) << 20})
    {
        std::string text;
        if (!ReadStart(JoinPath(journalFolder, kJournalText), text, limit))
        {
            return false;
        }
        RecordReader reader(text);
        char kind = 0;
        std::vector<std::string_view> fields;
        if (reader.Next(kind, fields))
        {
            if (kind != 'H' || fields.size() != 5 || fields[0] != kVersion ||
                !ParseNumber(fields[1], head.time))
            {
                return false;
            }
            head.folder = CString::FromUtf8(fields[2]);
            return IsPlainFullPath(head.folder);
        }
        if (text.size() < limit)
        {
            return false;
        }
    }
    return false;
}

// The journals' folders of the home, full paths, oldest first.
std::vector<CString> JournalFolders(const CString& home)
{
    std::vector<os::FolderEntry> listing;
    {
        WorkingFolderScope scope;
        if (!scope.Enter(home) || !os::ListWorkingFolder(listing))
        {
            return {};
        }
    }
    std::vector<CString> folders;
    for (const os::FolderEntry& entry : listing)
    {
        if (entry.kind == os::EntryKind::Folder && entry.name.Left(4) == u"run-")
        {
            folders.push_back(JoinPath(home, entry.name));
        }
    }
    std::sort(folders.begin(), folders.end(),
              [](const CString& a, const CString& b) { return a.View() < b.View(); });
    return folders;
}

} // namespace journal_format
