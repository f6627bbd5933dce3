// What the POSIX files of the os layer share: the one way a name reaches the system, and the
// holder of the descriptors they open.
#pragma once

#include "strings/cstring.h"

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os::posix
{

// A name as the system takes it: the bytes CString carries losslessly.
inline std::string Native(const CString& name)
{
    return name.ToUtf8();
}

// A user may write an entry when the system grants it and the entry has a write permission at
// all: the superuser passes access() for any mode, yet a file without write bits is read-only.
inline bool Writable(int folderFd, const char* name, const struct stat& status)
{
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
           ::faccessat(folderFd, name, W_OK, AT_EACCESS) == 0;
}

// A descriptor, closed when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes it now; false when the close (or a write it completes) failed.
    bool Close()
    {
        const int fd = Release();
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

} // namespace os::posix
