#include "engine/check/reference_parsers.h"

#include "engine/text/text_decoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

using View = std::u16string_view;

char16_t Lower(char16_t ch)
{
    return LowerAscii(ch);
}

bool EqualsIgnoringCase(View a, View b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return Lower(x) == Lower(y); });
}

bool StartsWithIgnoringCase(View text, View prefix)
{
    return text.size() >= prefix.size() &&
           EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoringCase(View text, View suffix)
{
    return text.size() >= suffix.size() &&
           EqualsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

bool IsSpace(char16_t ch)
{
    // ' ', and '\t' '\n' '\v' '\f' '\r', which follow each other.
    return ch == u' ' || (ch >= u'\t' && ch <= u'\r');
}

bool IsWordChar(char16_t ch)
{
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
           ch == u'_';
}

// A byte read as the code unit of the same value, so that the rules below read bytes and units
// alike. Every character they look at is ASCII, and no byte of a character beyond ASCII is
// (in UTF-8 or in a single-byte code page): on bytes they find what they find on the text.
char16_t Unit16(char ch)
{
    return static_cast<unsigned char>(ch);
}

char16_t Unit16(char16_t ch)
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

// The line ends in [from, to): 16 bytes at a time where SSE2 is there (a count of each lane's
// matches, summed every 255 blocks, before a lane could overflow).
size_t CountLineEnds(std::string_view text, size_t from, size_t to)
{
    const char* at = text.data() + from;
    size_t left = to - from;
    size_t count = 0;
#if defined(__SSE2__)
    const __m128i lineEnd = _mm_set1_epi8('\n');
    while (left >= 16)
    {
        const size_t blocks = std::min<size_t>(left / 16, 255);
        __m128i lanes = _mm_setzero_si128();
        for (size_t b = 0; b < blocks; ++b, at += 16)
        {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block, lineEnd));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<size_t>(_mm_extract_epi16(sums, 4));
        left -= blocks * 16;
    }
#endif
    for (; left > 0; --left, ++at)
    {
        count += *at == '\n' ? 1 : 0;
    }
    return count;
}

// The same in UTF-16 text, 8 units at a time (lanes of 16 bits, summed every 255 blocks).
size_t CountLineEnds(View text, size_t from, size_t to)
{
    const char16_t* at = text.data() + from;
    size_t left = to - from;
    size_t count = 0;
#if defined(__SSE2__)
    const __m128i lineEnd = _mm_set1_epi16(static_cast<short>(u'\n'));
    while (left >= 8)
    {
        const size_t blocks = std::min<size_t>(left / 8, 255);
        __m128i lanes = _mm_setzero_si128();
        for (size_t b = 0; b < blocks; ++b, at += 8)
        {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            lanes = _mm_sub_epi16(lanes, _mm_cmpeq_epi16(block, lineEnd));
        }
        // Each lane holds at most 255: their bytes, summed, are the count.
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<size_t>(_mm_extract_epi16(sums, 4));
        left -= blocks * 8;
    }
#endif
    for (; left > 0; --left, ++at)
    {
        count += *at == u'\n' ? 1 : 0;
    }
    return count;
}

// text.find(unit, from), 8 units at a time where SSE2 is there: the project files' markup is
// looked through unit by unit.
size_t FindUnit(View text, char16_t unit, size_t from)
{
    size_t at = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    for (; at + 8 <= text.size(); at += 8)
    {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const int found = _mm_movemask_epi8(_mm_cmpeq_epi16(block, wanted));
        if (found != 0)
        {
            return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(found))) / 2;
        }
    }
#endif
    for (; at < text.size(); ++at)
    {
        if (text[at] == unit)
        {
            return at;
        }
    }
    return View::npos;
}

