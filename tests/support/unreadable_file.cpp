/*
 * Blocks a path in the constructor and records whether that worked; the destructor releases only
 * the Windows handle, so the file or FIFO stays on disk until something else removes it.
 */
#include "unreadable_file.h"

#include "temp_folder.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace testing_support
{

UnreadableFile::UnreadableFile(const std::filesystem::path& path)
{
#if defined(_WIN32)
    WriteFileBytes(path, "Alpha\n");
    HANDLE handle = CreateFileW(path.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    m_ready = handle != INVALID_HANDLE_VALUE;
    // Failure is INVALID_HANDLE_VALUE, so it becomes null for the destructor's test.
    m_handle = m_ready ? handle : nullptr;
#else
    std::filesystem::create_directories(path.parent_path());
    m_ready = mkfifo(path.c_str(), 0600) == 0;
#endif
}

UnreadableFile::~UnreadableFile()
{
#if defined(_WIN32)
    if (m_handle)
    {
        CloseHandle(m_handle);
    }
#endif
}

} // namespace testing_support
