// The reference check of a run: whether every reference resolved before the run and still does
// after it, told from what the run reads anyway. The walk hands over the listing of every folder
// it enters, the bytes of every file that makes references (the content step's first block,
// which holds the whole of most files), the new bytes of every file it rewrites (as the rewrite
// writes them) and every name it gives. The tree before the run is what the walk saw; the tree
// after it is derived from that, the names and the new contents, without a second walk. The
// same holds for a dry run, from the names and contents it would give.
//
// Only what the walk does not see is read from the file system, once the run is over: folders
// outside the tree (and those the walk leaves alone), and files that make references but are
// not rewritten by the run (their extension is not listed).
#pragma once

#include "engine/check/project_files.h"
#include "engine/check/project_references.h"
#include "engine/walk/walk_listener.h"
#include "os/os.h"
#include "strings/cstring.h"
#include "strings/text_map.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A file larger than this is not kept for the check: it is named as not read.
inline constexpr size_t kMaxCheckedFileSize = kMaxExaminedFileSize;

// What the check of a run found.
struct RunReferenceReport
{
    // Before the run only the files that name what does not resolve after it are resolved.
    ReferenceCheck before;
    ReferenceCheck after;
    // Unresolved after the run, resolved before it: what the run broke.
    std::vector<UnresolvedReference> broken;
    // Unresolved before the run and still after it: not the run's doing.
    long long alreadyBroken = 0;
};

// The check follows the walk (walk_listener.h): its findings are the files' references, scanned
// where the walk read them (run_references_walk.cpp).
class RunReferences final : public WalkListener
{
public:
    explicit RunReferences(bool dryRun) : m_dryRun(dryRun) {}
    RunReferences(const RunReferences&) = delete;
    RunReferences& operator=(const RunReferences&) = delete;

    // The ANSI code page the run reads and writes files in no other encoding in (0: the
    // system's); the check reads them in it too. Set before the walk.
    void ReadIn(unsigned codePage) override { m_codePage = codePage; }
    unsigned CodePage() const { return m_codePage; }

    // The complete listing of a folder the walk entered, before the run changed anything in it.
    void Listed(const CString& folder, const std::vector<os::FolderEntry>& entries) override;
    // The whole content of a file that makes references, as it was before the run.
    void Before(const CString& path, ReferenceFileType type, std::string_view bytes);
    // The same, scanned already (ScanFile, by a worker): the walk hands it over in its order.
    void Before(const CString& path, ScannedFile file);
    // A file that makes references but could not be read.
    void Unreadable(const CString& path) override;
    // The new content of a rewritten file. In a real run it holds once the file has taken its
    // new content; RewriteFailed takes it back when it did not.
    void After(const CString& path, std::string_view bytes);
    // The same, scanned already; a file of no reference type is left out.
    void After(const CString& path, ScannedFile file);
    void RewriteFailed(const CString& path) override;
    // A name given (or, in a dry run, that would be given). Paths as the walk names them: the
    // parent folder by its name before the run.
    void Renamed(const CString& oldPath, const CString& newPath) override;

    // What the walk tells, as findings: a file makes references when its name says so; its
    // finding is its scan (ScanFile), handed to Before and After.
    bool Examines(const CString& name) const override;
    std::unique_ptr<FileFinding> Examine(const CString& path,
                                         std::string_view bytes) const override;
    void Read(const CString& path, std::unique_ptr<FileFinding> finding) override;
    void Rewrote(const CString& path, std::unique_ptr<FileFinding> finding) override;

    // After the walk: checks the tree as it was and as it is (or would be), reading through
    // `system` only what the walk did not see. `threads` share the lookups.
    RunReferenceReport Finish(ProjectFiles& system, unsigned threads = 1);

    // For a copy: the walk goes over `walked` (the copy being made, or in a dry run the project
    // itself), the tree before the run is the project at `before`, and the tree after it is the
    // copy at `after`, where it stands once made. Called before the walk.
    void MoveRoots(const CString& walked, const CString& before, const CString& after);

    // A path of the tree before the run as it is after it, and back.
    CString After(const CString& beforePath) const;
    CString BeforeOf(const CString& afterPath) const;

private:
    class StateIndexes;

