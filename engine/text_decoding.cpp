/*
 * Detects the encoding of a byte buffer and decodes it to text. DetectTextForm tries the
 * signatures, then a UTF-8 check over the whole buffer, and its TextForm steers DecodeText, which
 * drops the signature before decoding. No state is kept between calls, so the buffer must hold the
 * complete content.
 */
#include "engine/text_decoding.h"

#include <algorithm>

namespace
{

// The length of the UTF-8 sequence at `at`, or 0 when none starts there.
size_t SequenceLength(std::string_view bytes, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
    {
        return 1;
    }
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong form
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogate
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;  // no overlong form
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    }
    else
    {
        return 0;
    }
    // A sequence cut off by the end of the buffer counts as invalid, and the reads below stay in
    // bounds.
    if (bytes.size() - at < length)
    {
        return 0;
    }
    // The second byte carries the limits set by the lead: F4 8F passes, F4 90 would exceed
    // U+10FFFF. Later bytes need only the 10xxxxxx pattern.
    if (byte(at + 1) < low || byte(at + 1) > high)
    {
        return 0;
    }
    for (size_t i = 2; i < length; ++i)
    {
        if ((byte(at + i) & 0xC0) != 0x80)
        {
            return 0;
        }
    }
    return length;
}

bool HasSignature(std::string_view bytes, std::string_view signature)
{
    return bytes.substr(0, signature.size()) == signature;
}

} // namespace

bool IsValidUtf8(std::string_view bytes)
{
    // Steps from one sequence start to the next; a length of 0 would never advance, so it ends the
    // check. Empty input is valid.
    for (size_t at = 0; at < bytes.size();)
    {
        const size_t length = SequenceLength(bytes, at);
        if (length == 0)
        {
            return false;
        }
        at += length;
    }
    return true;
}

TextForm DetectTextForm(std::string_view bytes)
{
    if (HasSignature(bytes, "\xFF\xFE"))
    {
        return {TextEncoding::Utf16Le, 2};
    }
    if (HasSignature(bytes, "\xFE\xFF"))
    {
        return {TextEncoding::Utf16Be, 2};
    }
    if (HasSignature(bytes, "\xEF\xBB\xBF"))
    {
        return {TextEncoding::Utf8, 3};
    }
    // Pure ASCII would pass as UTF-8 as well, so a byte of 0x80 or more is required first; without
    // one the result is SingleByte.
    bool beyondAscii = false;
    for (const char ch : bytes)
    {
        if (static_cast<unsigned char>(ch) >= 0x80)
        {
            beyondAscii = true;
            break;
        }
    }
    if (beyondAscii && IsValidUtf8(bytes))
    {
        return {TextEncoding::Utf8, 0};
    }
    return {TextEncoding::SingleByte, 0};
}

CString DecodeText(std::string_view bytes, TextForm form)
{
    bytes.remove_prefix(std::min(form.signatureLength, bytes.size()));
    switch (form.encoding)
    {
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: {
        const bool little = form.encoding == TextEncoding::Utf16Le;
        std::u16string units;
        units.reserve(bytes.size() / 2 + 1);
        // Takes whole pairs only; an odd last byte is left for the replacement character below, so
        // 41 00 42 gives U+0041 and U+FFFD.
        for (size_t at = 0; at + 1 < bytes.size(); at += 2)
        {
            const auto first = static_cast<unsigned char>(bytes[at]);
            const auto second = static_cast<unsigned char>(bytes[at + 1]);
            units += static_cast<char16_t>(little ? first | (second << 8) : (first << 8) | second);
        }
        if (bytes.size() % 2 != 0)
        {
            units += u'\uFFFD';
        }
        return CString(std::move(units));
    }
    case TextEncoding::Utf8:
        return CString::FromUtf8(bytes);
    case TextEncoding::SingleByte:
        break;
    }
    return CString::FromLatin1(bytes);
}

CString DecodeText(std::string_view bytes)
{
    return DecodeText(bytes, DetectTextForm(bytes));
}
