// The file types whose contents the engine rewrites.
#pragma once

#include "strings/cstring.h"

// The fixed list of extensions, without full stop and in lower case, ended by an empty string.
extern const char16_t* const ExtensionTable[13];

// The run-time list the content step reads. Empty at start; until it is filled no content is
// rewritten. Every host fills it with FillExtensionList.
extern CStringArray ExtensionList;

// Appends the entries of ExtensionTable to ExtensionList, first entry first. Call it once.
void FillExtensionList();

// True when the file name's extension (the text after its last full stop) equals an entry of
// ExtensionList exactly, letter case included. A name without a full stop has none.
bool IsListedExtension(const CString& fileName);
