/*
 * Starts, runs and ends the program around one global pointer to the current application object,
 * which the constructor sets and the free functions read. AfxWinMain passes on the start-up
 * values, calls InitApplication and InitInstance, then Run, whose message loop ends in
 * ExitInstance, where the recent-file list is saved. Settings are strings under HKEY_CURRENT_USER
 * and stay off until SetRegistryKey gives a key, so call it before LoadStdProfileSettings or the
 * list starts empty. Menu commands arrive through the message map and work on the main window or
 * the list, either of which may be absent.
 */
#include "framework/win_app.h"

#include "framework/cmd_ui.h"
#include "framework/link_control.h"
#include "framework/wnd.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace
{

CWinApp* g_app = nullptr;

// The executable's file name without its folder and extension.
CString ExecutableName()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    // GetModuleFileNameW returns the buffer's full size when the path was cut off, so only a
    // smaller length proves that the path is whole; otherwise the buffer doubles and the call is
    // repeated.
    for (;;)
    {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
        {
            return CString();
        }
        if (length < buffer.size())
        {
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    CString path(buffer.data());
    const int slash = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
    CString name = path.Mid(slash + 1);
    const int dot = name.ReverseFind(u'.');
    // Only a dot after the first character starts an extension: "demo.v2.exe" gives "demo.v2", and
    // ".demo" stays whole.
    return dot > 0 ? name.Left(dot) : name;
}

// Closes a registry key on scope exit.
class RegistryKey
{
public:
    RegistryKey() = default;
    ~RegistryKey()
    {
        if (m_key != nullptr)
        {
            ::RegCloseKey(m_key);
        }
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    HKEY* Receive() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

} // namespace

CWinApp::CWinApp(LPCWSTR appName)
{
    m_appName = appName != nullptr ? CString(appName) : ExecutableName();
    // Points into m_appName, so that string must keep its text as long as this pointer is used.
    m_pszAppName = m_appName.Wide();
    m_hInstance = ::GetModuleHandleW(nullptr);
    g_app = this;
}

CWinApp::~CWinApp()
{
    // A later object may have taken over as the current one; its pointer must stay.
    if (g_app == this)
    {
        g_app = nullptr;
    }
}

const MessageMap* CWinApp::GetThisMessageMap()
{
    using T = CWinApp;
    // The range and the update entry share ID_FILE_MRU_FILE1 without clashing, because they carry
    // different codes.
    static constexpr MessageMapEntry entries[] = {
        MapCommand<ID_APP_EXIT, &T::OnAppExit>(),
        MapCommandRange<ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, &T::OnOpenRecentFile>(),
        MapUpdateCommand<ID_FILE_MRU_FILE1, &T::OnUpdateRecentFileMenu>(),
        MapCommand<ID_HELP, &T::OnHelp>(),
    };
    static constexpr MessageMap map{&CCmdTarget::GetThisMessageMap, entries};
    return &map;
}

void CWinApp::SetStartupParameters(HINSTANCE instance, LPWSTR commandLine, int show)
{
    if (instance != nullptr)
    {
        m_hInstance = instance;
    }
    m_lpCmdLine = commandLine;
    m_nCmdShow = show;
}

BOOL CWinApp::InitApplication()
{
    return TRUE;
}

BOOL CWinApp::InitInstance()
{
    // Static, so repeated calls register the class once; a failed attempt leaves it false and the
    // next call tries again.
    static bool linkClassRegistered = false;
    if (!linkClassRegistered)
    {
        linkClassRegistered = RegisterLinkControlClass(m_hInstance);
    }
    return TRUE;
}

int CWinApp::ExitInstance()
{
    if (m_pRecentFileList)
    {
        m_pRecentFileList->WriteList();
    }
    return m_exitCode;
}

int CWinApp::Run()
{
    MSG message;
    for (;;)
    {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0)
        {
            m_exitCode = static_cast<int>(message.wParam);
            break;
        }
        // An error from GetMessageW ends the loop too, with m_exitCode left at its former value.
        if (got == -1)
        {
            break;
        }
        // Asked again for each message, since the main window can appear, change or go while the
        // loop runs.
        CWnd* main = GetMainWnd();
        if (main != nullptr && main->GetSafeHwnd() != nullptr &&
            ::IsDialogMessageW(main->GetSafeHwnd(), &message))
        {
            // IsDialogMessageW has already translated and dispatched the message; going on would
            // deliver it twice.
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return ExitInstance();
}

void CWinApp::SetRegistryKey(LPCWSTR key)
{
    m_registryKey = CString(key);
    m_pszRegistryKey = m_registryKey.IsEmpty() ? nullptr : m_registryKey.Wide();
}

void CWinApp::LoadStdProfileSettings(UINT maxEntries)
{
    if (maxEntries == 0)
    {
        m_pRecentFileList.reset();
        return;
    }
    m_pRecentFileList = std::make_unique<CRecentFileList>(static_cast<int>(maxEntries));
    m_pRecentFileList->ReadList();
}

CString CWinApp::SectionKey(LPCWSTR section) const
{
    // For key "Tools", name "Demo" and section "Window" this gives Software\Tools\Demo\Window.
    CString key = CString(u"Software\\") + m_registryKey + u"\\" + CString(m_pszAppName);
    if (section != nullptr)
    {
        key += CString(u"\\") + CString(section);
    }
    return key;
}

CString CWinApp::GetProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue)
{
    const CString fallback(defaultValue);
    if (m_pszRegistryKey == nullptr || section == nullptr || entry == nullptr)
    {
        return fallback;
    }
    const CString key = SectionKey(section);
    // The value may change between the two calls; try again then.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        DWORD bytes = 0;
        if (::RegGetValueW(HKEY_CURRENT_USER, key.Wide(), entry, RRF_RT_REG_SZ, nullptr, nullptr,
                           &bytes) != ERROR_SUCCESS)
        {
            return fallback;
        }
        // `bytes` counts the terminating null, and one element is added to spare. A ten-character
        // text gives 22 bytes, 12 elements and a `size` of 24.
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1);
        DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, key.Wide(), entry, RRF_RT_REG_SZ,
                                              nullptr, buffer.data(), &size);
        if (status == ERROR_SUCCESS)
        {
            return CString(buffer.data());
        }
        // ERROR_MORE_DATA means that the value grew after it was measured, so measure again; after
        // four such rounds the default is returned.
        if (status != ERROR_MORE_DATA)
        {
            return fallback;
        }
    }
    return fallback;
}

