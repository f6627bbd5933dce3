// The os layer's one set of errors: the table itself, the platform's codes in it, and the reasons
// real failing calls give.

#include "os_fixture.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/small_disk.h"
#include "tests/support/unreadable_file.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <set>
#include <string>
#include <utility>

using namespace os_testing;
using testing_support::ReadOnlyFolder;
using testing_support::SmallDisk;
using testing_support::UnreadableFile;

namespace
{

// Turns each row of the error table into its enumerator and drops the text. The list is built from
// the table itself, so an error added there is tested without a change here.
#define QUORVEL_TEST_ERROR(name, text) os::Error::name,
const std::vector<os::Error> kEveryError{QUORVEL_OS_ERRORS(QUORVEL_TEST_ERROR)};
#undef QUORVEL_TEST_ERROR

std::string Text(os::Error error)
{
    return CString(os::ErrorText(error)).ToUtf8();
}

#if !defined(_WIN32)
// The descriptor this process has open on the file; -1 when none.
int DescriptorOf(const fs::path& file)
{
    // On Linux each entry in this folder is a symbolic link named by a descriptor number and
    // pointing at the open file. The targets are full paths, so the file must be given as an
    // absolute path with no links in it.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
    {
        std::error_code ec;
        // The error_code form does not throw when a link cannot be read; it gives an empty path,
        // which matches no file, and the search goes on.
        if (fs::read_symlink(entry.path(), ec) == file)
        {
            return std::stoi(entry.path().filename().string());
        }
    }
    return -1;
}
#endif

} // namespace

// The sets find duplicates: insert reports false in second when the value is already there.
// Distinct names matter beyond this test, because others here compare errors by name.
TEST(ErrorTable, EveryErrorHasItsOwnNameAndMessage)
{
    std::set<std::string> names;
    std::set<std::string> texts;
    for (os::Error error : kEveryError)
    {
        const std::string name = os::ErrorName(error);
        EXPECT_FALSE(name.empty());
        EXPECT_FALSE(Text(error).empty()) << name;
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_TRUE(texts.insert(Text(error)).second) << name;
    }
    // The words a summary names a reason by.
    EXPECT_EQ(Text(os::Error::Busy), "in use by another program");
    EXPECT_EQ(Text(os::Error::AccessDenied), "access denied");
    EXPECT_EQ(Text(os::Error::AlreadyExists), "a file or folder of that name already exists");
    EXPECT_EQ(Text(os::Error::DiskFull), "the disk is full");
}

TEST(ErrorTable, ThePlatformsCodesMapOnce)
{
    // Several system codes may share one error, as EACCES, EPERM and EROFS all mean AccessDenied.
    // The last row is a code with no error of its own, which has to come out as Other.
    const std::vector<std::pair<unsigned long, os::Error>> cases
    {
#if defined(_WIN32)
        {ERROR_SHARING_VIOLATION, os::Error::Busy}, {ERROR_LOCK_VIOLATION, os::Error::Busy},
            {ERROR_ACCESS_DENIED, os::Error::AccessDenied},
            {ERROR_ALREADY_EXISTS, os::Error::AlreadyExists},
            {ERROR_FILE_EXISTS, os::Error::AlreadyExists}, {ERROR_DISK_FULL, os::Error::DiskFull},
            {ERROR_HANDLE_DISK_FULL, os::Error::DiskFull},
            {ERROR_FILENAME_EXCED_RANGE, os::Error::PathTooLong},
            {ERROR_FILE_NOT_FOUND, os::Error::NotFound},
            {ERROR_PATH_NOT_FOUND, os::Error::NotFound},
            {ERROR_TOO_MANY_OPEN_FILES, os::Error::TooManyOpenFiles},
            {ERROR_INVALID_FUNCTION, os::Error::Other},
#else
        {EBUSY, os::Error::Busy}, {ETXTBSY, os::Error::Busy}, {EACCES, os::Error::AccessDenied},
            {EPERM, os::Error::AccessDenied}, {EROFS, os::Error::AccessDenied},
            {EEXIST, os::Error::AlreadyExists}, {ENOSPC, os::Error::DiskFull},
            {EDQUOT, os::Error::DiskFull}, {ENAMETOOLONG, os::Error::PathTooLong},
            {ENOENT, os::Error::NotFound}, {EMFILE, os::Error::TooManyOpenFiles},
            {ENFILE, os::Error::TooManyOpenFiles}, {EISDIR, os::Error::NotAFile},
            {EIO, os::Error::Other},
#endif
    };
    for (const auto& [code, error] : cases)
    {
        // Comparing names makes a failure readable. The std::string on one side is needed so that
        // the characters are compared and not two pointers.
        EXPECT_EQ(os::ErrorName(os::ErrorFromSystem(code)), std::string(os::ErrorName(error)))
            << code;
    }
}

