// A private temporary folder that is the working folder while a fuzz target runs, removed with
// its files when the process ends.
#pragma once

#include "os/os.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fuzzing
{

// The first call makes the folder and moves the process into it; later calls only hand back the
// same path. A target that opens files by bare name has to call this first, because such names
// resolve against the working folder.
inline const std::filesystem::path& FuzzFolder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-fuzz-XXXXXX");
        // mkdtemp writes the chosen name over the X's in place, so from here on pattern holds the
        // real path, which is also the one returned.
        if (::mkdtemp(pattern.data()) == nullptr ||
            !os::SetWorkingFolder(CString::FromUtf8(pattern)))
        {
            std::perror("quorvel fuzz folder");
            std::abort();
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(FuzzFolder(), ec);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

inline void PutFile(const char* name, const std::string& bytes)
{
    std::ofstream out(FuzzFolder() / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string GetFile(const char* name)
{
    // A file that cannot be opened reads as an empty string, so a missing file and an empty one
    // look the same to the caller.
    std::ifstream in(FuzzFolder() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace fuzzing
