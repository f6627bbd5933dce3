/*
 * Keeps the names of a folder in a form that can be searched ignoring case, and shares one such
 * index per folder between threads. Names are appended to a single string, then sealed into a
 * sorted array of hash and position pairs that lookups search by halving. The shared part makes
 * each index on first request and hands the same one to later callers.
 */
#include "engine/check/folder_index.h"

#include <algorithm>
#include <functional>

namespace
{

uint32_t HashFolded(std::u16string_view folded)
{
    return static_cast<uint32_t>(std::hash<std::u16string_view>()(folded));
}

void FoldInto(std::u16string_view name, std::u16string& folded)
{
    folded.resize(name.size());
    for (size_t i = 0; i < name.size(); ++i)
    {
        folded[i] = FoldForLookup(name[i]);
    }
}

bool SameFolded(std::u16string_view name, std::u16string_view folded)
{
    if (name.size() != folded.size())
    {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i)
    {
        if (FoldForLookup(name[i]) != folded[i])
        {
            return false;
        }
    }
    return true;
}

} // namespace

void FolderIndex::Add(std::u16string_view name)
{
    m_names += name;
    m_ends.push_back(static_cast<uint32_t>(m_names.size()));
}

// Must follow the last Add: Find searches only m_keys, so a name added later is not found until
// the index is sealed again.
void FolderIndex::Seal()
{
    m_keys.clear();
    m_keys.reserve(m_ends.size());
    std::u16string folded;
    for (size_t i = 0; i < m_ends.size(); ++i)
    {
        FoldInto(Name(i), folded);
        m_keys.emplace_back(HashFolded(folded), static_cast<uint32_t>(i));
    }
    std::sort(m_keys.begin(), m_keys.end());
    if (m_names.capacity() > m_names.size() + m_names.size() / 4)
    {
        m_names.shrink_to_fit();
    }
}

std::u16string_view FolderIndex::Name(size_t i) const
{
    // With "a.h" and "bc.h" added, m_ends is {3, 7}, so name 1 starts at 3 and is 4 units long.
    const uint32_t start = i == 0 ? 0 : m_ends[i - 1];
    return std::u16string_view(m_names).substr(start, m_ends[i] - start);
}

size_t FolderIndex::Find(std::u16string_view name, std::u16string& folded) const
{
    FoldInto(name, folded);
    const uint32_t hash = HashFolded(folded);
    // Position 0 is the lowest, so this lands on the first entry of the hash. Different names can
    // share a 32-bit hash, hence the comparison of each candidate.
    auto it =
        std::lower_bound(m_keys.begin(), m_keys.end(), std::pair<uint32_t, uint32_t>(hash, 0));
    size_t found = kNone;
    for (; it != m_keys.end() && it->first == hash; ++it)
    {
        const std::u16string_view candidate = Name(it->second);
        if (!SameFolded(candidate, folded))
        {
            continue;
        }
        // An exact match wins over one that differs in case; failing that, the name added first is
        // returned.
        if (SameUnits(candidate, name))
        {
            return it->second;
        }
        if (found == kNone)
        {
            found = it->second;
        }
    }
    return found;
}

std::shared_ptr<const FolderIndex> FolderIndexes::Shared(const CString& folder)
{
    Slot* slot = nullptr;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        auto& held = m_slots[folder];
        if (!held)
        {
            held = std::make_unique<Slot>();
        }
        slot = held.get();
    }
    // Runs outside the map's lock, so a slow listing holds up only threads that want the same
    // folder. A null result is kept too: a folder that could not be listed is not tried again.
    std::call_once(slot->made, [&] { slot->index = Make(folder); });
    return slot->index;
}

std::shared_ptr<const FolderIndex> ListedFolderIndexes::FromEntries(
    const std::vector<os::FolderEntry>& entries)
{
    auto index = std::make_shared<FolderIndex>();
    for (const os::FolderEntry& entry : entries)
    {
        index->Add(entry.name.View());
    }
    index->Seal();
    return index;
}

std::shared_ptr<const FolderIndex> ListedFolderIndexes::Make(const CString& folder)
{
    std::vector<os::FolderEntry> entries;
    {
        // One listing runs at a time; the index is built after the lock is released.
        const std::lock_guard<std::mutex> lock(m_listing);
        if (!m_files.ListFolder(folder, entries))
        {
            return nullptr;
        }
    }
    return FromEntries(entries);
}
