// What the run says it broke, against two plain checks of the tree: over the sample projects
// (with lines of several references added, and saved on one line) and random projects (references
// spelled in other cases, several to a line, to files inside the tree, outside it and nowhere),
// the references a dry run and a run name as broken by the run are exactly those that resolve in
// `quorvel --check` before the run and not after it; those they count as broken before are those
// that resolve in neither.
//
// A reference before the run and one after it are the same when they stand at the same place in
// the same file: the n-th reference of a file is the n-th after the run, which only replaces text
// inside references (a file's path after the run is told by the names the dry run lists).
#include "engine/check/project_references.h"
#include "engine/check/reference_parsers.h"
#include "strings/cstring.h"
#include "tests/cli/process.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

using namespace testing_support;
using namespace cli_testing;

namespace
{

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    const std::string plain = WithoutCarriageReturns(text);
    while (start < plain.size())
    {
        const size_t end = plain.find('\n', start);
        lines.push_back(plain.substr(start, end - start));
        start = end == std::string::npos ? plain.size() : end + 1;
    }
    return lines;
}

// The references `quorvel --check` lists as not resolving ("FILE: REFERENCE (kind)"), each as
// many times as it is listed.
std::multiset<std::string> Unresolved(const std::string& folder)
{
    const ProcessResult check = RunQuorvel({"--check", folder});
    EXPECT_EQ(check.err, "") << "nothing here is unreadable";
    std::vector<std::string> lines = Lines(check.out);
    EXPECT_FALSE(lines.empty());
    if (!lines.empty())
    {
        lines.pop_back(); // the count
    }
    return {lines.begin(), lines.end()};
}

// What a dry run or a run says of the check: the references it names as broken by the run,
// sorted, and how many did not resolve before it and still do not.
struct Blame
{
    std::vector<std::string> broken;
    int already = 0;
};

Blame BlameOf(const ProcessResult& run)
{
    Blame blame;
    for (const std::string& line : Lines(run.err))
    {
        if (line.starts_with("  "))
        {
            blame.broken.push_back(line.substr(2));
        }
    }
    std::sort(blame.broken.begin(), blame.broken.end());
    std::smatch match;
    const std::string said = WithoutCarriageReturns(run.out + run.err);
    if (std::regex_search(
            said, match, std::regex("; ([0-9]+) of the [0-9]+ references? did not resolve before")))
    {
        blame.already = std::stoi(match[1]);
    }
    return blame;
}

// Every file below `folder` that makes references (none is hidden here), with its references in
// their order, by its path as the check names it.
std::map<std::string, std::vector<FileReference>> References(const fs::path& folder)
{
    std::map<std::string, std::vector<FileReference>> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    {
        const CString name = ToCString(entry.path().filename());
        const ReferenceFileType type = ReferenceFileTypeOf(name);
        if (entry.is_regular_file() && type != ReferenceFileType::None)
        {
            const CString path = ToCString(entry.path());
            files[Utf8(entry.path())] =
                ScanFile(path, type, ReadFileBytes(entry.path()), 0).references;
        }
    }
    return files;
}

// The names a dry run gives: "rename OLD" and "    to NEW", each a full path whose folders have
// their names before the run.
std::map<std::string, std::string> Renames(const std::string& dryRunOut)
{
    std::map<std::string, std::string> renames;
    const std::vector<std::string> lines = Lines(dryRunOut);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
    {
        if (lines[i].starts_with("rename ") && lines[i + 1].starts_with("    to "))
        {
            renames[lines[i].substr(7)] = lines[i + 1].substr(7);
        }
    }
    return renames;
}

// A path below `root` (which keeps its name) as it is after the run.
fs::path AfterRun(const fs::path& root, const fs::path& path,
                  const std::map<std::string, std::string>& renames)
{
    fs::path before = root;
    fs::path after = root;
    for (const fs::path& name : path.lexically_relative(root))
    {
        before /= name;
        const auto renamed = renames.find(Utf8(before));
        after /=
            renamed == renames.end() ? name : ToPath(CString::FromUtf8(renamed->second)).filename();
    }
    return after;
}

