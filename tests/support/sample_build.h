// Builds a Visual Studio C++ project's sources and resource script here, with the MinGW tools,
// to show that a project still builds: the C and C++ sources with `-fsyntax-only` as a Windows
// build (UNICODE, _UNICODE, WIN32, _WINDOWS), the resource scripts with windres into resources.
//
// The tools read a copy of the project in a temporary folder, made as the Windows tools see
// the files: UTF-16 files (a resource script and resource.h, as Visual Studio saves them) become
// UTF-8, which is all that GCC and windres read; '\' in the names of #include lines and of the
// resource script's file resources becomes '/'. Names are not changed otherwise, so letter case
// must match as it does on a system that minds it. POSIX only: it runs the compilers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support
{

struct BuildResult
{
    bool ok = false;
    int steps = 0;   // sources or scripts compiled
    std::string log; // the commands and everything the tools said
};

// Compiles every C and C++ source (.c, .cpp, .cc, .cxx) below the folder. Files not in UTF-16
// are read in `codePage` (a Windows code page number; 65001: UTF-8).
BuildResult CompileSources(const std::filesystem::path& folder, unsigned codePage = 65001);

// Compiles every resource script (.rc) below the folder; `resources` gets the compiled
// resources of them all, in the order of the scripts' paths.
struct CompiledResource
{
    std::u16string type; // a name, or "#" and the number
    std::u16string name; // likewise
    uint16_t language = 0;
    std::string data;
};
BuildResult CompileResources(const std::filesystem::path& folder,
                             std::vector<CompiledResource>* resources = nullptr,
                             unsigned codePage = 65001);

// The resources of a .res file.
std::vector<CompiledResource> ReadResFile(const std::string& bytes);

} // namespace testing_support
