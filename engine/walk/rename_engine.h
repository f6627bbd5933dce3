// The run of one rename over a folder tree: the folder walk, the per-file step (the content
// step, then the name) and the renames, reading their options from the settings the caller
// fills. The content step's pieces and check are in content.h, its rewrite in rewrite.h.
// One class over several files, one a step: folder_walk.cpp, name_step.cpp,
// content_hand_off.cpp, worker_step.cpp; rename_engine.cpp has the calls for a single file.
//
// Bare names mean entries of the working folder. Every failure the user must see goes to the
// observer's OnMessage ("Can't open for reading\n", "Can't read\n", "Can't write\n", each
// followed by the file's name; "Can't open for writing\n" with the temporary file's name and the
// file it was for) and is counted in failures; the run goes on. A file is never left changed by a
// failure.
#pragma once

#include "engine/base/messages.h"
#include "engine/base/rename_observer.h"
#include "engine/base/rename_options.h"
#include "engine/content/content.h"
#include "engine/content/rewrite.h"
#include "engine/text/content_texts.h"
#include "engine/walk/content_pool.h"
#include "engine/walk/entry_filter.h"
#include "engine/walk/pending_changes.h"
#include "engine/walk/simulated_folder.h"
#include "engine/walk/walk_listener.h"
#include "os/os.h"
#include "strings/cstring.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct RunStats
{
    long long filesSeen = 0;      // files handed to ProcessFile
    long long filesRewritten = 0; // files whose content was (or would be) replaced
    long long namesChanged = 0;   // files and folders that got (or would get) a new name
    long long failures = 0;       // files that could not be read or written (a message was shown)
    long long renameFailures = 0; // entries that kept their name because the rename failed
    long long foldersSkipped = 0; // folders that could not be entered or listed
    bool stopped = false;         // the host asked the walk to end early, and it did
};

// Rewritten files take their place, and files their new names, in groups that share one flush
// (PendingChanges); every public call has made all of its changes when it returns.
//
// A walk does the content steps of its files on RunSettings::jobs threads (ContentPool), ahead
// of itself; everything else stays on the thread that called it, in walk order: what the
// observer hears, the changes made to the tree, their order.
class RenameEngine : private PendingChanges::Listener
{
public:
    RenameEngine(const RunSettings& settings, RenameObserver& observer);
    ~RenameEngine();
    RenameEngine(const RenameEngine&) = delete;
    RenameEngine& operator=(const RenameEngine&) = delete;

    // Walks the folder depth first and post-order: contents, then the folder's own name. The
    // folder's complete listing is read before any entry is handled. Only plain folders the
    // user can write are descended into; links are never followed; names beginning with a
    // full stop are skipped with everything in them.
    void WalkFolder(CString folderPath, CString oldText, CString newText);
    // The per-file step for an entry of the working folder: content, then name. A link's
    // content is not touched; its name step still runs.
    void ProcessFile(CString fileName, CString oldText, CString newText);
    // The content step: extension filter, containment check (CheckContent), rewrite. Each file
    // is checked and rewritten in its own encoding (content_texts.h).
    void ProcessContent(CString fileName, CString oldText, CString newText);
    // Rewrites a file of the working folder piece by piece through a temporary file created
    // beside it, which then atomically takes the file's place (FileRewrite). In LineEnds::Keep
    // mode a rewrite that would change nothing leaves the file untouched.
    void RewriteFile(CString fileName, CString oldText, CString newText);

    const RunStats& Stats() const { return m_stats; }

    // Leaves out of every listing what the filter takes out, before the walk handles any entry
    // (none by default).
    void SetEntryFilter(EntryFilter* filter) { m_filter = filter; }

