/* Failing I/O on demand, for the fault-injection tests: preloaded into the quorvel program, it
 * counts the file-system calls the program makes on a tree and makes one of them fail.
 *
 *   QUORVEL_FAULT_ROOT   only calls on paths below this folder count (their descriptors too)
 *   QUORVEL_FAULT_AT     the number of the call to fail, from 1; 0 fails none and just counts
 *   QUORVEL_FAULT_ERRNO  the error it fails with; with ENOSPC a write first writes half of its
 *                        bytes, and from then on every write below the root fails (a full disk)
 *   QUORVEL_FAULT_LOG    a file that gets "fault CALL PATH" when the call failed and
 *                        "calls N" when the program ends
 *   QUORVEL_FAULT_KILL   1: the chosen call does not fail, the process is killed (SIGKILL) just
 *                        before it, a crash at that very moment
 *   QUORVEL_FAULT_ALL_THREADS 1: the calls of every thread count, not only the main thread's
 *   QUORVEL_FAULT_NO_RENAME2  1: renameat2 is not supported (EINVAL), as on file systems that
 *                        cannot rename without replacing, so the program's other way is used
 *
 * A close that fails has still closed its descriptor, as on a real system. Standard input,
 * output and error never fail. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static long long g_calls = 0;
static long long g_failAt = 0;
static int g_errno = EIO;
static int g_diskFull = 0;
static const char* g_root = NULL;
static size_t g_rootLength = 0;
static const char* g_log = NULL;
static int g_kill = 0;
static int g_noRename2 = 0;
static int g_ready = 0;
static int g_allThreads = 0;

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static void Setup(void)
{
    if (g_ready)
    {
        return;
    }
    g_ready = 1;
    g_root = getenv("QUORVEL_FAULT_ROOT");
    g_rootLength = g_root ? strlen(g_root) : 0;
    const char* at = getenv("QUORVEL_FAULT_AT");
    g_failAt = at ? atoll(at) : 0;
    const char* error = getenv("QUORVEL_FAULT_ERRNO");
    g_errno = error ? atoi(error) : EIO;
    g_log = getenv("QUORVEL_FAULT_LOG");
    const char* kill = getenv("QUORVEL_FAULT_KILL");
    g_kill = kill && kill[0] == '1';
    const char* noRename2 = getenv("QUORVEL_FAULT_NO_RENAME2");
    g_noRename2 = noRename2 && noRename2[0] == '1';
    const char* allThreads = getenv("QUORVEL_FAULT_ALL_THREADS");
    g_allThreads = allThreads && allThreads[0] == '1';
}

static void Log(const char* text)
{
    if (!g_log)
    {
        return;
    }
    int fd = REAL(open)(g_log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0)
    {
        REAL(write)(fd, text, strlen(text));
        REAL(close)(fd);
    }
}

__attribute__((destructor)) static void Report(void)
{
    Setup();
    char line[64];
    snprintf(line, sizeof line, "calls %lld\n", g_calls);
    Log(line);
}

static int Below(const char* path)
{
    return g_root && strncmp(path, g_root, g_rootLength) == 0 &&
           (path[g_rootLength] == '/' || path[g_rootLength] == '\0');
}

/* The full path of a name relative to a folder descriptor (or the working folder). */
static void FullPath(int folderFd, const char* name, char* out, size_t size)
{
    if (name && name[0] == '/')
    {
        snprintf(out, size, "%s", name);
        return;
    }
    char folder[8192] = "";
    if (folderFd == AT_FDCWD)
    {
        if (!REAL(getcwd)(folder, sizeof folder))
        {
            folder[0] = '\0';
        }
    }
    else
    {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", folderFd);
        ssize_t length = readlink(link, folder, sizeof folder - 1);
        folder[length > 0 ? length : 0] = '\0';
    }
    if (name && name[0])
    {
        snprintf(out, size, "%s/%s", folder, name);
    }
    else
    {
        snprintf(out, size, "%s", folder);
    }
}

static void DescriptorPath(int fd, char* out, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, out, size - 1);
    out[length > 0 ? length : 0] = '\0';
}

/* Counts a call on `path`; true when this call is the one to fail. Only the main thread's calls
 * count, so that the numbering is the same in every run (the program lets go of replaced files
 * on a thread of its own), unless QUORVEL_FAULT_ALL_THREADS is 1: then every thread's calls
 * count, in the order they come (for runs whose content steps are done on threads of their
 * own). */
static int Fails(const char* call, const char* path)
{
    Setup();
    if (!Below(path) || (!g_allThreads && syscall(SYS_gettid) != getpid()))
    {
        return 0;
    }
    if (__atomic_add_fetch(&g_calls, 1, __ATOMIC_SEQ_CST) != g_failAt)
    {
        return 0;
    }
    char line[9000];
    snprintf(line, sizeof line, "fault %s %s\n", call, path);
    Log(line);
    if (g_kill)
    {
        raise(SIGKILL);
    }
    return 1;
}

static int FailsAt(const char* call, int folderFd, const char* name)
{
    char path[9000];
    FullPath(folderFd, name, path, sizeof path);
    return Fails(call, path);
}

static int FailsOn(const char* call, int fd)
{
    if (fd <= 2)
    {
        return 0;
    }
    char path[9000];
    DescriptorPath(fd, path, sizeof path);
    return Fails(call, path);
}

