#include "engine/journal/run_journal.h"

#include "engine/base/messages.h"
#include "engine/base/sha256.h"
#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"
#include "os/temp_names.h"

#include <algorithm>
#include <chrono>
#include <string_view>

namespace
{

constexpr const char16_t* kJournalText = u"journal";
constexpr std::string_view kVersion = "1";
// A journal's text larger than this is no journal a run wrote.
constexpr uint64_t kMaxJournalText = 1ull << 30;

// A record: its kind, then each field as its length, a colon and its bytes, then a line end.
class RecordWriter
{
public:
    RecordWriter(std::string& out, char kind) : m_out(out) { m_out += kind; }
    ~RecordWriter() { m_out += '\n'; }
    RecordWriter& operator<<(std::string_view field)
    {
        m_out += std::to_string(field.size());
        m_out += ':';
        m_out += field;
        return *this;
    }
    RecordWriter& operator<<(const CString& field) { return *this << field.ToUtf8(); }
    RecordWriter& operator<<(long long number) { return *this << std::to_string(number); }

private:
    std::string& m_out;
};

// Reads the records back; a field cut off ends the reading.
class RecordReader
{
public:
    explicit RecordReader(std::string_view text) : m_text(text) {}

    // The next record's kind and fields; false at the end or at a record cut off.
    bool Next(char& kind, std::vector<std::string_view>& fields)
    {
        fields.clear();
        if (m_at >= m_text.size())
        {
            return false;
        }
        kind = m_text[m_at++];
        for (;;)
        {
            if (m_at >= m_text.size())
            {
                return false;
            }
            if (m_text[m_at] == '\n')
            {
                ++m_at;
                return true;
            }
            size_t length = 0;
            size_t digits = 0;
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9' &&
                   digits < 12)
            {
                length = length * 10 + static_cast<size_t>(m_text[m_at++] - '0');
                ++digits;
            }
            if (digits == 0 || m_at >= m_text.size() || m_text[m_at] != ':' ||
                m_text.size() - m_at - 1 < length)
            {
                m_at = m_text.size();
                return false;
            }
            fields.push_back(m_text.substr(m_at + 1, length));
            m_at += 1 + length;
        }
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

bool ReadAll(const CString& path, std::string& bytes, uint64_t limit)
{
    os::File file;
    if (!os::OpenForReading(path, file))
    {
        return false;
    }
    bytes.clear();
    char buffer[64 * 1024];
    for (;;)
    {
        const long long read = file.Read(buffer, sizeof buffer);
        if (read < 0)
        {
            return false;
        }
        if (read == 0)
        {
            return true;
        }
        bytes.append(buffer, static_cast<size_t>(read));
        if (bytes.size() > limit)
        {
            return false;
        }
    }
}

// The first `limit` bytes of a file, or all of it when shorter.
bool ReadStart(const CString& path, std::string& bytes, size_t limit)
{
    os::File file;
    if (!os::OpenForReading(path, file))
    {
        return false;
    }
    bytes.assign(limit, '\0');
    size_t used = 0;
    while (used < limit)
    {
        const long long read = file.Read(bytes.data() + used, limit - used);
        if (read < 0)
        {
            return false;
        }
        if (read == 0)
        {
            break;
        }
        used += static_cast<size_t>(read);
    }
    bytes.resize(used);
    return true;
}

bool ParseNumber(std::string_view text, long long& number)
{
    if (text.empty() || text.size() > 18)
    {
        return false;
    }
    number = 0;
    for (const char ch : text)
    {
        if (ch < '0' || ch > '9')
        {
            return false;
        }
        number = number * 10 + (ch - '0');
    }
    return true;
}

// A full path as the system spells a working folder: a root, then components that are neither
// empty nor "." nor "..".
bool IsPlainFullPath(const CString& path)
{
    int at = 0;
#if defined(_WIN32)
    if (path.GetLength() >= 3 && path[1] == u':' && IsSeparator(path[2]))
    {
        at = 3;
    }
    else if (path.GetLength() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]))
    {
        at = 2;
    }
    else
    {
        return false;
    }
#else
    if (path.IsEmpty() || path[0] != u'/')
    {
        return false;
    }
    at = 1;
#endif
    if (at == path.GetLength())
    {
        return true;
    }
    int start = at;
    for (int i = at; i <= path.GetLength(); ++i)
    {
        if (i == path.GetLength() || IsSeparator(path[i]))
        {
            const CString component = path.Mid(start, i - start);
            if (component.IsEmpty() || component == u"." || component == u"..")
            {
                return false;
            }
            start = i + 1;
        }
    }
    return true;
}

bool IsInside(const CString& path, const CString& folder)
{
    if (path == folder)
    {
        return true;
    }
    const CString prefix = JoinPath(folder, CString());
    return path.GetLength() > prefix.GetLength() && path.Left(prefix.GetLength()) == prefix;
}

