// Project GUIDs in the text of solution and project files: where a project is given its GUID,
// and the replacement of GUIDs by others wherever the text holds them.
//
// A GUID is 32 hexadecimal digits in groups of 8-4-4-4-12, mostly between braces; it is known by
// its key, the 36 characters in upper case without braces, whatever its case in a file. GUIDs are
// ASCII and a replacement is as long as what it replaces, so the text keeps its length and every
// other byte: in ASCII-compatible files (UTF-8, ANSI code pages) the work is on bytes, in UTF-16
// files (told by their signature) on code units.
#pragma once

#include "strings/cstring.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The files that define projects or refer to them by GUID.
enum class GuidFileKind
{
    None,
    Solution,   // .sln: defines its SolutionGuid; refers to projects in many places
    VcxProject, // .vcxproj: defines its <ProjectGuid>; refers to others in ProjectReference items
    VcProject,  // .vcproj: defines its ProjectGUID attribute; refers to others too
};

// The kind by the file's extension, in any letter case.
GuidFileKind GuidFileKindOf(const CString& fileName);

using GuidKey = std::string;                // "5E2C9A74-31B8-4D6F-A0C3-8F17B64D2E95"
using GuidMap = std::map<GuidKey, GuidKey>; // old key to new key

// The GUIDs the text defines: each <ProjectGuid> element of a .vcxproj, each ProjectGUID
// attribute of a .vcproj, a solution's SolutionGuid. In the order they stand, doubles kept.
std::vector<GuidKey> FindDefinedGuids(std::string_view bytes, GuidFileKind kind);

// Replaces every GUID of the map that the text holds by its new GUID, each in the letter case of
// the one it replaces (braces and everything around are left as they are). A solution's project
// type GUIDs (the first GUID of a Project("{...}") line) are never replaced. Returns how many
// were replaced.
int ReplaceGuids(std::string& bytes, GuidFileKind kind, const GuidMap& map);

// How many GUIDs ReplaceGuids would replace.
int CountGuids(std::string_view bytes, GuidFileKind kind, const GuidMap& map);

// A random GUID (version 4, RFC 4122 variant) made from 16 random bytes.
GuidKey GuidFromRandomBytes(const uint8_t (&bytes)[16]);

// "{KEY}", as GUIDs are shown.
CString ShownGuid(const GuidKey& key);
