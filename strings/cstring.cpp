/*
 * Converts between bytes and UTF-16 text, and searches, cuts and edits that text by int positions.
 * FromUtf8 keeps each byte that is not valid UTF-8 as a lone low surrogate, and ToUtf8 turns it
 * back, so bytes that go through both come out unchanged. Positions and counts are in UTF-16
 * units, so a character above U+FFFF takes two. Positions out of range are clamped, ignored or
 * answered with -1 instead of raising an error.
 */
#include "strings/cstring.h"

#include <algorithm>
#include <string>

namespace
{
constexpr char16_t kEscapeBase = 0xDC00; // lone low surrogates U+DC80..U+DCFF carry raw bytes

// Takes bytes from 0x80 up, which is all that FromUtf8 passes: 0xFF becomes U+DCFF.
void AppendEscaped(std::u16string& out, unsigned char byte)
{
    out += static_cast<char16_t>(kEscapeBase + byte);
}

void AppendCodePoint(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000)
    {
        out += static_cast<char16_t>(cp);
    }
    else
    {
        // U+1F600 leaves 0xF600: the upper ten bits 0x3D give 0xD83D, the lower ten bits 0x200
        // give 0xDE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// Writes one to four bytes; U+20AC becomes E2 82 AC. Surrogates are not checked for, so ToUtf8
// sorts them out before it calls this.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
    {
        out += static_cast<char>(cp);
    }
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// low must not exceed high. Callers pass 0 and a length or what remains of one.
int Clamp(int value, int low, int high)
{
    return std::max(low, std::min(value, high));
}
} // namespace

CString CString::FromUtf8(std::string_view bytes)
{
    std::u16string out;
    // Enough for any input, as no sequence yields more units than it has bytes: four bytes give
    // two units, shorter ones give one.
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n)
    {
        const unsigned char b = p[i];
        if (b < 0x80)
        {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // 0xC0 and 0xC1 could only begin overlong forms and bytes above 0xF4 only values past
        // U+10FFFF, so they match no range and leave extra at 0.
        if (b >= 0xC2 && b <= 0xDF)
        {
            extra = 1, cp = b & 0x1F, min = 0x80;
        }
        else if (b >= 0xE0 && b <= 0xEF)
        {
            extra = 2, cp = b & 0x0F, min = 0x800;
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            extra = 3, cp = b & 0x07, min = 0x10000;
        }
        // A stray continuation byte or a sequence cut off by the end of the input is invalid
        // before any further byte is read.
        bool valid = extra > 0 && i + static_cast<size_t>(extra) < n;
        for (int k = 1; valid && k <= extra; ++k)
        {
            const unsigned char c = p[i + static_cast<size_t>(k)];
            if ((c & 0xC0) != 0x80)
            {
                valid = false;
            }
            else
            {
                cp = (cp << 6) | (c & 0x3F);
            }
        }
        // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
        if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
        {
            valid = false;
        }
        if (valid)
        {
            AppendCodePoint(out, cp);
            i += static_cast<size_t>(extra) + 1;
        }
        else
        {
            // Only the first byte is escaped, and decoding resumes at the next one. E2 82 41 thus
            // gives U+DCE2, U+DC82 and "A", and the valid letter is not lost.
            AppendEscaped(out, b);
            ++i;
        }
    }
    return CString(std::move(out));
}

std::string CString::ToUtf8() const
{
    std::string out;
    out.reserve(m_str.size());
    const size_t n = m_str.size();
    for (size_t i = 0; i < n; ++i)
    {
        const char16_t c = m_str[i];
        // Pairs are tested before escapes, so a low surrogate counts as an escaped byte only when
        // no high one precedes it.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && m_str[i + 1] >= 0xDC00 &&
            m_str[i + 1] <= 0xDFFF)
        {
            const char32_t cp = 0x10000 + ((c - 0xD800) << 10) + (m_str[i + 1] - 0xDC00);
            AppendUtf8(out, cp);
            ++i;
        }
        else if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF)
        {
            out += static_cast<char>(c - kEscapeBase);
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            AppendUtf8(out, 0xFFFD); // any other lone surrogate has no UTF-8 form
        }
        else
        {
            AppendUtf8(out, c);
        }
    }
    return out;
}

