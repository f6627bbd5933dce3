/*
 * Records a folder tree as entries keyed by relative path and describes how two such records
 * differ. Snapshot opens the root and Walk goes down from there, filling one Tree and one count of
 * failures shared by all levels. File data passes through Content, which hashes all of it and
 * keeps the bytes of small files for the report. Links are recorded and not entered. Differences
 * works on two finished trees and does not touch the disk.
 */
#include "tests/reliability/tree_snapshot.h"

#include "strings/cstring.h"

#include <set>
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

// Uses the same start value and multiplier as Content, so a string and a file with the same bytes
// get the same hash; a change to one must be made in the other.
uint64_t HashBytes(const std::string& bytes)
{
    uint64_t hash = 1469598103934665603ull; // FNV-1a
    for (char ch : bytes)
    {
        // Without the cast a byte above 0x7F could be sign-extended and flip the upper 56 bits as
        // well.
        hash ^= static_cast<unsigned char>(ch);
        hash *= 1099511628211ull;
    }
    return hash;
}

namespace
{

// Takes in a file's bytes piece by piece: the hash of all of them, the bytes while few enough.
struct Content
{
    uint64_t hash = 1469598103934665603ull;
    uint64_t size = 0;
    std::string bytes;
    bool kept = true;

    void Add(const char* data, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            hash ^= static_cast<unsigned char>(data[i]);
            hash *= 1099511628211ull;
        }
        size += count;
        // size already includes this piece, so a file of exactly kKeptBytes is kept and one byte
        // more drops everything. The bytes are thus either the whole file or empty, not a cut-off
        // beginning.
        if (kept && size <= kKeptBytes)
        {
            bytes.append(data, count);
        }
        else
        {
            kept = false;
            bytes.clear();
        }
    }
    // Moves the bytes out, so it must be the last call on the object. If nothing was added, the
    // entry has size 0, the start hash and hasBytes set.
    void Into(Entry& entry)
    {
        entry.size = size;
        entry.hash = hash;
        entry.hasBytes = kept;
        entry.bytes = std::move(bytes);
    }
};

// One buffer for every read, so that reading many small files costs no allocations.
std::vector<char>& ReadBuffer()
{
    // Holds 1 MiB (1 << 20 bytes) and is shared by all levels of Walk. That works because its
    // contents are used up inside one file's read loop, which does not recurse; two snapshots at
    // once would overwrite each other's data.
    static std::vector<char> buffer(1 << 20);
    return buffer;
}

#if defined(_WIN32)

std::string Utf8(const wchar_t* name)
{
    return CString(name).ToUtf8();
}

