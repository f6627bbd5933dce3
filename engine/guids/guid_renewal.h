// New GUIDs for the projects of a tree (the command line's --new-guids): every project defined
// in the tree (the <ProjectGuid> of each .vcxproj, the ProjectGUID of each .vcproj) and every
// solution (its SolutionGuid) gets a fresh random GUID, and every solution and project file of
// the tree that refers to one of them by its GUID follows (project_guids.h says where). GUIDs
// defined outside the tree, project types, solution folders and filters keep theirs.
//
// The files take their new content as a rewrite does: through a temporary file beside each,
// which then takes its place atomically, the walk's waiting changes (walk/pending_changes.h) as
// one group made whole or not at all. Every temporary file is written and flushed (in groups
// that share one flush) before the first one takes its place, so a file that cannot be read or
// written leaves every GUID as it was.
#pragma once

#include "engine/base/messages.h"
#include "engine/base/rename_observer.h"
#include "engine/guids/project_guids.h"
#include "engine/walk/entry_filter.h"
#include "engine/walk/pending_changes.h"
#include "strings/cstring.h"

#include <map>
#include <string>
#include <vector>

struct GuidStats
{
    long long guidsRenewed = 0;   // GUIDs that got (or would get) a new one
    long long filesRewritten = 0; // files whose GUIDs were (or would be) replaced
    long long failures = 0;       // files that could not be read or written (a message was shown)
    bool stopped = false;         // the host asked the run to end early: nothing was changed
};

struct GuidChange
{
    CString definedIn; // the full path of the file that defines it
    GuidKey oldGuid;
    GuidKey newGuid; // empty in a dry run
};

class ChangeLog;

class GuidRenewal : private PendingChanges::Listener
{
public:
    // A dry run reads and counts, draws no GUID and changes nothing.
    GuidRenewal(bool dryRun, RenameObserver& observer);

    // Records each rewrite in the run's journal before it is made, so that an undo takes the
    // new GUIDs back with the rest of the run.
    void SetJournal(ChangeLog* journal) { m_journal = journal; }

    // Leaves out of every listing what the filter takes out (none by default).
    void SetEntryFilter(EntryFilter* filter) { m_filter = filter; }

    // Renews the GUIDs below the folder, walking it as the rename does: names beginning with a
    // full stop skipped, links never followed, only plain folders descended into. The working
    // folder is the same afterwards.
    void Run(const CString& folderPath);

    const GuidStats& Stats() const { return m_stats; }
    const std::vector<GuidChange>& Changes() const { return m_changes; }

private:
    struct File
    {
        CString folder; // full path, as the system reports it
        CString name;
        GuidFileKind kind;
        CString Path() const;
    };

    bool Collect(const CString& folderPath);
    bool Read(const File& file, std::string& bytes);
    bool FindDefinitions();
    bool DrawNewGuids();
    void Count();
    void Rewrite();
    // A file's new content in a temporary file waiting in the group; false when it cannot be
    // (a message was shown).
    bool Stage(const File& file, std::string& bytes, PendingChanges& pending);
    void OnReplaced(const CString& folder, const CString& fileName, bool done, bool reached,
                    const CString& reason) override;
    void OnRenamed(const CString& folder, const CString& oldName, const CString& newName, bool done,
                   const CString& reason) override;
    // `reason`: why the system refused, when it told; empty otherwise.
    void Fail(MessageKind kind, const CString& folder, const CString& name,
              const CString& reason = CString());
    bool Stopped();

    const bool m_dryRun;
    RenameObserver& m_observer;
    EntryFilter* m_filter = nullptr;
    ChangeLog* m_journal = nullptr;
    GuidStats m_stats;
    std::vector<File> m_files; // the solution and project files of the tree, in walk order
    std::vector<GuidChange> m_changes;
    GuidMap m_map;
    std::map<std::u16string, int, std::less<>> m_counts; // GUIDs replaced in each staged file
};

// The summary's lines for the new GUIDs: "\nGUID {OLD} is now {NEW}" for each, in order.
CString GuidSummaryLines(const std::vector<GuidChange>& changes);
