// Drives Quorvel.exe of this build from outside, as a user would: starts it as a child process in
// the test prefix, finds its windows, reads their texts, presses their buttons, and ends it by
// force as Task Manager's "End Process" does. Shared by the test programs that start the real
// program (the target defines QUORVEL_EXE_RELATIVE, the program's path from the test's folder).
// Header only.
#pragma once

#include "res/resource.h"
#include "strings/cstring.h"
#include "tests/support/folder_chooser_driver.h"
#include "tests/support/message_box_hook.h"
#include "tests/support/temp_folder.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Readable CString values in test failures.
inline void PrintTo(const CString& text, std::ostream* out)
{
    *out << '"' << text.ToUtf8() << '"';
}

namespace program_driver
{

inline const CString kRecentKey = u"Software\\Quorvel Dialog Demo\\Quorvel\\Recent File List";
inline const wchar_t* const kRecentValues[] = {L"File1", L"File2", L"File3", L"File4"};

inline std::optional<CString> ReadRecent(const wchar_t* name)
{
    wchar_t buffer[1024] = {};
    DWORD size = sizeof(buffer);
    if (::RegGetValueW(HKEY_CURRENT_USER, kRecentKey.Wide(), name, RRF_RT_REG_SZ, nullptr, buffer,
                       &size) != ERROR_SUCCESS)
    {
        return std::nullopt;
    }
    return CString(buffer);
}

inline void WriteRecent(const wchar_t* name, const std::optional<CString>& value)
{
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kRecentKey.Wide(), 0, nullptr, 0, KEY_SET_VALUE,
                          nullptr, &key, nullptr) != ERROR_SUCCESS)
    {
        return;
    }
    if (value)
    {
        ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->Wide()),
                         static_cast<DWORD>((value->GetLength() + 1) * sizeof(wchar_t)));
    }
    else
    {
        ::RegDeleteValueW(key, name);
    }
    ::RegCloseKey(key);
}

// The program's real settings in this prefix (which `make run` shares): emptied for the test
// and put back afterwards, so that nobody's recent folders are lost.
class RecentListBackup
{
public:
    RecentListBackup()
    {
        for (const wchar_t* name : kRecentValues)
        {
            m_saved.push_back(ReadRecent(name));
            WriteRecent(name, std::nullopt);
        }
    }
    ~RecentListBackup()
    {
        for (size_t i = 0; i < m_saved.size(); ++i)
        {
            WriteRecent(kRecentValues[i], m_saved[i]);
        }
    }
    RecentListBackup(const RecentListBackup&) = delete;
    RecentListBackup& operator=(const RecentListBackup&) = delete;

private:
    std::vector<std::optional<CString>> m_saved;
};

// Quorvel.exe of this build, beside the test programs' folders.
inline CString ProgramPath()
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::filesystem::path path = std::filesystem::path(self).parent_path() / QUORVEL_EXE_RELATIVE;
    return testing_support::ToCString(std::filesystem::weakly_canonical(path));
}

