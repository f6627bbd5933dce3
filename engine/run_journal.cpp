/*
 * Keeps a journal on disk of the replacements and renames of a run, and reads it back so that an
 * undo can be planned from it. A run goes through `Start`, then for each group `Record`, a flush
 * by the caller, `Flushed` and one `Made` per recorded change, and last `Finish`. Records gather
 * in `m_text` and reach the file when `WriteOut` runs, so what was added since the last write is
 * lost in a crash. Reading goes the other way: `ListJournals` clears leftovers, then `ReadJournal`
 * checks each record against the run's folder before it is taken. `RemoveJournal` retires a
 * journal by a rename before its pieces are deleted.
 */
#include "engine/run_journal.h"

#include "engine/entry_names.h"
#include "engine/messages.h"
#include "engine/paths.h"
#include "engine/sha256.h"
#include "engine/working_folder.h"

#include <algorithm>
#include <chrono>
#include <string_view>

namespace
{

constexpr const char16_t* kJournalText = u"journal";
// Compared as text by `ReadJournal`, which refuses a journal with any other value in its header.
constexpr std::string_view kVersion = "1";
// A journal's text larger than this is no journal a run wrote.
constexpr uint64_t kMaxJournalText = 1ull << 30;

// A record: its kind, then each field as its length, a colon and its bytes, then a line end.
class RecordWriter
{
public:
    RecordWriter(std::string& out, char kind) : m_out(out) { m_out += kind; }
    // The writer is used as an unnamed temporary, so the line end is added at the end of the
    // statement that made it. Kind 'N' with the fields "ab" and 7 becomes "N2:ab1:7" and a line
    // end.
    ~RecordWriter() { m_out += '\n'; }
    RecordWriter& operator<<(std::string_view field)
    {
        // The length counts bytes, which lets a field hold colons or line ends without being taken
        // for the end of a field or record.
        m_out += std::to_string(field.size());
        m_out += ':';
        m_out += field;
        return *this;
    }
    // Converted first, so that the length written is that of the UTF-8 bytes and not of the UTF-16
    // units.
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
        // The fields handed out are views into the text given to the constructor, which must
        // outlive them.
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
                // A record without its line end is not reported, even when all its fields were
                // complete: an 'E' cut off just before the line end does not count as the end of
                // the run.
                return false;
            }
            if (m_text[m_at] == '\n')
            {
                ++m_at;
                return true;
            }
            size_t length = 0;
            size_t digits = 0;
            // At most 12 digits are taken, which bounds the length. With a thirteenth digit the
            // next character is not a colon, and the reading stops below.
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9' &&
                   digits < 12)
            {
                length = length * 10 + static_cast<size_t>(m_text[m_at++] - '0');
                ++digits;
            }
            // The remaining size is compared with the length, rather than adding the length to the
            // position, so that a huge length cannot wrap round. The test before it has shown that
            // `m_at` is within the text, so the subtraction cannot go below zero.
            if (digits == 0 || m_at >= m_text.size() || m_text[m_at] != ':' ||
                m_text.size() - m_at - 1 < length)
            {
                // Moving to the end makes each later call return false too, so nothing after a
                // broken field is read as a record.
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
        // Checked after each piece, so the memory used passes the limit by at most one buffer. On
        // failure `bytes` holds whatever was read so far.
        if (bytes.size() > limit)
        {
            return false;
        }
    }
}

bool ParseNumber(std::string_view text, long long& number)
{
    // Eighteen digits fit in a `long long` whatever they are, so the sum below cannot overflow.
    // Signs and blanks are refused by the digit test.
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
    // The loop runs one step past the last character to close the last component. In "/a//b" the
    // component between the two separators is empty, so the path is refused; a separator at the
    // end of a path is refused in the same way.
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
    // A comparison of text only: ".." is not resolved, so callers check the path with
    // `IsPlainFullPath` as well.
    if (path == folder)
    {
        return true;
    }
    const CString prefix = JoinPath(folder, CString());
    return path.GetLength() > prefix.GetLength() && path.Left(prefix.GetLength()) == prefix;
}

bool IsKeptName(const CString& name)
{
    // One 'k' and 1 to 19 digits, which is as many as the largest `long long` has. "k7" passes,
    // "k" and "k7a" do not.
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
    // The leading 'u' is swapped for a 'k' to reuse the digit check: "u12" is tested as "k12".
    return name.GetLength() >= 2 && name[0] == u'u' && IsKeptName(u"k" + name.Mid(1));
}

bool IsHash(std::string_view hex)
{
    // Small letters only, the form in which `Sha256::Hex` writes a digest.
    return hex.size() == 64 && std::all_of(hex.begin(), hex.end(), [](char ch) {
               return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f');
           });
}

