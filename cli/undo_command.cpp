/*
 * Lists the runs that can be taken back and takes one back from its journal. Both commands find
 * the journals' home first and refuse without it. RunUndoCommand then clears leftover temporary
 * files, chooses the run for the folder, and either prints the plan or asks, undoes and reports.
 * The dry run returns before the question, so it never reaches UndoRun. Each way out has its exit
 * status, which tells a refusal, an unconfirmed question, an interruption and a partial undo
 * apart.
 */
#include "cli/undo_command.h"

#include "cli/console.h"
#include "cli/interrupt.h"
#include "cli/quorvel_cli.h"
#include "cli/run_reporter.h"
#include "cli/terminal_host.h"
#include "engine/command/rename_command.h"
#include "engine/run/project_undo.h"

#include <ctime>

namespace
{

// Gives the time in UTC, so the text does not depend on the machine's time zone: 0 becomes
// "1970-01-01 00:00:00 UTC". A time that cannot be converted is shown as its plain number of
// seconds.
CString TimeText(long long seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
#if defined(_WIN32)
    // The two functions take their arguments in opposite order and report failure differently:
    // gmtime_s by a value other than 0, gmtime_r by a null pointer.
    if (gmtime_s(&parts, &time) != 0)
#else
    if (gmtime_r(&time, &parts) == nullptr)
#endif
    {
        return CString::FromNumber(seconds);
    }
    // A date with a four-digit year takes 23 characters and the closing null.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return CString::FromUtf8(text);
}

// "Alpha -> Beta, 3 file(s) rewritten and 2 name(s) changed"
CString RunText(const JournalRun& run)
{
    const RunCounts counts = CountRun(run);
    return u"\"" + run.oldText + u"\" -> \"" + run.newText + u"\", " +
           CString::FromNumber(counts.files) + u" file(s) rewritten and " +
           CString::FromNumber(counts.names) + u" name(s) changed" +
           (run.ended ? u"" : u", cut off part way");
}

} // namespace

// Stands outside the unnamed namespaces, so other files can link to it. Half a megabyte is added
// before the division to round to the nearest: 1572864 bytes (1.5 MB) give "2 MB", and less than
// 524288 bytes give "0 MB".
CString MegabytesText(uint64_t bytes)
{
    return CString::FromNumber(static_cast<long long>((bytes + 512 * 1024) / (1024 * 1024))) +
           u" MB";
}

namespace
{

// "0 bytes", "12 KB", "3 MB": rounded, in units of 1024.
CString RoomText(uint64_t bytes)
{
    // The unit is chosen before rounding: 1536 bytes give "2 KB", and 1048575 give "1024 KB", not
    // "1 MB". MegabytesText gets 1048576 bytes or more from here, so "0 MB" cannot appear.
    if (bytes < 1024)
    {
        return CString::FromNumber(static_cast<long long>(bytes)) + u" bytes";
    }
    if (bytes < 1024 * 1024)
    {
        return CString::FromNumber(static_cast<long long>((bytes + 512) / 1024)) + u" KB";
    }
    return MegabytesText(bytes);
}

} // namespace

int ListUndoableRuns()
{
    CString home;
    CString error;
    if (!JournalHome(home, error, false))
    {
        ShowCliError(u"no journals can be found: " + error);
        return kExitRefused;
    }
    const std::vector<JournalRun> runs = ListJournals(home);
    CString text;
    for (const JournalRun& run : runs)
    {
        text += TimeText(run.time) + u"  " + run.FolderAfter() + u"\n    " + RunText(run) + u"\n";
    }
    // Having no runs is not a failure: the room the journals take is still shown and the status is
    // kExitDone.
    if (runs.empty())
    {
        text += u"No run can be taken back.\n";
    }
    text += u"The journals take " + RoomText(JournalsRoom(home)) + u" in " + home + u".\n";
    console::Write(console::Stream::Out, text);
    return kExitDone;
}

