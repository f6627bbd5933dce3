// The includes and file resources of a resource script.
#include "engine/check/code_lines.h"
#include "engine/check/reference_parsers.h"
#include "engine/check/reference_text.h"

#include <string>
#include <string_view>
#include <vector>

using namespace reference_text;

namespace
{

std::u16string ScriptString(View content)
{
    std::u16string out;
    for (size_t i = 0; i < content.size(); ++i)
    {
        if ((content[i] == u'"' || content[i] == u'\\') && i + 1 < content.size() &&
            content[i + 1] == content[i])
        {
            ++i;
        }
        out += content[i];
    }
    return out;
}

// A resource statement that names a file: NAME TYPE [OPTIONS...] "file", alone on its line.
bool ResourceFileName(View line, std::u16string& file)
{
    size_t i = 0;
    int words = 0;
    for (;;)
    {
        while (i < line.size() && IsSpace(line[i]))
        {
            ++i;
        }
        if (i >= line.size())
        {
            return false;
        }
        if (line[i] == u'"' || (line[i] == u'L' && i + 1 < line.size() && line[i + 1] == u'"'))
        {
            break;
        }
        if (!IsWordChar(line[i]))
        {
            return false;
        }
        while (i < line.size() && IsWordChar(line[i]))
        {
            ++i;
        }
        ++words;
    }
    if (words < 2)
    {
        return false;
    }
    if (line[i] == u'L')
    {
        ++i;
    }
    // The string ends at a quote that is not doubled.
    size_t close = i + 1;
    for (; close < line.size(); ++close)
    {
        if (line[close] == u'"')
        {
            if (close + 1 < line.size() && line[close + 1] == u'"')
            {
                ++close;
                continue;
            }
            break;
        }
    }
    if (close >= line.size() || !Trim(line.substr(close + 1)).empty())
    {
        return false;
    }
    file = ScriptString(line.substr(i + 1, close - i - 1));
    return true;
}

} // namespace

std::vector<FileReference> ResourceScriptReferences(const CString& text)
{
    std::vector<FileReference> out;
    // A quote in a resource script is only ever a string's.
    CodeLines<char16_t> lines(text.View(), false);
    View line;
    int number = 0;
    while (lines.Next(line, number))
    {
        View name;
        if (QuotedInclude(line, name))
        {
            Add(out, name, ReferenceKind::ResourceInclude, number);
            continue;
        }
        std::u16string file;
        if (ResourceFileName(line, file))
        {
            Add(out, file, ReferenceKind::ResourceFile, number);
        }
    }
    return out;
}
