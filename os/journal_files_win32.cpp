// The journal's file services on Windows. The journal lives under the user's own local
// application data, which Windows keeps for that user alone; what it makes inherits that.
#include "os/os.h"

#include "os/win32_internal.h"

#include <windows.h>

#include <string>

namespace os
{

using win32::W;

// Wraps the Win32 calls for environment values, private folders and files, hard links and sizes,
// reporting failure as false. Checks on existing entries look at the attributes of the entry
// itself, so a reparse point is refused rather than followed. A created file's handle passes to
// the caller's File, while the one FileRoom opens is closed before it returns.
bool GetEnvironment(const char* name, CString& value)
{
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    const DWORD size = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    // The size counts the terminator: "abc" gives 4, an empty value 1 and an unset variable 0, so
    // the last two stop here.
    if (size <= 1)
    {
        return false;
    }
    std::wstring text(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(wide.c_str(), text.data(), size);
    // On success the length leaves out the terminator, 3 for "abc". A value that grew between the
    // calls returns the size it needs instead, which is at least the buffer's.
    if (length == 0 || length >= size)
    {
        return false;
    }
    text.resize(length);
    value = CString(text.c_str());
    return true;
}

bool MakePrivateFolder(const CString& path)
{
    // An entry already there may be a file or a link, so its attributes are checked below.
    if (!::CreateDirectoryW(W(path), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
    {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(W(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool CreatePrivateFile(const CString& path, File& file)
{
    file.Close();
    // CREATE_NEW fails when the name exists. Others may read the file while it is open, but not
    // write or delete it.
    HANDLE handle = ::CreateFileW(W(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    file.m_handle = handle;
    return true;
}

bool OpenFolderForFlush(const CString& path, File& file)
{
    (void)path;
    // Closed even though the call fails, so the File never keeps an earlier handle.
    file.Close();
    return false;
}

bool LinkFile(const CString& existing, const CString& newName)
{
    const DWORD attributes = ::GetFileAttributesW(W(existing));
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    {
        return false;
    }
    return ::CreateHardLinkW(W(newName), W(existing), nullptr) != 0;
}

bool FileSize(const CString& name, uint64_t& size)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(W(name), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    {
        return false;
    }
    // Widened before the shift, since a 32-bit value cannot be shifted by 32: high 1 and low 5
    // give 4294967301.
    size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

bool FileRoom(const CString& name, uint64_t& bytes)
{
    // Asking only for attributes and sharing everything lets this open succeed while others use
    // the file.
    HANDLE file = ::CreateFileW(name.Wide(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    FILE_STANDARD_INFO standard{};
    // The result is kept in a variable so that the handle is closed on success and failure alike.
    const bool regular =
        ::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
        !(tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
        ::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard);
    ::CloseHandle(file);
    if (!regular)
    {
        return false;
    }
    bytes =
        standard.NumberOfLinks > 1 ? 0 : static_cast<uint64_t>(standard.AllocationSize.QuadPart);
    return true;
}

bool RemoveFolder(const CString& path)
{
    return ::RemoveDirectoryW(W(path)) != 0;
}

unsigned long ProcessId()
{
    return ::GetCurrentProcessId();
}

} // namespace os
