// The pool's life and its workers: each starts the next item in walk order, runs the content step
// outside the lock, and marks the job done; a level the walk drops takes its jobs with it. The
// order is in content_pool_order.cpp, the walk's moves in content_pool_walk.cpp, the results
// and their events in content_pool_results.cpp.
#include "engine/walk/content_pool.h"

#include "engine/paths/paths.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace
{

// Jobs started ahead of the walk, per worker: enough to keep each busy while the walk waits for
// one, few enough to keep the open temporary files and the memory small.
constexpr size_t kJobsPerWorker = 4;

} // namespace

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
        RunStep(job, buffers);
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
