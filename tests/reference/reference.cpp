#include "tests/reference/reference.h"

namespace reference
{

std::u16string Lowered(const std::u16string& text)
{
    std::u16string out = text;
    for (char16_t& ch : out)
    {
        if (ch >= u'A' && ch <= u'Z')
        {
            ch = static_cast<char16_t>(ch - u'A' + u'a');
        }
    }
    return out;
}

int Match(const std::u16string& text, const std::u16string& pattern, Options options)
{
    std::u16string t = text;
    std::u16string p = pattern;
    if (options.ignoreCase)
    {
        t = Lowered(t);
        p = Lowered(p);
    }
    if (options.wholeMatch)
    {
        return t == p ? 0 : -1;
    }
    if (p.size() > t.size())
    {
        return -1;
    }
    for (size_t start = 0; start + p.size() <= t.size(); ++start)
    {
        bool same = true;
        for (size_t i = 0; i < p.size(); ++i)
        {
            if (t[start + i] != p[i])
            {
                same = false;
                break;
            }
        }
        if (same)
        {
            return static_cast<int>(start);
        }
    }
    return -1;
}

namespace
{
std::u16string ReplacedAt(const std::u16string& text, size_t position, size_t oldLength,
                          const std::u16string& newText)
{
    return text.substr(0, position) + newText + text.substr(position + oldLength);
}
} // namespace

std::u16string Replace(const std::u16string& text, const std::u16string& oldText,
                       const std::u16string& newText, Options options)
{
    int position = Match(text, oldText, options);
    if (Match(newText, oldText, options) >= 0)
    {
        if (position < 0)
        {
            return text;
        }
        return ReplacedAt(text, static_cast<size_t>(position), oldText.size(), newText);
    }
    const size_t n = text.size();
    const size_t m = newText.size();
    const size_t growthLimit = 2 * (n + 1) * (m + 1) + 4096;
    const size_t passLimit = growthLimit + (n + 1) * (n + 1);
    std::u16string result = text;
    size_t passes = 0;
    while (position >= 0)
    {
        result = ReplacedAt(result, static_cast<size_t>(position), oldText.size(), newText);
        ++passes;
        if (passes > passLimit || result.size() > growthLimit)
        {
            return text;
        }
        position = Match(result, oldText, options);
    }
    return result;
}

std::u16string Widen(const std::string& bytes)
{
    std::u16string out;
    for (char byte : bytes)
    {
        out += static_cast<char16_t>(static_cast<unsigned char>(byte));
    }
    return out;
}

std::string Narrow(const std::u16string& chars)
{
    std::string out;
    for (char16_t ch : chars)
    {
        out += static_cast<char>(static_cast<unsigned char>(ch));
    }
    return out;
}

int MatchBytes(const std::string& text, const std::string& pattern, Options options)
{
    return Match(Widen(text), Widen(pattern), options);
}

std::string ReplaceBytes(const std::string& text, const std::string& oldText,
                         const std::string& newText, Options options)
{
    return Narrow(Replace(Widen(text), Widen(oldText), Widen(newText), options));
}

std::vector<std::string> Pieces(const std::string& bytes, LineEnds lineEnds)
{
    std::string text;
    if (lineEnds == LineEnds::Crlf)
    {
        for (size_t i = 0; i < bytes.size(); ++i)
        {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            {
                continue; // the LF that follows stands for the pair
            }
            text += bytes[i];
        }
    }
    else
    {
        text = bytes;
    }
    std::vector<std::string> pieces;
    std::string piece;
    for (char ch : text)
    {
        piece += ch;
        if (ch == '\n' || piece.size() == kPieceLength)
        {
            pieces.push_back(piece);
            piece.clear();
        }
    }
    if (!piece.empty())
    {
        pieces.push_back(piece);
    }
    return pieces;
}

std::string Written(const std::vector<std::string>& pieces, LineEnds lineEnds)
{
    std::string out;
    for (const std::string& piece : pieces)
    {
        for (char ch : piece)
        {
            if (ch == '\n' && lineEnds == LineEnds::Crlf)
            {
                out += '\r';
            }
            out += ch;
        }
    }
    return out;
}

bool OldBytes(const std::u16string& oldText, std::string& bytes)
{
    for (char16_t ch : oldText)
    {
        if (ch > 255)
        {
            return false;
        }
    }
    bytes = Narrow(oldText);
    return true;
}

std::string Utf8(const std::u16string& text)
{
    std::string out;
    auto put = [&out](unsigned value) { out += static_cast<char>(value); };
    for (size_t i = 0; i < text.size(); ++i)
    {
        unsigned cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        }
        else if (cp >= 0xDC80 && cp <= 0xDCFF)
        {
            put(cp - 0xDC00); // a byte of a name that was not UTF-8, carried through
            continue;
        }
        else if (cp >= 0xD800 && cp <= 0xDFFF)
        {
            cp = 0xFFFD;
        }
        if (cp < 0x80)
        {
            put(cp);
        }
        else if (cp < 0x800)
        {
            put(0xC0 | (cp >> 6));
            put(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            put(0xE0 | (cp >> 12));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        }
        else
        {
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string NewBytes(const std::u16string& newText)
{
    std::string bytes;
    if (OldBytes(newText, bytes))
    {
        return bytes;
    }
    return Utf8(newText);
}

Rewrite RewriteContent(const std::string& bytes, const std::u16string& oldText,
                       const std::u16string& newText, Options options, LineEnds lineEnds)
{
    Rewrite result;
    result.bytes = bytes;
    std::string oldBytes;
    if (!OldBytes(oldText, oldBytes))
    {
        return result;
    }
    const std::vector<std::string> pieces = Pieces(bytes, lineEnds);
    for (const std::string& piece : pieces)
    {
        if (MatchBytes(piece, oldBytes, Options{true, false}) >= 0)
        {
            result.examined = true;
            break;
        }
    }
    if (!result.examined)
    {
        return result;
    }
    const std::string newBytes = NewBytes(newText);
    std::vector<std::string> written;
    bool changed = false;
    for (const std::string& piece : pieces)
    {
        std::string out = piece;
        if (MatchBytes(piece, oldBytes, options) >= 0)
        {
            out = ReplaceBytes(piece, oldBytes, newBytes, options);
        }
        if (out != piece)
        {
            changed = true;
        }
        written.push_back(out);
    }
    if (lineEnds == LineEnds::Keep && !changed)
    {
        return result;
    }
    result.rewritten = true;
    result.bytes = Written(written, lineEnds);
    return result;
}

bool NewFileName(const std::u16string& name, const std::u16string& oldText,
                 const std::u16string& newText, Options options, std::u16string& newName)
{
    if (name.find(oldText) == std::u16string::npos)
    {
        return false;
    }
    newName = Replace(name, oldText, newText, options);
    return newName != name;
}

bool NewFolderName(const std::u16string& name, const std::u16string& oldText,
                   const std::u16string& newText, Options options, std::u16string& newName)
{
    newName = Replace(name, oldText, newText, options);
    return newName != name;
}

bool ListedExtension(const std::u16string& fileName)
{
    static const char16_t* const kListed[] = {u"cpp",    u"h",       u"hpj",     u"rc",
                                              u"vcproj", u"vcxproj", u"filters", u"sln",
                                              u"txt",    u"htm",     u"html",    u"pln"};
    const size_t dot = fileName.rfind(u'.');
    if (dot == std::u16string::npos)
    {
        return false;
    }
    const std::u16string extension = fileName.substr(dot + 1);
    for (const char16_t* listed : kListed)
    {
        if (extension == listed)
        {
            return true;
        }
    }
    return false;
}

} // namespace reference
