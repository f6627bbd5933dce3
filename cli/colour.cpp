/*
 * Decides for each stream whether it gets colour escapes, and wraps text in them line by line.
 */
#include "cli/colour.h"

#include "cli/console.h"
#include "os/os.h"

namespace
{

bool Wanted(Arguments::Color when, console::Stream stream)
{
    switch (when)
    {
    case Arguments::Color::Never:
        return false;
    case Arguments::Color::Always:
        return true;
    case Arguments::Color::Auto:
        break;
    }
    CString noColor;
    return !os::GetEnvironment("NO_COLOR", noColor) && console::IsTerminal(stream);
}

} // namespace

StreamColours ChooseColours(Arguments::Color when)
{
    StreamColours colours;
    // The console is asked only when colour is wanted, since EnableColour may change a Windows
    // console's mode.
    colours.out = Wanted(when, console::Stream::Out) && console::EnableColour(console::Stream::Out);
    colours.err = Wanted(when, console::Stream::Err) && console::EnableColour(console::Stream::Err);
    return colours;
}

CString Coloured(bool colour, const char16_t* escape, const CString& text)
{
    if (!colour)
    {
        return text;
    }
    CString out;
    int start = 0;
    // Runs one step past the end so that a last line without a break is closed too. Empty lines
    // get no escapes: "a\n\nb" gives a coloured a, two bare line breaks and a coloured b.
    for (int i = 0; i <= text.GetLength(); ++i)
    {
        if (i == text.GetLength() || text[i] == u'\n')
        {
            if (i > start)
            {
                out += escape + text.Mid(start, i - start) + sgr::kReset;
            }
            if (i < text.GetLength())
            {
                out += u"\n";
            }
            start = i + 1;
        }
    }
    return out;
}