// text.find(wanted, from), by its first unit.
size_t FindText(View text, View wanted, size_t from)
{
    for (size_t at = FindUnit(text, wanted.front(), from); at != View::npos;
         at = FindUnit(text, wanted.front(), at + 1))
    {
        if (text.substr(at).starts_with(wanted))
        {
            return at;
        }
    }
    return View::npos;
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

void Add(std::vector<FileReference>& out, View value, ReferenceKind kind, int line)
{
    const View path = UsablePath(value);
    if (!path.empty())
    {
        out.push_back({CString(path), kind, line});
    }
}

// ---- XML ----------------------------------------------------------------------------------

std::u16string DecodeEntities(View text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != u'&')
        {
            out += text[i];
            continue;
        }
        const size_t end = text.find(u';', i);
        if (end == View::npos || end - i > 10)
        {
            out += text[i];
            continue;
        }
        const View name = text.substr(i + 1, end - i - 1);
        char32_t value = 0;
        if (name == u"amp")
        {
            value = u'&';
        }
        else if (name == u"lt")
        {
            value = u'<';
        }
        else if (name == u"gt")
        {
            value = u'>';
        }
        else if (name == u"quot")
        {
            value = u'"';
        }
        else if (name == u"apos")
        {
            value = u'\'';
        }
        else if (name.size() > 1 && name[0] == u'#')
        {
            const bool hex = name[1] == u'x' || name[1] == u'X';
            for (const char16_t ch : name.substr(hex ? 2 : 1))
            {
                int digit = -1;
                if (ch >= u'0' && ch <= u'9')
                {
                    digit = ch - u'0';
                }
                else if (hex && Lower(ch) >= u'a' && Lower(ch) <= u'f')
                {
                    digit = Lower(ch) - u'a' + 10;
                }
                if (digit < 0 || value > 0x10FFFF)
                {
                    value = 0;
                    break;
                }
                value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
            }
        }
        if (value == 0 || value > 0x10FFFF)
        {
            out += text[i];
            continue;
        }
        if (value >= 0x10000)
        {
            value -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (value >> 10));
            out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        }
        else
        {
            out += static_cast<char16_t>(value);
        }
        i = end;
    }
    return out;
}

struct Attribute
{
    View name;
    View value;          // as written, entities not yet decoded
    size_t position = 0; // of the value in the text
};

struct Tag
{
    View name;
    std::vector<Attribute> attributes;
    size_t end = 0; // just after the closing '>'
};

// Reads the start tag at `at` ('<' followed by a name). False when it is not one.
bool ReadTag(View text, size_t at, Tag& tag)
{
    size_t i = at + 1;
    const size_t nameStart = i;
    while (i < text.size() && !IsSpace(text[i]) && text[i] != u'>' && text[i] != u'/')
    {
        ++i;
    }
    tag.name = text.substr(nameStart, i - nameStart);
    tag.attributes.clear();
    if (tag.name.empty())
    {
        return false;
    }
    while (i < text.size())
    {
        while (i < text.size() && IsSpace(text[i]))
        {
            ++i;
        }
        if (i >= text.size())
        {
            break;
        }
        if (text[i] == u'>' || text[i] == u'/')
        {
            const size_t close = FindUnit(text, u'>', i);
            tag.end = close == View::npos ? text.size() : close + 1;
            return true;
        }
        const size_t attrStart = i;
        while (i < text.size() && !IsSpace(text[i]) && text[i] != u'=' && text[i] != u'>')
        {
            ++i;
        }
        Attribute attribute;
        attribute.name = text.substr(attrStart, i - attrStart);
        while (i < text.size() && IsSpace(text[i]))
        {
            ++i;
        }
        if (i >= text.size() || text[i] != u'=')
        {
            continue; // an attribute without a value: not XML, but harmless
        }
        ++i;
        while (i < text.size() && IsSpace(text[i]))
        {
            ++i;
        }
        if (i >= text.size() || (text[i] != u'"' && text[i] != u'\''))
        {
            continue;
        }
        const char16_t quote = text[i];
        const size_t close = FindUnit(text, quote, i + 1);
        if (close == View::npos)
        {
            break;
        }
        attribute.value = text.substr(i + 1, close - i - 1);
        attribute.position = i + 1;
        tag.attributes.push_back(attribute);
        i = close + 1;
    }
    tag.end = text.size();
    return true;
}

