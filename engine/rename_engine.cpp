#include "engine/rename_engine.h"

#include "engine/content.h"
#include "engine/entry_names.h"
#include "engine/extensions.h"
#include "engine/folders.h"
#include "engine/match.h"
#include "engine/messages.h"
#include "engine/paths.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace
{

// Passes messages on and counts them as failures.
class FailureCounter : public RenameObserver
{
public:
    FailureCounter(RenameObserver& inner, long long& failures)
        : m_inner(inner), m_failures(failures)
    {
    }
    void ShowMessage(const CString& text) override
    {
        ++m_failures;
        m_inner.ShowMessage(text);
    }

private:
    RenameObserver& m_inner;
    long long& m_failures;
};

// Removes the temporary file it holds when it goes out of scope, unless it was released.
class TempFileGuard
{
public:
    TempFileGuard() = default;
    ~TempFileGuard()
    {
        if (!m_name.IsEmpty())
        {
            os::RemoveFile(m_name);
        }
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;

    void Hold(const CString& name) { m_name = name; }
    const CString& Name() const { return m_name; }
    void Release() { m_name.Empty(); }

private:
    CString m_name;
};

CString WorkingFolder()
{
    CString folder;
    if (!os::GetWorkingFolder(folder))
    {
        folder.Empty();
    }
    return folder;
}

std::vector<CString> NamesOf(const std::vector<os::FolderEntry>& entries)
{
    std::vector<CString> names;
    names.reserve(entries.size());
    for (const os::FolderEntry& entry : entries)
    {
        names.push_back(entry.name);
    }
    return names;
}

// The kind of an entry of the working folder, for callers that name a single file.
os::EntryKind KindInWorkingFolder(const CString& name)
{
    std::vector<os::FolderEntry> entries;
    if (os::ListWorkingFolder(entries))
    {
        for (const os::FolderEntry& entry : entries)
        {
            if (entry.name == name)
            {
                return entry.kind;
            }
        }
    }
    return os::EntryKind::Other;
}

bool IsListedExtension(const CString& fileName)
{
    const int dot = fileName.ReverseFind(u'.');
    if (dot < 0)
    {
        return false;
    }
    const CString extension = fileName.Mid(dot + 1);
    for (int i = 0; i < ExtensionList.GetSize(); ++i)
    {
        if (ExtensionList[i].Compare(extension) == 0)
        {
            return true;
        }
    }
    return false;
}

bool EndsLine(std::string_view piece)
{
    return !piece.empty() && piece.back() == '\n';
}

// Writes the first `count` bytes of the file, read anew, as they are.
bool CopyStart(const CString& fileName, bool listedAsRegular, uint64_t count, PieceWriter& writer)
{
    if (count == 0)
    {
        return true;
    }
    os::File file;
    if (!os::OpenForReading(fileName, file, listedAsRegular))
    {
        return false;
    }
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(count, 64 * 1024)));
    while (count > 0)
    {
        const long long read =
            file.Read(buffer.data(), static_cast<size_t>(std::min<uint64_t>(count, buffer.size())));
        if (read <= 0)
        {
            return false;
        }
        if (!writer.Write(std::string_view(buffer.data(), static_cast<size_t>(read))))
        {
            return false;
        }
        count -= static_cast<uint64_t>(read);
    }
    return file.Close();
}

} // namespace

RenameEngine::RenameEngine(const RunSettings& settings, RenameObserver& observer)
    : m_settings(settings), m_observer(observer)
{
    m_replaced.reserve(4096);
}

RenameEngine::~RenameEngine()
{
    m_pending.Make();
}

void RenameEngine::EndOfCall()
{
    m_pending.Make();
    m_lostFolder = false;
}

bool RenameEngine::MakePendingChanges(const CString& folder)
{
    return !m_pending.Make() || os::SetWorkingFolder(folder);
}

void RenameEngine::OnReplaced(const CString& folder, const CString& fileName, bool done,
                              bool reached)
{
    if (done)
    {
        ++m_stats.filesRewritten;
        m_observer.OnContentRewritten(JoinPath(folder, fileName));
    }
    else
    {
        // Away from the file's folder, a bare name would point elsewhere.
        Fail(CantWrite(reached ? fileName : JoinPath(folder, fileName)));
    }
}

void RenameEngine::OnRenamed(const CString& folder, const CString& oldName, const CString& newName,
                             bool done)
{
    if (done)
    {
        ++m_stats.namesChanged;
        m_observer.OnRenamed(JoinPath(folder, oldName), JoinPath(folder, newName));
    }
    else
    {
        RenameFailed(folder, oldName, newName);
    }
}

