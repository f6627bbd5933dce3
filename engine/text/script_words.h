// The words of a resource script's line as the resource compiler reads them: blanks, words
// (letters, digits, underscores), and numbers in decimal or after 0x in hexadecimal. For the
// code page's readers (script_declarations.cpp, language_code_pages.cpp).
#pragma once

#include "strings/ascii.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace script_words
{

using View = std::u16string_view;

// A blank inside a line: the line end is no blank, as the lines come without it.
inline bool IsBlank(char16_t ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\f' || ch == u'\v';
}

// A line of a script with its comments taken out, read word by word.
class Words
{
public:
    explicit Words(View text) : m_text(text) {}

    void SkipBlanks()
    {
        while (m_at < m_text.size() && IsBlank(m_text[m_at]))
        {
            ++m_at;
        }
    }
    // The word (letters, digits, underscores) here, after any blanks; empty when none starts here.
    View Word()
    {
        SkipBlanks();
        const size_t start = m_at;
        while (m_at < m_text.size() && IsAsciiWordChar(m_text[m_at]))
        {
            ++m_at;
        }
        return m_text.substr(start, m_at - start);
    }
    // Takes `ch` after any blanks, when it is there.
    bool Take(char16_t ch)
    {
        SkipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == ch)
        {
            ++m_at;
            return true;
        }
        return false;
    }

private:
    View m_text;
    size_t m_at = 0;
};

// A number as the resource compiler reads one: decimal, or hexadecimal after 0x.
inline std::optional<unsigned> Number(View word)
{
    unsigned base = 10;
    if (word.size() > 2 && word[0] == u'0' && (word[1] == u'x' || word[1] == u'X'))
    {
        base = 16;
        word.remove_prefix(2);
    }
    if (word.empty() || word.size() > 8)
    {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char16_t ch : word)
    {
        unsigned digit = 0;
        if (IsAsciiDigit(ch))
        {
            digit = ch - u'0';
        }
        else if (base == 16 && UpperAscii(ch) >= u'A' && UpperAscii(ch) <= u'F')
        {
            digit = UpperAscii(ch) - u'A' + 10;
        }
        else
        {
            return std::nullopt;
        }
        value = value * base + digit;
    }
    return value;
}

} // namespace script_words
