// The text rules the reference parsers share: ASCII case and spaces, a value as a path, the line
// of a position. They read a source's bytes (char) as they read text (char16_t).
#pragma once

#include "engine/check/reference_parsers.h"
#include "strings/ascii.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reference_text
{

using View = std::u16string_view;

inline char16_t Lower(char16_t ch)
{
    return LowerAscii(ch);
}

inline bool EqualsIgnoringCase(View a, View b)
{
    return EqualIgnoringAsciiCase(a, b);
}

inline bool StartsWithIgnoringCase(View text, View prefix)
{
    return text.size() >= prefix.size() &&
           EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

inline bool EndsWithIgnoringCase(View text, View suffix)
{
    return text.size() >= suffix.size() &&
           EqualsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

inline bool IsSpace(char16_t ch)
{
    // ' ', and '\t' '\n' '\v' '\f' '\r', which follow each other.
    return ch == u' ' || (ch >= u'\t' && ch <= u'\r');
}

inline bool IsWordChar(char16_t ch)
{
    return IsAsciiWordChar(ch);
}

// A byte read as the code unit of the same value, so that the rules below read bytes and units
// alike. Every character they look at is ASCII, and no byte of a character beyond ASCII is
// (in UTF-8 or in a single-byte code page): on bytes they find what they find on the text.
inline char16_t Unit16(char ch)
{
    return static_cast<unsigned char>(ch);
}

inline char16_t Unit16(char16_t ch)
{
    return ch;
}

template <class Unit> std::basic_string_view<Unit> Trim(std::basic_string_view<Unit> text)
{
    while (!text.empty() && IsSpace(Unit16(text.front())))
    {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(Unit16(text.back())))
    {
        text.remove_suffix(1);
    }
    return text;
}

// The line ends in [from, to).
template <class Unit>
size_t CountLineEnds(std::basic_string_view<Unit> text, size_t from, size_t to)
{
    return static_cast<size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(from),
                                          text.begin() + static_cast<std::ptrdiff_t>(to),
                                          Unit('\n')));
}

// The 1-based line of a position, counted on from the position asked before (from the start
// when a position comes before it).
class LineIndex
{
public:
    explicit LineIndex(View text) : m_text(text) {}

    int LineOf(size_t position)
    {
        if (position < m_counted)
        {
            m_counted = 0;
            m_line = 1;
        }
        m_line += static_cast<int>(CountLineEnds(m_text, m_counted, position));
        m_counted = position;
        return m_line;
    }

private:
    View m_text;
    size_t m_counted = 0; // the line ends before this position are counted in m_line
    int m_line = 1;
};

// A value as a path the check can follow (a part of it), or empty when it names no single file.
// One pass: a property ($( %( @() or a wildcard anywhere leaves the value out.
template <class Unit> std::basic_string_view<Unit> UsablePath(std::basic_string_view<Unit> value)
{
    value = Trim(value);
    constexpr View kOwnFolder = u"$(MSBuildThisFileDirectory)";
    if (value.size() >= kOwnFolder.size() &&
        std::equal(kOwnFolder.begin(), kOwnFolder.end(), value.begin(),
                   [](char16_t x, Unit y) { return Lower(x) == Lower(Unit16(y)); }))
    {
        value.remove_prefix(kOwnFolder.size());
    }
    // '$' '%' '*' '?' '@' as bits from '$' on: one test passes over every other unit.
    constexpr uint32_t kMarks = 1u << (u'$' - u'$') | 1u << (u'%' - u'$') | 1u << (u'*' - u'$') |
                                1u << (u'?' - u'$') | 1u << (u'@' - u'$');
    for (size_t i = 0; i < value.size(); ++i)
    {
        const uint32_t fromDollar = static_cast<uint32_t>(Unit16(value[i])) - u'$';
        if (fromDollar > u'@' - u'$' || (kMarks >> fromDollar & 1u) == 0)
        {
            continue;
        }
        const char16_t ch = Unit16(value[i]);
        if (ch == u'*' || ch == u'?')
        {
            return {};
        }
        if (i + 1 < value.size() && value[i + 1] == Unit('('))
        {
            return {};
        }
    }
    return value;
}

inline void Add(std::vector<FileReference>& out, View value, ReferenceKind kind, int line)
{
    const View path = UsablePath(value);
    if (!path.empty())
    {
        out.push_back({CString(path), kind, line});
    }
}

inline View Extension(View name)
{
    for (size_t i = name.size(); i > 0; --i)
    {
        const char16_t ch = name[i - 1];
        if (ch == u'.')
        {
            return name.substr(i);
        }
        if (ch == u'\\' || ch == u'/')
        {
            break;
        }
    }
    return {};
}

// The last part of a path.
inline View LastPart(View path)
{
    for (size_t i = path.size(); i > 0; --i)
    {
        if (path[i - 1] == u'\\' || path[i - 1] == u'/')
        {
            return path.substr(i);
        }
    }
    return path;
}

// A short name in lower case, in `buffer`; empty when it is longer than the buffer: the names
// looked up here are short, and are compared as they are with the lower case of each.
template <size_t Size> View LowerShort(View name, char16_t (&buffer)[Size])
{
    if (name.size() > Size)
    {
        return {};
    }
    for (size_t i = 0; i < name.size(); ++i)
    {
        buffer[i] = Lower(name[i]);
    }
    return View(buffer, name.size());
}

} // namespace reference_text
