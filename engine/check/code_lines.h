// Code as the C preprocessor and the resource compiler read it: line by line, comments blanked
// out, and the quoted name of an #include line. Shared by sources and resource scripts.
#pragma once

#include "engine/check/reference_text.h"

#include <string>
#include <string_view>

namespace reference_text
{

// The text line by line with comments blanked out (strings kept), as the C preprocessor and the
// resource compiler see it. `charLiterals`: C and C++, where '"' is a character, not a string.
// On a source's bytes (char) it reads what it reads on their text, a line for a line; only the
// number of blanks that stand for a comment differs.
template <class Unit> class CodeLines
{
public:
    using Text = std::basic_string_view<Unit>;

    CodeLines(Text text, bool charLiterals) : m_text(text), m_charLiterals(charLiterals) {}

    // The next line (without its line end) and its number; false at the end. The line is valid
    // until the next call.
    bool Next(Text& line, int& number)
    {
        if (m_at > m_text.size() || (m_at == m_text.size() && m_line > 0))
        {
            return false;
        }
        // Most lines hold no comment, string or character: they are taken as they are.
        if (!m_inBlockComment)
        {
            size_t end = m_at;
            bool plain = true;
            for (; end < m_text.size() && m_text[end] != Unit('\n'); ++end)
            {
                const Unit ch = m_text[end];
                if (ch == Unit('/') || ch == Unit('"') || ch == Unit('\''))
                {
                    plain = false;
                    break;
                }
            }
            if (plain)
            {
                line = m_text.substr(m_at, end - m_at);
                if (!line.empty() && line.back() == Unit('\r'))
                {
                    line.remove_suffix(1);
                }
                number = ++m_line;
                m_at = end + 1; // past the LF
                return true;
            }
        }
        NextBuilt(number);
        line = m_built;
        return true;
    }

    // Whether the line given last ended inside a block comment.
    bool InBlockComment() const { return m_inBlockComment; }
    // Where the line after the one given last starts (past the end when there is none).
    size_t Position() const { return m_at; }

private:
    // A line with comments or strings, built with its comments blanked out.
    void NextBuilt(int& number)
    {
        std::basic_string<Unit>& line = m_built;
        line.clear();
        number = ++m_line;
        bool inString = false;
        Unit quote = 0;
        while (m_at < m_text.size() && m_text[m_at] != Unit('\n'))
        {
            const Unit ch = m_text[m_at];
            const Unit next = m_at + 1 < m_text.size() ? m_text[m_at + 1] : Unit(0);
            if (m_inBlockComment)
            {
                if (ch == Unit('*') && next == Unit('/'))
                {
                    m_inBlockComment = false;
                    line.append(2, Unit(' '));
                    m_at += 2;
                    continue;
                }
                line += Unit(' ');
                ++m_at;
                continue;
            }
            if (inString)
            {
                line += ch;
                ++m_at;
                if (ch == Unit('\\') && m_charLiterals && next != Unit('\n'))
                {
                    line += next;
                    ++m_at;
                }
                else if (ch == quote)
                {
                    inString = false;
                }
                continue;
            }
            if (ch == Unit('/') && next == Unit('/'))
            {
                while (m_at < m_text.size() && m_text[m_at] != Unit('\n'))
                {
                    ++m_at;
                }
                break;
            }
            if (ch == Unit('/') && next == Unit('*'))
            {
                m_inBlockComment = true;
                line.append(2, Unit(' '));
                m_at += 2;
                continue;
            }
            if (ch == Unit('"') || (ch == Unit('\'') && m_charLiterals &&
                                    !(m_at > 0 && IsDigit(Unit16(m_text[m_at - 1])))))
            {
                inString = true;
                quote = ch;
            }
            line += ch;
            ++m_at;
        }
        if (!line.empty() && line.back() == Unit('\r'))
        {
            line.pop_back();
        }
        ++m_at; // the LF
    }

    static bool IsDigit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }

    Text m_text;
    std::basic_string<Unit> m_built;
    bool m_charLiterals;
    size_t m_at = 0;
    int m_line = 0;
    bool m_inBlockComment = false;
};

// The quoted name of an `#include "name"` line, or false.
template <class Unit>
bool QuotedInclude(std::basic_string_view<Unit> line, std::basic_string_view<Unit>& name)
{
    size_t i = 0;
    const auto skipSpaces = [&] {
        while (i < line.size() && IsSpace(Unit16(line[i])))
        {
            ++i;
        }
    };
    skipSpaces();
    if (i >= line.size() || line[i] != Unit('#'))
    {
        return false;
    }
    ++i;
    skipSpaces();
    constexpr std::string_view kInclude = "include";
    if (line.size() - i < kInclude.size() ||
        !std::equal(kInclude.begin(), kInclude.end(), line.begin() + static_cast<std::ptrdiff_t>(i),
                    [](char x, Unit y) { return Unit16(x) == Unit16(y); }) ||
        (i + 7 < line.size() && IsWordChar(Unit16(line[i + 7]))))
    {
        return false;
    }
    i += 7;
    skipSpaces();
    if (i >= line.size() || line[i] != Unit('"'))
    {
        return false;
    }
    const size_t close = line.find(Unit('"'), i + 1);
    if (close == std::basic_string_view<Unit>::npos)
    {
        return false;
    }
    name = line.substr(i + 1, close - i - 1);
    return true;
}

} // namespace reference_text
