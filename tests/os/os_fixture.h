// Shared fixture of the file-system layer's tests: every test runs inside a fresh temporary
// folder, which is the working folder while the test runs.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#endif

#include "os/os.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace os_testing
{

namespace fs = std::filesystem;
using testing_support::ListTree;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::ToCString;
using testing_support::ToPath;
using testing_support::WriteFileBytes;

inline std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

class InTempFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(os::GetWorkingFolder(m_saved));
        ASSERT_TRUE(os::SetWorkingFolder(m_temp.PathString()));
    }
    void TearDown() override
    {
        // Leave the folder before it is removed; Windows cannot remove a working folder.
        EXPECT_TRUE(os::SetWorkingFolder(m_saved));
    }

    fs::path PathOf(const CString& name) const { return m_temp / ToPath(name); }
    void Put(const CString& name, const std::string& bytes) const
    {
        WriteFileBytes(PathOf(name), bytes);
    }
    std::string Get(const CString& name) const { return ReadFileBytes(PathOf(name)); }
    void MakeFolder(const CString& name) const { fs::create_directory(PathOf(name)); }
    bool Exists(const CString& name) const
    {
        std::error_code ec;
        return fs::exists(fs::symlink_status(PathOf(name), ec));
    }
    // Every entry below the temporary folder, sorted, folders marked with '/'.
    std::string Tree() const { return ListTree(m_temp.Path()); }
    CString Here() const
    {
        CString path;
        EXPECT_TRUE(os::GetWorkingFolder(path));
        return path;
    }

    TempFolder m_temp;
    CString m_saved;
};

// Reads a whole file through the layer.
inline bool ReadAll(const CString& name, std::string& bytes)
{
    os::File file;
    if (!os::OpenForReading(name, file))
    {
        return false;
    }
    bytes.clear();
    char buffer[7]; // small on purpose: many reads per file
    for (;;)
    {
        const long long count = file.Read(buffer, sizeof buffer);
        if (count < 0)
        {
            return false;
        }
        if (count == 0)
        {
            break;
        }
        bytes.append(buffer, static_cast<size_t>(count));
    }
    return file.Close();
}

#if defined(_WIN32)
inline DWORD Attributes(const CString& name)
{
    return ::GetFileAttributesW(name.Wide());
}

inline bool SetAttributes(const CString& name, DWORD attributes)
{
    return ::SetFileAttributesW(name.Wide(), attributes) != 0;
}

// Another program's handle on a file, with the sharing it grants to everyone else.
class HeldOpen
{
public:
    HeldOpen(const CString& name, DWORD access, DWORD share)
        : m_handle(::CreateFileW(name.Wide(), access, share, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~HeldOpen()
    {
        if (IsOpen())
        {
            ::CloseHandle(m_handle);
        }
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};
#endif

} // namespace os_testing
