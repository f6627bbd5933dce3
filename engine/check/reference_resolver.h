// Resolves targets against the folders of one tree: each name found in its folder, exactly or
// else ignoring case. One per thread: its links between folders are its own.
#pragma once

#include "engine/check/folder_index.h"
#include "engine/check/reference_target.h"
#include "strings/text_map.h"

#include <memory>
#include <string>
#include <vector>

namespace reference_check
{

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

} // namespace reference_check
