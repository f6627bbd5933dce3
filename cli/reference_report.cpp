/*
 * Words the outcome of reference checks for the console and turns it into a result the caller can
 * act on. RunCheckCommand does a whole check of a folder: it tries to enter it, settles the code
 * page, runs the check, prints what does not resolve and returns an exit status.
 * ReportRunReferences checks nothing itself; it words a report already made and returns whether
 * references broke. Both name unreadable files through ListUnreadable on standard error and add
 * their number to the closing line, so a count is not taken for the whole project when files are
 * left out of it.
 */
#include "cli/reference_report.h"

#include "cli/colour.h"
#include "cli/console.h"
#include "cli/quorvel_cli.h"
#include "cli/terminal_host.h"
#include "engine/text/project_code_page.h"
#include "engine/check/project_files.h"
#include "engine/check/project_references.h"
#include "engine/command/rename_command.h"
#include "engine/paths/working_folder.h"

namespace
{

// Just 1 takes the singular, so 0 gives "0 references" and 2 gives "2 references".
CString Count(long long count, const char16_t* one, const char16_t* many)
{
    return CString::FromNumber(count) + u" " + (count == 1 ? one : many);
}

// The files the check could not read: their references are not known, so "all resolve" would
// claim too much.
void ListUnreadable(const std::vector<CString>& unreadable)
{
    for (const CString& path : unreadable)
    {
        ShowCliError(path + u": could not be read for the check");
    }
}

} // namespace

int RunCheckCommand(const CString& folder, unsigned codePage)
{
    {
        // The scope lives for this block alone: the folder is entered to find out whether it can
        // be, and the check below is given the path itself.
        WorkingFolderScope scope;
        if (!scope.Enter(folder))
        {
            ShowCliError(kCannotOpenFolderMessage + folder);
            return kExitRefused;
        }
    }
    ReferenceCheck check;
    {
        SystemProjectFiles files;
        // Files in the ANSI code page are read as a run would read them.
        if (codePage == 0)
        {
            // A code page the caller chose is never overridden. If the project declares none
            // either, codePage stays 0 and is passed on as 0.
            const ProjectCodePage found = FindProjectCodePage(folder);
            if (found.codePage != 0)
            {
                codePage = found.codePage;
                console::Write(console::Stream::Out, DescribeProjectCodePage(found, false) + u"\n");
            }
        }
        check = CheckReferences(folder, files, codePage);
    }
    for (const UnresolvedReference& unresolved : check.unresolved)
    {
        console::Write(console::Stream::Out, DescribeUnresolved(unresolved) + u"\n");
    }
    ListUnreadable(check.unreadable);
    const long long unresolved = static_cast<long long>(check.unresolved.size());
    // The verb follows the unresolved count, not the total: 1 of 5 gives "1 reference of 5 does
    // not resolve", 2 of 5 "2 references of 5 do not resolve". A folder without references gives
    // "All 0 references resolve".
    CString line =
        unresolved == 0
            ? (check.references == 1
                   ? CString(u"The 1 reference resolves")
                   : u"All " + Count(check.references, u"reference", u"references") + u" resolve")
            : Count(unresolved, u"reference", u"references") + u" of " +
                  CString::FromNumber(check.references) + (unresolved == 1 ? u" does" : u" do") +
                  u" not resolve";
    if (!check.unreadable.empty())
    {
        line += u"; " + Count(static_cast<long long>(check.unreadable.size()), u"file", u"files") +
                u" could not be read";
    }
    console::Write(console::Stream::Out, line + u".\n");
    // One unreadable file is enough for kExitSomeFailed, even when each reference that was read
    // resolves.
    return unresolved == 0 && check.unreadable.empty() ? kExitDone : kExitSomeFailed;
}

bool ReportRunReferences(const RunReferenceReport& report, bool dryRun, const CString& folder,
                         bool colour)
{
    // The total comes from the check after the run, so each "of N" below counts the references as
    // that check found them.
    const long long total = report.after.references;
    const long long broken = static_cast<long long>(report.broken.size());
    ListUnreadable(report.after.unreadable);
    CString before;
    if (report.alreadyBroken > 0)
    {
        // Starts with "; " so that it can follow either closing line, and stays empty when nothing
        // was broken before. With 2 of 9 after a real run it reads "; 2 of the 9 references did
        // not resolve before the run and still do not", then the pointer to --check.
        before = u"; " + CString::FromNumber(report.alreadyBroken) + u" of the " +
                 Count(total, u"reference", u"references") + u" did not resolve before the run " +
                 (dryRun                      ? u"and would still not"
                  : report.alreadyBroken == 1 ? u"and still does not"
                                              : u"and still do not") +
                 u" (quorvel --check " + folder + u" lists them)";
    }
    CString unread;
    if (!report.after.unreadable.empty())
    {
        unread = u"; " +
                 Count(static_cast<long long>(report.after.unreadable.size()), u"file", u"files") +
                 u" could not be read for the check";
    }
    if (broken > 0)
    {
        for (const UnresolvedReference& reference : report.broken)
        {
            console::Write(console::Stream::Err,
                           Coloured(colour, sgr::kYellow, u"  " + DescribeUnresolved(reference)) +
                               u"\n");
        }
        console::Write(
            console::Stream::Err,
            Coloured(
                colour, sgr::kYellow,
                CString(dryRun ? u"quorvel: the run would break " : u"quorvel: the run broke ") +
                    Count(broken, u"reference", u"references") + u" of " +
                    CString::FromNumber(total) + u" (listed above)" + before + unread) +
                u"\n");
        return true;
    }
    CString line;
    // Tested ahead of the totals: with references broken before the run, "all resolve" would be
    // untrue, so the line says just that the run broke none.
    if (report.alreadyBroken > 0)
    {
        line = dryRun ? u"Check: the run would break no reference"
                      : u"Check: the run broke no reference";
    }
    else if (total == 0)
    {
        line = u"Check: the project makes no file references";
    }
    else if (total == 1)
    {
        line =
            dryRun ? u"Check: the 1 reference would resolve" : u"Check: the 1 reference resolves";
    }
    else
    {
        line = u"Check: all " + CString::FromNumber(total) +
               (dryRun ? u" references would resolve" : u" references resolve");
    }
    console::Write(console::Stream::Out, line + before + unread + u".\n");
    return false;
}
