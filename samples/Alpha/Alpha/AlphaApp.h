// AlphaApp.h : the Alpha application's main window.
//
#pragma once

#include <windows.h>

class CAlphaApp
{
public:
    explicit CAlphaApp(HINSTANCE hInstance);

    // Shows the Alpha dialog and returns when it is closed.
    int Run();

private:
    static INT_PTR CALLBACK AlphaDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE m_hInstance;
};
