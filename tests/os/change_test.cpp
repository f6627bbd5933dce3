// Replacing, removing and renaming entries, on real files: what must change changes, and a
// failure leaves everything exactly as it was.

#include "os_fixture.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace os_testing;

namespace
{

std::string Generic(const fs::path& path)
{
    // The generic form has forward slashes on every platform, which lets the tests spell expected
    // names as Full/x.txt. The UTF-8 string is made of char8_t, hence the copy into a plain
    // string.
    const std::u8string u8 = path.generic_u8string();
    return std::string(u8.begin(), u8.end());
}

// Every entry below `root` with its content; folders are marked as such.
using Snapshot = std::map<std::string, std::string>;
Snapshot Take(const fs::path& root)
{
    Snapshot snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        const std::string name = Generic(fs::relative(entry.path(), root));
        // Folders get a marker instead of content, so an empty folder still shows up in a
        // comparison, and a folder turned into a file does too.
        snapshot[name] = entry.is_directory() ? "<folder>" : ReadFileBytes(entry.path());
    }
    return snapshot;
}

// The snapshot after `from` got the name `to`, contents included.
Snapshot Renamed(const Snapshot& before, const std::string& from, const std::string& to)
{
    Snapshot after;
    for (const auto& [name, content] : before)
    {
        // Matches the entry itself or anything below it. With from "Full" and to "Renamed", "Full"
        // becomes "Renamed" and "Full/x.txt" becomes "Renamed/x.txt"; the added slash keeps a
        // neighbour such as "Fuller" out. Searching with rfind from position 0 tests the beginning
        // of the name only.
        if (name == from || name.rfind(from + "/", 0) == 0)
        {
            after[to + name.substr(from.size())] = content;
        }
        else
        {
            after[name] = content;
        }
    }
    return after;
}

// The replacement as the engine makes it: a temporary file written through the layer.
CString WriteReplacement(const std::string& bytes)
{
    // The caller must use the returned name, which CreateTempFile sets, rather than assume
    // uText.tmp. The checks are EXPECT because an ASSERT cannot be used in a function that returns
    // a value. The file is closed before it is handed on.
    os::File file;
    CString name;
    EXPECT_TRUE(os::CreateTempFile(u"uText.tmp", file, name));
    EXPECT_TRUE(file.Write(bytes.data(), bytes.size()));
    EXPECT_TRUE(file.Close());
    return name;
}

} // namespace

class Replace : public InTempFolder
{
};

TEST_F(Replace, PutsTheNewContentInPlace)
{
    for (const CString& target : {CString(u"Main.cpp"), CString(u"Ελληνικά 日本.h")})
    {
        Put(target, "old content\r\n");
        // Both bystanders have names that a replacement going through a backup file might pick;
        // the snapshot comparison shows whether either was overwritten or removed.
        Put(u"uText.bak", "a bystander");
        Put(target + u".bak", "another bystander");
        const CString replacement = WriteReplacement("new content\r\n");
        // Taken once the replacement exists, then edited by hand into the wanted result: the
        // temporary name disappears and the target has the new content. Everything else, including
        // the files of the first pass, must stay the same.
        Snapshot expected = Take(m_temp.Path());
        expected.erase(Utf8(replacement));
        expected[Utf8(target)] = "new content\r\n";

        ASSERT_TRUE(os::ReplaceFileAtomically(target, replacement)) << Utf8(target);
        EXPECT_EQ(Take(m_temp.Path()), expected) << "the replacement is gone, nothing else moved";
        EXPECT_FALSE(Exists(replacement));
    }
}