int open(const char* name, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE))
    {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (FailsAt("open", AT_FDCWD, name))
    {
        errno = g_errno;
        return -1;
    }
    return REAL(open)(name, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t size)
{
    if (FailsOn("read", fd))
    {
        errno = g_errno;
        return -1;
    }
    return REAL(read)(fd, buffer, size);
}

ssize_t write(int fd, const void* buffer, size_t size)
{
    char path[9000] = "";
    if (fd > 2)
    {
        DescriptorPath(fd, path, sizeof path);
    }
    if (g_diskFull && Below(path))
    {
        errno = ENOSPC;
        return -1;
    }
    if (FailsOn("write", fd))
    {
        if (g_errno == ENOSPC)
        {
            g_diskFull = 1;
            if (size > 1)
            {
                return REAL(write)(fd, buffer, size / 2); /* what still fitted */
            }
        }
        errno = g_errno;
        return -1;
    }
    return REAL(write)(fd, buffer, size);
}

int close(int fd)
{
    const int fails = FailsOn("close", fd);
    const int result = REAL(close)(fd);
    if (fails)
    {
        errno = g_errno;
        return -1;
    }
    return result;
}

int fsync(int fd)
{
    if (FailsOn("fsync", fd))
    {
        errno = g_errno;
        return -1;
    }
    return REAL(fsync)(fd);
}

int syncfs(int fd)
{
    if (FailsOn("syncfs", fd))
    {
        errno = g_errno;
        return -1;
    }
    return REAL(syncfs)(fd);
}

int sync_file_range(int fd, off_t offset, off_t count, unsigned int flags)
{
    if (FailsOn("sync_file_range", fd))
    {
        errno = g_errno;
        return -1;
    }
    return REAL(sync_file_range)(fd, offset, count, flags);
}

int fchmod(int fd, mode_t mode)
{
    if (FailsOn("fchmod", fd))
    {
        errno = g_errno;
        return -1;
    }
    return REAL(fchmod)(fd, mode);
}

int fchown(int fd, uid_t user, gid_t group)
{
    if (FailsOn("fchown", fd))
    {
        errno = g_errno;
        return -1;
    }
    return REAL(fchown)(fd, user, group);
}

int fstat(int fd, struct stat* status)
{
    if (FailsOn("fstat", fd))
    {
        errno = g_errno;
        return -1;
    }
    return REAL(fstat)(fd, status);
}

int fcntl(int fd, int command, ...)
{
    va_list args;
    va_start(args, command);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (FailsOn("fcntl", fd))
    {
        errno = g_errno;
        return -1;
    }
    return REAL(fcntl)(fd, command, argument);
}

int fstatat(int folderFd, const char* name, struct stat* status, int flags)
{
    if (FailsAt("fstatat", folderFd, name))
    {
        errno = g_errno;
        return -1;
    }
    return REAL(fstatat)(folderFd, name, status, flags);
}

int faccessat(int folderFd, const char* name, int mode, int flags)
{
    if (FailsAt("faccessat", folderFd, name))
    {
        errno = g_errno;
        return -1;
    }
    return REAL(faccessat)(folderFd, name, mode, flags);
}

int rename(const char* from, const char* to)
{
    if (FailsAt("rename", AT_FDCWD, from))
    {
        errno = g_errno;
        return -1;
    }
    return REAL(rename)(from, to);
}

int renameat2(int fromFd, const char* from, int toFd, const char* to, unsigned flags)
{
    Setup();
    if (g_noRename2)
    {
        errno = EINVAL;
        return -1;
    }
    if (FailsAt("renameat2", fromFd, from))
    {
        errno = g_errno;
        return -1;
    }
    return REAL(renameat2)(fromFd, from, toFd, to, flags);
}

int linkat(int fromFd, const char* from, int toFd, const char* to, int flags)
{
    if (FailsAt("linkat", fromFd, from))
    {
        errno = g_errno;
        return -1;
    }
    return REAL(linkat)(fromFd, from, toFd, to, flags);
}

int unlink(const char* name)
{
    if (FailsAt("unlink", AT_FDCWD, name))
    {
        errno = g_errno;
        return -1;
    }
    return REAL(unlink)(name);
}

int chdir(const char* name)
{
    if (FailsAt("chdir", AT_FDCWD, name))
    {
        errno = g_errno;
        return -1;
    }
    return REAL(chdir)(name);
}

int fchdir(int fd)
{
    if (FailsOn("fchdir", fd))
    {
        errno = g_errno;
        return -1;
    }
    return REAL(fchdir)(fd);
}

char* getcwd(char* buffer, size_t size)
{
    char here[8192];
    if (REAL(getcwd)(here, sizeof here) && Fails("getcwd", here))
    {
        errno = g_errno;
        return NULL;
    }
    return REAL(getcwd)(buffer, size);
}

DIR* opendir(const char* name)
{
    if (FailsAt("opendir", AT_FDCWD, name))
    {
        errno = g_errno;
        return NULL;
    }
    return REAL(opendir)(name);
}

struct dirent* readdir(DIR* folder)
{
    if (FailsOn("readdir", dirfd(folder)))
    {
        errno = g_errno;
        return NULL;
    }
    return REAL(readdir)(folder);
}