// Calls `visit(tag)` for every start tag, outside comments, processing instructions and CDATA.
template <typename Visit> void ForEachTag(View text, Visit visit)
{
    Tag tag;
    for (size_t at = FindUnit(text, u'<', 0); at != View::npos; at = FindUnit(text, u'<', at))
    {
        const View rest = text.substr(at);
        // Comments and CDATA start "<!", as few tags do.
        if (rest.size() >= 2 && rest[1] == u'!' && rest.starts_with(u"<!--"))
        {
            const size_t end = text.find(u"-->", at + 4);
            at = end == View::npos ? text.size() : end + 3;
            continue;
        }
        if (rest.size() >= 2 && rest[1] == u'!' && rest.starts_with(u"<![CDATA["))
        {
            const size_t end = text.find(u"]]>", at + 9);
            at = end == View::npos ? text.size() : end + 3;
            continue;
        }
        if (rest.size() < 2 || rest[1] == u'/' || rest[1] == u'?' || rest[1] == u'!')
        {
            ++at;
            continue;
        }
        if (!ReadTag(text, at, tag))
        {
            ++at;
            continue;
        }
        visit(tag);
        at = tag.end;
    }
}

const Attribute* FindAttribute(const Tag& tag, View name)
{
    for (const Attribute& attribute : tag.attributes)
    {
        if (attribute.name.size() == name.size() && EqualsIgnoringCase(attribute.name, name))
        {
            return &attribute;
        }
    }
    return nullptr;
}

// Items whose Include names no file of the project: configurations, filters, assemblies,
// packages, capabilities.
bool NamesNoFile(View element)
{
    static constexpr std::array<View, 14> kNotFiles = {u"ProjectConfiguration",
                                                       u"Filter",
                                                       u"Reference",
                                                       u"PackageReference",
                                                       u"COMReference",
                                                       u"SDKReference",
                                                       u"ProjectCapability",
                                                       u"AvailableItemName",
                                                       u"BootstrapperPackage",
                                                       u"Service",
                                                       u"WCFMetadata",
                                                       u"Folder",
                                                       u"ProjectTools",
                                                       u"PropertyPageSchema"};
    return std::any_of(kNotFiles.begin(), kNotFiles.end(), [&](View name) {
        // Most names differ in length: those are passed over at once.
        return name.size() == element.size() && EqualsIgnoringCase(element, name);
    });
}

// Adds each ';'-separated value of an attribute.
void AddValues(std::vector<FileReference>& out, const Attribute& attribute, ReferenceKind kind,
               LineIndex& lines, View separators = u";")
{
    // Most values hold no entity: they are read where they stand.
    std::u16string decodedEntities;
    View decoded = attribute.value;
    if (decoded.find(u'&') != View::npos)
    {
        decodedEntities = DecodeEntities(decoded);
        decoded = decodedEntities;
    }
    const int line = lines.LineOf(attribute.position);
    size_t start = 0;
    while (start <= decoded.size())
    {
        size_t end = separators.size() == 1 ? FindUnit(decoded, separators[0], start)
                                            : decoded.find_first_of(separators, start);
        if (end == View::npos)
        {
            end = decoded.size();
        }
        View value = decoded.substr(start, end - start);
        // Values in .vcproj files may stand in quotes of their own ("&quot;..\inc&quot;").
        value = Trim(value);
        if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
        {
            value = value.substr(1, value.size() - 2);
        }
        Add(out, value, kind, line);
        start = end + 1;
    }
}

bool IsPlainRelativeFolder(View path)
{
    if (path.empty() || path[0] == u'\\' || path[0] == u'/')
    {
        return false;
    }
    return !(path.size() >= 2 && path[1] == u':');
}

