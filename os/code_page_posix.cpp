// Code pages on POSIX systems, through iconv: a Windows code page number is named as iconv
// knows it.
#include "os/os.h"

#include <bit>
#include <cerrno>
#include <string>

#include <iconv.h>

namespace os
{

namespace
{

// iconv's name for a Windows code page.
std::string IconvName(unsigned codePage)
{
    if (codePage == 65001)
    {
        return "UTF-8";
    }
    if (codePage == 20127)
    {
        return "ASCII";
    }
    // The offset gives the part number: 28592 - 28590 = 2, hence ISO-8859-2.
    if (codePage >= 28591 && codePage <= 28599)
    {
        return "ISO-8859-" + std::to_string(codePage - 28590);
    }
    switch (codePage)
    {
    case 28603:
        return "ISO-8859-13";
    case 28605:
        return "ISO-8859-15";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 10000:
        return "MACINTOSH";
    case 874:
        return "WINDOWS-874";
    default:
        break;
    }
    if (codePage >= 1250 && codePage <= 1258)
    {
        return "WINDOWS-" + std::to_string(codePage);
    }
    // Other numbers are tried as they stand, so 932 becomes CP932. If iconv doesn't know the name,
    // the open fails and both conversions return false.
    return "CP" + std::to_string(codePage);
}

// Owns one iconv descriptor. Copying is deleted because two owners would close it twice.
class Converter
{
public:
    Converter(const char* to, const char* from) : m_cd(::iconv_open(to, from)) {}
    ~Converter()
    {
        if (IsOpen())
        {
            ::iconv_close(m_cd);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // iconv_open reports failure as -1, not null, so a null test would miss it.
    bool IsOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

} // namespace

unsigned AnsiCodePage()
{
    return 28591;
}

// All or nothing: `bytes` is emptied first and filled only after the whole text has converted, so
// it stays empty on every false return.
bool ToCodePage(const CString& text, unsigned codePage, std::string& bytes)
{
    bytes.clear();
    // Naming the byte order keeps iconv from writing or expecting a byte order mark, as plain
    // UTF-16 may.
    const char* const from = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
    const Converter converter(IconvName(codePage).c_str(), from);
    if (!converter.IsOpen())
    {
        return false;
    }
    // No //TRANSLIT and no //IGNORE: a character the code page cannot hold stops the conversion.
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.GetString()));
    size_t inLeft = static_cast<size_t>(text.GetLength()) * sizeof(char16_t);
    // Ten UTF-16 units are 20 bytes and start with 56 bytes of output; the 16 spare bytes leave
    // room even for an empty text.
    std::string out(inLeft * 2 + 16, '\0');
    size_t used = 0;
    // The first phase converts the text. The second passes null input, so that a stateful encoding
    // can write its closing shift sequence.
    for (bool flushing = false;;)
    {
        // Recomputed on each pass, since a resize can move the buffer.
        char* next = out.data() + used;
        size_t outLeft = out.size() - used;
        const size_t result = flushing ? ::iconv(converter.Get(), nullptr, nullptr, &next, &outLeft)
                                       : ::iconv(converter.Get(), &in, &inLeft, &next, &outLeft);
        used = out.size() - outLeft;
        if (result == static_cast<size_t>(-1))
        {
            if (errno != E2BIG)
            {
                return false;
            }
            // iconv has already advanced `in` and `inLeft` past what it converted, so the next
            // pass resumes there and appends at `used`.
            out.resize(out.size() * 2);
            continue;
        }
        if (flushing)
        {
            break;
        }
        // Irreversible conversions (a look-alike) count as failures too.
        if (result != 0)
        {
            return false;
        }
        flushing = true;
    }
    out.resize(used);
    bytes = std::move(out);
    return true;
}

// Undecodable input does not fail: each bad byte becomes U+FFFD. False means only that no
// converter opened, and `text` is then unchanged.
bool FromCodePage(std::string_view bytes, unsigned codePage, CString& text)
{
    const char* const to = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
    const Converter converter(to, IconvName(codePage).c_str());
    if (!converter.IsOpen())
    {
        return false;
    }
    std::u16string units(bytes.size() + 1, u'\0'); // a byte is at most two units here
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    size_t used = 0;
    while (inLeft > 0)
    {
        // Two bytes start with three units, so the buffer grows to ten before the first call.
        if (units.size() - used < 4)
        {
            units.resize(units.size() * 2 + 4);
        }
        char* next = reinterpret_cast<char*>(units.data() + used);
        size_t outLeft = (units.size() - used) * sizeof(char16_t);
        const size_t result = ::iconv(converter.Get(), &in, &inLeft, &next, &outLeft);
        used = units.size() - outLeft / sizeof(char16_t);
        if (result != static_cast<size_t>(-1))
        {
            break;
        }
        if (errno == E2BIG)
        {
            units.resize(units.size() * 2 + 4);
            continue;
        }
        // A byte the code page does not define, or a sequence cut off at the end.
        units[used++] = u'\uFFFD';
        // Skipping a single byte lets decoding restart at the next one. In UTF-8, the cut-off
        // sequence E2 82 therefore gives two U+FFFD.
        ++in;
        --inLeft;
    }
    units.resize(used);
    text = CString(std::move(units));
    return true;
}

} // namespace os
