// Reading files, creating the temporary file and the write check, on real files.

#include "os_fixture.h"

#if !defined(_WIN32)
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <utility>

using namespace os_testing;

namespace
{

// Every byte value, the two line-end forms, CTRL+Z and a NUL: reads are binary.
std::string AwkwardBytes()
{
    using namespace std::string_literals;
    // The s suffix builds the string from the literal's full length, so the NUL and the text
    // behind it stay in. Converting from a plain char pointer would stop at the NUL.
    std::string bytes = "line one\r\nline two\nCR alone\r\x1a after ctrl-z\0 after nul\n"s;
    for (int i = 0; i < 256; ++i)
    {
        bytes.push_back(static_cast<char>(i));
    }
    return bytes;
}

bool WriteAndClose(os::File& file, const std::string& bytes)
{
    // The write result is kept and Close comes first in the return expression, so the file is
    // closed even when the write failed.
    const bool written = file.Write(bytes.data(), bytes.size());
    return file.Close() && written;
}

} // namespace

class Reading : public InTempFolder
{
};

TEST_F(Reading, DeliversTheBytesExactly)
{
    // The content is 54 bytes of text plus 256 byte values, 310 in all. Through ReadAll's
    // seven-byte buffer that takes at least 45 reads with data, so pieces joined wrongly would
    // show up.
    const std::string bytes = AwkwardBytes();
    for (const CString& name :
         {CString(u"Main.cpp"), CString(u"Ελληνικά.h"), CString(u"empty.txt")})
    {
        // The empty file must still open and read successfully: the first Read returns 0 and
        // ReadAll reports true with no bytes.
        const std::string content = name == u"empty.txt" ? std::string() : bytes;
        Put(name, content);
        std::string read;
        EXPECT_TRUE(ReadAll(name, read)) << Utf8(name);
        EXPECT_EQ(read, content) << Utf8(name);
    }
}

