#include "engine/check/project_references.h"

#include "engine/check/folder_index.h"
#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"
#include "engine/text/text_decoding.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace
{

using View = std::u16string_view;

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
                return i + 1;
            }
        }
        return path.size();
    }
    if (path.size() >= 2 && path[1] == u':')
    {
        return path.size() >= 3 && separator(path[2]) ? 3 : 2;
    }
    return !path.empty() && separator(path[0]) ? 1 : 0;
}

SplitPath SplitFull(const CString& path)
{
    const size_t root = RootLength(path.View(), IsSeparator);
    SplitPath split;
    split.root = CString(path.View().substr(0, root));
    split.names = Names(path.View().substr(root), IsSeparator);
    return split;
}

inline char16_t Fold(char16_t ch)
{
    return FoldForLookup(ch);
}

template <class Name>
CString Join(const CString& root, const std::vector<Name>& names, size_t count)
{
    size_t length = static_cast<size_t>(root.GetLength());
    for (size_t i = 0; i < count; ++i)
    {
        length += TextView(names[i]).size() + 1;
    }
    std::u16string path;
    path.reserve(length);
    path += root.View();
    const char16_t separator = os::Separator();
    for (size_t i = 0; i < count; ++i)
    {
        // As JoinPath joins them.
        if (!path.empty() && !IsSeparator(path.back()))
        {
            path += separator;
        }
        path += TextView(names[i]);
    }
    return CString(std::move(path));
}

template <class Name>
void AppendFolded(std::u16string& key, const std::vector<Name>& names, size_t count)
{
    size_t at = key.size();
    size_t length = at;
    for (size_t i = 0; i < count; ++i)
    {
        length += TextView(names[i]).size() + 1;
    }
    key.resize(length);
    for (size_t i = 0; i < count; ++i)
    {
        for (const char16_t ch : TextView(names[i]))
        {
            key[at++] = Fold(ch);
        }
        key[at++] = u'/';
    }
}

// A full path of the system, folded as Target::key folds the path of the folder it names.
std::u16string FoldFolder(View text)
{
    const size_t root = RootLength(text, IsSeparator);
    std::u16string key;
    key.reserve(text.size() + 64);
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char16_t ch = text[i];
        if (IsSeparator(ch))
        {
            // Inside the root each separator counts; below it, names are what count.
            if (i < root || (!key.empty() && key.back() != u'/'))
            {
                key += u'/';
            }
            continue;
        }
        key += Fold(ch);
    }
    if (key.empty() || key.back() != u'/')
    {
        key += u'/';
    }
    return key;
}

// What one thread of the check keeps from a call for the next: the files of one folder and the
// items of one project come one after another, and the references of a file share one base.
// Each thread's Check holds its own. Not in thread_local storage: with MinGW-w64's emulated TLS
// (GCC 12, winpthreads) the storage of a thread_local object is freed when its thread ends
// before the object's destructor runs, which then frees whatever pointer the heap left in it.
class Recent
{
public:
    // The folder's folded key (FoldFolder).
    const std::u16string& FoldedFolder(View folder)
    {
        if (!m_folderKnown || !SameUnits(folder, m_folder))
        {
            m_folder.assign(folder);
            m_foldedFolder = FoldFolder(folder);
            m_folderKnown = true;
        }
        return m_foldedFolder;
    }

    // The base folder taken apart.
    const SplitPath& SplitBase(const CString& base)
    {
        for (const Base& known : m_bases)
        {
            if (!known.base.IsEmpty() && known.base == base)
            {
                return known.split;
            }
        }
        Base& entry = m_bases[m_nextBase++ % std::size(m_bases)];
        entry.base = base;
        entry.split = SplitFull(base);
        return entry.split;
    }

private:
    struct Base
    {
        CString base;
        SplitPath split;
    };
    std::u16string m_folder;
    std::u16string m_foldedFolder;
    bool m_folderKnown = false;
    Base m_bases[4];
    size_t m_nextBase = 0;
};

