// Files on POSIX systems: the open file, reading and writing it, the rewrite's temporary files,
// making a group of them durable, and putting one in another's place.
#include "os/os.h"

#include "os/posix_internal.h"

#include "os/posix_release.h"
#include "os/temp_names.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os
{

using namespace posix;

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

} // namespace os