std::string Described(const std::string& file, const FileReference& reference)
{
    return DescribeUnresolved({CString::FromUtf8(file), reference}).ToUtf8();
}

// Renames `root`/`oldName` to `newText` (with `options`), a dry run first, and compares what both
// say they broke with the checks before and after.
void ExpectBlameAsTheChecksTellIt(const fs::path& root, const std::string& oldName,
                                  const std::string& newText,
                                  const std::vector<std::string>& options)
{
    const fs::path project = root / ToPath(CString::FromUtf8(oldName));
    const std::string folder = Utf8(project);
    const std::multiset<std::string> unresolvedBefore = Unresolved(folder);
    const auto before = References(project);

    std::vector<std::string> args = options;
    args.insert(args.end(), {"--dry-run", "--", folder, newText});
    const ProcessResult dry = RunQuorvel(args);
    args[options.size()] = "--yes";
    const ProcessResult run = RunQuorvel(args);
    ASSERT_NE(run.status, 2) << run.err;
    const std::map<std::string, std::string> renames = Renames(dry.out);
    const fs::path renamed = AfterRun(root, project, renames);
    const std::multiset<std::string> unresolvedAfter = Unresolved(Utf8(renamed));
    const auto after = References(renamed);
    ASSERT_EQ(after.size(), before.size()) << "files that make references came or went";

    Blame expected;
    for (const auto& [file, references] : before)
    {
        const std::string afterFile =
            Utf8(AfterRun(root, ToPath(CString::FromUtf8(file)), renames));
        const auto now = after.find(afterFile);
        ASSERT_NE(now, after.end()) << file << " is not at " << afterFile;
        ASSERT_EQ(now->second.size(), references.size()) << file;
        for (size_t i = 0; i < references.size(); ++i)
        {
            const FileReference& was = references[i];
            const FileReference& is = now->second[i];
            ASSERT_EQ(is.line, was.line) << file;
            ASSERT_EQ(is.kind, was.kind) << file;
            const bool resolvedBefore = unresolvedBefore.count(Described(file, was)) == 0;
            const bool resolvedAfter = unresolvedAfter.count(Described(afterFile, is)) == 0;
            if (resolvedBefore && !resolvedAfter)
            {
                expected.broken.push_back(Described(afterFile, is));
            }
            expected.already += !resolvedBefore && !resolvedAfter ? 1 : 0;
        }
    }
    std::sort(expected.broken.begin(), expected.broken.end());
    for (const auto& [what, result] : {std::pair("dry run", &dry), std::pair("run", &run)})
    {
        SCOPED_TRACE(what);
        const Blame said = BlameOf(*result);
        EXPECT_EQ(said.broken, expected.broken) << result->err;
        EXPECT_EQ(said.already, expected.already) << result->out << result->err;
        EXPECT_EQ(result->status, expected.broken.empty() ? 0 : 1) << result->err;
    }
}

fs::path Sample(const std::u16string& name)
{
    return fs::path(QUORVEL_SAMPLES) / ToPath(CString(name));
}

