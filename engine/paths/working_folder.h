// The process's working folder: where the engine changes it and how it comes back. The engine
// names files and folders relative to the working folder; it enters a folder for a stretch of
// work inside a WorkingFolderScope, which returns the process to the folder it was in, through
// the stack of saved folders FolderStack (PushFolder, PopFolder). Only the group of waiting
// changes (pending_changes.h) moves the process otherwise, and ReturnToFolder comes back after.
#pragma once

#include "os/os_error.h"
#include "strings/cstring.h"

// Saved working folders, last element on top. Empty between commands.
extern CStringArray FolderStack;

// Saves the working folder on FolderStack. When it cannot be queried an empty entry is saved,
// so every PushFolder still has its PopFolder.
void PushFolder();

// Enters the folder on top of FolderStack (ignoring whether that works) and drops it. Does
// nothing on an empty stack.
void PopFolder();

// A stretch of work in other folders: it saves the working folder as it begins (PushFolder) and
// enters it again as it ends (PopFolder), however the work ends.
class WorkingFolderScope
{
public:
    WorkingFolderScope();
    ~WorkingFolderScope();
    WorkingFolderScope(const WorkingFolderScope&) = delete;
    WorkingFolderScope& operator=(const WorkingFolderScope&) = delete;

    // Whether the working folder could be queried when the scope began; when not, the scope's
    // end leaves the process where it is.
    bool Saved() const { return m_saved; }
    // Enters a folder (full or relative path, ".." for the parent). False, with why when `error`
    // is given, when it cannot be entered; the process is then where it was.
    bool Enter(const CString& path, os::Error* error = nullptr);
    // Back to the saved folder now, before the scope ends.
    void Restore();

private:
    bool m_saved = false;
    bool m_restored = false;
};

// Back to `folder` (a full path as the system reports it) after something may have moved the
// process: entered again unless the process is there already. True when it is there afterwards.
bool ReturnToFolder(const CString& folder);

// True when the entry that the path names exists. The text up to the last separator is entered
// as written (unless that separator is the first character); the rest is looked up in it. A
// path that ends in a separator names nothing, but a root exists when it can be entered (on
// Windows no listing names it). The working folder and FolderStack are as before.
bool PathExists(CString path);
