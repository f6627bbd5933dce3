// A copy of a program in a fresh folder under the system's temporary folder that every user may
// enter, for runs as another user: the build folder may lie inside a folder that only its owner
// may enter (a checkout under /root or in a private temporary folder), where that user could
// not start the program at all. Removed with its folder when the object ends.
#pragma once

#include <filesystem>

namespace reliability
{

class ProgramCopy
{
public:
    explicit ProgramCopy(const std::filesystem::path& program);
    ~ProgramCopy();
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    // The copy, or the program itself when no copy could be made (the run then says why).
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_path;
};

} // namespace reliability
