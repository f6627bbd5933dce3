// Drives the system's folder chooser (the common item dialog in folder mode) in GUI tests, as a
// user would: type a folder into its name field and press Open, or press Cancel.
//
// In the test's own thread a FolderChooserDriver answers every chooser that opens while it
// lives, from inside the chooser's modal loop (a thread timer):
//
//     testing_support::FolderChooserDriver chooser;            // cancels every chooser
//     chooser.Then(testing_support::Choose(u"C:\\Work\\MyApp")); // ... but chooses in the first
//     dialog.DoModal();
//     EXPECT_EQ(chooser.Count(), 1);
//
// The free functions also work on a chooser of another process (FindFolderChooser with its id).
// Header only, so that every test program can use it without further linking.
#pragma once

#include "strings/cstring.h"

#include <windows.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support
{

namespace chooser_detail
{

inline std::wstring ClassName(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

inline BOOL CALLBACK FindBrowser(HWND window, LPARAM found)
{
    if (ClassName(window) == L"ExplorerBrowserControl")
    {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}

struct Search
{
    DWORD processId; // 0: windows of the calling thread
    HWND found;
};

} // namespace chooser_detail

// A visible dialog window that holds the chooser's folder browser.
inline bool IsFolderChooserWindow(HWND window)
{
    if (window == nullptr || !::IsWindowVisible(window) ||
        chooser_detail::ClassName(window) != L"#32770")
    {
        return false;
    }
    bool hasBrowser = false;
    ::EnumChildWindows(window, chooser_detail::FindBrowser, reinterpret_cast<LPARAM>(&hasBrowser));
    return hasBrowser;
}

namespace chooser_detail
{

inline BOOL CALLBACK Visit(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if ((search->processId == 0 || owner == search->processId) && IsFolderChooserWindow(window))
    {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace chooser_detail

// The open chooser of the calling thread (`processId` 0) or of that process, or null.
inline HWND FindFolderChooser(DWORD processId = 0)
{
    chooser_detail::Search search{processId, nullptr};
    const WNDENUMPROC visit = chooser_detail::Visit;
    if (processId == 0)
    {
        ::EnumThreadWindows(::GetCurrentThreadId(), visit, reinterpret_cast<LPARAM>(&search));
    }
    else
    {
        ::EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    }
    return search.found;
}

// The chooser's name field (the common dialogs' edt1).
inline HWND FolderChooserNameField(HWND chooser)
{
    return ::GetDlgItem(chooser, 1152);
}

// Types `folder` (a full path, or a name inside the folder the chooser shows) and presses Open.
// Posted, so that it works across processes and returns at once.
inline void ChooseFolder(HWND chooser, const CString& folder)
{
    ::SendMessageW(FolderChooserNameField(chooser), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(folder.Wide()));
    ::PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(chooser, IDOK)));
}

inline void CancelFolderChooser(HWND chooser)
{
    ::PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(chooser, IDCANCEL)));
}

using ChooserAction = std::function<void(HWND chooser)>;

inline ChooserAction Choose(const CString& folder)
{
    return [folder](HWND chooser) { ChooseFolder(chooser, folder); };
}

// Answers the choosers that the calling thread opens, one action per chooser: the queued ones
// first, then the default action (Cancel unless told otherwise). A chooser still open long after
// its action is cancelled, so that a test fails instead of hanging. One driver at a time.
class FolderChooserDriver
{
public:
    struct Record
    {
        HWND chooser = nullptr;
        HWND owner = nullptr; // the chooser's owner window, null when it has none
    };

    explicit FolderChooserDriver(ChooserAction defaultAction = CancelFolderChooser)
        : m_defaultAction(std::move(defaultAction))
    {
        s_current = this;
        m_timer = ::SetTimer(nullptr, 0, 50, Tick);
    }
    ~FolderChooserDriver()
    {
        ::KillTimer(nullptr, m_timer);
        s_current = nullptr;
    }
    FolderChooserDriver(const FolderChooserDriver&) = delete;
    FolderChooserDriver& operator=(const FolderChooserDriver&) = delete;

    FolderChooserDriver& Then(ChooserAction action)
    {
        m_queued.push_back(std::move(action));
        return *this;
    }
    FolderChooserDriver& ThenChoose(const CString& folder) { return Then(Choose(folder)); }
    FolderChooserDriver& ThenCancel() { return Then(CancelFolderChooser); }

    // How many choosers were answered, and what was seen of each.
    int Count() const { return static_cast<int>(m_records.size()); }
    const Record& operator[](int index) const { return m_records.at(static_cast<size_t>(index)); }
    // True when a chooser ignored its answer and had to be cancelled.
    bool GaveUp() const { return m_gaveUp; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        FolderChooserDriver* self = s_current;
        if (self == nullptr)
        {
            return;
        }
        HWND chooser = FindFolderChooser();
        if (chooser == nullptr)
        {
            return;
        }
        if (std::find(self->m_answered.begin(), self->m_answered.end(), chooser) ==
            self->m_answered.end())
        {
            self->m_answered.push_back(chooser);
            self->m_ticksSinceAnswer = 0;
            self->m_records.push_back({chooser, ::GetWindow(chooser, GW_OWNER)});
            ChooserAction action = self->m_defaultAction;
            if (!self->m_queued.empty())
            {
                action = std::move(self->m_queued.front());
                self->m_queued.pop_front();
            }
            if (action)
            {
                action(chooser);
            }
        }
        else if (++self->m_ticksSinceAnswer == 200)
        {
            self->m_gaveUp = true;
            CancelFolderChooser(chooser);
        }
    }

    static inline FolderChooserDriver* s_current = nullptr;
    ChooserAction m_defaultAction;
    std::deque<ChooserAction> m_queued;
    std::vector<HWND> m_answered;
    std::vector<Record> m_records;
    UINT_PTR m_timer = 0;
    int m_ticksSinceAnswer = 0;
    bool m_gaveUp = false;
};

} // namespace testing_support