// The folder comes with the long-path prefix. The key prefix is empty at the root and ends in a
// slash below it, so keys read like a/b/c.txt on both platforms.
void Walk(const std::wstring& folder, const std::string& prefix, Tree& tree, int& unreadable)
{
    WIN32_FIND_DATAW data{};
    HANDLE search = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
    {
        ++unreadable;
        return;
    }
    // The search is closed before any subfolder is entered, so one search handle is open at a
    // time.
    std::vector<WIN32_FIND_DATAW> found;
    do
    {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
        {
            found.push_back(data);
        }
    } while (::FindNextFileW(search, &data));
    ::FindClose(search);

    for (const WIN32_FIND_DATAW& item : found)
    {
        const std::wstring path = folder + L"\\" + item.cFileName;
        const std::string key = prefix + Utf8(item.cFileName);
        Entry entry;
        // Only the read-only attribute is known here, so it is mapped to two fixed modes.
        entry.mode = (item.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0555 : 0755;
        entry.modifiedNs = ((static_cast<int64_t>(item.ftLastWriteTime.dwHighDateTime) << 32) |
                            item.ftLastWriteTime.dwLowDateTime) *
                           100;
        // Tested before the folder attribute because a junction or folder link carries both;
        // entering it could lead out of the tree or round in a circle.
        if (item.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        {
            entry.kind = Kind::Link;
        }
        else if (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            entry.kind = Kind::Folder;
            Walk(path, key + "/", tree, unreadable);
        }
        else
        {
            entry.kind = Kind::File;
            // Allowing all sharing lets a file be read while another program has it open for
            // writing. If that program opened it without sharing, the open fails and is counted.
            HANDLE file = ::CreateFileW(
                path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            Content content;
            if (file == INVALID_HANDLE_VALUE)
            {
                ++unreadable;
            }
            else
            {
                std::vector<char>& buffer = ReadBuffer();
                DWORD read = 0;
                while (::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read,
                                  nullptr) &&
                       read > 0)
                {
                    content.Add(buffer.data(), read);
                }
                ::CloseHandle(file);
            }
            content.Into(entry);
        }
        // Stored even if the content could not be read, so that the file is not reported as
        // missing; the failure count tells it from an empty file.
        tree[key] = std::move(entry);
    }
}

#else

// The caller keeps ownership of folderFd. It stays open throughout because the names below are
// resolved against it, which avoids long paths.
void Walk(int folderFd, const std::string& prefix, Tree& tree, int& unreadable)
{
    // closedir will close the descriptor handed to fdopendir, so a duplicate is given. If
    // fdopendir fails, the duplicate is still open and is closed here.
    const int listFd = ::dup(folderFd);
    DIR* folder = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (folder == nullptr)
    {
        if (listFd >= 0)
        {
            ::close(listFd);
        }
        ++unreadable;
        return;
    }
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(folder))
    {
        const std::string name = item->d_name;
        if (name != "." && name != "..")
        {
            names.push_back(name);
        }
    }
    ::closedir(folder);

    for (const std::string& name : names)
    {
        struct stat status;
        // An entry that has gone since the listing is counted and left out of the tree.
        if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        {
            ++unreadable;
            continue;
        }
        const std::string key = prefix + name;
        Entry entry;
        // Keeps the permission, set-id and sticky bits and drops the file type.
        entry.mode = status.st_mode & 07777;
        entry.modifiedNs =
            static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        entry.inode = static_cast<int64_t>(status.st_ino);
        if (S_ISLNK(status.st_mode))
        {
            entry.kind = Kind::Link;
            // Some file systems report a link's size as 0, hence the spare 256 bytes. readlinkat
            // adds no terminator, so the returned length is used.
            std::vector<char> target(static_cast<size_t>(status.st_size) + 256);
            const ssize_t length =
                ::readlinkat(folderFd, name.c_str(), target.data(), target.size());
            if (length >= 0)
            {
                entry.target.assign(target.data(), static_cast<size_t>(length));
            }
        }
        else if (S_ISDIR(status.st_mode))
        {
            entry.kind = Kind::Folder;
            const int fd =
                ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
            {
                ++unreadable;
            }
            else
            {
                Walk(fd, key + "/", tree, unreadable);
                ::close(fd);
            }
        }
        else if (S_ISFIFO(status.st_mode))
        {
            // Not opened, since opening a fifo for reading would wait for a writer.
            entry.kind = Kind::Fifo;
        }
        else if (S_ISREG(status.st_mode))
        {
            entry.kind = Kind::File;
            // O_NONBLOCK guards against the same wait if the name has become a fifo since fstatat.
            const int fd =
                ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            Content content;
            if (fd < 0)
            {
                ++unreadable;
            }
            else
            {
                std::vector<char>& buffer = ReadBuffer();
                ssize_t count;
                while ((count = ::read(fd, buffer.data(), buffer.size())) > 0)
                {
                    content.Add(buffer.data(), static_cast<size_t>(count));
                }
                ::close(fd);
            }
            content.Into(entry);
        }
        tree[key] = std::move(entry);
    }
}

#endif

} // namespace

// A root that cannot be opened gives an empty tree and a count of one. Pass null when the count is
// not wanted.
Tree Snapshot(const fs::path& root, int* unreadable)
{
    Tree tree;
    int failures = 0;
#if defined(_WIN32)
    std::wstring path = root.wstring();
    // The prefix turns off path clean-up, so the root must be absolute and use backslashes.
    if (path.rfind(L"\\\\?\\", 0) != 0)
    {
        path = L"\\\\?\\" + path;
    }
    Walk(path, "", tree, failures);
#else
    // Opened without O_NOFOLLOW, so a root that is itself a link is followed.
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
    {
        ++failures;
    }
    else
    {
        Walk(fd, "", tree, failures);
        ::close(fd);
    }
#endif
    if (unreadable)
    {
        *unreadable = failures;
    }
    return tree;
}

