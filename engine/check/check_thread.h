// One thread's part of a reference check: the references of the files it is handed resolved,
// with its own listings and answers, the projects' folders and include folders searched.
#pragma once

#include "engine/check/folder_index.h"
#include "engine/check/project_references.h"
#include "engine/check/project_table.h"
#include "engine/check/reference_resolver.h"
#include "engine/check/reference_target.h"
#include "engine/paths/paths.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace reference_check
{

// The interface definition a MIDL output is made from: "X" for X_i.h, X_h.h, X_i.c, X_p.c and
// X.tlb (with the folder the reference gives), or empty.
inline CString MidlSource(const CString& reference)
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

    // By file, then line; references of one file and line stay in the order they were met.
    static void SortUnresolved(std::vector<UnresolvedReference>& unresolved)
    {
        std::stable_sort(unresolved.begin(), unresolved.end(),
                         [](const UnresolvedReference& a, const UnresolvedReference& b) {
                             if (a.file != b.file)
                             {
                                 return a.file < b.file;
                             }
                             return a.reference.line < b.reference.line;
                         });
    }

    // A solution, project or other file that names files of a project: its references, when asked
    // about; a project's folder, include folders and items also go to `table`, asked about or
    // not.
    void ProjectFile(const CheckedFile& checked, ProjectTable& table)
    {
        const ScannedFile& file = *checked.file;
        const CString& path = *checked.path;
        const CString folder = FolderOf(path);
        const bool project = IsProject(path);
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

} // namespace reference_check
