/*
 * Resolves a reference by text alone, without touching the disk: the start is chosen from the
 * reference's first characters, then its names are applied one by one.
 */
#include "engine/check/blame_matcher.h"

#include <string>
#include <string_view>

namespace reference_check
{

// What a reference names, lexically, from the folder it is relative to: a path of the tree it is
// read in, with the system's separator.
CString Named(const CString& folder, const CString& reference)
{
    const std::u16string_view text = reference.View();
    const auto separatorAt = [&text](size_t i) { return text[i] == u'\\' || text[i] == u'/'; };
    const bool drive = text.size() >= 2 && text[1] == u':';
    const bool rooted = !text.empty() && separatorAt(0);
    const char16_t separator = os::Separator();
    // A drive path starts empty because its first name, "C:", supplies the start.
    std::u16string path = drive    ? std::u16string()
                          : rooted ? std::u16string(1, separator)
                                   : std::u16string(folder.View());
    size_t start = 0;
    // Runs one past the end so that the last name is handled too; an empty reference yields the
    // folder.
    for (size_t i = 0; i <= text.size(); ++i)
    {
        if (i < text.size() && !separatorAt(i))
        {
            continue;
        }
        const std::u16string_view name = text.substr(start, i - start);
        start = i + 1;
        if (name.empty() || name == u".")
        {
            continue;
        }
        if (name == u"..")
        {
            const size_t cut = path.find_last_of(separator);
            if (cut != std::u16string::npos)
            {
                // Keeps the root: "/a" and ".." give "/", not an empty path. With no separator
                // left, ".." changes nothing.
                path.resize(std::max<size_t>(cut, 1));
            }
            continue;
        }
        if (!path.empty() && !IsSeparator(path.back()))
        {
            path += separator;
        }
        path += name;
    }
    return CString(std::move(path));
}

} // namespace reference_check
