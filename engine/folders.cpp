/*
 * Saves and restores the working folder through a stack, which PathExists uses to step into a
 * path's parent and look for the last component there.
 */
#include "engine/folders.h"

#include "engine/paths.h"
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
    // An empty entry stands for a folder that could not be queried, so there is nowhere to return
    // to.
    if (!FolderStack[top].IsEmpty())
    {
        os::SetWorkingFolder(FolderStack[top]);
    }
    FolderStack.RemoveAt(top);
}

bool PathExists(CString path)
{
    PushFolder();
    CString name = path;
    const int separator = LastSeparator(path);
    // For src/a.txt this enters src and looks for a.txt; /a has its separator at 0 and is looked
    // up whole.
    if (separator > 0)
    {
        if (!os::SetWorkingFolder(path.Left(separator)))
        {
            PopFolder();
            return false;
        }
        name = LastComponent(path);
    }
    const bool exists = os::EntryExists(name);
    PopFolder();
    return exists;
}
