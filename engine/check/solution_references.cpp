// The project paths of a solution.
#include "engine/check/reference_parsers.h"
#include "engine/check/reference_text.h"

#include <string_view>
#include <vector>

using namespace reference_text;

// Reads the text line by line in one pass, takes the first three quoted texts of each line that
// opens a project entry, and reports the third, the path, with its 1-based line number.
std::vector<FileReference> SolutionReferences(const CString& text)
{
    // The project type of solution folders, which name no file.
    constexpr View kSolutionFolder = u"{2150E333-8FDC-42A3-9474-1A3956D46DE8}";
    std::vector<FileReference> out;
    const View all = text.View();
    int number = 0;
    for (size_t start = 0; start < all.size();)
    {
        size_t end = all.find(u'\n', start);
        if (end == View::npos)
        {
            end = all.size();
        }
        ++number;
        const View line = Trim(all.substr(start, end - start));
        // Moved on before the checks below, whose continue would otherwise read the same line
        // forever. After a last line without a line end this is size + 1, which still ends the
        // loop.
        start = end + 1;
        if (!line.starts_with(u"Project(") && !line.starts_with(u"Project ("))
        {
            continue;
        }
        // Project("{TYPE}") = "Name", "Path", "{GUID}": the quoted texts in order.
        std::vector<View> quoted;
        // Stops at three texts, so the closing GUID is not collected.
        for (size_t q = line.find(u'"'); q != View::npos && quoted.size() < 3;)
        {
            const size_t close = line.find(u'"', q + 1);
            if (close == View::npos)
            {
                break;
            }
            quoted.push_back(line.substr(q + 1, close - q - 1));
            q = line.find(u'"', close + 1);
        }
        // The count is tested first, which keeps the indexes 0 and 2 valid.
        if (quoted.size() < 3 || EqualsIgnoringCase(quoted[0], kSolutionFolder) ||
            StartsWithIgnoringCase(quoted[2], u"http://") ||
            StartsWithIgnoringCase(quoted[2], u"https://"))
        {
            continue;
        }
        Add(out, quoted[2], ReferenceKind::SolutionProject, number);
    }
    return out;
}