const char* KindName(Kind kind)
{
    switch (kind)
    {
    case Kind::File:
        return "file";
    case Kind::Folder:
        return "folder";
    case Kind::Link:
        return "link";
    case Kind::Fifo:
        return "fifo";
    default:
        return "other";
    }
}

// Quotes and backslashes are escaped along with unprintable bytes, so the text stays unambiguous:
// a, a quote and a line feed appear as "a\x22\x0A". The limit counts input bytes, not characters
// written.
std::string Shown(const std::string& bytes, size_t limit)
{
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size() && i < limit; ++i)
    {
        const unsigned char ch = static_cast<unsigned char>(bytes[i]);
        if (ch >= 0x20 && ch < 0x7F && ch != '"' && ch != '\\')
        {
            out += static_cast<char>(ch);
        }
        else
        {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", ch);
            out += code;
        }
    }
    if (bytes.size() > limit)
    {
        out += "...";
    }
    return out + "\"";
}

// Returns an empty string when nothing differs. Lines come in key order, and one file may give
// several, for content, permissions and time.
std::string Differences(const Tree& expected, const Tree& actual, bool compareTimes)
{
    std::ostringstream out;
    int shown = 0;
    auto note = [&](const std::string& line) {
        // Counts past 40 but writes only the first 40, so 45 differences end with a line saying 5
        // more.
        if (++shown <= 40)
        {
            out << line << '\n';
        }
    };
    // The union of both key sets lets one sorted pass find missing and unexpected entries alike.
    std::set<std::string> keys;
    for (const auto& [key, entry] : expected)
    {
        keys.insert(key);
    }
    for (const auto& [key, entry] : actual)
    {
        keys.insert(key);
    }
    for (const std::string& key : keys)
    {
        const auto want = expected.find(key);
        const auto got = actual.find(key);
        if (got == actual.end())
        {
            note("missing: " + key + " (" + KindName(want->second.kind) + ")");
            continue;
        }
        if (want == expected.end())
        {
            note("unexpected: " + key + " (" + KindName(got->second.kind) + ")");
            continue;
        }
        const Entry& w = want->second;
        const Entry& g = got->second;
        // Entries of different kinds have nothing else worth comparing.
        if (w.kind != g.kind)
        {
            note("kind of " + key + ": " + KindName(g.kind) + ", expected " + KindName(w.kind));
            continue;
        }
        if (w.kind == Kind::File && (w.size != g.size || w.hash != g.hash))
        {
            std::string line = "content of " + key + ": " + std::to_string(g.size) +
                               " bytes, expected " + std::to_string(w.size);
            // Shown only if both sides hold the whole content; otherwise the line gives the sizes
            // alone, which may be equal when just the hashes differ.
            if (w.hasBytes && g.hasBytes)
            {
                line += "\n    got      " + Shown(g.bytes) + "\n    expected " + Shown(w.bytes);
            }
            note(line);
        }
        if (w.kind == Kind::Link && w.target != g.target)
        {
            note("target of " + key + ": " + g.target + ", expected " + w.target);
        }
        // A link's own mode is left out, as it generally does not govern access.
        if (w.kind != Kind::Link && w.mode != g.mode)
        {
            char line[64];
            std::snprintf(line, sizeof line, ": mode %04o, expected %04o", g.mode, w.mode);
            note("permissions of " + key + line);
        }
        // Folders are left out because creating or removing an entry inside one changes its time.
        if (compareTimes && w.kind == Kind::File && w.modifiedNs != g.modifiedNs)
        {
            note("modification time of " + key + " changed: the file was written");
        }
    }
    if (shown > 40)
    {
        out << "... and " << (shown - 40) << " more differences\n";
    }
    return out.str();
}

} // namespace reliability
