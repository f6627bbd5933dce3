#include "engine/check/run_references.h"

#include "engine/base/worker_count.h"
#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"
#include "engine/walk/content_pool.h"

#include <algorithm>
#include <unordered_set>

namespace
{

// `path` with its leading `from` (whole names only) replaced by `to`; as it is when it does not
// lie at or below `from`.
CString Rebased(const CString& path, const CString& from, const CString& to)
{
    if (from.IsEmpty() || from == to)
    {
        return path;
    }
    const int length = from.GetLength();
    if (path.GetLength() < length || path.Left(length) != from ||
        (path.GetLength() > length && !IsSeparator(path[length])))
    {
        return path;
    }
    return to + path.Mid(length);
}

// Calls `name(name, stop)` for each name of a path in turn (`stop`: where it ends; a doubled
// separator makes an empty one) and `separator(ch)` for each separator after a name.
template <class Name, class Separator>
void ForEachName(std::u16string_view path, Name name, Separator separator)
{
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i)
    {
        if (i < path.size() && !IsSeparator(path[i]))
        {
            continue;
        }
        name(path.substr(start, i - start), i);
        if (i < path.size())
        {
            separator(path[i]);
        }
        start = i + 1;
    }
}

// The name after the last separator of either kind, as After and BeforeOf split paths.
std::u16string_view LastName(std::u16string_view path)
{
    size_t start = path.size();
    while (start > 0 && !IsSeparator(path[start - 1]))
    {
        --start;
    }
    return path.substr(start);
}

bool IsHiddenOrLink(const os::FolderEntry& entry)
{
    return !IsFollowedEntry(entry);
}

} // namespace

void RunReferences::MoveRoots(const CString& walked, const CString& before, const CString& after)
{
    m_walkedRoot = walked;
    m_beforeRoot = before;
    m_afterRoot = after;
}

CString RunReferences::Walked(const CString& path) const
{
    return Rebased(path, m_walkedRoot, m_beforeRoot);
}

RunReferences::Listing::Listing(const std::vector<os::FolderEntry>& entries)
{
    m_ends.reserve(entries.size());
    m_kinds.reserve(entries.size());
    size_t bytes = 0;
    for (const os::FolderEntry& entry : entries)
    {
        bytes += static_cast<size_t>(entry.name.GetLength()) * 3;
    }
    // At most three bytes a unit; trimmed once the names are in.
    m_names.reserve(bytes);
    for (const os::FolderEntry& entry : entries)
    {
        // Most names are plain ASCII: their units are their bytes.
        const std::u16string_view name = entry.name.View();
        if (std::all_of(name.begin(), name.end(), [](char16_t ch) { return ch < 0x80; }))
        {
            for (const char16_t ch : name)
            {
                m_names += static_cast<char>(ch);
            }
        }
        else
        {
            m_names += entry.name.ToUtf8();
        }
        m_ends.push_back(static_cast<uint32_t>(m_names.size()));
        m_kinds.push_back(static_cast<uint8_t>(static_cast<unsigned>(entry.kind) << 2 |
                                               (entry.regularFile ? 2u : 0u) |
                                               (entry.folder ? 1u : 0u)));
    }
    if (m_names.capacity() > m_names.size() + m_names.size() / 4)
    {
        m_names.shrink_to_fit();
    }
}

std::string_view RunReferences::Listing::Name(size_t i) const
{
    const uint32_t start = i == 0 ? 0 : m_ends[i - 1];
    return std::string_view(m_names).substr(start, m_ends[i] - start);
}

void RunReferences::Listing::Fill(size_t i, os::FolderEntry& entry) const
{
    entry.name = CString::FromUtf8(Name(i));
    entry.kind = static_cast<os::EntryKind>((m_kinds[i] & 0x7Fu) >> 2);
    entry.regularFile = (m_kinds[i] & 2u) != 0;
    entry.folder = (m_kinds[i] & 1u) != 0;
}

void RunReferences::Listing::MarkSeen(std::u16string_view name)
{
    // Names are kept in UTF-8; most are plain ASCII, compared as they are.
    const bool ascii = std::all_of(name.begin(), name.end(), [](char16_t ch) { return ch < 0x80; });
    const std::string utf8 = ascii ? std::string() : CString(name).ToUtf8();
    const auto same = [&](std::string_view kept) {
        if (!ascii)
        {
            return kept == utf8;
        }
        return kept.size() == name.size() &&
               std::equal(kept.begin(), kept.end(), name.begin(), [](char a, char16_t b) {
                   return static_cast<char16_t>(static_cast<unsigned char>(a)) == b;
               });
    };
    const size_t count = m_ends.size();
    for (size_t step = 0; step < count; ++step)
    {
        const size_t i = (m_next + step) % count;
        if (same(Name(i)))
        {
            m_kinds[i] |= kSeen;
            m_next = i + 1;
            return;
        }
    }
}

