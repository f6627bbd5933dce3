// What a copy of a project leaves out: hidden entries anywhere, build output beside a solution or
// project file, the IDE's caches and user files anywhere; everything else is copied.
#include "engine/copy/copy_exclusions.h"

#include <gtest/gtest.h>

TEST(CopyExclusions, Table)
{
    const struct
    {
        const char16_t* name;
        bool isFolder;
        bool besideProjectFile;
        bool leftOut;
    } cases[] = {
        {u".vs", true, true, true},
        {u".git", true, false, true},
        {u".gitignore", false, false, true},
        {u"Debug", true, true, true},
        {u"debug", true, true, true},
        {u"Release", true, true, true},
        {u"x64", true, true, true},
        {u"Win32", true, true, true},
        {u"ARM64", true, true, true},
        {u"ipch", true, true, true},
        // Build output only beside a project: elsewhere such a folder is the project's own.
        {u"Debug", true, false, false},
        {u"x64", true, false, false},
        // Only folders: a file named so is the project's.
        {u"Debug", false, true, false},
        {u"Debugger", true, true, false},
        {u"Alpha.sdf", false, false, true},
        {u"Alpha.opensdf", false, false, true},
        {u"Alpha.VC.db", false, false, true},
        {u"Alpha.vc.db", false, false, true},
        {u"Alpha.VC.opendb", false, false, true},
        {u"Alpha.ncb", false, false, true},
        {u"Alpha.aps", false, false, true},
        {u"Alpha.SUO", false, false, true},
        {u"Alpha.db", false, false, false},
        {u"Alpha.sln", false, true, false},
        {u"Alpha.vcxproj", false, true, false},
        {u"Alpha.cpp", false, true, false},
        {u"Alpha.aps.txt", false, true, false},
        {u"res", true, true, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(LeftOutOfCopy(c.name, c.isFolder, c.besideProjectFile), c.leftOut)
            << CString(c.name).ToUtf8() << (c.isFolder ? " folder" : " file")
            << (c.besideProjectFile ? " beside a project file" : "");
    }
}

TEST(CopyExclusions, ProjectFiles)
{
    EXPECT_TRUE(HoldsProjectFile({u"a.cpp", u"Alpha.sln"}));
    EXPECT_TRUE(HoldsProjectFile({u"Alpha.VCXPROJ"}));
    EXPECT_TRUE(HoldsProjectFile({u"Alpha.vcproj"}));
    EXPECT_FALSE(HoldsProjectFile({u"Alpha.vcxproj.filters", u"Alpha.vcxproj.user", u"sln"}));
    EXPECT_FALSE(HoldsProjectFile({}));
}
