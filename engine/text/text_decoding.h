// The encoding of a text file, told from its first bytes and the bytes themselves, and its text.
//
// - FF FE or FE FF first: UTF-16, little- or big-endian. Without a signature a file is never
//   taken for UTF-16.
// - EF BB BF first, or bytes that are valid UTF-8 throughout and hold at least one character
//   beyond ASCII: UTF-8.
// - Anything else (plain ASCII included) is text in the ANSI code page: DecodeText reads it as
//   Latin-1, one character per byte, unless it is given the code page.
#pragma once

#include "strings/cstring.h"

#include <cstddef>
#include <string_view>

enum class TextEncoding
{
    Utf16Le,
    Utf16Be,
    Utf8,
    SingleByte,
};

struct TextForm
{
    TextEncoding encoding = TextEncoding::SingleByte;
    size_t signatureLength = 0; // bytes of the byte-order mark: 2, 3 or 0
};

// What a file's first bytes say: UTF-16 LE or BE or UTF-8 with the length of their signature,
// or, without a signature, SingleByte with length 0 (the bytes themselves then decide between
// UTF-8 and the ANSI code page).
TextForm SignatureForm(std::string_view firstBytes);

// Whether bytes given in order, in as many parts as they come, are valid UTF-8 throughout (no
// stray or missing continuation byte, no overlong form, no surrogate, nothing above U+10FFFF),
// and whether they hold a character beyond ASCII. A sequence may be cut between two parts.
class Utf8Check
{
public:
    void Add(std::string_view bytes);
    // After the last part: no invalid sequence, and none cut off at the end.
    bool Valid() const { return m_valid && m_pendingLength == 0; }
    bool BeyondAscii() const { return m_beyondAscii; }
    // Valid UTF-8 with a character beyond ASCII: a file without a signature that is UTF-8.
    bool IsUtf8Text() const { return Valid() && m_beyondAscii; }

private:
    bool m_valid = true;
    bool m_beyondAscii = false;
    char m_pending[4] = {};      // the start of a sequence cut at the end of a part
    size_t m_pendingLength = 0;  // its bytes so far
    size_t m_sequenceLength = 0; // the bytes it needs
};

// How the bytes are encoded, and how long their signature is.
TextForm DetectTextForm(std::string_view bytes);

// True when the bytes are valid UTF-8 throughout.
bool IsValidUtf8(std::string_view bytes);

// The text of the bytes, without the signature, in UTF-16 code units. A last odd byte of UTF-16
// becomes U+FFFD; UTF-8 behind a signature that is not valid keeps its stray bytes as
// CString::FromUtf8 does.
CString DecodeText(std::string_view bytes, TextForm form);
CString DecodeText(std::string_view bytes);
// The same, with text in the ANSI code page read in `codePage` (0: the system's,
// os::AnsiCodePage()), as the compiler reads it: through the system's converter unless it is
// plain ASCII or the code page is Latin-1.
CString DecodeText(std::string_view bytes, TextForm form, unsigned codePage);
CString DecodeTextInCodePage(std::string_view bytes, unsigned codePage);
