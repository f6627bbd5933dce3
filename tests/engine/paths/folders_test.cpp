/*
 * Checks how paths split into parent and name and join again, and how the working folder is saved,
 * restored and left alone by existence checks. The split and join tests walk tables of strings;
 * each row carries the answers for both platforms, and the build picks one. The folder tests use
 * real folders and share two pieces of state, the working folder and FolderStack, so a push needs
 * its pop before the test ends.
 */
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"

#include "tests/engine/engine_fixture.h"

namespace
{

using namespace engine_testing;

// Written with '/' and run with the platform's separator; the columns differ where Windows reads
// a root that POSIX takes for plain names.
struct Split
{
    const char16_t* parent;
    const char16_t* name;
};

struct ParentCase
{
    const char16_t* path;
    Split posix;
    Split windows;
    bool rejoins; // JoinPath(ParentPath, FolderName) gives the path back, trailing '/' aside
};

// On Windows a root keeps its separator, since C:/ and C: are different places: C:/Alpha has the
// parent C:/, but C:Alpha has C:. A root alone, //server/share included, has neither parent nor
// name there. The rejoins flag serves both platforms, so it is false once either cannot give the
// path back: C: would rejoin on POSIX, but splits into two empty strings on Windows.
const ParentCase kParentCases[] = {
    {u"C:/Work/Alpha", {u"C:/Work", u"Alpha"}, {u"C:/Work", u"Alpha"}, true},
    {u"C:/Work/Alpha//", {u"C:/Work", u"Alpha"}, {u"C:/Work", u"Alpha"}, true},
    {u"C:/Work//Alpha", {u"C:/Work", u"Alpha"}, {u"C:/Work", u"Alpha"}, false},
    {u"C:/Alpha", {u"C:", u"Alpha"}, {u"C:/", u"Alpha"}, true},
    {u"C:/", {u"", u"C:"}, {u"", u""}, false},
    {u"C:", {u"", u"C:"}, {u"", u""}, false},
    {u"C:Alpha", {u"", u"C:Alpha"}, {u"C:", u"Alpha"}, true},
    {u"/", {u"", u""}, {u"", u""}, false},
    {u"///", {u"", u""}, {u"", u""}, false},
    {u"/Alpha", {u"/", u"Alpha"}, {u"/", u"Alpha"}, true},
    {u"/Alpha/", {u"/", u"Alpha"}, {u"/", u"Alpha"}, true},
    {u"//Alpha", {u"/", u"Alpha"}, {u"", u""}, false},
    {u"//server/share/Alpha", {u"//server/share", u"Alpha"}, {u"//server/share/", u"Alpha"}, true},
    {u"//server/share/", {u"//server", u"share"}, {u"", u""}, false},
    {u"//server/share", {u"//server", u"share"}, {u"", u""}, false},
    {u"Alpha", {u"", u"Alpha"}, {u"", u"Alpha"}, true},
    {u"Alpha/", {u"", u"Alpha"}, {u"", u"Alpha"}, true},
    {u"Work/Alpha", {u"Work", u"Alpha"}, {u"Work", u"Alpha"}, true},
    {u"", {u"", u""}, {u"", u""}, false},
};

TEST(ParentPath, Table)
{
    for (const ParentCase& c : kParentCases)
    {
        SCOPED_TRACE(Utf8(c.path));
#if defined(_WIN32)
        const Split& split = c.windows;
#else
        const Split& split = c.posix;
#endif
        const CString path = Native(c.path);
        EXPECT_EQ(Utf8(ParentPath(path)), Utf8(Native(split.parent)));
        // Names hold no separator, so unlike the parent they need no Native.
        EXPECT_EQ(Utf8(FolderName(path)), Utf8(split.name));
        // False only skips the check. C:/Work//Alpha is such a row: its parts join to
        // C:/Work/Alpha, one separator short of the path.
        if (c.rejoins)
        {
            EXPECT_EQ(Utf8(JoinPath(ParentPath(path), FolderName(path))),
                      Utf8(StripTrailingSeparators(path)));
        }
    }
}

struct JoinCase
{
    const char16_t* folder;
    const char16_t* name;
    const char16_t* posix;
    const char16_t* windows;
};

// A separator goes in only where the folder does not end in one. An empty folder gets none either,
// or a relative name would turn into one under the root.
const JoinCase kJoinCases[] = {
    {u"C:/Work", u"Alpha", u"C:/Work/Alpha", u"C:/Work/Alpha"},
    {u"C:/Work/", u"Alpha", u"C:/Work/Alpha", u"C:/Work/Alpha"},
    {u"C:/", u"Alpha", u"C:/Alpha", u"C:/Alpha"},
    {u"C:", u"Alpha", u"C:/Alpha", u"C:Alpha"}, // a drive alone: its working folder
    {u"/", u"Alpha", u"/Alpha", u"/Alpha"},
    {u"//server/share/", u"Alpha", u"//server/share/Alpha", u"//server/share/Alpha"},
    {u"", u"Alpha", u"Alpha", u"Alpha"},
};

TEST(JoinPath, Table)
{
    for (const JoinCase& c : kJoinCases)
    {
        SCOPED_TRACE(Utf8(c.folder));
#if defined(_WIN32)
        const CString joined = Native(c.windows);
#else
        const CString joined = Native(c.posix);
#endif
        EXPECT_EQ(Utf8(JoinPath(Native(c.folder), c.name)), Utf8(joined));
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
    // Both pushes come before any move, so the two entries hold the same folder and each pop must
    // lead back to it.
    PushFolder();
    PushFolder();
    ASSERT_TRUE(os::SetWorkingFolder(u"a"));
    PopFolder();
    CString now;
    ASSERT_TRUE(os::GetWorkingFolder(now));
    EXPECT_EQ(Utf8(now), Utf8(before));
    // Relative to the starting folder, so it resolves only if the first pop really went back
    // there.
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
        {Path(u"Alpha").Left(RootLength(Path(u"Alpha"))), true}, // no listing names a root

    };
    CString before;
    ASSERT_TRUE(os::GetWorkingFolder(before));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Utf8(c.path));
        EXPECT_EQ(PathExists(c.path), c.exists);
        CString now;
        ASSERT_TRUE(os::GetWorkingFolder(now));
        // Checked after every case, because a lookup that fails halfway must restore the working
        // folder and the stack just as one that succeeds.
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
    // One lookup succeeded and one failed; the count stays 1 only if neither left an entry behind
    // nor popped the caller's.
    ASSERT_EQ(FolderStack.GetSize(), 1);
    PopFolder();
}

} // namespace
