/*
 * Tells how a file's bytes are encoded and turns them into UTF-16 text. A byte-order mark decides
 * first; without one the bytes go through Utf8Check, and what is not UTF-8 beyond ASCII counts as
 * single-byte text. The resulting TextForm carries encoding and signature length to DecodeText,
 * which strips the signature and then decodes. AsciiRun and Widen serve both halves, so that long
 * ASCII stretches are passed over or widened in blocks.
 */
#include "engine/text/text_decoding.h"

#include "os/os.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // C0 and C1 are left out because they could only encode values below 0x80, which one byte
    // already holds; 80 to BF are continuation bytes and cannot lead.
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
    // Subtracting from the size is sound because callers pass an `at` inside the bytes; it also
    // guards the reads of the following bytes below.
    if (bytes.size() - at < length)
    {
        return 0;
    }
    // Only the second byte has a range that depends on the lead: E0 9F fails as overlong, E0 A0
    // passes, and ED A0 fails as a surrogate.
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

// The bytes a sequence with this lead byte has, or 0 when no sequence starts with it.
size_t ExpectedLength(unsigned char lead)
{
    // Looks at the lead alone, so that Utf8Check::Add can tell a sequence cut at the end of a part
    // from an invalid one; SequenceLength returns 0 for both. The ranges must stay the same as
    // there.
    if (lead < 0x80)
    {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF)
    {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4)
    {
        return 4;
    }
    return 0;
}

// The bytes from `at` on that are all ASCII, looked at 64 or 16 at a time (SSE2), else 8.
// With Widen's blocks, this saves a twentieth of the dry run's instructions on 20,000 files.
size_t AsciiRun(std::string_view bytes, size_t at)
{
    const size_t start = at;
#if defined(__SSE2__)
    // Each loop stops at the first block with a high bit set and leaves it to the next, finer one,
    // so the last loop finds the exact byte. For 100 ASCII bytes: one block of 64, two of 16, then
    // four single bytes.
    for (; at + 64 <= bytes.size(); at += 64)
    {
        const __m128i* block = reinterpret_cast<const __m128i*>(bytes.data() + at);
        // An OR of the four blocks keeps every high bit, so one test covers 64 bytes.
        const __m128i any =
            _mm_or_si128(_mm_or_si128(_mm_loadu_si128(block), _mm_loadu_si128(block + 1)),
                         _mm_or_si128(_mm_loadu_si128(block + 2), _mm_loadu_si128(block + 3)));
        if (_mm_movemask_epi8(any) != 0)
        {
            break;
        }
    }
    for (; at + 16 <= bytes.size(); at += 16)
    {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
        if (_mm_movemask_epi8(block) != 0)
        {
            break;
        }
    }
#endif
    for (; at + 8 <= bytes.size(); at += 8)
    {
        uint64_t word = 0;
        // Copied rather than read through a cast pointer, since the address may be unaligned. The
        // mask holds the high bit of each byte, so byte order does not matter.
        std::memcpy(&word, bytes.data() + at, 8);
        if ((word & 0x8080808080808080ull) != 0)
        {
            break;
        }
    }
    while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80)
    {
        ++at;
    }
    return at - start;
}

// Each byte as the code unit of the same value (Latin-1, and ASCII in UTF-8), 16 at a time
// where SSE2 is there.
void Widen(std::string_view bytes, char16_t* out)
{
    // The caller provides room for bytes.size() units at `out`; no terminator is written.
    size_t at = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; at + 16 <= bytes.size(); at += 16)
    {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
        // Interleaving with zero makes each byte the low half of a 16-bit unit: E9 becomes 0x00E9.
        // The low eight bytes go first, the high eight after them.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi8(block, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 8), _mm_unpackhi_epi8(block, zero));
    }
#endif
    for (; at < bytes.size(); ++at)
    {
        // Without the cast, a signed char E9 would widen to 0xFFE9.
        out[at] = static_cast<unsigned char>(bytes[at]);
    }
}

bool HasSignature(std::string_view bytes, std::string_view signature)
{
    return bytes.substr(0, signature.size()) == signature;
}

} // namespace

// Goes on from where the last part ended: a sequence left in m_pending is completed first, then
// the rest is checked in place. Once m_valid is false it stays so, and later parts are ignored.
// For E2 82 followed by AC, the first call keeps two bytes of three and the second adds AC and
// checks all three.
void Utf8Check::Add(std::string_view bytes)
{
    size_t at = 0;
    if (m_valid && m_pendingLength > 0)
    {
        while (m_pendingLength < std::min(m_sequenceLength, sizeof m_pending) && at < bytes.size())
        {
            m_pending[m_pendingLength++] = bytes[at++];
        }
        // The part was too short to complete the sequence, so the bytes stay pending; this can
        // happen several times with parts of one byte.
        if (m_pendingLength < m_sequenceLength)
        {
            return;
        }
        m_valid =
            SequenceLength(std::string_view(m_pending, m_pendingLength), 0) == m_sequenceLength;
        // Cleared before the loop below, which may store a new cut sequence in the same buffer.
        m_pendingLength = 0;
    }
    while (m_valid && at < bytes.size())
    {
        at += AsciiRun(bytes, at);
        if (at == bytes.size())
        {
            break;
        }
        m_beyondAscii = true;
        const size_t length = ExpectedLength(static_cast<unsigned char>(bytes[at]));
        if (length == 0)
        {
            m_valid = false;
            break;
        }
        if (bytes.size() - at < length)
        {
            // Cut at the end of this part: the next part completes it.
            m_sequenceLength = length;
            m_pendingLength = bytes.size() - at;
            std::memcpy(m_pending, bytes.data() + at, m_pendingLength);
            break;
        }
        if (SequenceLength(bytes, at) != length)
        {
            m_valid = false;
            break;
        }
        at += length;
    }
}

