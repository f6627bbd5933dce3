/*
 * Carries the command line's text to and from Windows' standard handles. Each write asks IsConsole
 * first: a console gets UTF-16 through WriteConsoleW, anything else gets bytes through WriteFile.
 * EnableColour changes the console's mode and leaves the earlier one in g_savedMode, whose
 * destructors put it back.
 */
#include "cli/console.h"

#include <algorithm>
#include <string>
#include <windows.h>

namespace console
{

namespace
{
HANDLE Handle(Stream stream)
{
    return GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so its failure marks a pipe or a file.
    // GetStdHandle can also give null or INVALID_HANDLE_VALUE.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

void WriteAllBytes(HANDLE handle, std::string_view bytes)
{
    while (!bytes.empty())
    {
        DWORD written = 0;
        // WriteFile counts in a DWORD, so the size is capped before the cast; the loop sends the
        // rest.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0)
        {
            return; // a closed pipe: nothing more can be shown
        }
        bytes.remove_prefix(written);
    }
}

void WriteWide(HANDLE handle, std::u16string_view text)
{
    while (!text.empty())
    {
        DWORD written = 0;
        // Counted in UTF-16 units, not bytes: 20000 units go as 8192, 8192 and 3616 when each call
        // takes all it is given.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size(), 8192));
        if (!WriteConsoleW(handle, text.data(), chunk, &written, nullptr) || written == 0)
        {
            return;
        }
        text.remove_prefix(written);
    }
}
} // namespace

bool IsTerminal(Stream stream)
{
    return IsConsole(Handle(stream));
}

bool InputIsTerminal()
{
    return IsConsole(GetStdHandle(STD_INPUT_HANDLE));
}

namespace
{
// The console's mode as the program found it, given back when the program ends.
class SavedConsoleMode
{
public:
    SavedConsoleMode() = default;
    SavedConsoleMode(const SavedConsoleMode&) = delete;
    SavedConsoleMode& operator=(const SavedConsoleMode&) = delete;
    // Runs for the static objects below at a normal end of the program; a process that is killed
    // skips it.
    ~SavedConsoleMode()
    {
        if (m_saved)
        {
            SetConsoleMode(m_handle, m_mode);
        }
    }

    void Save(HANDLE handle, DWORD mode)
    {
        // The first mode saved stays, so a later call cannot replace it with one the program set
        // itself.
        if (!m_saved)
        {
            m_handle = handle;
            m_mode = mode;
            m_saved = true;
        }
    }

private:
    HANDLE m_handle = nullptr;
    DWORD m_mode = 0;
    bool m_saved = false;
};

// One slot for standard output and one for standard error. When both go to the same console, the
// second EnableColour finds the bit already set and saves nothing.
SavedConsoleMode g_savedMode[2];

constexpr DWORD kVirtualTerminalProcessing = 0x0004; // ENABLE_VIRTUAL_TERMINAL_PROCESSING
} // namespace

bool EnableColour(Stream stream)
{
    const HANDLE handle = Handle(stream);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
    {
        return true; // a pipe or a file takes the escapes as they are
    }
    if ((mode & kVirtualTerminalProcessing) != 0)
    {
        return true;
    }
    // Consoles before Windows 10 refuse the mode; one that takes it but does not keep it has
    // none either.
    DWORD now = 0;
    if (!SetConsoleMode(handle, mode | kVirtualTerminalProcessing) ||
        !GetConsoleMode(handle, &now) || (now & kVirtualTerminalProcessing) == 0)
    {
        // Put back here because nothing has been saved yet for a destructor to restore.
        SetConsoleMode(handle, mode);
        return false;
    }
    g_savedMode[stream == Stream::Out ? 0 : 1].Save(handle, mode);
    return true;
}

int Columns(Stream stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(Handle(stream), &info))
    {
        return 0;
    }
    // Both edges belong to the window, hence the 1: Left 0 and Right 119 make 120 columns.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

void Write(Stream stream, const CString& text)
{
    const HANDLE handle = Handle(stream);
    if (IsConsole(handle))
    {
        WriteWide(handle, text.View());
    }
    else
    {
        WriteAllBytes(handle, text.ToUtf8());
    }
}

void WriteBytes(Stream stream, std::string_view bytes)
{
    const HANDLE handle = Handle(stream);
    if (IsConsole(handle))
    {
        // The converted text is a temporary that lives until the call returns, so the view into it
        // stays valid.
        WriteWide(handle, CString::FromUtf8(bytes).View());
    }
    else
    {
        WriteAllBytes(handle, bytes);
    }
}

bool ReadLine(CString& line)
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::u16string text;
    for (;;)
    {
        wchar_t ch = 0;
        DWORD count = 0;
        // ReadConsoleW fails on redirected input, which therefore reads as the end of the input.
        if (!ReadConsoleW(input, &ch, 1, &count, nullptr) || count == 0)
        {
            if (text.empty())
            {
                return false;
            }
            break;
        }
        if (ch == L'\n')
        {
            break;
        }
        if (ch == 26 && text.empty()) // Ctrl+Z: the end of the input
        {
            return false;
        }
        text += static_cast<char16_t>(ch);
    }
    if (!text.empty() && text.back() == u'\r')
    {
        text.pop_back();
    }
    line = CString(text);
    return true;
}

} // namespace console