// Files written and flushed together, then put in place without another flush each.
TEST_F(Replace, FilesFlushedTogetherThenPutInPlace)
{
    std::vector<os::File> files(3);
    std::vector<CString> names(3);
    for (size_t i = 0; i < files.size(); ++i)
    {
        const std::string target = "File" + std::to_string(i) + ".cpp";
        Put(CString::FromUtf8(target), "old");
        ASSERT_TRUE(os::CreateTempFile(u"uText.tmp", files[i], names[i]));
        const std::string bytes = "new " + std::to_string(i);
        ASSERT_TRUE(files[i].Write(bytes.data(), bytes.size()));
    }
    // Never opened, and placed in the middle of the group: its own result must be false while the
    // files before and after it still report true, each at its own position.
    os::File closed;
    std::vector<os::File*> group = {&files[0], &files[1], &closed, &files[2]};
    EXPECT_EQ(os::FlushFiles(group), (std::vector<bool>{true, true, false, true}));
    for (size_t i = 0; i < files.size(); ++i)
    {
        // Closed before being put in place; Flushed::Yes below tells the call that FlushFiles has
        // already done the flushing.
        ASSERT_TRUE(files[i].Close());
        const CString target = CString::FromUtf8("File" + std::to_string(i) + ".cpp");
        ASSERT_TRUE(os::ReplaceFileAtomically(target, names[i], os::Flushed::Yes));
        EXPECT_EQ(Get(target), "new " + std::to_string(i));
    }
    // No temporary name may be left: the three targets are all the folder holds.
    EXPECT_EQ(Tree(), "File0.cpp\nFile1.cpp\nFile2.cpp\n");
    EXPECT_TRUE(os::FlushFiles({}).empty());
}

