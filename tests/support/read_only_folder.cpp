#include "read_only_folder.h"

#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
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

#if defined(_WIN32)

// The Unix path Wine maps a Windows path to; empty on Windows itself.
std::string UnixPath(const fs::path& path)
{
    using Convert = char*(__cdecl*)(const wchar_t*);
    const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr)
    {
        return {};
    }
    char* name = convert(path.wstring().c_str());
    if (name == nullptr)
    {
        return {};
    }
    std::string unix(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return unix;
}

// The Windows path Wine gives a Unix path.
std::wstring DosPath(const char* unix)
{
    using Convert = wchar_t*(__cdecl*)(const char*);
    const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (convert == nullptr)
    {
        return {};
    }
    wchar_t* name = convert(unix);
    if (name == nullptr)
    {
        return {};
    }
    std::wstring dos(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return dos;
}

std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char ch : text)
    {
        quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    }
    return quoted + "'";
}

// Runs a shell script on the Unix side of Wine and waits for its end. Wine starts a Unix
// program without a process to wait on, so the script leaves a mark when it is done.
bool RunUnixScript(const std::string& script)
{
    static int counter = 0;
    const fs::path mark = fs::temp_directory_path() /
                          ("quorvel-unix-done-" + std::to_string(::GetCurrentProcessId()) + "-" +
                           std::to_string(++counter));
    const std::string markUnix = UnixPath(mark);
    const std::wstring shell = DosPath("/bin/sh");
    if (markUnix.empty() || shell.empty())
    {
        return false;
    }
    const std::string full =
        "PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH; " + script + "; touch " + ShellQuoted(markUnix);
    // Wine hands the command line to the Unix side in UTF-8, as the paths came.
    std::wstring script16(static_cast<size_t>(::MultiByteToWideChar(
                              CP_UTF8, 0, full.data(), static_cast<int>(full.size()), nullptr, 0)),
                          L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, full.data(), static_cast<int>(full.size()), script16.data(),
                          static_cast<int>(script16.size()));
    std::wstring commandLine = L"\"" + shell + L"\" -c \"" + script16 + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
    {
        return false;
    }
    if (process.hThread)
    {
        ::CloseHandle(process.hThread);
    }
    if (process.hProcess)
    {
        ::CloseHandle(process.hProcess);
    }
    std::error_code ec;
    for (int i = 0; i < 200; ++i)
    {
        if (fs::exists(mark, ec))
        {
            fs::remove(mark, ec);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

#else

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