// Waits, a bounded time, until `ready` holds.
inline bool WaitFor(const std::function<bool()>& ready,
                    std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
        if (ready())
        {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ready();
}

namespace detail
{

struct WindowSearch
{
    DWORD processId;
    const std::function<bool(HWND)>* match;
    HWND found;
};

inline BOOL CALLBACK VisitWindow(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && ::IsWindowVisible(window) && (*search->match)(window))
    {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace detail

// A run of Quorvel.exe; ended by force if the test leaves it running.
class Program
{
public:
    // `arguments`: command-line arguments, which the program ignores.
    explicit Program(const CString& arguments = CString())
    {
        const CString path = ProgramPath();
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        std::wstring commandLine = L"\"" + std::wstring(path.Wide()) + L"\"";
        if (!arguments.IsEmpty())
        {
            commandLine += L" " + std::wstring(arguments.Wide());
        }
        m_started = ::CreateProcessW(path.Wide(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                     nullptr, nullptr, &startup, &m_process) != FALSE;
        if (m_started)
        {
            ::CloseHandle(m_process.hThread);
        }
    }
    ~Program()
    {
        if (!m_started)
        {
            return;
        }
        if (::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT)
        {
            Kill();
        }
        ::CloseHandle(m_process.hProcess);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return m_started; }
    DWORD Id() const { return m_process.dwProcessId; }
    bool WaitForExit(DWORD milliseconds = 30000) const
    {
        return ::WaitForSingleObject(m_process.hProcess, milliseconds) == WAIT_OBJECT_0;
    }

    // Ends the program at once, as Task Manager's "End Process" does: no code of it runs any
    // more, nothing of it is cleaned up. True once it is gone.
    bool Kill() const
    {
        ::TerminateProcess(m_process.hProcess, 1);
        return WaitForExit(10000);
    }

    // Stops every thread of the program where it stands (Pause) or lets them go on (Resume), so
    // that a test can look at the files in one state of the run and end it in that very state.
    void Pause()
    {
        // A thread started while the list is read is found on the next reading.
        for (bool more = true; more;)
        {
            more = false;
            HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
            if (snapshot == INVALID_HANDLE_VALUE)
            {
                return;
            }
            THREADENTRY32 entry{};
            entry.dwSize = sizeof(entry);
            for (BOOL found = ::Thread32First(snapshot, &entry); found;
                 found = ::Thread32Next(snapshot, &entry))
            {
                if (entry.th32OwnerProcessID != Id() || m_paused.count(entry.th32ThreadID) != 0)
                {
                    continue;
                }
                HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
                if (thread != nullptr && ::SuspendThread(thread) != static_cast<DWORD>(-1))
                {
                    m_paused.insert(entry.th32ThreadID);
                    more = true;
                }
                if (thread != nullptr)
                {
                    ::CloseHandle(thread);
                }
            }
            ::CloseHandle(snapshot);
        }
    }
    void Resume()
    {
        for (DWORD id : m_paused)
        {
            if (HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, id))
            {
                ::ResumeThread(thread);
                ::CloseHandle(thread);
            }
        }
        m_paused.clear();
    }

    // A visible top-level window of the program that satisfies `match`, or null.
    HWND FindWindow(const std::function<bool(HWND)>& match) const
    {
        detail::WindowSearch search{Id(), &match, nullptr};
        ::EnumWindows(detail::VisitWindow, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    HWND WaitForWindow(const std::function<bool(HWND)>& match,
                       std::chrono::seconds limit = std::chrono::seconds(60)) const
    {
        HWND found = nullptr;
        WaitFor([&] { return (found = FindWindow(match)) != nullptr; }, limit);
        return found;
    }

    HWND WaitForChooser() const
    {
        HWND found = nullptr;
        WaitFor([&] { return (found = testing_support::FindFolderChooser(Id())) != nullptr; });
        return found;
    }

    // The main dialog, once no chooser is open above it.
    HWND WaitForMainDialog() const
    {
        return WaitForWindow([](HWND window) {
            return ::GetDlgItem(window, IDC_OLD_NAME) != nullptr &&
                   ::GetDlgItem(window, IDC_EXTENSIONS) != nullptr && ::IsWindowEnabled(window);
        });
    }

    HWND WaitForMessageBox(const CString& caption,
                           std::chrono::seconds limit = std::chrono::seconds(60)) const
    {
        return WaitForWindow(
            [&](HWND window) {
                return testing_support::IsMessageBoxWindow(window) && Text(window) == caption;
            },
            limit);
    }

    // Asked of the window itself: GetWindowText on another process's window only reads the
    // caption the system keeps, which an edit control does not update.
    static CString Text(HWND window)
    {
        wchar_t buffer[2048] = {};
        DWORD_PTR copied = 0;
        ::SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer),
                              SMTO_ABORTIFHUNG, 10000, &copied);
        return CString(buffer);
    }
    static CString ControlText(HWND dialog, int id) { return Text(::GetDlgItem(dialog, id)); }

private:
    PROCESS_INFORMATION m_process{};
    bool m_started = false;
    std::set<DWORD> m_paused;
};

// Presses a button of a window of the program; posted, since the press may open a modal box.
inline void Press(HWND window, int id)
{
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(window, id)));
}

// The window that has the focus in the thread of `window`, which may be another process's.
inline HWND FocusOf(HWND window)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info))
    {
        return nullptr;
    }
    return info.hwndFocus;
}

// The program's run window: the counts, the folder and Cancel.
inline bool IsProgressWindow(HWND window)
{
    return ::GetDlgItem(window, IDC_PROGRESS_COUNTS) != nullptr &&
           ::GetDlgItem(window, IDCANCEL) != nullptr;
}

// Asks the window and waits at most a second for its answer: false when it does not answer.
inline bool Answers(HWND window)
{
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0;
}

// The program started on `folder` and the new text typed, its main dialog ready.
inline HWND OpenOn(const Program& program, const CString& folder, const wchar_t* newText)
{
    HWND chooser = program.WaitForChooser();
    if (chooser == nullptr)
    {
        return nullptr;
    }
    testing_support::ChooseFolder(chooser, folder);
    HWND dialog = program.WaitForMainDialog();
    if (dialog != nullptr)
    {
        ::SendMessageW(::GetDlgItem(dialog, IDC_NEW_NAME), WM_SETTEXT, 0,
                       reinterpret_cast<LPARAM>(newText));
    }
    return dialog;
}

// A name a rewrite's temporary file takes (uText.tmp, uText1.tmp, ...), in any letter case.
inline bool IsTemporaryName(const std::filesystem::path& path)
{
    std::string lower = path.filename().string();
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.starts_with("utext") && lower.ends_with(".tmp");
}

// Every entry below `root` whose name holds `text`, or that is a temporary file of a rewrite.
inline std::vector<std::string> EntriesNaming(const std::filesystem::path& root,
                                              const std::string& text)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    {
        if (entry.path().filename().string().find(text) != std::string::npos ||
            IsTemporaryName(entry.path()))
        {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

// The source a project of LargeProject holds under `name` (Big, or its new name).
inline std::string LargeProjectSource(const std::string& name, int i)
{
    return "// " + name + " part\r\n#include \"" + name + ".h\"\r\nint " + name +
           std::to_string(i) + " = 1;\r\n";
}

// A project of many folders of many small sources, long enough to run for a while under Wine:
// work\<name>\<name>Part<f>\<name><i>.cpp (`name`: Big, or the new name for the tree a rename
// of it ends at).
inline std::filesystem::path LargeProject(const std::filesystem::path& work, int folders, int files,
                                          const std::string& name = "Big")
{
    const std::filesystem::path project = work / name;
    for (int f = 0; f < folders; ++f)
    {
        const std::filesystem::path folder = project / (name + "Part" + std::to_string(f));
        for (int i = 0; i < files; ++i)
        {
            testing_support::WriteFileBytes(folder / (name + std::to_string(i) + ".cpp"),
                                            LargeProjectSource(name, i));
        }
    }
    return project;
}

} // namespace program_driver