class FailingCalls : public InTempFolder
{
};

TEST_F(FailingCalls, SayWhy)
{
    WriteFileBytes("a.cpp", "a");
    WriteFileBytes("b.cpp", "b");
    // The reason is set to Other before each call. No call here expects Other, so one that fails
    // without filling in its reason is caught, as is a value left from the call before.
    os::Error error = os::Error::Other;
    EXPECT_FALSE(os::RenameNoReplace(u"a.cpp", u"b.cpp", &error));
    EXPECT_EQ(error, os::Error::AlreadyExists);
    fs::create_directory("folder");
    error = os::Error::Other;
    // A folder in the way counts like a file in the way. On POSIX a plain rename onto a folder
    // would report EISDIR, which the table above maps to NotAFile, so the expected answer differs
    // from that raw code.
    EXPECT_FALSE(os::RenameNoReplace(u"a.cpp", u"folder", &error));
    EXPECT_EQ(error, os::Error::AlreadyExists);

    os::File file;
    error = os::Error::Other;
    EXPECT_FALSE(os::OpenForReading(u"missing.cpp", file, false, &error));
    EXPECT_EQ(error, os::Error::NotFound);
    error = os::Error::Other;
    EXPECT_FALSE(os::RemoveFile(u"missing.cpp", &error));
    EXPECT_EQ(error, os::Error::NotFound);
    error = os::Error::Other;
    // Here the source is missing while the target exists. The check of b.cpp at the end shows that
    // the failed replacement did not cost the target its content.
    EXPECT_FALSE(os::ReplaceFileAtomically(u"missing.cpp", u"b.cpp", os::Flushed::No, &error));
    EXPECT_EQ(error, os::Error::NotFound);
    error = os::Error::Other;
    EXPECT_FALSE(os::SetWorkingFolder(u"missing", &error));
    EXPECT_EQ(error, os::Error::NotFound);
    std::vector<os::FolderEntry> entries;
    error = os::Error::Other;
    EXPECT_FALSE(os::ListFolder(u"missing", entries, &error));
    EXPECT_EQ(error, os::Error::NotFound);
    // Nothing was lost on the way.
    EXPECT_EQ(ReadFileBytes("a.cpp"), "a");
    EXPECT_EQ(ReadFileBytes("b.cpp"), "b");
}

TEST_F(FailingCalls, AFolderThatCannotBeWrittenIsAccessDenied)
{
    fs::create_directory("locked");
    WriteFileBytes("locked/a.cpp", "a");
    // Made after a.cpp is written, since the file could not be created once the folder is
    // read-only.
    const ReadOnlyFolder readOnly(fs::current_path() / "locked");
    if (!readOnly.Ready())
    {
        // Permission bits do not bind root on POSIX systems, for example, so a folder that refuses
        // writes cannot be had everywhere.
        GTEST_SKIP() << "no folder can be made read-only here";
    }
    os::File file;
    CString made;
    os::Error error = os::Error::Other;
    EXPECT_FALSE(os::CreateTempFile(u"locked/uText.tmp", file, made, &error));
    EXPECT_EQ(error, os::Error::AccessDenied);
    error = os::Error::Other;
    // The source exists and the target name is free, which leaves the folder's protection as the
    // only reason to fail.
    EXPECT_FALSE(os::RenameNoReplace(u"locked/a.cpp", u"locked/b.cpp", &error));
    EXPECT_EQ(error, os::Error::AccessDenied);
}

