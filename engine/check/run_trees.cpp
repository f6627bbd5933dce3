// The end of a run's check: the trees before and after the run resolved, each from what the walk
// saw, and the blame of what the run broke.
#include "engine/check/run_references.h"

#include "engine/check/blame_matcher.h"
#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <span>

using namespace reference_check;

// The folders of the tree before or after the run, as the resolver looks them up. A folder the
// walk listed is indexed from its listing; the tree after the run shares the index of the tree
// before for a folder none of whose entries took a new name.
class RunReferences::StateIndexes : public FolderIndexes
{
public:
    StateIndexes(const RunReferences& run, ProjectFiles& system, std::mutex& systemMutex,
                 StateIndexes* beforeTree)
        : m_run(run), m_system(system), m_systemMutex(systemMutex), m_beforeTree(beforeTree),
          m_after(beforeTree != nullptr)
    {
    }

protected:
    std::shared_ptr<const FolderIndex> Make(const CString& path) override
    {
        const CString before = m_after ? m_run.BeforeOf(path) : path;
        const auto recorded = m_run.m_listings.find(before);
        if (recorded != m_run.m_listings.end())
        {
            const bool renamedIn = m_after && m_run.m_renamedIn.count(before.View()) != 0;
            if (m_after && !renamedIn)
            {
                return m_beforeTree->Shared(before);
            }
            auto index = std::make_shared<FolderIndex>();
            recorded->second.ForEachName([&](std::u16string_view name) {
                if (renamedIn)
                {
                    const auto renamed =
                        m_run.m_renames.find(JoinPath(before, CString(name)).View());
                    if (renamed != m_run.m_renames.end())
                    {
                        index->Add(LastComponent(renamed->second).View());
                        return;
                    }
                }
                index->Add(name);
            });
            index->Seal();
            return index;
        }
        // Not seen by the walk: as the system has it now, which after a real run is the tree
        // after it.
        std::vector<os::FolderEntry> entries;
        const CString current = m_run.m_dryRun ? before : m_run.After(before);
        {
            // The system's listing may enter the folder: one thread at a time.
            const std::lock_guard<std::mutex> lock(m_systemMutex);
            if (!m_system.ListFolder(current, entries))
            {
                return nullptr;
            }
        }
        if (!m_run.m_dryRun)
        {
            for (os::FolderEntry& entry : entries)
            {
                const auto old = m_run.m_inverse.find(JoinPath(before, entry.name).View());
                if (old != m_run.m_inverse.end())
                {
                    entry.name = LastComponent(old->second);
                }
            }
        }
        if (m_after)
        {
            for (os::FolderEntry& entry : entries)
            {
                const auto renamed = m_run.m_renames.find(JoinPath(before, entry.name).View());
                if (renamed != m_run.m_renames.end())
                {
                    entry.name = LastComponent(renamed->second);
                }
            }
        }
        return ListedFolderIndexes::FromEntries(entries);
    }

private:
    const RunReferences& m_run;
    ProjectFiles& m_system;
    std::mutex& m_systemMutex;
    StateIndexes* const m_beforeTree;
    const bool m_after;
};

// The tree after the run: every file with its new content where the run rewrote it, at its path
// after the run; nothing is copied, the files stay where they were kept. In the order they were
// met (the walk's): the files of a folder and the folders of a project come together.
struct RunReferences::TreeAfter
{
    std::vector<CString> paths;
    std::vector<CheckedFile> files; // their paths point into `paths`
    std::vector<bool> projects;
};

void RunReferences::MakeTreeAfter(TreeAfter& tree) const
{
    const size_t count = m_beforeOrder.size();
    tree.paths.reserve(count);
    tree.files.reserve(count);
    tree.projects.reserve(count);
    AfterFolders afterFolders;
    for (auto* entry : m_beforeOrder)
    {
        const CString& path = entry->first;
        const auto rewritten = m_after.find(path);
        tree.paths.push_back(AfterOfFile(path, afterFolders));
        tree.files.push_back(
            {rewritten != m_after.end() ? &rewritten->second : &entry->second, nullptr, true});
        tree.projects.push_back(IsProject(path));
    }
    for (size_t i = 0; i < count; ++i)
    {
        tree.files[i].path = &tree.paths[i];
    }
}

// The tree before the run as far as it is asked about: its projects whole with their old
// content, for what they list, and of the other files only the references on the lines where
// something does not resolve after the run (every reference of the same line and kind, as
// BlameMatcher pairs them).
struct RunReferences::TreeBefore
{
    std::vector<CheckedFile> files;
    std::deque<ScannedFile> asked; // the references asked about, of files not projects
    TextMap<size_t> beforePaths;   // a path after the run -> its place in m_beforeOrder
};

