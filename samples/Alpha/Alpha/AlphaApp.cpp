// AlphaApp.cpp : defines the entry point of the Alpha application.
//
#include "AlphaApp.h"
#include "resource.h"

CAlphaApp::CAlphaApp(HINSTANCE hInstance) : m_hInstance(hInstance)
{
}

int CAlphaApp::Run()
{
    return static_cast<int>(
        DialogBoxW(m_hInstance, MAKEINTRESOURCEW(IDD_ALPHA_DIALOG), nullptr, AlphaDialogProc));
}

INT_PTR CALLBACK CAlphaApp::AlphaDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM)
{
    switch (message)
    {
    case WM_INITDIALOG:
        SetDlgItemTextW(hDlg, IDC_ALPHA_STATUS, L"Alpha is ready.");
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
        {
            EndDialog(hDlg, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

int APIENTRY wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    CAlphaApp alpha(hInstance);
    return alpha.Run();
}
