// Off Windows: while the object lives, the process may open only `more` files beyond those it
// holds open now (its soft limit of open files lowered, then put back), as on a system that
// allows few.
#pragma once

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testing_support
{

class OpenFileLimit
{
public:
    explicit OpenFileLimit(int more)
    {
        // The lowest free descriptor: everything below it is open now.
        const int probe = ::open("/", O_RDONLY | O_CLOEXEC);
        if (probe < 0)
        {
            return;
        }
        ::close(probe);
        if (::getrlimit(RLIMIT_NOFILE, &m_saved) != 0)
        {
            return;
        }
        struct rlimit limit = m_saved;
        limit.rlim_cur = static_cast<rlim_t>(probe + more);
        m_ready = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    ~OpenFileLimit()
    {
        if (m_ready)
        {
            ::setrlimit(RLIMIT_NOFILE, &m_saved);
        }
    }
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;

    // False when the limit could not be lowered.
    bool Ready() const { return m_ready; }

private:
    struct rlimit m_saved = {};
    bool m_ready = false;
};

} // namespace testing_support
#endif
