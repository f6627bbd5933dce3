// A whole program on the framework's entry point, started by win_main_test. Command line:
// "<mode> <path>": mode "stop" makes InitInstance return FALSE, "loop" makes it post WM_QUIT(5)
// and return TRUE; the path joins the recent-file list. The steps it went through are left in
// its settings for the test to read.
#include "framework/framework.h"

namespace
{

class EntryApp : public CWinApp
{
public:
    BOOL InitApplication() override
    {
        m_steps += u"InitApplication ";
        return CWinApp::InitApplication();
    }

    BOOL InitInstance() override
    {
        CWinApp::InitInstance();
        m_steps += u"InitInstance ";
        AfxEnableControlContainer();
        SetRegistryKey(L"Quorvel Framework Tests");
        LoadStdProfileSettings(4);

        WNDCLASSEXW link{};
        link.cbSize = sizeof(link);
        const bool linkRegistered = ::GetClassInfoExW(m_hInstance, L"MfcLink", &link) != FALSE;
        WriteProfileString(L"Entry", L"LinkClass", linkRegistered ? L"yes" : L"no");

        const CString commandLine(m_lpCmdLine);
        const int space = commandLine.Find(u' ');
        const CString mode = space < 0 ? commandLine : commandLine.Left(space);
        if (space >= 0)
        {
            AddToRecentFileList(commandLine.Mid(space + 1).Wide());
        }
        if (mode == CString(u"loop"))
        {
            ::PostQuitMessage(5);
            return TRUE;
        }
        return FALSE;
    }

    int ExitInstance() override
    {
        m_steps += u"ExitInstance";
        WriteProfileString(L"Entry", L"Steps", m_steps.Wide());
        return CWinApp::ExitInstance() + 100;
    }

private:
    CString m_steps;
};

EntryApp theApp;

} // namespace
