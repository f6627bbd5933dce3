/*
 * Finds, replaces and rewrites text in the plainest way, unit by unit and without buffers, to give
 * results that faster code can be compared with. Everything runs on UTF-16 units: bytes are
 * widened one to one, go through the same Match and ReplaceStyled, and are narrowed again.
 * RewriteContent joins the parts for a whole file held in memory: DetectForm finds the encoding,
 * Pieces cuts the text, Replaced works on each piece with its neighbours in view, and Written puts
 * the line ends back. The functions share no changing state, so they can be called in any order.
 */
#include "tests/reference/reference.h"

#include <functional>
#include <type_traits>

namespace reference
{

// Folds only A to Z and leaves every other unit alone, also accented letters. The length stays the
// same, so a position found in the folded text is valid in the original.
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

// Every unit above 127 counts as part of a word: accented letters, surrogate halves and, in
// widened bytes, each byte of a multi-byte UTF-8 character.
bool WordUnit(char16_t unit)
{
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
           (unit >= u'0' && unit <= u'9') || unit == u'_' || unit > 127;
}

// Returns the first position that fits, or -1. An empty pattern fits at 0 unless a whole match is
// asked for. keepCase implies ignoring case, because occurrences in any case have to be found
// before their style can be taken over.
int Match(const std::u16string& text, const std::u16string& pattern, Options options)
{
    std::u16string t = text;
    std::u16string p = pattern;
    if (options.ignoreCase || options.keepCase)
    {
        t = Lowered(t);
        p = Lowered(p);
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
        // An occurrence that touches a word is passed over and the search goes on: a whole match
        // of "cat" in "concat cat" rejects position 3 because of the 'n' before it and returns 7.
        // At the ends of the text, options.before and options.after stand in for the neighbours,
        // and a negative value means there is none.
        if (same && options.wholeMatch)
        {
            const size_t end = start + p.size();
            const bool touchedBefore =
                start > 0 ? WordUnit(t[start - 1])
                          : options.before >= 0 && WordUnit(static_cast<char16_t>(options.before));
            const bool touchedAfter =
                end < t.size()
                    ? WordUnit(t[end])
                    : options.after >= 0 && WordUnit(static_cast<char16_t>(options.after));
            same = !touchedBefore && !touchedAfter;
        }
        if (same)
        {
            return static_cast<int>(start);
        }
    }
    return -1;
}

// Returns 'C' for a capital, 's' for a small letter and 0 for a unit without case. When `other` is
// given, it receives the partner in the other case, or `ch` itself if there is none. Each range of
// pairs is tried in turn; nothing returns early, so the ranges must not overlap.
char CaseOf(char16_t ch, char16_t* other)
{
    char16_t partner = ch;
    char kind = 0;
    const auto pair = [&](char16_t capital, char16_t small) {
        if (ch == capital)
        {
            partner = small;
            kind = 'C';
        }
        else if (ch == small)
        {
            partner = capital;
            kind = 's';
        }
    };
    for (char16_t c = u'A'; c <= u'Z'; ++c)
    {
        pair(c, static_cast<char16_t>(c + 32));
    }
    for (char16_t c = 0xC0; c <= 0xDE; ++c)
    {
        // 0xD7 and 0xF7 are the multiplication and division signs, which lie 32 apart in the
        // middle of the letters.
        if (c != 0xD7)
        {
            pair(c, static_cast<char16_t>(c + 32));
        }
    }
    // The capital of 0xFF lies outside Latin-1, so the distance of 32 does not hold for it.
    pair(0x178, 0xFF);
    for (char16_t c = 0x100; c < 0x180; c += 2)
    {
        // Latin Extended-A: pairs from 0x100 to 0x137 and 0x14A to 0x177, capital even; from
        // 0x139 to 0x148 and 0x179 to 0x17E, capital odd.
        if (c <= 0x136 && c != 0x130)
        {
            pair(c, static_cast<char16_t>(c + 1));
        }
        else if (c >= 0x14A && c <= 0x176)
        {
            pair(c, static_cast<char16_t>(c + 1));
        }
    }
    for (char16_t c = 0x139; c <= 0x147; c += 2)
    {
        pair(c, static_cast<char16_t>(c + 1));
    }
    for (char16_t c = 0x179; c <= 0x17D; c += 2)
    {
        pair(c, static_cast<char16_t>(c + 1));
    }
    for (char16_t c = 0x391; c <= 0x3A9; ++c)
    {
        // 0x3A2 is unassigned. Its place 32 further on, 0x3C2, is the final sigma, which is
        // handled below as a small letter without a partner.
        if (c != 0x3A2)
        {
            pair(c, static_cast<char16_t>(c + 32));
        }
    }
    for (char16_t c = 0x410; c <= 0x42F; ++c)
    {
        pair(c, static_cast<char16_t>(c + 32));
    }
    for (char16_t c = 0x400; c <= 0x40F; ++c)
    {
        pair(c, static_cast<char16_t>(c + 80));
    }
    // Letters that have a case but no partner in the ranges above. `partner` stays `ch`, which
    // tells InCase to leave them as they are. 0x130 and 0x131 are here because the loop above must
    // not pair them with each other.
    if (kind == 0)
    {
        for (char16_t small : {u'\u00DF', u'\u0131', u'\u0138', u'\u0149', u'\u017F', u'\u03C2'})
        {
            kind = ch == small ? 's' : kind;
        }
        kind = ch == 0x130 ? 'C' : kind;
    }
    if (other != nullptr)
    {
        *other = partner;
    }
    return kind;
}

namespace
{
// `asciiOnly` is for widened bytes, where a unit above 127 may be only a part of a character and
// says nothing about case.
char LetterCase(char16_t ch, bool asciiOnly)
{
    if (asciiOnly)
    {
        return ch >= u'A' && ch <= u'Z' ? 'C' : ch >= u'a' && ch <= u'z' ? 's' : 0;
    }
    return CaseOf(ch);
}

// Returns `ch` itself when it has no case, already has the wanted one or has no partner. For ASCII
// the partner is 32 away: 'b' (98) wanted as a capital becomes 'B' (66).
char16_t InCase(char16_t ch, char wanted, bool asciiOnly)
{
    char16_t other = ch;
    const char kind = asciiOnly ? LetterCase(ch, true) : CaseOf(ch, &other);
    if (asciiOnly && kind != 0)
    {
        other = static_cast<char16_t>(kind == 'C' ? ch + 32 : ch - 32);
    }
    return kind != 0 && kind != wanted && other != ch ? other : ch;
}
} // namespace

// Writes the new text in the letter case of the occurrence. With "barBaz" as the new text, "FOO"
// gives "BARBAZ", "foo" gives "barbaz", "Foo" gives "BarBaz", and a mix such as "fooBar" gives the
// text as it stands.
std::u16string InStyleOf(const std::u16string& occurrence, const std::u16string& newText,
                         bool asciiOnly)
{
    std::string cases;
    for (char16_t ch : occurrence)
    {
        if (const char kind = LetterCase(ch, asciiOnly))
        {
            cases += kind;
        }
    }
    // An occurrence without letters, such as "_1", has no style to take over.
    if (cases.empty())
    {
        return newText;
    }
    std::u16string out = newText;
    // All letters have the same case. A single capital counts as all capitals, so "A" turns the
    // whole new text into capitals.
    if (cases.find('s') == std::string::npos || cases.find('C') == std::string::npos)
    {
        const char wanted = cases[0];
        for (char16_t& ch : out)
        {
            ch = InCase(ch, wanted, asciiOnly);
        }
        return out;
    }
    // What is left is mixed. Only one capital at the front followed by small letters counts as a
    // style; any other mix keeps the new text as given.
    if (cases[0] != 'C' || cases.find('C', 1) != std::string::npos)
    {
        return newText;
    }
    // Only the first letter is raised, and the letters behind it keep their case. Signs and digits
    // before it are passed over: "_bar" becomes "_Bar".
    for (char16_t& ch : out)
    {
        // The first letter; a character beyond ASCII that is none (a script without case) ends
        // the search too.
        if (LetterCase(ch, asciiOnly) != 0 || ch > 127)
        {
            ch = InCase(ch, 'C', asciiOnly);
            break;
        }
    }
    return out;
}

namespace
{
// How keepCase writes the new text: for an occurrence, and every text that may give.
struct Styling
{
    std::function<std::u16string(const std::u16string&)> styled;
    std::vector<std::u16string> forms;
};

// The four sample occurrences lead InStyleOf into each of its outcomes: as given, all capitals,
// all small and first letter raised. A new outcome there needs a sample here, or ReplaceStyled can
// miss a form that holds the old text. The function keeps its own copy of the new text, so it does
// not depend on the argument's lifetime.
Styling LetterStyling(const std::u16string& newText, bool asciiOnly)
{
    Styling styling;
    styling.styled = [newText, asciiOnly](const std::u16string& occurrence) {
        return InStyleOf(occurrence, newText, asciiOnly);
    };
    for (const char16_t* style : {u"", u"A", u"a", u"Ab"})
    {
        styling.forms.push_back(InStyleOf(style, newText, asciiOnly));
    }
    return styling;
}

// The new text in place of the occurrence at `position`.
std::u16string ReplacedAt(const std::u16string& text, size_t position, size_t oldLength,
                          const std::u16string& newText, Options options, const Styling& styling)
{
    const std::u16string occurrence = text.substr(position, oldLength);
    const std::u16string inserted = options.keepCase ? styling.styled(occurrence) : newText;
    return text.substr(0, position) + inserted + text.substr(position + oldLength);
}

// Whether an occurrence of `oldText` starts at `at`: the units there match it, and with a whole
// match its neighbours in `text` are not word units.
bool Occurs(const std::u16string& text, size_t at, const std::u16string& oldText, Options options)
{
    if (at + oldText.size() > text.size())
    {
        return false;
    }
    Options here = options;
    // The units are cut out of the text and have no neighbours there, so the word check is left
    // out here and made below against `text`.
    here.wholeMatch = false;
    if (Match(text.substr(at, oldText.size()), oldText, here) != 0)
    {
        return false;
    }
    const size_t end = at + oldText.size();
    const auto free = [](long unit) { return unit < 0 || !WordUnit(static_cast<char16_t>(unit)); };
    return !options.wholeMatch ||
           ((at == 0 ? free(options.before) : !WordUnit(text[at - 1])) &&
            (end == text.size() ? free(options.after) : !WordUnit(text[end])));
}

// Works in one of two ways. If the new text holds the old one, replacing until nothing is left
// would never end, so each occurrence in the given text is replaced once. Otherwise the first
// occurrence is replaced again and again, including those that a replacement creates: with "ab"
// replaced by nothing, "aabb" becomes "ab" and then empty.
std::u16string ReplaceStyled(const std::u16string& text, const std::u16string& oldText,
                             const std::u16string& newText, Options options, const Styling& styling)
{
    int position = Match(text, oldText, options);
    // The new text holds the old one in any form keepCase may write it in.
    Options alone = options;
    // The new text is judged by itself; the neighbours of the piece have nothing to do with
    // whether it holds the old text.
    alone.before = alone.after = -1;
    bool holds = Match(newText, oldText, alone) >= 0;
    for (const std::u16string& form : styling.forms)
    {
        holds = holds || (options.keepCase && Match(form, oldText, alone) >= 0);
    }
    if (holds)
    {
        if (position < 0)
        {
            return text;
        }
        // An empty old text would never move `at` forward in the loop below, so the new text is
        // put in once, where Match found room for it.
        if (oldText.empty())
        {
            return ReplacedAt(text, static_cast<size_t>(position), 0, newText, options, styling);
        }
        // Every occurrence in the text as given: look at each position in turn, and after an
        // occurrence go on behind it. Whether one stands alone is judged in the text as given.
        std::u16string result;
        size_t at = 0;
        // Goes from left to right without overlaps: with "aa" replaced by "aab", "aaa" becomes
        // "aaba". Reading from `text` and never from `result` keeps inserted text from being
        // matched again.
        while (at < text.size())
        {
            if (Occurs(text, at, oldText, options))
            {
                result +=
                    options.keepCase ? styling.styled(text.substr(at, oldText.size())) : newText;
                at += oldText.size();
            }
            else
            {
                result += text[at];
                ++at;
            }
        }
        return result;
    }
    const size_t n = text.size();
    const size_t m = newText.size();
    // Repeated replacing can grow very fast without ever holding the old text: with "ab" replaced
    // by "bba", each 'a' in front of a 'b' doubles the number of b's behind it, so "aab" ends as
    // "bbbbaa". For a text of 3 units and a new text of 1 the limits are 4112 units and 4128
    // passes.
    const size_t growthLimit = 2 * (n + 1) * (m + 1) + 4096;
    const size_t passLimit = growthLimit + (n + 1) * (n + 1);
    std::u16string result = text;
    size_t passes = 0;
    while (position >= 0)
    {
        result = ReplacedAt(result, static_cast<size_t>(position), oldText.size(), newText, options,
                            styling);
        ++passes;
        if (passes > passLimit || result.size() > growthLimit)
        {
            // Over a limit the text comes back as it was given, not half replaced, so callers see
            // a piece without a change.
            return text;
        }
        // Searches from the start again, because the inserted text can complete an occurrence
        // together with units before it.
        position = Match(result, oldText, options);
    }
    return result;
}
} // namespace

std::u16string Replace(const std::u16string& text, const std::u16string& oldText,
                       const std::u16string& newText, Options options)
{
    return ReplaceStyled(text, oldText, newText, options, LetterStyling(newText, false));
}

// One unit per byte with the same number; nothing is decoded. Without the step through unsigned
// char, 0xE1 could be widened with its sign to 0xFFE1 and match nothing.
std::u16string Widen(const std::string& bytes)
{
    std::u16string out;
    for (char byte : bytes)
    {
        out += static_cast<char16_t>(static_cast<unsigned char>(byte));
    }
    return out;
}

// Undoes Widen. Only the low 8 bits are kept, so the units must not exceed 255 if nothing is to be
// lost.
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

// Styles by ASCII letters only: the widened byte 0xE1 would otherwise pass for a letter with a
// capital and be changed, even inside a UTF-8 character.
std::string ReplaceBytes(const std::string& text, const std::string& oldText,
                         const std::string& newText, Options options)
{
    return Narrow(ReplaceStyled(Widen(text), Widen(oldText), Widen(newText), options,
                                LetterStyling(Widen(newText), true)));
}

namespace
{

// The first half of a surrogate pair; IsLow tells the second.
bool IsHigh(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLow(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// CR LF read as LF, in any kind of units.
template <class Text> Text ReadLineEnds(const Text& units, LineEnds lineEnds)
{
    if (lineEnds == LineEnds::Keep)
    {
        return units;
    }
    Text text;
    for (size_t i = 0; i < units.size(); ++i)
    {
        // Only the CR directly before an LF is dropped. A lone CR stays, and "\r\r\n" becomes
        // "\r\n", from which WrittenUnits makes "\r\r\n" again.
        if (units[i] == '\r' && i + 1 < units.size() && units[i + 1] == '\n')
        {
            continue; // the LF that follows stands for the pair
        }
        text += units[i];
    }
    return text;
}

// Under Crlf each LF gets a CR, whether it had one or not, so a lone LF in the file comes out as
// CR LF. Under Keep the pieces are simply joined.
template <class Text> Text WrittenUnits(const std::vector<Text>& pieces, LineEnds lineEnds)
{
    Text out;
    for (const Text& piece : pieces)
    {
        for (auto unit : piece)
        {
            if (unit == '\n' && lineEnds == LineEnds::Crlf)
            {
                out += '\r';
            }
            out += unit;
        }
    }
    return out;
}

// An odd last byte makes no unit and is left out; RewriteContent keeps it aside and puts it back.
std::u16string Utf16Units(const std::string& bytes, bool bigEndian)
{
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    {
        const unsigned first = static_cast<unsigned char>(bytes[i]);
        const unsigned second = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? first * 256 + second : second * 256 + first);
    }
    return units;
}

std::string Utf16Bytes(const std::u16string& units, bool bigEndian)
{
    std::string bytes;
    for (char16_t unit : units)
    {
        const char high = static_cast<char>(unit / 256);
        const char low = static_cast<char>(unit % 256);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

} // namespace

// A piece ends behind an LF or when it reaches kPieceLength, with the LF counted in. No piece is
// ever empty, which lets callers read the first and last unit of a neighbour, and empty input
// gives no pieces. Joined under Keep, the pieces are the input.
std::vector<std::string> Pieces(const std::string& bytes, LineEnds lineEnds)
{
    const std::string text = ReadLineEnds(bytes, lineEnds);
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

std::vector<std::u16string> Pieces(const std::u16string& units, LineEnds lineEnds)
{
    const std::u16string text = ReadLineEnds(units, lineEnds);
    std::vector<std::u16string> pieces;
    std::u16string piece;
    for (size_t i = 0; i < text.size(); ++i)
    {
        piece += text[i];
        // The line end is tested first, so an LF that also fills the piece ends it once and leaves
        // no empty piece behind.
        if (text[i] == u'\n')
        {
            pieces.push_back(piece);
            piece.clear();
        }
        else if (piece.size() == kPieceLength)
        {
            // A surrogate pair is never split: its first half begins the next piece.
            const bool splitsPair = IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1]);
            // The piece closes one unit short and the first half opens the next one. A first half
            // that no second half follows has nothing to be kept with and stays where it is.
            if (splitsPair)
            {
                piece.pop_back();
            }
            pieces.push_back(piece);
            piece.clear();
            if (splitsPair)
            {
                piece += text[i];
            }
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
    return WrittenUnits(pieces, lineEnds);
}

std::u16string Written(const std::vector<std::u16string>& pieces, LineEnds lineEnds)
{
    return WrittenUnits(pieces, lineEnds);
}

// Accepts only the shortest form of each character up to 0x10FFFF, without surrogates. Empty and
// pure ASCII input is valid.
bool ValidUtf8(const std::string& bytes)
{
    size_t i = 0;
    while (i < bytes.size())
    {
        const unsigned lead = static_cast<unsigned char>(bytes[i]);
        size_t more = 0;
        unsigned long cp = 0;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        // 0xC0 and 0xC1 are missing because they could only begin a longer form of an ASCII
        // character, and above 0xF4 every value would exceed 0x10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF)
        {
            more = 1;
            cp = lead & 0x1F;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            more = 2;
            cp = lead & 0x0F;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            more = 3;
            cp = lead & 0x07;
        }
        else
        {
            return false;
        }
        if (i + more >= bytes.size())
        {
            return false; // cut off at the end
        }
        for (size_t k = 1; k <= more; ++k)
        {
            const unsigned next = static_cast<unsigned char>(bytes[i + k]);
            if (next < 0x80 || next > 0xBF)
            {
                return false;
            }
            // Each following byte adds 6 bits: E2 82 AC gives 2, then 2 * 64 + 2 = 130, then 130 *
            // 64 + 44 = 8364, which is 0x20AC.
            cp = cp * 64 + (next & 0x3F);
        }
        // The smallest value that needs this many bytes. E0 80 80 decodes to 0, which is below
        // 0x800, and is refused.
        const unsigned long least = more == 1 ? 0x80 : more == 2 ? 0x800 : 0x10000;
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        {
            return false;
        }
        i += more + 1;
    }
    return true;
}

// A signature decides at once, without a look at the rest. Otherwise the text is UTF-8 only if it
// holds a byte beyond ASCII and is valid as a whole; pure ASCII and empty files count as Ansi. The
// number returned is the length of the signature, which RewriteContent cuts off and puts back.
Form DetectForm(const std::string& bytes)
{
    if (bytes.rfind("\xFF\xFE", 0) == 0)
    {
        return {Encoding::Utf16Le, 2};
    }
    if (bytes.rfind("\xFE\xFF", 0) == 0)
    {
        return {Encoding::Utf16Be, 2};
    }
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
    {
        return {Encoding::Utf8, 3};
    }
    bool beyondAscii = false;
    for (char byte : bytes)
    {
        beyondAscii = beyondAscii || static_cast<unsigned char>(byte) >= 0x80;
    }
    return {beyondAscii && ValidUtf8(bytes) ? Encoding::Utf8 : Encoding::Ansi, 0};
}

// On false `bytes` holds whatever was written up to the lone surrogate, so the result must be
// checked before it is used.
bool Utf8(const std::u16string& text, std::string& bytes)
{
    bytes.clear();
    auto put = [&bytes](unsigned long value) { bytes += static_cast<char>(value); };
    for (size_t i = 0; i < text.size(); ++i)
    {
        unsigned long cp = text[i];
        if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1]))
        {
            // Each half gives 10 bits: 0xD83D and 0xDE00 give 0x10000 + 0x3D * 0x400 + 0x200 =
            // 0x1F600.
            cp = 0x10000 + (cp - 0xD800) * 0x400 + (text[i + 1] - 0xDC00u);
            ++i;
        }
        else if (IsHigh(text[i]) || IsLow(text[i]))
        {
            return false; // a lone surrogate has no UTF-8 form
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
    return true;
}

// All units are checked before anything is written, so on false `bytes` keeps its old content,
// unlike in Utf8.
bool Latin1(const std::u16string& text, std::string& bytes)
{
    for (char16_t ch : text)
    {
        if (ch > 255)
        {
            return false;
        }
    }
    bytes = Narrow(text);
    return true;
}

// Every code page other than Utf8 is treated as Latin-1.
bool InCodePage(const std::u16string& text, CodePage codePage, std::string& bytes)
{
    return codePage == CodePage::Utf8 ? Utf8(text, bytes) : Latin1(text, bytes);
}

namespace
{
// UTF-8 that is known to be valid, as UTF-16.
std::u16string FromUtf8(const std::string& bytes)
{
    std::u16string out;
    for (size_t i = 0; i < bytes.size();)
    {
        const auto byte = [&](size_t at) { return static_cast<unsigned char>(bytes[at]); };
        unsigned long cp = byte(i);
        size_t length = 1;
        if (cp >= 0xF0)
        {
            cp &= 0x07;
            length = 4;
        }
        else if (cp >= 0xE0)
        {
            cp &= 0x0F;
            length = 3;
        }
        else if (cp >= 0xC0)
        {
            cp &= 0x1F;
            length = 2;
        }
        for (size_t k = 1; k < length && i + k < bytes.size(); ++k)
        {
            cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
        if (cp >= 0x10000)
        {
            // The reverse of the sum in Utf8: 0x1F600 less 0x10000 is 0xF600, whose upper 10 bits
            // give 0xD83D and whose lower 10 bits give 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        else
        {
            out += static_cast<char16_t>(cp);
        }
        i += length;
    }
    return out;
}

// The pieces after replacement, each with its neighbours in the file; `changed` when any differs.
template <class Text, class ReplaceFn>
std::vector<Text> Replaced(const std::vector<Text>& pieces, const Text& oldText, Options options,
                           ReplaceFn replace, bool& changed, bool& matched)
{
    std::vector<Text> written;
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        // The neighbours come from the pieces as read, not as written, so the result for one piece
        // never depends on what was replaced in another. The unsigned type keeps a high byte from
        // looking like the -1 that stands for the edge of the file.
        Options here = options;
        here.before =
            i > 0 ? static_cast<long>(static_cast<std::make_unsigned_t<typename Text::value_type>>(
                        pieces[i - 1].back()))
                  : -1;
        here.after =
            i + 1 < pieces.size()
                ? static_cast<long>(static_cast<std::make_unsigned_t<typename Text::value_type>>(
                      pieces[i + 1].front()))
                : -1;
        Text out = pieces[i];
        const Text& piece = pieces[i];
        if constexpr (std::is_same_v<Text, std::string>)
        {
            if (Match(Widen(piece), Widen(oldText), here) >= 0)
            {
                matched = true;
                out = replace(piece, here);
            }
        }
        else
        {
            if (Match(piece, oldText, here) >= 0)
            {
                matched = true;
                out = replace(piece, here);
            }
        }
        changed = changed || out != piece;
        written.push_back(out);
    }
    return written;
}
} // namespace

// `examined` tells that some piece holds the old text in any letter case, `rewritten` that bytes
// changed, and `failed` that a match could not be written in the file's encoding. A file can be
// examined without being rewritten, for example when only the case differs and case matters.
Rewrite RewriteContent(const std::string& bytes, const std::u16string& oldText,
                       const std::u16string& newText, Options options, LineEnds lineEnds,
                       CodePage codePage)
{
    Rewrite result;
    // The result starts as the input, so each early return below hands back the file unchanged.
    result.bytes = bytes;
    result.form = DetectForm(bytes);
    const std::string signature = bytes.substr(0, result.form.signature);
    const std::string body = bytes.substr(result.form.signature);
    const Options anyCase{true, false};

    if (result.form.encoding == Encoding::Utf16Le || result.form.encoding == Encoding::Utf16Be)
    {
        const bool big = result.form.encoding == Encoding::Utf16Be;
        const std::string oddByte = body.size() % 2 != 0 ? body.substr(body.size() - 1) : "";
        const std::vector<std::u16string> pieces = Pieces(Utf16Units(body, big), lineEnds);
        for (const std::u16string& piece : pieces)
        {
            result.examined = result.examined || Match(piece, oldText, anyCase) >= 0;
        }
        if (!result.examined)
        {
            return result;
        }
        bool changed = false;
        bool matched = false;
        const std::vector<std::u16string> written = Replaced(
            pieces, oldText, options,
            [&](const std::u16string& piece, Options here) {
                return Replace(piece, oldText, newText, here);
            },
            changed, matched);
        // Without a change in some piece the line ends stay as they were too; under Crlf a lone LF
        // is turned only in a file that is rewritten anyway.
        if (!changed)
        {
            return result;
        }
        result.rewritten = true;
        result.bytes = signature + Utf16Bytes(Written(written, lineEnds), big) + oddByte;
        return result;
    }

    const bool utf8 = result.form.encoding == Encoding::Utf8 || codePage == CodePage::Utf8;
    const auto encode = [utf8](const std::u16string& text, std::string& out) {
        return utf8 ? Utf8(text, out) : Latin1(text, out);
    };
    std::string oldBytes;
    std::string newBytes;
    if (!encode(oldText, oldBytes))
    {
        return result; // the file's encoding cannot hold the old text
    }
    // Not a failure yet: it matters only if a piece really matches, which is found out below.
    bool newWritable = encode(newText, newBytes);
    // keepCase writes the new text in the occurrence's style, judged and written by the letters
    // of the file's encoding.
    Styling styling;
    for (const char16_t* style : {u"", u"A", u"a", u"Ab"})
    {
        std::string form;
        const bool writable = encode(InStyleOf(style, newText), form);
        // With keepCase all four forms have to fit the encoding, even those that no occurrence in
        // this file asks for. Without it only the plain new text counts.
        newWritable = newWritable && (writable || !options.keepCase);
        styling.forms.push_back(Widen(form));
    }
    // The occurrence arrives as widened bytes. In UTF-8 they are decoded first, so that letters of
    // several bytes are judged as letters; in Latin-1 the widened bytes already are the
    // characters. The references captured here stay valid because the styling is used only inside
    // this call.
    styling.styled = [&](const std::u16string& occurrence) {
        const std::string occurrenceBytes = Narrow(occurrence);
        std::string form;
        encode(InStyleOf(utf8 ? FromUtf8(occurrenceBytes) : occurrence, newText), form);
        return Widen(form);
    };
    const std::vector<std::string> pieces = Pieces(body, lineEnds);
    for (const std::string& piece : pieces)
    {
        result.examined = result.examined || MatchBytes(piece, oldBytes, anyCase) >= 0;
    }
    if (!result.examined)
    {
        return result;
    }
    bool changed = false;
    bool matched = false;
    bool failed = false;
    const std::vector<std::string> written = Replaced(
        pieces, oldBytes, options,
        [&](const std::string& piece, Options here) {
            // Reached only for a piece that matches under the given options, so a file without
            // such a piece does not fail, whatever the new text is.
            if (!newWritable)
            {
                failed = true;
                return piece;
            }
            return Narrow(
                ReplaceStyled(Widen(piece), Widen(oldBytes), Widen(newBytes), here, styling));
        },
        changed, matched);
    // Checked before `changed`, because the pieces were returned as they were and the file would
    // otherwise look merely unchanged.
    if (failed)
    {
        result.failed = true;
        return result;
    }
    if (!changed)
    {
        return result;
    }
    result.rewritten = true;
    result.bytes = signature + Written(written, lineEnds);
    return result;
}

// `newName` is set in either case and equals `name` when the result is false. The whole name is
// one text, extension included, and is not cut into pieces.
bool NewFileName(const std::u16string& name, const std::u16string& oldText,
                 const std::u16string& newText, Options options, std::u16string& newName)
{
    newName = Replace(name, oldText, newText, options);
    return newName != name;
}

bool NewFolderName(const std::u16string& name, const std::u16string& oldText,
                   const std::u16string& newText, Options options, std::u16string& newName)
{
    newName = Replace(name, oldText, newText, options);
    return newName != name;
}

// Looks only at what follows the last dot, with A to Z folded: "a.b.CPP" is listed, "a.cpp.bak" is
// not. A name without a dot, or with nothing behind the last one, is not listed.
bool ListedExtension(const std::u16string& fileName)
{
    static const char16_t* const kListed[] = {
        u"cpp",      u"h",     u"hpj", u"rc",   u"vcproj", u"vcxproj", u"filters",
        u"sln",      u"txt",   u"htm", u"html", u"pln",    u"c",       u"cc",
        u"cxx",      u"hpp",   u"hxx", u"inl",  u"ixx",    u"idl",     u"odl",
        u"def",      u"rc2",   u"rgs", u"reg",  u"props",  u"targets", u"vcxitems",
        u"manifest", u"cmake", u"dsp", u"dsw",  u"mak"};
    const size_t dot = fileName.rfind(u'.');
    if (dot == std::u16string::npos)
    {
        return false;
    }
    const std::u16string extension = Lowered(fileName.substr(dot + 1));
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
