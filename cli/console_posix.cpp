/*
 * Carries the command line's text to and from the terminal through plain POSIX descriptors,
 * converting between CString and UTF-8 and holding no buffer between calls.
 */
#include "cli/console.h"

#include <cerrno>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace console
{

namespace
{
int Descriptor(Stream stream)
{
    return stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO;
}

void WriteAll(int fd, std::string_view bytes)
{
    // write may take only part of the bytes, so the rest is offered again; a call cut short by a
    // signal is simply repeated.
    while (!bytes.empty())
    {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
        {
            continue;
        }
        if (written <= 0)
        {
            return; // a closed pipe: nothing more can be shown
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}
} // namespace

bool IsTerminal(Stream stream)
{
    return ::isatty(Descriptor(stream)) == 1;
}

bool InputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

bool EnableColour(Stream stream)
{
    (void)stream;
    // Nothing needs switching on here, so colour is never refused.
    return true;
}

int Columns(Stream stream)
{
    winsize size{};
    if (::ioctl(Descriptor(stream), TIOCGWINSZ, &size) != 0)
    {
        return 0;
    }
    return size.ws_col;
}

void Write(Stream stream, const CString& text)
{
    WriteAll(Descriptor(stream), text.ToUtf8());
}

void WriteBytes(Stream stream, std::string_view bytes)
{
    WriteAll(Descriptor(stream), bytes);
}

bool ReadLine(CString& line)
{
    // Byte by byte, so nothing past the answer is taken from the terminal.
    std::string bytes;
    for (;;)
    {
        char ch = 0;
        const ssize_t count = ::read(STDIN_FILENO, &ch, 1);
        if (count < 0 && errno == EINTR)
        {
            continue;
        }
        if (count <= 0)
        {
            // Text before the end of the input still counts as a line; false means that nothing at
            // all was read.
            if (bytes.empty())
            {
                return false;
            }
            break;
        }
        if (ch == '\n')
        {
            break;
        }
        bytes += ch;
    }
    // A line ended by CR LF loses its CR as well, so "y\r\n" gives "y".
    if (!bytes.empty() && bytes.back() == '\r')
    {
        bytes.pop_back();
    }
    line = CString::FromUtf8(bytes);
    return true;
}

} // namespace console
