/*
 * Pins down how raw bytes become UTF-16 text. A signature decides the encoding when there is one;
 * failing that, valid UTF-8 with something beyond ASCII is taken as UTF-8, and the rest is read
 * one byte to a character. Tables state results by hand, the validity check is repeated over input
 * cut into parts, and the decoders are compared with those of CString. A given code page has its
 * say last, for text that is neither signed nor valid UTF-8.
 */
#include "engine/text/text_decoding.h"

#include "os/os.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using namespace std::string_literals;

struct Case
{
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    size_t signature;
    std::u16string text;
};

TEST(TextDecoding, EncodingFromTheSignatureOrTheBytes)
{
    // Literals are split after a signature because a hex escape takes in every hex digit that
    // follows: the letter A right after \xFE would become part of the escape.
    const Case cases[] = {
        {"empty", "", TextEncoding::SingleByte, 0, u""},
        {"ascii", "Alpha\r\n", TextEncoding::SingleByte, 0, u"Alpha\r\n"},
        {"utf-16 le",
         "\xFF\xFE"
         "A\0\x1F\x04\r\0\n\0"s,
         TextEncoding::Utf16Le, 2, u"A\u041F\r\n"},
        {"utf-16 be",
         "\xFE\xFF"
         "\0A\x04\x1F"s,
         TextEncoding::Utf16Be, 2, u"A\u041F"},
        {"utf-16 le, surrogate pair kept",
         "\xFF\xFE"
         "\x3D\xD8\x00\xDE"s,
         TextEncoding::Utf16Le, 2, u"\U0001F600"},
        {"utf-16 le, odd last byte",
         "\xFF\xFE"
         "A\0B"s,
         TextEncoding::Utf16Le, 2, u"A\uFFFD"},
        {"utf-16 le, signature only", "\xFF\xFE", TextEncoding::Utf16Le, 2, u""},
        {"utf-8 signature",
         "\xEF\xBB\xBF"
         "Alpha",
         TextEncoding::Utf8, 3, u"Alpha"},
        {"utf-8 signature, Cyrillic", "\xEF\xBB\xBF\xD0\x9F\xD1\x80", TextEncoding::Utf8, 3,
         u"\u041F\u0440"},
        {"utf-8 without signature", "caf\xC3\xA9", TextEncoding::Utf8, 0, u"caf\u00E9"},
        {"four-byte utf-8", "\xF0\x9F\x98\x80", TextEncoding::Utf8, 0, u"\U0001F600"},
        {"latin-1: a lone byte above 127", "caf\xE9", TextEncoding::SingleByte, 0, u"caf\u00E9"},
        {"latin-1: overlong form", "\xC0\xAF", TextEncoding::SingleByte, 0, u"\u00C0\u00AF"},
        {"latin-1: encoded surrogate", "\xED\xA0\x80", TextEncoding::SingleByte, 0,
         u"\u00ED\u00A0\u0080"},
        {"latin-1: above U+10FFFF", "\xF4\x90\x80\x80", TextEncoding::SingleByte, 0,
         u"\u00F4\u0090\u0080\u0080"},
        {"latin-1: cut sequence at the end", "ab\xD0", TextEncoding::SingleByte, 0, u"ab\u00D0"},
        {"no signature is not utf-16", "A\0l\0"s, TextEncoding::SingleByte, 0, u"A\0l\0"s},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TextForm form = DetectTextForm(c.bytes);
        EXPECT_EQ(form.encoding, c.encoding);
        EXPECT_EQ(form.signatureLength, c.signature);
        EXPECT_EQ(DecodeText(c.bytes).Str(), c.text);
        // The first bytes alone tell only a signature.
        const TextForm signature = SignatureForm(c.bytes.substr(0, 3));
        EXPECT_EQ(signature.signatureLength, c.signature);
        // For the unsigned "caf\xC3\xA9" the first three bytes are plain ASCII, so SingleByte is
        // expected here although the whole text is UTF-8.
        EXPECT_EQ(signature.encoding, c.signature > 0 ? c.encoding : TextEncoding::SingleByte);
    }
}

