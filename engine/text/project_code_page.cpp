#include "engine/text/project_code_page.h"

#include "engine/check/project_files.h"
#include "engine/check/reference_parsers.h"
#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"
#include "engine/text/content_texts.h"
#include "engine/text/text_decoding.h"

#include <algorithm>
#include <array>
#include <optional>

namespace
{

using View = std::u16string_view;

constexpr unsigned kUtf8CodePage = 65001;

bool IsBlank(char16_t ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\f' || ch == u'\v';
}

bool Contains(View text, View part)
{
    return text.find(part) != View::npos;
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
    bool AtEnd()
    {
        SkipBlanks();
        return m_at == m_text.size();
    }

private:
    View m_text;
    size_t m_at = 0;
};

// A number as the resource compiler reads one: decimal, or hexadecimal after 0x.
std::optional<unsigned> Number(View word)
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

// Primary language identifiers, by the names scripts give them.
struct Language
{
    View name;
    unsigned id;
};

constexpr unsigned kNeutral = 0x00;
constexpr unsigned kInvariant = 0x7F;
constexpr unsigned kEnglish = 0x09;
constexpr unsigned kChinese = 0x04;
constexpr unsigned kSerbianCroatianBosnian = 0x1A;
constexpr unsigned kAzeri = 0x2C;
constexpr unsigned kUzbek = 0x43;
constexpr unsigned kMongolian = 0x50;

constexpr std::array kLanguages = {
    Language{u"LANG_NEUTRAL", kNeutral},
    Language{u"LANG_INVARIANT", kInvariant},
    Language{u"LANG_ARABIC", 0x01},
    Language{u"LANG_BULGARIAN", 0x02},
    Language{u"LANG_CATALAN", 0x03},
    Language{u"LANG_CHINESE", kChinese},
    Language{u"LANG_CHINESE_SIMPLIFIED", kChinese},
    Language{u"LANG_CHINESE_TRADITIONAL", kChinese},
    Language{u"LANG_CZECH", 0x05},
    Language{u"LANG_DANISH", 0x06},
    Language{u"LANG_GERMAN", 0x07},
    Language{u"LANG_GREEK", 0x08},
    Language{u"LANG_ENGLISH", kEnglish},
    Language{u"LANG_SPANISH", 0x0A},
    Language{u"LANG_FINNISH", 0x0B},
    Language{u"LANG_FRENCH", 0x0C},
    Language{u"LANG_HEBREW", 0x0D},
    Language{u"LANG_HUNGARIAN", 0x0E},
    Language{u"LANG_ICELANDIC", 0x0F},
    Language{u"LANG_ITALIAN", 0x10},
    Language{u"LANG_JAPANESE", 0x11},
    Language{u"LANG_KOREAN", 0x12},
    Language{u"LANG_DUTCH", 0x13},
    Language{u"LANG_NORWEGIAN", 0x14},
    Language{u"LANG_POLISH", 0x15},
    Language{u"LANG_PORTUGUESE", 0x16},
    Language{u"LANG_ROMANSH", 0x17},
    Language{u"LANG_ROMANIAN", 0x18},
    Language{u"LANG_RUSSIAN", 0x19},
    Language{u"LANG_CROATIAN", kSerbianCroatianBosnian},
    Language{u"LANG_SERBIAN", kSerbianCroatianBosnian},
    Language{u"LANG_BOSNIAN", kSerbianCroatianBosnian},
    Language{u"LANG_SLOVAK", 0x1B},
    Language{u"LANG_ALBANIAN", 0x1C},
    Language{u"LANG_SWEDISH", 0x1D},
    Language{u"LANG_THAI", 0x1E},
    Language{u"LANG_TURKISH", 0x1F},
    Language{u"LANG_URDU", 0x20},
    Language{u"LANG_INDONESIAN", 0x21},
    Language{u"LANG_UKRAINIAN", 0x22},
    Language{u"LANG_BELARUSIAN", 0x23},
    Language{u"LANG_SLOVENIAN", 0x24},
    Language{u"LANG_ESTONIAN", 0x25},
    Language{u"LANG_LATVIAN", 0x26},
    Language{u"LANG_LITHUANIAN", 0x27},
    Language{u"LANG_FARSI", 0x29},
    Language{u"LANG_PERSIAN", 0x29},
    Language{u"LANG_VIETNAMESE", 0x2A},
    Language{u"LANG_AZERI", kAzeri},
    Language{u"LANG_AZERBAIJANI", kAzeri},
    Language{u"LANG_BASQUE", 0x2D},
    Language{u"LANG_MACEDONIAN", 0x2F},
    Language{u"LANG_AFRIKAANS", 0x36},
    Language{u"LANG_FAEROESE", 0x38},
    Language{u"LANG_IRISH", 0x3C},
    Language{u"LANG_MALAY", 0x3E},
    Language{u"LANG_KAZAK", 0x3F},
    Language{u"LANG_KYRGYZ", 0x40},
    Language{u"LANG_SWAHILI", 0x41},
    Language{u"LANG_UZBEK", kUzbek},
    Language{u"LANG_TATAR", 0x44},
    Language{u"LANG_MONGOLIAN", kMongolian},
    Language{u"LANG_GALICIAN", 0x56},
};

// The ANSI code page of each primary language that has one whatever its sublanguage.
struct LanguageCodePageOf
{
    unsigned id;
    unsigned codePage;
};

constexpr std::array kCodePages = {
    LanguageCodePageOf{0x01, 1256}, LanguageCodePageOf{0x02, 1251}, LanguageCodePageOf{0x03, 1252},
    LanguageCodePageOf{0x05, 1250}, LanguageCodePageOf{0x06, 1252}, LanguageCodePageOf{0x07, 1252},
    LanguageCodePageOf{0x08, 1253}, LanguageCodePageOf{0x0A, 1252}, LanguageCodePageOf{0x0B, 1252},
    LanguageCodePageOf{0x0C, 1252}, LanguageCodePageOf{0x0D, 1255}, LanguageCodePageOf{0x0E, 1250},
    LanguageCodePageOf{0x0F, 1252}, LanguageCodePageOf{0x10, 1252}, LanguageCodePageOf{0x11, 932},
    LanguageCodePageOf{0x12, 949},  LanguageCodePageOf{0x13, 1252}, LanguageCodePageOf{0x14, 1252},
    LanguageCodePageOf{0x15, 1250}, LanguageCodePageOf{0x16, 1252}, LanguageCodePageOf{0x17, 1252},
    LanguageCodePageOf{0x18, 1250}, LanguageCodePageOf{0x19, 1251}, LanguageCodePageOf{0x1B, 1250},
    LanguageCodePageOf{0x1C, 1250}, LanguageCodePageOf{0x1D, 1252}, LanguageCodePageOf{0x1E, 874},
    LanguageCodePageOf{0x1F, 1254}, LanguageCodePageOf{0x20, 1256}, LanguageCodePageOf{0x21, 1252},
    LanguageCodePageOf{0x22, 1251}, LanguageCodePageOf{0x23, 1251}, LanguageCodePageOf{0x24, 1250},
    LanguageCodePageOf{0x25, 1257}, LanguageCodePageOf{0x26, 1257}, LanguageCodePageOf{0x27, 1257},
    LanguageCodePageOf{0x29, 1256}, LanguageCodePageOf{0x2A, 1258}, LanguageCodePageOf{0x2D, 1252},
    LanguageCodePageOf{0x2F, 1251}, LanguageCodePageOf{0x36, 1252}, LanguageCodePageOf{0x38, 1252},
    LanguageCodePageOf{0x3C, 1252}, LanguageCodePageOf{0x3E, 1252}, LanguageCodePageOf{0x3F, 1251},
    LanguageCodePageOf{0x40, 1251}, LanguageCodePageOf{0x41, 1252}, LanguageCodePageOf{0x44, 1251},
    LanguageCodePageOf{0x56, 1252},
};

std::optional<unsigned> LanguageId(View word)
{
    for (const Language& language : kLanguages)
    {
        if (EqualIgnoringAsciiCase(word, language.name))
        {
            return language.id;
        }
    }
    return Number(word);
}

// The sublanguage's number, for the names the languages with several code pages use; a name
// that says its script ("..._CYRILLIC", "..._LATIN") or country is read from the name itself.
std::optional<unsigned> SublanguageId(View word)
{
    if (EqualIgnoringAsciiCase(word, u"SUBLANG_NEUTRAL"))
    {
        return 0x00;
    }
    if (EqualIgnoringAsciiCase(word, u"SUBLANG_DEFAULT"))
    {
        return 0x01;
    }
    return Number(word);
}

// Languages whose code page follows the sublanguage: 0 when it does not tell.
unsigned CodePageBySublanguage(unsigned language, View name, std::optional<unsigned> sub)
{
    std::u16string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), UpperAscii<char16_t>);
    const bool cyrillic = Contains(upper, u"CYRILLIC");
    const bool latin = Contains(upper, u"LATIN");
    switch (language)
    {
    case kChinese:
        if (Contains(upper, u"SIMPLIFIED") || Contains(upper, u"SINGAPORE"))
        {
            return 936;
        }
        if (Contains(upper, u"TRADITIONAL") || Contains(upper, u"HONGKONG") ||
            Contains(upper, u"MACAU"))
        {
            return 950;
        }
        if (sub == 0x02u || sub == 0x04u)
        {
            return 936;
        }
        if (sub == 0x01u || sub == 0x03u || sub == 0x05u)
        {
            return 950;
        }
        return 0;
    case kSerbianCroatianBosnian:
        if (cyrillic)
        {
            return 1251;
        }
        if (latin || Contains(upper, u"CROATIAN"))
        {
            return 1250;
        }
        if (sub == 0x03u || sub == 0x07u || sub == 0x08u || sub == 0x0Au || sub == 0x0Cu)
        {
            return 1251;
        }
        return sub && *sub != 0 ? 1250 : 0;
    case kAzeri:
    case kUzbek:
        if (cyrillic || sub == 0x02u)
        {
            return 1251;
        }
        return latin || sub == 0x01u ? 1254 : 0;
    case kMongolian:
        return cyrillic || sub == 0x01u ? 1251 : 0;
    default:
        return 0;
    }
}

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
    while (!text.empty() && IsBlank(text.front()))
    {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back()))
    {
        text.remove_suffix(1);
    }
    return CString(text);
}