// The folded path of a file that projects may list: its folder as the system splits it, its
// name as a reference is split.
std::u16string FoldedFilePath(const CString& path, Recent& recent)
{
    const View text = path.View();
    const size_t root = RootLength(text, IsSeparator);
    size_t name = text.size();
    while (name > root && !IsSeparator(text[name - 1]))
    {
        --name;
    }
    std::u16string key = recent.FoldedFolder(text.substr(0, name));
    for (const char16_t ch : text.substr(name))
    {
        if (IsReferenceSeparator(ch))
        {
            if (key.back() != u'/')
            {
                key += u'/';
            }
            continue;
        }
        key += Fold(ch);
    }
    if (key.back() != u'/')
    {
        key += u'/';
    }
    return key;
}

// A reference made lexically full against the folder it is relative to: where the walk starts
// (a folder known to exist, spelt exactly) and the names to find from there, ignoring case.
// The names are views of the reference: a target lives no longer than the text it was made from.
struct Target
{
    bool checkable = false;
    // Most references go down from their folder: the walk then starts there, in `base`.
    bool fromBase = false;
    CString start; // when not from the base
    std::vector<View> names;
    std::u16string key; // the whole path, folded: equal for paths that name the same entry
};

// Makes `target` (reused, so that its names keep their room) from a reference relative to
// `base`. `withKey`: the folded key is made too (Target::key).
void MakeTarget(const CString& base, View ref, bool withKey, Target& target, Recent& recent)
{
    target.checkable = false;
    target.fromBase = false;
    target.start.Empty();
    target.names.clear();
    target.key.clear();
    CString driveRoot;
    const size_t refRoot = RootLength(ref, IsReferenceSeparator);
    if (refRoot > 0)
    {
        const bool drive = ref.size() >= 2 && ref[1] == u':';
        const bool share =
            ref.size() >= 2 && IsReferenceSeparator(ref[0]) && IsReferenceSeparator(ref[1]);
#if defined(_WIN32)
        if (share)
        {
            return; // a network share: not looked at
        }
        if (drive)
        {
            driveRoot = CString(ref.substr(0, 2)) + u"\\";
        }
#else
        if (drive || share)
        {
            return; // names no file of this system
        }
#endif
    }
    // The reference's own names, and how many names of the base its ".." take away beyond them.
    std::vector<View>& names = target.names;
    size_t up = 0;
    const View rest = ref.substr(refRoot);
    size_t start = 0;
    for (size_t i = 0; i <= rest.size(); ++i)
    {
        if (i < rest.size() && !IsReferenceSeparator(rest[i]))
        {
            continue;
        }
        const View name = rest.substr(start, i - start);
        start = i + 1;
        if (name.empty() || name == u".")
        {
            continue;
        }
        if (name == u"..")
        {
            if (!names.empty())
            {
                names.pop_back();
            }
            else
            {
                ++up;
            }
            continue;
        }
        names.push_back(name);
    }
    target.checkable = true;
    if (refRoot == 0 && up == 0)
    {
        target.fromBase = true;
        if (withKey)
        {
            target.key = recent.FoldedFolder(base.View());
            AppendFolded(target.key, names, names.size());
        }
        return;
    }
    // From the root (of the base's drive, or of the named one), or from a folder above the base.
    const SplitPath& split = recent.SplitBase(base);
    const CString& root = driveRoot.IsEmpty() ? split.root : driveRoot;
    const size_t kept = refRoot > 0 ? 0 : split.names.size() - std::min(up, split.names.size());
    target.start = Join(root, split.names, kept);
    if (withKey)
    {
        for (const char16_t ch : root.View())
        {
            target.key += IsReferenceSeparator(ch) ? u'/' : Fold(ch);
        }
        AppendFolded(target.key, split.names, kept);
        AppendFolded(target.key, names, names.size());
    }
}

// Where a target's walk starts.
const CString& StartOf(const Target& target, const CString& base)
{
    return target.fromBase ? base : target.start;
}

