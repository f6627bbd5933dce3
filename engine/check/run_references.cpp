#include "engine/check/run_references.h"

#include "engine/base/worker_count.h"
#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <span>
#include <tuple>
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

// What a reference names, lexically, from the folder it is relative to: a path of the tree it is
// read in, with the system's separator.
CString Named(const CString& folder, const CString& reference)
{
    const std::u16string_view text = reference.View();
    const auto separatorAt = [&text](size_t i) { return text[i] == u'\\' || text[i] == u'/'; };
    const bool drive = text.size() >= 2 && text[1] == u':';
    const bool rooted = !text.empty() && separatorAt(0);
    const char16_t separator = os::Separator();
    std::u16string path = drive    ? std::u16string()
                          : rooted ? std::u16string(1, separator)
                                   : std::u16string(folder.View());
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
    {
        if (i < text.size() && !separatorAt(i))
        {
            continue;
        }
        const std::u16string_view name = text.substr(start, i - start);
        start = i + 1;
        if (name.empty() || name == u".")
        {
            continue;
        }
        if (name == u"..")
        {
            const size_t cut = path.find_last_of(separator);
            if (cut != std::u16string::npos)
            {
                path.resize(std::max<size_t>(cut, 1));
            }
            continue;
        }
        if (!path.empty() && !IsSeparator(path.back()))
        {
            path += separator;
        }
        path += name;
    }
    return CString(std::move(path));
}

// A file as the check saw it before or after the run: its references, its path in that tree
// and those of its references that did not resolve there (in order).
struct CheckedState
{
    const ScannedFile& file;
    const CString& path;
    std::span<const UnresolvedReference> unresolved;
};

