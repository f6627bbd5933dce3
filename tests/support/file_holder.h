// Another process that holds a file as editors, compilers and virus scanners do, until the
// object ends (Windows only): the lock holder program (tests/reliability/lock_holder.cpp) in one
// of its modes, "share-none", "share-read" or "lock".
#pragma once

#if defined(_WIN32)

#include <windows.h>

#include <filesystem>
#include <string>

namespace testing_support
{

class FileHolder
{
public:
    FileHolder(const std::filesystem::path& holder, const std::filesystem::path& file,
               const std::wstring& mode);
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    // True once the other process holds the file.
    bool Ready() const { return m_ready; }

private:
    PROCESS_INFORMATION m_process{};
    std::filesystem::path m_signal;
    bool m_ready = false;
};

} // namespace testing_support

#endif
