/*
 * Builds a pseudo-random tree: folders first, then files put into randomly picked folders, their
 * contents joined from random lines. One generator is passed through all of it, so adding,
 * dropping or reordering a single draw changes what a seed produces from that point on.
 */
#include "tests/reliability/project_tree.h"

#include "tests/reliability/sandbox.h"

#include <random>
#include <vector>

namespace reliability
{

namespace
{

const char* const kListed[] = {"cpp", "h", "rc", "vcxproj", "filters", "sln", "txt", "html"};
const char* const kUnlisted[] = {"dat", "png", "CPP", "user"};

std::string Line(std::mt19937& random, const std::string& oldText)
{
    static const char* const words[] = {"int", "return",    "class", "void",  "#include", "{",
                                        "}",   "namespace", "//",    "value", "\"text\"", "0x1A"};
    std::string line;
    const int count = 1 + static_cast<int>(random() % 10);
    for (int i = 0; i < count; ++i)
    {
        // One pick in 40 inserts the old text as it is, one inserts it with random letter case,
        // and the other 38 take a fixed word.
        const unsigned pick = random() % 40;
        if (pick == 0)
        {
            line += oldText;
        }
        else if (pick == 1)
        {
            std::string folded = oldText;
            for (char& ch : folded)
            {
                // The case is drawn per letter, so Alpha may come out as aLPhA.
                ch = (random() % 2) ? static_cast<char>(std::toupper(ch))
                                    : static_cast<char>(std::tolower(ch));
            }
            line += folded;
        }
        else
        {
            line += words[random() % std::size(words)];
        }
        line += ' ';
    }
    line += (random() % 3) ? "\r\n" : "\n";
    return line;
}

std::string Content(std::mt19937& random, size_t size, const std::string& oldText, bool holdsOld)
{
    std::string bytes;
    // Only whole lines are added, so the result may pass the size by part of its last line.
    while (bytes.size() < size)
    {
        std::string line = Line(random, holdsOld ? oldText : "Beta");
        bytes += line;
    }
    return bytes;
}

} // namespace

int MakeProject(const std::filesystem::path& top, unsigned seed, const ProjectShape& shape)
{
    std::mt19937 random(seed);
    std::vector<std::filesystem::path> folders{top};
    std::filesystem::create_directories(top);
    for (int i = 0; i < shape.folders; ++i)
    {
        const std::filesystem::path& parent = folders[random() % folders.size()];
        // Counts path elements: with a top of 3 elements, a parent of 7 is refused, while one of 6
        // still gets a child at level four. A refused turn is not repeated, so fewer folders than
        // asked for may be made.
        if (std::distance(top.begin(), top.end()) + 4 <=
            std::distance(parent.begin(), parent.end()))
        {
            continue; // deep enough
        }
        const std::string name =
            (random() % 3 == 0 ? shape.oldText + "Lib" : std::string("src")) + std::to_string(i);
        // The push may move the vector's elements, after which parent must not be used.
        folders.push_back(parent / name);
        std::filesystem::create_directories(folders.back());
    }
    // A folder the walk skips, with the old text in it.
    PutFile(top / ".git" / (shape.oldText + ".txt"), shape.oldText + "\n");

    // The file under .git is left out of this count.
    int made = 0;
    for (int i = 0; i < shape.files; ++i)
    {
        const std::filesystem::path& folder = folders[random() % folders.size()];
        const bool listed = random() % 8 != 0;
        const std::string extension =
            listed ? kListed[random() % std::size(kListed)] : kUnlisted[random() % 4];
        const std::string stem =
            (random() % 4 == 0 ? shape.oldText : std::string("file")) + std::to_string(i);
        size_t size = 64 + random() % 4000;
        // The first files made are the large ones, of 200000 to 799999 bytes; the rest have at
        // least 64 and at most 4063, plus the overrun of the last line.
        if (i < shape.largeFiles)
        {
            size = 200000 + random() % 600000;
        }
        const bool holdsOld = random() % 2 == 0;
        PutFile(folder / (stem + "." + extension), Content(random, size, shape.oldText, holdsOld));
        ++made;
    }
    return made;
}

} // namespace reliability
