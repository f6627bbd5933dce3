// The workers of a walk: the pool the top folder's walk starts, the content step as a worker does
// it for one file (the check, the listener's reading before the run, the rewrite into its
// temporary file, the listener's reading of the new content), and the walk's rules the pool
// plans by (which entries go through the content step, which names a temporary file could take).
#include "engine/walk/rename_engine.h"

#include "engine/base/messages.h"
#include "engine/base/worker_count.h"
#include "engine/content/extensions.h"
#include "engine/paths/paths.h"
#include "engine/walk/before_scan.h"

#include <string>
#include <utility>

namespace
{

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

// The content step of one file on a worker, named by its full path. `listener`: the walk's, or
// null; each worker scans what it read, and the walk hands the scanned files to the listener in
// its own order (ContentStep).
void StepOnWorker(const RunSettings& settings, const ContentTexts& texts,
                  const WalkListener* listener, ContentJob& job, RenameObserver& observer,
                  ContentPool::Buffers& buffers)
{
    const bool record = listener != nullptr && listener->Examines(LastComponent(job.Path()));
    BeforeScan scan(job.Path(), listener);
    job.check = CheckContent(job.Path(), texts, settings.lineEnds, job.ListedAsRegular(),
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
        job.rewrite.emplace(settings, job.Path(), job.Path(), job.ListedAsRegular(), observer,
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
}

} // namespace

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
    // The reference check's reading is done by the workers too.
    const WalkListener* const listener = m_references;
    ContentPool::Step step = [this, &texts, listener](ContentJob& job, RenameObserver& observer,
                                                      ContentPool::Buffers& buffers) {
        StepOnWorker(m_settings, texts, listener, job, observer, buffers);
    };
    ContentPool::Rules rules;
    // The files ContentStep examines, as the walk hands them over (ProcessEntry).
    rules.candidate = [](const CString& folder, const os::FolderEntry& entry) {
        return entry.kind == os::EntryKind::Other && IsListedExtension(entry.name) &&
               os::UsableFullPath(JoinPath(folder, entry.name));
    };
    // A name the temporary files could take (Rename makes the group at once for it).
    rules.barrier = [this, oldText, newText](const os::FolderEntry& entry) {
        return TakesTempName(entry, oldText, newText);
    };
    m_pool = std::make_unique<ContentPool>(workers, std::move(step), std::move(rules));
}