void AddIncludeFolders(std::vector<CString>& out, View list, View separators)
{
    const std::u16string decoded = DecodeEntities(list);
    size_t start = 0;
    while (start <= decoded.size())
    {
        size_t end = decoded.find_first_of(separators, start);
        if (end == std::u16string::npos)
        {
            end = decoded.size();
        }
        View value = Trim(View(decoded).substr(start, end - start));
        if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
        {
            value = Trim(value.substr(1, value.size() - 2));
        }
        const View path = UsablePath(value);
        if (!path.empty() && IsPlainRelativeFolder(path) &&
            std::find(out.begin(), out.end(), CString(path)) == out.end())
        {
            out.push_back(CString(path));
        }
        start = end + 1;
    }
}

// ---- Scripts and sources ------------------------------------------------------------------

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

// A file name as the resource compiler reads a string: "" is a quote, \\ a backslash.
std::u16string ScriptString(View content)
{
    std::u16string out;
    for (size_t i = 0; i < content.size(); ++i)
    {
        if ((content[i] == u'"' || content[i] == u'\\') && i + 1 < content.size() &&
            content[i + 1] == content[i])
        {
            ++i;
        }
        out += content[i];
    }
    return out;
}

// A resource statement that names a file: NAME TYPE [OPTIONS...] "file", alone on its line.
bool ResourceFileName(View line, std::u16string& file)
{
    size_t i = 0;
    int words = 0;
    for (;;)
    {
        while (i < line.size() && IsSpace(line[i]))
        {
            ++i;
        }
        if (i >= line.size())
        {
            return false;
        }
        if (line[i] == u'"' || (line[i] == u'L' && i + 1 < line.size() && line[i + 1] == u'"'))
        {
            break;
        }
        if (!IsWordChar(line[i]))
        {
            return false;
        }
        while (i < line.size() && IsWordChar(line[i]))
        {
            ++i;
        }
        ++words;
    }
    if (words < 2)
    {
        return false;
    }
    if (line[i] == u'L')
    {
        ++i;
    }
    // The string ends at a quote that is not doubled.
    size_t close = i + 1;
    for (; close < line.size(); ++close)
    {
        if (line[close] == u'"')
        {
            if (close + 1 < line.size() && line[close + 1] == u'"')
            {
                ++close;
                continue;
            }
            break;
        }
    }
    if (close >= line.size() || !Trim(line.substr(close + 1)).empty())
    {
        return false;
    }
    file = ScriptString(line.substr(i + 1, close - i - 1));
    return true;
}

std::vector<FileReference> ScanCode(View text, bool resourceScript)
{
    std::vector<FileReference> out;
    CodeLines<char16_t> lines(text, !resourceScript);
    View line;
    int number = 0;
    while (lines.Next(line, number))
    {
        View name;
        if (QuotedInclude(line, name))
        {
            Add(out, name,
                resourceScript ? ReferenceKind::ResourceInclude : ReferenceKind::SourceInclude,
                number);
            continue;
        }
        std::u16string file;
        if (resourceScript && ResourceFileName(line, file))
        {
            Add(out, file, ReferenceKind::ResourceFile, number);
        }
    }
    return out;
}

View Extension(View name)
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
View LastPart(View path)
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

} // namespace

const char* ReferenceKindName(ReferenceKind kind)
{
    switch (kind)
    {
    case ReferenceKind::SolutionProject:
        return "solution project";
    case ReferenceKind::ProjectItem:
        return "project item";
    case ReferenceKind::ProjectImport:
        return "project import";
    case ReferenceKind::RelativePath:
        return "project file";
    case ReferenceKind::ResourceFile:
        return "resource file";
    case ReferenceKind::ResourceInclude:
        return "resource include";
    case ReferenceKind::SourceInclude:
        return "include";
    }
    return "reference";
}