// A folded key ("C:/WORK/SUB/NAME.CPP/") split into its folder ("C:/WORK/SUB/") and its last
// name ("NAME.CPP"); false when it holds no name.
bool SplitKey(View key, View& folder, View& name)
{
    if (key.size() < 2 || key.back() != u'/')
    {
        return false;
    }
    const size_t slash = key.rfind(u'/', key.size() - 2);
    if (slash == View::npos)
    {
        return false;
    }
    folder = key.substr(0, slash + 1);
    name = key.substr(slash + 1, key.size() - slash - 2);
    return !name.empty();
}

class Resolver
{
public:
    explicit Resolver(FolderIndexes& folders) : m_folders(folders) {}

    // A folder's index, and this thread's links to the folders below it, as looked for.
    struct Listed
    {
        CString folder;
        const FolderIndex* index = nullptr;
        std::vector<Listed*> children; // by entry, null until looked for; made on first use
        std::vector<bool> childKnown;
    };

    // True when the target names an entry: each name found in its folder, exactly or else
    // ignoring case.
    bool Resolves(const Target& target, const CString& base)
    {
        return Resolves(Listing(StartOf(target, base)), target.names);
    }

    // The same from a folder's listing (null when it cannot be listed).
    bool Resolves(Listed* listed, const std::vector<View>& names)
    {
        for (size_t i = 0; i < names.size(); ++i)
        {
            if (listed == nullptr)
            {
                return false;
            }
            const size_t found = listed->index->Find(names[i], m_folded);
            if (found == FolderIndex::kNone)
            {
                return false;
            }
            if (i + 1 < names.size())
            {
                listed = Child(*listed, found);
            }
        }
        return true;
    }

    Listed* Child(Listed& parent, size_t index)
    {
        if (parent.children.empty())
        {
            parent.children.assign(parent.index->Size(), nullptr);
            parent.childKnown.assign(parent.index->Size(), false);
        }
        if (!parent.childKnown[index])
        {
            parent.children[index] =
                Listing(JoinPath(parent.folder, CString(parent.index->Name(index))));
            parent.childKnown[index] = true;
        }
        return parent.children[index];
    }

    // Null when the folder cannot be listed.
    Listed* Listing(const CString& folder)
    {
        auto found = m_listings.find(folder.View());
        if (found == m_listings.end())
        {
            std::unique_ptr<Listed> listed;
            if (const FolderIndex* index = m_folders.Find(folder))
            {
                listed = std::make_unique<Listed>();
                listed->folder = folder;
                listed->index = index;
            }
            found = m_listings.emplace(std::u16string(folder.View()), std::move(listed)).first;
        }
        return found->second.get();
    }

private:
    FolderIndexes& m_folders;
    TextMap<std::unique_ptr<Listed>> m_listings;
    std::u16string m_folded; // a name being looked for, folded
};

struct Project
{
    CString folder;
    std::vector<CString> includeFolders; // full paths
};

// What the projects tell the sources: where each lies, where it looks for includes, and which
// files it lists.
struct ProjectTable
{
    using ByName = TextMap<std::vector<size_t>>; // folded name -> indices in projects, in order

    std::vector<Project> projects;
    // The files the projects list, by the folded key of their folder, then by folded name.
    TextMap<ByName> listedBy;
    // project folder -> indices in projects, made once the projects are all read
    TextMap<std::vector<size_t>> byFolder;

    // Notes that the last project read lists the file of that folded key.
    void List(View key)
    {
        View folder;
        View name;
        if (!SplitKey(key, folder, name))
        {
            return;
        }
        // The items of a project mostly lie in one folder.
        if (m_lastByName == nullptr || !SameUnits(folder, m_lastFolder))
        {
            m_lastFolder.assign(folder);
            m_lastByName = &listedBy[m_lastFolder];
        }
        auto [found, added] = m_lastByName->try_emplace(std::u16string(name));
        (void)added;
        if (found->second.empty() || found->second.back() != projects.size() - 1)
        {
            found->second.push_back(projects.size() - 1);
        }
    }

    // The projects that list the file of that folded folder key and name, or null.
    const std::vector<size_t>* ListedBy(View folder, View name) const
    {
        const auto byName = listedBy.find(folder);
        if (byName == listedBy.end())
        {
            return nullptr;
        }
        const auto found = byName->second.find(name);
        return found == byName->second.end() ? nullptr : &found->second;
    }

