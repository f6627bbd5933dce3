#include "engine/folders.h"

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

bool PathExists(CString path)
{
    PushFolder();
    CString name = path;
    const int separator = path.ReverseFind(os::Separator());
    if (separator > 0)
    {
        if (!os::SetWorkingFolder(path.Left(separator)))
        {
            PopFolder();
            return false;
        }
        name = path.Mid(separator + 1);
    }
    const bool exists = os::EntryExists(name);
    PopFolder();
    return exists;
}

CString ParentPath(CString path)
{
    const char16_t separator = os::Separator();
    int length = path.GetLength();
    while (length > 0 && path[length - 1] == separator)
    {
        --length;
    }
    path = path.Left(length);
    const int last = path.ReverseFind(separator);
    return last < 0 ? path : path.Left(last);
}