ReferenceFileType ReferenceFileTypeOf(const CString& fileName)
{
    using Type = ReferenceFileType;
    static constexpr struct
    {
        View extension;
        Type type;
    } kTypes[] = {
        {u"sln", Type::Solution},
        {u"vcxproj", Type::MsBuildProject},
        {u"vcxitems", Type::MsBuildProject},
        {u"props", Type::MsBuildProject},
        {u"vcproj", Type::Vcproj},
        {u"rc", Type::ResourceScript},
        {u"rc2", Type::ResourceScript},
        {u"c", Type::Source},
        {u"cc", Type::Source},
        {u"cpp", Type::Source},
        {u"cxx", Type::Source},
        {u"c++", Type::Source},
        {u"h", Type::Source},
        {u"hh", Type::Source},
        {u"hpp", Type::Source},
        {u"hxx", Type::Source},
        {u"h++", Type::Source},
        {u"inl", Type::Source},
        {u"ipp", Type::Source},
        {u"ixx", Type::Source},
        {u"idl", Type::Source},
        {u"odl", Type::Source},
    };
    char16_t buffer[8]; // the longest extension known
    const View extension = LowerShort(Extension(fileName.View()), buffer);
    if (extension.empty())
    {
        return Type::None;
    }
    for (const auto& known : kTypes)
    {
        if (known.extension == extension)
        {
            return known.type;
        }
    }
    if (extension == u"filters" && EndsWithIgnoringCase(fileName.View(), u".vcxproj.filters"))
    {
        return Type::MsBuildProject;
    }
    return Type::None;
}

std::vector<FileReference> ReferencesIn(ReferenceFileType type, const CString& text)
{
    switch (type)
    {
    case ReferenceFileType::Solution:
        return SolutionReferences(text);
    case ReferenceFileType::MsBuildProject:
        return MsBuildReferences(text);
    case ReferenceFileType::Vcproj:
        return VcprojReferences(text);
    case ReferenceFileType::ResourceScript:
        return ResourceScriptReferences(text);
    case ReferenceFileType::Source:
        return SourceIncludes(text);
    case ReferenceFileType::None:
        break;
    }
    return {};
}

std::vector<FileReference> SolutionReferences(const CString& text)
{
    // The project type of solution folders, which name no file.
    constexpr View kSolutionFolder = u"{2150E333-8FDC-42A3-9474-1A3956D46DE8}";
    std::vector<FileReference> out;
    const View all = text.View();
    int number = 0;
    for (size_t start = 0; start < all.size();)
    {
        size_t end = all.find(u'\n', start);
        if (end == View::npos)
        {
            end = all.size();
        }
        ++number;
        const View line = Trim(all.substr(start, end - start));
        start = end + 1;
        if (!line.starts_with(u"Project(") && !line.starts_with(u"Project ("))
        {
            continue;
        }
        // Project("{TYPE}") = "Name", "Path", "{GUID}": the quoted texts in order.
        std::vector<View> quoted;
        for (size_t q = line.find(u'"'); q != View::npos && quoted.size() < 3;)
        {
            const size_t close = line.find(u'"', q + 1);
            if (close == View::npos)
            {
                break;
            }
            quoted.push_back(line.substr(q + 1, close - q - 1));
            q = line.find(u'"', close + 1);
        }
        if (quoted.size() < 3 || EqualsIgnoringCase(quoted[0], kSolutionFolder) ||
            StartsWithIgnoringCase(quoted[2], u"http://") ||
            StartsWithIgnoringCase(quoted[2], u"https://"))
        {
            continue;
        }
        Add(out, quoted[2], ReferenceKind::SolutionProject, number);
    }
    return out;
}

std::vector<FileReference> MsBuildReferences(const CString& text)
{
    std::vector<FileReference> out;
    LineIndex lines(text.View());
    ForEachTag(text.View(), [&](const Tag& tag) {
        if (tag.name.size() == 6 && EqualsIgnoringCase(tag.name, u"Import"))
        {
            if (const Attribute* project = FindAttribute(tag, u"Project"))
            {
                AddValues(out, *project, ReferenceKind::ProjectImport, lines);
            }
            return;
        }
        if (NamesNoFile(tag.name))
        {
            return;
        }
        if (const Attribute* include = FindAttribute(tag, u"Include"))
        {
            AddValues(out, *include, ReferenceKind::ProjectItem, lines);
        }
    });
    return out;
}

