// The os layer's one set of errors: the table itself, the platform's codes in it, and the reasons
// real failing calls give.

#include "os_fixture.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/unreadable_file.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#endif

#include <set>
#include <string>
#include <utility>

using namespace os_testing;
using testing_support::ReadOnlyFolder;
using testing_support::UnreadableFile;

namespace
{

#define QUORVEL_TEST_ERROR(name, text) os::Error::name,
const std::vector<os::Error> kEveryError{QUORVEL_OS_ERRORS(QUORVEL_TEST_ERROR)};
#undef QUORVEL_TEST_ERROR

std::string Text(os::Error error)
{
    return CString(os::ErrorText(error)).ToUtf8();
}

} // namespace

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
    os::Error error = os::Error::Other;
    EXPECT_FALSE(os::RenameNoReplace(u"a.cpp", u"b.cpp", &error));
    EXPECT_EQ(error, os::Error::AlreadyExists);
    fs::create_directory("folder");
    error = os::Error::Other;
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
    const ReadOnlyFolder readOnly(fs::current_path() / "locked");
    if (!readOnly.Ready())
    {
        GTEST_SKIP() << "no folder can be made read-only here";
    }
    os::File file;
    CString made;
    os::Error error = os::Error::Other;
    EXPECT_FALSE(os::CreateTempFile(u"locked/uText.tmp", file, made, &error));
    EXPECT_EQ(error, os::Error::AccessDenied);
    error = os::Error::Other;
    EXPECT_FALSE(os::RenameNoReplace(u"locked/a.cpp", u"locked/b.cpp", &error));
    EXPECT_EQ(error, os::Error::AccessDenied);
}

TEST_F(FailingCalls, AFileAnotherProgramCannotShareIsBusy)
{
    const UnreadableFile held(fs::current_path() / "held.cpp");
    ASSERT_TRUE(held.Ready());
    os::File file;
    os::Error error = os::Error::Other;
    EXPECT_FALSE(os::OpenForReading(u"held.cpp", file, false, &error));
#if defined(_WIN32)
    EXPECT_EQ(error, os::Error::Busy);
    error = os::Error::Other;
    EXPECT_FALSE(os::RenameNoReplace(u"held.cpp", u"other.cpp", &error));
    EXPECT_EQ(error, os::Error::Busy);
#else
    // Elsewhere nothing holds a file that way; the stand-in is a FIFO, which is refused unopened.
    EXPECT_EQ(error, os::Error::NotAFile);
#endif
}
