// Files on Windows: the open file, reading and writing it, the rewrite's temporary files, and
// putting one in another's place with everything the old one carried.

#include "os/os.h"

#include "os/temp_names.h"
#include "os/win32_internal.h"

#include <windows.h>

#include <aclapi.h>

#include <string>

namespace os
{

using namespace win32;

namespace
{

// Creates `name` exclusively. Fails with ERROR_FILE_EXISTS when any entry of that name stands
// there already (CREATE_NEW on an existing folder reports access denied instead).
HANDLE CreateNewFile(const CString& name, DWORD access)
{
    HANDLE handle = ::CreateFileW(W(name), access, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS &&
            ::GetFileAttributesW(W(name)) != kNoAttributes)
        {
            ::SetLastError(ERROR_FILE_EXISTS);
        }
        else
        {
            ::SetLastError(error);
        }
    }
    return handle;
}

// The attributes a program may set; ReplaceFileW carries them over, but not every system's
// version does, so they are checked and put back.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY |
                                      FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

void KeepAttributes(const CString& target, DWORD wanted)
{
    wanted &= kSettableAttributes;
    const DWORD now = ::GetFileAttributesW(W(target));
    if (now != kNoAttributes && (now & kSettableAttributes) != wanted)
    {
        ::SetFileAttributesW(W(target), wanted != 0 ? wanted : FILE_ATTRIBUTE_NORMAL);
    }
}

// Gives the replacement the target's own access rules (its explicit entries, and whether it
// inherits from its folder); what both inherit from the folder they share comes along anyway.
bool CopyAccessRules(const CString& target, const CString& replacement)
{
    PACL rules = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD read = ::GetNamedSecurityInfoW(W(target), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                               nullptr, nullptr, &rules, nullptr, &descriptor);
    if (read != ERROR_SUCCESS)
    {
        return false;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const DWORD written =
        ::SetNamedSecurityInfoW(const_cast<wchar_t*>(static_cast<const wchar_t*>(W(replacement))),
                                SE_FILE_OBJECT, what, nullptr, nullptr, rules, nullptr);
    ::LocalFree(descriptor);
    return written == ERROR_SUCCESS;
}

} // namespace

File::~File()
{
    Close();
}

File::File(File&& other) noexcept : m_handle(other.m_handle)
{
    other.m_handle = INVALID_HANDLE_VALUE;
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other)
    {
        Close();
        m_handle = other.m_handle;
        other.m_handle = INVALID_HANDLE_VALUE;
    }
    return *this;
}

bool File::IsOpen() const
{
    return m_handle != INVALID_HANDLE_VALUE;
}

long long File::Read(void* buffer, size_t size)
{
    if (!IsOpen())
    {
        return -1;
    }
    // One call reads at most what a DWORD counts; callers loop anyway.
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD read = 0;
    if (!::ReadFile(m_handle, buffer, chunk, &read, nullptr))
    {
        return -1;
    }
    return static_cast<long long>(read);
}

bool File::Write(const void* buffer, size_t size, Error* error)
{
    if (!IsOpen())
    {
        return Fail(error, Error::Other);
    }
    const char* bytes = static_cast<const char*>(buffer);
    while (size > 0)
    {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(m_handle, bytes, chunk, &written, nullptr))
        {
            return FailWithSystemError(error);
        }
        if (written == 0)
        {
            return Fail(error, Error::Other);
        }
        bytes += written;
        size -= written;
    }
    return true;
}

bool File::Close(Error* error)
{
    if (!IsOpen())
    {
        return true;
    }
    HANDLE handle = m_handle;
    m_handle = INVALID_HANDLE_VALUE;
    return ::CloseHandle(handle) || FailWithSystemError(error);
}