TEST(BrokenReferences, SamplesWithLinesOfSeveralReferences)
{
    const struct
    {
        std::u16string sample;
        std::u16string lower; // its name in small letters
        std::u16string newText;
    } samples[] = {
        {u"Alpha", u"alpha", u"Beta"},
        {u"\u041f\u0440\u043e\u0435\u043a\u0442", u"\u043f\u0440\u043e\u0435\u043a\u0442",
         u"\u0420\u0435\u0434\u0430\u043a\u0442\u043e\u0440"},
    };
    enum class Variant
    {
        AsSaved,
        WithMoreReferences,
        OnOneLine,
    };
    for (const auto& s : samples)
    {
        const std::string name = CString(s.sample).ToUtf8();
        const std::string lower = CString(s.lower).ToUtf8();
        for (const Variant variant :
             {Variant::AsSaved, Variant::WithMoreReferences, Variant::OnOneLine})
        {
            SCOPED_TRACE(name + " variant " + std::to_string(static_cast<int>(variant)));
            TempFolder root;
            const fs::path copy = root / ToPath(CString(s.sample));
            fs::copy(Sample(s.sample), copy, fs::copy_options::recursive);
            if (variant != Variant::AsSaved)
            {
                // Beside the sample, a file the rewritten items no longer name; in the project, a
                // header spelled in small letters, a file missing before and one whose name holds
                // the old text.
                WriteFileBytes(root / ToPath(CString::FromUtf8(name + "Shared.txt")), "shared\r\n");
                const fs::path vcxproj =
                    copy / ToPath(CString(s.sample)) / ToPath(CString::FromUtf8(name + ".vcxproj"));
                std::string bytes = ReadFileBytes(vcxproj);
                const size_t end = bytes.rfind("</Project>");
                ASSERT_NE(end, std::string::npos);
                bytes.insert(end, "  <ItemGroup>\r\n    <None Include=\"..\\..\\" + name +
                                      "Shared.txt;Missing.txt;" + lower +
                                      ".h\" /><None Include=\"gone_" + name +
                                      ".txt\" />\r\n  </ItemGroup>\r\n");
                if (variant == Variant::OnOneLine)
                {
                    std::erase(bytes, '\r');
                    std::erase(bytes, '\n');
                }
                WriteFileBytes(vcxproj, bytes);
            }
            ExpectBlameAsTheChecksTellIt(root.Path(), name, CString(s.newText).ToUtf8(), {});
            if (HasFailure())
            {
                return;
            }
        }
    }
}

// A random project below `root`/Alpha: folders and files whose names hold the old text in several
// cases or not, making references to one another (by relative paths, in other cases, with either
// separator), to files beside the project and to files that are nowhere; projects hold several
// references to a line, some saved on one line.
class RandomProject
{
public:
    RandomProject(const fs::path& root, unsigned seed) : m_random(seed), m_root(root) {}

    void Make()
    {
        const fs::path top = m_root / "Alpha";
        m_outside = {m_root / "AlphaShared.txt", m_root / "Shared" / "AlphaLib.h",
                     m_root / "Shared" / "common.h"};
        for (const fs::path& file : m_outside)
        {
            WriteFileBytes(file, "outside\r\n");
        }
        m_files = {top / "Alpha.vcxproj", top / "Alpha.cpp", top / "Alpha.h", top / "Alpha.rc"};
        Plan(top, 0);
        for (const fs::path& file : m_files)
        {
            WriteFileBytes(file, Content(file));
        }
    }

private:
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    void Plan(const fs::path& folder, int depth)
    {
        static const char* const kStems[] = {"Alpha", "alpha", "ALPHA", "CAlpha", "main", "res"};
        static const char* const kExtensions[] = {".h",       ".cpp", ".txt", ".rc",
                                                  ".vcxproj", ".hh",  ".ico", ".vcxproj.filters"};
        const int files = 1 + Pick(6);
        for (int i = 0; i < files; ++i)
        {
            m_files.push_back(folder / (std::string(kStems[Pick(6)]) + std::to_string(m_count++) +
                                        kExtensions[Pick(8)]));
        }
        fs::create_directories(folder);
        const int folders = depth < 2 ? Pick(3) : 0;
        for (int i = 0; i < folders; ++i)
        {
            static const char* const kFolders[] = {"Alpha", "alpha", "ALPHAres", "sub"};
            Plan(folder / (kFolders[Pick(4)] + std::to_string(m_count++)), depth + 1);
        }
    }

    // A reference from a file in `from` to a file planned, outside or nowhere, spelled at random.
    std::string Target(const fs::path& from)
    {
        std::string path;
        switch (Pick(10))
        {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
            path = m_files[Pick(static_cast<int>(m_files.size()))]
                       .lexically_relative(from)
                       .generic_string();
            break;
        case 6:
            path = m_outside[Pick(3)].lexically_relative(from).generic_string();
            break;
        case 7:
            path = "Missing" + std::to_string(m_count++) + ".h";
            break;
        default:
            path = (Pick(2) ? "alphaGone" : "sub/AlphaGone") + std::to_string(m_count++) + ".txt";
            break;
        }
        switch (Pick(4))
        {
        case 0:
            std::transform(path.begin(), path.end(), path.begin(),
                           [](char c) { return static_cast<char>(std::tolower(c)); });
            break;
        case 1:
            std::transform(path.begin(), path.end(), path.begin(),
                           [](char c) { return static_cast<char>(std::toupper(c)); });
            break;
        default:
            break;
        }
        if (Pick(2) == 0)
        {
            std::replace(path.begin(), path.end(), '/', '\\');
        }
        return path;
    }