namespace
{

// Only these make references that do not depend on other files; one that makes none is not
// kept. A project is kept all the same: its folder is where the includes of its sources are
// looked for.
bool KeptWithoutReferences(const ScannedFile& file)
{
    return file.type != ReferenceFileType::Source && file.type != ReferenceFileType::ResourceScript;
}

} // namespace

void RunReferences::Seen(const CString& path)
{
    const int last = LastSeparator(path);
    if (last < 0)
    {
        return;
    }
    // The walk reads the files of one folder after another: its listing is looked up once.
    const std::u16string_view folder = path.View().substr(0, static_cast<size_t>(last));
    if (m_seenListing == nullptr || !SameUnits(folder, m_seenFolder.View()))
    {
        // Named as the walk names a folder: a root ("/", "C:\\") with its separator.
        const auto listing = m_listings.find(ParentPath(path));
        if (listing == m_listings.end())
        {
            return;
        }
        m_seenFolder = path.Left(last);
        m_seenListing = &listing->second;
    }
    m_seenListing->MarkSeen(path.View().substr(static_cast<size_t>(last) + 1));
}

void RunReferences::KeepBefore(CString path, ScannedFile file)
{
    const auto [kept, added] = m_before.insert_or_assign(std::move(path), std::move(file));
    if (added)
    {
        m_beforeOrder.push_back(&*kept);
    }
}

void RunReferences::Listed(const CString& folder, const std::vector<os::FolderEntry>& entries)
{
    m_listings.insert_or_assign(Walked(folder), Listing(entries));
    m_seenListing = nullptr;
}

void RunReferences::Before(const CString& path, ReferenceFileType type, std::string_view bytes)
{
    Before(path, ScanFile(Walked(path), type, bytes, m_codePage));
}

void RunReferences::Before(const CString& path, ScannedFile file)
{
    CString before = Walked(path);
    Seen(before);
    if (!file.references.empty() || !file.includeFolders.empty() || KeptWithoutReferences(file))
    {
        file.path = before;
        KeepBefore(std::move(before), std::move(file));
    }
}

void RunReferences::Unreadable(const CString& path)
{
    const CString before = Walked(path);
    Seen(before);
    m_unreadable.push_back(before);
}

void RunReferences::After(const CString& path, std::string_view bytes)
{
    const ReferenceFileType type = ReferenceFileTypeOf(LastComponent(path));
    if (type == ReferenceFileType::None)
    {
        return;
    }
    After(path, ScanFile(Walked(path), type, bytes, m_codePage));
}

void RunReferences::After(const CString& path, ScannedFile file)
{
    if (file.type == ReferenceFileType::None)
    {
        return;
    }
    const CString before = Walked(path);
    file.path = before;
    const bool keptBefore = m_before.count(before) != 0;
    if (!keptBefore && file.references.empty() && file.includeFolders.empty())
    {
        return; // none before, none after
    }
    if (!keptBefore)
    {
        // It made none before the run: the references the rewrite gave it are the run's.
        ScannedFile none;
        none.path = before;
        none.type = file.type;
        KeepBefore(before, std::move(none));
    }
    m_after[before] = std::move(file);
}

void RunReferences::RewriteFailed(const CString& path)
{
    m_after.erase(Walked(path));
}

void RunReferences::Renamed(const CString& oldPath, const CString& newPath)
{
    const CString oldBefore = Walked(oldPath);
    const CString newBefore = Walked(newPath);
    m_renames[std::u16string(oldBefore.View())] = newBefore;
    m_inverse[std::u16string(newBefore.View())] = oldBefore;
    m_oldNames.insert(std::u16string(LastName(oldBefore.View())));
    m_newNames.insert(std::u16string(LastName(newBefore.View())));
    // The folder that holds the entry, as its listing is keyed (a root with its separator).
    int last = oldBefore.GetLength() - 1;
    while (last >= 0 && !IsSeparator(oldBefore[last]))
    {
        --last;
    }
    if (last >= 0)
    {
        m_renamedIn.insert(std::u16string(oldBefore.View().substr(0, static_cast<size_t>(last))));
        m_renamedIn.insert(
            std::u16string(oldBefore.View().substr(0, static_cast<size_t>(last) + 1)));
    }
}

CString RunReferences::After(const CString& beforePath) const
{
    if (m_renames.empty())
    {
        return Rebased(beforePath, m_beforeRoot, m_afterRoot);
    }
    // The path up to each name is the path before the run up to there: it is looked up only
    // where the name is one that took a new name somewhere.
    const std::u16string_view text = beforePath.View();
    std::u16string after;
    after.reserve(text.size() + 16);
    ForEachName(
        text,
        [&](std::u16string_view name, size_t stop) {
            const auto renamed = name.empty() || m_oldNames.count(name) == 0
                                     ? m_renames.end()
                                     : m_renames.find(text.substr(0, stop));
            after += renamed == m_renames.end() ? name : LastComponent(renamed->second).View();
        },
        [&](char16_t separator) { after += separator; });
    return Rebased(CString(std::move(after)), m_beforeRoot, m_afterRoot);
}

