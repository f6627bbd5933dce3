// The pool's results: what a worker's step tells the observer, kept with its job (within a
// budget); the job handed to the walk when it reaches that file, its events told on the walk's
// thread as they gather and when the walk takes the rest.
#include "engine/walk/content_pool.h"

#include <chrono>
#include <utility>

namespace
{

// The events a job keeps before its worker waits for the walk to take them: a file with many
// changes then costs this much memory at most, however large it is.
constexpr size_t kEventBudget = 256 * 1024;
// The walk is woken when this much has gathered (or the job ends), not for every piece.
constexpr size_t kEventBatch = kEventBudget / 4;
// What one kept event costs besides its texts.
constexpr size_t kEventOverhead = 128;
// How long the walk waits for a running job before it sleeps.
constexpr std::chrono::microseconds kSpin(50);

} // namespace

// Keeps what the content step tells the observer, for the walk to tell it again.
class ContentPool::Recorder : public RenameObserver
{
public:
    Recorder(ContentPool& pool, ContentJob& job) : m_pool(pool), m_job(job) {}

    void ShowMessage(const CString& text) override { (void)text; }
    void OnFileEncoding(const CString& path, TextEncoding encoding) override
    {
        (void)path;
        ContentJob::Event event;
        event.encoding = true;
        event.textEncoding = encoding;
        m_pool.Record(m_job, std::move(event));
    }
    void OnPieceChanged(const CString& path, const ChangedPiece& piece) override
    {
        (void)path;
        ContentJob::Event event;
        event.line = piece.line;
        event.utf16 = piece.utf16;
        event.before = piece.before;
        event.after = piece.after;
        event.beforeUnits = piece.beforeUnits;
        event.afterUnits = piece.afterUnits;
        event.spans.assign(piece.spans.begin(), piece.spans.end());
        m_pool.Record(m_job, std::move(event));
    }

private:
    ContentPool& m_pool;
    ContentJob& m_job;
};

void ContentPool::RunStep(ContentJob& job, Buffers& buffers)
{
    Recorder recorder(*this, job);
    m_step(job, recorder, buffers);
}

void ContentPool::Record(ContentJob& job, ContentJob::Event event)
{
    const size_t bytes = kEventOverhead + event.before.size() + event.after.size() +
                         2 * (event.beforeUnits.size() + event.afterUnits.size()) +
                         event.spans.size() * sizeof(ReplacedSpan);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_room.wait(lock, [&] { return job.m_discarded || job.m_eventBytes < kEventBudget; });
    if (job.m_discarded)
    {
        return;
    }
    job.m_events.push_back(std::move(event));
    job.m_eventBytes += bytes;
    if (job.m_watched && job.m_eventBytes >= kEventBatch)
    {
        m_progress.notify_all();
    }
}

std::unique_ptr<ContentJob> ContentPool::Take(size_t index, RenameObserver& observer)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    Level& top = *m_entered.back();
    if (top.dropped || top.taken >= top.slots.size() || top.slots[top.taken].entry != index)
    {
        return nullptr;
    }
    Slot& slot = top.slots[top.taken++];
    if (slot.state == Slot::State::Waiting)
    {
        // Not started: it is the walk's now.
        slot.state = Slot::State::Taken;
        return nullptr;
    }
    ContentJob& job = *slot.job;
    if (slot.state == Slot::State::Running && m_spin)
    {
        // Most files take a few microseconds: waiting for them without sleeping spares a wake-up
        // for each.
        lock.unlock();
        SpinFor(job);
        lock.lock();
    }
    job.m_watched = true;
    TellUntilDone(lock, slot, observer);
    slot.state = Slot::State::Taken;
    // Workers that wait for room are woken together once half of it is free, not one by one.
    --m_started;
    const bool room = m_idle > 0 && m_started == m_limit / 2;
    std::unique_ptr<ContentJob> taken = std::move(slot.job);
    lock.unlock();
    if (room)
    {
        m_work.notify_all();
    }
    return taken;
}

void ContentPool::SpinFor(const ContentJob& job)
{
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (unsigned i = 1; !job.m_finished.load(std::memory_order_acquire); ++i)
    {
        if (i % 64 == 0 && std::chrono::steady_clock::now() > until)
        {
            break;
        }
        std::this_thread::yield();
    }
}

void ContentPool::TellUntilDone(std::unique_lock<std::mutex>& lock, const Slot& slot,
                                RenameObserver& observer)
{
    ContentJob& job = *slot.job;
    // Events are told while it runs only once many have gathered; the last ones wait for
    // TellRest, so that the walk can still let a job go that failed early, unheard.
    std::vector<ContentJob::Event> events;
    for (;;)
    {
        m_progress.wait(lock, [&] {
            return slot.state == Slot::State::Done || job.m_eventBytes >= kEventBatch;
        });
        if (slot.state == Slot::State::Done)
        {
            break;
        }
        events.clear();
        events.swap(job.m_events);
        job.m_eventBytes = 0;
        m_room.notify_all();
        lock.unlock();
        for (const ContentJob::Event& event : events)
        {
            Tell(event, job.Path(), observer);
        }
        lock.lock();
    }
}

void ContentPool::TellRest(ContentJob& job, RenameObserver& observer)
{
    // The job is done and the walk's: no worker touches it any more.
    for (const ContentJob::Event& event : job.m_events)
    {
        Tell(event, job.Path(), observer);
    }
    job.m_events.clear();
}

void ContentPool::Tell(const ContentJob::Event& event, const CString& path,
                       RenameObserver& observer)
{
    if (event.encoding)
    {
        observer.OnFileEncoding(path, event.textEncoding);
        return;
    }
    ChangedPiece piece;
    piece.line = event.line;
    piece.utf16 = event.utf16;
    piece.before = event.before;
    piece.after = event.after;
    piece.beforeUnits = event.beforeUnits;
    piece.afterUnits = event.afterUnits;
    piece.spans = event.spans;
    observer.OnPieceChanged(path, piece);
}
