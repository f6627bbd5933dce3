// Internal to the copy: one run of the copy command (copy_command.h says how a copy is made),
// its steps spread over the files named beside them.
#pragma once

#include "engine/copy/copy_command.h"

class EntryFilter;

namespace copy_detail
{

class MovedPaths;

class CopyRun
{
public:
    CopyRun(RenameCommandHost& host, const RunSettings& settings, const CopyRequest& request,
            const CommandFields& fields)
        : m_host(host), m_observer(host.Observer()), m_settings(settings), m_request(request),
          m_fields(fields)
    {
        m_result.command.outcome = CommandOutcome::Ran;
    }

    // Checks the destination and what earlier runs left beside it; false when it is refused
    // (m_result says how). copy_destination.cpp
    bool CheckDestination();
    // copy_command.cpp
    bool Confirmed();
    // make_copy.cpp
    void DryRun();
    void MakeCopy();

    CopyResult& Result() { return m_result; }

private:
    // copy_command.cpp
    bool Refuse(const CString& message);
    // copy_destination.cpp: the copies earlier runs left beside DEST, unfinished or whole; false
    // when an entry stands there that is not one.
    bool CheckEarlierCopies();

    // make_copy.cpp: the steps of MakeCopy, each false (told, the copy abandoned or refused)
    // when it fails.
    bool RemoveEarlierCopy();
    bool StartCopy();
    bool CopyTree();
    bool RenameCopy(MovedPaths& moved);
    bool RenewGuids(MovedPaths& moved, CString& guidLines);
    RunSettings RenameSettings(bool dryRun) const;
    // The rename walk over `root` (the copy, or in a dry run the project's folder), told through
    // `moved` and recorded for the reference check; leaves out what `filter` takes out.
    RunStats Walk(const CString& root, bool dryRun, MovedPaths& moved, EntryFilter* filter);

    // copy_finish.cpp
    // Everything on disk, then the name that says the copy is whole, and that name on disk too.
    bool MakeWhole();
    // The last steps, from the whole copy beside DEST: the mark goes, the folder takes the
    // project folder's permissions and times, then DEST's name. False (told) when one fails.
    bool Finish(const CString& guidLines);
    // The last steps of a whole copy an earlier run was cut off with.
    void FinishEarlierCopy();
    // Removes the unfinished copy after a failure; names it when that fails.
    void Abandon();

    RenameCommandHost& m_host;
    RenameObserver& m_observer;
    const RunSettings m_settings;
    const CopyRequest& m_request;
    const CommandFields& m_fields;
    CopyResult m_result;

    CString m_folder;            // the project's folder, as the system spells it
    CString m_parent;            // the destination's folder, likewise
    CString m_destination;       // the destination's full path
    CString m_unfinished;        // the folder the copy is made in
    CString m_whole;             // its name once it is whole
    bool m_earlierCopy = false;  // an unfinished copy an earlier run left stands there
    bool m_earlierWhole = false; // a whole copy an earlier run left stands there
    CString m_abandoned;         // what Abandon removes: the copy under its name of the moment
};

} // namespace copy_detail