// Bytes checked in parts, as a file is read, say what they say whole, wherever a sequence is
// cut between two parts.
TEST(TextDecoding, Utf8CheckInParts)
{
    const struct
    {
        std::string bytes;
        bool valid;
        bool beyondAscii;
    } cases[] = {
        {"plain ASCII, longer than a word of eight", true, false},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 end", true, true},
        {"\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82", true, true},
        {"cut \xE2\x82", false, true},
        {"stray \x80 byte", false, true},
        {"overlong \xC0\xAF", false, true},
        {"surrogate \xED\xA0\x80", false, true},
        {"too high \xF4\x90\x80\x80", false, true},
        {"missing continuation \xE2\x28\xA1", false, true},
        {"", true, false},
    };
    for (const auto& c : cases)
    {
        for (size_t cut = 0; cut <= c.bytes.size(); ++cut)
        {
            // Starts with an empty middle part and grows it by three, which keeps the number of
            // splits down: with 10 bytes and a first cut at 4, the second falls at 4, 7 and 10. An
            // empty part must not disturb a sequence left open by the one before.
            for (size_t second = cut; second <= c.bytes.size(); second += 3)
            {
                SCOPED_TRACE(c.bytes + " cut at " + std::to_string(cut) + " and " +
                             std::to_string(second));
                Utf8Check check;
                const std::string_view bytes = c.bytes;
                check.Add(bytes.substr(0, cut));
                check.Add(bytes.substr(cut, second - cut));
                check.Add(bytes.substr(second));
                EXPECT_EQ(check.Valid(), c.valid);
                if (c.valid)
                {
                    EXPECT_EQ(check.BeyondAscii(), c.beyondAscii);
                    // Being valid is not enough to count as UTF-8 text: plain ASCII and empty
                    // input pass the check, yet false is expected for them here.
                    EXPECT_EQ(check.IsUtf8Text(), c.beyondAscii);
                }
                EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
            }
        }
    }
}

// The quick widening of ASCII and single bytes decodes what the character-by-character
// decoders do: every byte in every place of a text longer than a block of sixteen.
TEST(TextDecoding, DecodedTextAgreesWithTheStringDecoders)
{
    // These 57 bytes make three blocks of sixteen and nine more, so the insert meets each place
    // within a block, the block edges and the tail.
    const std::string plain = "A text of plain ASCII, a little longer than two blocks: .";
    const std::string inserts[] = {
        "",         "\xC3\xA9",     "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE2\x82",  "\x80",
        "\xC0\xAF", "\xED\xA0\x80", "\xFF",         "\xE9\xE9\xE9\xE9", "\r\n\t\x7F"};
    for (const std::string& insert : inserts)
    {
        for (size_t at = 0; at <= plain.size(); ++at)
        {
            const std::string bytes = plain.substr(0, at) + insert + plain.substr(at);
            SCOPED_TRACE(bytes);
            // The form is given, not detected; detection would send a text with a lone \x80 to the
            // single-byte decoder, and the UTF-8 handling of bad bytes would not be reached.
            EXPECT_EQ(DecodeText(bytes, {TextEncoding::Utf8, 0}).View(),
                      CString::FromUtf8(bytes).View());
            EXPECT_EQ(DecodeText(bytes, {TextEncoding::SingleByte, 0}).View(),
                      CString::FromLatin1(bytes).View());
            EXPECT_EQ(DecodeText("\xEF\xBB\xBF" + bytes).View(), CString::FromUtf8(bytes).View());
        }
    }
}

TEST(TextDecoding, TheAnsiCodePageWhenGiven)
{
    // C2 needs a continuation byte after it and E8 is none, so this is not valid UTF-8 and the
    // code page decides.
    const std::string cyrillic = "#include \"\xC2\xE8\xE4.h\"\r\n"; // "Вид.h" in 1251
    EXPECT_EQ(DecodeTextInCodePage(cyrillic, 1251).View(),
              u"#include \"\u0412\u0438\u0434.h\"\r\n");
    EXPECT_EQ(DecodeTextInCodePage(cyrillic, 28591).View(),
              u"#include \"\u00C2\u00E8\u00E4.h\"\r\n");
    // 0 stands for the system's ANSI code page. The text then depends on the machine, so two calls
    // are compared instead of a fixed result.
    EXPECT_EQ(DecodeTextInCodePage(cyrillic, 0),
              DecodeTextInCodePage(cyrillic, os::AnsiCodePage()));
    // Files in their own encodings keep it whatever the code page.
    EXPECT_EQ(DecodeTextInCodePage("\xEF\xBB\xBF\xD0\x92", 1253).View(), u"\u0412");
    // Both bytes are characters in 1251 too, so getting one letter shows that the UTF-8 check
    // comes before the code page.
    EXPECT_EQ(DecodeTextInCodePage("\xD0\x92", 1251).View(), u"\u0412"); // valid UTF-8
    EXPECT_EQ(DecodeTextInCodePage("\xFF\xFE\x12\x04"s, 1251).View(), u"\u0412");
    EXPECT_EQ(DecodeTextInCodePage("plain", 1251).View(), u"plain");
}

} // namespace
