// Copying a tree on POSIX systems: listing with types, copying files and links with their
// metadata, removing a tree the program made, and making a tree durable.
#include "os/os.h"

#include "os/posix_internal.h"

#include "os/posix_release.h"

#include <cerrno>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os
{

using namespace posix;

namespace
{

// Copies a tree piece by piece, removes one, or forces one to disk. Copying is driven by the
// caller, who lists a folder by entry type, makes folders, files and links one at a time, and
// applies a folder's own metadata once it is filled. Removal and flushing walk by themselves: they
// open the top by path, then reach each level relative to its parent's descriptor, working from
// the deepest entries up. Descriptors and directory streams are held by scoped owners, so early
// returns release them.
class Folder
{
public:
    explicit Folder(DIR* folder) : m_folder(folder) {}
    ~Folder()
    {
        if (m_folder != nullptr)
        {
            ::closedir(m_folder);
        }
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    DIR* Get() const { return m_folder; }

private:
    DIR* m_folder;
};

// The mode must come from a call that does not follow links, or a link would be reported as what
// it points to. Pipes, sockets and devices all end up as Special.
EntryType TypeOfMode(mode_t mode)
{
    if (S_ISREG(mode))
    {
        return EntryType::File;
    }
    if (S_ISDIR(mode))
    {
        return EntryType::Folder;
    }
    if (S_ISLNK(mode))
    {
        return EntryType::Link;
    }
    return EntryType::Special;
}

// The permission bits a copy made by this user may keep: a set-user-id or set-group-id bit
// only when the copy has the same owner or group as the original, since the copy is not given
// the original's owner.
// The access and modification times of an entry, as futimens and utimensat take them.
struct Times
{
    struct timespec values[2];
};

// The order matters: futimens and utimensat take the access time first, then the modification
// time.
Times TimesOf(const struct stat& status)
{
#if defined(__APPLE__)
    return Times{{status.st_atimespec, status.st_mtimespec}};
#else
    return Times{{status.st_atim, status.st_mtim}};
#endif
}

// The owner and group are those of the copy. With a source of mode 04755 owned by user 0 and a
// copy owned by user 1000, the result is 0755; the group bit is judged separately. The mask drops
// the file type bits, which fchmod does not take.
mode_t KeptMode(const struct stat& source, uid_t owner, gid_t group)
{
    mode_t mode = source.st_mode & 07777;
    if (source.st_uid != owner)
    {
        mode &= ~static_cast<mode_t>(S_ISUID);
    }
    if (source.st_gid != group)
    {
        mode &= ~static_cast<mode_t>(S_ISGID);
    }
    return mode;
}

bool WriteAll(int fd, const char* bytes, size_t size, Error* error)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
        {
            continue;
        }
        if (written < 0)
        {
            return FailWithSystemError(error);
        }
        // Nothing written and no error would otherwise repeat forever; errno says nothing here, so
        // a general error is given.
        if (written == 0)
        {
            return Fail(error, Error::Other);
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Reads until the end is met instead of trusting the size seen earlier, so a file that grows or
// shrinks meanwhile is copied up to the end found then.
bool CopyBytes(int from, int to, Error* error)
{
    std::vector<char> buffer(256 * 1024);
    for (;;)
    {
        const ssize_t read = ::read(from, buffer.data(), buffer.size());
        if (read < 0 && errno == EINTR)
        {
            continue;
        }
        if (read < 0)
        {
            return FailWithSystemError(error);
        }
        if (read == 0)
        {
            return true;
        }
        if (!WriteAll(to, buffer.data(), static_cast<size_t>(read), error))
        {
            return false;
        }
    }
}

// The bytes go first, then the mode, then the times: writing moves the modification time and may
// clear set-id bits, so metadata set earlier would be lost. On failure the caller is left to
// remove the target.
bool CopyOpenFile(int source, const struct stat& status, int target, Error* error)
{
    struct stat made;
    if (!CopyBytes(source, target, error))
    {
        return false;
    }
    if (::fstat(target, &made) != 0 ||
        ::fchmod(target, KeptMode(status, made.st_uid, made.st_gid)) != 0 ||
        ::futimens(target, TimesOf(status).values) != 0)
    {
        return FailWithSystemError(error);
    }
    return true;
}

// The names of a folder's entries, read in full before any of them is removed.
bool EntryNames(int folderFd, std::vector<std::string>& names)
{
    // closedir also closes the descriptor the stream was made from, so the stream gets a duplicate
    // and the caller keeps its own. Both share one read position: a second listing through the
    // same descriptor would start where this one ended.
    const int fd = ::dup(folderFd);
    if (fd < 0)
    {
        return false;
    }
    Folder folder(::fdopendir(fd));
    // A failed fdopendir does not take over the descriptor, so it is closed by hand here.
    if (folder.Get() == nullptr)
    {
        ::close(fd);
        return false;
    }
    for (;;)
    {
        // readdir returns null both at the end and on an error; only errno, cleared beforehand,
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(folder.Get());
        if (entry == nullptr)
        {
            return errno == 0;
        }
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
        {
            names.emplace_back(name);
        }
    }
}

// Removes what the open folder holds. Folders are opened without following links and must lie
// on `device`; each is given to its owner in full before it is entered, since the tree may hold
// read-only folders.
bool RemoveContents(int folderFd, dev_t device)
{
    std::vector<std::string> names;
    if (!EntryNames(folderFd, names))
    {
        return false;
    }
    // A failure is remembered but does not stop the loop, so as much as possible is removed even
    // when the result is false.
    bool removed = true;
    for (const std::string& name : names)
    {
        struct stat status;
        if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        {
            // An entry that has vanished since the listing counts as removed.
            removed = removed && errno == ENOENT;
            continue;
        }
        if (!S_ISDIR(status.st_mode))
        {
            // The call stands before the earlier result in the condition, so it runs even after
            // another entry has failed.
            removed = ::unlinkat(folderFd, name.c_str(), 0) == 0 && removed;
            continue;
        }
        if (status.st_dev != device)
        {
            removed = false; // a mount: never touched
            continue;
        }
        // Without read, write and search rights the owner could not list the folder or unlink its
        // entries: 0555 becomes 0755. A failed change shows up in the steps that follow.
        if ((status.st_mode & S_IRWXU) != S_IRWXU)
        {
            ::fchmodat(folderFd, name.c_str(), (status.st_mode & 07777) | S_IRWXU, 0);
        }
        Descriptor inner(
            ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.Get() < 0)
        {
            removed = false;
            continue;
        }
        // The name may have come to mean another folder between the look and the open. Device and
        // inode must match before anything inside is deleted.
        struct stat opened;
        if (::fstat(inner.Get(), &opened) != 0 || opened.st_dev != status.st_dev ||
            opened.st_ino != status.st_ino)
        {
            removed = false;
            continue;
        }
        // Each level of depth keeps one descriptor open during the recursion.
        const bool inside = RemoveContents(inner.Get(), device);
        inner.Close();
        removed = inside && ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0 && removed;
    }
    return removed;
}

// fsync on every file and folder below an open folder, for systems without syncfs.
bool FlushContents(int folderFd)
{
    std::vector<std::string> names;
    if (!EntryNames(folderFd, names))
    {
        return false;
    }
    bool flushed = true;
    for (const std::string& name : names)
    {
        struct stat status;
        if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        {
            flushed = false;
            continue;
        }
        if (S_ISLNK(status.st_mode) || !(S_ISDIR(status.st_mode) || S_ISREG(status.st_mode)))
        {
            continue; // a link's name is its folder's entry
        }
        // O_NONBLOCK keeps the open from waiting should a pipe have taken the name since the look.
        Descriptor fd(::openat(folderFd, name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (fd.Get() < 0)
        {
            flushed = false;
            continue;
        }
        // What a folder holds is flushed before the folder itself, whose own fsync makes the names
        // in it durable.
        if (S_ISDIR(status.st_mode) && !FlushContents(fd.Get()))
        {
            flushed = false;
        }
        flushed = ::fsync(fd.Get()) == 0 && flushed;
    }
    return flushed;
}

} // namespace

// Links are not followed, so a link whose target is gone still counts as an entry. `type` is left
// alone on failure.
bool GetEntryType(const CString& path, EntryType& type)
{
    struct stat status;
    if (path.IsEmpty() || ::lstat(Native(path).c_str(), &status) != 0)
    {
        return false;
    }
    type = TypeOfMode(status.st_mode);
    return true;
}

// All or nothing: on failure `entries` is empty, never a partial list. The order is whatever the
// file system gives.
bool ListFolder(const CString& folder, std::vector<TypedEntry>& entries)
{
    entries.clear();
    Folder listing(OpenFolderWithRoom(Native(folder).c_str()));
    if (listing.Get() == nullptr)
    {
        return false;
    }
    // This descriptor belongs to the stream and must not be closed separately.
    const int folderFd = ::dirfd(listing.Get());
    for (;;)
    {
        errno = 0;
        const dirent* entry = ::readdir(listing.Get());
        if (entry == nullptr)
        {
            if (errno != 0)
            {
                entries.clear();
                return false;
            }
            return true;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
        {
            continue;
        }
        TypedEntry typed{CString::FromUtf8(name), EntryType::Special};
        switch (entry->d_type)
        {
        case DT_REG:
            typed.type = EntryType::File;
            break;
        case DT_DIR:
            typed.type = EntryType::Folder;
            break;
        case DT_LNK:
            typed.type = EntryType::Link;
            break;
        // Some file systems do not report types while listing, so the entry is looked at itself.
        // If that fails, the whole listing does.
        case DT_UNKNOWN: {
            struct stat status;
            if (::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            {
                entries.clear();
                return false;
            }
            typed.type = TypeOfMode(status.st_mode);
            break;
        }
        default:
            break;
        }
        entries.push_back(std::move(typed));
    }
}

bool CreateFolder(const CString& path, Error* error)
{
    if (path.IsEmpty())
    {
        return Fail(error, Error::NotFound);
    }
    // Owner-only but fully writable, so that it can be filled even when the original is read-only;
    // CopyFolderMetadata sets the final mode. An existing name is a failure.
    return ::mkdir(Native(path).c_str(), S_IRWXU) == 0 || FailWithSystemError(error);
}

bool CopyRegularFile(const CString& source, const CString& target, Error* error)
{
    // A link at the source makes the open fail, and a pipe opens without waiting for a writer, to
    // be refused by the type check below. Type, mode and times are then read from the open file,
    // so they belong to the bytes copied.
    Descriptor from(OpenWithRoom(Native(source).c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status;
    if (from.Get() < 0 || ::fstat(from.Get(), &status) != 0)
    {
        return FailWithSystemError(error);
    }
    if (!S_ISREG(status.st_mode))
    {
        return Fail(error, Error::NotAFile);
    }
    const std::string name = Native(target);
    // O_EXCL means an existing target is never overwritten, and that the unlinks below remove only
    // a file made here. Until the copy is complete, only its owner may read it.
    Descriptor to(OpenWithRoom(name.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                               S_IRUSR | S_IWUSR));
    if (to.Get() < 0)
    {
        return FailWithSystemError(error);
    }
    if (!CopyOpenFile(from.Get(), status, to.Get(), error))
    {
        ::unlink(name.c_str());
        return false;
    }
    // Some file systems report a failed write only on close, so the copy counts as done only after
    // this succeeds.
    if (!to.Close())
    {
        Tell(error, LastSystemError()); // before the unlink, which sets errno of its own
        ::unlink(name.c_str());
        return false;
    }
    return true;
}

bool CopyLink(const CString& source, const CString& target)
{
    const std::string from = Native(source);
    struct stat status;
    if (::lstat(from.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
    {
        return false;
    }
    // Some file systems report a size of 0 for a link, hence the 256.
    std::string linkTarget(static_cast<size_t>(status.st_size > 0 ? status.st_size : 256), '\0');
    for (;;)
    {
        const ssize_t length = ::readlink(from.c_str(), linkTarget.data(), linkTarget.size());
        if (length < 0)
        {
            return false;
        }
        // readlink cuts a long target silently, so a full buffer is never taken as complete. A
        // 5-byte target gets a 5-byte buffer and fills it; the buffer grows to 10, the second read
        // returns 5, and the string is cut back to 5.
        if (static_cast<size_t>(length) < linkTarget.size())
        {
            linkTarget.resize(static_cast<size_t>(length));
            break;
        }
        linkTarget.resize(linkTarget.size() * 2); // it grew since the look
    }
    const std::string to = Native(target);
    // The target text is copied unchanged, so a relative link is resolved from its new place. An
    // existing entry of the new name makes this fail.
    if (::symlink(linkTarget.c_str(), to.c_str()) != 0)
    {
        return false;
    }
    // Not every system can give a link its times.
    ::utimensat(AT_FDCWD, to.c_str(), TimesOf(status).values, AT_SYMLINK_NOFOLLOW);
    return true;
}

// To be called after the folder has been filled: each entry added later would move the
// modification time, and a mode such as 0555 would keep an ordinary user from adding any.
bool CopyFolderMetadata(const CString& source, const CString& target)
{
    struct stat status;
    if (::lstat(Native(source).c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
    {
        return false;
    }
    Descriptor folder(
        OpenWithRoom(Native(target).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat made;
    if (folder.Get() < 0 || ::fstat(folder.Get(), &made) != 0)
    {
        return false;
    }
    return ::fchmod(folder.Get(), KeptMode(status, made.st_uid, made.st_gid)) == 0 &&
           ::futimens(folder.Get(), TimesOf(status).values) == 0;
}

bool RemoveTree(const CString& path)
{
    const std::string name = Native(path);
    struct stat status;
    // A link to a folder is refused here, so the tree it points to is not emptied.
    if (path.IsEmpty() || ::lstat(name.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
    {
        return false;
    }
    if ((status.st_mode & S_IRWXU) != S_IRWXU)
    {
        ::chmod(name.c_str(), (status.st_mode & 07777) | S_IRWXU);
    }
    {
        Descriptor folder(
            OpenWithRoom(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // The top folder's device becomes the limit for the whole walk. After a failure part of
        // the tree may already be gone.
        if (folder.Get() < 0 || !RemoveContents(folder.Get(), status.st_dev))
        {
            return false;
        }
    }
    return ::rmdir(name.c_str()) == 0;
}

bool FlushTree(const CString& path)
{
    Descriptor folder(
        OpenWithRoom(Native(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Get() < 0)
    {
        return false;
    }
#if defined(__linux__)
    // Everything below lies on this one file system (the tree is the program's own), and one
    // syncfs writes all of it out and waits for the disk once.
    if (::syncfs(folder.Get()) == 0)
    {
        return true;
    }
#endif
    // Reached where syncfs is absent or has failed. The tree's own name is an entry of its parent,
    // which this fallback does not flush; FlushFolder on the parent does that.
    return FlushContents(folder.Get()) && ::fsync(folder.Get()) == 0;
}

// Makes the folder's entries durable, such as a name just created or renamed in it, but not the
// content of the files they name.
bool FlushFolder(const CString& path)
{
    Descriptor folder(
        OpenWithRoom(Native(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return folder.Get() >= 0 && ::fsync(folder.Get()) == 0;
}

// Links are followed here, so a link and its target are the same entry. `same` is set only when
// true is returned, as false means that one of the two could not be looked at.
bool SameEntry(const CString& a, const CString& b, bool& same)
{
    struct stat first;
    struct stat second;
    if (a.IsEmpty() || b.IsEmpty() || ::stat(Native(a).c_str(), &first) != 0 ||
        ::stat(Native(b).c_str(), &second) != 0)
    {
        return false;
    }
    // Inode numbers are unique only within one file system, so the device must match too.
    same = first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return true;
}

} // namespace os