int RunUndoCommand(const Arguments& arguments, const CString& folderPath)
{
    CString home;
    CString error;
    if (!JournalHome(home, error, false))
    {
        ShowCliError(u"no journals can be found: " + error);
        return kExitRefused;
    }
    // What runs on the folder that were cut off left of their temporary files goes first: the
    // undo needs none of them, and a run cut off before its first change has nothing else.
    if (!arguments.dryRun)
    {
        // Done before the journals are listed, so the choice below is made from what is left after
        // the removal. A dry run skips it because it must change nothing.
        const size_t removed = RemoveCutOffTemporaries(home, folderPath);
        if (removed > 0)
        {
            console::Write(console::Stream::Out,
                           u"Removed " + CString::FromNumber(static_cast<long long>(removed)) +
                               u" temporary file(s) a run cut off left.\n");
        }
    }
    const std::vector<JournalRun> runs = ListJournals(home);
    const UndoChoice choice = ChooseUndo(runs, folderPath);
    if (!choice.run)
    {
        ShowCliError(u"no run on " + folderPath +
                     u" can be taken back; nothing was changed (quorvel --undo --list shows the "
                     u"runs that can)");
        return kExitRefused;
    }
    // A run can be found and still be held back by a later one that stands on it. This has to be
    // tested before the run is used, because such runs are taken back newest first.
    if (choice.later)
    {
        ShowCliError(u"a later run on " + choice.later->folder + u" (now " +
                     choice.later->FolderAfter() +
                     u") stands on this one: take that back first; nothing was changed");
        return kExitRefused;
    }
    const JournalRun& run = *choice.run;

    if (arguments.dryRun)
    {
        const UndoResult plan = PlanUndo(run);
        CString text;
        for (const UndoStep& step : plan.steps)
        {
            // step.path is where the entry stands now and step.oldPath the name it would go back
            // to.
            text += step.restore ? u"restore " + step.path + u"\n"
                                 : u"rename " + step.path + u" -> " + step.oldPath + u"\n";
        }
        console::Write(console::Stream::Out, text);
        for (const UndoProblem& problem : plan.problems)
        {
            ShowCliError(u"would not take back " + problem.path + u": " + problem.reason);
        }
        console::Write(console::Stream::Out,
                       u"Dry run: " +
                           CString::FromNumber(static_cast<long long>(plan.steps.size())) +
                           u" change(s) would be taken back and " +
                           CString::FromNumber(static_cast<long long>(plan.problems.size())) +
                           u" could not; nothing was changed.\n");
        // A plan with problems gives the status that a partial undo gives, so a script can learn
        // of them without making changes.
        return plan.problems.empty() ? kExitDone : kExitSomeFailed;
    }

    // The host needs a reporter and fields, but only its question is used here, so the reporter
    // neither lists nor shows progress and the fields are empty.
    RunReporter reporter(false, false);
    TerminalHost host(CommandFields{}, arguments.assumeYes, reporter);
    const CString question = u"Take back the run of " + TimeText(run.time) + u" on\n" +
                             run.FolderAfter() + u"\n(" + RunText(run) + u")?";
    // No and Cancel both end the command. If the question could not be asked, Ask has already said
    // why, so nothing more is written and the status is a refusal.
    if (host.Ask(question, kQuestionCaption) != Answer::Yes)
    {
        if (host.CouldNotAsk())
        {
            return kExitRefused;
        }
        console::Write(console::Stream::Err, u"Not confirmed; nothing was changed.\n");
        return kExitNotConfirmed;
    }

    // The interrupt test is handed in as a function for UndoRun to call; a stop shows in
    // result.stopped.
    const UndoOutcome outcome = UndoRun(run, [] { return InterruptRequested(); });
    const UndoResult& result = outcome.result;
    // Written before each of the summaries, since the partial one points to them as "listed
    // above", and an interrupted undo shows them too.
    for (const UndoProblem& problem : result.problems)
    {
        ShowCliError(u"can't take back " + problem.path + u": " + problem.reason);
    }
    const long long files = outcome.files;
    const long long names = outcome.names;
    // Tested before the problems, so an undo that was interrupted and also met problems returns
    // kExitInterrupted.
    if (result.stopped)
    {
        ShowCliError(u"interrupted: " + CString::FromNumber(files) +
                     u" file(s) got their old "
                     u"content back and " +
                     CString::FromNumber(names) +
                     u" name(s) went back before the stop; every file holds its old or its new "
                     u"content in full. Run the undo again to finish.");
        return kExitInterrupted;
    }
    if (!result.problems.empty())
    {
        console::Write(console::Stream::Out,
                       u"Partly taken back: " + CString::FromNumber(files) +
                           u" file(s) got their old content back and " +
                           CString::FromNumber(names) + u" name(s) went back; " +
                           CString::FromNumber(static_cast<long long>(result.problems.size())) +
                           u" change(s) could not be taken back (listed above). The journal stays "
                           u"in " +
                           run.journalFolder + u".\n");
        return kExitSomeFailed;
    }
    console::Write(console::Stream::Out, u"Taken back: " + CString::FromNumber(files) +
                                             u" file(s) got their old content back and " +
                                             CString::FromNumber(names) + u" name(s) went back.\n");
    // The files and names are back by now and the line above has said so; the journal left behind
    // still turns the status into kExitSomeFailed.
    if (!outcome.journalRemoved)
    {
        // The journal stays whole: an undo given again finds everything back and removes it.
        ShowCliError(u"the run's journal could not be removed (give the undo again to remove "
                     u"it): " +
                     run.journalFolder);
        return kExitSomeFailed;
    }
    return kExitDone;
}
