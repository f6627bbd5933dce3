// A whole folder tree as it stands on disk: every entry's kind, bytes (or their hash, for big
// files), link target, permission bits and modification time. Read with the platform's own calls
// relative to open folders, so trees deeper than the path limit are read too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace reliability
{

namespace fs = std::filesystem;

enum class Kind
{
    File,
    Folder,
    Link,
    Fifo,
    Other,
};

struct Entry
{
    Kind kind = Kind::Other;
    uint64_t size = 0;
    uint64_t hash = 0;      // of the bytes, for files
    bool hasBytes = false;  // bytes are kept for files up to kKeptBytes
    std::string bytes;      // the file's bytes, when kept
    std::string target;     // a link's target
    unsigned mode = 0;      // permission bits (on Windows 0555 for read-only, else 0755)
    int64_t modifiedNs = 0; // modification time
    int64_t inode = 0;      // POSIX: the inode number, 0 elsewhere
};

// Relative paths with '/' as separator (UTF-8; on POSIX the name's bytes as they are) to their
// entries. Folders are keys too. The root itself is not in it.
using Tree = std::map<std::string, Entry>;

constexpr uint64_t kKeptBytes = 8u << 20;

uint64_t HashBytes(const std::string& bytes);

// Reads the tree below `root`. Unreadable files and folders are recorded with what could be
// read (kind, mode), and `unreadable` counts them.
Tree Snapshot(const fs::path& root, int* unreadable = nullptr);

// A readable account of the differences, empty when the two trees are the same. With
// `compareTimes`, a file's modification time counts as part of it.
std::string Differences(const Tree& expected, const Tree& actual, bool compareTimes);

const char* KindName(Kind kind);

// The bytes of a path in a tree: as kept, or an empty string.
std::string Shown(const std::string& bytes, size_t limit = 120);

} // namespace reliability
