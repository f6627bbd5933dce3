// What a copy of a project leaves out unless it is asked to copy everything: entries whose names
// begin with a full stop (.vs, .git) and what the IDE makes as it builds and browses: the build
// output folders Debug, Release, x64, Win32, ARM64 and the ipch cache beside a project or
// solution file, and the caches and user files *.sdf, *.opensdf, *.VC.db, *.VC.opendb, *.ncb,
// *.aps and *.suo anywhere. Names compare ignoring the case of A to Z, as Windows compares them.
#pragma once

#include "engine/base/rename_observer.h"
#include "engine/walk/entry_filter.h"
#include "strings/cstring.h"

#include <vector>

// Whether an entry stays out of the copy. `besideProjectFile`: its folder holds a solution or
// project file.
bool LeftOutOfCopy(const CString& name, bool isFolder, bool besideProjectFile);

// Whether a folder's listing holds a solution or project file (links and folders aside).
bool HoldsProjectFile(const std::vector<CString>& fileNames);

// The copy's exclusions as a walk's filter, for the dry run of a copy: the walk then sees what
// the copy would hold. With `report`, each entry left out is told to the observer (once: give
// the second walk of a run a filter that does not report).
class CopyExclusions : public EntryFilter
{
public:
    CopyExclusions(RenameObserver& observer, bool report) : m_observer(observer), m_report(report)
    {
    }

    void Filter(const CString& folder, std::vector<os::FolderEntry>& entries) override;

private:
    RenameObserver& m_observer;
    const bool m_report;
};