#if defined(__linux__)
// Replaced files are held open so that they are let go of on a thread of their own; none stays
// held for long.
TEST_F(Replace, ReplacedFilesAreLetGo)
{
    // The iterator needs a descriptor of its own to list the folder, but it does so in every
    // count, so the comparison with before stays fair.
    const auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = openDescriptors();
    for (int i = 0; i < 100; ++i)
    {
        Put(u"Main.cpp", "old " + std::to_string(i));
        ASSERT_TRUE(
            os::ReplaceFileAtomically(u"Main.cpp", WriteReplacement("new " + std::to_string(i))));
        EXPECT_EQ(Get(u"Main.cpp"), "new " + std::to_string(i));
    }
    // A liveness bound, not a measure of speed.
    for (int wait = 0; wait < 1000 && openDescriptors() > before; ++wait)
    {
        // At most 1000 waits of 10 ms, about ten seconds in all, and the loop ends as soon as the
        // count is back to where it began.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // At most as many as before: files an earlier test replaced may still have been held then.
    EXPECT_LE(openDescriptors(), before);
}
#endif

TEST_F(Replace, FailureLeavesBothFilesAsTheyWere)
{
    Put(u"Main.cpp", "old content");
    // A folder with a file's name and something in it, so that replacing a folder is tried on one
    // whose loss the snapshot would show.
    MakeFolder(u"Sub.cpp");
    Put(u"Sub.cpp/inner.txt", "inner");
    const CString replacement = WriteReplacement("new content");
    // In order: a missing replacement, a missing target, a target that is a folder, and an empty
    // target name.
    const struct
    {
        CString target;
        CString replacement;
    } cases[] = {
        {u"Main.cpp", u"Missing.tmp"},
        {u"Missing.cpp", replacement},
        {u"Sub.cpp", replacement},
        {u"", replacement},
    };
    // One snapshot serves every case, since no case may change anything; the same replacement file
    // therefore has to survive each failure to be used by the next.
    const Snapshot before = Take(m_temp.Path());
    for (const auto& c : cases)
    {
        EXPECT_FALSE(os::ReplaceFileAtomically(c.target, c.replacement)) << Utf8(c.target);
        EXPECT_EQ(Take(m_temp.Path()), before) << Utf8(c.target);
    }
}

#if defined(_WIN32)
TEST_F(Replace, KeepsTheTargetsAttributes)
{
    Put(u"Main.cpp", "old");
    ASSERT_TRUE(SetAttributes(u"Main.cpp", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    // Read back from the file rather than taken from the constants above, so the comparison is
    // with what the file system really stored.
    const DWORD before = Attributes(u"Main.cpp");
    const CString replacement = WriteReplacement("new");
    ASSERT_TRUE(os::ReplaceFileAtomically(u"Main.cpp", replacement));
    EXPECT_EQ(Get(u"Main.cpp"), "new");
    EXPECT_EQ(Attributes(u"Main.cpp"), before);
}

// A read-only target, or one that another program holds without sharing, is not replaced;
// neither is a target whose replacement another program holds open.
TEST_F(Replace, RefusedTargetsStayIntact)
{
    Put(u"readonly.cpp", "old read-only");
    ASSERT_TRUE(SetAttributes(u"readonly.cpp", FILE_ATTRIBUTE_READONLY));
    Put(u"locked.cpp", "old locked");
    Put(u"plain.cpp", "old plain");
    // Sharing for reading only blocks writing, deleting and renaming by others, yet still lets
    // Take read the content for the snapshots.
    HeldOpen locked(u"locked.cpp", GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(locked.IsOpen());
    const CString replacement = WriteReplacement("new content");
    const CString heldReplacement = WriteReplacement("new held");
    // Shared for writing but not for deleting: the replacement cannot be moved.
    HeldOpen held(heldReplacement, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(held.IsOpen());

    const Snapshot before = Take(m_temp.Path());
    const DWORD readOnlyAttributes = Attributes(u"readonly.cpp");
    // Each target is paired with its source: the first two fail because of the target and share
    // one replacement, the third because of a replacement that is held open.
    for (const auto& [target, source] : {std::pair{CString(u"readonly.cpp"), replacement},
                                         std::pair{CString(u"locked.cpp"), replacement},
                                         std::pair{CString(u"plain.cpp"), heldReplacement}})
    {
        EXPECT_FALSE(os::ReplaceFileAtomically(target, source)) << Utf8(target);
        EXPECT_EQ(Take(m_temp.Path()), before) << Utf8(target);
    }
    EXPECT_EQ(Attributes(u"readonly.cpp"), readOnlyAttributes);
    // Windows normally refuses to delete a read-only file, so the attribute is cleared before the
    // folder is cleaned up.
    SetAttributes(u"readonly.cpp", FILE_ATTRIBUTE_NORMAL);
}
#else
TEST_F(Replace, KeepsTheTargetsPermissions)
{
    // Three different modes, so a target that simply took over one fixed mode from its temporary
    // file would fail at least two of the rounds.
    for (const mode_t mode : {mode_t(0640), mode_t(0755), mode_t(0600)})
    {
        Put(u"Main.cpp", "old");
        ASSERT_EQ(::chmod("Main.cpp", mode), 0);
        const CString replacement = WriteReplacement("new");
        ASSERT_TRUE(os::ReplaceFileAtomically(u"Main.cpp", replacement));
        EXPECT_EQ(Get(u"Main.cpp"), "new");
        struct stat info = {};
        ASSERT_EQ(::stat("Main.cpp", &info), 0);
        // The mask drops the file-type bits of st_mode and keeps the permission, set-id and sticky
        // bits.
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
}

TEST_F(Replace, FailsInAFolderWithoutWriteAccess)
{
    // Permission bits do not stop the superuser, so the replacement would succeed and the test
    // would prove nothing.
    if (::geteuid() == 0)
    {
        GTEST_SKIP() << "the superuser may write anywhere";
    }
    Put(u"Main.cpp", "old");
    const CString replacement = WriteReplacement("new");
    // Both files have to exist already, because creating them needs write access too. Renaming
    // depends on the folder's permissions, not on the file's; 0555 still allows the listing and
    // reading that Take does.
    ASSERT_EQ(::chmod(".", 0555), 0);
    const Snapshot before = Take(m_temp.Path());
    EXPECT_FALSE(os::ReplaceFileAtomically(u"Main.cpp", replacement));
    EXPECT_EQ(Take(m_temp.Path()), before);
    // Write access comes back so that the folder can be emptied. The checks just above are EXPECT,
    // so a failure there still reaches this line.
    ASSERT_EQ(::chmod(".", 0755), 0);
}
#endif

class Remove : public InTempFolder
{
};

TEST_F(Remove, FilesOnly)
{
    Put(u"Main.cpp", "x");
    Put(u"Ελληνικά.h", "x");
    MakeFolder(u"Sub");
    EXPECT_TRUE(os::RemoveFile(u"Main.cpp"));
    EXPECT_TRUE(os::RemoveFile(u"Ελληνικά.h"));
    EXPECT_FALSE(Exists(u"Main.cpp"));
    EXPECT_FALSE(Exists(u"Ελληνικά.h"));

    // The name is gone by now: removing a missing file counts as a failure, not as work already
    // done.
    EXPECT_FALSE(os::RemoveFile(u"Main.cpp"));
    // A folder is refused even though it is empty.
    EXPECT_FALSE(os::RemoveFile(u"Sub"));
    EXPECT_TRUE(Exists(u"Sub"));
}

#if defined(_WIN32)
TEST_F(Remove, ReadOnlyFileStays)
{
    Put(u"readonly.cpp", "x");
    ASSERT_TRUE(SetAttributes(u"readonly.cpp", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(os::RemoveFile(u"readonly.cpp"));
    EXPECT_TRUE(Exists(u"readonly.cpp"));
    SetAttributes(u"readonly.cpp", FILE_ATTRIBUTE_NORMAL);
}
#endif

class Rename : public InTempFolder
{
};

// A new name that is taken, by a file or by a folder (even an empty one), is never replaced.
TEST_F(Rename, NeverReplacesAnExistingEntry)
{
    // Each row starts from the same entries: files a.cpp and b.cpp, the folder Full with x.txt in
    // it, and the folder Empty. The refused rows cover a taken name for every pairing of file and
    // folder but folder to non-empty file tree twice, a missing source, and a target inside a
    // missing folder.
    const struct
    {
        CString from;
        CString to;
        bool renamed;
    } cases[] = {
        {u"a.cpp", u"c.cpp", true},    {u"a.cpp", u"Αλφα 日本.cpp", true},
        {u"Full", u"Renamed", true},   {u"Full", u"Папка", true},
        {u"Empty", u"Other", true},    {u"a.cpp", u"b.cpp", false},
        {u"a.cpp", u"Empty", false},   {u"Full", u"Empty", false},
        {u"Empty", u"Full", false},    {u"Empty", u"a.cpp", false},
        {u"Missing", u"c.cpp", false}, {u"a.cpp", u"Missing/c.cpp", false},
    };
    for (const auto& c : cases)
    {
        // A new folder for every row, so that a rename that succeeded cannot affect the rows after
        // it. The names in the table are relative, so it also has to become the working folder.
        TempFolder folder;
        ASSERT_TRUE(os::SetWorkingFolder(folder.PathString()));
        WriteFileBytes(folder / "a.cpp", "A");
        WriteFileBytes(folder / "b.cpp", "B");
        WriteFileBytes(folder / "Full" / "x.txt", "X");
        fs::create_directory(folder / "Empty");
        const Snapshot before = Take(folder.Path());

        const std::string what = Utf8(c.from) + " -> " + Utf8(c.to);
        EXPECT_EQ(os::RenameNoReplace(c.from, c.to), c.renamed) << what;
        if (c.renamed)
        {
            // The whole tree is compared, so a renamed folder must bring its content along and the
            // old name must be gone.
            EXPECT_EQ(Take(folder.Path()), Renamed(before, Utf8(c.from), Utf8(c.to))) << what;
        }
        else
        {
            EXPECT_EQ(Take(folder.Path()), before) << what;
        }
        // Goes back to the fixture's folder before this row's folder is destroyed at the end of
        // the loop body; Windows does not remove a folder that is a process's working folder.
        ASSERT_TRUE(os::SetWorkingFolder(m_temp.PathString()));
    }
}

#if defined(_WIN32)
// Names differ only in case on a file system that ignores case: the entry is still renamed.
TEST_F(Rename, ChangesOnlyTheLetterCase)
{
    Put(u"alpha.cpp", "A");
    MakeFolder(u"alpha");
    EXPECT_TRUE(os::RenameNoReplace(u"alpha.cpp", u"Alpha.cpp"));
    EXPECT_TRUE(os::RenameNoReplace(u"alpha", u"ALPHA"));
    // The names are taken from a listing, since looking one up would succeed with either spelling
    // on a file system that ignores case.
    std::vector<os::FolderEntry> entries;
    ASSERT_TRUE(os::ListWorkingFolder(entries));
    std::vector<std::string> names;
    for (const auto& entry : entries)
    {
        names.push_back(Utf8(entry.name));
    }
    // Sorting makes the check independent of the listing's order. Capitals come before small
    // letters, so ALPHA stands before Alpha.cpp.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ALPHA", "Alpha.cpp"}));
    EXPECT_EQ(Get(u"Alpha.cpp"), "A");
}
#endif
