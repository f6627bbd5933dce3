/*
 * Builds the texts shown after a run, before an undo and after an undo, from results that are
 * already complete. BuildRunSummary joins the folder, the names, the failures and the counts, and
 * lets CheckLines word the findings on references. The undo texts take their counts from CountRun
 * before the undo and from the outcome after it. Nothing here changes the project, though
 * FolderNow looks at the disk to learn which path exists.
 */
#include "engine/run/run_summary.h"

#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"

#include <vector>

namespace
{

// Only 1 takes the singular: "0 files", "1 file", "2 files".
CString Count(long long count, const char16_t* one, const char16_t* many)
{
    return CString::FromNumber(count) + u" " + (count == 1 ? one : many);
}

// The path inside `folder`, relative to it; any other path as it is.
CString RelativeTo(const CString& path, const CString& folder)
{
    // The names must match exactly, and something must follow the separator. With the folder
    // "C:\Work\Demo" (12 units), "C:\Work\Demo\a.rc" is cut from unit 13 and gives "a.rc". A
    // folder passed with a trailing separator matches nothing, since the unit after it is then no
    // separator.
    const int length = folder.GetLength();
    if (length > 0 && path.GetLength() > length + 1 && path.Left(length) == folder &&
        IsSeparator(path[length]))
    {
        return path.Mid(length + 1);
    }
    return path;
}

// Why the folder kept its name, for the line that names it.
CString KeptNameReason(const CommandFields& fields, const std::vector<RunFailure>& failures)
{
    // A failure recorded for the folder itself comes first, as it gives the actual reason; only
    // without one do the options and then the old text explain the unchanged name.
    for (const RunFailure& failure : failures)
    {
        // The chosen folder keeps its full path in the failures (rename_command.h).
        if (!failure.newName.IsEmpty() && failure.relative == fields.folderPath)
        {
            return failure.reason;
        }
    }
    if (!fields.options.m_bRenameNames)
    {
        return u"names are not replaced";
    }
    return u"it holds no \"" + fields.oldText + u"\" to replace";
}

// "Sub\Alpha.rc: Alpha.ico (file resource)", relative to the project.
CString BrokenLine(const UnresolvedReference& broken, const CString& folder)
{
    // Works on a copy, so that the report keeps its full path.
    UnresolvedReference named = broken;
    named.file = RelativeTo(broken.file, folder);
    return DescribeUnresolved(named);
}

// Where the run's folder is now: with its new name, unless it went back already (an undo cut
// off after the folder's own name) or never got it.
CString FolderNow(const JournalRun& run)
{
    // Asks the disk at the time of the question, since the journal alone doesn't tell whether an
    // earlier undo already gave the old name back.
    const CString after = run.FolderAfter();
    return PathExists(after) ? after : run.folder;
}

} // namespace

CString ProjectFolderAfter(const CommandFields& fields, const ProjectRunResult& run)
{
    return run.command.recentEntry.IsEmpty() ? fields.folderPath : run.command.recentEntry;
}

CString CheckLines(const RunReferenceReport& report, const CString& folder)
{
    const long long total = report.after.references;
    const long long broken = static_cast<long long>(report.broken.size());
    CString text;
    // The order of the cases matters. References broken before the run must be ruled out before
    // the text may say that all resolve. With 12 references, none broken by the run and 2 broken
    // before it, the text is "The run broke no reference." followed by "2 of the 12 references did
    // not resolve before the run and still do not."
    if (broken > 0)
    {
        text = u"The run broke " + CString::FromNumber(broken) + u" of the " +
               Count(total, u"reference", u"references") + u":";
        for (long long i = 0; i < broken && i < kListedFailures; ++i)
        {
            text += u"\n" + BrokenLine(report.broken[static_cast<size_t>(i)], folder);
        }
        // The loop stops at kListedFailures, so the rest is the difference: with a limit of 10, 13
        // broken references would end in "and 3 more".
        if (broken > kListedFailures)
        {
            text += u"\nand " + CString::FromNumber(broken - kListedFailures) + u" more";
        }
    }
    else if (report.alreadyBroken > 0)
    {
        text = u"The run broke no reference.";
    }
    else if (total == 0)
    {
        text = u"The project makes no file references.";
    }
    else if (total == 1)
    {
        text = u"The 1 reference resolves.";
    }
    else
    {
        text = u"All " + CString::FromNumber(total) + u" references resolve.";
    }
    if (report.alreadyBroken > 0)
    {
        text += u"\n" + CString::FromNumber(report.alreadyBroken) + u" of the " +
                Count(total, u"reference", u"references") + u" did not resolve before the run" +
                (report.alreadyBroken == 1 ? u" and still does not." : u" and still do not.");
    }
    // Added after any of the cases above, because references in an unreadable file may be absent
    // from the total.
    if (!report.after.unreadable.empty())
    {
        text += u"\n" +
                Count(static_cast<long long>(report.after.unreadable.size()), u"file", u"files") +
                u" could not be read for the check.";
    }
    return text;
}