    // Takes over another table's projects after its own.
    void Append(ProjectTable&& other)
    {
        if (projects.empty() && listedBy.empty())
        {
            projects = std::move(other.projects);
            listedBy = std::move(other.listedBy);
            m_lastByName = nullptr;
            return;
        }
        const size_t offset = projects.size();
        for (Project& project : other.projects)
        {
            projects.push_back(std::move(project));
        }
        for (auto& [folder, byName] : other.listedBy)
        {
            ByName& into = listedBy[folder];
            for (auto& [name, indices] : byName)
            {
                std::vector<size_t>& list = into[name];
                for (const size_t index : indices)
                {
                    list.push_back(index + offset);
                }
            }
        }
        m_lastByName = nullptr;
    }

    void IndexFolders()
    {
        for (size_t i = 0; i < projects.size(); ++i)
        {
            byFolder[std::u16string(projects[i].folder.View())].push_back(i);
        }
    }

private:
    std::u16string m_lastFolder;
    ByName* m_lastByName = nullptr;
};

bool IsProjectType(const ScannedFile& file)
{
    return file.type == ReferenceFileType::Solution ||
           file.type == ReferenceFileType::MsBuildProject || file.type == ReferenceFileType::Vcproj;
}

bool IsCodeType(const ScannedFile& file)
{
    return file.type == ReferenceFileType::ResourceScript || file.type == ReferenceFileType::Source;
}

// The folder part of a full path: the path without its last name and the separator before it,
// or its root.
View FolderView(View text)
{
    size_t stop = text.size();
    while (stop > 0 && !IsSeparator(text[stop - 1]))
    {
        --stop;
    }
    const size_t root = RootLength(text, IsSeparator);
    return stop <= root ? text.substr(0, root) : text.substr(0, stop - 1);
}

CString FolderOf(const CString& path)
{
    return CString(FolderView(path.View()));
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
            std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                       [](char16_t s, char16_t ch) { return Fold(ch) == Fold(s); }))
        {
            return CString(text.substr(0, text.size() - suffix.size()));
        }
    }
    return {};
}

// Finds the files that make references below a folder and reads their references.
class Scan
{
public:
    Scan(ProjectFiles& files, std::vector<ScannedFile>& scanned, std::vector<CString>& unreadable,
         unsigned codePage)
        : m_files(files), m_scanned(scanned), m_unreadable(unreadable), m_codePage(codePage)
    {
    }

    void Walk(const CString& folder)
    {
        std::vector<os::FolderEntry> entries;
        if (!m_files.ListFolder(folder, entries))
        {
            m_unreadable.push_back(folder);
            return;
        }
        std::sort(
            entries.begin(), entries.end(),
            [](const os::FolderEntry& a, const os::FolderEntry& b) { return a.name < b.name; });
        for (const os::FolderEntry& entry : entries)
        {
            if (!IsFollowedEntry(entry))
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
            m_scanned.push_back(ScanFile(path, type, bytes, m_codePage));
        }
    }

private:
    ProjectFiles& m_files;
    std::vector<ScannedFile>& m_scanned;
    std::vector<CString>& m_unreadable;
    const unsigned m_codePage;
};

// One thread's part of a check: it resolves the references of the files it is handed, with its
// own listings and answers.
class Check
{
public:
    explicit Check(FolderIndexes& folders) : m_resolver(folders) {}

    ReferenceCheck& Result() { return m_result; }

    // A source or resource script, once `table` holds every project.
    void CodeFile(const CheckedFile& file, const ProjectTable& table)
    {
        if (file.wanted)
        {
            CheckCode(file, table);
        }
    }

