#include "engine/walk/content_pool.h"

#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"

#include <algorithm>
#include <chrono>
#include <system_error>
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
// Jobs started ahead of the walk, per worker: enough to keep each busy while the walk waits for
// one, few enough to keep the open temporary files and the memory small.
constexpr size_t kJobsPerWorker = 4;
// Folders listed ahead of the walk, and content steps queued ahead of it, at most.
constexpr size_t kLevelsAhead = 256;
constexpr size_t kQueued = 4096;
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

ContentPool::ContentPool(unsigned workers, Step step, Rules rules)
    : m_limit(std::max<size_t>(2, workers * kJobsPerWorker)), m_step(std::move(step)),
      m_rules(std::move(rules)),
      // Waiting without sleeping only pays where the waiting takes no worker's processor.
      m_spin(workers + 2 <= os::ProcessorCount())
{
    m_threads.reserve(workers);
    for (unsigned i = 0; i < workers; ++i)
    {
        try
        {
            m_threads.emplace_back([this] { Work(); });
        }
        catch (const std::system_error&)
        {
            // Fewer threads than asked: the walk does what no worker starts.
            break;
        }
    }
}

ContentPool::~ContentPool()
{
    std::vector<std::unique_ptr<ContentJob>> gone;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_work.notify_all();
        m_plan.notify_all();
        for (const std::shared_ptr<Level>& level : m_entered)
        {
            Drop(lock, *level, gone);
        }
        for (const std::shared_ptr<Level>& level : m_planned)
        {
            Drop(lock, *level, gone);
        }
    }
    if (m_planner.joinable())
    {
        m_planner.join();
    }
    for (std::thread& thread : m_threads)
    {
        thread.join();
    }
}

void ContentPool::Start(const CString& top)
{
    if (m_threads.empty())
    {
        return;
    }
    m_top = top;
    m_planning = true;
    try
    {
        m_planner = std::thread([this] { Plan(); });
    }
    catch (const std::system_error&)
    {
        m_planning = false;
    }
}

void ContentPool::Plan()
{
    PlanFolder(m_top);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_planning = false;
    m_progress.notify_all();
}

bool ContentPool::PlanFolder(const CString& folder)
{
    auto level = std::make_shared<Level>();
    level->folder = folder;
    level->listed = os::ListFolder(folder, level->entries);
    for (size_t i = 0; level->listed && i < level->entries.size(); ++i)
    {
        const os::FolderEntry& entry = level->entries[i];
        if (!IsWalkedName(entry.name))
        {
            continue;
        }
        if (m_rules.candidate(folder, entry))
        {
            level->slots.emplace_back().entry = i;
        }
        level->hasBarriers = level->hasBarriers || m_rules.barrier(entry);
    }
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_plan.wait(lock,
                    [&] { return m_stopping || m_diverged || m_planned.size() < kLevelsAhead; });
        if (m_stopping || m_diverged)
        {
            return false;
        }
        // Nothing is planned where the walk will not go.
        if (std::any_of(m_skipped.begin(), m_skipped.end(),
                        [&](const CString& skipped) { return Under(folder, skipped); }))
        {
            return true;
        }
        m_planned.push_back(level);
        m_progress.notify_all();
    }
    size_t slot = 0;
    for (size_t i = 0; level->listed && i < level->entries.size(); ++i)
    {
        const os::FolderEntry& entry = level->entries[i];
        if (!IsWalkedName(entry.name))
        {
            continue;
        }
        if (slot < level->slots.size() && level->slots[slot].entry == i)
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!Queue(lock, Item{level, slot++, false}))
            {
                return false;
            }
        }
        if (entry.kind == os::EntryKind::Folder && !PlanFolder(JoinPath(folder, entry.name)))
        {
            return false;
        }
        if (level->hasBarriers && m_rules.barrier(entry))
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!Queue(lock, Item{level, i, true}))
            {
                return false;
            }
        }
    }
    return true;
}

bool ContentPool::Queue(std::unique_lock<std::mutex>& lock, Item item)
{
    m_plan.wait(lock, [&] { return m_stopping || m_diverged || m_queue.size() < kQueued; });
    if (m_stopping || m_diverged)
    {
        return false;
    }
    const bool wake = m_queue.empty();
    m_queue.push_back(std::move(item));
    if (wake || m_queue.size() <= m_threads.size())
    {
        m_work.notify_one();
    }
    return true;
}

const std::vector<os::FolderEntry>* ContentPool::Enter(const CString& folder)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_progress.wait(lock, [&] { return !m_planning || m_diverged || !m_planned.empty(); });
    if (!m_diverged && !m_planned.empty() && m_planned.front()->folder == folder)
    {
        std::shared_ptr<Level> level = std::move(m_planned.front());
        m_planned.pop_front();
        m_plan.notify_one();
        m_entered.push_back(level);
        return level->listed ? &level->entries : nullptr;
    }
    // The walk went elsewhere than planned (the tree changed under it): from here on it does
    // everything itself.
    std::vector<std::unique_ptr<ContentJob>> gone;
    if (!m_diverged)
    {
        m_diverged = true;
        m_plan.notify_all();
        for (const std::shared_ptr<Level>& level : m_planned)
        {
            Drop(lock, *level, gone);
        }
        m_planned.clear();
    }
    auto level = std::make_shared<Level>();
    level->folder = folder;
    level->dropped = true;
    m_entered.push_back(std::move(level));
    lock.unlock();
    gone.clear();
    return nullptr;
}

