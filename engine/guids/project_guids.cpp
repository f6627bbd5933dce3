#include "engine/guids/project_guids.h"

namespace
{

constexpr size_t kGuidLength = 36;

// A text's code units: bytes, or after a UTF-16 signature pairs of bytes in its order.
class Units
{
public:
    explicit Units(std::string_view bytes) : m_bytes(bytes)
    {
        if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
            static_cast<unsigned char>(bytes[1]) == 0xFE)
        {
            m_start = 2;
            m_width = 2;
        }
        else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
                 static_cast<unsigned char>(bytes[1]) == 0xFF)
        {
            m_start = 2;
            m_width = 2;
            m_bigEndian = true;
        }
        m_size = (bytes.size() - m_start) / m_width;
    }

    size_t Size() const { return m_size; }

    char16_t At(size_t i) const
    {
        const size_t at = m_start + i * m_width;
        const auto byte = [&](size_t k) { return static_cast<unsigned char>(m_bytes[k]); };
        if (m_width == 1)
        {
            return byte(at);
        }
        return m_bigEndian ? static_cast<char16_t>(byte(at) << 8 | byte(at + 1))
                           : static_cast<char16_t>(byte(at + 1) << 8 | byte(at));
    }

    // Where unit i keeps an ASCII character, which its other byte (in UTF-16) leaves at zero.
    size_t AsciiByte(size_t i) const
    {
        return m_start + i * m_width + (m_width == 2 && m_bigEndian ? 1 : 0);
    }

private:
    std::string_view m_bytes;
    size_t m_start = 0;
    size_t m_width = 1;
    bool m_bigEndian = false;
    size_t m_size = 0;
};

bool IsHex(char16_t ch)
{
    return (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'F') || (ch >= u'a' && ch <= u'f');
}

bool IsGuidCharacter(char16_t ch)
{
    return IsHex(ch) || ch == u'-';
}

char16_t AsciiUpper(char16_t ch)
{
    return ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - 32) : ch;
}

// Whether a GUID starts at unit i, standing alone: no hexadecimal digit or dash right before
// or after it, so that no part of a longer run of digits is taken for one.
bool GuidAt(const Units& units, size_t i)
{
    if (i + kGuidLength > units.Size())
    {
        return false;
    }
    for (size_t k = 0; k < kGuidLength; ++k)
    {
        const char16_t ch = units.At(i + k);
        const bool dash = k == 8 || k == 13 || k == 18 || k == 23;
        if (dash ? ch != u'-' : !IsHex(ch))
        {
            return false;
        }
    }
    return (i == 0 || !IsGuidCharacter(units.At(i - 1))) &&
           (i + kGuidLength == units.Size() || !IsGuidCharacter(units.At(i + kGuidLength)));
}

GuidKey KeyAt(const Units& units, size_t i)
{
    GuidKey key(kGuidLength, '\0');
    for (size_t k = 0; k < kGuidLength; ++k)
    {
        key[k] = static_cast<char>(AsciiUpper(units.At(i + k)));
    }
    return key;
}

// Whether the text at unit i spells `word` (ASCII), ignoring the case of A to Z.
bool WordAt(const Units& units, size_t i, std::string_view word)
{
    if (i + word.size() > units.Size())
    {
        return false;
    }
    for (size_t k = 0; k < word.size(); ++k)
    {
        if (AsciiUpper(units.At(i + k)) != AsciiUpper(static_cast<char16_t>(word[k])))
        {
            return false;
        }
    }
    return true;
}

// Whether the GUID at unit i is the first one of a solution's Project("{TYPE}") line: the type
// of the project, shared by every project of that type.
bool IsProjectTypeGuid(const Units& units, size_t i)
{
    constexpr std::string_view kOpening = "Project(\"{";
    if (i < kOpening.size() || !WordAt(units, i - kOpening.size(), kOpening))
    {
        return false;
    }
    for (size_t k = i - kOpening.size(); k > 0; --k)
    {
        const char16_t ch = units.At(k - 1);
        if (ch == u'\n' || ch == u'\r')
        {
            return true;
        }
        if (ch != u' ' && ch != u'\t' && ch != 0xFEFF)
        {
            return false;
        }
    }
    return true;
}

// Where each kind of file names the GUID it defines: the text before it, the characters that may
// stand between that text and the GUID, and whether an equals sign must be among them.
struct Definition
{
    std::string_view name;
    std::u16string_view between;
    bool equals;
};

bool DefinitionOf(GuidFileKind kind, Definition& definition)
{
    switch (kind)
    {
    case GuidFileKind::VcxProject:
        definition = {"<ProjectGuid>", u" \t\r\n{", false};
        return true;
    case GuidFileKind::VcProject:
        definition = {"ProjectGUID", u" \t\r\n=\"'{", true};
        return true;
    case GuidFileKind::Solution:
        definition = {"SolutionGuid", u" \t\r\n={", true};
        return true;
    case GuidFileKind::None:
        break;
    }
    return false;
}