bool IsKeptName(const CString& name)
{
    if (name.GetLength() < 2 || name.GetLength() > 20 || name[0] != u'k')
    {
        return false;
    }
    for (int i = 1; i < name.GetLength(); ++i)
    {
        if (name[i] < u'0' || name[i] > u'9')
        {
            return false;
        }
    }
    return true;
}

// "u1", "u2", ...: the logs of undos.
bool IsUndoLogName(const CString& name)
{
    return name.GetLength() >= 2 && name[0] == u'u' && IsKeptName(u"k" + name.Mid(1));
}

bool IsHash(std::string_view hex)
{
    return hex.size() == 64 && std::all_of(hex.begin(), hex.end(), [](char ch) {
               return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f');
           });
}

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

// The temporary files of undos given on the run before; a log that is not one is passed over.
void ReadUndoLogs(JournalRun& run)
{
    std::vector<os::FolderEntry> listing;
    {
        WorkingFolderScope scope;
        if (!scope.Enter(run.journalFolder) || !os::ListWorkingFolder(listing))
        {
            return;
        }
    }
    for (const os::FolderEntry& entry : listing)
    {
        std::string text;
        if (!IsUndoLogName(entry.name) ||
            !ReadAll(JoinPath(run.journalFolder, entry.name), text, kMaxJournalText))
        {
            continue;
        }
        RecordReader reader(text);
        char kind = 0;
        std::vector<std::string_view> fields;
        std::pair<CString, CString> temporary;
        const CString topAfter = run.FolderAfter();
        while (reader.Next(kind, fields) && (kind == 'T' || kind == 'F') &&
               TemporaryRecord(run, topAfter, fields, temporary))
        {
            Note(run.temporaries, kind, std::move(temporary));
        }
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
        if (entry.name == kJournalText || IsKeptName(entry.name) || IsUndoLogName(entry.name))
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

} // namespace

bool HashFile(const CString& path, std::string& hex)
{
    os::File file;
    if (!os::OpenForReading(path, file))
    {
        return false;
    }
    Sha256 hash;
    char buffer[64 * 1024];
    for (;;)
    {
        const long long read = file.Read(buffer, sizeof buffer);
        if (read < 0)
        {
            return false;
        }
        if (read == 0)
        {
            break;
        }
        hash.Add(std::string_view(buffer, static_cast<size_t>(read)));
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
    if (!make)
    {
        return true;
    }
    for (size_t i = 0; i < made.size(); ++i)
    {
        // The folders above the journals' own are the user's to keep; only the last must be
        // the user's alone.
        const bool last = i + 1 == made.size();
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
    char buffer[64 * 1024];
    for (;;)
    {
        const long long read = from.Read(buffer, sizeof buffer);
        if (read < 0 || (read > 0 && !to.Write(buffer, static_cast<size_t>(read))))
        {
            return false;
        }
        if (read == 0)
        {
            break;
        }
        m_size += static_cast<uint64_t>(read);
    }
    m_copies.push_back(std::move(to));
    return true;
}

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
        recorded.assign(group.size(), false);
        m_group.clear();
        return false;
    }
    flushWith.push_back(&m_file);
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
                                 CString& actualName)
{
    if (!Started())
    {
        return os::CreateTempFile(preferred, file, actualName);
    }
    std::lock_guard<std::mutex> lock(m_creating);
    return CreateRecordedTemp(preferred, file, actualName, [&](char kind, const CString& name) {
        std::string text;
        RecordWriter(text, kind) << folder << name;
        (void)WriteLocked(text);
    });
}

void RunJournal::Flushed()
{
    m_copies.clear();
}

void RunJournal::Made(bool done)
{
    if (m_nextMade < m_group.size())
    {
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
    if (os::FileSize(JoinPath(m_folder, kJournalText), size))
    {
        m_size += size;
    }
}

void RunJournal::Discard()
{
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
                        const std::function<void(char kind, const CString& name)>& record)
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
        if (!os::CreateTempFile(candidate, file, made))
        {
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
    return false;
}

bool UndoLog::CreateTemporary(const CString& folder, const CString& preferred, os::File& file,
                              CString& actualName)
{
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
    const CString parent = ParentPath(run.folder);
    const CString top = LastComponent(run.folder);
    CString topAfter = run.folder;
    long long last = 0;
    while (reader.Next(kind, fields))
    {
        long long number = 0;
        if (kind == 'E' && fields.empty())
        {
            // A run that went to its end removed every temporary file it made.
            run.ended = true;
            run.temporaries.clear();
            break;
        }
        if (kind == 'M' && fields.size() == 2 && ParseNumber(fields[0], number) && number >= 1 &&
            number <= last && (fields[1] == "0" || fields[1] == "1"))
        {
            // The numbers run from 1 up, one entry each.
            run.entries[static_cast<size_t>(number - 1)].made = fields[1] == "1" ? 1 : 0;
            continue;
        }
        if (kind == 'T' || kind == 'F')
        {
            std::pair<CString, CString> temporary;
            if (!TemporaryRecord(run, topAfter, fields, temporary))
            {
                error = u"it is damaged";
                return false;
            }
            Note(run.temporaries, kind, std::move(temporary));
            continue;
        }
        if ((kind != 'C' && kind != 'N') || fields.size() != (kind == 'C' ? 5u : 4u) ||
            !ParseNumber(fields[0], number) || number != last + 1)
        {
            error = u"it is damaged";
            return false;
        }
        JournalEntry entry;
        entry.replacement = kind == 'C';
        entry.folder = CString::FromUtf8(fields[1]);
        entry.name = CString::FromUtf8(fields[2]);
        entry.other = CString::FromUtf8(fields[3]);
        // Every change lies inside the run's folder, but for the folder's own new name, given
        // in its parent.
        // (What follows the folder's new name, the new GUIDs, lies inside it under that name.)
        const bool inside = IsPlainFullPath(entry.folder) && (IsInside(entry.folder, run.folder) ||
                                                              IsInside(entry.folder, topAfter));
        const bool topName = !entry.replacement && entry.folder == parent && entry.name == top;
        bool valid = (inside || topName) && IsPlainName(entry.name) && IsPlainName(entry.other);
        if (entry.replacement)
        {
            entry.hash.assign(fields[4]);
            valid = valid && inside && IsKeptName(entry.other) && IsHash(entry.hash);
        }
        if (!valid)
        {
            error = u"it is damaged";
            return false;
        }
        if (topName)
        {
            topAfter = JoinPath(parent, entry.other);
        }
        run.entries.push_back(std::move(entry));
        last = number;
    }
    ReadUndoLogs(run);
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

namespace
{

// What a journal's first record says, read without the rest of it.
struct JournalHead
{
    long long time = 0;
    CString folder;
};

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

// Whether the folder of a journal's run is gone, under its old name and its new. A folder on a
// drive that is not there now (Windows) counts as there: it may come back.
bool RunFolderGone(const CString& journalFolder, const JournalHead& head)
{
    if (PathExists(head.folder))
    {
        return false;
    }
#if defined(_WIN32)
    if (head.folder.GetLength() >= 3 && head.folder[1] == u':' && !PathExists(head.folder.Left(3)))
    {
        return false;
    }
#endif
    JournalRun run;
    CString error;
    return ReadJournal(journalFolder, run, error) && !PathExists(run.FolderAfter());
}

} // namespace

size_t RemoveCutOffTemporaries(const CString& home, const CString& folder, const CString& except)
{
    size_t removed = 0;
    for (const CString& journalFolder : JournalFolders(home))
    {
        JournalHead head;
        // Only a run that began on the folder, or beside it (its new name), reads further.
        if (journalFolder == except || !ReadHead(journalFolder, head) ||
            (head.folder != folder && ParentPath(head.folder) != ParentPath(folder)))
        {
            continue;
        }
        JournalRun run;
        CString error;
        if (!ReadJournal(journalFolder, run, error) ||
            (run.folder != folder && run.FolderAfter() != folder))
        {
            continue;
        }
        for (const auto& [where, name] : run.temporaries)
        {
            // Named as the record has it; a link or folder put there since is no file of ours.
            const CString path = JoinPath(where, name);
            os::File file;
            if (os::OpenForReading(path, file))
            {
                file.Close();
                removed += os::RemoveFile(path) ? 1 : 0;
            }
        }
        if (run.entries.empty() && !run.ended)
        {
            RemoveJournal(journalFolder); // cut off before it changed anything
        }
    }
    return removed;
}

void PruneJournals(const CString& home, long long now, const CString& except)
{
    const std::vector<CString> folders = JournalFolders(home);
    for (size_t i = 0; i < folders.size(); ++i)
    {
        JournalHead head;
        if (folders[i] == except || !ReadHead(folders[i], head))
        {
            continue;
        }
        const bool latest = i + kKeptJournals >= folders.size();
        const bool old = now - head.time > kJournalDays * 24 * 60 * 60;
        if ((!latest && old) || RunFolderGone(folders[i], head))
        {
            RemoveJournal(folders[i]);
        }
    }
}

uint64_t JournalsRoom(const CString& home)
{
    uint64_t room = 0;
    for (const CString& journalFolder : JournalFolders(home))
    {
        std::vector<os::FolderEntry> listing;
        {
            WorkingFolderScope scope;
            if (!scope.Enter(journalFolder) || !os::ListWorkingFolder(listing))
            {
                continue;
            }
        }
        for (const os::FolderEntry& entry : listing)
        {
            uint64_t bytes = 0;
            if (entry.kind == os::EntryKind::Other &&
                os::FileRoom(JoinPath(journalFolder, entry.name), bytes))
            {
                room += bytes;
            }
        }
    }
    return room;
}