CString RunReferences::BeforeOf(const CString& afterPath) const
{
    const CString rebased = Rebased(afterPath, m_afterRoot, m_beforeRoot);
    if (m_inverse.empty())
    {
        return rebased;
    }
    std::u16string before;
    before.reserve(static_cast<size_t>(rebased.GetLength()) + 16);
    ForEachName(
        rebased.View(),
        [&](std::u16string_view name, size_t) {
            before += name;
            if (!name.empty() && m_newNames.count(name) != 0)
            {
                const auto old = m_inverse.find(before);
                if (old != m_inverse.end())
                {
                    before = old->second.View();
                }
            }
        },
        [&](char16_t separator) { before += separator; });
    return CString(std::move(before));
}

CString RunReferences::AfterOfFile(const CString& beforePath, AfterFolders& folders) const
{
    int last = beforePath.GetLength() - 1;
    while (last >= 0 && !IsSeparator(beforePath[last]))
    {
        --last;
    }
    if (last <= 0 || m_renames.empty())
    {
        return After(beforePath);
    }
    // The files of a folder share its path after the run.
    const std::u16string_view folder = beforePath.View().substr(0, static_cast<size_t>(last));
    if (folders.last == nullptr || !SameUnits(folder, folders.last->first))
    {
        auto known = folders.paths.find(folder);
        if (known == folders.paths.end())
        {
            known = folders.paths.emplace(std::u16string(folder), After(CString(folder))).first;
        }
        folders.last = &*known;
        folders.lastRenamedIn = m_renamedIn.count(folder) != 0;
    }
    const auto* known = folders.last;
    const std::u16string_view name = beforePath.View().substr(static_cast<size_t>(last) + 1);
    std::u16string_view newName = name;
    if (folders.lastRenamedIn)
    {
        const auto renamed = m_renames.find(beforePath.View());
        if (renamed != m_renames.end())
        {
            const std::u16string_view renamedPath = renamed->second.View();
            int separator = static_cast<int>(renamedPath.size()) - 1;
            while (separator >= 0 && !IsSeparator(renamedPath[static_cast<size_t>(separator)]))
            {
                --separator;
            }
            newName = renamedPath.substr(static_cast<size_t>(separator + 1));
        }
    }
    std::u16string path;
    path.reserve(static_cast<size_t>(known->second.GetLength()) + 1 + newName.size());
    path += known->second.View();
    path += beforePath[last];
    path += newName;
    return CString(std::move(path));
}

void RunReferences::ScanUnseen(ProjectFiles& system)
{
    // Copied first: scanning adds no listing, but the loop must not see the map change.
    std::vector<CString> unwalked;
    std::vector<std::pair<CString, ReferenceFileType>> unread;
    for (const auto& listed : m_listings)
    {
        const CString& folder = listed.first;
        listed.second.ForEachUnseen([&](const os::FolderEntry& entry, bool seen) {
            if (IsHiddenOrLink(entry))
            {
                return;
            }
            if (entry.folder)
            {
                const CString path = JoinPath(folder, entry.name);
                if (m_listings.find(path) == m_listings.end())
                {
                    unwalked.push_back(path);
                }
                return;
            }
            if (seen)
            {
                return;
            }
            const ReferenceFileType type = ReferenceFileTypeOf(entry.name);
            if (type != ReferenceFileType::None)
            {
                unread.emplace_back(JoinPath(folder, entry.name), type);
            }
        });
    }
    // Not rewritten by the run, so each holds now what it held before.
    for (const auto& [path, type] : unread)
    {
        std::string bytes;
        if (system.ReadFile(m_dryRun ? path : After(path), bytes) &&
            bytes.size() <= kMaxCheckedFileSize)
        {
            Before(path, type, bytes);
        }
        else
        {
            m_unreadable.push_back(path);
        }
    }
    // What the walk left alone holds now what it held before; only its place may have a new
    // name.
    for (const CString& folder : unwalked)
    {
        std::vector<CString> unreadable;
        const CString current = m_dryRun ? folder : After(folder);
        for (ScannedFile& file : ScanReferences(current, system, unreadable, m_codePage))
        {
            const CString path = m_dryRun ? file.path : BeforeOf(file.path);
            file.path = path;
            KeepBefore(path, std::move(file));
        }
        for (const CString& path : unreadable)
        {
            m_unreadable.push_back(m_dryRun ? path : BeforeOf(path));
        }
    }
}

unsigned CheckThreads(unsigned jobs)
{
    // Each thread keeps listings of its own: a few are enough.
    return std::min(WorkerCount(jobs), 4u);
}