void RenameEngine::Fail(const CString& message)
{
    ++m_stats.failures;
    m_observer.ShowMessage(message);
}

void RenameEngine::WalkFolder(CString folderPath, CString oldText, CString newText)
{
    ++m_depth;
    struct DepthGuard
    {
        int& depth;
        ~DepthGuard() { --depth; }
    } depthGuard{m_depth};
    const bool top = m_depth == 1;
    PushFolder();
    CString folder;
    std::vector<os::FolderEntry> entries;
    if (!os::SetWorkingFolder(folderPath) || !os::GetWorkingFolder(folder) ||
        !os::ListWorkingFolder(entries))
    {
        if (top)
        {
            m_pending.Make();
        }
        PopFolder();
        ++m_stats.foldersSkipped;
        m_observer.OnFolderSkipped(folderPath);
        return;
    }
    if (m_settings.dryRun)
    {
        m_walkedFolders.emplace_back(folder, NamesOf(entries));
    }
    bool cutShort = false;
    for (const os::FolderEntry& entry : entries)
    {
        if (m_stats.stopped || m_observer.StopRequested())
        {
            m_stats.stopped = true;
            break;
        }
        if (entry.name.IsEmpty() || entry.name[0] == u'.')
        {
            continue;
        }
        if (entry.kind == os::EntryKind::Folder)
        {
            WalkFolder(JoinPath(folder, entry.name), oldText, newText);
            m_lostFolder = false; // this folder is entered again below in any case
            if (m_pending.IsFull())
            {
                m_pending.Make();
            }
            // Back by the full path: the subfolder's walk may have left the process anywhere
            // (mostly it came back here itself, which one look tells). Should that fail, nothing
            // more is done here, so that no entry is ever handled relative to another folder;
            // the rest of the folder is reported as not entered.
            CString here;
            const bool back = os::GetWorkingFolder(here) && here == folder;
            if (!back && !os::SetWorkingFolder(folder))
            {
                cutShort = true;
                break;
            }
        }
        else
        {
            // A folder the walk does not descend into (one the user cannot write, or with
            // further attributes) goes through the per-file step; what it holds stays as it is,
            // and the user is told.
            if (entry.folder)
            {
                ++m_stats.foldersSkipped;
                m_observer.OnFolderSkipped(JoinPath(folder, entry.name));
            }
            ProcessEntry(folder, entry, oldText, newText);
            if (m_lostFolder || (m_pending.IsFull() && !MakePendingChanges(folder)))
            {
                m_lostFolder = false;
                cutShort = true;
                break;
            }
        }
    }
    if (m_settings.dryRun)
    {
        m_walkedFolders.pop_back();
    }
    if (top)
    {
        m_pending.Make();
    }
    PopFolder();

    if (cutShort)
    {
        // Not finished, so it keeps its name, like a folder that could not be entered.
        ++m_stats.foldersSkipped;
        m_observer.OnFolderSkipped(folderPath);
        return;
    }
    // A walk stopped early leaves the folder unfinished, so it keeps its name.
    if (m_stats.stopped || !m_settings.options.m_bRenameNames)
    {
        return;
    }
    // The folder gets its new name in its parent, under the last component of the path it was
    // given. That component must name the folder that was walked (not a link to it, not "."),
    // or the rename would hit another entry.
    const CString component = LastComponent(folderPath);
    if (!SameEntryName(component, LastComponent(folder)))
    {
        return;
    }
    const RenameOptions& options = m_settings.options;
    const CString newComponent =
        ReplaceAll(component, oldText, newText, options.m_bIgnoreCase, options.m_bWholeMatch);
    // Only a folder that gets a new name is entered again (to reach its parent from it); one
    // that keeps its name is not visited once more.
    if (newComponent == component)
    {
        return;
    }
    // A folder that cannot be reached again keeps its name, and that is said like any other
    // rename that fails.
    if (!os::SetWorkingFolder(folder))
    {
        RenameFailed(ParentPath(folder), component, newComponent);
        return;
    }
    PushFolder();
    CString parent;
    if (os::SetWorkingFolder(u"..") && os::GetWorkingFolder(parent))
    {
        // It waits with the other changes, after those of what it holds (asked for first);
        // nothing the walk does later lies inside it. The top folder's is the run's last.
        Rename(parent, component, newComponent);
        if (top)
        {
            m_pending.Make();
        }
    }
    else
    {
        RenameFailed(ParentPath(folder), component, newComponent);
    }
    PopFolder();
}

void RenameEngine::ProcessFile(CString fileName, CString oldText, CString newText)
{
    ProcessEntry(WorkingFolder(), os::FolderEntry{fileName, KindInWorkingFolder(fileName)}, oldText,
                 newText);
    EndOfCall();
}

