// What one resource script declares of its code page: its `#pragma code_page(N)` lines (in a
// script not in UTF-16) and its LANGUAGE statements, read line by line without comments.
#include "engine/text/project_code_page.h"

#include "engine/text/script_words.h"
#include "engine/text/text_decoding.h"

#include <optional>
#include <string>

namespace
{

using View = std::u16string_view;

constexpr unsigned kUtf8CodePage = 65001;

// The text of a script line by line, without its comments (a string's "/*" or "//" is not one).
class ScriptLines
{
public:
    explicit ScriptLines(View text) : m_text(text) {}

    bool Next(std::u16string& line, int& number)
    {
        if (m_at >= m_text.size())
        {
            return false;
        }
        line.clear();
        number = ++m_line;
        bool inString = false;
        while (m_at < m_text.size() && m_text[m_at] != u'\n')
        {
            const char16_t ch = m_text[m_at];
            const char16_t next = m_at + 1 < m_text.size() ? m_text[m_at + 1] : u'\0';
            if (m_inComment)
            {
                if (ch == u'*' && next == u'/')
                {
                    m_inComment = false;
                    line += u' ';
                    ++m_at;
                }
                ++m_at;
                continue;
            }
            if (!inString && ch == u'/' && next == u'*')
            {
                m_inComment = true;
                m_at += 2;
                continue;
            }
            if (!inString && ch == u'/' && next == u'/')
            {
                while (m_at < m_text.size() && m_text[m_at] != u'\n')
                {
                    ++m_at;
                }
                break;
            }
            if (ch == u'"')
            {
                inString = !inString;
            }
            line += ch;
            ++m_at;
        }
        ++m_at; // the line end
        return true;
    }

private:
    View m_text;
    size_t m_at = 0;
    int m_line = 0;
    bool m_inComment = false;
};

CString Trimmed(View text)
{
    while (!text.empty() && script_words::IsBlank(text.front()))
    {
        text.remove_prefix(1);
    }
    while (!text.empty() && script_words::IsBlank(text.back()))
    {
        text.remove_suffix(1);
    }
    return CString(text);
}

// `#pragma code_page(N)`: N, or nothing (DEFAULT, 65001, another pragma).
std::optional<unsigned> PragmaCodePage(View line)
{
    script_words::Words words(line);
    if (!words.Take(u'#') || words.Word() != u"pragma" || words.Word() != u"code_page" ||
        !words.Take(u'('))
    {
        return std::nullopt;
    }
    const std::optional<unsigned> number = script_words::Number(words.Word());
    if (!number || *number == 0 || *number == kUtf8CodePage || !words.Take(u')'))
    {
        return std::nullopt;
    }
    return number;
}

// `LANGUAGE lang, sublang` at the start of a line: its language's code page, or nothing.
std::optional<unsigned> LanguageStatementCodePage(View line)
{
    script_words::Words words(line);
    if (!EqualIgnoringAsciiCase(words.Word(), u"LANGUAGE"))
    {
        return std::nullopt;
    }
    const View language = words.Word();
    if (language.empty() || !words.Take(u','))
    {
        return std::nullopt;
    }
    const View sublanguage = words.Word();
    if (sublanguage.empty())
    {
        return std::nullopt;
    }
    const unsigned codePage = LanguageCodePage(language, sublanguage);
    if (codePage == 0)
    {
        return std::nullopt;
    }
    return codePage;
}

} // namespace

ScriptCodePages CodePagesDeclaredIn(std::string_view bytes)
{
    ScriptCodePages declared;
    const TextForm form = DetectTextForm(bytes);
    const bool utf16 =
        form.encoding == TextEncoding::Utf16Le || form.encoding == TextEncoding::Utf16Be;
    // The statements are plain ASCII: the text of an ANSI script read as Latin-1 holds them as
    // well as in its own code page.
    const CString text = DecodeText(bytes, form);
    ScriptLines lines(text.View());
    std::u16string line;
    int number = 0;
    while (lines.Next(line, number))
    {
        if (!utf16)
        {
            // The compiler ignores the pragma in UTF-16, whose characters need no code page.
            if (const std::optional<unsigned> codePage = PragmaCodePage(line))
            {
                declared.pragmas.push_back({*codePage, Trimmed(line), number});
                continue;
            }
        }
        if (const std::optional<unsigned> codePage = LanguageStatementCodePage(line))
        {
            declared.languages.push_back({*codePage, Trimmed(line), number});
        }
    }
    return declared;
}
