/*
 * Checks on a table of byte strings which encoding is detected, how long the signature is and what
 * text comes out. A signature of two or three bytes wins; without one, valid UTF-8 beyond ASCII is
 * recognised, and anything else is widened byte by byte. Detection and decoding are called
 * separately on the same bytes, so both must come to the same view of them.
 */
#include "engine/text_decoding.h"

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
    // The s suffix is needed where the bytes hold zeros, since a plain literal converted to
    // std::string would end at the first one.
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
        // Strings compare with their lengths, so "A\0l\0" without a signature must give four
        // characters, zeros included, and not the two that UTF-16 would make of it.
        EXPECT_EQ(DecodeText(c.bytes).Str(), c.text);
    }
}

} // namespace
