#include "read_only_folder.h"

#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#if defined(_WIN32)
#include "tests/support/unix_side.h"
#else
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testing_support
{

namespace fs = std::filesystem;

namespace
{

// True when an entry can be made in the folder; the probe is removed again.
bool CanMakeEntryIn(const fs::path& folder)
{
    const fs::path probe = folder / "read-only-probe";
    std::error_code ec;
    if (!fs::create_directory(probe, ec))
    {
        return false;
    }
    fs::remove(probe, ec);
    return true;
}

// Nothing outside a test's own temporary folder is ever made read-only.
bool InTestFolder(const fs::path& folder)
{
    return folder.generic_u8string().find(u8"/quorvel-test-") != std::u8string::npos;
}

#if !defined(_WIN32)

// Runs a program with its arguments and waits for it; true when it ended with status 0.
bool RunProgram(const char* program, const char* argument, const std::string& path)
{
    const std::string name = program;
    const std::string option = argument;
    char* argv[] = {const_cast<char*>(name.c_str()), const_cast<char*>(option.c_str()),
                    const_cast<char*>(path.c_str()), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0)
    {
        return false;
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#endif

} // namespace

ReadOnlyFolder::ReadOnlyFolder(const fs::path& folder) : m_folder(folder)
{
    if (!InTestFolder(m_folder) || !fs::is_directory(m_folder))
    {
        return;
    }
    m_changed = true;
#if defined(_WIN32)
    const std::string unix = UnixPath(m_folder);
    if (unix.empty())
    {
        return;
    }
    const std::string quoted = ShellQuoted(unix);
    // No double quote in the script: it travels inside the quotes of a Windows command line.
    if (!RunUnixScript("chmod a-w " + quoted + "; if [ $(id -u) = 0 ]; then chattr +i " + quoted +
                       " 2>/dev/null; fi"))
    {
        return;
    }
#else
    struct stat info
    {
    };
    if (::stat(m_folder.c_str(), &info) == 0)
    {
        m_mode = info.st_mode & 07777;
    }
    ::chmod(m_folder.c_str(), m_mode & ~0222u);
    if (::geteuid() == 0 && CanMakeEntryIn(m_folder))
    {
        RunProgram("chattr", "+i", m_folder.native());
    }
#endif
    m_ready = !CanMakeEntryIn(m_folder);
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (!m_changed)
    {
        return;
    }
#if defined(_WIN32)
    const std::string unix = UnixPath(m_folder);
    if (!unix.empty())
    {
        const std::string quoted = ShellQuoted(unix);
        RunUnixScript("chattr -i " + quoted + " 2>/dev/null; chmod u+w " + quoted);
    }
#else
    if (::geteuid() == 0)
    {
        RunProgram("chattr", "-i", m_folder.native());
    }
    ::chmod(m_folder.c_str(), m_mode);
#endif
}

} // namespace testing_support
