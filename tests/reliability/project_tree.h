// A generated project tree like the ones the tool is used on: nested folders, listed source and
// project files of every size (most small, a few large), files that hold the old text in any
// letter case or not at all, files whose names hold it, unlisted files and a folder beginning
// with a full stop. The same seed gives the same tree.
#pragma once

#include <filesystem>
#include <string>

namespace reliability
{

struct ProjectShape
{
    int files = 3000;    // listed and unlisted files in all
    int folders = 40;    // below the top folder, up to four levels deep
    int largeFiles = 12; // files of several hundred kilobytes
    std::string oldText = "Alpha";
};

// Creates the tree in `top` (which must not exist yet) and returns how many files it made.
int MakeProject(const std::filesystem::path& top, unsigned seed, const ProjectShape& shape);

} // namespace reliability