bool TemporaryRecord(const JournalRun& run, const std::vector<std::string_view>& fields,
                     std::pair<CString, CString>& temporary)
{
    // `run.folder` must be filled in before this is called, since the temporary file has to lie
    // inside it. The pair is written even when the result is false, so it counts only on success.
    if (fields.size() != 2)
    {
        return false;
    }
    temporary.first = CString::FromUtf8(fields[0]);
    temporary.second = CString::FromUtf8(fields[1]);
    return IsPlainFullPath(temporary.first) && IsInside(temporary.first, run.folder) &&
           IsPlainName(temporary.second) && IsTempFileName(temporary.second);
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
        // Reading stops at the first record that is cut off, of another kind or not valid; the
        // temporary files named before it are kept.
        while (reader.Next(kind, fields) && kind == 'T' && TemporaryRecord(run, fields, temporary))
        {
            run.temporaries.push_back(temporary);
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
            // The removal stands before `&& removed`, so that one file that cannot be removed does
            // not keep the others from being tried.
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

// Reads in pieces, so the file's size does not matter for memory. `hex` is set only on success.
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
    // Without `make` only the path is worked out, and nothing on disk is touched.
    if (!make)
    {
        return true;
    }
    for (size_t i = 0; i < made.size(); ++i)
    {
        // The folders above the journals' own are the user's to keep; only the last must be
        // the user's alone.
        const bool last = i + 1 == made.size();
        // Folders above the last are made only where they are absent, but the last goes through
        // `MakePrivateFolder` even when it exists, so that one belonging to somebody else is
        // refused. With HOME as "/home/u" the order is "/home/u/.local", "/home/u/.local/state",
        // then the journals' own folder.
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
    // A run that leaves early still gets its end record here or, if it changed nothing, leaves no
    // journal behind.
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
    std::string stamp = std::to_string(now);
    // Padded to 17 digits so that names sorted as text are also in order of time, which
    // `ListJournals` relies on: 1700000000000000 has 16 digits and becomes "01700000000000000".
    stamp.insert(0, stamp.size() < 17 ? 17 - stamp.size() : 0, '0');
    const CString base =
        JoinPath(home, CString::FromUtf8("run-" + stamp + "-" + std::to_string(os::ProcessId())));
    // Both the folder and the text file must be made under the same name. A failed attempt goes on
    // with "-1", "-2" and so on after the base name, up to "-99".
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
    // `m_made` lists the files this journal created, and `Discard` removes these and no others.
    m_made.push_back(JoinPath(m_folder, kJournalText));
    (void)os::OpenFolderForFlush(m_folder, m_folderHandle);
    // Five fields, as `ReadJournal` expects. The time is cut from microseconds to whole seconds.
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
    // Noted as soon as the file exists, so that a copy which fails part way is still removed by
    // `Discard`.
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
    // The handle stays open because `Record` hands it out for flushing; `Flushed` lets it go.
    m_copies.push_back(std::move(to));
    return true;
}

bool RunJournal::Record(const std::vector<JournalChange>& group, std::vector<bool>& recorded,
                        std::vector<os::File*>& flushWith)
{
    // Must run before the group's changes are made: it still needs the old content under `name`
    // and the new content under `other`.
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
        // The number is used up only once the change is in the journal, since `ReadJournal`
        // accepts no gaps. If the second of three changes cannot be kept, the first and third get
        // 1 and 2.
        const long long number = m_changes + 1;
        if (change.replacement)
        {
            const CString kept = u"k" + CString::FromNumber(number);
            std::string hash;
            // The hash is of the new content, by which an undo can tell whether the file was
            // edited since; what is kept is the old content.
            if (!HashFile(JoinPath(change.folder, change.other), hash) ||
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
    // The whole group goes out in one write. If that fails, none of its changes counts as
    // recorded.
    if (!WriteOut())
    {
        recorded.assign(group.size(), false);
        m_group.clear();
        return false;
    }
    flushWith.push_back(&m_file);
    // These pointers go into `m_copies`, so they are taken after the loop has stopped adding to
    // it. They end with the call to `Flushed`, so the caller must flush before that.
    for (os::File& copy : m_copies)
    {
        flushWith.push_back(&copy);
    }
    // A link adds a name to the folder but writes no file content, so it is the folder that has to
    // be flushed.
    if (m_linked && m_folderHandle.IsOpen())
    {
        flushWith.push_back(&m_folderHandle);
    }
    m_linked = false;
    return !m_group.empty();
}

void RunJournal::Temporary(const CString& folder, const CString& tempName)
{
    if (Started())
    {
        // Written at once, together with any 'M' records still waiting, so that a temporary file
        // left by a crash can be found by its name.
        RecordWriter(m_text, 'T') << folder << tempName;
        (void)WriteOut();
    }
}

void RunJournal::Flushed()
{
    m_copies.clear();
}

void RunJournal::Made(bool done)
{
    // Called once for each change that `Record` marked as recorded, in the same order. With
    // numbers 4 and 5 in the group, the first call speaks of 4 and the second of 5; a call beyond
    // the group is ignored. The record waits in `m_text` for the next write, so a crash may leave
    // a change without its outcome.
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
    // A journal without changes gives an undo nothing to do, so it is removed instead of ended.
    if (m_changes == 0)
    {
        Discard();
        return;
    }
    RecordWriter(m_text, 'E');
    (void)WriteOut();
    // Flushed while the handle is still open; the size is taken after the closing, when the text
    // no longer grows.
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
    // The handles are closed first, because Windows may refuse to remove a file that is still
    // open.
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
    const bool written = m_file.Write(m_text.data(), m_text.size());
    // Emptied even when the write failed, so that the same records are not written again with the
    // next ones.
    m_text.clear();
    return written;
}

void UndoLog::Temporary(const CString& folder, const CString& tempName)
{
    // The log is made at the first temporary file, so an undo that needs none leaves no log.
    // Numbers are tried from 1 up until a file can be made, and this is done once only. A failure
    // is not reported, as the log is only a help for cleaning up.
    if (!m_tried)
    {
        m_tried = true;
        for (int number = 1; number < 1000 && !m_file.IsOpen(); ++number)
        {
            (void)os::CreatePrivateFile(JoinPath(m_folder, u"u" + CString::FromNumber(number)),
                                        m_file);
        }
    }
    std::string text;
    RecordWriter(text, 'T') << folder << tempName;
    (void)m_file.Write(text.data(), text.size());
}

CString JournalRun::FolderAfter() const
{
    CString path = folder;
    for (const JournalEntry& entry : entries)
    {
        // An entry without a known outcome counts as made here; only one recorded as not made is
        // passed over. Since `path` is updated on the way, later renames are matched against the
        // new name: "/w/Demo" renamed to "Shop" gives "/w/Shop".
        if (!entry.replacement && entry.made != 0 && JoinPath(entry.folder, entry.name) == path)
        {
            path = JoinPath(entry.folder, entry.other);
        }
    }
    return path;
}

bool ReadJournal(const CString& journalFolder, JournalRun& run, CString& error)
{
    // Whatever the caller had in `run` is dropped. After a failure it may be filled in part and
    // must not be used.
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
    // A cut-off record ends the loop without an error: the entries before it stay usable, and
    // `ended` keeps telling that the run did not finish.
    while (reader.Next(kind, fields))
    {
        long long number = 0;
        if (kind == 'E' && fields.empty())
        {
            run.ended = true;
            break;
        }
        // The range check keeps the index below within `entries`: number 3 belongs to
        // `entries[2]`. An 'M' or 'E' that fails its test falls through to the checks for 'C' and
        // 'N' and is reported there as damage.
        if (kind == 'M' && fields.size() == 2 && ParseNumber(fields[0], number) && number >= 1 &&
            number <= last && (fields[1] == "0" || fields[1] == "1"))
        {
            // The numbers run from 1 up, one entry each.
            run.entries[static_cast<size_t>(number - 1)].made = fields[1] == "1" ? 1 : 0;
            continue;
        }
        if (kind == 'T')
        {
            std::pair<CString, CString> temporary;
            if (!TemporaryRecord(run, fields, temporary))
            {
                error = u"it is damaged";
                return false;
            }
            run.temporaries.push_back(temporary);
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
        // The one change allowed outside the run's folder, and only as a rename.
        const bool topName = !entry.replacement && entry.folder == parent && entry.name == top;
        bool valid = (inside || topName) && IsPlainName(entry.name) && IsPlainName(entry.other);
        if (entry.replacement)
        {
            // The kept name is checked to be 'k' and digits, so it can only mean a file directly
            // in the journal's folder.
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
            // From here on entries may also lie under the new name: after "/w/Demo" becomes
            // "Shop", a change in "/w/Shop/src" is accepted.
            topAfter = JoinPath(parent, entry.other);
        }
        run.entries.push_back(std::move(entry));
        // `last` moves together with `entries`, so it equals their count, which the index for 'M'
        // records depends on.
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
    // Oldest run first, thanks to the padded time in the names.
    std::sort(names.begin(), names.end(),
              [](const CString& a, const CString& b) { return a.View() < b.View(); });
    std::vector<JournalRun> runs;
    for (const CString& name : names)
    {
        JournalRun run;
        CString error;
        // A journal that cannot be read, or that holds no change, is left out without a message.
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
    // A folder not named as a run, such as one already marked done, needs no renaming and loses
    // its pieces directly.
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
    // True even if some pieces could not be removed: the rename alone decides that no undo will
    // list this journal again.
    return true;
}