    // Files that make references in the folders the walk saw but did not read (not listed
    // extensions), and those below the folders it left alone.
    void ScanUnseen(ProjectFiles& system);
    // The paths after the run of folders whose files are mapped one after another: each made
    // once, and the last one found kept for the next file, which mostly lies in the same folder.
    struct AfterFolders
    {
        TextMap<CString> paths;
        const std::pair<const std::u16string, CString>* last = nullptr; // in `paths`
        bool lastRenamedIn = false; // whether an entry of the last folder took a new name
    };
    // After(path) for a file, its folder's path after the run looked up in `folders`.
    CString AfterOfFile(const CString& beforePath, AfterFolders& folders) const;

    // Finish, step by step: the tree after the run, the files whose references are asked about
    // in the tree before it, the files and folders not read, and the blame of what broke.
    struct TreeAfter;
    struct TreeBefore;
    void MakeTreeAfter(TreeAfter& tree) const;
    void MakeTreeBefore(const ReferenceCheck& after, const TreeAfter& afterTree,
                        TreeBefore& tree) const;
    void AddUnreadable(RunReferenceReport& report);
    void Blame(RunReferenceReport& report, const TextMap<size_t>& beforePaths) const;
    // A path the walk names, as a path of the tree before the run.
    CString Walked(const CString& path) const;

    // A folder's listing kept compact: the names one after another (in UTF-8), and each entry's
    // end and kind, and whether the walk read it (or could not). Many folders of many entries are
    // kept to the end of the run.
    class Listing
    {
    public:
        explicit Listing(const std::vector<os::FolderEntry>& entries);
        // Calls `visit(name)` with each entry's name in turn, in one buffer reused.
        template <class Visit> void ForEachName(Visit visit) const
        {
            std::u16string name;
            for (size_t i = 0; i < m_ends.size(); ++i)
            {
                const std::string_view utf8 = Name(i);
                if (std::all_of(utf8.begin(), utf8.end(),
                                [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
                {
                    name.assign(utf8.begin(), utf8.end());
                    visit(std::u16string_view(name));
                }
                else
                {
                    visit(CString::FromUtf8(utf8).View());
                }
            }
        }
        // Notes that the walk read the entry of that name. The walk goes through a folder in the
        // order of its listing, so the search goes on from the entry found last.
        void MarkSeen(std::u16string_view name);
        // Calls `visit(entry, seen)` for each folder and each entry the walk did not read, with
        // one entry reused, so that a large listing is not spread out whole; an entry the walk
        // read is passed over before its name is made.
        template <class Visit> void ForEachUnseen(Visit visit) const
        {
            os::FolderEntry entry;
            for (size_t i = 0; i < m_ends.size(); ++i)
            {
                const bool seen = (m_kinds[i] & kSeen) != 0;
                if (seen && (m_kinds[i] & 1u) == 0)
                {
                    continue;
                }
                Fill(i, entry);
                visit(static_cast<const os::FolderEntry&>(entry), seen);
            }
        }

    private:
        static constexpr uint8_t kSeen = 0x80;
        void Fill(size_t i, os::FolderEntry& entry) const;
        std::string_view Name(size_t i) const;

        std::string m_names;
        std::vector<uint32_t> m_ends;
        std::vector<uint8_t> m_kinds;
        size_t m_next = 0; // where MarkSeen looks first
    };

    // Keeps the references a file made before the run.
    void KeepBefore(CString path, ScannedFile file);
    // A file the walk read, or could not read: ScanUnseen reads the others.
    void Seen(const CString& path);

    const bool m_dryRun;
    unsigned m_codePage = 0;
    CStringMap<Listing> m_listings;   // before the run
    CStringMap<ScannedFile> m_before; // by path before the run
    CStringMap<ScannedFile> m_after;  // rewritten files, by old path
    // m_before's entries in the order they were kept (the map keeps its entries in place).
    std::vector<std::pair<const CString, ScannedFile>*> m_beforeOrder;
    std::vector<CString> m_unreadable;
    // The listing Seen found last, and its folder.
    CString m_seenFolder;
    Listing* m_seenListing = nullptr;
    // old path -> new path (old parent, new name), and back
    TextMap<CString> m_renames;
    TextMap<CString> m_inverse;
    // The folders that hold an entry that took a new name, as their listings are keyed, and the
    // names given and taken: a path is looked up only where it holds one.
    TextSet m_renamedIn;
    TextSet m_oldNames;
    TextSet m_newNames;
    // Empty unless the run makes a copy (MoveRoots).
    CString m_walkedRoot;
    CString m_beforeRoot;
    CString m_afterRoot;
};

// How many threads the check of a run with `jobs` (as --jobs gives it) uses for its lookups.
unsigned CheckThreads(unsigned jobs);
