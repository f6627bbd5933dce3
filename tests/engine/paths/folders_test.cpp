#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"

#include "tests/engine/engine_fixture.h"

namespace
{

using namespace engine_testing;

struct ParentCase
{
    const char16_t* path; // written with '/', run with the platform's separator
    const char16_t* parent;
};

const ParentCase kParentCases[] = {
    {u"C:/Work/Alpha", u"C:/Work"},
    {u"C:/Work/Alpha//", u"C:/Work"},
    {u"Alpha", u"Alpha"},
    {u"Alpha/", u"Alpha"},
    {u"C:/", u"C:"},
    {u"", u""},
    {u"///", u""},
    {u"/Alpha", u""},
};

TEST(ParentPath, Table)
{
    for (const ParentCase& c : kParentCases)
    {
        SCOPED_TRACE(Utf8(c.path));
        EXPECT_EQ(Utf8(ParentPath(Native(c.path))), Utf8(Native(c.parent)));
    }
}

class Folders : public InTempFolder
{
};

TEST_F(Folders, PushAndPopRestoreTheWorkingFolder)
{
    MakeFolder("a/b");
    CString before;
    ASSERT_TRUE(os::GetWorkingFolder(before));
    PushFolder();
    PushFolder();
    ASSERT_TRUE(os::SetWorkingFolder(u"a"));
    PopFolder();
    CString now;
    ASSERT_TRUE(os::GetWorkingFolder(now));
    EXPECT_EQ(Utf8(now), Utf8(before));
    ASSERT_TRUE(os::SetWorkingFolder(Native(u"a/b")));
    PopFolder();
    ASSERT_TRUE(os::GetWorkingFolder(now));
    EXPECT_EQ(Utf8(now), Utf8(before));
    EXPECT_TRUE(FolderStack.IsEmpty());
    PopFolder(); // an empty stack: nothing happens
    ASSERT_TRUE(os::GetWorkingFolder(now));
    EXPECT_EQ(Utf8(now), Utf8(before));
}

TEST_F(Folders, PathExistsCases)
{
    MakeFolder("Alpha/Sub");
    Put("Alpha/main.cpp", "x");
    struct Case
    {
        CString path;
        bool exists;
    };
    const Case cases[] = {
        {Path(u"Alpha"), true},
        {Path(u"Alpha/Sub"), true},
        {Path(u"Alpha/main.cpp"), true},
        {Path(u"Alpha/missing"), false},
        {Path(u"Alpha/"), false},               // ends in a separator: an empty name
        {Path(u"Missing/Alpha"), false},        // the parent part cannot be entered
        {Path(u"Alpha/main.cpp/inner"), false}, // nor can a file
        {CString(u"Alpha"), true},              // relative to the working folder
        {CString(u"Beta"), false},
        {CString(), false},
    };
    CString before;
    ASSERT_TRUE(os::GetWorkingFolder(before));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Utf8(c.path));
        EXPECT_EQ(PathExists(c.path), c.exists);
        CString now;
        ASSERT_TRUE(os::GetWorkingFolder(now));
        EXPECT_EQ(Utf8(now), Utf8(before));
        EXPECT_TRUE(FolderStack.IsEmpty());
    }
}

TEST_F(Folders, PathExistsKeepsWhatTheStackHeld)
{
    MakeFolder("Alpha");
    PushFolder();
    EXPECT_TRUE(PathExists(Path(u"Alpha")));
    EXPECT_FALSE(PathExists(Path(u"Missing/x")));
    ASSERT_EQ(FolderStack.GetSize(), 1);
    PopFolder();
}

} // namespace
