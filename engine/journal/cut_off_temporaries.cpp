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

// Notes in the journal that what its files name of temporary files, as far as read, is removed:
// a new file ("s1", "s2", ...) of whole records, so a kill while it is written leaves a note that
// says less, never a journal that cannot be read. Its records: 'S', a file's name and its bytes.
void NoteRemoved(const JournalRun& run)
{
    std::string text;
    for (const auto& [name, bytes] : run.namingFiles)
    {
        RecordWriter(text, 'S') << name << static_cast<long long>(bytes);
    }
    os::File note;
    for (int number = 1; number < 1000 && !note.IsOpen(); ++number)
    {
        (void)os::CreatePrivateFile(JoinPath(run.journalFolder, u"s" + CString::FromNumber(number)),
                                    note);
    }
    std::vector<os::File*> files{&note};
    if (note.IsOpen() && note.Write(text.data(), text.size()) && os::FlushFiles(files)[0])
    {
        note.Close();
        (void)os::FlushFolder(run.journalFolder);
    }
}

} // namespace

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
        bool all = true;
        std::vector<CString> touched;
        for (const auto& [where, name] : run.temporaries)
        {
            // Named as the record has it; a link or folder put there since is no file of ours.
            const CString path = JoinPath(where, name);
            os::File file;
            if (!os::OpenForReading(path, file))
            {
                continue;
            }
            file.Close();
            if (!os::RemoveFile(path))
            {
                all = false; // tried again by the next run
                continue;
            }
            ++removed;
            if (std::find(touched.begin(), touched.end(), where) == touched.end())
            {
                touched.push_back(where);
            }
        }
        // Removing the same names again finds nothing of ours, so a kill before the note costs
        // nothing; a note before the removals are on disk could, after a power cut, leave files
        // no run removes.
        for (const CString& where : touched)
        {
            all = os::FlushFolder(where) && all;
        }
        if (run.entries.empty() && !run.ended && RemoveJournal(journalFolder))
        {
            continue; // cut off before it changed anything
        }
        if (all && !run.temporaries.empty()) // none, or all removed already: nothing to note
        {
            NoteRemoved(run);
        }
    }
    return removed;
}
