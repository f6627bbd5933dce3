// The content step of a file in the walk: the result a worker made ahead of the walk, taken in
// walk order, or the step done here; what the check read of the file before the run and of its
// new content handed to the listener; the rewrite's outcome (a retry, a failure told, or the
// replacement queued with the next group of changes).
#include "engine/walk/rename_engine.h"

#include "engine/base/messages.h"
#include "engine/content/extensions.h"
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"
#include "engine/walk/before_scan.h"

#include <optional>
#include <utility>

bool RenameEngine::ContentStep(const CString& folder, const CString& fileName, bool listedAsRegular,
                               const CString& oldText, const CString& newText, size_t index)
{
    if (!IsListedExtension(fileName))
    {
        return true;
    }
    const ContentTexts& texts = Texts(oldText, newText);
    // Done by a worker already, its events told now; or done here.
    std::unique_ptr<ContentJob> job = TakeJob(index);
    const bool record = m_references != nullptr && m_references->Examines(fileName);
    // The path the scan is given only tells the kind of file: the check takes the walk's.
    BeforeScan scan(fileName, m_references);
    const ContentCheck check = job ? job->check
                                   : CheckContent(fileName, texts, m_settings.lineEnds,
                                                  listedAsRegular, record ? &scan : nullptr);
    if (record && job)
    {
        HandOverBefore(folder, fileName, *job);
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

std::unique_ptr<ContentJob> RenameEngine::TakeJob(size_t index)
{
    std::unique_ptr<ContentJob> job =
        m_pool && index != kNotListed ? m_pool->Take(index, m_observer) : nullptr;
    if (job && job->outOfHandles)
    {
        // Open files ran short: the workers' open files go, and from here on the walk does every
        // step itself, as with one job (which makes the waiting group when it holds too many).
        job.reset();
        m_pool->StopAhead();
        return nullptr;
    }
    if (job)
    {
        ContentPool::TellRest(*job, m_observer);
    }
    return job;
}

void RenameEngine::HandOverBefore(const CString& folder, const CString& fileName, ContentJob& job)
{
    // Examined by the worker; handed over here, in the walk's order, under the walk's path.
    const CString path = JoinPath(folder, fileName);
    if (job.before)
    {
        m_references->Read(path, std::move(job.before));
    }
    else
    {
        m_references->Unreadable(path);
    }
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
    if (copy != nullptr && outcome == FileRewrite::Outcome::Rewritten)
    {
        RecordAfter(path, job);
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

void RenameEngine::RecordAfter(const CString& path, ContentJob* job)
{
    if (job != nullptr)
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
    else if (m_newContent.overflowed)
    {
        m_references->Unreadable(path);
    }
    else
    {
        m_references->Rewrote(path, m_references->Examine(path, m_newContent.bytes));
    }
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