// The new GUID in the letter case of the old one, group by group (8-4-4-4-12): each group as
// most letters of the group it replaces, a group of digits alone as most letters of the whole.
void WriteInCaseOf(std::string& bytes, const Units& units, size_t i, const GuidKey& key)
{
    constexpr size_t kGroupEnds[] = {8, 13, 18, 23, kGuidLength};
    const auto balance = [&](size_t from, size_t to) {
        int lowerMinusUpper = 0;
        for (size_t k = from; k < to; ++k)
        {
            const char16_t ch = units.At(i + k);
            lowerMinusUpper += ch >= u'a' && ch <= u'f' ? 1 : ch >= u'A' && ch <= u'F' ? -1 : 0;
        }
        return lowerMinusUpper;
    };
    const bool wholeLower = balance(0, kGuidLength) > 0;
    size_t from = 0;
    for (const size_t to : kGroupEnds)
    {
        const int group = balance(from, to);
        const bool lower = group != 0 ? group > 0 : wholeLower;
        for (size_t k = from; k < to; ++k)
        {
            char ch = key[k];
            if (lower && ch >= 'A' && ch <= 'F')
            {
                ch = static_cast<char>(ch + 32);
            }
            bytes[units.AsciiByte(i + k)] = ch;
        }
        from = to;
    }
}

int Replace(std::string_view text, GuidFileKind kind, const GuidMap& map, std::string* out)
{
    if (map.empty())
    {
        return 0;
    }
    const Units units(text);
    int replaced = 0;
    for (size_t i = 0; i + kGuidLength <= units.Size(); ++i)
    {
        if (!IsHex(units.At(i)) || units.At(i + 8) != u'-' || !GuidAt(units, i))
        {
            continue;
        }
        const auto found = map.find(KeyAt(units, i));
        if (found != map.end() && !(kind == GuidFileKind::Solution && IsProjectTypeGuid(units, i)))
        {
            ++replaced;
            if (out != nullptr)
            {
                WriteInCaseOf(*out, units, i, found->second);
            }
        }
        i += kGuidLength - 1;
    }
    return replaced;
}

} // namespace

GuidFileKind GuidFileKindOf(const CString& fileName)
{
    const int stop = fileName.ReverseFind(u'.');
    if (stop < 0)
    {
        return GuidFileKind::None;
    }
    CString extension = fileName.Mid(stop + 1);
    extension.MakeLower();
    if (extension == u"sln")
    {
        return GuidFileKind::Solution;
    }
    if (extension == u"vcxproj")
    {
        return GuidFileKind::VcxProject;
    }
    if (extension == u"vcproj")
    {
        return GuidFileKind::VcProject;
    }
    return GuidFileKind::None;
}

std::vector<GuidKey> FindDefinedGuids(std::string_view bytes, GuidFileKind kind)
{
    std::vector<GuidKey> found;
    Definition definition;
    if (!DefinitionOf(kind, definition))
    {
        return found;
    }
    const Units units(bytes);
    for (size_t i = 0; i < units.Size(); ++i)
    {
        if (!WordAt(units, i, definition.name))
        {
            continue;
        }
        size_t at = i + definition.name.size();
        bool equals = false;
        // A few characters at most stand between the name and its GUID.
        for (size_t end = at + 16;
             at < units.Size() && at < end &&
             definition.between.find(units.At(at)) != std::u16string_view::npos;
             ++at)
        {
            equals = equals || units.At(at) == u'=';
        }
        if ((equals || !definition.equals) && GuidAt(units, at))
        {
            found.push_back(KeyAt(units, at));
            i = at + kGuidLength - 1;
        }
    }
    return found;
}

int ReplaceGuids(std::string& bytes, GuidFileKind kind, const GuidMap& map)
{
    return Replace(bytes, kind, map, &bytes);
}

int CountGuids(std::string_view bytes, GuidFileKind kind, const GuidMap& map)
{
    return Replace(bytes, kind, map, nullptr);
}

GuidKey GuidFromRandomBytes(const uint8_t (&bytes)[16])
{
    uint8_t value[16];
    for (size_t i = 0; i < 16; ++i)
    {
        value[i] = bytes[i];
    }
    value[6] = static_cast<uint8_t>((value[6] & 0x0F) | 0x40); // version 4: random
    value[8] = static_cast<uint8_t>((value[8] & 0x3F) | 0x80); // the RFC 4122 variant
    constexpr char kDigits[] = "0123456789ABCDEF";
    GuidKey key;
    for (size_t i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
        {
            key += '-';
        }
        key += kDigits[value[i] >> 4];
        key += kDigits[value[i] & 0x0F];
    }
    return key;
}

CString ShownGuid(const GuidKey& key)
{
    return u"{" + CString::FromUtf8(key) + u"}";
}