// `#pragma code_page(N)`: N, or nothing (DEFAULT, 65001, another pragma).
std::optional<unsigned> PragmaCodePage(View line)
{
    Words words(line);
    if (!words.Take(u'#') || words.Word() != u"pragma" || words.Word() != u"code_page" ||
        !words.Take(u'('))
    {
        return std::nullopt;
    }
    const std::optional<unsigned> number = Number(words.Word());
    if (!number || *number == 0 || *number == kUtf8CodePage || !words.Take(u')'))
    {
        return std::nullopt;
    }
    return number;
}

// `LANGUAGE lang, sublang` at the start of a line: its language's code page, or nothing.
std::optional<unsigned> LanguageStatementCodePage(View line)
{
    Words words(line);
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

bool IsResourceScript(const CString& name)
{
    return ReferenceFileTypeOf(name) == ReferenceFileType::ResourceScript;
}

// The declarations of the scripts below a folder, in the order of the walk.
class ScriptWalk
{
public:
    explicit ScriptWalk(ProjectFiles& files) : m_files(files) {}

    void Walk(const CString& folder)
    {
        // The typed listing tells a folder by its entry's type, with no look at its permissions:
        // on a tree of 20,000 files it takes this walk from 37 ms of processor time to 22.
        std::vector<os::TypedEntry> entries;
        if (!os::ListFolder(folder, entries))
        {
            return;
        }
        std::sort(entries.begin(), entries.end(),
                  [](const os::TypedEntry& a, const os::TypedEntry& b) { return a.name < b.name; });
        for (const os::TypedEntry& entry : entries)
        {
            if (!IsWalkedName(entry.name))
            {
                continue;
            }
            if (entry.type == os::EntryType::Folder)
            {
                Walk(JoinPath(folder, entry.name));
                continue;
            }
            if (entry.type != os::EntryType::File || !IsResourceScript(entry.name))
            {
                continue;
            }
            const CString path = JoinPath(folder, entry.name);
            if (!m_files.ReadFile(path, m_bytes))
            {
                continue;
            }
            ScriptCodePages declared = CodePagesDeclaredIn(m_bytes);
            if (!declared.pragmas.empty() || !declared.languages.empty())
            {
                scripts.push_back({path, std::move(declared)});
            }
        }
    }

    std::vector<std::pair<CString, ScriptCodePages>> scripts;

private:
    ProjectFiles& m_files;
    std::string m_bytes;
};

// The one code page all the statements name, with the first that names it; nothing when there
// are none or they disagree.
std::optional<ProjectCodePage> Agreed(
    const std::vector<std::pair<CString, ScriptCodePages>>& scripts,
    std::vector<CodePageStatement> ScriptCodePages::*statements)
{
    std::optional<ProjectCodePage> agreed;
    for (const auto& [path, declared] : scripts)
    {
        for (const CodePageStatement& statement : declared.*statements)
        {
            if (!agreed)
            {
                agreed = ProjectCodePage{statement.codePage, path, statement};
            }
            else if (agreed->codePage != statement.codePage)
            {
                return ProjectCodePage{};
            }
        }
    }
    return agreed;
}

} // namespace