void RunReferences::MakeTreeBefore(const ReferenceCheck& after, const TreeAfter& afterTree,
                                   TreeBefore& tree) const
{
    // The references that do not resolve after the run, by file, as (line, kind) in order.
    TextMap<std::vector<std::pair<int, int>>> unresolvedAfter;
    for (const UnresolvedReference& unresolved : after.unresolved)
    {
        unresolvedAfter[std::u16string(unresolved.file.View())].emplace_back(
            unresolved.reference.line, static_cast<int>(unresolved.reference.kind));
    }
    // Each file's references that do not resolve after the run, or null: looked up once.
    const size_t count = m_beforeOrder.size();
    std::vector<std::vector<std::pair<int, int>>*> unresolvedIn(count, nullptr);
    for (size_t i = 0; i < count; ++i)
    {
        const auto found = unresolvedAfter.find(afterTree.paths[i].View());
        const auto& [path, old] = *m_beforeOrder[i];
        if (found != unresolvedAfter.end())
        {
            tree.beforePaths.emplace(found->first, i);
            unresolvedIn[i] = &found->second;
        }
        if (afterTree.projects[i])
        {
            tree.files.push_back({&old, &path, unresolvedIn[i] != nullptr});
        }
    }
    for (size_t i = 0; i < count; ++i)
    {
        if (afterTree.projects[i] || unresolvedIn[i] == nullptr)
        {
            continue;
        }
        const auto& [path, old] = *m_beforeOrder[i];
        std::vector<std::pair<int, int>>& lines = *unresolvedIn[i];
        std::sort(lines.begin(), lines.end());
        ScannedFile& file = tree.asked.emplace_back();
        file.path = path;
        file.type = old.type;
        for (const FileReference& reference : old.references)
        {
            if (std::binary_search(
                    lines.begin(), lines.end(),
                    std::pair<int, int>(reference.line, static_cast<int>(reference.kind))))
            {
                file.references.push_back(reference);
            }
        }
        tree.files.push_back({&file, &path, true});
    }
}

void RunReferences::AddUnreadable(RunReferenceReport& report)
{
    std::sort(m_unreadable.begin(), m_unreadable.end());
    for (const CString& path : m_unreadable)
    {
        report.before.unreadable.push_back(path);
        report.after.unreadable.push_back(After(path));
    }
}

// What does not resolve after the run is broken by it unless it did not resolve before either.
void RunReferences::Blame(RunReferenceReport& report, const TextMap<size_t>& beforePaths) const
{
    // Both lists come by file: each file's run of references is looked up once.
    const auto runEnd = [](const std::vector<UnresolvedReference>& list, size_t start) {
        size_t end = start + 1;
        while (end < list.size() && list[end].file == list[start].file)
        {
            ++end;
        }
        return end;
    };
    TextMap<std::span<const UnresolvedReference>> brokenBefore;
    for (size_t start = 0; start < report.before.unresolved.size();)
    {
        const size_t end = runEnd(report.before.unresolved, start);
        brokenBefore.emplace(std::u16string(report.before.unresolved[start].file.View()),
                             std::span(report.before.unresolved).subspan(start, end - start));
        start = end;
    }
    std::vector<UnresolvedReference>& unresolved = report.after.unresolved;
    BlameMatcher matcher;
    std::vector<bool> already;
    for (size_t start = 0; start < unresolved.size();)
    {
        const size_t end = runEnd(unresolved, start);
        const auto& [path, old] =
            *m_beforeOrder[beforePaths.find(unresolved[start].file.View())->second];
        const auto rewritten = m_after.find(path);
        const auto wasBroken = brokenBefore.find(path.View());
        matcher.Match(
            {old, path,
             wasBroken == brokenBefore.end() ? std::span<const UnresolvedReference>()
                                             : wasBroken->second},
            {rewritten != m_after.end() ? rewritten->second : old, unresolved[start].file,
             std::span(unresolved).subspan(start, end - start)},
            [this](const CString& beforePath) { return After(beforePath); }, already);
        for (size_t i = start; i < end; ++i)
        {
            if (already[i - start])
            {
                ++report.alreadyBroken;
            }
            else
            {
                report.broken.push_back(unresolved[i]);
            }
        }
        start = end;
    }
}

RunReferenceReport RunReferences::Finish(ProjectFiles& system, unsigned threads)
{
    ScanUnseen(system);
    RunReferenceReport report;
    std::mutex systemMutex;
    StateIndexes beforeTree(*this, system, systemMutex, nullptr);
    TreeBefore before;
    {
        TreeAfter after;
        MakeTreeAfter(after);
        {
            StateIndexes afterTree(*this, system, systemMutex, &beforeTree);
            report.after = ResolveReferences(after.files, afterTree, threads);
        }
        // Only a file that names what does not resolve after the run needs to be asked whether
        // it did before.
        MakeTreeBefore(report.after, after, before);
    }
    report.before = ResolveReferences(before.files, beforeTree, threads);
    before.files.clear();
    before.asked.clear();
    AddUnreadable(report);
    Blame(report, before.beforePaths);
    m_after.clear();
    m_before.clear();
    m_beforeOrder.clear();
    return report;
}
