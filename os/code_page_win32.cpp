// Code pages on Windows, through the system's converters.
#include "os/os.h"

#include <string>
#include <string_view>

#include <windows.h>

namespace os
{

unsigned AnsiCodePage()
{
    return ::GetACP();
}

bool ToCodePage(const CString& text, unsigned codePage, std::string& bytes)
{
    bytes.clear();
    if (text.IsEmpty())
    {
        return ::IsValidCodePage(codePage) != 0;
    }
    const int length = text.GetLength();
    // No flags, which every code page takes; a default character or a best-fit look-alike is
    // caught below, when the bytes do not read back as the text.
    const int size =
        ::WideCharToMultiByte(codePage, 0, text.Wide(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
    {
        return false;
    }
    std::string out(static_cast<size_t>(size), '\0');
    if (::WideCharToMultiByte(codePage, 0, text.Wide(), length, out.data(), size, nullptr,
                              nullptr) != size)
    {
        return false;
    }
    const int back =
        ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, out.data(), size, nullptr, 0);
    if (back != length)
    {
        return false;
    }
    std::wstring check(static_cast<size_t>(back), L'\0');
    if (::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, out.data(), size, check.data(),
                              back) != back ||
        check != std::wstring_view(text.Wide(), static_cast<size_t>(length)))
    {
        return false;
    }
    bytes = std::move(out);
    return true;
}

} // namespace os
