// The names of a folder as the reference check looks them up: ignoring letter case, the entry
// spelt exactly so preferred. Made once per folder and shared by the check's threads and, where
// a folder kept its names, by the trees before and after a run.
#pragma once

#include "engine/check/project_files.h"
#include "engine/paths/entry_names.h"
#include "strings/cstring.h"
#include "strings/text_map.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class FolderIndex
{
public:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // Adds the next entry of the listing; Seal once all are in.
    void Add(std::u16string_view name);
    void Seal();

    size_t Size() const { return m_ends.size(); }
    std::u16string_view Name(size_t i) const;
    // The entry `name` finds: the one spelt exactly so, else the first in the listing whose name
    // is the same ignoring case; kNone when there is none. `folded` is the caller's scratch.
    size_t Find(std::u16string_view name, std::u16string& folded) const;

private:
    std::u16string m_names; // one after another, as listed
    std::vector<uint32_t> m_ends;
    // (hash of the folded name, entry), in order: the entries of one folded name come together,
    // in the order of the listing.
    std::vector<std::pair<uint32_t, uint32_t>> m_keys;
};

// The case folding of names, with plain ASCII handled here: most names are.
inline char16_t FoldForLookup(char16_t ch)
{
    if (ch < 0x80)
    {
        return UpperAscii(ch);
    }
    return FoldNameCase(ch);
}

// The indexes of the folders of one tree, each made once on first use. Find may be called from
// many threads at once.
class FolderIndexes
{
public:
    FolderIndexes() = default;
    FolderIndexes(const FolderIndexes&) = delete;
    FolderIndexes& operator=(const FolderIndexes&) = delete;
    virtual ~FolderIndexes() = default;

    // Null when the folder cannot be listed.
    const FolderIndex* Find(const CString& folder) { return Shared(folder).get(); }
    std::shared_ptr<const FolderIndex> Shared(const CString& folder);

protected:
    // The index of a folder not asked for before; null when it cannot be listed.
    virtual std::shared_ptr<const FolderIndex> Make(const CString& folder) = 0;

private:
    struct Slot
    {
        std::once_flag made;
        std::shared_ptr<const FolderIndex> index;
    };
    std::mutex m_mutex;
    CStringMap<std::unique_ptr<Slot>> m_slots;
};

// Folders as ProjectFiles lists them, one listing at a time (a listing may enter the folder).
class ListedFolderIndexes : public FolderIndexes
{
public:
    explicit ListedFolderIndexes(ProjectFiles& files) : m_files(files) {}

    static std::shared_ptr<const FolderIndex> FromEntries(
        const std::vector<os::FolderEntry>& entries);

protected:
    std::shared_ptr<const FolderIndex> Make(const CString& folder) override;

private:
    ProjectFiles& m_files;
    std::mutex m_listing;
};
