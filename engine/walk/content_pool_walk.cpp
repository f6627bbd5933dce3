// The walk's moves through the pool: a folder entered (its listing taken ahead, or the walk goes
// its own way from there), left, or left out; the walk's place in a folder, which barriers wait
// for; and the end of the work ahead.
#include "engine/walk/content_pool.h"

#include <utility>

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