TEST_F(FailingCalls, AFileAnotherProgramCannotShareIsBusy)
{
    // Stays in scope to the end of the test, so the file is still held during every call below.
    const UnreadableFile held(fs::current_path() / "held.cpp");
    ASSERT_TRUE(held.Ready());
    os::File file;
    os::Error error = os::Error::Other;
    EXPECT_FALSE(os::OpenForReading(u"held.cpp", file, false, &error));
#if defined(_WIN32)
    EXPECT_EQ(error, os::Error::Busy);
    error = os::Error::Other;
    // Nothing is named other.cpp, so AlreadyExists cannot be the answer and the reason must come
    // from the held source.
    EXPECT_FALSE(os::RenameNoReplace(u"held.cpp", u"other.cpp", &error));
    EXPECT_EQ(error, os::Error::Busy);
#else
    // Elsewhere nothing holds a file that way; the stand-in is a FIFO, which is refused unopened.
    EXPECT_EQ(error, os::Error::NotAFile);
#endif
}

TEST_F(FailingCalls, CopiesAndFoldersSayWhy)
{
    WriteFileBytes("a.cpp", "a");
    WriteFileBytes("b.cpp", "b");
    fs::create_directory("folder");
    // The lambdas capture nothing and so convert to plain function pointers, which lets calls with
    // different arguments share one table and one loop.
    const std::vector<std::pair<bool (*)(os::Error*), os::Error>> cases{
        {[](os::Error* e) { return os::CreateFolder(u"folder", e); }, os::Error::AlreadyExists},
        {[](os::Error* e) { return os::CreateFolder(u"missing/inner", e); }, os::Error::NotFound},
        {[](os::Error* e) { return os::CopyRegularFile(u"missing.cpp", u"c.cpp", e); },
         os::Error::NotFound},
        {[](os::Error* e) { return os::CopyRegularFile(u"a.cpp", u"b.cpp", e); },
         os::Error::AlreadyExists},
        {[](os::Error* e) { return os::CopyRegularFile(u"folder", u"c.cpp", e); },
         os::Error::NotAFile},
    };
    for (const auto& [call, expected] : cases)
    {
        os::Error error = os::Error::Other;
        EXPECT_FALSE(call(&error));
        EXPECT_STREQ(os::ErrorName(error), os::ErrorName(expected));
    }
    // A copy that could not be made leaves no part of it, and the target it met is untouched.
    EXPECT_EQ(ReadFileBytes("b.cpp"), "b");
    // Two of the cases name c.cpp as their target, one with a missing source and one with a folder
    // as source; neither may leave a file behind.
    EXPECT_FALSE(fs::exists("c.cpp"));
}

TEST_F(FailingCalls, AWriteToAFullDiskIsDiskFull)
{
    // The file is made as the rewrite makes its temporary files; its writes then go to a device
    // that is always full (on Linux /dev/full, taking the descriptor's place), or under Wine to a
    // small disk filled to its last page.
#if defined(_WIN32)
    const SmallDisk disk(fs::current_path() / "disk", 256 * 1024);
    if (!disk.Ready())
    {
        GTEST_SKIP() << disk.WhyNot();
    }
    ASSERT_TRUE(disk.Fill());
    // The temporary file below has a relative name, so changing the working folder is what puts it
    // on the full disk.
    ASSERT_TRUE(os::SetWorkingFolder(ToCString(disk.Path())));
#endif
    os::File file;
    CString made;
    ASSERT_TRUE(os::CreateTempFile(u"uText.tmp", file, made));
#if !defined(_WIN32)
    // Looks up the descriptor by the name actually made, as an absolute path to match the link
    // targets in /proc.
    const int fd = DescriptorOf(fs::absolute(ToPath(made)));
    ASSERT_GE(fd, 0);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
    {
        GTEST_SKIP() << "no /dev/full here";
    }
    // After dup2 the same descriptor number refers to /dev/full, so the File object writes there
    // without knowing it. The extra descriptor can then be closed, while the File object goes on
    // using its own number.
    ASSERT_EQ(::dup2(full, fd), fd);
    ::close(full);
#endif
    const std::string page(64 * 1024, 'x');
    os::Error error = os::Error::Other;
    // Every write to /dev/full fails with ENOSPC, which the table maps to DiskFull. This follows
    // one reason from a real system call through to its name and its message.
    EXPECT_FALSE(file.Write(page.data(), page.size(), &error));
    EXPECT_STREQ(os::ErrorName(error), "DiskFull");
    EXPECT_EQ(CString(os::ErrorText(error)).ToUtf8(), "the disk is full");
}
