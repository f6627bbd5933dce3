#include "engine/walk/rename_engine.h"

#include "engine/base/messages.h"
#include "engine/content/content.h"
#include "engine/content/extensions.h"
#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"
#include "engine/text/match.h"
#include "engine/walk/content_pool.h"

#include <optional>
#include <utility>
#include <vector>

namespace
{

// The options a name is matched with.
MatchOptions NameMatch(const RenameOptions& options)
{
    return {.ignoreCase = options.m_bIgnoreCase != 0,
            .wholeMatch = options.m_bWholeMatch != 0,
            .keepCase = options.m_bKeepCase != 0};
}

// Whether a worker's content step failed to open the file or its temporary file.
bool CouldNotOpen(const ContentJob& job)
{
    const auto opening = [](MessageKind kind) {
        return kind == MessageKind::CantOpenForReading || kind == MessageKind::CantOpenForWriting;
    };
    if (job.check.result == ContentCheck::Result::Failed)
    {
        return opening(job.check.failure);
    }
    return job.check.result == ContentCheck::Result::Holds && job.rewrite &&
           job.outcome == FileRewrite::Outcome::Failed && opening(job.rewrite->Failure());
}

// The working folder's full path, or an empty text when it cannot be queried.
CString WorkingFolder()
{
    CString folder;
    if (!os::GetWorkingFolder(folder))
    {
        folder.Empty();
    }
    return folder;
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

enum class WholeRead
{
    Read,
    NotOpened,
    Failed, // could not be read, or larger than the limit
};

// The whole of a file of the working folder (or named by full path), when it is no larger than
// `limit`.
WholeRead ReadWholeFile(const CString& fileName, bool listedAsRegular, size_t limit,
                        std::string& bytes)
{
    bytes.clear();
    os::File file;
    if (!os::OpenForReading(fileName, file, listedAsRegular))
    {
        return WholeRead::NotOpened;
    }
    char buffer[64 * 1024];
    for (long long count; (count = file.Read(buffer, sizeof buffer)) != 0;)
    {
        if (count < 0 || bytes.size() + static_cast<size_t>(count) > limit)
        {
            return WholeRead::Failed;
        }
        bytes.append(buffer, static_cast<size_t>(count));
    }
    return file.Close() ? WholeRead::Read : WholeRead::Failed;
}

// A worker's buffer that a large file made large is given back once the step is over: workers
// keep only small buffers from file to file.
constexpr size_t kKeptBufferBytes = 1024 * 1024;

void Release(std::string& bytes)
{
    if (bytes.capacity() > kKeptBufferBytes)
    {
        std::string().swap(bytes);
    }
    else
    {
        bytes.clear();
    }
}

// The listener's finding on a file before the run, made on the containment check's first block
// where it lies when that block holds the whole file.
class BeforeScan final : public WholeFileReader
{
public:
    BeforeScan(const CString& path, const WalkListener* listener)
        : m_path(path), m_listener(listener)
    {
    }

    void Whole(std::string_view bytes) override { finding = m_listener->Examine(m_path, bytes); }

    std::unique_ptr<FileFinding> finding;

private:
    const CString& m_path;
    const WalkListener* const m_listener;
};

// The listener's reading of a file before the run, on a worker, as RecordBefore does it on the
// walk: the finding on the check's first block when it held the whole file, else on the file
// read whole into `bytes`. False when the file could not be opened for want of file handles
// (the walk does the step again).
bool ScanBefore(ContentJob& job, const WalkListener& listener, BeforeScan& scan, std::string& bytes)
{
    if (job.check.result == ContentCheck::Result::Failed)
    {
        return true;
    }
    if (!scan.finding)
    {
        const WholeRead read =
            ReadWholeFile(job.Path(), job.ListedAsRegular(), kMaxExaminedFileSize, bytes);
        if (read == WholeRead::NotOpened && os::OutOfFileHandles())
        {
            return false;
        }
        if (read != WholeRead::Read)
        {
            return true;
        }
        scan.finding = listener.Examine(job.Path(), bytes);
    }
    job.before = std::move(scan.finding);
    return true;
}

} // namespace

void RenameEngine::RecordReferences(WalkListener* listener)
{
    m_references = listener;
    if (listener != nullptr)
    {
        listener->ReadIn(m_settings.codePage); // the check reads what the run reads, alike
    }
}

RenameEngine::RenameEngine(const RunSettings& settings, RenameObserver& observer)
    : m_settings(settings), m_observer(observer)
{
    m_replaced.bytes.reserve(4096);
    m_replaced.units.reserve(4096);
    m_newContent.limit = kMaxExaminedFileSize;
    if (!settings.dryRun)
    {
        m_pending.SetJournal(settings.journal);
    }
}

RenameEngine::~RenameEngine()
{
    m_pending.Make();
}

void RenameEngine::WalkFolder(CString folderPath, CString oldText, CString newText)
{
    // The top folder's walk is the run: its changes are all made before it returns.
    const bool top = m_depth == 0;
    ++m_depth;
    struct DepthGuard
    {
        int& depth;
        ~DepthGuard() { --depth; }
    } depthGuard{m_depth};

    if (top)
    {
        StartPool(oldText, newText);
    }
    CString folder;
    // A walk stopped early leaves the folder unfinished, so it keeps its name.
    const bool finished = WalkContents(folderPath, oldText, newText, top, folder);
    if (top)
    {
        m_pool.reset();
    }
    if (finished && !m_stats.stopped && m_settings.options.m_bRenameNames &&
        !(top && m_settings.keepTopFolderName))
    {
        RenameWalkedFolder(folderPath, folder, oldText, newText, top);
    }
}

void RenameEngine::StartPool(const CString& oldText, const CString& newText)
{
    const unsigned workers = WorkerCount(m_settings.jobs);
    // An entry filter tells the host what it leaves out as the walk lists each folder, so the
    // walk lists its folders itself, in order, and does every step itself.
    if (workers <= 1 || m_filter != nullptr)
    {
        return;
    }
    // Made before any worker starts; the workers only read them.
    const ContentTexts& texts = Texts(oldText, newText);
    // The reference check's reading is done by the workers too: each scans what it read, and
    // the walk hands the scanned files to the check in its own order (ContentStep).
    const WalkListener* const listener = m_references;
    ContentPool::Step step = [this, &texts, listener](ContentJob& job, RenameObserver& observer,
                                                      ContentPool::Buffers& buffers) {
        const bool record = listener != nullptr && listener->Examines(LastComponent(job.Path()));
        BeforeScan scan(job.Path(), listener);
        job.check = CheckContent(job.Path(), texts, m_settings.lineEnds, job.ListedAsRegular(),
                                 record ? &scan : nullptr);
        if (record)
        {
            const bool opened = ScanBefore(job, *listener, scan, buffers.wholeFile);
            Release(buffers.wholeFile);
            if (!opened)
            {
                job.outOfHandles = true;
                return;
            }
        }
        if (job.check.result == ContentCheck::Result::Holds)
        {
            job.rewrite.emplace(m_settings, job.Path(), job.Path(), job.ListedAsRegular(), observer,
                                buffers.replaced);
            buffers.newContent.limit = kMaxExaminedFileSize;
            job.rewrite->CopyNewContent(record ? &buffers.newContent : nullptr);
            job.outcome = job.rewrite->Run(texts);
            if (record && job.outcome == FileRewrite::Outcome::Rewritten &&
                !buffers.newContent.overflowed)
            {
                job.after = listener->Examine(job.Path(), buffers.newContent.bytes);
            }
            // The copy is this worker's buffer: the rewrite goes to the walk without it.
            job.rewrite->CopyNewContent(nullptr);
            Release(buffers.newContent.bytes);
        }
        job.outOfHandles = CouldNotOpen(job) && os::OutOfFileHandles();
    };
    ContentPool::Rules rules;
    // The files ContentStep examines, as the walk hands them over (ProcessEntry).
    rules.candidate = [](const CString& folder, const os::FolderEntry& entry) {
        return entry.kind == os::EntryKind::Other && IsListedExtension(entry.name) &&
               os::UsableFullPath(JoinPath(folder, entry.name));
    };
    // A name the temporary files could take (Rename makes the group at once for it).
    rules.barrier = [this, oldText, newText](const os::FolderEntry& entry) {
        const RenameOptions& options = m_settings.options;
        if (m_settings.dryRun || !options.m_bRenameNames)
        {
            return false;
        }
        // As ProcessEntry and the folders' renames give names.
        return IsTempFileName(ReplaceAll(entry.name, oldText, newText, NameMatch(options)));
    };
    m_pool = std::make_unique<ContentPool>(workers, std::move(step), std::move(rules));
}

bool RenameEngine::WalkContents(const CString& folderPath, const CString& oldText,
                                const CString& newText, bool top, CString& folder)
{
    WorkingFolderScope scope;
    std::vector<os::FolderEntry> ownEntries;
    const std::vector<os::FolderEntry>* entries = &ownEntries;
    os::Error error = os::Error::Other;
    const bool entered = scope.Enter(folderPath, &error) && os::GetWorkingFolder(folder);
    if (entered && m_pool)
    {
        if (top)
        {
            m_pool->Start(folder);
        }
        // Listed ahead, or not.
        if (const std::vector<os::FolderEntry>* listed = m_pool->Enter(folder))
        {
            entries = listed;
        }
    }
    if (!entered || (entries == &ownEntries && !os::ListWorkingFolder(ownEntries, &error)))
    {
        if (m_pool)
        {
            if (entered)
            {
                m_pool->Leave();
            }
            m_pool->Skip(entered ? folder : folderPath);
        }
        scope.Restore();
        FolderSkipped(folderPath, os::ErrorText(error));
        return false;
    }
    if (m_filter != nullptr)
    {
        // A walk with a filter has no workers (StartPool), so the listing is its own.
        m_filter->Filter(folder, ownEntries);
    }
    if (m_settings.dryRun)
    {
        m_simulated.Enter(folder, *entries);
    }
    if (m_references != nullptr)
    {
        m_references->Listed(folder, *entries);
    }
    const bool finished = WalkEntries(folder, *entries, oldText, newText);
    if (m_settings.dryRun)
    {
        m_simulated.Leave();
    }
    if (m_pool)
    {
        m_pool->Leave();
        if (!finished)
        {
            m_pool->Skip(folder);
        }
    }
    // The run's changes are made while the process is still in the tree, before it returns to
    // the caller's folder.
    if (top)
    {
        m_pending.Make();
    }
    scope.Restore();
    if (!finished)
    {
        // Not finished, so it keeps its name, like a folder that could not be entered.
        FolderSkipped(folderPath);
    }
    return finished;
}

bool RenameEngine::WalkEntries(const CString& folder, const std::vector<os::FolderEntry>& entries,
                               const CString& oldText, const CString& newText)
{
    for (size_t index = 0; index < entries.size(); ++index)
    {
        const os::FolderEntry& entry = entries[index];
        if (m_stats.stopped || m_observer.StopRequested())
        {
            m_stats.stopped = true;
            return true;
        }
        if (m_pool)
        {
            m_pool->At(index);
        }
        if (!IsWalkedName(entry.name))
        {
            continue;
        }
        if (entry.kind == os::EntryKind::Folder)
        {
            WalkFolder(JoinPath(folder, entry.name), oldText, newText);
            if (m_pending.IsDue())
            {
                m_pending.Make();
            }
            // Back by the full path: the subfolder's walk may have left the process anywhere
            // (mostly it came back here itself, which one look tells). Should that fail, nothing
            // more is done here, so that no entry is ever handled relative to another folder.
            if (!ReturnToFolder(folder))
            {
                return false;
            }
            continue;
        }
        // A folder the walk does not descend into (one the user cannot write, or with further
        // attributes) goes through the per-file step; what it holds stays as it is, and the
        // user is told.
        if (entry.folder)
        {
            FolderSkipped(JoinPath(folder, entry.name));
        }
        if (!ProcessEntry(folder, entry, oldText, newText, index))
        {
            return false;
        }
        if (m_pending.IsDue())
        {
            m_pending.Make();
            if (!ReturnToFolder(folder))
            {
                return false;
            }
        }
    }
    return true;
}

void RenameEngine::RenameWalkedFolder(const CString& folderPath, const CString& folder,
                                      const CString& oldText, const CString& newText, bool top)
{
    // The folder gets its new name in its parent, under the last component of the path it was
    // given. That component must name the folder that was walked (not a link to it, not "."),
    // or the rename would hit another entry.
    const CString component = LastComponent(folderPath);
    if (!SameEntryName(component, LastComponent(folder)))
    {
        return;
    }
    const RenameOptions& options = m_settings.options;
    const CString newComponent = ReplaceAll(component, oldText, newText, NameMatch(options));
    // Only a folder that gets a new name is entered again (to reach its parent from it); one
    // that keeps its name is not visited once more.
    if (newComponent == component)
    {
        return;
    }
    // A folder that cannot be reached again keeps its name, and that is said like any other
    // rename that fails.
    if (!ReturnToFolder(folder))
    {
        RenameFailed(ParentPath(folder), component, newComponent);
        return;
    }
    WorkingFolderScope scope;
    CString parent;
    if (!scope.Enter(u"..") || !os::GetWorkingFolder(parent))
    {
        RenameFailed(ParentPath(folder), component, newComponent);
        return;
    }
    // It waits with the other changes, after those of what it holds (asked for first); nothing
    // the walk does later lies inside it. The top folder's is the run's last.
    Rename(parent, component, newComponent);
    if (top)
    {
        m_pending.Make();
    }
}

// The calls for a single file: nothing follows it in its folder, so whether the process is still
// there afterwards does not matter.
void RenameEngine::ProcessFile(CString fileName, CString oldText, CString newText)
{
    (void)ProcessEntry(WorkingFolder(), os::FolderEntry{fileName, KindInWorkingFolder(fileName)},
                       oldText, newText);
    EndOfCall();
}

bool RenameEngine::ProcessEntry(const CString& folder, const os::FolderEntry& entry,
                                const CString& oldText, const CString& newText, size_t index)
{
    ++m_stats.filesSeen;
    m_observer.OnFileSeen(JoinPath(folder, entry.name));
    // A link is never followed, so its target's content is not this folder's to change.
    const bool inFolder =
        entry.kind == os::EntryKind::Link ||
        ContentStep(folder, entry.name, entry.regularFile, oldText, newText, index);
    const RenameOptions& options = m_settings.options;
    // A name is matched under the rule its contents follow (case, whole words, kept case), as a
    // folder's is, so that alpha.rc and the #include lines that name it change together.
    if (options.m_bRenameNames)
    {
        const CString newName = ReplaceAll(entry.name, oldText, newText, NameMatch(options));
        if (newName != entry.name)
        {
            Rename(folder, entry.name, newName);
        }
    }
    return inFolder;
}

void RenameEngine::ProcessContent(CString fileName, CString oldText, CString newText)
{
    if (KindInWorkingFolder(fileName) != os::EntryKind::Link)
    {
        (void)ContentStep(WorkingFolder(), fileName, false, oldText, newText);
    }
    EndOfCall();
}

bool RenameEngine::ContentStep(const CString& folder, const CString& fileName, bool listedAsRegular,
                               const CString& oldText, const CString& newText, size_t index)
{
    if (!IsListedExtension(fileName))
    {
        return true;
    }
    const ContentTexts& texts = Texts(oldText, newText);
    // Done by a worker already, its events told now; or done here.
    std::unique_ptr<ContentJob> job =
        m_pool && index != kNotListed ? m_pool->Take(index, m_observer) : nullptr;
    if (job && job->outOfHandles)
    {
        // Open files ran short: the workers' open files go, and from here on the walk does every
        // step itself, as with one job (which makes the waiting group when it holds too many).
        job.reset();
        m_pool->StopAhead();
        return ContentStep(folder, fileName, listedAsRegular, oldText, newText);
    }
    if (job)
    {
        ContentPool::TellRest(*job, m_observer);
    }
    const bool record = m_references != nullptr && m_references->Examines(fileName);
    // The path the scan is given only tells the kind of file: the check takes the walk's.
    BeforeScan scan(fileName, m_references);
    const ContentCheck check = job ? job->check
                                   : CheckContent(fileName, texts, m_settings.lineEnds,
                                                  listedAsRegular, record ? &scan : nullptr);
    if (record && job)
    {
        // Examined by the worker; handed over here, in the walk's order, under the walk's path.
        const CString path = JoinPath(folder, fileName);
        if (job->before)
        {
            m_references->Read(path, std::move(job->before));
        }
        else
        {
            m_references->Unreadable(path);
        }
    }
    else if (record)
    {
        RecordBefore(folder, fileName, listedAsRegular, check, scan.finding);
    }
    switch (check.result)
    {
    case ContentCheck::Result::Holds:
        if (job)
        {
            return RewriteDone(folder, fileName, listedAsRegular, texts, job->rewrite, job->outcome,
                               record ? &m_newContent : nullptr, job.get());
        }
        return Rewrite(folder, fileName, listedAsRegular, texts, record);
    case ContentCheck::Result::Failed:
        Fail(check.failure, folder, fileName, true, check.reason);
        break;
    case ContentCheck::Result::Absent:
        break;
    }
    return true;
}

void RenameEngine::RewriteFile(CString fileName, CString oldText, CString newText)
{
    (void)Rewrite(WorkingFolder(), fileName, false, Texts(oldText, newText));
    EndOfCall();
}

const ContentTexts& RenameEngine::Texts(const CString& oldText, const CString& newText)
{
    if (!m_texts || !m_texts->Holds(oldText, newText))
    {
        m_texts.emplace(oldText, newText, m_settings.codePage);
    }
    return *m_texts;
}

void RenameEngine::RecordBefore(const CString& folder, const CString& fileName,
                                bool listedAsRegular, const ContentCheck& check,
                                std::unique_ptr<FileFinding>& finding)
{
    const CString path = JoinPath(folder, fileName);
    if (check.result == ContentCheck::Result::Failed)
    {
        m_references->Unreadable(path);
        return;
    }
    // Most files are whole in the first block, scanned there; a larger one is read once more.
    if (!finding)
    {
        if (ReadWholeFile(fileName, listedAsRegular, kMaxExaminedFileSize, m_wholeFile) !=
            WholeRead::Read)
        {
            m_references->Unreadable(path);
            return;
        }
        finding = m_references->Examine(path, m_wholeFile);
    }
    m_references->Read(path, std::move(finding));
}

bool RenameEngine::Rewrite(const CString& folder, const CString& fileName, bool listedAsRegular,
                           const ContentTexts& texts, bool record)
{
    std::optional<FileRewrite> rewrite;
    WrittenCopy* const copy = record ? &m_newContent : nullptr;
    rewrite.emplace(m_settings, fileName, JoinPath(folder, fileName), listedAsRegular, m_observer,
                    m_replaced);
    rewrite->CopyNewContent(copy);
    const FileRewrite::Outcome outcome = rewrite->Run(texts);
    return RewriteDone(folder, fileName, listedAsRegular, texts, rewrite, outcome, copy);
}

bool RenameEngine::RewriteDone(const CString& folder, const CString& fileName, bool listedAsRegular,
                               const ContentTexts& texts, std::optional<FileRewrite>& rewrite,
                               FileRewrite::Outcome outcome, WrittenCopy* copy, ContentJob* job)
{
    const CString path = JoinPath(folder, fileName);
    // The waiting group holds files open; where the system allows only a few open files, it is
    // made first, and the file tried once more.
    if (outcome == FileRewrite::Outcome::Failed &&
        rewrite->Failure() == MessageKind::CantOpenForWriting && m_pending.HoldsFiles())
    {
        // Rewritten here: the check is handed what this rewrite writes.
        job = nullptr;
        rewrite.reset();
        m_pending.Make();
        if (!ReturnToFolder(folder))
        {
            Fail(MessageKind::CantOpenForWriting, folder, fileName);
            return false;
        }
        rewrite.emplace(m_settings, fileName, path, listedAsRegular, m_observer, m_replaced);
        rewrite->CopyNewContent(copy);
        outcome = rewrite->Run(texts);
    }
    if (copy != nullptr && outcome == FileRewrite::Outcome::Rewritten && job != nullptr)
    {
        if (job->after)
        {
            m_references->Rewrote(path, std::move(job->after));
        }
        else
        {
            m_references->Unreadable(path);
        }
    }
    else if (copy != nullptr && outcome == FileRewrite::Outcome::Rewritten)
    {
        if (m_newContent.overflowed)
        {
            m_references->Unreadable(path);
        }
        else
        {
            m_references->Rewrote(path, m_references->Examine(path, m_newContent.bytes));
        }
    }
    switch (outcome)
    {
    case FileRewrite::Outcome::Unchanged:
        break;
    case FileRewrite::Outcome::Failed:
        Fail(rewrite->Failure(), folder, fileName, true, rewrite->FailureReason());
        break;
    case FileRewrite::Outcome::Rewritten:
        if (m_settings.dryRun)
        {
            ++m_stats.filesRewritten;
            m_observer.OnContentRewritten(path);
        }
        else
        {
            // It takes the file's place with the next group of changes (and is counted then).
            CString tempName;
            std::string hash;
            os::File temp = rewrite->TakeTemp(tempName, hash);
            // A worker's temporary file is named by its full path.
            m_pending.AddReplacement(folder, fileName, LastComponent(tempName), std::move(temp),
                                     std::move(hash));
        }
        break;
    }
    return true;
}

void RenameEngine::Rename(const CString& folder, const CString& oldName, const CString& newName)
{
    if (!IsPlainName(newName))
    {
        RenameFailed(folder, oldName, newName);
        return;
    }
    if (m_settings.dryRun)
    {
        if (m_simulated.Of(folder).Rename(oldName, newName))
        {
            if (m_references != nullptr)
            {
                m_references->Renamed(JoinPath(folder, oldName), JoinPath(folder, newName));
            }
            ++m_stats.namesChanged;
            m_observer.OnRenamed(JoinPath(folder, oldName), JoinPath(folder, newName));
        }
        else
        {
            // The simulated folder refuses only a name another entry has.
            RenameFailed(folder, oldName, newName, os::ErrorText(os::Error::AlreadyExists));
        }
        return;
    }
    // A name the rewrite's temporary files take: a later temporary file must not take it first,
    // so what waits is made at once, and the rename with it.
    m_pending.AddRename(folder, oldName, newName, IsTempFileName(newName));
}

void RenameEngine::RenameFailed(const CString& folder, const CString& oldName,
                                const CString& newName, const CString& reason)
{
    ++m_stats.renameFailures;
    m_observer.OnRenameFailed(JoinPath(folder, oldName), JoinPath(folder, newName), reason);
}

void RenameEngine::Fail(MessageKind kind, const CString& folder, const CString& fileName,
                        bool inFolder, const CString& reason)
{
    ++m_stats.failures;
    const CString name = MessageName(kind, fileName);
    const CString path = JoinPath(folder, name);
    const CString file = JoinPath(folder, fileName);
    m_observer.OnMessage(RunMessage{
        kind, path, MessageText(kind, inFolder ? name : path, inFolder ? fileName : file), file,
        reason});
}

void RenameEngine::FolderSkipped(const CString& path, const CString& reason)
{
    ++m_stats.foldersSkipped;
    m_observer.OnFolderSkipped(path, reason);
}

void RenameEngine::EndOfCall()
{
    m_pending.Make();
}

void RenameEngine::OnReplaced(const CString& folder, const CString& fileName, bool done,
                              bool reached, const CString& reason)
{
    if (done)
    {
        ++m_stats.filesRewritten;
        m_observer.OnContentRewritten(JoinPath(folder, fileName));
    }
    else
    {
        if (m_references != nullptr)
        {
            m_references->RewriteFailed(JoinPath(folder, fileName));
        }
        // Away from the file's folder, a bare name would point elsewhere.
        Fail(MessageKind::CantWrite, folder, fileName, reached, reason);
    }
}

void RenameEngine::OnRenamed(const CString& folder, const CString& oldName, const CString& newName,
                             bool done, const CString& reason)
{
    if (done)
    {
        if (m_references != nullptr)
        {
            m_references->Renamed(JoinPath(folder, oldName), JoinPath(folder, newName));
        }
        ++m_stats.namesChanged;
        m_observer.OnRenamed(JoinPath(folder, oldName), JoinPath(folder, newName));
    }
    else
    {
        RenameFailed(folder, oldName, newName, reason);
    }
}