bool OpenForReading(const CString& name, File& file, bool /*listedAsRegular*/, Error* error)
{
    file.Close();
    if (name.IsEmpty())
    {
        return Fail(error, Error::NotFound);
    }
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened; the reparse flag opens a
    // link itself, which the checks below then refuse instead of following it.
    Handle handle(::CreateFileW(
        W(name), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.IsOpen())
    {
        return FailWithSystemError(error);
    }
    if (::GetFileType(handle.Get()) != FILE_TYPE_DISK)
    {
        return Fail(error, Error::NotAFile);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.Get(), &info))
    {
        return FailWithSystemError(error);
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    {
        return Fail(error, Error::NotAFile);
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    {
        return Fail(error, Error::NotAFile);
    }
    file.m_handle = handle.Release();
    return true;
}

bool OutOfFileHandles()
{
    return ::GetLastError() == ERROR_TOO_MANY_OPEN_FILES;
}

bool CreateTempFile(const CString& preferredName, File& file, CString& actualName, Error* error)
{
    file.Close();
    if (preferredName.IsEmpty())
    {
        return Fail(error, Error::NotFound);
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    const bool created = TryNameVariants(preferredName, [&](const CString& name) {
        handle = CreateNewFile(name, GENERIC_READ | GENERIC_WRITE);
        if (handle == INVALID_HANDLE_VALUE)
        {
            Tell(error, LastSystemError());
            return IsExistsError(::GetLastError()) ? NameTry::Taken : NameTry::Failed;
        }
        actualName = name;
        return NameTry::Done;
    });
    file.m_handle = handle;
    return created;
}

bool CanWrite(const CString& name, Error* error)
{
    if (name.IsEmpty())
    {
        return Fail(error, Error::NotFound);
    }
    const DWORD attributes = ::GetFileAttributesW(W(name));
    if (attributes == kNoAttributes)
    {
        return FailWithSystemError(error);
    }
    if (attributes & FILE_ATTRIBUTE_READONLY)
    {
        return Fail(error, Error::AccessDenied);
    }
    Handle handle(::CreateFileW(W(name), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.IsOpen())
    {
        return FailWithSystemError(error);
    }
    return true;
}

std::vector<bool> FlushFiles(const std::vector<File*>& files)
{
    std::vector<bool> flushed(files.size(), false);
    for (size_t i = 0; i < files.size(); ++i)
    {
        flushed[i] = files[i]->IsOpen() && ::FlushFileBuffers(files[i]->m_handle);
    }
    return flushed;
}

bool ReplaceFileAtomically(const CString& target, const CString& replacement, Flushed flushed,
                           Error* error)
{
    if (target.IsEmpty() || replacement.IsEmpty())
    {
        return Fail(error, Error::NotFound);
    }
    const DWORD attributes = ::GetFileAttributesW(W(target));
    if (attributes == kNoAttributes)
    {
        return FailWithSystemError(error);
    }
    if (attributes & FILE_ATTRIBUTE_READONLY)
    {
        return Fail(error, Error::AccessDenied);
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
    {
        return Fail(error, Error::NotAFile);
    }
    // What the target carries besides its content goes over to the replacement first: its
    // creation time, its own access rules and its attributes.
    FILETIME created{};
    {
        Handle old(::CreateFileW(W(target), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!old.IsOpen() || !::GetFileTime(old.Get(), &created, nullptr, nullptr))
        {
            return FailWithSystemError(error);
        }
    }
    if (!CopyAccessRules(target, replacement))
    {
        return Fail(error, Error::AccessDenied);
    }
    // The new content must be on disk before the target's name points at it.
    {
        Handle file(::CreateFileW(W(replacement), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file.IsOpen())
        {
            return FailWithSystemError(error);
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(file.Get(), &info))
        {
            return FailWithSystemError(error);
        }
        if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        {
            return Fail(error, Error::NotAFile);
        }
        if (!::SetFileTime(file.Get(), &created, nullptr, nullptr) ||
            (flushed == Flushed::No && !::FlushFileBuffers(file.Get())))
        {
            return FailWithSystemError(error);
        }
    }
    const DWORD wanted = attributes & kSettableAttributes;
    if (!::SetFileAttributesW(W(replacement), wanted != 0 ? wanted : FILE_ATTRIBUTE_NORMAL))
    {
        return FailWithSystemError(error);
    }
    // One rename puts the new file in the old one's place: at every moment the name holds the
    // old content or the new, even when the process is killed or the system stops half way.
    // (ReplaceFileW moves the old file to a backup name first, and a crash between its steps
    // leaves no file of the target's name at all.) A target that another program holds
    // without sharing it for deletion is not replaced.
    if (!::MoveFileExW(W(replacement), W(target),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        return FailWithSystemError(error);
    }
    KeepAttributes(target, attributes);
    return true;
}

bool RemoveFile(const CString& name, Error* error)
{
    if (!::DeleteFileW(W(name)))
    {
        return FailWithSystemError(error);
    }
    return true;
}

} // namespace os
