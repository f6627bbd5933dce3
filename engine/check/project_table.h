// What the projects of a check tell the sources: where each lies, where it looks for includes,
// and which files it lists.
#pragma once

#include "engine/check/reference_target.h"
#include "strings/text_map.h"

#include <string>
#include <vector>

namespace reference_check
{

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

} // namespace reference_check
