// The journal's file services on POSIX systems.
#include "os/os.h"

#include "os/posix_internal.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os
{

using namespace posix;

// Each path here is turned into the system's bytes by Native and handed straight to a system call,
// with failure reported as false. The functions that open something first close the File they are
// given, then store the new descriptor in it, so the File owns it. Nothing else is kept between
// calls.
bool GetEnvironment(const char* name, CString& value)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0')
    {
        return false;
    }
    value = CString::FromUtf8(text);
    return true;
}

bool MakePrivateFolder(const CString& path)
{
    const std::string native = Native(path);
    // An existing entry of any type passes here; the open and fstat below decide whether it is
    // acceptable.
    if (::mkdir(native.c_str(), S_IRWXU) != 0 && errno != EEXIST)
    {
        return false;
    }
    // Opened without following a link, and checked through the descriptor, so that what is
    // checked is what the mode is set on.
    const Descriptor fd(::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0)
    {
        return false;
    }
    struct stat status;
    // The mask 077 picks the group and other bits: 0755 leaves 055, so fchmod narrows the folder
    // to 0700, while 0700 leaves 0 and needs no change.
    return ::fstat(fd.Get(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() &&
           ((status.st_mode & 077) == 0 || ::fchmod(fd.Get(), S_IRWXU) == 0);
}

bool CreatePrivateFile(const CString& path, File& file)
{
    file.Close();
    // O_EXCL makes the existence check and the creation one step, so two callers cannot both
    // create the same name.
    const int fd =
        ::open(Native(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
               S_IRUSR | S_IWUSR);
    if (fd < 0)
    {
        return false;
    }
    file.m_fd = fd;
    return true;
}

bool OpenFolderForFlush(const CString& path, File& file)
{
    file.Close();
    // A folder can only be opened for reading, which is enough for fsync.
    const int fd = ::open(Native(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        return false;
    }
    file.m_fd = fd;
    return true;
}

bool LinkFile(const CString& existing, const CString& newName)
{
    struct stat status;
    const std::string from = Native(existing);
    if (::fstatat(AT_FDCWD, from.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode))
    {
        return false;
    }
    return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, Native(newName).c_str(), 0) == 0;
}

bool FileSize(const CString& name, uint64_t& size)
{
    struct stat status;
    if (::fstatat(AT_FDCWD, Native(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode))
    {
        return false;
    }
    size = static_cast<uint64_t>(status.st_size);
    return true;
}

// A file with one name and 8 blocks gives 4096 whatever its length; with two names it gives 0,
// since removing one would free nothing.
bool FileRoom(const CString& name, uint64_t& bytes)
{
    struct stat status;
    if (::fstatat(AT_FDCWD, Native(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode))
    {
        return false;
    }
    // st_blocks counts 512-byte units whatever the file system's block size.
    bytes = status.st_nlink > 1 ? 0 : static_cast<uint64_t>(status.st_blocks) * 512;
    return true;
}

bool RemoveFolder(const CString& path)
{
    // rmdir refuses a folder that still has entries, so contents are never lost here.
    return ::rmdir(Native(path).c_str()) == 0;
}

unsigned long ProcessId()
{
    return static_cast<unsigned long>(::getpid());
}

} // namespace os
