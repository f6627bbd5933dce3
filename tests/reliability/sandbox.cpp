/*
 * Creates a uniquely named folder for one test case, and builds, hands over and deletes trees
 * whose paths may be longer than the system allows. The constructor points an environment variable
 * at a sibling folder, which programs started afterwards inherit; the destructor sets the variable
 * back and then deletes both folders. The tree helpers get past the path limit through prefixed
 * paths on Windows, and on POSIX through open folders and one name at a time. The variable belongs
 * to the whole process, so sandboxes that overlap in one process must end in reverse order of
 * their creation.
 */
#include "tests/reliability/sandbox.h"

#include "strings/cstring.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace reliability
{

namespace
{

// Two random numbers in hex, joined without padding, so the length varies: 0x1f and 0xa0 give
// "quorvel-rel-1fa0".
std::string UniqueName()
{
    std::random_device device;
    std::ostringstream name;
    name << "quorvel-rel-" << std::hex << device() << device();
    return name.str();
}

#if defined(_WIN32)

// The prefix lifts the MAX_PATH limit but also turns off the system's own path parsing: slashes
// are no longer converted and relative parts no longer resolved. So slashes are turned here, and
// the path must be absolute: "C:/a/b" becomes "\\?\C:\a\b".
std::wstring Long(const fs::path& path)
{
    std::wstring text = path.wstring();
    for (wchar_t& ch : text)
    {
        if (ch == L'/')
        {
            ch = L'\\';
        }
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test; a
    // path that already has the prefix does not get it twice.
    return text.rfind(L"\\\\?\\", 0) == 0 ? text : L"\\\\?\\" + text;
}

void RemoveLong(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        return;
    }
    // Windows refuses to delete a read-only file, so the attribute goes first.
    if (attributes & FILE_ATTRIBUTE_READONLY)
    {
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    // A folder that is a reparse point (a junction or link) is not entered: only the link is
    // removed below, and what it points to stays.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    {
        WIN32_FIND_DATAW data{};
        HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &data);
        if (search != INVALID_HANDLE_VALUE)
        {
            // All names are gathered and the search is closed before anything is deleted, since an
            // open search handle would keep the folder itself from being removed.
            std::vector<std::wstring> names;
            do
            {
                const std::wstring name = data.cFileName;
                if (name != L"." && name != L"..")
                {
                    names.push_back(name);
                }
            } while (::FindNextFileW(search, &data));
            ::FindClose(search);
            for (const std::wstring& name : names)
            {
                RemoveLong(path + L"\\" + name);
            }
        }
        ::RemoveDirectoryW(path.c_str());
    }
    else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    {
        ::RemoveDirectoryW(path.c_str());
    }
    else
    {
        ::DeleteFileW(path.c_str());
    }
}

#else

// The names in an open folder, without "." and "..", read whole before any is touched.
std::vector<std::string> ChildNames(int fd)
{
    std::vector<std::string> names;
    // closedir also closes the descriptor it was given, so it gets a duplicate and the caller's
    // stays open for the calls that follow. Both share one read position, so a second listing of
    // the same descriptor would start where the first ended.
    if (DIR* folder = ::fdopendir(::dup(fd)))
    {
        while (const dirent* entry = ::readdir(folder))
        {
            const std::string child = entry->d_name;
            if (child != "." && child != "..")
            {
                names.push_back(child);
            }
        }
        ::closedir(folder);
    }
    return names;
}

// Each level is reached through its parent's descriptor and a single name, so the length of the
// full path never matters; one descriptor stays open per level. Failures are passed over, and the
// rest of the tree is still tried.
void RemoveAt(int folderFd, const char* name)
{
    struct stat status;
    if (::fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
    {
        return;
    }
    if (!S_ISDIR(status.st_mode))
    {
        ::unlinkat(folderFd, name, 0);
        return;
    }
    ::fchmodat(folderFd, name, 0700, 0);
    // The mode was set to 0700 just before, so that a folder without read or search permission can
    // be listed and emptied.
    const int fd = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
    {
        for (const std::string& child : ChildNames(fd))
        {
            RemoveAt(fd, child.c_str());
        }
        ::close(fd);
    }
    ::unlinkat(folderFd, name, AT_REMOVEDIR);
}

// Changes the entry first and then what it holds. A symbolic link is changed itself and not
// followed, so nothing outside the tree gets a new owner through it.
void GiveAt(int folderFd, const char* name, uid_t user, gid_t group)
{
    ::fchownat(folderFd, name, user, group, AT_SYMLINK_NOFOLLOW);
    struct stat status;
    if (::fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode))
    {
        return;
    }
    const int fd = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        return;
    }
    for (const std::string& child : ChildNames(fd))
    {
        GiveAt(fd, child.c_str(), user, group);
    }
    ::close(fd);
}

#endif

} // namespace