RunSummary BuildRunSummary(const CommandFields& fields, const ProjectRunResult& run)
{
    const CommandResult& command = run.command;
    const std::vector<RunFailure>& failures = command.failures;
    RunSummary summary;
    // The references are empty when the run was not checked; an unchecked run is partly done only
    // if something failed.
    summary.partly = !failures.empty() || (run.references && !run.references->broken.empty());

    const CString folder = ProjectFolderAfter(fields, run);
    CString path = folder;
    // Compares the folder names alone, not the full paths, and explains the name only when it is
    // the same as before.
    if (FolderName(folder) == FolderName(fields.folderPath))
    {
        path += u" (kept its name: " + KeptNameReason(fields, failures) + u")";
    }
    // A reference into the summary: what is appended below lands in the returned object.
    CString& text = summary.text;
    text =
        CString(summary.partly ? u"Project Name Partly Changed:\n" : u"Project Name Changed:\n") +
        path + u"\nNew Name = " + fields.newText + u"\nOld Name = " + fields.oldText;
    if (!failures.empty())
    {
        text += NotChangedLines(failures);
    }
    text += u"\n\n" + CString::FromNumber(command.stats.filesRewritten) +
            u" file(s) rewritten and " + CString::FromNumber(command.stats.namesChanged) +
            u" name(s) changed.";
    // A run that got this far with a journal error went on without a journal, so there is nothing
    // to undo it from.
    if (!run.journal.error.IsEmpty())
    {
        text += u"\nNo journal was kept: the run cannot be taken back.";
    }
    if (run.references)
    {
        // The paths are cut against the folder the check itself used, so that the broken
        // references come out relative.
        text += u"\n" + CheckLines(*run.references, run.checkedFolder);
    }
    return summary;
}

CString BuildUndoQuestion(const JournalRun& run)
{
    // For a run that was cut off, these counts can include entries it did not get to, which is why
    // the last sentence then says so.
    const RunCounts counts = CountRun(run);
    return u"Do you Confirm to Take Back\nthe New Name: '" + run.newText + u"'\nof the Project: '" +
           run.oldText + u"'\nin Directory: " + FolderNow(run) + u" ?\n\nThe run rewrote " +
           CString::FromNumber(counts.files) + u" file(s) and changed " +
           CString::FromNumber(counts.names) + u" name(s)" +
           (run.ended ? u"." : u"; it was cut off part way.");
}

CString BuildUndoSummary(const JournalRun& run, const UndoOutcome& outcome)
{
    const std::vector<UndoProblem>& problems = outcome.result.problems;
    // The sentence left open here is closed below: "'Demo' is 'Alpha' again" ends with a full stop
    // when there are no problems, and with " where it could be." when there are.
    CString text =
        CString(problems.empty() ? u"Rename Taken Back:\n" : u"Rename Partly Taken Back:\n") +
        outcome.folder + u"\n'" + run.newText + u"' is '" + run.oldText + u"' again";
    if (!problems.empty())
    {
        text += u" where it could be.\n\nNot taken back:";
        const int count = static_cast<int>(problems.size());
        for (int i = 0; i < count && i < kListedFailures; ++i)
        {
            const UndoProblem& problem = problems[static_cast<size_t>(i)];
            text += u"\n" + RelativeTo(problem.path, outcome.folder) + u": " + problem.reason;
        }
        if (count > kListedFailures)
        {
            text += u"\nand " + CString::FromNumber(count - kListedFailures) + u" more";
        }
    }
    else
    {
        text += u".";
    }
    text += u"\n\n" + CString::FromNumber(outcome.files) +
            u" file(s) got their old content back and " + CString::FromNumber(outcome.names) +
            u" name(s) went back.";
    // With problems left the journal is still needed to try again, so the text says where it lies.
    // Otherwise it is mentioned only if it is still there.
    if (!problems.empty())
    {
        text += u"\nThe run's journal stays in " + run.journalFolder + u".";
    }
    else if (!outcome.journalRemoved)
    {
        text += u"\nThe run's journal could not be removed: " + run.journalFolder;
    }
    return text;
}
