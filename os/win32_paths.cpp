// Paths on Windows: the one way a name reaches the wide-character file API (the \\?\ form of a
// long one), the working folder, and what is asked of an entry by its name: whether it exists, and
// its new name.

#include "os/os.h"

#include "os/temp_names.h"
#include "os/win32_internal.h"

#include <windows.h>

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

} // namespace os
