/*
 * Moves the process's working folder and brings it back: a scope pushes the current folder, Enter
 * moves freely, and the first Restore or the destructor pops that entry once, so scopes must end
 * in reverse order of their start.
 */
#include "engine/paths/working_folder.h"

#include "engine/paths/paths.h"
#include "os/os.h"

CStringArray FolderStack;

void PushFolder()
{
    CString path;
    if (!os::GetWorkingFolder(path))
    {
        path.Empty();
    }
    FolderStack.Add(path);
}

void PopFolder()
{
    if (FolderStack.IsEmpty())
    {
        return;
    }
    const int top = FolderStack.GetSize() - 1;
    if (!FolderStack[top].IsEmpty())
    {
        os::SetWorkingFolder(FolderStack[top]);
    }
    FolderStack.RemoveAt(top);
}

WorkingFolderScope::WorkingFolderScope()
{
    PushFolder();
    // An empty entry on top means that the query in PushFolder failed.
    m_saved = !FolderStack[FolderStack.GetSize() - 1].IsEmpty();
}

WorkingFolderScope::~WorkingFolderScope()
{
    Restore();
}

bool WorkingFolderScope::Enter(const CString& path, os::Error* error)
{
    return os::SetWorkingFolder(path, error);
}

void WorkingFolderScope::Restore()
{
    if (!m_restored)
    {
        // Without this mark the destructor would pop again after an explicit Restore and drop an
        // outer scope's entry.
        m_restored = true;
        PopFolder();
    }
}

bool ReturnToFolder(const CString& folder)
{
    CString here;
    return (os::GetWorkingFolder(here) && here == folder) || os::SetWorkingFolder(folder);
}

bool PathExists(CString path)
{
    WorkingFolderScope scope;
    if (!path.IsEmpty() && RootLength(path) == path.GetLength())
    {
        return scope.Enter(path);
    }
    CString name = path;
    const int separator = LastSeparator(path);
    // With the separator at 0, as in /name, the whole path is looked up without entering a folder.
    if (separator > 0)
    {
        // With its separator: C:\ is the drive's root, C: only the drive's working folder.
        if (!scope.Enter(path.Left(separator + 1)))
        {
            return false;
        }
        name = LastComponent(path);
    }
    return os::EntryExists(name);
}