void RenameEngine::ProcessEntry(const CString& folder, const os::FolderEntry& entry,
                                const CString& oldText, const CString& newText)
{
    ++m_stats.filesSeen;
    m_observer.OnFileSeen(JoinPath(folder, entry.name));
    // A link is never followed, so its target's content is not this folder's to change.
    if (entry.kind != os::EntryKind::Link)
    {
        ContentStep(folder, entry.name, entry.regularFile, oldText, newText);
    }
    const RenameOptions& options = m_settings.options;
    // Files are renamed only when the name holds the old text exactly, letter case included.
    if (options.m_bRenameNames && entry.name.Find(oldText) >= 0)
    {
        const CString newName =
            ReplaceAll(entry.name, oldText, newText, options.m_bIgnoreCase, options.m_bWholeMatch);
        if (newName != entry.name)
        {
            Rename(folder, entry.name, newName);
        }
    }
}

void RenameEngine::ProcessContent(CString fileName, CString oldText, CString newText)
{
    if (KindInWorkingFolder(fileName) != os::EntryKind::Link)
    {
        ContentStep(WorkingFolder(), fileName, false, oldText, newText);
    }
    EndOfCall();
}

void RenameEngine::ContentStep(const CString& folder, const CString& fileName, bool listedAsRegular,
                               const CString& oldText, const CString& newText)
{
    if (!IsListedExtension(fileName))
    {
        return;
    }
    FailureCounter counter(m_observer, m_stats.failures);
    if (ContainsText(fileName, oldText, m_settings.lineEnds, counter, listedAsRegular) == 1)
    {
        Rewrite(folder, fileName, listedAsRegular, oldText, newText);
    }
}

void RenameEngine::RewriteFile(CString fileName, CString oldText, CString newText)
{
    Rewrite(WorkingFolder(), fileName, false, oldText, newText);
    EndOfCall();
}