    // Tells what the walk reads and does to `listener` (walk_listener.h: the run's reference
    // check); without one the walk does nothing more for it.
    void RecordReferences(WalkListener* listener);

private:
    // The walk of a folder's contents between a save and a restore of the working folder, and
    // the folder's own new name. Each returns true while things go on as planned: the contents
    // were finished (a folder not finished keeps its name), the process is in the folder.
    bool WalkContents(const CString& folderPath, const CString& oldText, const CString& newText,
                      bool top, CString& folder);
    // The listing of `folder`, the working folder just entered: the one the pool took ahead, or
    // the walk's own (`ownEntries`, filtered); null when it cannot be listed, with `error` why.
    const std::vector<os::FolderEntry>* Listing(const CString& folder, bool top,
                                                std::vector<os::FolderEntry>& ownEntries,
                                                os::Error& error);
    bool WalkEntries(const CString& folder, const std::vector<os::FolderEntry>& entries,
                     const CString& oldText, const CString& newText);
    void RenameWalkedFolder(const CString& folderPath, const CString& folder,
                            const CString& oldText, const CString& newText, bool top);
    // The per-file step, the content step and the rewrite for an entry of `folder`, the working
    // folder. False when, after the waiting changes had to be made, the process could not come
    // back to `folder`: nothing more may be done there by bare name.
    // `index`: the entry's place in the folder's listing, where the walk hands it over
    // (kNotListed for a single file), for the content step done ahead by a worker.
    static constexpr size_t kNotListed = static_cast<size_t>(-1);
    [[nodiscard]] bool ProcessEntry(const CString& folder, const os::FolderEntry& entry,
                                    const CString& oldText, const CString& newText,
                                    size_t index = kNotListed);
    [[nodiscard]] bool ContentStep(const CString& folder, const CString& fileName,
                                   bool listedAsRegular, const CString& oldText,
                                   const CString& newText, size_t index = kNotListed);
    // The worker's job for entry `index`, its events told; null when the walk does the step
    // itself (no worker started it, or open files ran short and the workers stop).
    std::unique_ptr<ContentJob> TakeJob(size_t index);
    [[nodiscard]] bool Rewrite(const CString& folder, const CString& fileName, bool listedAsRegular,
                               const ContentTexts& texts, bool record = false);
    // The rewrite's outcome, however it was run (here or by a worker): a retry where the waiting
    // group's open files were in the way, the failure told, or the file's replacement queued.
    // `copy`: where a rewrite here keeps the new content for the check (null when the check
    // takes none); `job`: the worker's job that ran the rewrite, whose scan of the new content
    // the check is handed.
    [[nodiscard]] bool RewriteDone(const CString& folder, const CString& fileName,
                                   bool listedAsRegular, const ContentTexts& texts,
                                   std::optional<FileRewrite>& rewrite,
                                   FileRewrite::Outcome outcome, WrittenCopy* copy = nullptr,
                                   ContentJob* job = nullptr);
    // The workers, for the top folder's walk (none with one job).
    void StartPool(const CString& oldText, const CString& newText);
    // Whether the entry gets a new name that the rewrite's temporary files could take.
    bool TakesTempName(const os::FolderEntry& entry, const CString& oldText,
                       const CString& newText) const;
    // The content of a file that makes references, before the run, for the check.
    // `scanned`: the scan of the check's first block, when it held the whole file.
    void RecordBefore(const CString& folder, const CString& fileName, bool listedAsRegular,
                      const ContentCheck& check, std::unique_ptr<FileFinding>& finding);
    // The same, as a worker read it.
    void HandOverBefore(const CString& folder, const CString& fileName, ContentJob& job);
    // A rewritten file's new content, for the check: as the worker's `job` read it, or (null)
    // as the rewrite here kept it.
    void RecordAfter(const CString& path, ContentJob* job);
    // The texts in every encoding, made once for the texts of the run.
    const ContentTexts& Texts(const CString& oldText, const CString& newText);
    // Gives an entry of `folder` its new name: with the next group of changes (a dry run: in
    // the folder's picture at once).
    void Rename(const CString& folder, const CString& oldName, const CString& newName);
    // `reason`: why the system refused, when it told (os::ErrorText); empty otherwise.
    void RenameFailed(const CString& folder, const CString& oldName, const CString& newName,
                      const CString& reason = CString());
    // `reason`: why the folder could not be entered or listed, when the system told.
    void FolderSkipped(const CString& path, const CString& reason = CString());
    // A failure the user must see: counted, and shown through the observer. The text names the
    // file bare while the process is in its folder (`inFolder`), else by its full path.
    // `reason`: more of why, for hosts that show it (RunMessage::reason).
    void Fail(MessageKind kind, const CString& folder, const CString& fileName,
              bool inFolder = true, const CString& reason = CString());
    // The end of a call for a single file: everything it changed is made.
    void EndOfCall();
    // The results of the changes, as the group makes them.
    void OnReplaced(const CString& folder, const CString& fileName, bool done, bool reached,
                    const CString& reason) override;
    void OnRenamed(const CString& folder, const CString& oldName, const CString& newName, bool done,
                   const CString& reason) override;

    const RunSettings m_settings;
    RenameObserver& m_observer;
    RunStats m_stats;
    // Reused for every replaced piece, so the piece loop allocates only when a result outgrows
    // all earlier ones.
    ReplaceBuffers m_replaced;
    std::optional<ContentTexts> m_texts;
    SimulatedFolders m_simulated; // dry runs only
    PendingChanges m_pending{*this};
    WalkListener* m_references = nullptr;
    std::string m_wholeFile;  // a file the check reads whole, when its first block did not hold it
    WrittenCopy m_newContent; // the new content of a rewritten file, when the check needs it
    int m_depth = 0;          // folders being walked
    EntryFilter* m_filter = nullptr;
    // Last: its workers use the texts and settings above until it is gone.
    std::unique_ptr<ContentPool> m_pool;
};
