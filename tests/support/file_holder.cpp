/*
 * Runs the holder program as a child process and polls for the signal file it makes once it holds
 * the file. Only that signal sets m_ready; a failed start, an early end of the child or a timeout
 * leaves it false. The destructor ends the child and then deletes the signal file.
 */
#include "tests/support/file_holder.h"

namespace testing_support
{

namespace fs = std::filesystem;

FileHolder::FileHolder(const fs::path& holder, const fs::path& file, const std::wstring& mode)
{
    static int count = 0;
    // The process id and the counter keep holders apart, in one test program and between several.
    m_signal =
        fs::temp_directory_path() /
        ("quorvel-held-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++count));
    std::wstring line = L"\"" + holder.wstring() + L"\" " + mode + L" \"" + file.wstring() +
                        L"\" \"" + m_signal.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &startup, &m_process))
    {
        // A null hProcess tells the destructor that there is nothing to end.
        m_process = PROCESS_INFORMATION{};
        return;
    }
    // It makes the signal file once it holds the file; it ends at once when it cannot.
    std::error_code ec;
    // 3000 waits of 10 ms give the child about 30 seconds.
    for (int i = 0; i < 3000; ++i)
    {
        if (fs::exists(m_signal, ec))
        {
            m_ready = true;
            return;
        }
        if (::WaitForSingleObject(m_process.hProcess, 10) == WAIT_OBJECT_0)
        {
            return;
        }
    }
}

FileHolder::~FileHolder()
{
    if (m_process.hProcess)
    {
        ::TerminateProcess(m_process.hProcess, 0);
        ::WaitForSingleObject(m_process.hProcess, INFINITE);
        ::CloseHandle(m_process.hThread);
        ::CloseHandle(m_process.hProcess);
    }
    std::error_code ec;
    fs::remove(m_signal, ec);
}

} // namespace testing_support
