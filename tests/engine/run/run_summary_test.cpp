// The check's lines at the end of the window's summary, from the report of a run's check.
#include "engine/paths/paths.h"
#include "engine/run/run_summary.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

const CString kProject = JoinPath(u"/w", u"Beta");

// The kind is what ends the reference's line with (include); file and path fill the rest, as in
// "Extra0.hh: Alpha.h (include)".
UnresolvedReference Include(const CString& file, const char16_t* path)
{
    UnresolvedReference unresolved;
    unresolved.file = file;
    unresolved.reference.path = path;
    unresolved.reference.kind = ReferenceKind::SourceInclude;
    return unresolved;
}

} // namespace

TEST(CheckLines, SaysWhatResolvesAndWhatDoesNot)
{
    struct Case
    {
        const char* name;
        long long references;
        int broken;
        long long alreadyBroken;
        int unreadable;
        const char16_t* lines;
    };
    // The opening line says that all resolve only when both broken counts are 0; a reference that
    // was broken before turns it into "The run broke no reference." Unreadable files leave the
    // opening line alone and add their own at the end. Counts of 1 and 2 cover the singular and
    // plural wording, and no text ends in a line break.
    const Case cases[] = {
        {"none", 0, 0, 0, 0, u"The project makes no file references."},
        {"one", 1, 0, 0, 0, u"The 1 reference resolves."},
        {"all", 12, 0, 0, 0, u"All 12 references resolve."},
        {"broken before", 12, 0, 1, 0,
         u"The run broke no reference.\n1 of the 12 references did not resolve before the run and "
         u"still does not."},
        {"unreadable", 12, 0, 0, 2,
         u"All 12 references resolve.\n2 files could not be read for "
         u"the check."},
        {"broken", 12, 1, 2, 1,
         u"The run broke 1 of the 12 references:\nExtra0.hh: Alpha.h (include)\n2 of the 12 "
         u"references did not resolve before the run and still do not.\n1 file could not be read "
         u"for the check."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RunReferenceReport report;
        report.after.references = c.references;
        for (int i = 0; i < c.broken; ++i)
        {
            report.broken.push_back(Include(
                JoinPath(kProject, u"Extra" + CString::FromNumber(i) + u".hh"), u"Alpha.h"));
        }
        // Only a number, unlike the list above: references that were broken before are counted in
        // the summary but not named.
        report.alreadyBroken = c.alreadyBroken;
        for (int i = 0; i < c.unreadable; ++i)
        {
            // The same path each time: two equal entries still count as 2 files, and the expected
            // text names none of them.
            report.after.unreadable.push_back(JoinPath(kProject, u"Locked.rc"));
        }
        EXPECT_EQ(CheckLines(report, kProject).ToUtf8(), CString(c.lines).ToUtf8());
    }
}

// Named from the project where they lie in it, in full elsewhere; ten, then how many more.
TEST(CheckLines, ListsTenBrokenReferencesThenHowManyMore)
{
    RunReferenceReport report;
    report.after.references = 40;
    const CString outside = JoinPath(u"/w", u"Shared.h");
    report.broken.push_back(Include(outside, u"Beta.h"));
    // With the outside file this makes 12 broken references. The first ten in report order are
    // listed, the outside one and F0 to F8, which leaves F9 and F10 as the "2 more".
    for (int i = 0; i < 11; ++i)
    {
        report.broken.push_back(Include(
            JoinPath(JoinPath(kProject, u"Sub"), u"F" + CString::FromNumber(i) + u".hh"), u"A.h"));
    }
    std::string expected =
        "The run broke 12 of the 40 references:\n" + outside.ToUtf8() + ": Beta.h (include)\n";
    for (int i = 0; i < 9; ++i)
    {
        // JoinPath builds the relative name too, so the expected text has the platform's separator
        // after Sub.
        expected +=
            JoinPath(u"Sub", u"F" + CString::FromNumber(i) + u".hh").ToUtf8() + ": A.h (include)\n";
    }
    expected += "and 2 more";
    EXPECT_EQ(CheckLines(report, kProject).ToUtf8(), expected);
}
