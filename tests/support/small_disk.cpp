/*
 * Gives a test a tmpfs of a chosen size and fills it on demand. On POSIX the constructor starts a
 * shell in its own mount namespace, waits for a mark file that reports the mount, and keeps a pipe
 * to the shell open; closing that pipe in the destructor ends the shell and the mount. The Windows
 * build mounts and unmounts through scripts on the Unix side of Wine. Fill() and Free() are common
 * to both and go through Seen(), so they need a disk that is Ready().
 */
#include "tests/support/small_disk.h"

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include "tests/support/unix_side.h"
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace testing_support
{

namespace fs = std::filesystem;

#if defined(_WIN32)

SmallDisk::SmallDisk(const fs::path& folder, size_t bytes) : m_folder(folder)
{
    std::error_code ec;
    fs::create_directories(m_folder, ec);
    const std::string unix = UnixPath(m_folder);
    if (unix.empty())
    {
        m_whyNot = "no Unix side to mount a small disk on (Windows itself)";
        return;
    }
    const std::string quoted = ShellQuoted(unix);
    RunUnixScript("if [ $(id -u) = 0 ]; then mount -t tmpfs -o size=" + std::to_string(bytes) +
                  " tmpfs " + quoted + " && touch " + quoted + "/probe; fi");
    // The script touches the probe only after a successful mount, so finding it proves both that
    // the disk is there and that this process sees it.
    m_ready = fs::exists(m_folder / "probe", ec);
    fs::remove(m_folder / "probe", ec);
    if (!m_ready)
    {
        m_whyNot = "a small disk is mounted for the Windows build only by the superuser";
    }
}

SmallDisk::~SmallDisk()
{
    if (m_ready)
    {
        RunUnixScript("umount -l " + ShellQuoted(UnixPath(m_folder)));
    }
}

fs::path SmallDisk::Seen(const fs::path& path) const
{
    return path;
}

#else

namespace
{

// Starts `args` (found on PATH) with its standard input the reading end of `input`.
pid_t Start(const std::vector<std::string>& args, const int input[2])
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
    {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    // The child must not keep the writing end: cat would then hold its own input open and never
    // see it end.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : -1;
}

} // namespace

SmallDisk::SmallDisk(const fs::path& folder, size_t bytes) : m_folder(folder)
{
    std::error_code ec;
    fs::create_directories(m_folder, ec);
    // The mark lies beside the folder, not in it, because a file on the new mount would be hidden
    // from this process. For /tmp/t/disk it is /tmp/t/disk.mounted.
    const fs::path mark = m_folder.parent_path() / (m_folder.filename().string() + ".mounted");
    // The mount lives as long as the shell that made it, which waits for its input to end.
    const std::string script = "mount -t tmpfs -o size=" + std::to_string(bytes) +
                               " tmpfs \"$1\" && : >\"$2\" && exec cat >/dev/null";
    // Unprivileged first; the superuser may also do without a user namespace.
    std::vector<std::vector<std::string>> ways{{"unshare", "-r", "-m"}};
    if (::geteuid() == 0)
    {
        ways.push_back({"unshare", "-m"});
    }
    for (std::vector<std::string> way : ways)
    {
        // Taken before the shell's arguments are added: three words mean the way with -r, two the
        // superuser's.
        const bool userNamespace = way.size() == 3;
        // The second "sh" becomes $0, so the folder is $1 and the mark $2, and neither needs
        // quoting.
        way.insert(way.end(), {"sh", "-c", script, "sh", m_folder.string(), mark.string()});
        int input[2];
        if (::pipe(input) != 0)
        {
            break;
        }
        const pid_t pid = Start(way, input);
        ::close(input[0]);
        bool ended = pid < 0;
        // Waits up to 200 * 25 ms = 5 seconds, but stops early once the child has ended, as it
        // does when the mount is refused.
        for (int i = 0; i < 200 && !ended && !fs::exists(mark, ec); ++i)
        {
            int status = 0;
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (!ended && fs::exists(mark, ec))
        {
            m_holder = pid;
            m_keepAlive = input[1];
            m_launcher = {"nsenter", "-t", std::to_string(pid), "-m"};
            if (userNamespace)
            {
                // The mount namespace belongs to the new user namespace, so an unprivileged
                // program has to join that one too; its user and group ids stay as they are.
                m_launcher.insert(m_launcher.end(), {"-U", "--preserve-credentials"});
            }
            m_launcher.push_back("--");
            m_ready = true;
            return;
        }
        ::close(input[1]);
        // A failed start counts as ended, which also keeps kill() from getting -1, meaning every
        // process it may signal.
        if (!ended)
        {
            ::kill(pid, SIGKILL);
        }
        if (pid >= 0)
        {
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
    m_whyNot = "no tmpfs can be mounted here (no mount namespace for this user)";
}

SmallDisk::~SmallDisk()
{
    // The pipe is closed before the wait, since the shell ends only when its input does; the other
    // order would block forever.
    if (m_holder >= 0)
    {
        ::close(m_keepAlive);
        int status = 0;
        ::waitpid(m_holder, &status, 0);
    }
}

fs::path SmallDisk::Seen(const fs::path& path) const
{
    // The leading '/' is dropped because joining an absolute path would replace what stands before
    // it. With holder 4321, /tmp/t/disk/fill becomes /proc/4321/root/tmp/t/disk/fill.
    return fs::path("/proc") / std::to_string(m_holder) / "root" / path.relative_path();
}

#endif

bool SmallDisk::Fill(size_t leave) const
{
    const fs::path fill = Seen(m_folder / kFillName);
    std::FILE* file = std::fopen(fill.string().c_str(), "wb");
    if (file == nullptr)
    {
        return false;
    }
    // Unbuffered, a page at a time: the last write that fits is the disk's last page.
    std::setvbuf(file, nullptr, _IONBF, 0);
    const std::vector<char> page(4096, 'f');
    bool full = false;
    // The 1 GiB cap ends the loop on a disk that never fills; `full` stays false and the call
    // fails.
    for (size_t written = 0; !full && written < (size_t(1) << 30); written += page.size())
    {
        full = std::fwrite(page.data(), 1, page.size(), file) != page.size();
    }
    std::fclose(file);
    std::error_code ec;
    const auto size = fs::file_size(fill, ec);
    if (!full || ec)
    {
        return false;
    }
    if (leave > 0)
    {
        // Cutting the file's end gives room back: 65536 bytes with `leave` 4096 become 61440. A
        // `leave` beyond the file's size empties it.
        fs::resize_file(fill, size > leave ? size - leave : 0, ec);
    }
    return !ec;
}

bool SmallDisk::Free() const
{
    std::error_code ec;
    // Also false when there is no fill file to remove.
    return fs::remove(Seen(m_folder / kFillName), ec);
}

} // namespace testing_support
