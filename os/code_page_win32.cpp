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

bool FromCodePage(std::string_view bytes, unsigned codePage, CString& text)
{
    if (bytes.empty())
    {
        text = CString();
        return ::IsValidCodePage(codePage) != 0;
    }
    // Without MB_ERR_INVALID_CHARS a byte the code page does not define is still read: the
    // system makes U+FFFD of it (or, in some single-byte tables, the control of that value).
    const int length = static_cast<int>(bytes.size());
    const int size = ::MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    if (size <= 0)
    {
        return false;
    }
    std::u16string units(static_cast<size_t>(size), u'\0');
    if (::MultiByteToWideChar(codePage, 0, bytes.data(), length,
                              reinterpret_cast<wchar_t*>(units.data()), size) != size)
    {
        return false;
    }
    text = CString(std::move(units));
    return true;
}

} // namespace os
