/*
 * Checks that the files named by solutions, projects, resource scripts and sources exist. Scan
 * walks a folder and turns its files of a known type into ScannedFile records. Check makes each
 * reference a Target relative to a base folder, and Resolver follows the target's names through
 * folder listings, ignoring case. Project files go first, because the items they list and their
 * include folders decide where the references of the code are looked for. Listings and answers are
 * kept for one check, so a change on disk during it may go unseen.
 */
#include "engine/project_references.h"

#include "engine/entry_names.h"
#include "engine/paths.h"
#include "engine/text_decoding.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace
{

using View = std::u16string_view;

// References may use either separator on every platform. Paths of the system go through
// IsSeparator instead, because on POSIX a backslash there is part of a name.
bool IsReferenceSeparator(char16_t ch)
{
    return ch == u'\\' || ch == u'/';
}

// A full path taken apart: the root ("/", "C:\", "\\server\share\") and the names below it.
struct SplitPath
{
    CString root;
    std::vector<CString> names;
};

// Empty pieces are dropped, so leading, doubled and trailing separators add no name: /a//b/ gives
// a and b. The loop goes one step past the end to take a last name that no separator follows.
std::vector<CString> Names(View path, bool (*separator)(char16_t))
{
    std::vector<CString> names;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i)
    {
        if (i == path.size() || separator(path[i]))
        {
            if (i > start)
            {
                names.emplace_back(path.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return names;
}

// The root's length in a full path of this system; 0 when the path is not full.
size_t RootLength(View path, bool (*separator)(char16_t))
{
    if (path.size() >= 2 && separator(path[0]) && separator(path[1]))
    {
        // \\server\share\: the share belongs to the root.
        size_t parts = 0;
        for (size_t i = 2; i < path.size(); ++i)
        {
            if (separator(path[i]) && ++parts == 2)
            {
                // In \\srv\share\a the second separator after the opening pair is at index 11, so
                // the root is 12 units long, that separator included.
                return i + 1;
            }
        }
        return path.size();
    }
    if (path.size() >= 2 && path[1] == u':')
    {
        // C:\a has a root of 3 units, C:a one of 2.
        return path.size() >= 3 && separator(path[2]) ? 3 : 2;
    }
    return !path.empty() && separator(path[0]) ? 1 : 0;
}

// Expects a full path in the system's own spelling; a relative one gets an empty root and keeps
// its names.
SplitPath SplitFull(const CString& path)
{
    const size_t root = RootLength(path.View(), IsSeparator);
    SplitPath split;
    split.root = CString(path.View().substr(0, root));
    split.names = Names(path.View().substr(root), IsSeparator);
    return split;
}

// Puts the first `count` names back under the root; `count` must not exceed the number of names,
// and 0 gives the root alone.
CString Join(const CString& root, const std::vector<CString>& names, size_t count)
{
    CString path = root;
    for (size_t i = 0; i < count; ++i)
    {
        path = JoinPath(path, names[i]);
    }
    return path;
}

CString Folded(const CString& root, const std::vector<CString>& names)
{
    std::u16string key;
    for (const char16_t ch : root.View())
    {
        key += IsReferenceSeparator(ch) ? u'/' : FoldNameCase(ch);
    }
    for (const CString& name : names)
    {
        for (const char16_t ch : name.View())
        {
            key += FoldNameCase(ch);
        }
        key += u'/';
    }
    return CString(std::move(key));
}

// A reference made lexically full against the folder it is relative to: where the walk starts
// (a folder known to exist, spelt exactly) and the names to find from there, ignoring case.
struct Target
{
    // False when the reference leads to a place that is not looked at; the other fields are then
    // empty, and callers do not report the reference.
    bool checkable = false;
    CString start;
    std::vector<CString> names;
    CString key; // the whole path, folded: equal for paths that name the same entry
};

// The base folders of the references met last, split once: the references of a file share one.
const SplitPath& SplitBase(const CString& base)
{
    struct Entry
    {
        CString base;
        SplitPath split;
    };
    // Four slots for each thread, overwritten in turn. The returned reference points into a slot
    // that a later call may refill, so MakeTarget takes a copy.
    static thread_local Entry recent[4];
    static thread_local size_t next = 0;
    for (const Entry& entry : recent)
    {
        // Unused slots have an empty base, so an empty base is split anew instead of matching one
        // of them.
        if (!entry.base.IsEmpty() && entry.base == base)
        {
            return entry.split;
        }
    }
    Entry& entry = recent[next++ % 4];
    entry.base = base;
    entry.split = SplitFull(base);
    return entry.split;
}

// `withKey`: the folded key is made too (Target::key).
Target MakeTarget(const CString& base, const CString& reference, bool withKey = false)
{
    // Works on the text alone and looks nothing up. Base C:\P\App with ..\Lib\a.h starts with the
    // names P, App and `kept` 2; ".." drops App and lowers `kept` to 1, then Lib and a.h are
    // added. The walk starts at C:\P and has Lib and a.h to find.
    Target target;
    const View ref = reference.View();
    SplitPath split = SplitBase(base);
    size_t kept = split.names.size(); // names of the base that stay as they are
    std::vector<CString> path = split.names;
    const size_t refRoot = RootLength(ref, IsReferenceSeparator);
    if (refRoot > 0)
    {
        const bool drive = ref.size() >= 2 && ref[1] == u':';
        const bool share =
            ref.size() >= 2 && IsReferenceSeparator(ref[0]) && IsReferenceSeparator(ref[1]);
#if defined(_WIN32)
        if (share)
        {
            return target; // a network share: not looked at
        }
        if (drive)
        {
            // Written with a backslash whatever the reference uses, so that C:/a and C:\a start
            // from the same text.
            split.root = CString(ref.substr(0, 2)) + u"\\";
        }
#else
        if (drive || share)
        {
            return target; // names no file of this system
        }
#endif
        // From the root: of the base's drive, or of the named one.
        kept = 0;
        path.clear();
    }
    for (const CString& name : Names(ref.substr(refRoot), IsReferenceSeparator))
    {
        if (name == u".")
        {
            continue;
        }
        if (name == u"..")
        {
            // A ".." at the root stays at the root.
            if (!path.empty())
            {
                path.pop_back();
            }
            // Falls only when ".." removes a name of the base: in x\..\a.h it takes back x alone,
            // and the base stays whole.
            kept = std::min(kept, path.size());
            continue;
        }
        path.push_back(name);
    }
    target.checkable = true;
    // Most references go down from their folder, which is then where the walk starts.
    target.start = refRoot == 0 && kept == split.names.size() ? base : Join(split.root, path, kept);
    // `kept` never exceeds path.size(), since it is lowered after each removal, so the range is
    // valid.
    target.names.assign(path.begin() + static_cast<std::ptrdiff_t>(kept), path.end());
    if (withKey)
    {
        target.key = Folded(split.root, path);
    }
    return target;
}

// Goes down name by name through listings instead of asking for the whole path, so a difference in
// case is accepted on file systems that tell case apart as well. One resolver lists a folder once
// for each spelling of its path.
class Resolver
{
public:
    explicit Resolver(ProjectFiles& files) : m_files(files) {}

    // True when the target names an entry: each name found in its folder, exactly or else
    // ignoring case.
    bool Resolves(const Target& target)
    {
        CString folder = target.start;
        // With no names to find, as for a plain "..", the start counts as found and nothing is
        // listed.
        for (size_t i = 0; i < target.names.size(); ++i)
        {
            const Listed* listed = Listing(folder);
            if (listed == nullptr)
            {
                return false;
            }
            const auto candidates = listed->byFoldedName.find(FoldedName(target.names[i]));
            if (candidates == listed->byFoldedName.end())
            {
                return false;
            }
            // A list in the map has at least one index, so front() is valid. The first entry
            // stands unless another has the exact spelling: with Readme.h and readme.h in the
            // folder, a reference to readme.h takes the second.
            const CString* found = &listed->entries[candidates->second.front()].name;
            for (const size_t index : candidates->second)
            {
                if (listed->entries[index].name == target.names[i])
                {
                    found = &listed->entries[index].name;
                    break;
                }
            }
            // Goes on with the spelling of the listing, not of the reference; otherwise the next
            // folder could not be listed where case matters.
            folder = JoinPath(folder, *found);
        }
        return true;
    }

private:
    // A folder's listing with its names by folded case, read once.
    struct Listed
    {
        std::vector<os::FolderEntry> entries;
        std::unordered_map<std::u16string, std::vector<size_t>> byFoldedName;
    };

    static std::u16string FoldedName(const CString& name)
    {
        std::u16string folded(name.View());
        for (char16_t& ch : folded)
        {
            ch = FoldNameCase(ch);
        }
        return folded;
    }

    // Null when the folder cannot be listed.
    const Listed* Listing(const CString& folder)
    {
        const std::u16string key(folder.View());
        auto found = m_listings.find(key);
        if (found == m_listings.end())
        {
            auto listed = std::make_unique<Listed>();
            if (m_files.ListFolder(folder, listed->entries))
            {
                for (size_t i = 0; i < listed->entries.size(); ++i)
                {
                    // Holds indexes in listing order, several where names differ only in case.
                    listed->byFoldedName[FoldedName(listed->entries[i].name)].push_back(i);
                }
            }
            else
            {
                // A failed listing is stored as null, so the folder is not tried again for each
                // reference into it.
                listed.reset();
            }
            found = m_listings.emplace(key, std::move(listed)).first;
        }
        // Stays valid as long as the resolver, because listings are not removed and lie outside
        // the map's own storage.
        return found->second.get();
    }

    ProjectFiles& m_files;
    std::unordered_map<std::u16string, std::unique_ptr<Listed>> m_listings;
};

// What a project lends to the code it lists, or that lies below it: the folders in which
// references are searched.
struct Project
{
    CString folder;
    std::vector<CString> includeFolders; // full paths
};

CString FolderOf(const CString& path)
{
    const View text = path.View();
    size_t stop = text.size();
    while (stop > 0 && !IsSeparator(text[stop - 1]))
    {
        --stop;
    }
    const size_t root = RootLength(text, IsSeparator);
    if (stop <= root)
    {
        return CString(text.substr(0, root));
    }
    return CString(text.substr(0, stop - 1));
}

// Judged by the extension, not by the ReferenceFileType. A project file with another extension
// still has its references checked, but lends no folders to the code.
bool IsProject(const CString& path)
{
    const View text = path.View();
    for (const View extension : {View(u".vcxproj"), View(u".vcxitems"), View(u".vcproj")})
    {
        // For a shorter path the subtraction below would wrap around, and substr would throw.
        if (text.size() >= extension.size())
        {
            const CString tail(text.substr(text.size() - extension.size()));
            if (SameNameIgnoringCase(tail, CString(extension)))
            {
                return true;
            }
        }
    }
    return false;
}

// The interface definition a MIDL output is made from: "X" for X_i.h, X_h.h, X_i.c, X_p.c and
// X.tlb (with the folder the reference gives), or empty.
CString MidlSource(const CString& reference)
{
    const View text = reference.View();
    for (const View suffix :
         {View(u"_i.h"), View(u"_h.h"), View(u"_i.c"), View(u"_p.c"), View(u".tlb")})
    {
        if (text.size() > suffix.size() &&
            SameNameIgnoringCase(CString(text.substr(text.size() - suffix.size())),
                                 CString(suffix)))
        {
            // Sub\Foo_i.h gives Sub\Foo, which CheckCode then tries as Sub\Foo.idl and
            // Sub\Foo.odl.
            return CString(text.substr(0, text.size() - suffix.size()));
        }
    }
    return {};
}

// Finds the files that make references below a folder and reads their references.
class Scan
{
public:
    Scan(ProjectFiles& files, std::vector<ScannedFile>& scanned, std::vector<CString>& unreadable)
        : m_files(files), m_scanned(scanned), m_unreadable(unreadable)
    {
    }

    // Goes depth first and appends as it goes. What cannot be listed or read is noted in
    // m_unreadable, and the walk carries on with the rest.
    void Walk(const CString& folder)
    {
        std::vector<os::FolderEntry> entries;
        if (!m_files.ListFolder(folder, entries))
        {
            m_unreadable.push_back(folder);
            return;
        }
        // Listing order depends on the file system; sorting gives the same scan order everywhere.
        std::sort(
            entries.begin(), entries.end(),
            [](const os::FolderEntry& a, const os::FolderEntry& b) { return a.name < b.name; });
        for (const os::FolderEntry& entry : entries)
        {
            // Links are passed over, so one that points back up cannot make the recursion endless.
            // The test for a dot also leaves out "." and "..".
            if (entry.name.IsEmpty() || entry.name[0] == u'.' || entry.kind == os::EntryKind::Link)
            {
                continue;
            }
            const CString path = JoinPath(folder, entry.name);
            if (entry.folder)
            {
                Walk(path);
                continue;
            }
            const ReferenceFileType type = ReferenceFileTypeOf(entry.name);
            // Decided by name before reading, so files of other types are not opened.
            if (type == ReferenceFileType::None)
            {
                continue;
            }
            std::string bytes;
            if (!m_files.ReadFile(path, bytes))
            {
                m_unreadable.push_back(path);
                continue;
            }
            m_scanned.push_back(ScanFile(path, type, bytes));
        }
    }

private:
    ProjectFiles& m_files;
    std::vector<ScannedFile>& m_scanned;
    std::vector<CString>& m_unreadable;
};

// Meant for a single Run: the project tables and the counts grow during it and are not cleared.
class Check
{
public:
    Check(ProjectFiles& listings, ReferenceCheck& result) : m_resolver(listings), m_result(result)
    {
    }

    void Run(const std::vector<ScannedFile>& files, const std::unordered_set<std::u16string>* only)
    {
        // Null asks about all files. The set is not copied and must outlive the run.
        m_only = only;
        // Projects first: the sources need to know which projects list them.
        for (const ScannedFile& file : files)
        {
            if (file.type == ReferenceFileType::Solution ||
                file.type == ReferenceFileType::MsBuildProject ||
                file.type == ReferenceFileType::Vcproj)
            {
                CheckProjectFile(file);
            }
        }
        for (const ScannedFile& file : files)
        {
            if ((file.type == ReferenceFileType::ResourceScript ||
                 file.type == ReferenceFileType::Source) &&
                Wanted(file))
            {
                CheckCode(file);
            }
        }
        // The two passes mix the order of files, so the result is sorted by path and line; being
        // stable, the sort keeps references of one line in the order they were found.
        std::stable_sort(m_result.unresolved.begin(), m_result.unresolved.end(),
                         [](const UnresolvedReference& a, const UnresolvedReference& b) {
                             return a.file < b.file ||
                                    (a.file == b.file && a.reference.line < b.reference.line);
                         });
    }

private:
    void Unresolved(const ScannedFile& file, const FileReference& reference)
    {
        m_result.unresolved.push_back({file.path, reference});
    }

    // Compares the path's text exactly, case included, so the set must hold paths as the scan
    // spelled them.
    bool Wanted(const ScannedFile& file) const
    {
        return m_only == nullptr || m_only->count(std::u16string(file.path.View())) != 0;
    }

    void CheckProjectFile(const ScannedFile& file)
    {
        const CString folder = FolderOf(file.path);
        const bool project = IsProject(file.path);
        // A project not asked about still tells which files it lists and where it looks.
        const bool wanted = Wanted(file);
        if (!wanted && !project)
        {
            return;
        }
        Project* listing = nullptr;
        if (project)
        {
            Project& added = m_projects.emplace_back();
            added.folder = folder;
            for (const CString& include : file.includeFolders)
            {
                const Target target = MakeTarget(folder, include);
                if (target.checkable)
                {
                    // Kept without a look at the disk, with any ".." already worked out.
                    added.includeFolders.push_back(
                        Join(target.start, target.names, target.names.size()));
                }
            }
            listing = &added;
        }
        for (const FileReference& reference : file.references)
        {
            // The key is needed for m_listedBy alone, so only projects pay for it.
            const Target target = MakeTarget(folder, reference.path, listing != nullptr);
            if (!target.checkable)
            {
                continue;
            }
            if (listing && (reference.kind == ReferenceKind::ProjectItem ||
                            reference.kind == ReferenceKind::RelativePath))
            {
                // Stores an index, not a pointer, because m_projects may still grow and move its
                // elements. An item listed by several projects gets an entry for each.
                m_listedBy.emplace(std::u16string(target.key.View()), m_projects.size() - 1);
            }
            if (!wanted)
            {
                continue;
            }
            // References that are not checkable were passed over above and are not counted here,
            // whereas CheckCode counts them as resolved.
            ++m_result.references;
            if (!m_resolver.Resolves(target))
            {
                Unresolved(file, reference);
            }
        }
    }

    // Where the includes and resources of a file are looked for, in order.
    std::vector<CString> SearchFolders(const CString& path)
    {
        // The file's own folder comes first, as for a quoted include; then follow the folders of
        // the projects, then their include folders.
        std::vector<CString> folders{FolderOf(path)};
        std::vector<const Project*> projects;
        // Gives the file the same folded key as the project items, so Src\A.cpp is found when a
        // project lists it as src\a.cpp.
        const Target self = MakeTarget(FolderOf(path), LastComponent(path), true);
        const auto [first, last] = m_listedBy.equal_range(std::u16string(self.key.View()));
        for (auto it = first; it != last; ++it)
        {
            // Pointers are fine here: the pass over the projects is finished, so m_projects no
            // longer grows.
            projects.push_back(&m_projects[it->second]);
        }
        if (projects.empty())
        {
            // The projects nearest above the file.
            for (CString folder = FolderOf(path); projects.empty();)
            {
                // The loop does not stop at the first match, so projects that share the folder all
                // count.
                for (const Project& project : m_projects)
                {
                    if (project.folder == folder)
                    {
                        projects.push_back(&project);
                    }
                }
                const CString parent = FolderOf(folder);
                // A root is its own parent; without this test the loop would not end for a file
                // with no project above it.
                if (parent == folder)
                {
                    break;
                }
                folder = parent;
            }
        }
        const auto add = [&folders](const CString& folder) {
            // Projects often share folders; a repeated one would only cost another lookup.
            if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            {
                folders.push_back(folder);
            }
        };
        for (const Project* project : projects)
        {
            add(project->folder);
        }
        for (const Project* project : projects)
        {
            for (const CString& include : project->includeFolders)
            {
                add(include);
            }
        }
        return folders;
    }

    bool ResolvesFromAny(const std::vector<CString>& folders, const CString& reference)
    {
        // One hit is enough, so the order of the folders affects the work done, not the answer.
        for (const CString& folder : folders)
        {
            if (ResolvesFrom(folder, reference))
            {
                return true;
            }
        }
        return false;
    }

    // Many files of a folder name the same files ("resource.h", "framework.h"): each is looked
    // up once.
    bool ResolvesFrom(const CString& folder, const CString& reference)
    {
        std::u16string key(folder.View());
        // Marks where the folder ends: without it, folder a with bc and folder ab with c would
        // share a key.
        key += u'\0';
        key += reference.View();
        const auto known = m_resolved.find(key);
        if (known != m_resolved.end())
        {
            return known->second;
        }
        const Target target = MakeTarget(folder, reference);
        // What cannot be checked counts as resolved, so it is not reported as missing.
        const bool resolves = !target.checkable || m_resolver.Resolves(target);
        m_resolved.emplace(std::move(key), resolves);
        return resolves;
    }

    void CheckCode(const ScannedFile& file)
    {
        const std::vector<FileReference>& references = file.references;
        // Leaves before SearchFolders, which would be wasted work for a file without references.
        if (references.empty())
        {
            return;
        }
        const std::vector<CString> folders = SearchFolders(file.path);
        for (const FileReference& reference : references)
        {
            if (ResolvesFromAny(folders, reference.path))
            {
                ++m_result.references;
                continue;
            }
            // Asked only after the search, so a file of the project with the same name is counted
            // as found. A tool set header that was not found is neither counted nor reported.
            if (reference.kind != ReferenceKind::ResourceFile && IsToolsetFile(reference.path))
            {
                continue; // the tool set's own header, found on its include path
            }
            ++m_result.references;
            const CString source = MidlSource(reference.path);
            // The generated file may be absent before a build, so its definition is searched in
            // the same folders instead.
            if (!source.IsEmpty() && (ResolvesFromAny(folders, source + u".idl") ||
                                      ResolvesFromAny(folders, source + u".odl")))
            {
                continue; // made by MIDL when the project builds
            }
            Unresolved(file, reference);
        }
    }

    Resolver m_resolver;
    ReferenceCheck& m_result;
    std::unordered_map<std::u16string, bool> m_resolved; // folder, NUL, reference -> resolves
    const std::unordered_set<std::u16string>* m_only = nullptr;
    std::vector<Project> m_projects;
    // folded item path -> index in m_projects
    std::unordered_multimap<std::u16string, size_t> m_listedBy;
};

} // namespace

// Takes the bytes from the caller and touches no disk. Sources are searched as raw bytes; the
// other types are decoded to text first.
ScannedFile ScanFile(const CString& path, ReferenceFileType type, std::string_view bytes)
{
    ScannedFile file;
    file.path = path;
    file.type = type;
    if (type == ReferenceFileType::Source)
    {
        file.references = SourceIncludesInBytes(bytes);
        return file;
    }
    const CString text = DecodeText(bytes);
    file.references = ReferencesIn(type, text);
    if (IsProject(path))
    {
        file.includeFolders = AdditionalIncludeFolders(type, text);
    }
    return file;
}

// Adds to `unreadable` without clearing it. The records stand on their own, so one scan can be
// resolved several times.
std::vector<ScannedFile> ScanReferences(const CString& folder, ProjectFiles& files,
                                        std::vector<CString>& unreadable)
{
    std::vector<ScannedFile> scanned;
    Scan(files, scanned, unreadable).Walk(folder);
    return scanned;
}

// Each call starts with new listings and tables. `files` must hold the projects even when `only`
// names just sources, because the search folders come from them.
ReferenceCheck ResolveReferences(const std::vector<ScannedFile>& files, ProjectFiles& listings,
                                 const std::unordered_set<std::u16string>* only)
{
    ReferenceCheck result;
    Check(listings, result).Run(files, only);
    return result;
}

ReferenceCheck CheckReferences(const CString& folder, ProjectFiles& files)
{
    std::vector<CString> unreadable;
    const std::vector<ScannedFile> scanned = ScanReferences(folder, files, unreadable);
    ReferenceCheck result = ResolveReferences(scanned, files);
    // The references in these files are missing from the result, so the caller needs the list to
    // know that the check was incomplete.
    result.unreadable.insert(result.unreadable.begin(), unreadable.begin(), unreadable.end());
    return result;
}

// Gives the file, the reference as written and its kind in brackets; the line number is not part
// of the text.
CString DescribeUnresolved(const UnresolvedReference& unresolved)
{
    return unresolved.file + u": " + unresolved.reference.path + u" (" +
           CString::FromUtf8(ReferenceKindName(unresolved.reference.kind)) + u")";
}
