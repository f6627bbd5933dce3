// The file references that the files of a Visual Studio C++ project make, read from their text:
// what each kind of file names, as written, without looking at any file. Pure functions.
//
// A reference's path is the text as the file means it (XML entities and the resource script's
// doubled backslashes resolved), with '\' or '/' between its parts; values that hold MSBuild
// properties ($(...), %(...), @(...)) or wildcards (* ?) are left out, since they name no one
// file. `$(MSBuildThisFileDirectory)` at the start of a value is the file's own folder, as in
// shared item projects, and is dropped.
#pragma once

#include "engine/check/file_kinds.h"
#include "strings/cstring.h"

#include <string_view>
#include <vector>

enum class ReferenceKind
{
    SolutionProject, // a project path of a solution: Project(...) = "Name", "path", ...
    ProjectItem,     // Include="..." of an item of a project, filters file, shared items, sheet
    ProjectImport,   // Import Project="..." of a project or property sheet
    RelativePath,    // RelativePath="..." of a file of a .vcproj
    ResourceFile,    // a file resource of a resource script: ICON, BITMAP, RCDATA, ...
    ResourceInclude, // #include "..." of a resource script
    SourceInclude,   // #include "..." of a C or C++ source or header
};

// The kind as the check names it: "solution project", "project item", ...
const char* ReferenceKindName(ReferenceKind kind);

struct FileReference
{
    CString path;
    ReferenceKind kind = ReferenceKind::ProjectItem;
    int line = 0; // 1-based line of the file where the reference stands
};

// The references of a file of that type.
std::vector<FileReference> ReferencesIn(ReferenceFileType type, const CString& text);

std::vector<FileReference> SolutionReferences(const CString& text);
std::vector<FileReference> MsBuildReferences(const CString& text);
std::vector<FileReference> VcprojReferences(const CString& text);
std::vector<FileReference> ResourceScriptReferences(const CString& text);
std::vector<FileReference> SourceIncludes(const CString& text);
// The same from a source file's bytes, in whichever encoding they are: SourceIncludes of their
// text, read from the bytes themselves (only the names are decoded) unless they are UTF-16.
// Names in the ANSI code page are read in `codePage` (0: the system's); Latin-1 unless told.
std::vector<FileReference> SourceIncludesInBytes(std::string_view bytes, unsigned codePage = 28591);

// The plain relative folders of a project's AdditionalIncludeDirectories (every configuration's
// and every tool's, in order, each once): no properties, no absolute paths.
std::vector<CString> AdditionalIncludeFolders(ReferenceFileType type, const CString& text);

// True when a path that resolves nowhere in the project may still be found by the tools: a
// header or script of the Windows SDK or of MFC and ATL that projects include with quotes
// ("winres.h", "afxres.h", "afxres.rc", ...).
bool IsToolsetFile(const CString& path);
