/*
 * Starts a program with its own arguments and environment, waits until it exits, is killed on
 * schedule or overruns a deadline, and hands back how it ended, how long it took and what it
 * wrote. There is one implementation for Windows and one for POSIX systems. Both build the command
 * line and environment first, send standard output and error to temporary files, and read those
 * files only once the process is gone. Files rather than pipes mean a talkative child can't block
 * on a full pipe while the parent is merely waiting.
 */
#include "tests/reliability/child_process.h"

#include "strings/cstring.h"
#include "tests/support/command_line.h"

#include <cstdio>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves it to the program to declare this variable, which the environment merge below
// walks.
extern char** environ;
#endif

namespace reliability
{

namespace
{
using Clock = std::chrono::steady_clock;
}

std::string Utf8Path(const std::filesystem::path& path)
{
#if defined(_WIN32)
    // Goes through the wide form, the native one on Windows, so characters outside the active code
    // page survive.
    return CString(path.wstring().c_str()).ToUtf8();
#else
    return path.string();
#endif
}

#if defined(_WIN32)

namespace
{

std::wstring Wide(const std::string& utf8)
{
    return CString::FromUtf8(utf8).Wide();
}

// A temporary file the child writes to and this process reads afterwards.
class CaptureFile
{
public:
    CaptureFile()
    {
        wchar_t folder[MAX_PATH + 1];
        ::GetTempPathW(MAX_PATH + 1, folder);
        wchar_t name[MAX_PATH + 1];
        ::GetTempFileNameW(folder, L"qrv", 0, name);
        m_name = name;
        // The TRUE makes the handle inheritable; without it the child could not use it as its
        // standard output or error.
        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        m_handle = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    }
    ~CaptureFile()
    {
        ::CloseHandle(m_handle);
        ::DeleteFileW(m_name.c_str());
    }
    HANDLE Handle() const { return m_handle; }
    std::string Read() const
    {
        // The child's inherited handle shares one file position with this one, so after its writes
        // the position is at the end and must go back to the start before reading.
        std::string bytes;
        ::SetFilePointer(m_handle, 0, nullptr, FILE_BEGIN);
        char buffer[65536];
        DWORD read = 0;
        while (::ReadFile(m_handle, buffer, sizeof buffer, &read, nullptr) && read > 0)
        {
            bytes.append(buffer, read);
        }
        return bytes;
    }

private:
    std::wstring m_name;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

} // namespace

ChildResult RunChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const ChildOptions& options)
{
    ChildResult result;
    // CreateProcessW gets no separate program name below, so it takes the program from the first
    // token here; quoting keeps a path with spaces in one piece.
    std::wstring commandLine = testing_support::QuotedArgument(program.wstring());
    for (const std::string& arg : args)
    {
        commandLine += L" " + testing_support::QuotedArgument(Wide(arg));
    }
    // A variable the options set replaces the inherited one: Windows reads the first of a name.
    const auto overridden = [&options](const wchar_t* variable) {
        // The name runs up to the first equals sign, and case is ignored below: a set "PATH=x"
        // displaces an inherited "Path=y". Entries that begin with an equals sign, as Windows
        // keeps for per-drive folders, yield an empty name and are kept.
        const std::wstring name(variable, wcscspn(variable, L"="));
        for (const std::string& set : options.environment)
        {
            const std::wstring setName = Wide(set.substr(0, set.find('=')));
            if (!name.empty() && _wcsicmp(setName.c_str(), name.c_str()) == 0)
            {
                return true;
            }
        }
        return false;
    };
    std::wstring environment;
    if (wchar_t* block = ::GetEnvironmentStringsW())
    {
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1)
        {
            if (!overridden(p))
            {
                environment += p;
                environment += L'\0';
            }
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const std::string& variable : options.environment)
    {
        environment += Wide(variable);
        environment += L'\0';
    }
    // The block is a run of null-ended strings closed by one more null, as in A=1, null, B=2,
    // null, null.
    environment += L'\0';

    CaptureFile out;
    CaptureFile err;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out.Handle();
    startup.hStdError = err.Handle();
    PROCESS_INFORMATION process{};
    const auto start = Clock::now();
    // No console at all: Wine would give the program a console host of its own, which can
    // outlive a killed program and hold this process's output open.
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                          CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS, environment.data(),
                          nullptr, &startup, &process))
    {
        result.err = "could not start the program";
        return result;
    }
    // A negative killAfter means no timed kill. The count is in microseconds and the wait takes
    // milliseconds, so 2500 becomes 2. A program that ends before then falls through to the next
    // wait, which returns at once, and is reported as exited.
    if (options.killAfter.count() >= 0 &&
        ::WaitForSingleObject(process.hProcess, static_cast<DWORD>(options.killAfter.count() /
                                                                   1000)) != WAIT_OBJECT_0)
    {
        // The nearest Windows has to SIGKILL: the process ends at once, with no clean-up.
        ::TerminateProcess(process.hProcess, 137);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        result.killed = true;
    }
    else if (::WaitForSingleObject(process.hProcess,
                                   static_cast<DWORD>(options.deadline.count())) != WAIT_OBJECT_0)
    {
        // TerminateProcess only requests the end, so the wait after it ensures that the process
        // has stopped writing before its output is read. The code 99 is not copied into the
        // result.
        result.hung = true;
        ::TerminateProcess(process.hProcess, 99);
        ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    else
    {
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        result.status = static_cast<int>(code);
        result.exited = true;
    }
    result.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    result.out = out.Read();
    result.err = err.Read();
    return result;
}

