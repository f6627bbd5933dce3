// The reference check: every file reference that the files of a project folder make, resolved
// as Windows and the Visual Studio tools resolve them, ignoring letter case on every system and
// taking '\' and '/' alike (reference_parsers.h says which references each kind of file makes).
//
// Where a reference is looked for:
// - the project paths of a solution, the items and imports of project files, filters files,
//   shared item projects and property sheets, and the RelativePath of a .vcproj: from the
//   folder of the file that names them;
// - #include "..." of sources, and the includes and file resources of resource scripts: from
//   the including file's folder, then the folder of each project that lists the file (or, when
//   none does, of the projects nearest above it), then the plain relative folders of those
//   projects' AdditionalIncludeDirectories. A quoted include of a header the tool set provides
//   ("winres.h", "afxres.h", ...) that the project does not hold is not a reference; nor is a
//   file that MIDL makes from an interface definition of the project (X_i.h, X_h.h, X_i.c,
//   X_p.c, X.tlb beside X.idl or X.odl).
// - A path that starts at a drive or a network share names no file of this system elsewhere
//   than on Windows; it is not checked there.
//
// The walk reads every folder below the given one except those whose name begins with a full
// stop, as the rename walk does, and follows no link; references may point anywhere, outside
// the folder too.
#pragma once

#include "engine/check/folder_index.h"
#include "engine/check/project_files.h"
#include "engine/check/reference_parsers.h"
#include "strings/cstring.h"
#include "strings/text_map.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct UnresolvedReference
{
    CString file; // full path of the file that makes the reference
    FileReference reference;
};

struct ReferenceCheck
{
    long long references = 0;                    // references looked up
    std::vector<UnresolvedReference> unresolved; // by file, then line
    std::vector<CString> unreadable;             // files not read and folders not listed
};

// The references of one file, read from its bytes (in its own encoding; one in the ANSI code page
// in `codePage`, 0 for the system's, as the run reads and writes it).
struct ScannedFile
{
    CString path; // full path
    ReferenceFileType type = ReferenceFileType::None;
    std::vector<FileReference> references;
    std::vector<CString> includeFolders; // of a project: AdditionalIncludeFolders, as written
};

ScannedFile ScanFile(const CString& path, ReferenceFileType type, std::string_view bytes,
                     unsigned codePage);

// The files below `folder` that make references, read and scanned, in the order of the walk
// (each folder's entries by name). What cannot be listed or read goes to `unreadable`.
std::vector<ScannedFile> ScanReferences(const CString& folder, ProjectFiles& files,
                                        std::vector<CString>& unreadable, unsigned codePage = 0);

// Resolves the references of scanned files against the folders `listings` lists; only its
// ListFolder is used. Split from the scan so that a run can hand over the files it read and the
// listings of the tree as it stands before or after it.
// `only`, when given, names the files (by path) whose references are wanted: the others are still
// read for what their projects list, but not resolved, nor counted.
// `threads` may share the work: then `listings` is called from all of them at once.
ReferenceCheck ResolveReferences(const std::vector<ScannedFile>& files, ProjectFiles& listings,
                                 const TextSet* only = nullptr, unsigned threads = 1);

// A file handed to the resolver: its references, where it lies in the tree being checked (its
// own path unless the caller moves it), and whether its references are wanted; a file not
// wanted is still read for what its project lists.
struct CheckedFile
{
    const ScannedFile* file = nullptr;
    const CString* path = nullptr;
    bool wanted = true;
};

// The same over the folders as `folders` indexes them, which its threads share.
ReferenceCheck ResolveReferences(const std::vector<CheckedFile>& files, FolderIndexes& folders,
                                 unsigned threads = 1);

// Checks every reference below `folder`, a full path as the system spells it; files in the ANSI
// code page are read in `codePage` (0: the system's).
ReferenceCheck CheckReferences(const CString& folder, ProjectFiles& files, unsigned codePage = 0);

// One unresolved reference as the check lists it: "FILE: REFERENCE (kind)".
CString DescribeUnresolved(const UnresolvedReference& unresolved);
