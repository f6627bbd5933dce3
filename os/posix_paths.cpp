// Paths on POSIX systems: the working folder, and what is asked of an entry by its name: whether
// it exists, and its new name. Names are the bytes the system uses, carried in CString
// losslessly (bytes that are not valid UTF-8 travel as escapes and come back unchanged).
#include "os/os.h"

#include "os/posix_internal.h"

#include "os/posix_release.h"

#include <cerrno>
#include <climits>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os
{

using namespace posix;

namespace
{

// True when the working folder lists both names, exactly as written, as entries of their own:
// on a file system that ignores letter case two spellings can name one entry.
bool BothNamesListed(const std::string& a, const std::string& b)
{
    if (a == b || a.find('/') != std::string::npos || b.find('/') != std::string::npos)
    {
        return false;
    }
    DIR* folder = ::opendir(".");
    if (folder == nullptr)
    {
        return false;
    }
    bool seenA = false;
    bool seenB = false;
    while (const dirent* entry = ::readdir(folder))
    {
        seenA = seenA || a == entry->d_name;
        seenB = seenB || b == entry->d_name;
    }
    ::closedir(folder);
    return seenA && seenB;
}

} // namespace

char16_t Separator()
{
    return u'/';
}

int WorkingFolderLimit()
{
    return PATH_MAX;
}

bool GetWorkingFolder(CString& path)
{
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr)
    {
        return false;
    }
    path = CString::FromUtf8(buffer);
    return true;
}

bool SetWorkingFolder(const CString& path, Error* error)
{
    if (path.IsEmpty())
    {
        return Fail(error, Error::NotFound);
    }
#if defined(O_PATH)
    Descriptor saved(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
#else
    Descriptor saved(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
#endif
    if (::chdir(Native(path).c_str()) != 0)
    {
        return FailWithSystemError(error);
    }
    // A folder whose full path does not fit the limit counts as one that cannot be entered.
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr)
    {
        Tell(error, errno == ERANGE ? Error::PathTooLong : LastSystemError());
        if (saved.Get() >= 0)
        {
            (void)::fchdir(saved.Get());
        }
        return false;
    }
    return true;
}

bool UsableFullPath(const CString& path)
{
    // A code unit is at most three bytes of UTF-8, so most paths need no conversion to tell.
    return static_cast<size_t>(path.GetLength()) * 3 < PATH_MAX || Native(path).size() < PATH_MAX;
}

bool EntryExists(const CString& name)
{
    if (name.IsEmpty())
    {
        return false;
    }
    struct stat status;
    if (::fstatat(AT_FDCWD, Native(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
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
    const std::string from = Native(oldName);
    const std::string to = Native(newName);
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
    {
        return FailWithSystemError(error);
    }
#endif
    // The file system cannot rename without replacing. A file gets its new name through a hard
    // link, which fails when the name is taken; a folder only after checking the name is free.
    struct stat status;
    if (::fstatat(AT_FDCWD, from.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    {
        return FailWithSystemError(error);
    }
    if (!S_ISDIR(status.st_mode))
    {
        if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0)
        {
            if (::unlink(from.c_str()) == 0)
            {
                return true;
            }
            Tell(error, LastSystemError());
            ::unlink(to.c_str());
            return FailWithSystemError(error);
        }
        if (errno == EEXIST)
        {
            // A rename cut off between its two steps (a crash, a kill) left the file under both
            // names. Finishing it removes the old name only; nothing of the new name is touched.
            struct stat taken;
            if (::fstatat(AT_FDCWD, to.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0 &&
                taken.st_dev == status.st_dev && taken.st_ino == status.st_ino &&
                BothNamesListed(from, to))
            {
                return ::unlink(from.c_str()) == 0 || FailWithSystemError(error);
            }
            return Fail(error, Error::AlreadyExists);
        }
    }
    struct stat taken;
    if (::fstatat(AT_FDCWD, to.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
    {
        return Fail(error, Error::AlreadyExists);
    }
    if (errno != ENOENT)
    {
        return FailWithSystemError(error);
    }
    return ::rename(from.c_str(), to.c_str()) == 0 || FailWithSystemError(error);
}

} // namespace os