    std::string Project(const fs::path& file)
    {
        const fs::path from = file.parent_path();
        const bool oneLine = Pick(3) == 0;
        const std::string end = oneLine ? "" : "\r\n";
        std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>" + end +
                           "<Project DefaultTargets=\"Build\" ToolsVersion=\"17.0\" "
                           "xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">" +
                           end + "  <ItemGroup>" + end;
        static const char* const kItems[] = {"ClInclude", "ClCompile", "None", "ResourceCompile"};
        const int lines = 1 + Pick(5);
        for (int i = 0; i < lines; ++i)
        {
            text += "    ";
            const int items = 1 + Pick(3);
            for (int j = 0; j < items; ++j)
            {
                std::string include = Target(from);
                const int more = Pick(3);
                for (int k = 0; k < more; ++k)
                {
                    include += ';';
                    include += Target(from);
                }
                if (Pick(8) == 0)
                {
                    include += ";$(OutDir)Alpha.txt";
                }
                text += std::string("<") + kItems[Pick(4)] + " Include=\"" + include + "\" />";
            }
            text += end;
        }
        text += "  </ItemGroup>" + end;
        if (Pick(3) == 0)
        {
            text += "  <Import Project=\"" + Target(from) + "\" />" + end;
        }
        return text + "</Project>" + end;
    }

    std::string Content(const fs::path& file)
    {
        const std::string name = file.filename().string();
        if (name.ends_with(".vcxproj") || name.ends_with(".filters"))
        {
            return Project(file);
        }
        const fs::path from = file.parent_path();
        const bool script = name.ends_with(".rc");
        if (!script && !name.ends_with(".h") && !name.ends_with(".cpp") && !name.ends_with(".hh"))
        {
            return "Alpha data\r\n";
        }
        std::string text = "// Alpha " + name + "\r\n";
        const int lines = Pick(6);
        for (int i = 0; i < lines; ++i)
        {
            std::string target = Target(from);
            if (script && Pick(2) == 0)
            {
                // A file resource: a resource script doubles its backslashes.
                std::string doubled;
                for (const char c : target)
                {
                    doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
                }
                text += "IDI_ALPHA" + std::to_string(i) + " ICON \"" + doubled + "\"\r\n";
            }
            else
            {
                text += "#include \"" + target + "\"\r\n";
            }
            text += "int alpha" + std::to_string(i) + ";\r\n";
        }
        if (!script)
        {
            return text;
        }
        // A resource script as it is saved: UTF-16 LE with its signature.
        std::string utf16 = "\xFF\xFE";
        for (const char c : text)
        {
            utf16 += std::string{c, '\0'};
        }
        return utf16;
    }

    std::mt19937 m_random;
    fs::path m_root;
    std::vector<fs::path> m_files;
    std::vector<fs::path> m_outside;
    int m_count = 0;
};

TEST(BrokenReferences, RandomProjects)
{
    const std::vector<std::vector<std::string>> optionSets = {
        {}, {"--match-case"}, {"--whole"}, {"--keep-case"}, {"--no-names"},
    };
    for (unsigned seed = 1; seed <= 10; ++seed)
    {
        const std::vector<std::string>& options = optionSets[seed % optionSets.size()];
        SCOPED_TRACE("seed " + std::to_string(seed));
        TempFolder root;
        RandomProject(root.Path(), seed).Make();
        ExpectBlameAsTheChecksTellIt(root.Path(), "Alpha", "Beta", options);
        if (HasFailure())
        {
            return;
        }
    }
}

} // namespace
