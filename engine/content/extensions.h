// The file types whose contents the engine rewrites.
#pragma once

#include "strings/cstring.h"

// The fixed list of extensions, without full stop and in lower case, ended by an empty string:
// the twelve the window has always listed, then the other types of a Visual Studio C++ project
// (C and C++ sources and headers, interface and module definitions, resource includes,
// registration scripts, property sheets and shared items, manifests, CMake scripts, and the
// project, workspace and make files of Visual C++ 6).
extern const char16_t* const ExtensionTable[34];

// The run-time list the content step reads. Empty at start; until it is filled no content is
// rewritten. The shared run fills it (EnsureExtensionList), so no host can forget it; the window
// shows it in its list of types.
extern CStringArray ExtensionList;

// Appends the entries of ExtensionTable to ExtensionList, first entry first. Call it once.
void FillExtensionList();
// Fills ExtensionList when it is empty; a list already filled stays as it is.
void EnsureExtensionList();

// True when the file name's extension (the text after its last full stop) equals an entry of
// ExtensionList, ignoring the case of A to Z (Main.CPP is listed). A name without a full stop
// has none.
bool IsListedExtension(const CString& fileName);
