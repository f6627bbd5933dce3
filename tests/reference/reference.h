// A plain reference of the matching, replacing and piece rules, written straight from the rules
// and shared with nothing in the engine. It is slow and obvious on purpose: the engine is checked
// against it (reference_diff_test, the fuzz targets, the reliability suite), so a faster engine
// can be trusted to do exactly the same.
//
// Texts are UTF-16 strings. File contents are byte strings in which every byte is one character
// of its value; the byte functions widen each byte to one character and apply the text rules.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace reference
{

struct Options
{
    bool ignoreCase = true;  // A to Z fold to a to z before comparing
    bool wholeMatch = false; // the whole text must equal the pattern
};

enum class LineEnds
{
    Keep, // bytes as they are
    Crlf, // CR LF reads as LF (a lone CR stays CR), LF writes as CR LF
};

// At most this many characters make one piece.
constexpr size_t kPieceLength = 511;

// A copy in which only A to Z are lowered.
std::u16string Lowered(const std::u16string& text);

// First position of `pattern` in `text`, or -1; with wholeMatch 0 when equal, otherwise -1.
int Match(const std::u16string& text, const std::u16string& pattern, Options options);

// The text after replacement: once-only rule when the new text matches the old one, otherwise
// a fresh search from the start after every replacement until none is left. The loop is bounded
// as the engine documents it: when the result would grow past 2 * (n + 1) * (m + 1) + 4096
// (n the text's length, m the new text's) or the passes outnumber that plus (n + 1) squared,
// the text comes back unchanged.
std::u16string Replace(const std::u16string& text, const std::u16string& oldText,
                       const std::u16string& newText, Options options);

// The same rules over bytes.
std::u16string Widen(const std::string& bytes);
std::string Narrow(const std::u16string& chars); // each character must be 0 to 255
int MatchBytes(const std::string& text, const std::string& pattern, Options options);
std::string ReplaceBytes(const std::string& text, const std::string& oldText,
                         const std::string& newText, Options options);

// The pieces of a file's bytes, in order. Keep: a piece ends after an LF or after 511
// characters. Crlf: CR LF becomes LF first, then the same split.
std::vector<std::string> Pieces(const std::string& bytes, LineEnds lineEnds);

// What writing the pieces gives: their bytes, with each LF written as CR LF in Crlf mode.
std::string Written(const std::vector<std::string>& pieces, LineEnds lineEnds);

// The old text in file bytes (false when it has a character above 255: it is in no file), and
// the new text in file bytes (one byte each when every character is 0 to 255, else UTF-8).
bool OldBytes(const std::u16string& oldText, std::string& bytes);
std::string NewBytes(const std::u16string& newText);
std::string Utf8(const std::u16string& text);

// The content step on a whole file's bytes.
struct Rewrite
{
    bool examined = false;  // some piece holds the old text, ignoring case
    bool rewritten = false; // the file is written anew (Crlf: whenever examined; Keep: when a
                            // piece changes)
    std::string bytes;      // the file's bytes afterwards
};
Rewrite RewriteContent(const std::string& bytes, const std::u16string& oldText,
                       const std::u16string& newText, Options options, LineEnds lineEnds);

// True when the file's name step changes it: the name holds the old text exactly (case
// observed) and the replaced name differs. `newName` is then the name it should get.
bool NewFileName(const std::u16string& name, const std::u16string& oldText,
                 const std::u16string& newText, Options options, std::u16string& newName);

// A folder has no pre-check: it gets the replaced name whenever that differs.
bool NewFolderName(const std::u16string& name, const std::u16string& oldText,
                   const std::u16string& newText, Options options, std::u16string& newName);

// The extensions whose files have their content rewritten, compared exactly.
bool ListedExtension(const std::u16string& fileName);

} // namespace reference