    // By file, then line. Each file's references were met together, so the files are put in
    // order as wholes, and then each file's own references by line.
    static void SortUnresolved(std::vector<UnresolvedReference>& unresolved)
    {
        std::vector<std::pair<size_t, size_t>> runs; // [start, end) of one file's references
        for (size_t i = 0; i < unresolved.size(); ++i)
        {
            if (runs.empty() || unresolved[i].file != unresolved[runs.back().first].file)
            {
                runs.emplace_back(i, i + 1);
            }
            else
            {
                runs.back().second = i + 1;
            }
        }
        const auto byFile = [&unresolved](const auto& a, const auto& b) {
            return unresolved[a.first].file < unresolved[b.first].file;
        };
        // The files mostly come in order already.
        if (!std::is_sorted(runs.begin(), runs.end(), byFile))
        {
            std::stable_sort(runs.begin(), runs.end(), byFile);
        }
        std::vector<UnresolvedReference> sorted;
        sorted.reserve(unresolved.size());
        for (const auto& [start, end] : runs)
        {
            for (size_t i = start; i < end; ++i)
            {
                sorted.push_back(std::move(unresolved[i]));
            }
        }
        for (auto first = sorted.begin(); first != sorted.end();)
        {
            auto last = first + 1;
            while (last != sorted.end() && last->file == first->file)
            {
                ++last;
            }
            const auto byLine = [](const UnresolvedReference& a, const UnresolvedReference& b) {
                return a.reference.line < b.reference.line;
            };
            if (!std::is_sorted(first, last, byLine))
            {
                std::stable_sort(first, last, byLine);
            }
            first = last;
        }
        unresolved = std::move(sorted);
    }

    // A solution, project or other file that names files of a project: its references, when asked
    // about; a project's folder, include folders and items also go to `table`, asked about or
    // not.
    void ProjectFile(const CheckedFile& checked, ProjectTable& table)
    {
        const ScannedFile& file = *checked.file;
        const CString& path = *checked.path;
        const CString folder = FolderOf(path);
        const bool project = IsProjectFile(path);
        // A project not asked about still tells which files it lists and where it looks.
        const bool wanted = checked.wanted;
        if (!wanted && !project)
        {
            return;
        }
        Target& target = m_target;
        if (project)
        {
            Project& added = table.projects.emplace_back();
            added.folder = folder;
            for (const CString& include : file.includeFolders)
            {
                MakeTarget(folder, include.View(), false, target, m_recent);
                if (target.checkable)
                {
                    added.includeFolders.push_back(
                        Join(StartOf(target, folder), target.names, target.names.size()));
                }
            }
        }
        Resolver::Listed* folderListing = nullptr;
        bool folderListed = false;
        for (const FileReference& reference : file.references)
        {
            const bool item = project && (reference.kind == ReferenceKind::ProjectItem ||
                                          reference.kind == ReferenceKind::RelativePath);
            if (!wanted && !item)
            {
                continue;
            }
            MakeTarget(folder, reference.path.View(), item, target, m_recent);
            if (!target.checkable)
            {
                continue;
            }
            if (item)
            {
                table.List(target.key);
            }
            if (!wanted)
            {
                continue;
            }
            ++m_result.references;
            // The items of a project mostly lie below its folder, which is listed once.
            if (target.fromBase && !folderListed)
            {
                folderListing = m_resolver.Listing(folder);
                folderListed = true;
            }
            if (!(target.fromBase ? m_resolver.Resolves(folderListing, target.names)
                                  : m_resolver.Resolves(target, folder)))
            {
                Unresolved(path, reference);
            }
        }
    }

private:
    void Unresolved(const CString& path, const FileReference& reference)
    {
        m_result.unresolved.push_back({path, reference});
    }

    // What is known of the references looked up from one folder: reference -> resolves. Many
    // files of a folder name the same files ("resource.h", "framework.h"): each is looked up once.
    struct FolderLookups
    {
        CString folder;
        TextMap<bool> resolves;
        Resolver::Listed* listing = nullptr; // once listed
        bool listed = false;
    };
    using SearchPath = std::vector<FolderLookups*>;

    // What the files of one folder share: which projects list them (looked up by name in the
    // folder's part of the table), the projects nearest above the folder, and their search paths
    // by the projects they come from.
    struct FolderSearch
    {
        const ProjectTable::ByName* listed = nullptr;
        bool nearestKnown = false;
        std::vector<size_t> nearest;
        std::vector<std::pair<std::vector<size_t>, std::unique_ptr<SearchPath>>> paths;
    };

