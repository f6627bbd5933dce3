// Test fixtures on real files: a temporary folder that removes itself, and whole-file helpers.
#pragma once

#include "strings/cstring.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace testing_support
{

namespace fs = std::filesystem;

CString ToCString(const fs::path& path);
fs::path ToPath(const CString& path);
// A path in UTF-8, as the command line takes and prints it.
inline std::string Utf8(const fs::path& path)
{
    return ToCString(path).ToUtf8();
}

// The separator the system's paths are printed with.
#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// A fresh, empty folder under the system's temporary folder, removed with its contents when the
// object goes out of scope (permissions are restored first so nothing is left behind).
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& Path() const { return m_path; }
    // The folder's path as the engine spells paths (CString).
    CString PathString() const { return ToCString(m_path); }
    fs::path operator/(const fs::path& relative) const { return m_path / relative; }

private:
    fs::path m_path;
};

// Writes `bytes` to `path` exactly (binary), creating missing parent folders.
void WriteFileBytes(const fs::path& path, const std::string& bytes);
// The file's bytes exactly (binary); an empty string when it cannot be read.
std::string ReadFileBytes(const fs::path& path);

// A file's bytes in UTF-16 LE with its signature, as Visual Studio saves a resource script and
// resource.h; the second from UTF-8 text.
std::string Utf16Le(std::u16string_view text);
std::string Utf16Le(std::string_view utf8);

// Sorted list of every entry below `root`, as relative generic paths ("a/b.txt"), folders
// marked with a trailing '/'. Useful to compare whole trees.
std::string ListTree(const fs::path& root);

// Every entry below `root`, by its path relative to it (UTF-8, '/' between names): a folder as
// "<folder>", a link as "<link>" (never followed), a file as its bytes, anything else as
// "<other>".
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot SnapshotTree(const fs::path& root);

} // namespace testing_support
