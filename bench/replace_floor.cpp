// The least an atomic rewrite costs: for each file named in the list (those holding the old
// text, found outside the timing), read it, replace the old text ignoring case, write the result
// to a new file beside it and rename that over the file. No search of other files, no renamed
// names: whatever rewrites files in place of others pays at least this. Like quorvel it holds
// each replaced file open and lets go of it on another thread, where freeing its blocks costs
// the rewrites nothing.
//
// --threads N splits the list among N threads in order (the first thread the first Nth of the
// list, and so on); each file's temporary is then named after the file ("<path>.floor.tmp"),
// so that two threads never share one. Without it one thread works through the list and the
// temporary is "floor.tmp" in each file's folder, as before.
//
// --durable puts every new file's content on disk before the run ends, by one syncfs of the
// tree's file system after all the renames. That is the least any tool can do for it: whatever
// makes N new files durable has to write their blocks and commit their names at least once, and
// one syncfs does exactly that in one journal commit and one cache flush, where a flush per file
// (fsync) pays a commit and a device flush each. It makes the end state durable but not the way
// there: a crash before the syncfs can leave a new name on content that never reached the disk.
// quorvel's own order, content before name, needs more: a flush of the new contents before each
// group of renames, then the renames made durable in their turn; so this is a floor under it,
// not the same guarantee.
//
//   replace_floor [--threads N] [--durable] LIST OLD NEW
//       (LIST: one path a line, relative to the working folder)
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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

// Rewrites the files of one share of the list; returns how many could not be rewritten.
int RewriteShare(const std::vector<std::string>& paths, size_t begin, size_t end,
                 const std::string& oldText, const std::string& newText, bool tempBesideFile,
                 Releaser& releaser)
{
    std::string bytes;
    int failures = 0;
    for (size_t n = begin; n < end; ++n)
    {
        const std::string& path = paths[n];
        const std::string temp = tempBesideFile ? path + ".floor.tmp"
                                                : path.substr(0, path.rfind('/') + 1) + "floor.tmp";
        if (!ReadAll(path, bytes))
        {
            ++failures;
            continue;
        }
        const std::string out = Replaced(bytes, oldText, newText);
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
    return failures;
}

// One syncfs of the file system that holds `path`: all its written data and names on disk.
bool SyncFileSystemOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
    {
        return false;
    }
    const bool synced = ::syncfs(fd) == 0;
    return ::close(fd) == 0 && synced;
}

int Usage()
{
    std::fprintf(stderr, "usage: replace_floor [--threads N] [--durable] LIST OLD NEW\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    size_t threads = 0; // 0: one thread, temporaries shared per folder, as without the option
    bool durable = false;
    std::vector<const char*> args;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--threads" && i + 1 < argc)
        {
            char* end = nullptr;
            const unsigned long value = std::strtoul(argv[++i], &end, 10);
            if (*end != '\0' || value == 0 || value > 1024)
            {
                return Usage();
            }
            threads = value;
        }
        else if (arg == "--durable")
        {
            durable = true;
        }
        else
        {
            args.push_back(argv[i]);
        }
    }
    if (args.size() != 3)
    {
        return Usage();
    }
    std::vector<std::string> paths;
    {
        std::ifstream list(args[0]);
        if (!list)
        {
            std::fprintf(stderr, "replace_floor: can't read %s\n", args[0]);
            return 2;
        }
        std::string path;
        while (std::getline(list, path))
        {
            paths.push_back(path);
        }
    }
    const std::string oldText = args[1], newText = args[2];

    Releaser releaser;
    int failures = 0;
    if (threads == 0)
    {
        failures = RewriteShare(paths, 0, paths.size(), oldText, newText, false, releaser);
    }
    else
    {
        std::vector<int> shareFailures(threads, 0);
        std::vector<std::thread> workers;
        workers.reserve(threads);
        for (size_t t = 0; t < threads; ++t)
        {
            const size_t begin = paths.size() * t / threads;
            const size_t end = paths.size() * (t + 1) / threads;
            workers.emplace_back([&, t, begin, end] {
                shareFailures[t] =
                    RewriteShare(paths, begin, end, oldText, newText, true, releaser);
            });
        }
        for (size_t t = 0; t < threads; ++t)
        {
            workers[t].join();
            failures += shareFailures[t];
        }
    }
    if (durable && !paths.empty() && !SyncFileSystemOf(paths.front()))
    {
        std::perror("replace_floor: syncfs");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