    FolderLookups* Lookups(const CString& folder)
    {
        auto found = m_lookups.find(folder.View());
        if (found == m_lookups.end())
        {
            auto made = std::make_unique<FolderLookups>();
            made->folder = folder;
            found = m_lookups.emplace(std::u16string(folder.View()), std::move(made)).first;
        }
        return found->second.get();
    }

    // The projects whose folder is `folder`, in the order they were read.
    static const std::vector<size_t>* ProjectsIn(const ProjectTable& table, const CString& folder)
    {
        const auto found = table.byFolder.find(folder.View());
        return found == table.byFolder.end() ? nullptr : &found->second;
    }

    FolderSearch& SearchOf(View folder, const ProjectTable& table)
    {
        // The files of a folder come one after another.
        if (m_search != nullptr && SameUnits(folder, m_searchFolder))
        {
            return *m_search;
        }
        m_searchFolder.assign(folder);
        auto [found, added] = m_searches.try_emplace(m_searchFolder);
        if (added)
        {
            const auto byName = table.listedBy.find(m_recent.FoldedFolder(folder));
            found->second.listed = byName == table.listedBy.end() ? nullptr : &byName->second;
        }
        m_search = &found->second;
        return *m_search;
    }

    // The projects that list the file, or when none does, the projects nearest above it.
    const std::vector<size_t>& ProjectsOf(const CString& path, View folder, FolderSearch& search,
                                          const ProjectTable& table)
    {
        const View text = path.View();
        size_t nameStart = text.size();
        while (nameStart > 0 && !IsSeparator(text[nameStart - 1]))
        {
            --nameStart;
        }
        const View name = text.substr(nameStart);
        const std::vector<size_t>* listing = nullptr;
        if (name.find_first_of(u"\\/") == View::npos)
        {
            if (search.listed != nullptr && !name.empty())
            {
                m_name.resize(name.size());
                for (size_t i = 0; i < name.size(); ++i)
                {
                    m_name[i] = Fold(name[i]);
                }
                const auto found = search.listed->find(m_name);
                listing = found == search.listed->end() ? nullptr : &found->second;
            }
        }
        else
        {
            // A name that holds a separator of references is split as a reference is.
            const std::u16string key = FoldedFilePath(path, m_recent);
            View keyFolder;
            View keyName;
            if (SplitKey(key, keyFolder, keyName))
            {
                listing = table.ListedBy(keyFolder, keyName);
            }
        }
        if (listing != nullptr && !listing->empty())
        {
            return *listing;
        }
        if (!search.nearestKnown)
        {
            search.nearestKnown = true;
            for (CString above(folder); search.nearest.empty();)
            {
                if (const std::vector<size_t>* here = ProjectsIn(table, above))
                {
                    search.nearest = *here;
                }
                const CString parent = FolderOf(above);
                if (parent == above)
                {
                    break;
                }
                above = parent;
            }
        }
        return search.nearest;
    }

    // Where the includes and resources of a file are looked for, in order: the same for the files
    // of one folder that the same projects list, so made once for them.
    const SearchPath& SearchFolders(const CString& path, const ProjectTable& table)
    {
        const View folderView = FolderView(path.View());
        FolderSearch& search = SearchOf(folderView, table);
        const std::vector<size_t>& projects = ProjectsOf(path, folderView, search, table);
        for (const auto& [from, known] : search.paths)
        {
            if (from == projects)
            {
                return *known;
            }
        }
        const CString folder(folderView);
        std::vector<CString> folders{folder};
        const auto add = [&folders](const CString& added) {
            if (std::find(folders.begin(), folders.end(), added) == folders.end())
            {
                folders.push_back(added);
            }
        };
        for (const size_t project : projects)
        {
            add(table.projects[project].folder);
        }
        for (const size_t project : projects)
        {
            for (const CString& include : table.projects[project].includeFolders)
            {
                add(include);
            }
        }
        auto known = std::make_unique<SearchPath>();
        for (const CString& added : folders)
        {
            known->push_back(Lookups(added));
        }
        search.paths.emplace_back(projects, std::move(known));
        return *search.paths.back().second;
    }

