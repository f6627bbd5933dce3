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

size_t RemoveCutOffTemporaries(const CString& home, const CString& folder, const CString& except)
{
    size_t removed = 0;
    for (const CString& journalFolder : JournalFolders(home))
    {
        JournalHead head;
        // Only a run that began on the folder, or beside it (its new name), reads further.
        if (journalFolder == except || !ReadHead(journalFolder, head) ||
            (head.folder != folder && ParentPath(head.folder) != ParentPath(folder)))
        {
            continue;
        }
        JournalRun run;
        CString error;
        if (!ReadJournal(journalFolder, run, error) ||
            (run.folder != folder && run.FolderAfter() != folder))
        {
            continue;
        }
        for (const auto& [where, name] : run.temporaries)
        {
            // Named as the record has it; a link or folder put there since is no file of ours.
            const CString path = JoinPath(where, name);
            os::File file;
            if (os::OpenForReading(path, file))
            {
                file.Close();
                removed += os::RemoveFile(path) ? 1 : 0;
            }
        }
        if (run.entries.empty() && !run.ended)
        {
            RemoveJournal(journalFolder); // cut off before it changed anything
        }
    }
    return removed;
}
