// The Unix side of Wine, for tests that change what Windows cannot: paths, and shell scripts run
// there.
#include "tests/support/unix_side.h"

#include <windows.h>

#include <chrono>
#include <string>
#include <system_error>
#include <thread>

namespace testing_support
{

namespace fs = std::filesystem;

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

} // namespace testing_support
