/*
 * Checks that a sample project compiles, by running the MinGW compilers or windres over a
 * rewritten temporary copy, so the project folder itself stays as it was. Both public builds first
 * make that copy, with UTF-16 turned into UTF-8 and backslashes in file names into slashes, and
 * then run one command per source or script through the shell. The commands, their output and
 * their number gather in one BuildResult. Compiled scripts are parsed back into resource entries
 * for the caller to inspect.
 */
#include "sample_build.h"

#include "strings/cstring.h"
#include "temp_folder.h"

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <system_error>

namespace testing_support
{

namespace
{

// Folds A to Z only, so the result does not depend on the locale and other bytes pass unchanged.
std::string Lower(std::string text)
{
    for (char& ch : text)
    {
        if (ch >= 'A' && ch <= 'Z')
        {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    return text;
}

std::string ExtensionOf(const fs::path& path)
{
    return Lower(path.extension().string());
}

// UTF-16 with a signature as UTF-8 without one; anything else as it is.
std::string AsUtf8(const std::string& bytes)
{
    // The length 2 in the literal's comparison comes from the signature itself; text without
    // either signature is returned byte for byte.
    const bool little = bytes.rfind("\xFF\xFE", 0) == 0;
    const bool big = bytes.rfind("\xFE\xFF", 0) == 0;
    if (!little && !big)
    {
        return bytes;
    }
    std::u16string units;
    // Starts behind the two signature bytes and drops an odd last byte. The bytes FF FE 41 00 give
    // first 0x41 and second 0, so the unit 0x0041, as do FE FF 00 41 in the other order.
    for (size_t at = 2; at + 1 < bytes.size(); at += 2)
    {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        units += static_cast<char16_t>(little ? first | (second << 8) : (first << 8) | second);
    }
    return CString(units).ToUtf8();
}

// The text in `from` must not be empty. The search goes on behind the inserted text, so a
// replacement may contain what it replaces, as Quoted needs for its single quotes.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    {
        text.replace(at, from.size(), to);
    }
    return text;
}

// '\' between the names of #include lines and of file resources, as '/'.
std::string WithForwardSlashes(const std::string& text, bool resourceScript)
{
    // Only the quoted form matches; an #include with angle brackets stays as it is.
    static const std::regex include(R"(^(\s*#\s*include\s*")([^"]*)(".*)$)");
    // Needs at least two words before the quote, as in IDI_APP ICON "res\\app.ico", which becomes
    // "res/app.ico". A string table line, with one word before its text, does not match.
    static const std::regex resource(R"(^(\s*\w+\s+\w+(?:\s+\w+)*\s+")(.*)("\s*(//.*)?)$)");
    std::istringstream lines(text);
    std::string out;
    std::string line;
    while (std::getline(lines, line))
    {
        // The '.' in the patterns does not match a carriage return, so it is taken off before
        // matching and put back afterwards.
        const bool cr = !line.empty() && line.back() == '\r';
        if (cr)
        {
            line.pop_back();
        }
        std::smatch match;
        if (std::regex_match(line, match, include))
        {
            // Doubled backslashes go first; the other order would turn a\\b into a//b.
            line = match[1].str() + Replace(Replace(match[2].str(), "\\\\", "/"), "\\", "/") +
                   match[3].str();
        }
        else if (resourceScript && std::regex_match(line, match, resource))
        {
            // A single backslash stays here, since in a resource script's string it can begin an
            // escape.
            line = match[1].str() + Replace(match[2].str(), "\\\\", "/") + match[3].str();
        }
        out += line;
        if (cr)
        {
            out += '\r';
        }
        // At the end of the input, getline sets eof only when the last line had no newline, so
        // none is added there. Text without a matching line therefore comes out identical, which
        // MakeReadableCopy relies on to skip the rewrite.
        if (!lines.eof())
        {
            out += '\n';
        }
    }
    return out;
}

// The project as the MinGW tools can read it, in `copy`.
void MakeReadableCopy(const fs::path& folder, const fs::path& copy)
{
    fs::copy(folder, copy, fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(copy))
    {
        if (!entry.is_regular_file())
        {
            continue;
        }
        const std::string extension = ExtensionOf(entry.path());
        const bool script = extension == ".rc" || extension == ".rc2";
        const bool source = extension == ".c" || extension == ".cpp" || extension == ".cc" ||
                            extension == ".cxx" || extension == ".h" || extension == ".hpp";
        if (!script && !source)
        {
            continue;
        }
        const std::string bytes = ReadFileBytes(entry.path());
        const std::string readable = WithForwardSlashes(AsUtf8(bytes), script);
        if (readable != bytes)
        {
            WriteFileBytes(entry.path(), readable);
        }
    }
}

std::vector<fs::path> FilesWith(const fs::path& folder, const std::vector<std::string>& extensions)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        if (entry.is_regular_file() && std::find(extensions.begin(), extensions.end(),
                                                 ExtensionOf(entry.path())) != extensions.end())
        {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no fixed order; sorting keeps the steps, the log and the resources
    // in the same order on each run.
    std::sort(files.begin(), files.end());
    return files;
}

// Quotes for a POSIX shell, where nothing is special inside single quotes but the quote itself:
// it's becomes 'it'\''s'.
std::string Quoted(const std::string& arg)
{
    return "'" + Replace(arg, "'", "'\\''") + "'";
}

// Runs the command in `folder`; its output goes to the log.
bool Run(const std::vector<std::string>& command, const fs::path& folder, BuildResult& result)
{
    const fs::path output = folder / ".build-output";
    std::string line = "cd " + Quoted(folder.string()) + " &&";
    for (const std::string& arg : command)
    {
        line += " " + Quoted(arg);
    }
    result.log += line + "\n";
    // The && keeps the command from running in the wrong folder when cd fails. Both output streams
    // go to one file, which is read into the log and then removed.
    const int status = std::system((line + " >" + Quoted(output.string()) + " 2>&1").c_str());
    result.log += ReadFileBytes(output);
    std::error_code ec;
    fs::remove(output, ec);
    // Failed commands count as well: the callers use the number to tell whether anything ran at
    // all.
    ++result.steps;
    return status == 0;
}

const std::vector<std::string> kWindowsBuild = {"-DUNICODE", "-D_UNICODE", "-DWIN32", "-D_WINDOWS",
                                                "-DNDEBUG"};

// Each folder that holds a project: the compiler looks for its headers there too.
std::vector<std::string> ProjectFolders(const fs::path& folder)
{
    std::vector<std::string> options;
    for (const fs::path& project : FilesWith(folder, {".vcxproj", ".vcproj"}))
    {
        options.push_back("-I" + project.parent_path().string());
    }
    return options;
}

} // namespace

BuildResult CompileSources(const fs::path& folder, unsigned codePage)
{
    BuildResult result;
    TempFolder temp;
    const fs::path copy = temp / folder.filename();
    MakeReadableCopy(folder, copy);
    result.ok = true;
    for (const fs::path& source : FilesWith(copy, {".c", ".cpp", ".cc", ".cxx"}))
    {
        const bool c = ExtensionOf(source) == ".c";
        std::vector<std::string> command = {c ? QUORVEL_MINGW_CC : QUORVEL_MINGW_CXX,
                                            "-fsyntax-only", "-Wall"};
        command.insert(command.end(), kWindowsBuild.begin(), kWindowsBuild.end());
        // Code page 1251 gives -finput-charset=cp1251; 65001 is UTF-8 and adds no option.
        if (codePage != 65001)
        {
            command.push_back("-finput-charset=cp" + std::to_string(codePage));
        }
        const std::vector<std::string> folders = ProjectFolders(copy);
        command.insert(command.end(), folders.begin(), folders.end());
        command.push_back(source.filename().string());
        // Run stands before the && so that later sources are still compiled after a failure and
        // their messages reach the log.
        result.ok = Run(command, source.parent_path(), result) && result.ok;
    }
    // A folder without any source to compile counts as a failure, not as an empty success.
    result.ok = result.ok && result.steps > 0;
    return result;
}

BuildResult CompileResources(const fs::path& folder, std::vector<CompiledResource>* resources,
                             unsigned codePage)
{
    BuildResult result;
    TempFolder temp;
    const fs::path copy = temp / folder.filename();
    MakeReadableCopy(folder, copy);
    result.ok = true;
    if (resources)
    {
        resources->clear();
    }
    for (const fs::path& script : FilesWith(copy, {".rc"}))
    {
        // Run raises the step count, so the scripts get script0.res, script1.res and so on.
        const fs::path res = temp / ("script" + std::to_string(result.steps) + ".res");
        std::vector<std::string> command = {QUORVEL_WINDRES,
                                            "--codepage=" + std::to_string(codePage)};
        command.insert(command.end(), kWindowsBuild.begin(), kWindowsBuild.end());
        command.insert(command.end(), {"-I" + script.parent_path().string(), "-i",
                                       script.filename().string(), "-o", res.string()});
        const bool ok = Run(command, script.parent_path(), result);
        result.ok = ok && result.ok;
        // The caller may pass null when only the build matters. A script that failed adds no
        // resources, while those of the others are kept.
        if (ok && resources)
        {
            const std::vector<CompiledResource> read = ReadResFile(ReadFileBytes(res));
            resources->insert(resources->end(), read.begin(), read.end());
        }
    }
    result.ok = result.ok && result.steps > 0;
    return result;
}

// Walks the entries of a .res file: each has a data size, a header size, the rest of the header
// and the data, and starts on a multiple of 4.
std::vector<CompiledResource> ReadResFile(const std::string& bytes)
{
    std::vector<CompiledResource> out;
    size_t at = 0;
    // Little-endian whatever the host is. The casts keep bytes above 127 from being sign-extended;
    // 34 12 gives 0x1234.
    const auto u16 = [&](size_t where) {
        return static_cast<uint16_t>(static_cast<unsigned char>(bytes[where]) |
                                     (static_cast<unsigned char>(bytes[where + 1]) << 8));
    };
    const auto u32 = [&](size_t where) {
        return static_cast<uint32_t>(u16(where)) | (static_cast<uint32_t>(u16(where + 2)) << 16);
    };
    // A type or name: 0xFFFF and a number, or a NUL-terminated UTF-16 text.
    const auto nameOrNumber = [&](size_t& where, size_t end) {
        std::u16string text;
        // A number becomes text with a '#': FF FF 0A 00 gives "#10". In both forms `where` ends up
        // behind the field, so the name can be read right after the type.
        if (where + 4 <= end && u16(where) == 0xFFFF)
        {
            text = u"#" + CString::FromUtf8(std::to_string(u16(where + 2))).Str();
            where += 4;
            return text;
        }
        while (where + 2 <= end && u16(where) != 0)
        {
            text += static_cast<char16_t>(u16(where));
            where += 2;
        }
        where += 2;
        return text;
    };
    while (at + 8 <= bytes.size())
    {
        const uint32_t dataSize = u32(at);
        const uint32_t headerSize = u32(at + 4);
        // An entry whose sizes do not fit ends the reading, and the entries before it are still
        // returned. The header must at least hold its own two size fields.
        if (headerSize < 8 || at + headerSize + dataSize > bytes.size())
        {
            break;
        }
        const size_t headerEnd = at + headerSize;
        size_t field = at + 8;
        CompiledResource resource;
        resource.type = nameOrNumber(field, headerEnd);
        resource.name = nameOrNumber(field, headerEnd);
        // The type and name vary in length, so the fixed fields start at the next multiple of 4:
        // 22 becomes 24, and 24 stays.
        field = (field + 3) & ~size_t(3);
        // DataVersion (4), MemoryFlags (2), then the language.
        if (field + 8 <= headerEnd)
        {
            resource.language = u16(field + 6);
        }
        resource.data = bytes.substr(headerEnd, dataSize);
        // The empty entry that opens every .res file stands for no resource.
        if (!(dataSize == 0 && resource.type == u"#0"))
        {
            out.push_back(std::move(resource));
        }
        // The data is padded in the same way: a 32-byte header at 0 with 5 bytes of data ends at
        // 37, so the next entry starts at 40.
        at = (headerEnd + dataSize + 3) & ~size_t(3);
    }
    return out;
}

} // namespace testing_support