BOOL CWinApp::WriteProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR value)
{
    // A null section must stop here: SectionKey would return the application's own key, and a null
    // entry would then delete all its settings.
    if (m_pszRegistryKey == nullptr || section == nullptr)
    {
        return FALSE;
    }
    const CString key = SectionKey(section);
    if (entry == nullptr)
    {
        // RegDeleteTreeW empties the key; RegDeleteKeyW then removes the key itself.
        LSTATUS status = ::RegDeleteTreeW(HKEY_CURRENT_USER, key.Wide());
        if (status == ERROR_FILE_NOT_FOUND)
        {
            return TRUE;
        }
        if (status != ERROR_SUCCESS)
        {
            return FALSE;
        }
        status = ::RegDeleteKeyW(HKEY_CURRENT_USER, key.Wide());
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    if (value == nullptr)
    {
        // Opened, not created, so that removing a value does not leave a new empty section behind.
        RegistryKey opened;
        const LSTATUS status =
            ::RegOpenKeyExW(HKEY_CURRENT_USER, key.Wide(), 0, KEY_SET_VALUE, opened.Receive());
        if (status == ERROR_FILE_NOT_FOUND)
        {
            return TRUE; // nothing to remove
        }
        if (status != ERROR_SUCCESS)
        {
            return FALSE;
        }
        const LSTATUS removed = ::RegDeleteValueW(opened.Get(), entry);
        return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND;
    }
    RegistryKey created;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, key.Wide(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_SET_VALUE, nullptr, created.Receive(), nullptr) != ERROR_SUCCESS)
    {
        return FALSE;
    }
    const CString text(value);
    // REG_SZ data includes the terminating null: "abc" is stored as 4 characters, 8 bytes.
    const DWORD bytes = static_cast<DWORD>((text.GetLength() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(created.Get(), entry, 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(text.Wide()), bytes) == ERROR_SUCCESS;
}

void CWinApp::AddToRecentFileList(LPCWSTR path)
{
    if (m_pRecentFileList)
    {
        m_pRecentFileList->Add(path);
    }
}

CDocument* CWinApp::OpenDocumentFile(LPCWSTR)
{
    return nullptr;
}

void CWinApp::OnAppExit()
{
    if (CWnd* main = GetMainWnd(); main != nullptr && main->GetSafeHwnd() != nullptr)
    {
        // Sent, not posted, so the window has dealt with the request when this returns; it may
        // decline to close.
        main->SendMessage(WM_CLOSE);
    }
}

void CWinApp::OnOpenRecentFile(UINT nID)
{
    if (!m_pRecentFileList)
    {
        return;
    }
    const int index = static_cast<int>(nID - ID_FILE_MRU_FILE1);
    // A copy: opening may change the list.
    const CString path = (*m_pRecentFileList)[index];
    // Also covers ids beyond the capacity: with 4 places the sixth command gives index 5, for
    // which the list returns an empty text.
    if (path.IsEmpty())
    {
        return;
    }
    // The list is tested again because an override of OpenDocumentFile may have replaced or
    // dropped it.
    if (OpenDocumentFile(path.Wide()) == nullptr && m_pRecentFileList)
    {
        // The entry could not be opened: drop it, wherever it is now.
        for (int i = 0; i < m_pRecentFileList->GetSize(); ++i)
        {
            if ((*m_pRecentFileList)[i] == path)
            {
                m_pRecentFileList->Remove(i);
                break;
            }
        }
    }
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    if (pCmdUI == nullptr)
    {
        return;
    }
    if (m_pRecentFileList)
    {
        m_pRecentFileList->UpdateMenu(pCmdUI);
    }
    else
    {
        pCmdUI->Enable(FALSE);
    }
}

void CWinApp::OnHelp()
{
    AfxMessageBox(L"No help is available for this program.", MB_OK | MB_ICONINFORMATION);
}

CWinApp* AfxGetApp()
{
    return g_app;
}

LPCWSTR AfxGetAppName()
{
    return g_app != nullptr && g_app->m_pszAppName != nullptr ? g_app->m_pszAppName : L"";
}

CWnd* AfxGetMainWnd()
{
    return g_app != nullptr ? g_app->GetMainWnd() : nullptr;
}

HINSTANCE AfxGetInstanceHandle()
{
    return g_app != nullptr ? g_app->m_hInstance : ::GetModuleHandleW(nullptr);
}

HINSTANCE AfxGetResourceHandle()
{
    return AfxGetInstanceHandle();
}

HINSTANCE AfxFindResourceHandle(LPCWSTR, LPCWSTR)
{
    // One resource module: the executable.
    return AfxGetResourceHandle();
}

void AfxEnableControlContainer(void*) {}

CString AfxLoadString(UINT id)
{
    const wchar_t* text = nullptr;
    // With a zero buffer size the call gives a read-only pointer into the resource itself.
    const int length =
        ::LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || text == nullptr)
    {
        return CString();
    }
    // The text inside the resource need not end in a null, so its length must go along.
    return CString(reinterpret_cast<const char16_t*>(text), length);
}

HWND AfxGetSafeOwner(CWnd* window)
{
    if (window == nullptr)
    {
        window = AfxGetMainWnd();
    }
    HWND owner = window != nullptr ? window->GetSafeHwnd() : nullptr;
    if (owner == nullptr || !::IsWindow(owner))
    {
        return nullptr;
    }
    // A child window cannot own another, so go up to its top-level window. If that has a dialog
    // open, the last active popup is normally that dialog, and the new window appears above it.
    owner = ::GetAncestor(owner, GA_ROOT);
    HWND popup = ::GetLastActivePopup(owner);
    return popup != nullptr ? popup : owner;
}

int AfxMessageBox(LPCWSTR text, UINT type, UINT)
{
    return ::MessageBoxW(AfxGetSafeOwner(nullptr), text ? text : L"", AfxGetAppName(), type);
}

int AfxMessageBox(const CString& text, UINT type, UINT helpId)
{
    return AfxMessageBox(text.Wide(), type, helpId);
}

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int show)
{
    // The application object must exist already, usually as a global constructed before the entry
    // routine runs.
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
    {
        return -1;
    }
    try
    {
        app->SetStartupParameters(instance, commandLine, show);
        if (!app->InitApplication())
        {
            return app->ExitInstance();
        }
        if (!app->InitInstance())
        {
            return app->ExitInstance();
        }
        return app->Run();
    }
    catch (const std::exception& error)
    {
        AfxReportUnexpectedError(error.what());
    }
    catch (...)
    {
        AfxReportUnexpectedError(nullptr);
    }
    // Still save what the exit step saves.
    try
    {
        // Reached from a failure at any stage, even in InitInstance or ExitInstance itself, so
        // overrides must cope with incomplete set-up and a second call. The result stays -1.
        app->ExitInstance();
    }
    catch (...)
    {
    }
    return -1;
}
