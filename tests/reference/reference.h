// A plain reference of the matching, replacing, encoding and piece rules, written straight from
// the rules and shared with nothing in the engine. It is slow and obvious on purpose: the engine
// is checked against it (reference_diff_test, the fuzz targets, the reliability suite), so a
// faster engine can be trusted to do exactly the same.
//
// Texts are UTF-16 strings. File contents are byte strings. A file is in one encoding, told from
// its first bytes and its bytes: UTF-16 (LE or BE) after its signature, whose code units are
// matched like the characters of a text; UTF-8 after its signature or when it is valid UTF-8
// with a character beyond ASCII; otherwise the ANSI code page, here Latin-1 (every byte one
// character of its value) or UTF-8 (code page 65001). The texts are matched and written in the
// file's encoding; the signature, and the odd last byte of UTF-16, stay as they are.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace reference
{

struct Options
{
    bool ignoreCase = true;  // A to Z fold to a to z before comparing
    bool wholeMatch = false; // no letter, digit, underscore or unit above 127 beside an occurrence
    bool keepCase = false;   // case ignored; each occurrence gets the new text in its own style
    // Whole words in a piece of a longer text: the units just before and after it (-1: none).
    long before = -1;
    long after = -1;
};

enum class LineEnds
{
    Keep, // units as they are
    Crlf, // CR LF reads as LF (a lone CR stays CR), LF writes as CR LF
};

// The ANSI code pages the reference knows.
enum class CodePage
{
    Latin1, // 28591
    Utf8,   // 65001
};

// At most this many units make one piece.
constexpr size_t kPieceLength = 511;

// A copy in which only A to Z are lowered.
std::u16string Lowered(const std::u16string& text);

// Whether a unit belongs to a word: a to z, A to Z, 0 to 9, _ and everything above 127.
bool WordUnit(char16_t unit);

// First position of `pattern` in `text`, or -1; with wholeMatch the first whose neighbours (where
// there are any) are not word units. keepCase matches as ignoreCase does.
int Match(const std::u16string& text, const std::u16string& pattern, Options options);

// A letter's own case: the letters A to Z, Latin-1 and Latin Extended-A, Greek and Cyrillic
// that have a partner in the other case, and the small letters ß, ĸ, ŉ, ſ, ı, ς and capital İ
// that have none. 'C' a capital, 's' a small letter, 0 no letter. `other` is the partner.
char CaseOf(char16_t ch, char16_t* other = nullptr);

// The new text as it replaces `occurrence` under keepCase: in capitals when every letter of the
// occurrence is a capital, in small letters when none is, with its first letter a capital when
// only the occurrence's first letter is one, and otherwise as it is. Letters are those of
// CaseOf; with `asciiOnly` only A to Z and a to z (the byte forms, which know no encoding).
std::u16string InStyleOf(const std::u16string& occurrence, const std::u16string& newText,
                         bool asciiOnly = false);

// The text after replacement. When the new text matches the old one: every occurrence of the
// text as given, from left to right (once for an empty old text). Otherwise a
// fresh search from the start after every replacement until none is left. The loop is bounded
// as the engine documents it: when the result would grow past 2 * (n + 1) * (m + 1) + 4096
// (n the text's length, m the new text's) or the passes outnumber that plus (n + 1) squared,
// the text comes back unchanged.
std::u16string Replace(const std::u16string& text, const std::u16string& oldText,
                       const std::u16string& newText, Options options);

// The same rules over bytes, each byte one character; case styles by A to Z alone.
std::u16string Widen(const std::string& bytes);
std::string Narrow(const std::u16string& chars); // each character must be 0 to 255
int MatchBytes(const std::string& text, const std::string& pattern, Options options);
std::string ReplaceBytes(const std::string& text, const std::string& oldText,
                         const std::string& newText, Options options);

// A file's encoding, and the length of its signature.
enum class Encoding
{
    Utf16Le,
    Utf16Be,
    Utf8,
    Ansi,
};
struct Form
{
    Encoding encoding = Encoding::Ansi;
    size_t signature = 0;
};
Form DetectForm(const std::string& bytes);
bool ValidUtf8(const std::string& bytes);

// The pieces of a file's bytes (or, in UTF-16, code units), in order. Keep: a piece ends after
// an LF or after 511 units, in UTF-16 one unit earlier where it would end between the halves of
// a surrogate pair. Crlf: CR LF becomes LF first, then the same split.
std::vector<std::string> Pieces(const std::string& bytes, LineEnds lineEnds);
std::vector<std::u16string> Pieces(const std::u16string& units, LineEnds lineEnds);

// What writing the pieces gives: their units, with each LF written as CR LF in Crlf mode.
std::string Written(const std::vector<std::string>& pieces, LineEnds lineEnds);
std::u16string Written(const std::vector<std::u16string>& pieces, LineEnds lineEnds);

// A text in UTF-8, in Latin-1, in the code page: false when it cannot be (a lone surrogate; a
// character above 255).
bool Utf8(const std::u16string& text, std::string& bytes);
bool Latin1(const std::u16string& text, std::string& bytes);
bool InCodePage(const std::u16string& text, CodePage codePage, std::string& bytes);

// The content step on a whole file's bytes.
struct Rewrite
{
    Form form;              // the file's encoding
    bool examined = false;  // some piece holds the old text, ignoring case
    bool rewritten = false; // the file is written anew: some piece changes
    // A piece would change but the new text cannot be written in the file's encoding: the file
    // is left as it was (Can't write).
    bool failed = false;
    std::string bytes; // the file's bytes afterwards
};
Rewrite RewriteContent(const std::string& bytes, const std::u16string& oldText,
                       const std::u16string& newText, Options options, LineEnds lineEnds,
                       CodePage codePage = CodePage::Latin1);

// True when the file's name step changes it: the replaced name differs (the name follows the
// contents' rule). `newName` is then the name it should get.
bool NewFileName(const std::u16string& name, const std::u16string& oldText,
                 const std::u16string& newText, Options options, std::u16string& newName);

// A folder likewise.
bool NewFolderName(const std::u16string& name, const std::u16string& oldText,
                   const std::u16string& newText, Options options, std::u16string& newName);

// The extensions whose files have their content rewritten, compared ignoring the case of A to Z.
bool ListedExtension(const std::u16string& fileName);

} // namespace reference
