/*
 * Runs the shell's item dialog in folder mode and keeps the chosen path. The constructors just
 * store the starting folder and the parent. DoModal creates a new dialog object on each call,
 * configures it, shows it and reads the result; the path is set only once all of that has worked.
 */
#include "framework/folder_picker.h"

#include "framework/com_support.h"

#include <shobjidl.h>

namespace
{
// Goes up to the top-level window, since a modal dialog disables its owner and disabling a child
// control alone would leave the rest of its window usable.
HWND DefaultOwner(HWND parent)
{
    HWND owner = parent ? parent : GetActiveWindow();
    return owner ? GetAncestor(owner, GA_ROOT) : nullptr;
}
} // namespace

CFolderPickerDialog::CFolderPickerDialog(const wchar_t* startFolder, DWORD /*flags*/, HWND parent,
                                         DWORD /*size*/)
    : m_startFolder(startFolder), m_parent(parent)
{
}

CFolderPickerDialog::CFolderPickerDialog(const CString& startFolder, DWORD flags, HWND parent,
                                         DWORD size)
    : CFolderPickerDialog(startFolder.Wide(), flags, parent, size)
{
}

INT_PTR CFolderPickerDialog::DoModal()
{
    m_path.Empty();
    // Declared before the COM pointers, so it is destroyed after them and they are released while
    // it still exists.
    ComApartment apartment;

    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, dialog.ReceiveVoid())))
    {
        return IDCANCEL;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    if (FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM |
                                  FOS_PATHMUSTEXIST)))
    {
        return IDCANCEL;
    }
    if (!m_startFolder.IsEmpty())
    {
        ComPtr<IShellItem> start;
        if (SUCCEEDED(SHCreateItemFromParsingName(m_startFolder.Wide(), nullptr, IID_IShellItem,
                                                  start.ReceiveVoid())))
        {
            dialog->SetFolder(start.Get());
        }
    }
    if (FAILED(dialog->Show(DefaultOwner(m_parent))))
    {
        return IDCANCEL; // cancelled, or the chooser could not be shown
    }
    ComPtr<IShellItem> chosen;
    CoTaskString path;
    if (FAILED(dialog->GetResult(chosen.Receive())) ||
        FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, path.Receive())) || !path.Get())
    {
        return IDCANCEL;
    }
    m_path = CString(path.Get());
    return IDOK;
}
