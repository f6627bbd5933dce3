// The kinds of file the check and the copy tell apart by name: which make references and how
// they are read, which are projects, which mark a folder as a project's. One table
// (file_kinds.cpp); extensions compare ignoring the case of A to Z.
#pragma once

#include "strings/cstring.h"

// The kinds of file that hold references, by name.
enum class ReferenceFileType
{
    None,
    Solution,       // .sln
    MsBuildProject, // .vcxproj, .vcxproj.filters, .vcxitems, .props
    Vcproj,         // .vcproj (Visual C++ 2002 to 2008)
    ResourceScript, // .rc, .rc2
    Source,         // C and C++ sources and headers, interface definitions
};

// The type of a file by its extension.
ReferenceFileType ReferenceFileTypeOf(const CString& fileName);

// A project (.vcxproj, .vcxitems, .vcproj): its folder and its include folders are where the
// includes of its sources are looked for.
bool IsProject(const CString& fileName);

// A solution or a project that builds (.sln, .vcxproj, .vcproj): the folder that holds one keeps
// its build output beside it.
bool IsSolutionOrBuildProject(const CString& fileName);