unsigned LanguageCodePage(std::u16string_view language, std::u16string_view sublanguage)
{
    const std::optional<unsigned> id = LanguageId(language);
    if (!id || *id == kNeutral || *id == kInvariant || *id == kEnglish)
    {
        return 0;
    }
    for (const LanguageCodePageOf& entry : kCodePages)
    {
        if (entry.id == *id)
        {
            return entry.codePage;
        }
    }
    return CodePageBySublanguage(*id, sublanguage, SublanguageId(sublanguage));
}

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

ProjectCodePage FindProjectCodePage(const CString& folder)
{
    SystemProjectFiles files;
    ScriptWalk walk(files);
    walk.Walk(folder);
    // A pragma says exactly how the compiler reads the project's ANSI text; a language says
    // only where the project was saved.
    std::optional<ProjectCodePage> found = Agreed(walk.scripts, &ScriptCodePages::pragmas);
    if (!found)
    {
        found = Agreed(walk.scripts, &ScriptCodePages::languages);
    }
    if (!found || found->codePage == 0 || !UsableCodePage(found->codePage))
    {
        return {};
    }
    return *found;
}

CString DescribeProjectCodePage(const ProjectCodePage& found, bool written)
{
    return CString(written ? u"ANSI files are read and written in " : u"ANSI files are read in ") +
           CodePageName(found.codePage) + u", as " + found.script + u" declares (" +
           found.statement.text + u").";
}

void TakeProjectCodePage(RunSettings& settings, const CString& folder, RenameObserver& observer)
{
    if (settings.codePage != 0)
    {
        return;
    }
    const ProjectCodePage found = FindProjectCodePage(folder);
    if (found.codePage == 0)
    {
        return;
    }
    settings.codePage = found.codePage;
    observer.OnProjectCodePage(found);
}