    bool ResolvesFromAny(const SearchPath& folders, const CString& reference)
    {
        for (FolderLookups* folder : folders)
        {
            if (ResolvesFrom(*folder, reference))
            {
                return true;
            }
        }
        return false;
    }

    bool ResolvesFrom(FolderLookups& folder, const CString& reference)
    {
        const auto known = folder.resolves.find(reference.View());
        if (known != folder.resolves.end())
        {
            return known->second;
        }
        Target& target = m_target;
        MakeTarget(folder.folder, reference.View(), false, target, m_recent);
        bool resolves = true;
        if (target.checkable && target.fromBase)
        {
            if (!folder.listed)
            {
                folder.listing = m_resolver.Listing(folder.folder);
                folder.listed = true;
            }
            resolves = m_resolver.Resolves(folder.listing, target.names);
        }
        else if (target.checkable)
        {
            resolves = m_resolver.Resolves(target, folder.folder);
        }
        folder.resolves.emplace(std::u16string(reference.View()), resolves);
        return resolves;
    }

    void CheckCode(const CheckedFile& file, const ProjectTable& table)
    {
        const std::vector<FileReference>& references = file.file->references;
        if (references.empty())
        {
            return;
        }
        const SearchPath& folders = SearchFolders(*file.path, table);
        for (const FileReference& reference : references)
        {
            if (ResolvesFromAny(folders, reference.path))
            {
                ++m_result.references;
                continue;
            }
            if (reference.kind != ReferenceKind::ResourceFile && IsToolsetFile(reference.path))
            {
                continue; // the tool set's own header, found on its include path
            }
            ++m_result.references;
            const CString source = MidlSource(reference.path);
            if (!source.IsEmpty() && (ResolvesFromAny(folders, source + u".idl") ||
                                      ResolvesFromAny(folders, source + u".odl")))
            {
                continue; // made by MIDL when the project builds
            }
            Unresolved(*file.path, reference);
        }
    }

    Resolver m_resolver;
    ReferenceCheck m_result;
    Target m_target; // reused: one target is made at a time
    Recent m_recent;
    std::u16string m_name;
    TextMap<std::unique_ptr<FolderLookups>> m_lookups;
    TextMap<FolderSearch> m_searches; // by folder
    std::u16string m_searchFolder;    // the folder of the last file, and its search
    FolderSearch* m_search = nullptr;
};

// Runs `work(thread)` on `threads` threads, the last on this one.
template <class Work> void OnThreads(unsigned threads, Work work)
{
    std::vector<std::thread> started;
    for (unsigned t = 0; t + 1 < threads; ++t)
    {
        started.emplace_back(work, t);
    }
    work(threads - 1);
    for (std::thread& thread : started)
    {
        thread.join();
    }
}

} // namespace

bool IsProjectFile(const CString& path)
{
    const View text = path.View();
    for (const View extension : {View(u".vcxproj"), View(u".vcxitems"), View(u".vcproj")})
    {
        // The extensions are plain ASCII: their case is folded here.
        if (text.size() >= extension.size() &&
            std::equal(extension.begin(), extension.end(), text.end() - extension.size(),
                       [](char16_t e, char16_t ch) { return Fold(ch) == Fold(e); }))
        {
            return true;
        }
    }
    return false;
}

ScannedFile ScanFile(const CString& path, ReferenceFileType type, std::string_view bytes,
                     unsigned codePage)
{
    ScannedFile file;
    file.path = path;
    file.type = type;
    if (type == ReferenceFileType::Source)
    {
        file.references = SourceIncludesInBytes(bytes, codePage);
        return file;
    }
    const CString text = DecodeTextInCodePage(bytes, codePage);
    file.references = ReferencesIn(type, text);
    if (IsProjectFile(path))
    {
        file.includeFolders = AdditionalIncludeFolders(type, text);
    }
    return file;
}

