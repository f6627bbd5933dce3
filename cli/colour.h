// Colour on the terminal: which standard streams take it, and the escapes that make it (SGR, as
// every terminal and a Windows console with virtual terminal processing read them).
#pragma once

#include "cli/arguments.h"
#include "strings/cstring.h"

struct StreamColours
{
    bool out = false; // the dry run's listing
    bool err = false; // warnings
};

// --color auto: each stream that is a terminal, unless NO_COLOR is set and not empty; always:
// both; never: neither. A Windows console that cannot show the escapes gets none.
StreamColours ChooseColours(Arguments::Color when);

namespace sgr
{
inline constexpr char16_t kReset[] = u"\x1b[0m";
inline constexpr char16_t kBold[] = u"\x1b[1m";
inline constexpr char16_t kRed[] = u"\x1b[31m";
inline constexpr char16_t kGreen[] = u"\x1b[32m";
inline constexpr char16_t kYellow[] = u"\x1b[33m";
inline constexpr char16_t kReverse[] = u"\x1b[7m";
inline constexpr char16_t kReverseOff[] = u"\x1b[27m";
} // namespace sgr

// The text between the escape and a reset, or the text as it is without colour. Each line is
// coloured apart, so that a line cut off or read alone shows no stray colour.
CString Coloured(bool colour, const char16_t* escape, const CString& text);