void ContentPool::Leave()
{
    std::vector<std::unique_ptr<ContentJob>> gone;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        Drop(lock, *m_entered.back(), gone);
        m_entered.pop_back();
    }
    // Outside the lock: their temporary files are removed.
    gone.clear();
}

void ContentPool::Skip(const CString& path)
{
    std::vector<std::unique_ptr<ContentJob>> gone;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_skipped.push_back(path);
        // What was planned in it lies next in the walk's order.
        while (!m_planned.empty() && Under(m_planned.front()->folder, path))
        {
            Drop(lock, *m_planned.front(), gone);
            m_planned.pop_front();
            m_plan.notify_one();
        }
    }
    gone.clear();
}

void ContentPool::At(size_t index)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Level& top = *m_entered.back();
        if (!top.hasBarriers)
        {
            return;
        }
        top.position = index;
    }
    m_work.notify_all();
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
        const auto until = std::chrono::steady_clock::now() + kSpin;
        for (unsigned i = 1; !job.m_finished.load(std::memory_order_acquire); ++i)
        {
            if (i % 64 == 0 && std::chrono::steady_clock::now() > until)
            {
                break;
            }
            std::this_thread::yield();
        }
        lock.lock();
    }
    job.m_watched = true;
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

void ContentPool::TellRest(ContentJob& job, RenameObserver& observer)
{
    // The job is done and the walk's: no worker touches it any more.
    for (const ContentJob::Event& event : job.m_events)
    {
        Tell(event, job.Path(), observer);
    }
    job.m_events.clear();
}

void ContentPool::StopAhead()
{
    std::vector<std::unique_ptr<ContentJob>> gone;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_diverged = true;
        m_plan.notify_all();
        for (const std::shared_ptr<Level>& level : m_planned)
        {
            Drop(lock, *level, gone);
        }
        m_planned.clear();
        for (const std::shared_ptr<Level>& level : m_entered)
        {
            Drop(lock, *level, gone);
        }
    }
    gone.clear();
}

void ContentPool::Work()
{
    Buffers buffers;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        Item item;
        if (!m_stopping && !NextItem(item))
        {
            ++m_idle;
            m_work.wait(lock, [&] { return m_stopping || NextItem(item); });
            --m_idle;
        }
        if (m_stopping)
        {
            return;
        }
        Level& level = *item.level;
        Slot& slot = level.slots[item.slot];
        const os::FolderEntry& entry = level.entries[slot.entry];
        slot.job =
            std::make_unique<ContentJob>(JoinPath(level.folder, entry.name), entry.regularFile);
        slot.state = Slot::State::Running;
        ++level.running;
        ++m_started;
        ContentJob& job = *slot.job;
        lock.unlock();
        {
            Recorder recorder(*this, job);
            m_step(job, recorder, buffers);
        }
        lock.lock();
        slot.state = Slot::State::Done;
        job.m_finished.store(true, std::memory_order_release);
        --level.running;
        // Only the walk waits for a job to end: the one it takes, or those of a level it drops.
        if (job.m_watched || level.dropped)
        {
            m_progress.notify_all();
        }
    }
}

bool ContentPool::NextItem(Item& item)
{
    while (!m_queue.empty())
    {
        Item& front = m_queue.front();
        Level& level = *front.level;
        if (front.barrier)
        {
            // Passed once the walk is beyond the entry, or has left its folder.
            const bool entered = std::any_of(m_entered.begin(), m_entered.end(),
                                             [&](const auto& e) { return e == front.level; });
            const bool left =
                !entered && std::none_of(m_planned.begin(), m_planned.end(),
                                         [&](const auto& p) { return p == front.level; });
            if (level.dropped || left || (entered && level.position > front.slot))
            {
                m_queue.pop_front();
                m_plan.notify_one();
                continue;
            }
            return false;
        }
        if (level.dropped || level.slots[front.slot].state != Slot::State::Waiting)
        {
            m_queue.pop_front();
            m_plan.notify_one();
            continue;
        }
        if (m_started >= m_limit)
        {
            return false;
        }
        item = std::move(front);
        m_queue.pop_front();
        m_plan.notify_one();
        return true;
    }
    return false;
}

void ContentPool::Drop(std::unique_lock<std::mutex>& lock, Level& level,
                       std::vector<std::unique_ptr<ContentJob>>& gone)
{
    level.dropped = true;
    for (Slot& slot : level.slots)
    {
        if (slot.job)
        {
            slot.job->m_discarded = true;
            slot.job->m_events.clear();
            slot.job->m_eventBytes = 0;
        }
    }
    m_room.notify_all();
    m_progress.wait(lock, [&] { return level.running == 0; });
    bool room = false;
    for (Slot& slot : level.slots)
    {
        if (slot.state == Slot::State::Done)
        {
            --m_started;
            room = true;
        }
        slot.state = Slot::State::Taken;
        if (slot.job)
        {
            gone.push_back(std::move(slot.job));
        }
    }
    if (room)
    {
        m_work.notify_all();
    }
}

bool ContentPool::Under(const CString& path, const CString& folder)
{
    if (path.GetLength() < folder.GetLength() || path.Left(folder.GetLength()) != folder)
    {
        return false;
    }
    return path.GetLength() == folder.GetLength() || IsSeparator(path[folder.GetLength()]) ||
           (folder.GetLength() > 0 && IsSeparator(folder[folder.GetLength() - 1]));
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