void RenameEngine::Rewrite(const CString& folder, const CString& fileName, bool listedAsRegular,
                           const CString& oldText, const CString& newText)
{
    const RenameOptions& options = m_settings.options;
    const LineEnds lineEnds = m_settings.lineEnds;
    const CString path = JoinPath(folder, fileName);

    os::File source;
    if (!os::OpenForReading(fileName, source, listedAsRegular))
    {
        Fail(CantOpenForReading(fileName));
        return;
    }
    // A file the user may not write is read all the same, so that it is reported exactly when
    // a rewrite would change it; then it is left as it is.
    const bool writable = os::CanWrite(fileName);
    TempFileGuard temp; // declared before the stream, so the stream is closed before removal
    os::File target;
    const auto createTemp = [&] {
        CString tempName;
        bool created = os::CreateTempFile(kTempFileName, target, tempName);
        // The waiting group holds files open; where the system allows only a few open files,
        // it is made first, and the temporary file tried once more.
        if (!created && m_pending.HoldsFiles())
        {
            if (MakePendingChanges(folder))
            {
                created = os::CreateTempFile(kTempFileName, target, tempName);
            }
            else
            {
                m_lostFolder = true;
            }
        }
        if (!created)
        {
            Fail(CantOpenForWriting());
            return false;
        }
        temp.Hold(tempName);
        return true;
    };
    // In Keep mode a file is written only when a piece changes, so its temporary file is made
    // at the first change, from a copy of the bytes before it: a file that does not change has
    // none to remove (and none to leave behind when the removal fails).
    const bool writes = writable && !m_settings.dryRun;
    const bool tempAtFirstChange = lineEnds == LineEnds::Keep;
    if (writes && !tempAtFirstChange && !createTemp())
    {
        return;
    }

    std::string oldBytes;
    const bool oldInBytes = OldTextBytes(oldText, oldBytes);
    const std::string newBytes = NewTextBytes(newText);
    PieceReader reader(source, lineEnds);
    std::optional<PieceWriter> writer;
    writer.emplace(target.IsOpen() ? &target : nullptr, lineEnds);
    uint64_t unwritten = 0; // bytes passed before the temporary file was made
    uint64_t runStart = 0;  // where the current run starts in the file
    std::string_view run;
    bool changed = false;
    long long line = 1;
    const auto write = [&](std::string_view text) {
        if (!target.IsOpen())
        {
            unwritten += text.size();
        }
        return writer->Write(text);
    };
    // At the first change in Keep mode: the temporary file, and in it the bytes so far.
    const auto startWriting = [&] {
        if (!writes || target.IsOpen())
        {
            return true;
        }
        if (!createTemp())
        {
            return false;
        }
        writer.emplace(&target, lineEnds);
        // The bytes so far are still in the buffer when the change is in the first run (Keep
        // mode's runs are the file's bytes as they are); otherwise they are read anew.
        const bool copied = runStart == 0 && unwritten <= run.size()
                                ? writer->Write(run.substr(0, static_cast<size_t>(unwritten)))
                                : CopyStart(fileName, listedAsRegular, unwritten, *writer);
        if (!copied)
        {
            Fail(writer->Failed() ? CantWrite(fileName) : CantRead(fileName));
            return false;
        }
        return true;
    };
    // Only the pieces that hold the old text go through ReplaceAll; the text between them is
    // copied through as it is.
    const auto copy = [&](std::string_view text) {
        line += std::count(text.begin(), text.end(), '\n');
        return write(text);
    };
    for (; reader.NextRun(run); runStart += run.size())
    {
        size_t done = 0;
        size_t begin = 0;
        size_t end = 0;
        while (oldInBytes &&
               FindPieceHolding(run, oldBytes, options.m_bIgnoreCase, done, begin, end))
        {
            if (!copy(run.substr(done, begin - done)))
            {
                Fail(CantWrite(fileName));
                return;
            }
            const std::string_view piece = run.substr(begin, end - begin);
            std::string_view out = piece;
            if (MatchBytes(piece, oldBytes, options.m_bIgnoreCase, options.m_bWholeMatch) >= 0)
            {
                ReplaceBytes(piece, oldBytes, newBytes, options.m_bIgnoreCase,
                             options.m_bWholeMatch, m_replaced);
                if (m_replaced != piece)
                {
                    if (!changed && !startWriting())
                    {
                        return;
                    }
                    changed = true;
                    out = m_replaced;
                    m_observer.OnPieceChanged(path, line, piece, out);
                }
            }
            if (!write(out))
            {
                Fail(CantWrite(fileName));
                return;
            }
            if (EndsLine(piece))
            {
                ++line;
            }
            done = end;
        }
        if (!copy(run.substr(done)))
        {
            Fail(CantWrite(fileName));
            return;
        }
    }
    if (reader.Failed() || !source.Close())
    {
        Fail(CantRead(fileName));
        return;
    }
    // Text mode writes every line end anew, so there a checked file is always rewritten.
    if (!changed && lineEnds == LineEnds::Keep)
    {
        return;
    }
    if (!writable)
    {
        Fail(CantWrite(fileName));
        return;
    }
    if (!m_settings.dryRun)
    {
        if (!writer->Flush())
        {
            Fail(CantWrite(fileName));
            return;
        }
        // It takes the file's place with the next group of changes (and is counted then).
        m_pending.AddReplacement(folder, fileName, temp.Name(), std::move(target));
        temp.Release();
        return;
    }
    ++m_stats.filesRewritten;
    m_observer.OnContentRewritten(path);
}

SimulatedFolder& RenameEngine::SimulatedFolderOf(const CString& folder)
{
    for (auto it = m_walkedFolders.rbegin(); it != m_walkedFolders.rend(); ++it)
    {
        if (it->Path() == folder)
        {
            return *it;
        }
    }
    for (SimulatedFolder& other : m_otherFolders)
    {
        if (other.Path() == folder)
        {
            return other;
        }
    }
    std::vector<os::FolderEntry> entries;
    os::ListWorkingFolder(entries);
    return m_otherFolders.emplace_back(folder, NamesOf(entries));
}

void RenameEngine::Rename(const CString& folder, const CString& oldName, const CString& newName)
{
    const CString oldPath = JoinPath(folder, oldName);
    const CString newPath = JoinPath(folder, newName);
    bool renamed = false;
    if (IsPlainName(newName) && !m_settings.dryRun)
    {
        if (!IsTempFileName(newName))
        {
            m_pending.AddRename(folder, oldName, newName);
            return;
        }
        // A name the rewrite's temporary files take: a later temporary file must not take it
        // first, so what waits is made now and the rename with it.
        if (!MakePendingChanges(folder))
        {
            m_lostFolder = true;
        }
        else
        {
            renamed = os::RenameNoReplace(oldName, newName);
        }
    }
    else if (IsPlainName(newName))
    {
        renamed = SimulatedFolderOf(folder).Rename(oldName, newName);
    }
    if (renamed)
    {
        ++m_stats.namesChanged;
        m_observer.OnRenamed(oldPath, newPath);
    }
    else
    {
        RenameFailed(folder, oldName, newName);
    }
}

void RenameEngine::RenameFailed(const CString& folder, const CString& oldName,
                                const CString& newName)
{
    ++m_stats.renameFailures;
    m_observer.OnRenameFailed(JoinPath(folder, oldName), JoinPath(folder, newName));
}
