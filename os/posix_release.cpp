#include "os/posix_release.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace os
{

namespace
{

// The release thread and the descriptors it waits to close.
class DeferredRelease
{
public:
    static DeferredRelease& Instance()
    {
        static DeferredRelease instance;
        return instance;
    }

    // Takes the descriptor over. When many already wait (or there is no thread) it is closed
    // at once.
    void Add(int fd)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_running && m_waiting.size() < kMaxWaiting)
            {
                // The thread waits only on an empty list; otherwise it is busy and looks again.
                if (m_waiting.empty())
                {
                    m_wake.notify_one();
                }
                m_waiting.push_back(fd);
                return;
            }
        }
        ::close(fd);
    }

    // Lets go at once of every replaced file that waits; true when there was one.
    bool LetGoNow()
    {
        std::vector<int> waiting;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            waiting.swap(m_waiting);
            m_waiting.reserve(kMaxWaiting);
        }
        for (const int fd : waiting)
        {
            ::close(fd);
        }
        return !waiting.empty();
    }

private:
    static constexpr size_t kMaxWaiting = 32;

    DeferredRelease()
    {
        m_waiting.reserve(kMaxWaiting);
        try
        {
            m_thread = std::thread([this] { Run(); });
            m_running = true;
        }
        catch (const std::system_error&)
        {
            m_running = false; // descriptors are closed where they are handed over
        }
    }
    ~DeferredRelease()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            m_wake.notify_one();
        }
        if (m_thread.joinable())
        {
            m_thread.join();
        }
    }
    DeferredRelease(const DeferredRelease&) = delete;
    DeferredRelease& operator=(const DeferredRelease&) = delete;

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            if (m_waiting.empty())
            {
                return;
            }
            const int fd = m_waiting.back();
            m_waiting.pop_back();
            lock.unlock();
            ::close(fd);
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<int> m_waiting;
    bool m_stopping = false;
    bool m_running = false;
    std::thread m_thread;
};

bool OutOfDescriptors()
{
    return errno == EMFILE || errno == ENFILE;
}

} // namespace

int OpenWithRoom(const char* path, int flags, mode_t mode)
{
    const int fd = ::open(path, flags, mode);
    if (fd < 0 && OutOfDescriptors() && DeferredRelease::Instance().LetGoNow())
    {
        return ::open(path, flags, mode);
    }
    return fd;
}

DIR* OpenFolderWithRoom(const char* path)
{
    DIR* folder = ::opendir(path);
    if (folder == nullptr && OutOfDescriptors() && DeferredRelease::Instance().LetGoNow())
    {
        return ::opendir(path);
    }
    return folder;
}

void ReleaseLater(int fd)
{
    DeferredRelease::Instance().Add(fd);
}

} // namespace os
