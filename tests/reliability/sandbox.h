// A private folder for one case: the project tree goes in it, with a sibling folder that stands
// for everything outside the project. Removed with all it holds, however deep, when it ends.
// While it stands, the programs the case starts keep their journals in a folder of its own beside
// it (not in it: cases compare the whole sandbox), so that cases running at once never see each
// other's (a run drops the journals of folders gone).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace reliability
{

namespace fs = std::filesystem;

class Sandbox
{
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const fs::path& Path() const { return m_path; }
    // Where the programs it starts keep their journals (made by the first run that keeps one).
    const fs::path& Journals() const { return m_journals; }
    fs::path operator/(const std::string& relative) const;

private:
    fs::path m_path;
    fs::path m_journals;
    std::string m_journalHome; // the variable's value before, to be set back
    bool m_hadJournalHome = false;
};

// Removes a tree of any depth, giving folders back their permissions first.
void RemoveTree(const fs::path& root);

// Writes the bytes to the file (binary), creating its folders.
void PutFile(const fs::path& path, const std::string& bytes);

// The path of a file's folder chain created relative to `base`, for chains beyond the path
// limit: creates `depth` folders named `component` one inside the other, and in each a file
// `fileName` holding `bytes`. Returns false when the system refused.
bool MakeDeepChain(const fs::path& base, const std::string& component, int depth,
                   const std::string& fileName, const std::string& bytes);

// Gives every entry of the tree to the user and group (POSIX; a no-op elsewhere).
void GiveTree(const fs::path& root, long long userId, long long groupId);

// Sets the permission bits (POSIX) or the read-only attribute (Windows: read-only when no write
// bit is set).
void SetMode(const fs::path& path, unsigned mode);

// True when the tests run with the privileges to read every file (root on POSIX).
bool Privileged();

// The unprivileged user to run as when the suite runs as root: nobody.
constexpr long long kNobody = 65534;

} // namespace reliability