std::vector<FileReference> VcprojReferences(const CString& text)
{
    std::vector<FileReference> out;
    LineIndex lines(text.View());
    ForEachTag(text.View(), [&](const Tag& tag) {
        if (const Attribute* path = FindAttribute(tag, u"RelativePath"))
        {
            AddValues(out, *path, ReferenceKind::RelativePath, lines, u"");
        }
    });
    return out;
}

std::vector<FileReference> ResourceScriptReferences(const CString& text)
{
    return ScanCode(text.View(), true);
}

std::vector<FileReference> SourceIncludes(const CString& text)
{
    return ScanCode(text.View(), false);
}

namespace
{

// Where the first "/*" in [from, to) starts, or npos: looked for by its '*', which code has far
// fewer of than '/'.
size_t FindBlockCommentStart(std::string_view text, size_t from, size_t to)
{
    text = text.substr(0, to);
    for (size_t star = text.find('*', from + 1); star != std::string_view::npos;
         star = text.find('*', star + 1))
    {
        if (text[star - 1] == '/')
        {
            return star - 1;
        }
    }
    return std::string_view::npos;
}

// The includes of a source's bytes (without their signature), in UTF-8 or a single-byte code
// page, read where they stand: the bytes of a name are the only ones decoded. A line outside
// block comments is an include or not by itself: those are found by their '#', a byte that
// only directives hold in most code, and "/*" is looked for only up to each. From a line that
// holds "/*" on, the lines are read whole (CodeLines) until one ends outside a comment.
class IncludeScan
{
public:
    IncludeScan(std::string_view file, std::string_view text, unsigned codePage)
        : m_file(file), m_text(text), m_codePage(codePage)
    {
    }

    std::vector<FileReference> Run()
    {
        size_t at = 0; // a line start, outside block comments
        while (at < m_text.size())
        {
            // Every include holds a '#', comments blanked or not: past the last, none is left.
            const size_t hash = m_text.find('#', at);
            if (hash == std::string_view::npos)
            {
                break;
            }
            size_t lineEnd = m_text.find('\n', hash);
            if (lineEnd == std::string_view::npos)
            {
                lineEnd = m_text.size();
            }
            const size_t comment = FindBlockCommentStart(m_text, at, lineEnd);
            if (comment != std::string_view::npos)
            {
                at = Commented(LineStart(comment));
                continue;
            }
            Directive(hash, lineEnd);
            at = lineEnd + 1;
        }
        return std::move(m_out);
    }

private:
    size_t LineStart(size_t at) const
    {
        const size_t previousEnd = at == 0 ? std::string_view::npos : m_text.rfind('\n', at - 1);
        return previousEnd == std::string_view::npos ? 0 : previousEnd + 1;
    }

    // The 1-based line of a position; positions come in increasing order.
    int LineOf(size_t position)
    {
        m_line += static_cast<int>(CountLineEnds(m_text, m_counted, position));
        m_counted = position;
        return m_line;
    }

    // The line of a '#' at `hash`, outside block comments, when it is an include.
    void Directive(size_t hash, size_t lineEnd)
    {
        size_t lineStart = hash;
        while (lineStart > 0 && m_text[lineStart - 1] != '\n' &&
               IsSpace(Unit16(m_text[lineStart - 1])))
        {
            --lineStart;
        }
        std::string_view name;
        if ((lineStart == 0 || m_text[lineStart - 1] == '\n') &&
            QuotedInclude(m_text.substr(hash, lineEnd - hash), name))
        {
            Add(name, LineOf(lineStart));
        }
    }

    // The lines from `begin` (a line start outside block comments, its line holding "/*") up to
    // the first that ends outside a comment; where the line after it starts.
    size_t Commented(size_t begin)
    {
        const std::string_view rest = m_text.substr(begin);
        CodeLines<char> lines(rest, true);
        std::string_view line;
        int number = 0;
        const int first = LineOf(begin);
        while (lines.Next(line, number))
        {
            std::string_view name;
            if (QuotedInclude(line, name))
            {
                Add(name, first + number - 1);
            }
            if (!lines.InBlockComment())
            {
                break;
            }
        }
        return begin + std::min(lines.Position(), rest.size());
    }