CString CString::FromLatin1(std::string_view bytes)
{
    std::u16string out(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // Latin-1 values equal their code points. The unsigned cast keeps 0xE9 at U+00E9 where a
        // signed char would be sign-extended.
        out[i] = static_cast<unsigned char>(bytes[i]);
    }
    return CString(std::move(out));
}

CString CString::FromNumber(long long value)
{
    return FromLatin1(std::to_string(value));
}

bool CString::ToLatin1(std::string& out) const
{
    out.clear();
    out.reserve(m_str.size());
    for (char16_t c : m_str)
    {
        if (c > 0xFF)
        {
            // out then holds the characters before the first one that does not fit.
            return false;
        }
        out += static_cast<char>(c);
    }
    return true;
}

int CString::Find(Char ch, int start) const
{
    // A start at the very end is allowed, and finds nothing.
    if (start < 0 || start > GetLength())
    {
        return -1;
    }
    const size_t pos = m_str.find(ch, static_cast<size_t>(start));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(const CString& pattern, int start) const
{
    if (start < 0 || start > GetLength())
    {
        return -1;
    }
    // An empty pattern is found at start itself, even at the end of the text.
    const size_t pos = m_str.find(pattern.m_str, static_cast<size_t>(start));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(Char ch) const
{
    const size_t pos = m_str.rfind(ch);
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

CString CString::Left(int count) const
{
    count = Clamp(count, 0, GetLength());
    return CString(m_str.substr(0, static_cast<size_t>(count)));
}

CString CString::Mid(int first) const
{
    first = Clamp(first, 0, GetLength());
    return CString(m_str.substr(static_cast<size_t>(first)));
}

CString CString::Mid(int first, int count) const
{
    first = Clamp(first, 0, GetLength());
    // first is clamped before the rest is measured: with length 5, first 3 and count 9, two units
    // remain. Subtracting also avoids an overflow of first + count.
    count = Clamp(count, 0, GetLength() - first);
    return CString(m_str.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Right(int count) const
{
    count = Clamp(count, 0, GetLength());
    return CString(m_str.substr(m_str.size() - static_cast<size_t>(count)));
}

int CString::Compare(const CString& other) const
{
    return CompareUnits(m_str, other.m_str);
}

CString& CString::MakeLower()
{
    for (char16_t& c : m_str)
    {
        c = LowerAscii(c);
    }
    return *this;
}

int CString::Delete(int index, int count)
{
    if (index < 0)
    {
        // The part before the text is taken off the count, not moved: index -2 with count 5
        // deletes the first three units.
        count += index;
        index = 0;
    }
    if (count > 0 && index < GetLength())
    {
        count = std::min(count, GetLength() - index);
        m_str.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    }
    return GetLength();
}

int CString::Insert(int index, const CString& text)
{
    // A negative index inserts at the front, one past the end appends.
    index = Clamp(index, 0, GetLength());
    m_str.insert(static_cast<size_t>(index), text.m_str);
    return GetLength();
}

int CString::Insert(int index, Char ch)
{
    index = Clamp(index, 0, GetLength());
    m_str.insert(m_str.begin() + index, ch);
    return GetLength();
}

void CStringArray::SetAtGrow(int index, const CString& item)
{
    if (index < 0)
    {
        return;
    }
    if (static_cast<size_t>(index) >= m_items.size())
    {
        // Slots between the old end and index are filled with default items.
        m_items.resize(static_cast<size_t>(index) + 1);
    }
    m_items[static_cast<size_t>(index)] = item;
}

void CStringArray::RemoveAt(int index, int count)
{
    if (index < 0 || count <= 0 || index >= GetSize())
    {
        return;
    }
    // The count is cut to the items that follow, so a large one removes everything from index on.
    count = std::min(count, GetSize() - index);
    m_items.erase(m_items.begin() + index, m_items.begin() + index + count);
}
