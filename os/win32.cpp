// The file-system services on Windows, through the wide-character Win32 file API.

#include "os/os.h"

#include "os/temp_names.h"
#include "os/win32_internal.h"

#include <windows.h>

#include <aclapi.h>

#include <string>
#include <string_view>

namespace os
{

namespace win32
{

namespace
{

// Below this length a plain name reaches every call of the file API: MAX_PATH less the twelve
// characters CreateDirectoryW keeps for an 8.3 name inside the folder it makes.
constexpr size_t kPlainLimit = MAX_PATH - 12;

bool IsSeparator(wchar_t ch)
{
    return ch == L'\\' || ch == L'/';
}

bool StartsExtendedOrDevice(std::wstring_view name)
{
    return name.size() >= 4 && IsSeparator(name[0]) && IsSeparator(name[1]) &&
           (name[2] == L'?' || name[2] == L'.') && IsSeparator(name[3]);
}

// A drive's full path (C:\...) or a share's (\\server\...): one the working folder plays no
// part in.
bool IsFullPath(std::wstring_view name)
{
    return (name.size() > 2 && name[1] == L':' && IsSeparator(name[2])) ||
           (name.size() > 1 && IsSeparator(name[0]) && IsSeparator(name[1]));
}

// The full path the system makes of `name`; empty when it cannot.
std::wstring FullPathOf(const std::wstring& name)
{
    for (;;)
    {
        const DWORD needed = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
        if (needed == 0)
        {
            return {};
        }
        std::wstring full(needed, L'\0');
        const DWORD written = ::GetFullPathNameW(name.c_str(), needed, full.data(), nullptr);
        if (written == 0)
        {
            return {};
        }
        if (written < needed)
        {
            full.resize(written);
            return full;
        }
        // The working folder changed between the two calls; ask again.
    }
}

// Whether the plain form of `name` reaches every call of the file API: it is short enough with
// the working folder it is relative to, or already in the \\?\ or \\.\ form.
bool PlainFormReaches(std::wstring_view name)
{
    if (StartsExtendedOrDevice(name))
    {
        return true;
    }
    size_t reach = name.size();
    if (!IsFullPath(name))
    {
        reach += ::GetCurrentDirectoryW(0, nullptr);
    }
    return reach < kPlainLimit;
}

} // namespace

std::wstring LongForm(const std::wstring& name)
{
    if (PlainFormReaches(name))
    {
        return name;
    }
    const std::wstring full = FullPathOf(name);
    if (full.empty())
    {
        return name; // fails as it would have
    }
    if (StartsExtendedOrDevice(full))
    {
        return full; // a device (CON, NUL...) keeps its own form
    }
    if (full.size() > 2 && full[1] == L':')
    {
        return L"\\\\?\\" + full;
    }
    if (IsSeparator(full[0]) && IsSeparator(full[1]))
    {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return name;
}

WideName::WideName(const CString& text) : m_text(text.Wide())
{
    if (!PlainFormReaches(m_text))
    {
        m_long = LongForm(m_text);
        m_text = m_long.c_str();
    }
}

} // namespace win32

using namespace win32;

namespace
{

// The working folder as the system reports it, whatever its length.
bool QueryWorkingFolder(std::wstring& path)
{
    for (;;)
    {
        const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
        if (needed == 0)
        {
            return false;
        }
        path.assign(needed, L'\0');
        const DWORD length = ::GetCurrentDirectoryW(needed, path.data());
        if (length == 0)
        {
            return false;
        }
        if (length < needed)
        {
            path.resize(length);
            return true;
        }
        // The folder changed between the two calls; ask again.
    }
}

// The length the working folder would have after entering `path`: the full path without the
// trailing separator the system adds to every folder but a root.
bool FullFolderLength(const CString& path, size_t& length)
{
    const DWORD needed = ::GetFullPathNameW(path.Wide(), 0, nullptr, nullptr);
    if (needed == 0)
    {
        return false;
    }
    std::wstring full(needed, L'\0');
    const DWORD written = ::GetFullPathNameW(path.Wide(), needed, full.data(), nullptr);
    if (written == 0 || written >= needed)
    {
        return false;
    }
    full.resize(written);
    while (full.size() > 3 && IsSeparator(full.back()))
    {
        full.pop_back();
    }
    length = full.size();
    return true;
}

bool FitsWorkingFolderLimit(size_t length)
{
    return length + 1 <= static_cast<size_t>(WorkingFolderLimit());
}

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

bool IsExistsError(DWORD error)
{
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

// The folder part of `name`, separator included; empty for a bare name.
CString FolderPart(const CString& name)
{
    int last = -1;
    for (int i = 0; i < name.GetLength(); ++i)
    {
        if (name[i] == u'\\' || name[i] == u'/' || name[i] == u':')
        {
            last = i;
        }
    }
    return name.Left(last + 1);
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

bool SameIgnoringCase(const CString& a, const CString& b)
{
    return ::CompareStringOrdinal(a.Wide(), -1, b.Wide(), -1, TRUE) == CSTR_EQUAL;
}

// The name the file system keeps for the entry that `name` finds.
bool StoredName(const CString& name, CString& stored)
{
    WIN32_FIND_DATAW data{};
    FindHandle search(W(name), data);
    if (!search.IsOpen())
    {
        return false;
    }
    stored = CString(data.cFileName);
    return true;
}

// Changes only the letter case of a name through a free intermediate name, for file systems
// that take a rename to the same name in another case as a rename to itself.
bool RenameCaseThroughFreeName(const CString& oldName, const CString& newName)
{
    return TryNameVariants(FolderPart(newName) + kCaseChangeName, [&](const CString& between) {
        if (!::MoveFileExW(W(oldName), W(between), 0))
        {
            return IsExistsError(::GetLastError()) ? NameTry::Taken : NameTry::Failed;
        }
        if (::MoveFileExW(W(between), W(newName), 0))
        {
            return NameTry::Done;
        }
        ::MoveFileExW(W(between), W(oldName), 0);
        return NameTry::Failed;
    });
}

} // namespace

char16_t Separator()
{
    return u'\\';
}

int WorkingFolderLimit()
{
    return MAX_PATH;
}

bool GetWorkingFolder(CString& path)
{
    std::wstring folder;
    if (!QueryWorkingFolder(folder))
    {
        return false;
    }
    if (!FitsWorkingFolderLimit(folder.size()))
    {
        return false;
    }
    path = CString(folder.c_str());
    return true;
}

bool SetWorkingFolder(const CString& path, Error* error)
{
    if (path.IsEmpty())
    {
        return Fail(error, Error::NotFound);
    }
    size_t length = 0;
    if (!FullFolderLength(path, length))
    {
        return Fail(error, Error::PathTooLong);
    }
    if (!FitsWorkingFolderLimit(length))
    {
        return Fail(error, Error::PathTooLong);
    }
    std::wstring previous;
    if (!QueryWorkingFolder(previous))
    {
        return FailWithSystemError(error);
    }
    // The plain form: a working folder in the \\?\ form would be reported in it, and relative
    // names made from it.
    if (!::SetCurrentDirectoryW(path.Wide()))
    {
        return FailWithSystemError(error);
    }
    // The system may spell the folder differently from the path we were given (short names,
    // for instance); what counts is what it reports now.
    std::wstring now;
    if (QueryWorkingFolder(now) && FitsWorkingFolderLimit(now.size()))
    {
        return true;
    }
    ::SetCurrentDirectoryW(previous.c_str());
    return Fail(error, Error::PathTooLong);
}

bool UsableFullPath(const CString& path)
{
    // The \\?\UNC\ form and the terminator included.
    return path.GetLength() + 8 < 32767;
}

bool ListWorkingFolder(std::vector<FolderEntry>& entries, Error* error)
{
    return ListFolder(CString(), entries, error);
}

bool ListFolder(const CString& path, std::vector<FolderEntry>& entries, Error* error)
{
    entries.clear();
    WIN32_FIND_DATAW data{};
    CString pattern = path;
    if (!pattern.IsEmpty() && !IsSeparator(pattern[pattern.GetLength() - 1]))
    {
        pattern += u"\\";
    }
    pattern += u"*.*";
    FindHandle search(W(pattern), data);
    if (!search.IsOpen())
    {
        // Only a drive root has no navigation entries, so nothing found means it is empty.
        if (::GetLastError() == ERROR_FILE_NOT_FOUND)
        {
            return true;
        }
        return FailWithSystemError(error);
    }
    do
    {
        const std::wstring_view name(data.cFileName);
        if (name == L"." || name == L"..")
        {
            continue;
        }
        FolderEntry entry;
        entry.name = CString(data.cFileName);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        {
            entry.kind = EntryKind::Link;
        }
        else if (data.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY)
        {
            entry.kind = EntryKind::Folder;
        }
        else
        {
            entry.kind = EntryKind::Other;
        }
        entry.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                       !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        entries.push_back(std::move(entry));
    } while (::FindNextFileW(search.Get(), &data));

    if (::GetLastError() != ERROR_NO_MORE_FILES)
    {
        Tell(error, LastSystemError());
        entries.clear();
        return false;
    }
    return true;
}

bool EntryExists(const CString& name)
{
    if (name.IsEmpty())
    {
        return false;
    }
    WIN32_FIND_DATAW data{};
    FindHandle search(W(name), data);
    if (!search.IsOpen())
    {
        return false;
    }
    return true;
}

// --- File ------------------------------------------------------------------------------------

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

bool RenameNoReplace(const CString& oldName, const CString& newName, Error* error)
{
    if (oldName.IsEmpty() || newName.IsEmpty())
    {
        return Fail(error, Error::NotFound);
    }
    // No MOVEFILE_REPLACE_EXISTING: an existing entry of the new name makes the call fail. No
    // MOVEFILE_COPY_ALLOWED either: a rename never becomes a copy.
    if (!::MoveFileExW(W(oldName), W(newName), 0))
    {
        return FailWithSystemError(error);
    }
    if (oldName == newName || !SameIgnoringCase(oldName, newName))
    {
        return true;
    }
    // Only the letter case was to change: make sure it did.
    CString stored;
    const CString wanted = newName.Mid(FolderPart(newName).GetLength());
    if (!StoredName(newName, stored) || stored == wanted)
    {
        return true;
    }
    return RenameCaseThroughFreeName(oldName, newName) || Fail(error, Error::Other);
}

unsigned ProcessorCount()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
    {
        unsigned count = 0;
        for (; process != 0; process &= process - 1)
        {
            ++count;
        }
        return count;
    }
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

} // namespace os
