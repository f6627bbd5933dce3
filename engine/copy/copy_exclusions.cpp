/*
 * Decides, one folder listing at a time, which entries a copy does without. Filter first gathers
 * the names of the plain files to learn whether a project or solution file is among them, then
 * erases entries from the listing in place. That order matters, since a build output folder is
 * judged by the files beside it and not by its name alone.
 */
#include "engine/copy/copy_exclusions.h"

#include "engine/check/file_kinds.h"
#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"

#include <algorithm>

namespace
{

// Compares exactly, so the caller lowers the text first.
bool EndsWith(const CString& text, const char16_t* suffix)
{
    const CString end(suffix);
    return text.GetLength() >= end.GetLength() && text.Right(end.GetLength()) == end;
}

} // namespace

bool LeftOutOfCopy(const CString& name, bool isFolder, bool besideProjectFile)
{
    if (!IsWalkedName(name))
    {
        return true;
    }
    const CString lowered = CString(name).MakeLower();
    if (isFolder)
    {
        // With no project file beside it, a folder named "Debug" may be ordinary content, so it is
        // copied.
        if (!besideProjectFile)
        {
            return false;
        }
        // The whole name must match: "Debug" stays out, "DebugTools" is copied.
        for (const char16_t* output : {u"debug", u"release", u"x64", u"win32", u"arm64", u"ipch"})
        {
            if (lowered == output)
            {
                return true;
            }
        }
        return false;
    }
    // These go wherever they stand. "App.VC.db" is lowered and ends in ".vc.db", so it stays out;
    // "data.db" is copied.
    for (const char16_t* cache :
         {u".sdf", u".opensdf", u".vc.db", u".vc.opendb", u".ncb", u".aps", u".suo"})
    {
        if (EndsWith(lowered, cache))
        {
            return true;
        }
    }
    return false;
}

bool HoldsProjectFile(const std::vector<CString>& fileNames)
{
    return std::any_of(fileNames.begin(), fileNames.end(), IsSolutionOrBuildProject);
}

void CopyExclusions::Filter(const CString& folder, std::vector<os::FolderEntry>& entries)
{
    std::vector<CString> files;
    for (const os::FolderEntry& entry : entries)
    {
        if (!entry.folder && entry.kind != os::EntryKind::Link)
        {
            files.push_back(entry.name);
        }
    }
    const bool beside = HoldsProjectFile(files);
    std::erase_if(entries, [&](const os::FolderEntry& entry) {
        if (!LeftOutOfCopy(entry.name, entry.folder, beside))
        {
            return false;
        }
        // Without a report the entry is still erased, only silently.
        if (m_report)
        {
            m_observer.OnLeftOut(JoinPath(folder, entry.name));
        }
        return true;
    });
}
