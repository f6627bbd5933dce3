// Folders on Windows: the listing of a folder's entries, each with the kind the walk needs.

#include "os/os.h"

#include "os/win32_internal.h"

#include <windows.h>

#include <string_view>

namespace os
{

using namespace win32;

// An empty path leaves the pattern at a bare *.*, which searches the working folder.
bool ListWorkingFolder(std::vector<FolderEntry>& entries, Error* error)
{
    return ListFolder(CString(), entries, error);
}

// Whatever entries held is dropped first, and a failure leaves it empty. The order is the one the
// file system returns, unsorted.
bool ListFolder(const CString& path, std::vector<FolderEntry>& entries, Error* error)
{
    entries.clear();
    WIN32_FIND_DATAW data{};
    CString pattern = path;
    // "src" becomes "src\*.*" and "C:\" becomes "C:\*.*". An empty path gets no separator, since
    // "\*.*" would search the drive's root.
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
    // The search's constructor has already filled data with the first entry, so the body runs
    // before FindNextFileW is asked for another.
    do
    {
        const std::wstring_view name(data.cFileName);
        if (name == L"." || name == L"..")
        {
            continue;
        }
        FolderEntry entry;
        entry.name = CString(data.cFileName);
        // Tested before the folder case, because a junction carries the directory attribute too.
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

    // FindNextFileW returns zero both at the end and on an error; only the last error tells them
    // apart. A partial listing is discarded.
    if (::GetLastError() != ERROR_NO_MORE_FILES)
    {
        Tell(error, LastSystemError());
        entries.clear();
        return false;
    }
    return true;
}

} // namespace os
