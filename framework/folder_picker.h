// CFolderPickerDialog: the system's folder chooser (the common item dialog in folder mode), run
// modally on the calling thread.
#pragma once

#include "strings/cstring.h"

#include <windows.h>

class CFolderPickerDialog
{
public:
    // `startFolder`: where the chooser opens; empty or null (or a folder the shell cannot
    // parse) lets the system choose. `flags` and `size` are accepted for callers written
    // against the classic file-dialog structure; the folder chooser needs neither.
    // `parent`: the owner, disabled while the chooser is open. Without one, the thread's active
    // window (the main window, once it is shown) is the owner; before any window is active the
    // chooser has no owner.
    explicit CFolderPickerDialog(const wchar_t* startFolder = nullptr, DWORD flags = 0,
                                 HWND parent = nullptr, DWORD size = 0);
    CFolderPickerDialog(const CString& startFolder, DWORD flags = 0, HWND parent = nullptr,
                        DWORD size = 0);
    // Any framework window with GetSafeHwnd(), null included.
    template <class Window>
    CFolderPickerDialog(const wchar_t* startFolder, DWORD flags, Window* parent, DWORD size = 0)
        : CFolderPickerDialog(startFolder, flags, parent ? parent->GetSafeHwnd() : HWND{}, size)
    {
    }
    template <class Window>
    CFolderPickerDialog(const CString& startFolder, DWORD flags, Window* parent, DWORD size = 0)
        : CFolderPickerDialog(startFolder, flags, parent ? parent->GetSafeHwnd() : HWND{}, size)
    {
    }

    // Shows the chooser and returns when it closes: IDOK when a file-system folder was chosen,
    // IDCANCEL when the user cancelled or the chooser could not be shown.
    INT_PTR DoModal();

    // The chosen folder's full path after IDOK; empty otherwise.
    CString GetPathName() const { return m_path; }

private:
    CString m_startFolder;
    HWND m_parent;
    CString m_path;
};
