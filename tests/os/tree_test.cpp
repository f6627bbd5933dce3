// What copying a tree needs of the file-system layer, on real files: listing with types,
// copies of files and links with their metadata, folder metadata, removing a tree (read-only
// entries and links included, never what a link points to), flushing, comparing entries and
// random bytes.

#include "os_fixture.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <map>
#include <set>

using namespace os_testing;

namespace
{

// A one-character string, so that the tests can join paths with + in the same way on both
// platforms.
const CString kSep(os::Separator(), 1);

// Bytes that show a copy is exact: every byte value, both line ends, a NUL, CTRL+Z.
std::string AwkwardBytes(size_t repeat = 1)
{
    using namespace std::string_literals;
    std::string bytes;
    for (size_t r = 0; r < repeat; ++r)
    {
        // The s suffix keeps the NUL and what follows it, where a plain C string would end. One
        // repeat is these 14 bytes plus the 256 below, 270 in all, so 5000 repeats make 1,350,000
        // bytes.
        bytes += "line\r\nline\n\x1a\0 "s;
        for (int i = 0; i < 256; ++i)
        {
            bytes.push_back(static_cast<char>(i));
        }
    }
    return bytes;
}

// Keys the listing by UTF-8 name, so that the order in which the system returns entries does not
// matter to a comparison. A failed listing is recorded and the map still returned, since EXPECT
// does not stop the test.
std::map<std::string, os::EntryType> TypedListing(const CString& folder)
{
    std::vector<os::TypedEntry> entries;
    EXPECT_TRUE(os::ListFolder(folder, entries));
    std::map<std::string, os::EntryType> byName;
    for (const os::TypedEntry& entry : entries)
    {
        // emplace refuses a key it already holds, so an entry listed twice fails here instead of
        // vanishing into the map.
        EXPECT_TRUE(byName.emplace(Utf8(entry.name), entry.type).second);
    }
    return byName;
}

// The metadata a copy keeps, as the system reports it.
struct Metadata
{
    unsigned mode = 0;      // POSIX permission bits; on Windows the kept attribute bits
    long long modified = 0; // nanoseconds (POSIX) or 100-nanosecond units (Windows)
    long long accessed = 0; //
    long long created = 0;  // Windows only
    // Compares all four fields. On POSIX `created` stays 0 on both sides and so never makes a
    // difference.
    bool operator==(const Metadata&) const = default;
};

#if defined(_WIN32)

// The cast comes before the shift because shifting a 32-bit DWORD by 32 is undefined. High 1 and
// low 5 give 4294967296 + 5 = 4294967301.
long long Ticks(const FILETIME& time)
{
    return (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The inverse of Ticks: the cast to DWORD keeps the low 32 bits, the shift brings down the high
// ones.
FILETIME Time(long long ticks)
{
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

// Bits outside this mask, such as the one that marks a folder, are dropped before two entries are
// compared.
constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                        FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

Metadata MetadataOf(const CString& name)
{
    Metadata metadata;
    // Backup semantics are what lets CreateFileW open a folder. The reparse-point flag opens a
    // link itself, so the metadata is the link's own and not its target's.
    HANDLE handle =
        ::CreateFileW(name.Wide(), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // Zeroed first, so that a failed call leaves zeros in the result and not stack garbage; the
    // test goes on after the EXPECT.
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(::GetFileInformationByHandle(handle, &info)) << Utf8(name);
    ::CloseHandle(handle);
    metadata.mode = info.dwFileAttributes & kKept;
    metadata.modified = Ticks(info.ftLastWriteTime);
    metadata.accessed = Ticks(info.ftLastAccessTime);
    metadata.created = Ticks(info.ftCreationTime);
    return metadata;
}

// Gives an entry old times, distinct from one another, and the attributes (`mode`).
void SetMetadata(const CString& name, unsigned mode)
{
    HANDLE handle = ::CreateFileW(name.Wide(), FILE_WRITE_ATTRIBUTES, 7, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // The three times lie 10 seconds apart (100,000,000 units of 100 nanoseconds), so a copy that
    // swapped two of them would show.
    const FILETIME created = Time(130000000000000000ll);
    const FILETIME accessed = Time(130000000100000000ll);
    const FILETIME written = Time(130000000200000000ll);
    EXPECT_TRUE(::SetFileTime(handle, &created, &accessed, &written));
    ::CloseHandle(handle);
    // FILE_ATTRIBUTE_NORMAL is how Windows spells "no other attribute", so a mode of 0 is passed
    // on as that.
    EXPECT_TRUE(::SetFileAttributesW(name.Wide(), mode != 0 ? mode : FILE_ATTRIBUTE_NORMAL));
}

constexpr unsigned kFileMode = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
constexpr unsigned kFolderMode = FILE_ATTRIBUTE_HIDDEN;

// Success is judged by what now stands under the name, not by the result of the create call.
bool MakeLink(const CString& target, const CString& name, bool folder)
{
    ::CreateSymbolicLinkW(name.Wide(), target.Wide(), (folder ? 1 : 0) | 2);
    const DWORD attributes = Attributes(name);
    // INVALID_FILE_ATTRIBUTES has every bit set and would pass the reparse-point test, so it has
    // to be ruled out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Windows refuses to delete a read-only file, so tests that set the attribute call this when they
// are done.
void MakeRemovable(const CString& name)
{
    SetAttributes(name, FILE_ATTRIBUTE_NORMAL);
}

#else

Metadata MetadataOf(const CString& name)
{
    struct stat status;
    // lstat, unlike stat, describes a link itself, which the link tests depend on.
    EXPECT_EQ(::lstat(name.ToUtf8().c_str(), &status), 0) << Utf8(name);
    Metadata metadata;
    // Keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the file type
    // that st_mode also carries.
    metadata.mode = status.st_mode & 07777;
    // The long long factor makes the product 64 bits wide. 1300000000 s and 987654321 ns become
    // 1300000000987654321, well within range.
    metadata.modified = status.st_mtim.tv_sec * 1000000000ll + status.st_mtim.tv_nsec;
    metadata.accessed = status.st_atim.tv_sec * 1000000000ll + status.st_atim.tv_nsec;
    return metadata;
}

void SetMetadata(const CString& name, unsigned mode)
{
    // utimensat takes the access time first, then the modification time. The nanoseconds use all
    // nine digits, so a copy that kept only microseconds (987654000) would be caught.
    const struct timespec times[2] = {{1400000000, 123456789}, {1300000000, 987654321}};
    EXPECT_EQ(::utimensat(AT_FDCWD, name.ToUtf8().c_str(), times, 0), 0);
    EXPECT_EQ(::chmod(name.ToUtf8().c_str(), mode), 0);
}

// With the common umask of 022 a new file gets 0644 and a new folder 0755, so these modes show
// that the source's own were carried over.
constexpr unsigned kFileMode = 0640;
constexpr unsigned kFolderMode = 0750;

// The last parameter goes unused because a POSIX link does not record whether it leads to a
// folder. The target is stored as plain text and need not exist; a name already taken gives false.
bool MakeLink(const CString& target, const CString& name, bool)
{
    return ::symlink(target.ToUtf8().c_str(), name.ToUtf8().c_str()) == 0;
}

void MakeRemovable(const CString& name)
{
    ::chmod(name.ToUtf8().c_str(), 0755);
}

std::string LinkTarget(const CString& name)
{
    char buffer[4096];
    // readlink writes no terminating NUL, so the string below is built from the returned length.
    const ssize_t length = ::readlink(name.ToUtf8().c_str(), buffer, sizeof buffer);
    return length < 0 ? std::string("<not a link>") : std::string(buffer, length);
}

#endif

class Tree : public InTempFolder
{
};

} // namespace

// ListFolder and GetEntryType are held against the same map, so the two have to agree on the type
// of an entry.
TEST_F(Tree, ListingTellsEveryType)
{
    MakeFolder(u"Sub");
    Put(u"Main.cpp", "x");
    Put(u"Ελληνικά.h", "");
#if !defined(_WIN32)
    MakeFolder(u"ReadOnly");
    ASSERT_EQ(::chmod("ReadOnly", 0555), 0);
    ASSERT_EQ(::symlink("Sub", "ToSub"), 0);
    ASSERT_EQ(::symlink("Nowhere", "Dangling"), 0);
    ASSERT_EQ(::mkfifo("Pipe", 0644), 0);
#endif
    const auto listed = TypedListing(u".");
    std::map<std::string, os::EntryType> expected = {{"Sub", os::EntryType::Folder},
                                                     {"Main.cpp", os::EntryType::File},
                                                     {"Ελληνικά.h", os::EntryType::File}};
#if !defined(_WIN32)
    // A folder is a folder whatever its permissions; a link is never looked through.
    expected.insert({{"ReadOnly", os::EntryType::Folder},
                     {"ToSub", os::EntryType::Link},
                     {"Dangling", os::EntryType::Link},
                     {"Pipe", os::EntryType::Special}});
#endif
    // Comparing whole maps also catches entries too many, such as "." and "..".
    EXPECT_EQ(listed, expected);
    for (const auto& [name, type] : expected)
    {
        // Preset to Special so that a call which succeeds without setting it fails for files,
        // folders and links.
        os::EntryType got = os::EntryType::Special;
        EXPECT_TRUE(os::GetEntryType(CString::FromUtf8(name), got)) << name;
        EXPECT_EQ(got, type) << name;
        EXPECT_TRUE(os::GetEntryType(m_temp.PathString() + kSep + CString::FromUtf8(name), got));
    }
    os::EntryType ignored;
    // A missing name and an empty one are failures, not a type of their own.
    EXPECT_FALSE(os::GetEntryType(u"Missing", ignored));
    EXPECT_FALSE(os::GetEntryType(u"", ignored));
    std::vector<os::TypedEntry> none;
    EXPECT_FALSE(os::ListFolder(u"Missing", none));
    EXPECT_FALSE(os::ListFolder(u"Main.cpp", none));
    // An empty folder is a success with no entries, which keeps it apart from the failures above.
    MakeFolder(u"Empty");
    EXPECT_TRUE(TypedListing(u"Empty").empty());
}

TEST_F(Tree, FileCopiesKeepBytesPermissionsAndTimes)
{
    const struct
    {
        const char16_t* name;
        std::string bytes;
    } files[] = {
        {u"Main.cpp", AwkwardBytes()},
        {u"empty.txt", ""},
        {u"Проект.rc", AwkwardBytes(5000)}, // more than one buffer's worth
    };
    MakeFolder(u"Copy");
    for (const auto& file : files)
    {
        SCOPED_TRACE(Utf8(file.name));
        Put(file.name, file.bytes);
        // Set after the contents are written, because writing would move the modification time on.
        SetMetadata(file.name, kFileMode);
        const CString target = CString(u"Copy") + kSep + file.name;
        ASSERT_TRUE(os::CopyRegularFile(file.name, target));
        EXPECT_EQ(Get(target), file.bytes);
        EXPECT_EQ(MetadataOf(target).mode, MetadataOf(file.name).mode);
        // The access time is not compared, since reading a file may itself change it.
        EXPECT_EQ(MetadataOf(target).modified, MetadataOf(file.name).modified);
#if defined(_WIN32)
        EXPECT_EQ(MetadataOf(target).created, MetadataOf(file.name).created);
#endif
        MakeRemovable(file.name);
        MakeRemovable(target);
    }
}

// Each refused copy is followed up where it could have done harm: the old contents are still
// there, and no half-made target is left behind.
TEST_F(Tree, FileCopiesNeverReplaceNorFollow)
{
    Put(u"Main.cpp", "new");
    Put(u"Taken.cpp", "old");
    MakeFolder(u"Sub");
    EXPECT_FALSE(os::CopyRegularFile(u"Main.cpp", u"Taken.cpp"));
    EXPECT_EQ(Get(u"Taken.cpp"), "old");
    EXPECT_FALSE(os::CopyRegularFile(u"Main.cpp", u"Sub"));
    EXPECT_FALSE(os::CopyRegularFile(u"Sub", u"SubCopy"));
    EXPECT_FALSE(os::CopyRegularFile(u"Missing.cpp", u"MissingCopy.cpp"));
    // The target's parent folder does not exist, and the copy must fail rather than create it.
    EXPECT_FALSE(os::CopyRegularFile(u"Main.cpp", CString(u"Missing") + kSep + u"Main.cpp"));
    EXPECT_FALSE(Exists(u"SubCopy"));
    EXPECT_FALSE(Exists(u"MissingCopy.cpp"));
    if (MakeLink(u"Main.cpp", u"Link.cpp", false))
    {
        EXPECT_FALSE(os::CopyRegularFile(u"Link.cpp", u"LinkCopy.cpp"));
        EXPECT_FALSE(Exists(u"LinkCopy.cpp"));
    }
#if !defined(_WIN32)
    // Opening a pipe for reading normally waits for a writer, and none comes here, so a copy that
    // simply opened its source would hang the test.
    ASSERT_EQ(::mkfifo("Pipe", 0644), 0);
    EXPECT_FALSE(os::CopyRegularFile(u"Pipe", u"PipeCopy")); // and does not block
    // A file the user may not read.
    if (::geteuid() != 0)
    {
        // Root may read a file whatever its mode, so the refusal can be tested only as another
        // user.
        Put(u"Secret.cpp", "x");
        ASSERT_EQ(::chmod("Secret.cpp", 0), 0);
        EXPECT_FALSE(os::CopyRegularFile(u"Secret.cpp", u"SecretCopy.cpp"));
        EXPECT_FALSE(Exists(u"SecretCopy.cpp"));
    }
#endif
}

TEST_F(Tree, LinksAreCopiedAsLinks)
{
    MakeFolder(u"Sub");
    Put(u"Main.cpp", "x");
    MakeFolder(u"Copy");
    const struct
    {
        // The `folder` column matters on Windows, where a link is made either for a file or for a
        // folder.
        const char16_t* name;
        CString target;
        bool folder;
    } links[] = {
        {u"ToMain.cpp", u"Main.cpp", false},
        {u"ToSub", u"Sub", true},
        {u"Absolute", m_temp.PathString() + kSep + u"Main.cpp", false},
        {u"Dangling", u"Nowhere", false},
    };
    for (const auto& link : links)
    {
        SCOPED_TRACE(Utf8(link.name));
        if (!MakeLink(link.target, link.name, link.folder))
        {
            // GTEST_SKIP leaves the whole test, so the checks after the loop are not run either.
            GTEST_SKIP() << "symbolic links cannot be made here";
        }
        const CString copy = CString(u"Copy") + kSep + link.name;
        ASSERT_TRUE(os::CopyLink(link.name, copy));
        os::EntryType type;
        ASSERT_TRUE(os::GetEntryType(copy, type));
        EXPECT_EQ(type, os::EntryType::Link);
#if !defined(_WIN32)
        // The target text must be unchanged even though the link has moved: Copy/ToSub still says
        // "Sub", which does not exist inside Copy.
        EXPECT_EQ(LinkTarget(copy), link.target.ToUtf8());
        EXPECT_EQ(MetadataOf(copy).modified, MetadataOf(link.name).modified);
#endif
        // Never over an entry.
        EXPECT_FALSE(os::CopyLink(link.name, copy));
    }
    EXPECT_FALSE(os::CopyLink(u"Main.cpp", CString(u"Copy") + kSep + u"NotALink"));
    EXPECT_EQ(Get(u"Main.cpp"), "x");
}

TEST_F(Tree, FolderMetadataGoesOverOnceTheContentsAreIn)
{
    MakeFolder(u"Source");
    SetMetadata(u"Source", kFolderMode);
    ASSERT_TRUE(os::CreateFolder(u"Target"));
    EXPECT_FALSE(os::CreateFolder(u"Target")); // never over an entry
    Put(u"Main.cpp", "x");
    EXPECT_FALSE(os::CreateFolder(u"Main.cpp"));
    // Adding an entry changes the folder's modification time, so the metadata can only be copied
    // after this; in the other order the comparison below would fail.
    Put(CString(u"Target") + kSep + u"inside.txt", "x");
    ASSERT_TRUE(os::CopyFolderMetadata(u"Source", u"Target"));
    EXPECT_EQ(MetadataOf(u"Target"), MetadataOf(u"Source"));
    EXPECT_FALSE(os::CopyFolderMetadata(u"Main.cpp", u"Target"));
    EXPECT_FALSE(os::CopyFolderMetadata(u"Missing", u"Target"));
    MakeRemovable(u"Source");
    MakeRemovable(u"Target");
}

TEST_F(Tree, RemovingATreeTakesEverythingButNeverWhatALinkPointsTo)
{
    // Outside the tree: what its links point to.
    MakeFolder(u"Outside");
    Put(CString(u"Outside") + kSep + u"keep.txt", "keep");
    const CString outside = m_temp.PathString() + kSep + u"Outside";
    const CString top = CString(u"Tree");
    const CString deep = top + kSep + u"a" + kSep + u"b";
    // The folders Tree, a and b are not made beforehand; the test relies on Put to create them.
    Put(deep + kSep + u"file.cpp", "x");
    Put(top + kSep + u"Ελληνικά.h", "x");
    Put(top + kSep + u"read-only.txt", "x");
    SetMetadata(top + kSep + u"read-only.txt", kFileMode);
    // The targets are absolute, so the links lead to Outside from any depth. The second link is
    // tried only if the first could be made.
    const bool links = MakeLink(outside, top + kSep + u"ToOutside", true) &&
                       MakeLink(outside + kSep + u"keep.txt", deep + kSep + u"ToKeep.txt", false);
    MakeLink(u"Nowhere", top + kSep + u"Dangling", false);
#if defined(_WIN32)
    SetAttributes(top + kSep + u"a", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
#else
    // For a user other than root, b can be neither listed nor entered and a does not let b be
    // taken out, so RemoveTree has to lift the permissions on its way down.
    ASSERT_EQ(::chmod((top + kSep + u"a" + kSep + u"b").ToUtf8().c_str(), 0), 0);
    ASSERT_EQ(::chmod((top + kSep + u"a").ToUtf8().c_str(), 0555), 0);
#endif
    ASSERT_TRUE(os::RemoveTree(top));
    EXPECT_FALSE(Exists(top));
    // The kept file shows that ToOutside was removed as a link and not entered.
    EXPECT_EQ(Get(CString(u"Outside") + kSep + u"keep.txt"), "keep");
    EXPECT_TRUE(Exists(u"Outside"));
    (void)links;

    // Only a folder is removed this way: not a file, not a link to a folder.
    Put(u"Main.cpp", "x");
    EXPECT_FALSE(os::RemoveTree(u"Main.cpp"));
    EXPECT_FALSE(os::RemoveTree(u"Missing"));
    if (MakeLink(outside, u"LinkToOutside", true))
    {
        EXPECT_FALSE(os::RemoveTree(u"LinkToOutside"));
        EXPECT_EQ(Get(CString(u"Outside") + kSep + u"keep.txt"), "keep");
    }
    EXPECT_TRUE(Exists(u"Main.cpp"));
}

TEST_F(Tree, FlushingAndComparingEntries)
{
    Put(CString(u"Sub") + kSep + u"a.txt", "x");
    MakeFolder(CString(u"Sub") + kSep + u"Inner");
    EXPECT_TRUE(os::FlushTree(u"Sub"));
    EXPECT_TRUE(os::FlushFolder(u"Sub"));
    EXPECT_FALSE(os::FlushTree(u"Missing"));
    EXPECT_FALSE(os::FlushFolder(u"Missing"));

    MakeFolder(u"Other");
    const CString full = m_temp.PathString() + kSep + u"Sub";
    const struct
    {
        CString a;
        CString b;
        bool same;
    } pairs[] = {
        {u"Sub", full, true},
        {full + kSep, u"Sub", true},
        {CString(u"Sub") + kSep + u"Inner" + kSep + u"..", u"Sub", true},
        {u"Sub", u"Other", false},
        {CString(u"Sub") + kSep + u"a.txt", CString(u"Sub") + kSep + u"a.txt", true},
#if defined(_WIN32)
        {u"SUB", full, true}, // as the system compares names
#endif
    };
    for (const auto& pair : pairs)
    {
        // Starts as the wrong answer, so a call that returns true without setting it is caught.
        bool same = !pair.same;
        EXPECT_TRUE(os::SameEntry(pair.a, pair.b, same)) << Utf8(pair.a) << " " << Utf8(pair.b);
        EXPECT_EQ(same, pair.same) << Utf8(pair.a) << " " << Utf8(pair.b);
    }
    if (MakeLink(full, u"ToSub", true))
    {
        bool same = false;
        EXPECT_TRUE(os::SameEntry(u"ToSub", u"Sub", same)); // links are followed
        EXPECT_TRUE(same);
    }
    bool same = false;
    // False here means that the comparison could not be made, not that the entries differ.
    EXPECT_FALSE(os::SameEntry(u"Missing", u"Sub", same));
    EXPECT_FALSE(os::SameEntry(u"Sub", u"", same));
}

TEST(RandomBytes, ComeFromTheSystem)
{
    std::set<std::string> draws;
    for (int i = 0; i < 8; ++i)
    {
        // Starts as zeros, so a call that reports success but writes nothing is caught below: the
        // set would hold one string, and that string would be all zeros.
        std::string bytes(32, '\0');
        ASSERT_TRUE(os::RandomBytes(bytes.data(), bytes.size()));
        draws.insert(bytes);
    }
    EXPECT_EQ(draws.size(), 8u); // 256 random bits never repeat
    EXPECT_EQ(draws.count(std::string(32, '\0')), 0u);
    // Asking for no bytes succeeds, even with a null pointer.
    EXPECT_TRUE(os::RandomBytes(nullptr, 0));
}
