/*
 * Runs the reference check in two stages: a walk that reads each file into a ScannedFile, then a
 * resolver that looks the references up in the folder indexes. The resolver goes over the projects
 * first and gathers what they list into one ProjectTable, which the code files then need to find
 * their includes. Both passes are split over threads, each with a Check of its own, while the
 * folder indexes are common to all. The partial results are joined in thread order and sorted at
 * the end.
 */
#include "engine/check/project_references.h"

#include "engine/check/check_thread.h"
#include "engine/check/folder_index.h"
#include "engine/check/project_table.h"
#include "engine/check/reference_resolver.h"
#include "engine/check/reference_target.h"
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

using namespace reference_check;

namespace
{

bool IsProjectType(const ScannedFile& file)
{
    return file.type == ReferenceFileType::Solution ||
           file.type == ReferenceFileType::MsBuildProject || file.type == ReferenceFileType::Vcproj;
}

bool IsCodeType(const ScannedFile& file)
{
    return file.type == ReferenceFileType::ResourceScript || file.type == ReferenceFileType::Source;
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

    // Goes down depth first. A folder or file that fails is noted and the walk carries on with the
    // next entry, so one failure costs no more than what lies below it.
    void Walk(const CString& folder)
    {
        std::vector<os::FolderEntry> entries;
        if (!m_files.ListFolder(folder, entries))
        {
            m_unreadable.push_back(folder);
            return;
        }
        // The system may list entries in any order; sorting by name makes the scan come out the
        // same from run to run.
        std::sort(
            entries.begin(), entries.end(),
            [](const os::FolderEntry& a, const os::FolderEntry& b) { return a.name < b.name; });
        for (const os::FolderEntry& entry : entries)
        {
            if (!IsFollowedEntry(entry))
            {
                continue;
            }
            // Built from `folder` rather than left relative, because listing a folder may move the
            // working folder.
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

// Runs `work(thread)` on `threads` threads, the last on this one.
template <class Work> void OnThreads(unsigned threads, Work work)
{
    // `threads` must be at least 1: with 0, `threads - 1` would wrap round to a huge index. Each
    // started thread gets its own copy of `work`, so whatever the threads are to share has to be
    // captured by reference. All are joined before the return, which keeps those references to the
    // caller's locals valid.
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

ScannedFile ScanFile(const CString& path, ReferenceFileType type, std::string_view bytes,
                     unsigned codePage)
{
    ScannedFile file;
    file.path = path;
    file.type = type;
    // Sources are searched as bytes, which spares decoding the whole text; the other types are
    // decoded first.
    if (type == ReferenceFileType::Source)
    {
        file.references = SourceIncludesInBytes(bytes, codePage);
        return file;
    }
    const CString text = DecodeTextInCodePage(bytes, codePage);
    file.references = ReferencesIn(type, text);
    if (IsProject(path))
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

// Works in two passes with a join between them: no code file is looked at until the table of all
// projects is complete. Files that are neither project nor code type are left out.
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
    // One thread for each full 512 files and one more, but no more than asked for and at least
    // one: 1000 files give 1000 / 512 + 1 = 2 threads, even when 8 were asked for.
    threads = std::max(
        1u, std::min<unsigned>(threads, static_cast<unsigned>(files.size() / kFilesPerThread + 1)));
    std::vector<std::unique_ptr<Check>> checks;
    for (unsigned t = 0; t < threads; ++t)
    {
        checks.push_back(std::make_unique<Check>(folders));
    }
    const auto share = [threads](const std::vector<const CheckedFile*>& all, unsigned t) {
        // The end of one share is computed just as the beginning of the next, so no file is missed
        // or taken twice: 10 files on 3 threads give 0-3, 3-6 and 6-10. A share may be empty.
        const size_t begin = all.size() * t / threads;
        const size_t end = all.size() * (t + 1) / threads;
        return std::pair<size_t, size_t>(begin, end);
    };

    // One element per thread, sized beforehand, so that each thread writes to its own without a
    // lock.
    std::vector<ProjectTable> pieces(threads);
    std::vector<ReferenceCheck> projectResults(threads);
    OnThreads(threads, [&](unsigned t) {
        const auto [begin, end] = share(projectFiles, t);
        for (size_t i = begin; i < end; ++i)
        {
            checks[t]->ProjectFile(*projectFiles[i], pieces[t]);
        }
        // The same Check serves the second pass, so its result is taken out and then reset. The
        // move alone would leave the number in `references` as it was, and the project references
        // would be counted twice.
        projectResults[t] = std::move(checks[t]->Result());
        checks[t]->Result() = {};
    });
    ProjectTable table;
    for (ProjectTable& piece : pieces)
    {
        // Appending in thread order keeps the projects in the order of `files`, whatever thread
        // finished first.
        table.Append(std::move(piece));
    }
    // Has to follow the last Append, which shifts the indices of the projects it adds and does not
    // carry `byFolder` over.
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
        // CheckedFile holds pointers into `files`, which therefore has to outlive the call below.
        // Without `only` every file is wanted.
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
    // With the defaults, every scanned file is wanted and the work stays on this thread.
    ReferenceCheck result = ResolveReferences(scanned, files);
    result.unreadable.insert(result.unreadable.begin(), unreadable.begin(), unreadable.end());
    return result;
}

CString DescribeUnresolved(const UnresolvedReference& unresolved)
{
    return unresolved.file + u": " + unresolved.reference.path + u" (" +
           CString::FromUtf8(ReferenceKindName(unresolved.reference.kind)) + u")";
}
