// The file-system services on POSIX systems. Names are the bytes the system uses, carried in
// CString losslessly (bytes that are not valid UTF-8 travel as escapes and come back unchanged).
#include "os/os.h"

#include "os/posix_internal.h"

#include "os/posix_release.h"
#include "os/temp_names.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os
{

using namespace posix;

namespace
{

// A user may write an entry when the system grants it and the entry has a write permission at
// all: the superuser passes access() for any mode, yet a file without write bits is read-only.
bool Writable(int folderFd, const char* name, const struct stat& status)
{
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
           ::faccessat(folderFd, name, W_OK, AT_EACCESS) == 0;
}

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

File::~File()
{
    Close();
}

File::File(File&& other) noexcept : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other)
    {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool File::IsOpen() const
{
    return m_fd >= 0;
}

long long File::Read(void* buffer, size_t size)
{
    if (m_fd < 0)
    {
        return -1;
    }
    for (;;)
    {
        const ssize_t count = ::read(m_fd, buffer, size);
        if (count >= 0)
        {
            return count;
        }
        if (errno != EINTR)
        {
            return -1;
        }
    }
}

bool File::Write(const void* buffer, size_t size, Error* error)
{
    if (m_fd < 0)
    {
        return Fail(error, Error::Other);
    }
    const char* next = static_cast<const char*>(buffer);
    while (size > 0)
    {
        const ssize_t count = ::write(m_fd, next, size);
        if (count < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return FailWithSystemError(error);
        }
        if (count == 0)
        {
            return Fail(error, Error::Other);
        }
        next += count;
        size -= static_cast<size_t>(count);
    }
    return true;
}

bool File::Close(Error* error)
{
    if (m_fd < 0)
    {
        return true;
    }
    const int fd = m_fd;
    m_fd = -1;
    // The descriptor is released even when close reports an error, so it is never retried.
    return ::close(fd) == 0 || FailWithSystemError(error);
}

bool OpenForReading(const CString& name, File& file, bool listedAsRegular, Error* error)
{
    file.Close();
    if (name.IsEmpty())
    {
        return Fail(error, Error::NotFound);
    }
    const std::string native = Native(name);
    // Look before opening, unless the listing already did: opening a device can have effects of
    // its own.
    struct stat status;
    if (!listedAsRegular)
    {
        if (::fstatat(AT_FDCWD, native.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        {
            return FailWithSystemError(error);
        }
        if (!S_ISREG(status.st_mode))
        {
            return Fail(error, Error::NotAFile);
        }
    }
    // Not blocking and not following links, in case the entry was swapped since the look.
    Descriptor fd(
        OpenWithRoom(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0)
    {
        return FailWithSystemError(error);
    }
    if (::fstat(fd.Get(), &status) != 0)
    {
        return FailWithSystemError(error);
    }
    if (!S_ISREG(status.st_mode))
    {
        return Fail(error, Error::NotAFile);
    }
    // O_NONBLOCK may stay: it has no effect on reading a regular file.
    file.m_fd = fd.Release();
    return true;
}

bool OutOfFileHandles()
{
    return errno == EMFILE || errno == ENFILE;
}

bool CreateTempFile(const CString& preferredName, File& file, CString& actualName, Error* error)
{
    file.Close();
    if (preferredName.IsEmpty())
    {
        return Fail(error, Error::NotFound);
    }
    int fd = -1;
    const bool created = TryNameVariants(preferredName, [&](const CString& name) {
        fd = OpenWithRoom(Native(name).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
        if (fd < 0)
        {
            Tell(error, LastSystemError());
            return errno == EEXIST ? NameTry::Taken : NameTry::Failed;
        }
        actualName = name;
        return NameTry::Done;
    });
    file.m_fd = fd;
    return created;
}

bool CanWrite(const CString& name, Error* error)
{
    const std::string native = Native(name);
    struct stat status;
    if (::fstatat(AT_FDCWD, native.c_str(), &status, 0) != 0)
    {
        return FailWithSystemError(error);
    }
    return Writable(AT_FDCWD, native.c_str(), status) || Fail(error, Error::AccessDenied);
}

std::vector<bool> FlushFiles(const std::vector<File*>& files)
{
    std::vector<bool> flushed(files.size(), false);
#if defined(__linux__)
    // One syncfs per file system the files are on: it writes out everything and waits for the
    // disk once. Its result covers the whole file system, so a failure there (or a write error
    // of the file itself, which sync_file_range's wait reports) sends the file to fsync.
    struct Device
    {
        dev_t id;
        bool synced;
    };
    std::vector<Device> devices;
    for (size_t i = 0; i < files.size(); ++i)
    {
        const int fd = files[i]->m_fd;
        struct stat status;
        if (fd < 0 || ::fstat(fd, &status) != 0)
        {
            continue;
        }
        auto device = std::find_if(devices.begin(), devices.end(),
                                   [&](const Device& d) { return d.id == status.st_dev; });
        if (device == devices.end())
        {
            devices.push_back({status.st_dev, ::syncfs(fd) == 0});
            device = devices.end() - 1;
        }
        flushed[i] = device->synced &&
                     ::sync_file_range(fd, 0, 0,
                                       SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                           SYNC_FILE_RANGE_WAIT_AFTER) == 0;
    }
#endif
    for (size_t i = 0; i < files.size(); ++i)
    {
        if (!flushed[i] && files[i]->m_fd >= 0)
        {
            flushed[i] = ::fsync(files[i]->m_fd) == 0;
        }
    }
    return flushed;
}

bool ReplaceFileAtomically(const CString& target, const CString& replacement, Flushed flushed,
                           Error* error)
{
    const std::string targetName = Native(target);
    const std::string replacementName = Native(replacement);
    struct stat targetStatus;
    if (::fstatat(AT_FDCWD, targetName.c_str(), &targetStatus, AT_SYMLINK_NOFOLLOW) != 0)
    {
        return FailWithSystemError(error);
    }
    if (!S_ISREG(targetStatus.st_mode))
    {
        return Fail(error, Error::NotAFile);
    }
    {
        Descriptor fd(OpenWithRoom(replacementName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.Get() < 0)
        {
            return FailWithSystemError(error);
        }
        struct stat status;
        if (::fstat(fd.Get(), &status) != 0)
        {
            return FailWithSystemError(error);
        }
        if (!S_ISREG(status.st_mode))
        {
            return Fail(error, Error::NotAFile);
        }
        // Owner first: changing it may clear set-id bits, which the mode then restores.
        if ((status.st_uid != targetStatus.st_uid || status.st_gid != targetStatus.st_gid) &&
            ::fchown(fd.Get(), targetStatus.st_uid, targetStatus.st_gid) != 0)
        {
            return FailWithSystemError(error);
        }
        if (::fchmod(fd.Get(), targetStatus.st_mode & 07777) != 0)
        {
            return FailWithSystemError(error);
        }
        // The new content must be on disk before the name points at it.
        if (flushed == Flushed::No && ::fsync(fd.Get()) != 0)
        {
            return FailWithSystemError(error);
        }
    }
    // Held open (when it can be) so that it is let go on the release thread, not in rename.
    Descriptor replaced(
        ::open(targetName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (::rename(replacementName.c_str(), targetName.c_str()) != 0)
    {
        return FailWithSystemError(error);
    }
    if (replaced.Get() >= 0)
    {
        ReleaseLater(replaced.Release());
    }
    return true;
}

bool RemoveFile(const CString& name, Error* error)
{
    return ::unlink(Native(name).c_str()) == 0 || FailWithSystemError(error);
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

unsigned ProcessorCount()
{
#if defined(__linux__)
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
    {
        return std::max(1, CPU_COUNT(&set));
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace os
