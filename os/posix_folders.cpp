// Folders on POSIX systems: the listing of a folder's entries, each with the kind the walk needs.
#include "os/os.h"

#include "os/posix_internal.h"

#include "os/posix_release.h"

#include <cerrno>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace os
{

using namespace posix;

namespace
{

// The kind of a listed entry, and whether it is a folder at all (`folder`), descended into or not.
EntryKind KindOf(int folderFd, const char* name, unsigned char type, bool& folder)
{
    folder = type == DT_DIR;
    if (type == DT_LNK)
    {
        return EntryKind::Link;
    }
    if (type != DT_DIR && type != DT_UNKNOWN)
    {
        return EntryKind::Other;
    }
    struct stat status;
    if (::fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
    {
        // Nothing tells what it is or whether it may be written. Taken as a file it would get a
        // new name with whatever it holds left behind unsaid; taken as a folder, the walk tries
        // to enter it and says so when it cannot.
        folder = true;
        return EntryKind::Folder;
    }
    if (S_ISLNK(status.st_mode))
    {
        folder = false;
        return EntryKind::Link;
    }
    folder = S_ISDIR(status.st_mode);
    if (folder && Writable(folderFd, name, status))
    {
        return EntryKind::Folder;
    }
    return EntryKind::Other;
}

} // namespace

bool ListWorkingFolder(std::vector<FolderEntry>& entries, Error* error)
{
    return ListFolder(CString(), entries, error);
}

bool ListFolder(const CString& path, std::vector<FolderEntry>& entries, Error* error)
{
    entries.clear();
    DIR* folder = OpenFolderWithRoom(path.IsEmpty() ? "." : Native(path).c_str());
    if (folder == nullptr)
    {
        return FailWithSystemError(error);
    }
    const int folderFd = ::dirfd(folder);
    int readError = 0;
    for (;;)
    {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr)
        {
            readError = errno;
            break;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
        {
            continue;
        }
        bool isFolder = false;
        const EntryKind kind = KindOf(folderFd, entry->d_name, entry->d_type, isFolder);
        entries.push_back(
            FolderEntry{CString::FromUtf8(name), kind, entry->d_type == DT_REG, isFolder});
    }
    ::closedir(folder);
    if (readError != 0)
    {
        Tell(error, ErrorFromSystem(static_cast<unsigned long>(readError)));
        entries.clear();
        return false;
    }
    return true;
}

} // namespace os
