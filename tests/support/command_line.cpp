/*
 * Turns the build's path for a program into one that Windows accepts, leaving it as it is
 * elsewhere, and quotes single arguments for Windows command lines.
 */
#include "command_line.h"

namespace testing_support
{

std::filesystem::path BuiltProgram(std::string path)
{
#if defined(_WIN32)
    if (!path.empty() && path[0] == '/')
    {
        path = "Z:" + path;
    }
    for (char& ch : path)
    {
        if (ch == '/')
        {
            ch = '\\';
        }
    }
#endif
    return std::filesystem::u8path(path);
}

#if defined(_WIN32)

std::wstring QuotedArgument(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
    {
        return arg;
    }
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t ch : arg)
    {
        if (ch == L'\\')
        {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote: one backslash and a quote become three
        // backslashes and the quote.
        out.append(ch == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += ch;
    }
    // Doubled, or the last would escape the closing quote.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

#endif

} // namespace testing_support