// Valid() also fails on a sequence cut at the end, since no further part comes. Empty input is
// valid.
bool IsValidUtf8(std::string_view bytes)
{
    Utf8Check check;
    check.Add(bytes);
    return check.Valid();
}

TextForm SignatureForm(std::string_view firstBytes)
{
    // Most files start with a byte of none of the signatures.
    const auto first = firstBytes.empty() ? 0 : static_cast<unsigned char>(firstBytes[0]);
    if (first != 0xFF && first != 0xFE && first != 0xEF)
    {
        return {TextEncoding::SingleByte, 0};
    }
    // A part shorter than the signature does not match, so a lone FF ends as SingleByte.
    if (HasSignature(firstBytes, "\xFF\xFE"))
    {
        return {TextEncoding::Utf16Le, 2};
    }
    if (HasSignature(firstBytes, "\xFE\xFF"))
    {
        return {TextEncoding::Utf16Be, 2};
    }
    if (HasSignature(firstBytes, "\xEF\xBB\xBF"))
    {
        return {TextEncoding::Utf8, 3};
    }
    return {TextEncoding::SingleByte, 0};
}

TextForm DetectTextForm(std::string_view bytes)
{
    const TextForm form = SignatureForm(bytes);
    if (form.signatureLength > 0)
    {
        return form;
    }
    // Plain ASCII is valid UTF-8 but comes out as SingleByte, because IsUtf8Text asks for a
    // character beyond ASCII too.
    Utf8Check check;
    check.Add(bytes);
    return {check.IsUtf8Text() ? TextEncoding::Utf8 : TextEncoding::SingleByte, 0};
}

CString DecodeText(std::string_view bytes, TextForm form)
{
    // Clamped, because remove_prefix past the end is undefined when the form claims a longer
    // signature than there are bytes.
    bytes.remove_prefix(std::min(form.signatureLength, bytes.size()));
    switch (form.encoding)
    {
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: {
        const bool little = form.encoding == TextEncoding::Utf16Le;
        std::u16string units;
        // One unit more than the pairs, for the U+FFFD of an odd last byte.
        units.reserve(bytes.size() / 2 + 1);
        for (size_t at = 0; at + 1 < bytes.size(); at += 2)
        {
            const auto first = static_cast<unsigned char>(bytes[at]);
            const auto second = static_cast<unsigned char>(bytes[at + 1]);
            // The bytes 41 00 give 0x0041 in little-endian order, 00 41 the same in big-endian.
            // Surrogates are copied as units, without checking that they pair.
            units += static_cast<char16_t>(little ? first | (second << 8) : (first << 8) | second);
        }
        if (bytes.size() % 2 != 0)
        {
            units += u'\uFFFD';
        }
        return CString(std::move(units));
    }
    case TextEncoding::Utf8: {
        // Most text is ASCII from the start on: that much is widened as it is, the rest decoded
        // (a character beyond ASCII starts no earlier than its first byte beyond ASCII).
        const size_t ascii = AsciiRun(bytes, 0);
        if (ascii == 0)
        {
            return CString::FromUtf8(bytes);
        }
        std::u16string units(ascii, u'\0');
        Widen(bytes.substr(0, ascii), units.data());
        if (ascii < bytes.size())
        {
            units += CString::FromUtf8(bytes.substr(ascii)).View();
        }
        return CString(std::move(units));
    }
    case TextEncoding::SingleByte:
        break;
    }
    std::u16string units(bytes.size(), u'\0');
    Widen(bytes, units.data());
    return CString(std::move(units));
}

CString DecodeText(std::string_view bytes)
{
    return DecodeText(bytes, DetectTextForm(bytes));
}

CString DecodeText(std::string_view bytes, TextForm form, unsigned codePage)
{
    if (form.encoding != TextEncoding::SingleByte)
    {
        return DecodeText(bytes, form);
    }
    if (codePage == 0)
    {
        codePage = os::AnsiCodePage();
    }
    // The signature goes here, so the fallback below passes a form of length 0; passing `form` on
    // would strip it twice.
    bytes.remove_prefix(std::min(form.signatureLength, bytes.size()));
    CString text;
    // The tests run in this order so that the system converter is called only when the first two
    // do not settle it. When it returns false, the text is still read, as Latin-1.
    if (codePage == 28591 || AsciiRun(bytes, 0) == bytes.size() ||
        !os::FromCodePage(bytes, codePage, text))
    {
        return DecodeText(bytes, TextForm{TextEncoding::SingleByte, 0});
    }
    return text;
}

CString DecodeTextInCodePage(std::string_view bytes, unsigned codePage)
{
    return DecodeText(bytes, DetectTextForm(bytes), codePage);
}