// Tells, for each reference of a file that does not resolve after the run, whether it did not
// resolve before the run either. A reference is known by its line, its kind and its place among
// the references of that line and kind: the rewrite replaces text inside references, so the n-th
// of a line stays the n-th, however many a line holds. Where a line holds another number of them
// after the run, a reference is known by what it names instead, the tree before the run's path
// mapped through the run's names. One object for all files: its buffers are kept from file to
// file, as thousands of files may name what resolves in neither tree.
class BlameMatcher
{
public:
    // `already` gets one flag for each of after.unresolved. `afterOf` maps a path of the tree
    // before the run to the tree after it.
    template <class AfterOf>
    void Match(const CheckedState& before, const CheckedState& after, AfterOf afterOf,
               std::vector<bool>& already)
    {
        // The (line, kind) of the lines where something does not resolve after the run, and
        // each side's references on them, grouped by line in the file's order.
        m_keys.clear();
        for (const UnresolvedReference& unresolved : after.unresolved)
        {
            m_keys.push_back(KeyOf(unresolved.reference));
        }
        std::sort(m_keys.begin(), m_keys.end());
        m_keys.erase(std::unique(m_keys.begin(), m_keys.end()), m_keys.end());
        Group(before.file, m_before);
        Group(after.file, m_after);
        m_brokenBefore.assign(m_before.members.size(), 0);
        for (const UnresolvedReference& unresolved : before.unresolved)
        {
            const size_t line = LineOf(unresolved.reference);
            const size_t at = line == kNone ? kNone : m_before.Place(line, unresolved.reference);
            if (at != kNone)
            {
                m_brokenBefore[at] = 1;
            }
        }
        m_named.clear();
        already.clear();
        for (const UnresolvedReference& unresolved : after.unresolved)
        {
            const size_t line = LineOf(unresolved.reference);
            const size_t at = m_after.Place(line, unresolved.reference);
            const size_t count = m_after.starts[line + 1] - m_after.starts[line];
            const size_t first = m_before.starts[line];
            bool was = false;
            if (at != kNone && m_before.starts[line + 1] - first == count)
            {
                was = m_brokenBefore[first + at - m_after.starts[line]] != 0;
            }
            else if (at != kNone)
            {
                was = SameNamed(before, after, afterOf, line, unresolved.reference);
            }
            already.push_back(was);
        }
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    using Key = std::pair<int, int>;

    static Key KeyOf(const FileReference& reference)
    {
        return {reference.line, static_cast<int>(reference.kind)};
    }

    // The references of one side on the lines asked about: members[starts[g], starts[g + 1])
    // are those of the g-th, in order.
    struct Side
    {
        std::vector<const FileReference*> members;
        std::vector<size_t> starts;
        std::vector<size_t> next; // where Place looks first, on each line

        // A reference's place in `members`, found from where the one before it on its line was:
        // the unresolved references of a file come in its order.
        size_t Place(size_t line, const FileReference& reference)
        {
            size_t& at = next[line];
            while (at < starts[line + 1] && members[at]->path != reference.path)
            {
                ++at;
            }
            return at < starts[line + 1] ? at++ : kNone;
        }
    };

    size_t LineOf(const FileReference& reference) const
    {
        const auto found = std::lower_bound(m_keys.begin(), m_keys.end(), KeyOf(reference));
        return found != m_keys.end() && *found == KeyOf(reference)
                   ? static_cast<size_t>(found - m_keys.begin())
                   : kNone;
    }

    void Group(const ScannedFile& file, Side& side)
    {
        side.starts.assign(m_keys.size() + 1, 0);
        m_lineOf.clear();
        for (const FileReference& reference : file.references)
        {
            const size_t line = LineOf(reference);
            m_lineOf.push_back(line);
            if (line != kNone)
            {
                ++side.starts[line + 1];
            }
        }
        for (size_t g = 0; g < m_keys.size(); ++g)
        {
            side.starts[g + 1] += side.starts[g];
        }
        side.next.assign(side.starts.begin(), side.starts.end() - 1);
        side.members.resize(side.starts.back());
        for (size_t i = 0; i < file.references.size(); ++i)
        {
            if (m_lineOf[i] != kNone)
            {
                side.members[side.next[m_lineOf[i]]++] = &file.references[i];
            }
        }
        side.next.assign(side.starts.begin(), side.starts.end() - 1);
    }

    // Whether a reference that did not resolve before the run, on that line and not yet
    // accounted for, names after the run what `reference` names.
    template <class AfterOf>
    bool SameNamed(const CheckedState& before, const CheckedState& after, AfterOf afterOf,
                   size_t line, const FileReference& reference)
    {
        if (m_named.empty())
        {
            m_named.resize(m_before.members.size());
        }
        const CString named = Named(ParentPath(after.path), reference.path);
        for (size_t i = m_before.starts[line]; i < m_before.starts[line + 1]; ++i)
        {
            if (m_brokenBefore[i] != 1)
            {
                continue;
            }
            if (m_named[i].IsEmpty())
            {
                m_named[i] = afterOf(Named(ParentPath(before.path), m_before.members[i]->path));
            }
            if (SameNameIgnoringCase(m_named[i], named))
            {
                m_brokenBefore[i] = 2; // accounted for
                return true;
            }
        }
        return false;
    }

    std::vector<Key> m_keys;
    std::vector<size_t> m_lineOf;
    Side m_before;
    Side m_after;
    std::vector<uint8_t> m_brokenBefore; // 1: did not resolve before the run, 2: accounted for
    std::vector<CString> m_named;        // what those name after the run, once asked
};

} // namespace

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
    int last = path.GetLength() - 1;
    while (last >= 0 && !IsSeparator(path[last]))
    {
        --last;
    }
    if (last < 0)
    {
        return;
    }
    // The walk reads the files of one folder after another: its listing is looked up once.
    const std::u16string_view folder = path.View().substr(0, static_cast<size_t>(last));
    if (m_seenListing == nullptr || !SameUnits(folder, m_seenFolder.View()))
    {
        // A folder at the top ("/", "C:\\") is named with its separator.
        auto listing = m_listings.find(path.Left(last));
        if (listing == m_listings.end())
        {
            listing = m_listings.find(path.Left(last + 1));
        }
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

CString RunReferences::AfterOfFile(const CString& beforePath, TextMap<CString>& folders)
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
    // The files of a folder share its path after the run: mapped once, and kept for the next
    // file, which mostly lies in the same folder.
    const std::u16string_view folder = beforePath.View().substr(0, static_cast<size_t>(last));
    if (m_lastFolder == nullptr || !SameUnits(folder, m_lastFolder->first))
    {
        auto known = folders.find(folder);
        if (known == folders.end())
        {
            known = folders.emplace(std::u16string(folder), After(CString(folder))).first;
        }
        m_lastFolder = &*known;
        m_lastRenamedIn = m_renamedIn.count(folder) != 0;
    }
    const auto* known = m_lastFolder;
    const std::u16string_view name = beforePath.View().substr(static_cast<size_t>(last) + 1);
    std::u16string_view newName = name;
    if (m_lastRenamedIn)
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

RunReferenceReport RunReferences::Finish(ProjectFiles& system, unsigned threads)
{
    ScanUnseen(system);

    // The tree after the run: every file with its new content where the run rewrote it, at its
    // path after the run; nothing is copied, the files stay where they were kept.
    const size_t count = m_beforeOrder.size();
    std::vector<CString> afterPaths;
    std::vector<CheckedFile> after;
    std::vector<bool> projects;
    afterPaths.reserve(count);
    after.reserve(count);
    projects.reserve(count);
    TextMap<CString> afterFolders;
    m_lastFolder = nullptr;
    // In the order they were met (the walk's): the files of a folder and the folders of a
    // project come together.
    for (auto* entry : m_beforeOrder)
    {
        const CString& path = entry->first;
        const auto rewritten = m_after.find(path);
        afterPaths.push_back(AfterOfFile(path, afterFolders));
        after.push_back(
            {rewritten != m_after.end() ? &rewritten->second : &entry->second, nullptr, true});
        projects.push_back(IsProjectFile(path));
    }
    for (size_t i = 0; i < count; ++i)
    {
        after[i].path = &afterPaths[i];
    }
    RunReferenceReport report;
    std::mutex systemMutex;
    StateIndexes beforeTree(*this, system, systemMutex, nullptr);
    {
        StateIndexes afterTree(*this, system, systemMutex, &beforeTree);
        report.after = ResolveReferences(after, afterTree, threads);
    }
    // Only a file that names what does not resolve after the run needs to be asked whether it did
    // before.
    // The references that do not resolve after the run, by file, as (line, kind) in order.
    TextMap<std::vector<std::pair<int, int>>> unresolvedAfter;
    for (const UnresolvedReference& unresolved : report.after.unresolved)
    {
        unresolvedAfter[std::u16string(unresolved.file.View())].emplace_back(
            unresolved.reference.line, static_cast<int>(unresolved.reference.kind));
    }
    // Only their lines are asked whether they resolved before (every reference of the same line
    // and kind, as BlameMatcher pairs them), and only the projects are read whole for what they
    // list: the tree before the run has its projects with their old content, and of the other
    // files only the references asked about.
    std::vector<CheckedFile> before;
    std::deque<ScannedFile> asked;
    TextMap<size_t> beforePaths; // after the run -> its place in m_beforeOrder
    // Each file's references that do not resolve after the run, or null: looked up once.
    std::vector<std::vector<std::pair<int, int>>*> unresolvedIn(count, nullptr);
    for (size_t i = 0; i < count; ++i)
    {
        const auto found = unresolvedAfter.find(afterPaths[i].View());
        const auto& [path, old] = *m_beforeOrder[i];
        if (found != unresolvedAfter.end())
        {
            beforePaths.emplace(found->first, i);
            unresolvedIn[i] = &found->second;
        }
        if (projects[i])
        {
            before.push_back({&old, &path, unresolvedIn[i] != nullptr});
        }
    }
    for (size_t i = 0; i < count; ++i)
    {
        if (projects[i] || unresolvedIn[i] == nullptr)
        {
            continue;
        }
        const auto& [path, old] = *m_beforeOrder[i];
        std::vector<std::pair<int, int>>& lines = *unresolvedIn[i];
        std::sort(lines.begin(), lines.end());
        ScannedFile& file = asked.emplace_back();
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
        before.push_back({&file, &path, true});
    }
    after.clear();
    afterPaths.clear();
    report.before = ResolveReferences(before, beforeTree, threads);
    before.clear();
    asked.clear();
    std::sort(m_unreadable.begin(), m_unreadable.end());
    for (const CString& path : m_unreadable)
    {
        report.before.unreadable.push_back(path);
        report.after.unreadable.push_back(After(path));
    }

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
    m_after.clear();
    m_before.clear();
    m_beforeOrder.clear();
    return report;
}

unsigned CheckThreads(unsigned jobs)
{
    // Each thread keeps listings of its own: a few are enough.
    return std::min(WorkerCount(jobs), 4u);
}
