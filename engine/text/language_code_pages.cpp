// The ANSI code page of each language a LANGUAGE statement may name: one table of the names
// scripts give the primary languages, and the rule of the few whose code page follows the
// sublanguage.
#include "engine/text/project_code_page.h"

#include "engine/text/script_words.h"

#include <algorithm>
#include <optional>
#include <string>

namespace
{

using View = std::u16string_view;

// The code page of neutral, invariant and English: none, as they are left out (nearly every MFC
// script carries them beside its own language).
constexpr unsigned kLeftOut = 0;
// The code page of a language whose code page follows its sublanguage.
constexpr unsigned kBySublanguage = ~0u;

constexpr unsigned kChinese = 0x04;
constexpr unsigned kSerbianCroatianBosnian = 0x1A;
constexpr unsigned kAzeri = 0x2C;
constexpr unsigned kUzbek = 0x43;
constexpr unsigned kMongolian = 0x50;

// A primary language by a name scripts give it: its identifier and its ANSI code page.
struct Language
{
    View name;
    unsigned id;
    unsigned codePage;
};

constexpr Language kLanguages[] = {
    Language{u"LANG_NEUTRAL", 0x00, kLeftOut},
    Language{u"LANG_INVARIANT", 0x7F, kLeftOut},
    Language{u"LANG_ARABIC", 0x01, 1256},
    Language{u"LANG_BULGARIAN", 0x02, 1251},
    Language{u"LANG_CATALAN", 0x03, 1252},
    Language{u"LANG_CHINESE", kChinese, kBySublanguage},
    Language{u"LANG_CHINESE_SIMPLIFIED", kChinese, kBySublanguage},
    Language{u"LANG_CHINESE_TRADITIONAL", kChinese, kBySublanguage},
    Language{u"LANG_CZECH", 0x05, 1250},
    Language{u"LANG_DANISH", 0x06, 1252},
    Language{u"LANG_GERMAN", 0x07, 1252},
    Language{u"LANG_GREEK", 0x08, 1253},
    Language{u"LANG_ENGLISH", 0x09, kLeftOut},
    Language{u"LANG_SPANISH", 0x0A, 1252},
    Language{u"LANG_FINNISH", 0x0B, 1252},
    Language{u"LANG_FRENCH", 0x0C, 1252},
    Language{u"LANG_HEBREW", 0x0D, 1255},
    Language{u"LANG_HUNGARIAN", 0x0E, 1250},
    Language{u"LANG_ICELANDIC", 0x0F, 1252},
    Language{u"LANG_ITALIAN", 0x10, 1252},
    Language{u"LANG_JAPANESE", 0x11, 932},
    Language{u"LANG_KOREAN", 0x12, 949},
    Language{u"LANG_DUTCH", 0x13, 1252},
    Language{u"LANG_NORWEGIAN", 0x14, 1252},
    Language{u"LANG_POLISH", 0x15, 1250},
    Language{u"LANG_PORTUGUESE", 0x16, 1252},
    Language{u"LANG_ROMANSH", 0x17, 1252},
    Language{u"LANG_ROMANIAN", 0x18, 1250},
    Language{u"LANG_RUSSIAN", 0x19, 1251},
    Language{u"LANG_CROATIAN", kSerbianCroatianBosnian, kBySublanguage},
    Language{u"LANG_SERBIAN", kSerbianCroatianBosnian, kBySublanguage},
    Language{u"LANG_BOSNIAN", kSerbianCroatianBosnian, kBySublanguage},
    Language{u"LANG_SLOVAK", 0x1B, 1250},
    Language{u"LANG_ALBANIAN", 0x1C, 1250},
    Language{u"LANG_SWEDISH", 0x1D, 1252},
    Language{u"LANG_THAI", 0x1E, 874},
    Language{u"LANG_TURKISH", 0x1F, 1254},
    Language{u"LANG_URDU", 0x20, 1256},
    Language{u"LANG_INDONESIAN", 0x21, 1252},
    Language{u"LANG_UKRAINIAN", 0x22, 1251},
    Language{u"LANG_BELARUSIAN", 0x23, 1251},
    Language{u"LANG_SLOVENIAN", 0x24, 1250},
    Language{u"LANG_ESTONIAN", 0x25, 1257},
    Language{u"LANG_LATVIAN", 0x26, 1257},
    Language{u"LANG_LITHUANIAN", 0x27, 1257},
    Language{u"LANG_FARSI", 0x29, 1256},
    Language{u"LANG_PERSIAN", 0x29, 1256},
    Language{u"LANG_VIETNAMESE", 0x2A, 1258},
    Language{u"LANG_AZERI", kAzeri, kBySublanguage},
    Language{u"LANG_AZERBAIJANI", kAzeri, kBySublanguage},
    Language{u"LANG_BASQUE", 0x2D, 1252},
    Language{u"LANG_MACEDONIAN", 0x2F, 1251},
    Language{u"LANG_AFRIKAANS", 0x36, 1252},
    Language{u"LANG_FAEROESE", 0x38, 1252},
    Language{u"LANG_IRISH", 0x3C, 1252},
    Language{u"LANG_MALAY", 0x3E, 1252},
    Language{u"LANG_KAZAK", 0x3F, 1251},
    Language{u"LANG_KYRGYZ", 0x40, 1251},
    Language{u"LANG_SWAHILI", 0x41, 1252},
    Language{u"LANG_UZBEK", kUzbek, kBySublanguage},
    Language{u"LANG_TATAR", 0x44, 1251},
    Language{u"LANG_MONGOLIAN", kMongolian, kBySublanguage},
    Language{u"LANG_GALICIAN", 0x56, 1252},
};

// The language a word names, by its name or its number; null when it is not known.
const Language* LanguageOf(View word)
{
    for (const Language& language : kLanguages)
    {
        if (EqualIgnoringAsciiCase(word, language.name))
        {
            return &language;
        }
    }
    const std::optional<unsigned> id = script_words::Number(word);
    for (const Language& language : kLanguages)
    {
        if (id && language.id == *id)
        {
            return &language;
        }
    }
    return nullptr;
}

bool Contains(View text, View part)
{
    return text.find(part) != View::npos;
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
    return script_words::Number(word);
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

} // namespace

unsigned LanguageCodePage(std::u16string_view language, std::u16string_view sublanguage)
{
    const Language* known = LanguageOf(language);
    if (known == nullptr)
    {
        return 0;
    }
    if (known->codePage != kBySublanguage)
    {
        return known->codePage;
    }
    return CodePageBySublanguage(known->id, sublanguage, SublanguageId(sublanguage));
}
