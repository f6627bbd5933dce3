// The order of the pool's work: the planner lists the folders ahead of the walk, in the walk's
// order, and queues the content steps of their files and the barriers between them; a worker
// starts the next item the walk's place allows.
#include "engine/walk/content_pool.h"

#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace
{

// Folders listed ahead of the walk, and content steps queued ahead of it, at most.
constexpr size_t kLevelsAhead = 256;
constexpr size_t kQueued = 4096;

} // namespace

// Without worker threads nothing is planned, and the walk lists every folder itself.
void ContentPool::Start(const CString& top)
{
    if (m_threads.empty())
    {
        return;
    }
    m_top = top;
    // Set before the thread exists: Enter stops waiting when this is false, and with no level
    // planned it would take that for a divergence.
    m_planning = true;
    try
    {
        m_planner = std::thread([this] { Plan(); });
    }
    catch (const std::system_error&)
    {
        // With no planner running, this must be false again, or Enter would wait for a level that
        // never comes.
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

// Plans the folder and, depth first, its subfolders. False ends the whole plan, since each caller
// passes it up; a skipped folder returns true, so its siblings are still planned.
bool ContentPool::PlanFolder(const CString& folder)
{
    // Listed before the lock is taken, so the disk work holds up neither the walk nor the workers.
    const std::shared_ptr<Level> level = ListAhead(folder);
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
        // Added before its items and subfolders, which keeps m_planned in the walk's order; Enter
        // compares only the front. A folder that could not be listed is added too, so that Enter
        // still finds its match.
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
        // Slots were made in entry order, so one cursor suffices: with candidates at entries 1 and
        // 4, slot 0 is queued at i = 1 and slot 1 at i = 4.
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
            // Here the item carries the entry's index, not a slot's, because it is compared with
            // the walk's position. It comes after the entry's own content, so it holds back only
            // what follows.
            if (!Queue(lock, Item{level, i, true}))
            {
                return false;
            }
        }
    }
    return true;
}

std::shared_ptr<ContentPool::Level> ContentPool::ListAhead(const CString& folder) const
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
    return level;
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
    // With four threads, the pushes that bring the queue to one through four items each wake a
    // worker; longer queues wake nobody.
    if (wake || m_queue.size() <= m_threads.size())
    {
        m_work.notify_one();
    }
    return true;
}

// Takes no lock itself, so the caller must hold m_mutex. False means that nothing may start now,
// though items may remain queued.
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
            // A level is planned before its barriers are queued, so one in neither list has
            // already been left.
            const bool left =
                !entered && std::none_of(m_planned.begin(), m_planned.end(),
                                         [&](const auto& p) { return p == front.level; });
            // Strictly greater: a barrier at entry 5 still holds while the walk is at 5 and opens
            // at 6.
            if (level.dropped || left || (entered && level.position > front.slot))
            {
                m_queue.pop_front();
                m_plan.notify_one();
                continue;
            }
            return false;
        }
        // Take marks a slot Taken when the walk reaches it before a worker does; such an item is
        // discarded here.
        if (level.dropped || level.slots[front.slot].state != Slot::State::Waiting)
        {
            m_queue.pop_front();
            m_plan.notify_one();
            continue;
        }
        // The item stays at the front; Take lowers m_started as the walk collects jobs.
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

bool ContentPool::Under(const CString& path, const CString& folder)
{
    if (path.GetLength() < folder.GetLength() || path.Left(folder.GetLength()) != folder)
    {
        return false;
    }
    // The prefix must end at a component boundary: "/a/bc" is not under "/a/b", but "/a/b/c" is.
    // The last test covers a folder that itself ends in a separator, such as "/".
    return path.GetLength() == folder.GetLength() || IsSeparator(path[folder.GetLength()]) ||
           (folder.GetLength() > 0 && IsSeparator(folder[folder.GetLength() - 1]));
}
