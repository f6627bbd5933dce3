// The kinds of file the check and the copy tell apart by name.
#include "engine/check/file_kinds.h"

#include <gtest/gtest.h>

// Checks how file names are sorted by extension, using two tables of literal names and no files on
// disk. The first test expects one reference type for each name; the second puts two separate yes
// or no questions to each name, since the answers can differ. Both loop with EXPECT, so one wrong
// row does not hide the rows after it, and the failing name is printed as UTF-8.
TEST(FileKinds, ReferenceTypesByExtensionIgnoringCase)
{
    // Near misses count as much as hits: notes.filters is None although Alpha.vcxproj.filters is a
    // project file, dir.cpp\Makefile is None because its dot belongs to the folder, and
    // x.vcxitemsx is None because the extension must match to its end.
    const struct
    {
        const char16_t* name;
        ReferenceFileType type;
    } cases[] = {
        {u"Alpha.sln", ReferenceFileType::Solution},
        {u"Alpha.VCXPROJ", ReferenceFileType::MsBuildProject},
        {u"Alpha.vcxproj.filters", ReferenceFileType::MsBuildProject},
        {u"Shared.vcxitems", ReferenceFileType::MsBuildProject},
        {u"Common.props", ReferenceFileType::MsBuildProject},
        {u"Old.vcproj", ReferenceFileType::Vcproj},
        {u"Alpha.rc", ReferenceFileType::ResourceScript},
        {u"Alpha.RC2", ReferenceFileType::ResourceScript},
        {u"Main.CPP", ReferenceFileType::Source},
        {u"util.c", ReferenceFileType::Source},
        {u"Alpha.hpp", ReferenceFileType::Source},
        {u"Alpha.idl", ReferenceFileType::Source},
        {u"ReadMe.txt", ReferenceFileType::None},
        {u"notes.filters", ReferenceFileType::None},
        {u"Makefile", ReferenceFileType::None},
        {u"res.d/file", ReferenceFileType::None},
        {u"dir.cpp\\Makefile", ReferenceFileType::None},
        {u"sub/Alpha.VcxProj.Filters", ReferenceFileType::MsBuildProject},
        {u"x.h++", ReferenceFileType::Source},
        {u"x.vcxitemsx", ReferenceFileType::None},
        {u"x.", ReferenceFileType::None},
        {u"x.c\u00E9", ReferenceFileType::None},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ReferenceFileTypeOf(c.name), c.type) << CString(c.name).ToUtf8();
    }
}

// A shared items project is where its sources' includes are looked for, but builds nothing
// beside it; a solution builds beside it but lists no sources of its own.
TEST(FileKinds, ProjectsAndWhatBuildsBesideThem)
{
    // A bare .sln counts as a solution while sln without the dot does not, and text after
    // .vcxproj, as in Alpha.vcxproj.user, makes both answers false.
    const struct
    {
        const char16_t* name;
        bool project;
        bool solutionOrBuildProject;
    } cases[] = {
        {u"Alpha.vcxproj", true, true},
        {u"C:\\src\\Alpha.VcxProj", true, true},
        {u"Old.VCPROJ", true, true},
        {u"Shared.vcxitems", true, false},
        {u"Alpha.sln", false, true},
        {u".sln", false, true},
        {u"sln", false, false},
        {u"Alpha.vcxproj.filters", false, false},
        {u"Alpha.vcxproj.user", false, false},
        {u"Common.props", false, false},
        {u"Alpha.rc", false, false},
        {u"x.vcxprojx", false, false},
        {u"x.vcxpro\u0458", false, false}, // a Cyrillic letter that looks like j
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsProject(c.name), c.project) << CString(c.name).ToUtf8();
        EXPECT_EQ(IsSolutionOrBuildProject(c.name), c.solutionOrBuildProject)
            << CString(c.name).ToUtf8();
    }
}
