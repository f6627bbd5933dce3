// The run's old and new texts as the files of each encoding hold them: the code units of a
// UTF-16 file, the bytes of a UTF-8 file, the bytes of the ANSI code page. Made once for a run;
// the code page's through the system's converter (os::ToCodePage).
#pragma once

#include "engine/text/match.h"
#include "engine/text/text_decoding.h"
#include "strings/cstring.h"

#include <string>

// The two texts in one encoding.
template <class Unit> struct TextsInEncoding
{
    // False when the encoding cannot hold the old text: no file in it holds it.
    bool oldOccurs = false;
    // False when the new text cannot be written in it: a file in it that would change is left
    // as it was.
    bool newWritable = false;
    std::basic_string<Unit> oldText;
    std::basic_string<Unit> newText;
    // For keepCase: how the old text's letters are cased, and the new text in every style.
    CaseForms<Unit> forms;
    // False when the new text in some style cannot be written in it (a file in it that would
    // change is then left as it was under keepCase).
    bool formsWritable = false;
};

class ContentTexts
{
public:
    // `codePage`: the ANSI code page of files in no other encoding; 0 for the system's
    // (os::AnsiCodePage()).
    ContentTexts(const CString& oldText, const CString& newText, unsigned codePage);

    bool Holds(const CString& oldText, const CString& newText) const
    {
        return oldText == m_oldText && newText == m_newText;
    }

    // Whether the old text (for the check), or either text (for the rewrite), tells a UTF-8 file
    // without a signature from one in the ANSI code page. Plain ASCII does not: its bytes are the
    // same in both, so such files are then read without looking at all their bytes first.
    bool OldTextNeedsEncoding() const { return !m_oldAscii; }
    bool TextsNeedEncoding() const { return !m_oldAscii || !m_newAscii; }

    // For a UTF-8 file (Utf8) or one in the ANSI code page (SingleByte).
    const TextsInEncoding<char>& Bytes(TextEncoding encoding) const
    {
        return encoding == TextEncoding::Utf8 ? m_utf8 : m_codePage;
    }
    // For a UTF-16 file: the texts' own code units.
    const TextsInEncoding<char16_t>& Units() const { return m_units; }

    unsigned CodePage() const { return m_codePageNumber; }
    // Why the new text cannot be written in a file of the encoding, as the command line says it:
    // "the new text cannot be written in code page 1252".
    CString NotWritableReason(TextEncoding encoding) const;

private:
    CString m_oldText;
    CString m_newText;
    unsigned m_codePageNumber;
    bool m_oldAscii;
    bool m_newAscii;
    TextsInEncoding<char> m_utf8;
    TextsInEncoding<char> m_codePage;
    TextsInEncoding<char16_t> m_units;
};

// True when the code page can be the ANSI code page of a run: the system converts to it, and
// it keeps every ASCII character as the byte of its value (so plain ASCII texts match the same
// bytes in it as in UTF-8).
bool UsableCodePage(unsigned codePage);

// How the messages name a code page: "code page 1251", "Latin-1 (code page 28591)".
CString CodePageName(unsigned codePage);

// How the dry run names an encoding: "UTF-16 LE", "UTF-16 BE", "UTF-8"; empty for single-byte
// text.
CString EncodingName(TextEncoding encoding);