    void Add(std::string_view name, int line)
    {
        const std::string_view path = UsablePath(name);
        if (path.empty())
        {
            return;
        }
        const bool ascii = std::all_of(path.begin(), path.end(), [](char ch) {
            return static_cast<unsigned char>(ch) < 0x80;
        });
        if (m_out.empty())
        {
            m_out.reserve(8); // most sources include a few files
        }
        if (ascii)
        {
            m_out.push_back({CString(std::u16string(path.begin(), path.end())),
                             ReferenceKind::SourceInclude, line});
            return;
        }
        if (!m_form)
        {
            m_form = TextForm{DetectTextForm(m_file).encoding, 0};
        }
        m_out.push_back(
            {DecodeText(path, *m_form, m_codePage), ReferenceKind::SourceInclude, line});
    }

    std::string_view m_file; // with its signature: the file's form is told from all of it
    std::string_view m_text;
    const unsigned m_codePage;
    std::optional<TextForm> m_form; // the file's, told only when a name is not plain ASCII
    std::vector<FileReference> m_out;
    int m_line = 1;
    size_t m_counted = 0; // the line ends before this position are counted in m_line
};

} // namespace

std::vector<FileReference> SourceIncludesInBytes(std::string_view bytes, unsigned codePage)
{
    const TextForm signature = SignatureForm(bytes.substr(0, std::min<size_t>(bytes.size(), 4)));
    // UTF-16 takes the whole way: its text is decoded first.
    if (signature.encoding == TextEncoding::Utf16Le || signature.encoding == TextEncoding::Utf16Be)
    {
        return SourceIncludes(DecodeText(bytes));
    }
    return IncludeScan(bytes, bytes.substr(signature.signatureLength), codePage).Run();
}

std::vector<CString> AdditionalIncludeFolders(ReferenceFileType type, const CString& text)
{
    std::vector<CString> out;
    const View all = text.View();
    if (type == ReferenceFileType::Vcproj)
    {
        ForEachTag(all, [&](const Tag& tag) {
            if (const Attribute* folders = FindAttribute(tag, u"AdditionalIncludeDirectories"))
            {
                AddIncludeFolders(out, folders->value, u";,");
            }
        });
        return out;
    }
    if (type != ReferenceFileType::MsBuildProject)
    {
        return out;
    }
    constexpr View kOpen = u"<AdditionalIncludeDirectories>";
    for (size_t at = FindText(all, kOpen, 0); at != View::npos; at = FindText(all, kOpen, at))
    {
        at += kOpen.size();
        const size_t close = FindUnit(all, u'<', at);
        if (close == View::npos)
        {
            break;
        }
        AddIncludeFolders(out, all.substr(at, close - at), u";");
        at = close;
    }
    return out;
}

bool IsToolsetFile(const CString& path)
{
    const View name = LastPart(path.View());
    if (StartsWithIgnoringCase(name, u"afx"))
    {
        return true; // MFC's headers and resource scripts
    }
    static constexpr std::array<View, 30> kToolset = {
        u"winres.h",   u"winresrc.h",  u"verrsrc.h",   u"winver.h",   u"windows.h",  u"commctrl.h",
        u"richedit.h", u"sdkddkver.h", u"winsdkver.h", u"winuser.h",  u"winnt.h",    u"dde.h",
        u"ddeml.h",    u"dlgs.h",      u"ole2.h",      u"olectl.h",   u"prsht.h",    u"shlobj.h",
        u"atlbase.h",  u"atlcom.h",    u"atlctl.h",    u"atlwin.h",   u"atlstr.h",   u"atlres.h",
        u"atlconv.h",  u"atlimage.h",  u"atlapp.h",    u"atlframe.h", u"atlctrls.h", u"atldlgs.h"};
    char16_t buffer[11]; // the longest name of the list
    const View lower = LowerShort(name, buffer);
    return !lower.empty() && std::find(kToolset.begin(), kToolset.end(), lower) != kToolset.end();
}
