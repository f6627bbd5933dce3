// Making the copy, step by step, and the dry run, which walks what the copy would hold.
#include "engine/check/run_references.h"
#include "engine/copy/copy_exclusions.h"
#include "engine/copy/copy_mark.h"
#include "engine/copy/copy_run.h"
#include "engine/copy/moved_paths.h"
#include "engine/copy/tree_copy.h"
#include "engine/guids/guid_renewal.h"
#include "engine/paths/working_folder.h"
#include "engine/walk/rename_engine.h"
#include "os/os.h"

namespace
{

// One counter above zero is enough. A stopped run is not covered, so the caller tests
// stats.stopped as well.
bool AnyRenameFailure(const RunStats& stats)
{
    return stats.failures > 0 || stats.renameFailures > 0 || stats.foldersSkipped > 0;
}

} // namespace

namespace copy_detail
{

// Each step returns false when it has already refused or abandoned the copy, so the chain simply
// ends there and nothing is cleaned up here. MakeWhole comes after the rename and the GUIDs, so a
// copy that failed in either is never made whole.
void CopyRun::MakeCopy()
{
    m_observer.OnCopyBegins(m_folder, m_destination);
    if (m_earlierWhole)
    {
        FinishEarlierCopy();
        return;
    }
    if (!RemoveEarlierCopy() || !StartCopy() || !CopyTree())
    {
        return;
    }
    // The work is done in m_unfinished but told under m_destination: with "/w/tmp" and "/w/New", a
    // change in "/w/tmp/a.txt" is reported for "/w/New/a.txt".
    MovedPaths moved(m_observer, m_unfinished, m_destination);
    CString guidLines;
    if (RenameCopy(moved) && RenewGuids(moved, guidLines) && MakeWhole())
    {
        (void)Finish(guidLines);
    }
}

// Having no earlier copy counts as success. The remains must go first, because StartCopy makes its
// folder at the same path.
bool CopyRun::RemoveEarlierCopy()
{
    if (!m_earlierCopy)
    {
        return true;
    }
    if (!os::RemoveTree(m_unfinished))
    {
        return Refuse(kCopyCannotRemoveMessage + m_unfinished);
    }
    m_observer.OnUnfinishedCopyRemoved(m_unfinished);
    return true;
}

// The folder the copy is made in, with its mark.
bool CopyRun::StartCopy()
{
    os::Error error = os::Error::Other;
    if (!os::CreateFolder(m_unfinished, &error))
    {
        return Refuse(kCopyCannotMakeMessage + m_unfinished + u"\n(" + os::ErrorText(error) + u")");
    }
    // The mark goes in before any content, so the folder carries it while it is being filled. The
    // folder exists by now, which is why a failure here abandons it and a failure to create it
    // does not.
    if (!WriteMark(m_unfinished, m_parent, m_folder, m_destination))
    {
        Abandon();
        return Refuse(kCopyCannotMakeMessage + m_unfinished);
    }
    return true;
}

bool CopyRun::CopyTree()
{
    TreeCopy copy(m_observer, m_request.copyAll);
    const bool copied = copy.CopyContents(m_folder, m_unfinished);
    // Taken before the outcome is tested, so a failed or stopped copy still reports its counts.
    m_result.copy = copy.Stats();
    if (!copied)
    {
        Abandon();
        return false;
    }
    return true;
}

bool CopyRun::RenameCopy(MovedPaths& moved)
{
    RunStats& stats = m_result.command.stats;
    // `stats` refers into m_result, so the counts stay in the result even when the copy is
    // abandoned. No filter is passed: what is left out never reached this folder.
    stats = Walk(m_unfinished, false, moved, nullptr);
    // The copy is the whole rename or nothing: a name that could not change, a file that could
    // not be rewritten leave it unmade.
    if (stats.stopped || AnyRenameFailure(stats))
    {
        Abandon();
        return false;
    }
    return true;
}

// guidLines stays as the caller made it, empty, when no new GUIDs are asked for or the renewal
// fails.
bool CopyRun::RenewGuids(MovedPaths& moved, CString& guidLines)
{
    if (!m_settings.newGuids)
    {
        return true;
    }
    GuidRenewal guids(false, moved);
    guids.Run(m_unfinished);
    m_result.command.guids = guids.Stats();
    if (guids.Stats().failures > 0 || guids.Stats().stopped)
    {
        Abandon();
        return false;
    }
    guidLines = GuidSummaryLines(guids.Changes());
    return true;
}

RunSettings CopyRun::RenameSettings(bool dryRun) const
{
    // Starts from a copy of the run's settings and replaces three of them; the options come from
    // the fields, whatever m_settings held.
    RunSettings settings = m_settings;
    settings.options = m_fields.options;
    settings.dryRun = dryRun;
    settings.keepTopFolderName = true; // the folder stands for the project's
    return settings;
}

RunStats CopyRun::Walk(const CString& root, bool dryRun, MovedPaths& moved, EntryFilter* filter)
{
    RenameEngine engine(RenameSettings(dryRun), moved);
    if (m_request.references != nullptr)
    {
        // `root` is the unfinished folder in a real run and the project's own folder in a dry run,
        // so the references are told which one is walked before the walk starts.
        m_request.references->MoveRoots(root, m_folder, m_destination);
        engine.RecordReferences(m_request.references);
    }
    if (filter != nullptr)
    {
        engine.SetEntryFilter(filter);
    }
    {
        const WorkingFolderScope scope;
        engine.WalkFolder(root, m_fields.oldText, m_fields.newText);
    }
    return engine.Stats();
}

void CopyRun::DryRun()
{
    m_observer.OnCopyBegins(m_folder, m_destination);
    if (m_earlierWhole)
    {
        m_result.finishedEarlier = true;
        m_host.ShowInformation(kWholeCopyWouldFinishMessage + m_whole);
        return;
    }
    if (m_earlierCopy)
    {
        // Only told: a dry run leaves the earlier copy where it is.
        m_observer.OnUnfinishedCopyRemoved(m_unfinished);
    }
    // The walks see what the copy would hold, and tell it under the copy's paths.
    MovedPaths moved(m_observer, m_folder, m_destination);
    // The rename and the GUID pass list the same folders. With one reporting filter for both, each
    // entry left out would be told twice, so the second pass gets the quiet one.
    CopyExclusions reported(m_observer, true);
    CopyExclusions quiet(m_observer, false);
    m_result.command.stats = Walk(m_folder, true, moved, m_request.copyAll ? nullptr : &reported);
    // A stop skips the GUIDs, but rename failures do not, unlike in a real copy. The pass walks
    // m_folder, where nothing was renamed, so files are told by their present names.
    if (m_settings.newGuids && !m_result.command.stats.stopped)
    {
        GuidRenewal guids(true, moved);
        if (!m_request.copyAll)
        {
            guids.SetEntryFilter(&quiet);
        }
        guids.Run(m_folder);
        m_result.command.guids = guids.Stats();
    }
}

} // namespace copy_detail