#else

namespace
{

// Unlinking at once leaves the file without a name; its storage lasts until the last descriptor
// closes, so nothing remains in /tmp even if the test dies.
int CaptureFile()
{
    char name[] = "/tmp/quorvel-capture-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0)
    {
        ::unlink(name);
    }
    return fd;
}

// Rewinds first because the child's duplicated descriptor shares its offset with this one. It also
// closes the descriptor, so each can be read only once.
std::string ReadAll(int fd)
{
    std::string bytes;
    ::lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    ssize_t count;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0)
    {
        bytes.append(buffer, static_cast<size_t>(count));
    }
    ::close(fd);
    return bytes;
}

} // namespace

ChildResult RunChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const ChildOptions& options)
{
    ChildResult result;
    std::vector<std::string> argStorage{program.string()};
    argStorage.insert(argStorage.end(), args.begin(), args.end());
    // These pointers refer into argStorage, which must not change or go away before execve; envp
    // depends on envStorage in the same way.
    std::vector<char*> argv;
    for (std::string& arg : argStorage)
    {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> envStorage;
    // A variable the options set replaces the inherited one of that name.
    auto overridden = [&options](const std::string& variable) {
        // The equals sign stays in the name so that only whole names match: "HOME=/root" gives
        // "HOME=", which matches "HOME=/tmp" but not "HOMEDIR=/x".
        const std::string name = variable.substr(0, variable.find('=') + 1);
        for (const std::string& set : options.environment)
        {
            if (set.compare(0, name.size(), name) == 0)
            {
                return true;
            }
        }
        return false;
    };
    for (char** variable = environ; *variable; ++variable)
    {
        if (!overridden(*variable))
        {
            envStorage.emplace_back(*variable);
        }
    }
    envStorage.insert(envStorage.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (std::string& variable : envStorage)
    {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    const int out = CaptureFile();
    const int err = CaptureFile();
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0)
    {
        const int input = ::open("/dev/null", O_RDONLY);
        ::dup2(input, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // Groups are changed before the user, because once setuid has given up root the process
        // may no longer change them. A failed step exits with 126 and a failed execve with 127,
        // which the parent sees as ordinary exit statuses.
        if (options.groupId >= 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(options.groupId)) != 0))
        {
            ::_exit(126);
        }
        if (options.userId >= 0 && ::setuid(static_cast<uid_t>(options.userId)) != 0)
        {
            ::_exit(126);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (child < 0)
    {
        result.err = "fork failed";
        return result;
    }
    int status = 0;
    bool killSent = false;
    for (;;)
    {
        // Polls without blocking, so that one loop can watch for the exit, the timed kill and the
        // deadline.
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
        {
            break;
        }
        const auto now = Clock::now();
        if (!killSent && options.killAfter.count() >= 0 && now - start >= options.killAfter)
        {
            ::kill(child, SIGKILL);
            // The flag keeps the signal from being sent twice. The loop then goes on to reap the
            // child, and if it had already exited by itself, its real exit status is what gets
            // reported.
            killSent = true;
            continue;
        }
        if (now - start >= options.deadline)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            result.hung = true;
            break;
        }
        // Fine steps while a kill is due soon, so it lands close to its moment.
        const bool killSoon = !killSent && options.killAfter.count() >= 0;
        // With killAfter at 5000 microseconds, the loop checks about every 100 until the signal is
        // sent, then every 2000. An exit can therefore be noticed, and counted in elapsed, a step
        // late.
        std::this_thread::sleep_for(killSoon ? std::chrono::microseconds(100)
                                             : std::chrono::microseconds(2000));
    }
    result.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    // A child killed at the deadline also ends by a signal; skipping it here keeps hung and killed
    // apart.
    if (!result.hung)
    {
        if (WIFEXITED(status))
        {
            result.exited = true;
            result.status = WEXITSTATUS(status);
        }
        else if (WIFSIGNALED(status))
        {
            // Any fatal signal counts, so a crash such as a segmentation fault sets this too, even
            // when no kill was requested.
            result.killed = true;
        }
    }
    result.out = ReadAll(out);
    result.err = ReadAll(err);
    return result;
}

#endif

} // namespace reliability
