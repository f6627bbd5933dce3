/*
 * Encodes a run's old and new texts as UTF-8, as the run's code page and as UTF-16 units, and
 * records where that fails. The constructor does all of it: the plain conversions come first, then
 * the case forms, which ByteCaseForms gets by encoding the results of UnitCaseForms. Later calls
 * only read what was stored. UsableCodePage tests the property ToCodePage relies on, that ASCII
 * characters keep their byte values.
 */
#include "engine/text/content_texts.h"

#include "os/os.h"

namespace
{

bool IsAscii(const CString& text)
{
    for (const char16_t unit : text.View())
    {
        if (unit >= 0x80)
        {
            return false;
        }
    }
    // An empty text also ends here and counts as ASCII.
    return true;
}

// The UTF-8 form; false for a text with a lone surrogate, which has none.
bool ToUtf8(const CString& text, std::string& bytes)
{
    const std::u16string_view units = text.View();
    for (size_t i = 0; i < units.size(); ++i)
    {
        const char16_t unit = units[i];
        // A high surrogate followed by a low one is one character, so both units are passed over.
        // A surrogate anywhere else ends the check before `bytes` is touched: D83D DE00 passes,
        // DE00 D83D fails at its first unit.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF)
        {
            ++i;
        }
        else if (unit >= 0xD800 && unit <= 0xDFFF)
        {
            return false;
        }
    }
    bytes = text.ToUtf8();
    return true;
}

// The code page's form; plain ASCII is its own, in every code page the run may use.
bool ToCodePage(const CString& text, bool ascii, unsigned codePage, std::string& bytes)
{
    // Latin-1 writes a unit below 0x80 as the byte of the same value, so ASCII text can do without
    // the system's converter.
    if (ascii)
    {
        return text.ToLatin1(bytes);
    }
    return os::ToCodePage(text, codePage, bytes);
}

// The case forms in a byte encoding. The old text's marks go by character, each encoded alone
// (`encode` is the encoding's); where that does not add up to the old text's own bytes they are
// left out, and case is then told by A to Z alone.
template <class Encode>
bool ByteCaseForms(const CString& oldText, const CString& newText, const std::string& oldBytes,
                   Encode encode, CaseForms<char>& forms)
{
    const CaseForms<char16_t> units = UnitCaseForms(oldText, newText);
    const std::u16string_view old = oldText.View();
    std::string marks;
    bool whole = true;
    for (size_t i = 0; i < old.size() && whole; ++i)
    {
        // A surrogate pair is encoded as one piece, since ToUtf8 refuses either half alone.
        const size_t length = i + 1 < old.size() && old[i] >= 0xD800 && old[i] <= 0xDBFF ? 2 : 1;
        std::string bytes;
        whole = encode(CString(std::u16string(old.substr(i, length))), bytes) && !bytes.empty();
        if (whole)
        {
            // The mark goes on the character's first byte and zeros on the rest, which keeps marks
            // and bytes aligned: É gets 'C' in code page 1252, but 'C' and a zero in UTF-8.
            marks += units.oldCases[i];
            marks.append(bytes.size() - 1, '\0');
        }
        i += length - 1;
    }
    if (whole && marks.size() == oldBytes.size())
    {
        forms.oldCases = std::move(marks);
    }
    // The chain stops at the first form that cannot be encoded and leaves the later ones empty, so
    // the forms are complete only when this is true.
    return encode(CString(units.capitals), forms.capitals) &&
           encode(CString(units.small), forms.small) &&
           encode(CString(units.capitalized), forms.capitalized);
}

} // namespace

ContentTexts::ContentTexts(const CString& oldText, const CString& newText, unsigned codePage)
    : m_oldText(oldText), m_newText(newText),
      m_codePageNumber(codePage != 0 ? codePage : os::AnsiCodePage()), m_oldAscii(IsAscii(oldText)),
      m_newAscii(IsAscii(newText))
{
    m_utf8.oldOccurs = ToUtf8(oldText, m_utf8.oldText);
    m_utf8.newWritable = ToUtf8(newText, m_utf8.newText);
    m_codePage.oldOccurs = ToCodePage(oldText, m_oldAscii, m_codePageNumber, m_codePage.oldText);
    m_codePage.newWritable = ToCodePage(newText, m_newAscii, m_codePageNumber, m_codePage.newText);
    // A CString already consists of UTF-16 units, so these need no conversion that could fail,
    // even with a lone surrogate.
    m_units.oldOccurs = true;
    m_units.newWritable = true;
    m_units.oldText = oldText.Str();
    m_units.newText = newText.Str();
    m_units.forms = UnitCaseForms(oldText, newText);
    m_units.formsWritable = true;
    // Where the old text cannot occur there is nothing to restyle: the forms are skipped and
    // formsWritable keeps its default of false.
    if (m_utf8.oldOccurs)
    {
        m_utf8.formsWritable =
            ByteCaseForms(oldText, newText, m_utf8.oldText, ToUtf8, m_utf8.forms);
    }
    if (m_codePage.oldOccurs)
    {
        const unsigned number = m_codePageNumber;
        m_codePage.formsWritable = ByteCaseForms(
            oldText, newText, m_codePage.oldText,
            [number](const CString& text, std::string& bytes) {
                // ASCII is judged again for each piece, because a single character of a non-ASCII
                // text may itself be ASCII.
                return ToCodePage(text, IsAscii(text), number, bytes);
            },
            m_codePage.forms);
    }
}

CString ContentTexts::NotWritableReason(TextEncoding encoding) const
{
    const CString where = encoding == TextEncoding::SingleByte ? CodePageName(m_codePageNumber)
                                                               : EncodingName(encoding);
    return u"the new text cannot be written in " + where;
}

bool UsableCodePage(unsigned codePage)
{
    std::u16string ascii;
    for (char16_t unit = 1; unit < 0x80; ++unit)
    {
        ascii += unit;
    }
    std::string bytes;
    // The length test must come before the loop below, which indexes `bytes` by positions in
    // `ascii`.
    if (!os::ToCodePage(CString(ascii), codePage, bytes) || bytes.size() != ascii.size())
    {
        return false;
    }
    for (size_t i = 0; i < ascii.size(); ++i)
    {
        // An EBCDIC page would fail here, as it writes 'A' as 0xC1.
        if (static_cast<unsigned char>(bytes[i]) != ascii[i])
        {
            return false;
        }
    }
    return true;
}

CString CodePageName(unsigned codePage)
{
    const CString number = u"code page " + CString::FromNumber(codePage);
    return codePage == 28591 ? u"Latin-1 (" + number + u")" : number;
}

CString EncodingName(TextEncoding encoding)
{
    switch (encoding)
    {
    case TextEncoding::Utf16Le:
        return u"UTF-16 LE";
    case TextEncoding::Utf16Be:
        return u"UTF-16 BE";
    case TextEncoding::Utf8:
        return u"UTF-8";
    case TextEncoding::SingleByte:
        break;
    }
    // Single-byte text has no fixed name; it depends on the code page number, which CodePageName
    // takes.
    return CString();
}