TEST_F(Reading, EndOfFileStaysTheEnd)
{
    Put(u"a.txt", "abc");
    os::File file;
    ASSERT_TRUE(os::OpenForReading(u"a.txt", file));
    EXPECT_TRUE(file.IsOpen());
    char buffer[16];
    // The buffer has room for 16 bytes but the file holds 3, so the count is short. Further reads
    // repeat 0, which stays distinct from the -1 of a file that is not open.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 3);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(Reading, RefusesWhatIsNotAFile)
{
    // The folder carries a source file's extension, so a refusal has to come from what the entry
    // is, not from its name.
    MakeFolder(u"Sub.cpp");
    std::vector<CString> names = {u"Missing.cpp", u"Sub.cpp", u""};
#if defined(_WIN32)
    names.push_back(u"NUL");
#else
    // A symbolic link may be made before its target. Target.cpp is written next, so the link leads
    // to a readable file and its refusal cannot be put down to a missing target.
    ASSERT_EQ(::symlink("Target.cpp", "Link.cpp"), 0);
    Put(u"Target.cpp", "reached through a link");
    ASSERT_EQ(::symlink("Sub.cpp", "FolderLink.cpp"), 0);
    ASSERT_EQ(::mkfifo("Pipe.cpp", 0644), 0); // nobody writes to it: an open would block
    names.insert(names.end(), {u"Link.cpp", u"FolderLink.cpp", u"Pipe.cpp", u"/dev/null"});
#endif
    for (const CString& name : names)
    {
        // A new File for each name keeps the IsOpen check about this attempt alone.
        os::File file;
        EXPECT_FALSE(os::OpenForReading(name, file)) << Utf8(name);
        EXPECT_FALSE(file.IsOpen()) << Utf8(name);
    }
}

TEST_F(Reading, ClosedAndMovedFiles)
{
    os::File none;
    char byte = 0;
    EXPECT_FALSE(none.IsOpen());
    // Reading without an open file gives -1, not 0, so a caller cannot mistake it for an empty
    // file.
    EXPECT_EQ(none.Read(&byte, 1), -1);
    EXPECT_FALSE(none.Write("x", 1));

    Put(u"a.txt", "abc");
    os::File first;
    ASSERT_TRUE(os::OpenForReading(u"a.txt", first));
    EXPECT_FALSE(first.Write("x", 1)); // opened for reading only
    EXPECT_EQ(Get(u"a.txt"), "abc");

    // Moving hands over the open file together with its read position: the source reports closed,
    // second reads 'a', and after the next move third goes on with 'b'.
    os::File second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    ASSERT_TRUE(second.IsOpen());
    EXPECT_EQ(second.Read(&byte, 1), 1);
    EXPECT_EQ(byte, 'a');

    os::File third;
    third = std::move(second);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(third.Read(&byte, 1), 1);
    EXPECT_EQ(byte, 'b');
    EXPECT_TRUE(third.Close());
}

#if defined(_WIN32)
TEST_F(Reading, SharingWithOtherPrograms)
{
    Put(u"locked.cpp", "locked");
    Put(u"shared.cpp", "shared");
    Put(u"readonly.cpp", "read-only");
    ASSERT_TRUE(SetAttributes(u"readonly.cpp", FILE_ATTRIBUTE_READONLY));
    // A share mode of 0 refuses other opens while this handle lives. The handle on shared.cpp has
    // write access, so a reader gets in only if it in turn allows others to write.
    HeldOpen locked(u"locked.cpp", GENERIC_READ, 0);
    HeldOpen shared(u"shared.cpp", GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(locked.IsOpen());
    ASSERT_TRUE(shared.IsOpen());

    std::string read;
    EXPECT_FALSE(ReadAll(u"locked.cpp", read));
    EXPECT_TRUE(ReadAll(u"shared.cpp", read));
    EXPECT_EQ(read, "shared");
    EXPECT_TRUE(ReadAll(u"readonly.cpp", read));
    EXPECT_EQ(read, "read-only");
    // The attribute is cleared because Windows can refuse to delete a read-only file when the
    // temporary folder is cleaned up.
    SetAttributes(u"readonly.cpp", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Reading, TheFileIsClosedWhenItGoesOutOfScope)
{
    Put(u"a.txt", "abc");
    {
        // There is no Close call here: leaving the inner block must release the handle through the
        // destructor.
        os::File file;
        ASSERT_TRUE(os::OpenForReading(u"a.txt", file));
    }
    // Only a file that nobody holds open can be opened without any sharing.
    HeldOpen exclusive(u"a.txt", GENERIC_READ, 0);
    EXPECT_TRUE(exclusive.IsOpen());
}
#endif

class TempFile : public InTempFolder
{
};

// The preferred name when it is free, otherwise the first free numbered variant; whatever
// stood there before is left exactly as it was.
TEST_F(TempFile, CreatedExclusivelyUnderAFreeName)
{
    // The number goes before the last dot, so a.b.tmp becomes a.b1.tmp. With no dot, or only a
    // leading one, it goes at the end: scratch1 and .tmp1. A folder occupies a name just as a file
    // does.
    const struct
    {
        CString preferred;
        std::vector<CString> files;
        std::vector<CString> folders;
        CString expected;
    } cases[] = {
        {u"uText.tmp", {}, {}, u"uText.tmp"},
        {u"uText.tmp", {u"uText.tmp"}, {}, u"uText1.tmp"},
        {u"uText.tmp", {u"uText.tmp", u"uText1.tmp"}, {}, u"uText2.tmp"},
        {u"uText.tmp", {u"uText1.tmp"}, {}, u"uText.tmp"},
        {u"uText.tmp", {}, {u"uText.tmp"}, u"uText1.tmp"},
        {u"a.b.tmp", {u"a.b.tmp"}, {}, u"a.b1.tmp"},
        {u"scratch", {u"scratch"}, {}, u"scratch1"},
        {u".tmp", {u".tmp"}, {}, u".tmp1"},
        {u"Ελληνικά.tmp", {u"Ελληνικά.tmp"}, {}, u"Ελληνικά1.tmp"},
    };
    for (const auto& c : cases)
    {
        // Each case has its own folder, so files left by one case cannot take names in the next.
        TempFolder folder;
        ASSERT_TRUE(os::SetWorkingFolder(folder.PathString()));
        for (const CString& name : c.files)
        {
            WriteFileBytes(folder / ToPath(name), "keep " + Utf8(name));
        }
        for (const CString& name : c.folders)
        {
            fs::create_directory(folder / ToPath(name));
            WriteFileBytes(folder / ToPath(name) / "inside.txt", "inside");
        }
        const std::string before = ListTree(folder.Path());

        os::File file;
        CString actual;
        ASSERT_TRUE(os::CreateTempFile(c.preferred, file, actual)) << Utf8(c.preferred);
        EXPECT_EQ(Utf8(actual), Utf8(c.expected));
        EXPECT_TRUE(WriteAndClose(file, "new content\n"));

        EXPECT_EQ(ReadFileBytes(folder / ToPath(actual)), "new content\n");
        for (const CString& name : c.files)
        {
            EXPECT_EQ(ReadFileBytes(folder / ToPath(name)), "keep " + Utf8(name));
        }
        for (const CString& name : c.folders)
        {
            EXPECT_EQ(ReadFileBytes(folder / ToPath(name) / "inside.txt"), "inside");
        }
        std::string after = ListTree(folder.Path());
        // Cutting the new entry's line out of the later listing must give back the earlier one.
        // That also catches a stray extra file or a lost entry.
        const std::string created = Utf8(actual) + "\n";
        const size_t at = after.find(created);
        ASSERT_NE(at, std::string::npos);
        after.erase(at, created.size());
        EXPECT_EQ(after, before) << "nothing but the new file appeared";
        // The working folder moves back before folder is destroyed at the end of this pass, since
        // Windows cannot remove a folder that is in use as the working folder.
        ASSERT_TRUE(os::SetWorkingFolder(m_temp.PathString()));
    }
}

TEST_F(TempFile, WritesLargeContentThatReadsBack)
{
    std::string bytes;
    for (int i = 0; i < 200000; ++i)
    {
        // Because 7 is odd, the low byte of i * 7 runs through all 256 values before it repeats,
        // so NULs, line ends and CTRL+Z all occur.
        bytes += static_cast<char>(i * 7);
    }
    os::File file;
    CString actual;
    ASSERT_TRUE(os::CreateTempFile(u"uText.tmp", file, actual));
    for (size_t at = 0; at < bytes.size(); at += 4096)
    {
        // 200000 bytes make 48 full blocks of 4096 and a last one of 3392, which std::min picks.
        ASSERT_TRUE(file.Write(bytes.data() + at, std::min<size_t>(4096, bytes.size() - at)));
    }
    ASSERT_TRUE(file.Close());
    std::string read;
    EXPECT_TRUE(ReadAll(actual, read));
    EXPECT_EQ(read, bytes);
}

#if defined(_WIN32)
TEST_F(TempFile, NeverOpensAnExistingFileHowWhateverItIsHeld)
{
    Put(u"uText.tmp", "read-only");
    ASSERT_TRUE(SetAttributes(u"uText.tmp", FILE_ATTRIBUTE_READONLY));
    Put(u"uText1.tmp", "locked");
    {
        // This block ends before the contents are checked below, because a handle without sharing
        // would make that read fail too.
        HeldOpen locked(u"uText1.tmp", GENERIC_READ, 0);
        ASSERT_TRUE(locked.IsOpen());
        os::File file;
        CString actual;
        ASSERT_TRUE(os::CreateTempFile(u"uText.tmp", file, actual));
        EXPECT_EQ(Utf8(actual), "uText2.tmp");
        EXPECT_TRUE(file.Close());
    }
    EXPECT_EQ(Attributes(u"uText.tmp") & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY));
    SetAttributes(u"uText.tmp", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Get(u"uText.tmp"), "read-only");
    EXPECT_EQ(Get(u"uText1.tmp"), "locked");
}
#else
TEST_F(TempFile, NeverFollowsALink)
{
    // The link's target does not exist, yet the name is taken. A creation that followed the link
    // would make elsewhere.txt, which the last check rules out.
    ASSERT_EQ(::symlink("elsewhere.txt", "uText.tmp"), 0);
    os::File file;
    CString actual;
    ASSERT_TRUE(os::CreateTempFile(u"uText.tmp", file, actual));
    EXPECT_EQ(Utf8(actual), "uText1.tmp");
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(Exists(u"elsewhere.txt"));
}

TEST_F(TempFile, FailsInAFolderWithoutWriteAccess)
{
    if (::geteuid() == 0)
    {
        GTEST_SKIP() << "the superuser may write anywhere";
    }
    MakeFolder(u"Locked");
    // Mode 0555 still lets the test enter the folder but not create entries in it, so the failure
    // comes from the creation itself.
    ASSERT_EQ(::chmod("Locked", 0555), 0);
    ASSERT_TRUE(os::SetWorkingFolder(u"Locked"));
    os::File file;
    CString actual;
    EXPECT_FALSE(os::CreateTempFile(u"uText.tmp", file, actual));
    EXPECT_FALSE(file.IsOpen());
}

// A write that the system refuses part way (here: the file-size limit) is reported.
TEST_F(TempFile, WriteErrorsAreReported)
{
    // By default SIGXFSZ ends the process. With the signal ignored, a write past the limit fails
    // with an error instead, which is what Write has to pass on.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous = {};
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);

    os::File file;
    CString actual;
    ASSERT_TRUE(os::CreateTempFile(u"uText.tmp", file, actual));
    rlimit small = saved;
    // Only the soft limit drops. The hard limit stays as it was, so the process may raise the soft
    // one again without privileges.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string bytes(4096, 'x');
    // At most 1000 of the 4096 bytes fit, so a partial write must not count as success. The result
    // is checked after the limit and the signal handler are restored, so that test output is not
    // caught by the limit.
    const bool written = file.Write(bytes.data(), bytes.size());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(written);
    file.Close();
}
#endif

class WriteCheck : public InTempFolder
{
};

TEST_F(WriteCheck, PlainFilesMissingFilesAndFolders)
{
    Put(u"Main.cpp", "x");
    Put(u"Ελληνικά.h", "x");
    EXPECT_TRUE(os::CanWrite(u"Main.cpp"));
    EXPECT_TRUE(os::CanWrite(u"Ελληνικά.h"));
    EXPECT_FALSE(os::CanWrite(u"Missing.cpp"));
    EXPECT_FALSE(os::CanWrite(u""));
    // Asking whether the file can be written must not truncate or change it.
    EXPECT_EQ(Get(u"Main.cpp"), "x");
}

#if defined(_WIN32)
TEST_F(WriteCheck, ReadOnlyAndLockedFiles)
{
    Put(u"readonly.cpp", "x");
    Put(u"locked.cpp", "x");
    Put(u"shared.cpp", "x");
    ASSERT_TRUE(SetAttributes(u"readonly.cpp", FILE_ATTRIBUTE_READONLY));
    // Both handles only read; the share mode makes the difference. Without FILE_SHARE_WRITE
    // another open for writing is refused, with it the open succeeds.
    HeldOpen locked(u"locked.cpp", GENERIC_READ, FILE_SHARE_READ);
    HeldOpen shared(u"shared.cpp", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(locked.IsOpen());
    ASSERT_TRUE(shared.IsOpen());

    EXPECT_FALSE(os::CanWrite(u"readonly.cpp"));
    EXPECT_FALSE(os::CanWrite(u"locked.cpp"));
    EXPECT_TRUE(os::CanWrite(u"shared.cpp"));
    SetAttributes(u"readonly.cpp", FILE_ATTRIBUTE_NORMAL);
}
#else
// A file without write permission is read-only, for the superuser too.
TEST_F(WriteCheck, ReadOnlyPermissions)
{
    Put(u"readonly.cpp", "x");
    Put(u"ownerOnly.cpp", "x");
    // For the superuser an actual open for writing would succeed despite mode 0444, so the answer
    // has to depend on the permission bits. Mode 0600 shows that the owner's write bit is enough.
    ASSERT_EQ(::chmod("readonly.cpp", 0444), 0);
    ASSERT_EQ(::chmod("ownerOnly.cpp", 0600), 0);
    EXPECT_FALSE(os::CanWrite(u"readonly.cpp"));
    EXPECT_TRUE(os::CanWrite(u"ownerOnly.cpp"));
}
#endif