namespace
{

#if defined(_WIN32)
constexpr const char* kJournalHomeVariable = "LOCALAPPDATA";
#else
constexpr const char* kJournalHomeVariable = "XDG_STATE_HOME";
#endif

void SetVariable(const char* name, const std::string& value)
{
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

} // namespace

Sandbox::Sandbox()
{
    m_path = fs::temp_directory_path() / UniqueName();
    fs::create_directories(m_path);
    // Needs the folder to exist, so it comes after the creation. It resolves links in the
    // temporary folder's own path, so that Path() is the real location.
    m_path = fs::canonical(m_path);
    // For /tmp/quorvel-rel-1fa0 this is /tmp/quorvel-rel-1fa0-journals. Only the name is set here;
    // the folder is not created.
    m_journals = m_path.parent_path() / (m_path.filename().string() + "-journals");
    // The value is copied before SetVariable runs, because changing the environment may invalidate
    // the pointer. The flag tells a variable that was unset from one that was set but empty.
    if (const char* before = std::getenv(kJournalHomeVariable))
    {
        m_hadJournalHome = true;
        m_journalHome = before;
    }
    SetVariable(kJournalHomeVariable, m_journals.string());
}

Sandbox::~Sandbox()
{
    if (m_hadJournalHome)
    {
        SetVariable(kJournalHomeVariable, m_journalHome);
    }
    else
    {
#if defined(_WIN32)
        _putenv_s(kJournalHomeVariable, "");
#else
        ::unsetenv(kJournalHomeVariable);
#endif
    }
    RemoveTree(m_path);
    // The overload with an error code does not throw, which matters in a destructor.
    std::error_code error;
    if (fs::exists(m_journals, error))
    {
        RemoveTree(m_journals);
    }
}

// Takes the name as UTF-8 on every platform. An absolute argument would replace the sandbox path
// instead of extending it.
fs::path Sandbox::operator/(const std::string& relative) const
{
    return m_path / fs::u8path(relative);
}

void RemoveTree(const fs::path& root)
{
#if defined(_WIN32)
    RemoveLong(Long(root));
#else
    RemoveAt(AT_FDCWD, root.c_str());
#endif
}

void PutFile(const fs::path& path, const std::string& bytes)
{
    if (path.has_parent_path())
    {
        fs::create_directories(path.parent_path());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// With depth 2, component "d" and file "f" this makes base/d/f and base/d/d/f. The base must exist
// and must not yet hold the component. After a failure, what was made so far stays for the caller
// to remove.
bool MakeDeepChain(const fs::path& base, const std::string& component, int depth,
                   const std::string& fileName, const std::string& bytes)
{
#if defined(_WIN32)
    std::wstring path = Long(base);
    const std::wstring name = CString::FromUtf8(component).Wide();
    const std::wstring file = CString::FromUtf8(fileName).Wide();
    for (int level = 0; level < depth; ++level)
    {
        path += L"\\" + name;
        if (!::CreateDirectoryW(path.c_str(), nullptr))
        {
            return false;
        }
        HANDLE handle = ::CreateFileW((path + L"\\" + file).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
        {
            return false;
        }
        DWORD written = 0;
        const bool ok = ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()),
                                    &written, nullptr) &&
                        written == bytes.size();
        ::CloseHandle(handle);
        if (!ok)
        {
            return false;
        }
    }
    return true;
#else
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < depth && fd >= 0; ++level)
    {
        if (::mkdirat(fd, component.c_str(), 0755) != 0)
        {
            ::close(fd);
            return false;
        }
        const int next = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        // The parent is closed before the step down, so only one folder descriptor is held however
        // deep the chain gets.
        fd = next;
        if (fd < 0)
        {
            return false;
        }
        const int file =
            ::openat(fd, fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // A short write counts as a failure too, so true means that each file holds all its bytes.
        if (file < 0 ||
            ::write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        {
            if (file >= 0)
            {
                ::close(file);
            }
            ::close(fd);
            return false;
        }
        ::close(file);
    }
    if (fd >= 0)
    {
        ::close(fd);
    }
    // The descriptor is closed by now and only its number is looked at: it is negative when the
    // base could not be opened.
    return fd >= 0;
#endif
}

void GiveTree(const fs::path& root, long long userId, long long groupId)
{
#if defined(_WIN32)
    (void)root, (void)userId, (void)groupId;
#else
    GiveAt(AT_FDCWD, root.c_str(), static_cast<uid_t>(userId), static_cast<gid_t>(groupId));
#endif
}

void SetMode(const fs::path& path, unsigned mode)
{
#if defined(_WIN32)
    // Made absolute first, because a prefixed path is not resolved against the current folder. Of
    // the mode only the write bits count here: 0555 & 0222 is 0 and sets read-only, 0644 & 0222 is
    // 0200 and clears it.
    const std::wstring name = Long(fs::absolute(path));
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
    {
        ::SetFileAttributesW(name.c_str(), (mode & 0222) ? (attributes & ~FILE_ATTRIBUTE_READONLY)
                                                         : (attributes | FILE_ATTRIBUTE_READONLY));
    }
#else
    ::fchmodat(AT_FDCWD, path.c_str(), mode, 0);
#endif
}

bool Privileged()
{
#if defined(_WIN32)
    return false;
#else
    return ::geteuid() == 0;
#endif
}

} // namespace reliability
