// The least an atomic rewrite costs: for each file named in the list (those holding the old
// text, found outside the timing), read it, replace the old text ignoring case, write the result
// to a new file beside it and rename that over the file. No search of other files, no flush, no
// renamed names: whatever rewrites files in place of others pays at least this. Like quorvel it
// holds each replaced file open and lets go of it on a second thread, where freeing its blocks
// costs the walk nothing.
//
//   replace_floor LIST OLD NEW     (LIST: one path a line, relative to the working folder)
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

bool ReadAll(const std::string& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return false;
    }
    bytes.clear();
    char buffer[64 * 1024];
    ssize_t count;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0)
    {
        bytes.append(buffer, static_cast<size_t>(count));
    }
    ::close(fd);
    return count == 0;
}

std::string Replaced(const std::string& bytes, const std::string& oldText,
                     const std::string& newText)
{
    std::string out;
    out.reserve(bytes.size() + 64);
    size_t i = 0;
    while (i < bytes.size())
    {
        size_t k = 0;
        while (k < oldText.size() && i + k < bytes.size() &&
               std::tolower(static_cast<unsigned char>(bytes[i + k])) ==
                   std::tolower(static_cast<unsigned char>(oldText[k])))
        {
            ++k;
        }
        if (k == oldText.size())
        {
            out += newText;
            i += k;
        }
        else
        {
            out += bytes[i++];
        }
    }
    return out;
}

// Closes the descriptors handed to it on a thread of its own.
class Releaser
{
public:
    Releaser()
        : m_thread([this] {
              std::unique_lock<std::mutex> lock(m_mutex);
              for (;;)
              {
                  m_wake.wait(lock, [this] { return m_done || !m_fds.empty(); });
                  if (m_fds.empty())
                  {
                      return;
                  }
                  const int fd = m_fds.back();
                  m_fds.pop_back();
                  lock.unlock();
                  ::close(fd);
                  lock.lock();
              }
          })
    {
    }
    ~Releaser()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    void Add(int fd)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_fds.push_back(fd);
        }
        m_wake.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<int> m_fds;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: replace_floor LIST OLD NEW\n");
        return 2;
    }
    Releaser releaser;
    std::ifstream list(argv[1]);
    std::string path, bytes;
    int failures = 0;
    while (std::getline(list, path))
    {
        const std::string temp = path.substr(0, path.rfind('/') + 1) + "floor.tmp";
        if (!ReadAll(path, bytes))
        {
            ++failures;
            continue;
        }
        const std::string out = Replaced(bytes, argv[2], argv[3]);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        const int replaced = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()) ||
            ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0)
        {
            ++failures;
        }
        if (replaced >= 0)
        {
            releaser.Add(replaced);
        }
    }
    return failures == 0 ? 0 : 1;
}
