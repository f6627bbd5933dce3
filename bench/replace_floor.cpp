// The least an atomic rewrite costs: for each file named in the list (those holding the old
// text, found outside the timing), read it, replace the old text ignoring case, write the result
// to a new file beside it and rename that over the file. No search of other files, no flush, no
// renamed names: whatever rewrites files in place of others pays at least this.
//
//   replace_floor LIST OLD NEW     (LIST: one path a line, relative to the working folder)
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

namespace
{

bool ReadAll(const std::string& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return false;
    }
    bytes.clear();
    char buffer[64 * 1024];
    ssize_t count;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0)
    {
        bytes.append(buffer, static_cast<size_t>(count));
    }
    ::close(fd);
    return count == 0;
}

std::string Replaced(const std::string& bytes, const std::string& oldText,
                     const std::string& newText)
{
    std::string out;
    out.reserve(bytes.size() + 64);
    size_t i = 0;
    while (i < bytes.size())
    {
        size_t k = 0;
        while (k < oldText.size() && i + k < bytes.size() &&
               std::tolower(static_cast<unsigned char>(bytes[i + k])) ==
                   std::tolower(static_cast<unsigned char>(oldText[k])))
        {
            ++k;
        }
        if (k == oldText.size())
        {
            out += newText;
            i += k;
        }
        else
        {
            out += bytes[i++];
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: replace_floor LIST OLD NEW\n");
        return 2;
    }
    std::ifstream list(argv[1]);
    std::string path, bytes;
    int failures = 0;
    while (std::getline(list, path))
    {
        const std::string temp = path.substr(0, path.rfind('/') + 1) + "floor.tmp";
        if (!ReadAll(path, bytes))
        {
            ++failures;
            continue;
        }
        const std::string out = Replaced(bytes, argv[2], argv[3]);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()) ||
            ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0)
        {
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