std::vector<ScannedFile> ScanReferences(const CString& folder, ProjectFiles& files,
                                        std::vector<CString>& unreadable, unsigned codePage)
{
    std::vector<ScannedFile> scanned;
    Scan(files, scanned, unreadable, codePage).Walk(folder);
    return scanned;
}

ReferenceCheck ResolveReferences(const std::vector<CheckedFile>& files, FolderIndexes& folders,
                                 unsigned threads)
{
    // Projects first: the sources need to know which projects list them. Each thread takes an
    // even share of each in order, so that the files of a folder stay together.
    std::vector<const CheckedFile*> projectFiles;
    std::vector<const CheckedFile*> codeFiles;
    for (const CheckedFile& file : files)
    {
        if (IsProjectType(*file.file))
        {
            projectFiles.push_back(&file);
        }
        else if (IsCodeType(*file.file))
        {
            codeFiles.push_back(&file);
        }
    }
    // A share of fewer files than this costs more in threads than it saves.
    constexpr size_t kFilesPerThread = 512;
    threads = std::max(
        1u, std::min<unsigned>(threads, static_cast<unsigned>(files.size() / kFilesPerThread + 1)));
    std::vector<std::unique_ptr<Check>> checks;
    for (unsigned t = 0; t < threads; ++t)
    {
        checks.push_back(std::make_unique<Check>(folders));
    }
    const auto share = [threads](const std::vector<const CheckedFile*>& all, unsigned t) {
        const size_t begin = all.size() * t / threads;
        const size_t end = all.size() * (t + 1) / threads;
        return std::pair<size_t, size_t>(begin, end);
    };

    std::vector<ProjectTable> pieces(threads);
    std::vector<ReferenceCheck> projectResults(threads);
    OnThreads(threads, [&](unsigned t) {
        const auto [begin, end] = share(projectFiles, t);
        for (size_t i = begin; i < end; ++i)
        {
            checks[t]->ProjectFile(*projectFiles[i], pieces[t]);
        }
        projectResults[t] = std::move(checks[t]->Result());
        checks[t]->Result() = {};
    });
    ProjectTable table;
    for (ProjectTable& piece : pieces)
    {
        table.Append(std::move(piece));
    }
    table.IndexFolders();
    OnThreads(threads, [&](unsigned t) {
        const auto [begin, end] = share(codeFiles, t);
        for (size_t i = begin; i < end; ++i)
        {
            checks[t]->CodeFile(*codeFiles[i], table);
        }
    });

    // In the order one thread would have met them.
    ReferenceCheck result;
    const auto take = [&result](ReferenceCheck& part) {
        result.references += part.references;
        for (UnresolvedReference& unresolved : part.unresolved)
        {
            result.unresolved.push_back(std::move(unresolved));
        }
    };
    for (ReferenceCheck& part : projectResults)
    {
        take(part);
    }
    for (const std::unique_ptr<Check>& check : checks)
    {
        take(check->Result());
    }
    Check::SortUnresolved(result.unresolved);
    return result;
}

ReferenceCheck ResolveReferences(const std::vector<ScannedFile>& files, ProjectFiles& listings,
                                 const TextSet* only, unsigned threads)
{
    std::vector<CheckedFile> checked;
    checked.reserve(files.size());
    for (const ScannedFile& file : files)
    {
        checked.push_back(
            {&file, &file.path, only == nullptr || only->count(file.path.View()) != 0});
    }
    ListedFolderIndexes folders(listings);
    return ResolveReferences(checked, folders, threads);
}

ReferenceCheck CheckReferences(const CString& folder, ProjectFiles& files, unsigned codePage)
{
    std::vector<CString> unreadable;
    const std::vector<ScannedFile> scanned = ScanReferences(folder, files, unreadable, codePage);
    ReferenceCheck result = ResolveReferences(scanned, files);
    result.unreadable.insert(result.unreadable.begin(), unreadable.begin(), unreadable.end());
    return result;
}

CString DescribeUnresolved(const UnresolvedReference& unresolved)
{
    return unresolved.file + u": " + unresolved.reference.path + u" (" +
           CString::FromUtf8(ReferenceKindName(unresolved.reference.kind)) + u")";
}
