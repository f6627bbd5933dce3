// The stack of saved working folders, and PathExists. Paths use the platform's separator,
// os::Separator(); the text rules of paths (ParentPath among them) are in paths.h.
#pragma once

#include "framework/cstring.h"

// Saved working folders, last element on top. Empty between commands.
extern CStringArray FolderStack;

// Saves the working folder on FolderStack. When it cannot be queried an empty entry is saved,
// so every PushFolder still has its PopFolder.
void PushFolder();

// Enters the folder on top of FolderStack (ignoring whether that works) and drops it. Does
// nothing on an empty stack.
void PopFolder();

// True when the entry that the path names exists. The text before the last separator is entered
// as written (unless that separator is the first character); the rest is looked up in it. A
// path that ends in a separator names nothing. The working folder and FolderStack are as before.
bool PathExists(CString path);
