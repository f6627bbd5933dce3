// The terminal and the standard streams of the command line: UTF-8 on POSIX; on Windows wide text
// to a console and UTF-8 bytes to anything else.
#pragma once

#include "strings/cstring.h"

#include <string_view>

namespace console
{

enum class Stream
{
    Out,
    Err,
};

// True when the stream goes to a terminal (a console on Windows).
bool IsTerminal(Stream stream);
// True when standard input comes from a terminal, so a question can be asked.
bool InputIsTerminal();

// Readies the stream for colour escapes. True when they will show as colour, or pass as they are
// into a pipe or a file; false on a Windows console without virtual terminal processing, which
// would print them as text. On Windows it turns that processing on, until the program ends.
bool EnableColour(Stream stream);

// The width of the terminal the stream goes to, in columns; 0 when it is not known.
int Columns(Stream stream);

// Writes text; line breaks are written as they are.
void Write(Stream stream, const CString& text);
// Writes bytes from a file as they are (shown as UTF-8 on a Windows console).
void WriteBytes(Stream stream, std::string_view bytes);

// Reads one line from standard input, without its line end. False at the end of the input.
bool ReadLine(CString& line);

} // namespace console
