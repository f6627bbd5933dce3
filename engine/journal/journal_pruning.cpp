#include "engine/journal/run_journal.h"

#include "engine/base/messages.h"
#include "engine/base/sha256.h"
#include "engine/journal/journal_format.h"
#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"
#include "os/temp_names.h"

#include <algorithm>
#include <chrono>
#include <string_view>

using namespace journal_format;

namespace
{

// Whether the folder of a journal's run is gone, under its old name and its new. A folder on a
// drive that is not there now (Windows) counts as there: it may come back.
bool RunFolderGone(const CString& journalFolder, const JournalHead& head)
{
    if (PathExists(head.folder))
    {
        return false;
    }
#if defined(_WIN32)
    // A drive's root is entered, not looked up: PathExists finds no entry named "" in it.
    WorkingFolderScope drive;
    if (head.folder.GetLength() >= 3 && head.folder[1] == u':' && !drive.Enter(head.folder.Left(3)))
    {
        return false;
    }
#endif
    JournalRun run;
    CString error;
    return ReadJournal(journalFolder, run, error) && !PathExists(run.FolderAfter());
}

} // namespace

void PruneJournals(const CString& home, long long now, const CString& except)
{
    const std::vector<CString> folders = JournalFolders(home);
    for (size_t i = 0; i < folders.size(); ++i)
    {
        JournalHead head;
        if (folders[i] == except || !ReadHead(folders[i], head))
        {
            continue;
        }
        const bool latest = i + kKeptJournals >= folders.size();
        const bool old = now - head.time > kJournalDays * 24 * 60 * 60;
        if ((!latest && old) || RunFolderGone(folders[i], head))
        {
            RemoveJournal(folders[i]);
        }
    }
}

uint64_t JournalsRoom(const CString& home)
{
    uint64_t room = 0;
    for (const CString& journalFolder : JournalFolders(home))
    {
        std::vector<os::FolderEntry> listing;
        {
            WorkingFolderScope scope;
            if (!scope.Enter(journalFolder) || !os::ListWorkingFolder(listing))
            {
                continue;
            }
        }
        for (const os::FolderEntry& entry : listing)
        {
            uint64_t bytes = 0;
            if (entry.kind == os::EntryKind::Other &&
                os::FileRoom(JoinPath(journalFolder, entry.name), bytes))
            {
                room += bytes;
            }
        }
    }
    return room;
}
