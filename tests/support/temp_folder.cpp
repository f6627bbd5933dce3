/*
 * Makes and removes temporary folders for tests, converts paths to and from CString, and reads,
 * writes and lists files whole. A TempFolder creates its folder in the constructor and, in the
 * destructor, first restores the owner's permissions and then deletes the tree. ListTree() and
 * SnapshotTree() both walk a tree without following links, the first for names alone, the second
 * for contents too.
 */
#include "temp_folder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

namespace testing_support
{

namespace
{
std::string UniqueName()
{
    // The counter keeps names apart within one process even if the random part repeats.
    static std::atomic<unsigned> counter{0};
    std::random_device device;
    std::ostringstream name;
    name << "quorvel-test-" << std::hex << device() << '-' << counter++;
    return name.str();
}

// Adds the owner's rights from the top down: a folder is opened only when the iterator moves on,
// after its own permissions were mended. Links are skipped because the change would reach their
// targets, perhaps outside the tree. Each increment sets `ec` anew, so one refused change does not
// end the walk.
void MakeRemovable(const fs::path& root)
{
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    {
        if (!it->is_symlink(ec))
        {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
}
} // namespace

TempFolder::TempFolder()
{
    m_path = fs::temp_directory_path() / UniqueName();
    fs::create_directories(m_path);
    // Resolves links in the temporary folder's own path; the folder must already exist for this.
    m_path = fs::canonical(m_path);
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    MakeRemovable(m_path);
    // The error code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_path, ec);
}

CString ToCString(const fs::path& path)
{
#if defined(_WIN32)
    return CString(path.wstring().c_str());
#else
    return CString::FromUtf8(path.native());
#endif
}

fs::path ToPath(const CString& path)
{
#if defined(_WIN32)
    return fs::path(std::wstring(path.Wide()));
#else
    return fs::path(path.ToUtf8());
#endif
}

void WriteFileBytes(const fs::path& path, const std::string& bytes)
{
    // A bare file name has no parent, and there is no folder to create for it.
    if (path.has_parent_path())
    {
        fs::create_directories(path.parent_path());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ListTree(const fs::path& root)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    {
        const fs::path relative = fs::relative(it->path(), root, ec);
#if defined(_WIN32)
        const std::u8string u8 = relative.generic_u8string();
        std::string name(u8.begin(), u8.end());
#else
        std::string name = relative.generic_string();
#endif
        // A link to a folder gets no '/', which tells it from a real folder.
        if (it->is_directory(ec) && !it->is_symlink(ec))
        {
            name += '/';
        }
        names.push_back(name);
    }
    // Directory order is unspecified, so sorting makes two listings comparable.
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names)
    {
        out += name;
        out += '\n';
    }
    return out;
}

std::string Utf16Le(std::u16string_view text)
{
    // The signature FF FE comes first, then each unit's low byte before its high one: 'A' (0x0041)
    // gives 41 00.
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text)
    {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::string Utf16Le(std::string_view utf8)
{
    return Utf16Le(CString::FromUtf8(utf8).View());
}

TreeSnapshot SnapshotTree(const fs::path& root)
{
    TreeSnapshot tree;
    // Unlike ListTree(), which stops quietly at an error, this iterator throws.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    {
        const std::string name =
            CString(entry.path().lexically_relative(root).generic_u16string()).ToUtf8();
        // Asked first, because the folder and file checks follow a link to its target.
        if (entry.is_symlink())
        {
            tree[name] = "<link>";
        }
        else if (entry.is_directory())
        {
            tree[name] = "<folder>";
        }
        else if (entry.is_regular_file())
        {
            tree[name] = ReadFileBytes(entry.path());
        }
        else
        {
            tree[name] = "<other>";
        }
    }
    return tree;
}

} // namespace testing_support
