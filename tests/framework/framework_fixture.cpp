/*
 * Records what a test window is sent, drains the thread's message queue, and reads, writes and
 * deletes values under the current user's registry key. The window procedure adds to a map keyed
 * by window handle, and ProbeRecords copies from it. The map has no lock, so the windows and their
 * readers belong on one thread.
 */
#include "framework_fixture.h"

#include "framework_test_resources.h"

#include <map>

namespace testing_support
{

namespace
{

std::map<HWND, std::vector<std::string>>& ProbeData()
{
    static std::map<HWND, std::vector<std::string>> data;
    return data;
}

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == 0x037C)
    {
        const auto* bytes = reinterpret_cast<const char*>(lParam);
        // wParam is the byte count and lParam the address. The bytes are copied because the
        // sender's buffer need only last for the call, and zeros inside the data are kept.
        ProbeData()[window].emplace_back(bytes, bytes + wParam);
        return TRUE;
    }
    if (message == WM_NCDESTROY)
    {
        // Windows can reuse a handle value, so a later window must not inherit these records. They
        // can therefore be read only while the window exists.
        ProbeData().erase(window);
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

void RegisterInitProbeClass()
{
    // The initialiser of a function-local static runs once, so repeated calls never try to
    // register the same name again, which would fail.
    static const bool registered = [] {
        WNDCLASSEXW type{};
        type.cbSize = sizeof(type);
        type.style = CS_GLOBALCLASS;
        type.lpfnWndProc = &ProbeProc;
        type.hInstance = ::GetModuleHandleW(nullptr);
        type.lpszClassName = L"" FW_PROBE_CLASS;
        return ::RegisterClassExW(&type) != 0;
    }();
    (void)registered;
}

std::vector<std::string> ProbeRecords(HWND probe)
{
    auto& data = ProbeData();
    auto it = data.find(probe);
    return it == data.end() ? std::vector<std::string>{} : it->second;
}

void PumpMessages()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

std::optional<CString> ReadRegistryString(const CString& subkey, const CString& name)
{
    DWORD bytes = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, subkey.Wide(), name.Wide(), RRF_RT_REG_SZ, nullptr,
                       nullptr, &bytes) != ERROR_SUCCESS)
    {
        return std::nullopt;
    }
    // The reported size counts the terminating zero. "abc" gives 8 bytes, so the buffer has 5
    // elements, one to spare.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1);
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (::RegGetValueW(HKEY_CURRENT_USER, subkey.Wide(), name.Wide(), RRF_RT_REG_SZ, nullptr,
                       buffer.data(), &size) != ERROR_SUCCESS)
    {
        return std::nullopt;
    }
    return CString(buffer.data());
}

void WriteRegistryString(const CString& subkey, const CString& name, const CString& value)
{
    ::RegSetKeyValueW(HKEY_CURRENT_USER, subkey.Wide(), name.Wide(), REG_SZ, value.Wide(),
                      static_cast<DWORD>((value.GetLength() + 1) * sizeof(wchar_t)));
}

void DeleteRegistryTree(const CString& subkey)
{
    ::RegDeleteTreeW(HKEY_CURRENT_USER, subkey.Wide());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, subkey.Wide());
}

} // namespace testing_support

void PrintTo(const CString& text, std::ostream* out)
{
    *out << '"' << text.ToUtf8() << '"';
}
