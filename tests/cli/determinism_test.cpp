// One job or many, the same run: copies of random projects (contents in several encodings and
// line ends, names to change, a name that is taken, a name a temporary file could take, a file
// that cannot be opened, folders skipped by their names, file references that resolve, that the
// run breaks and that were broken before) are renamed with --jobs 1 and with several jobs, real
// and dry runs, under several options, with the reference check and without it. The trees come
// out byte for byte the same, and standard output, standard error and the exit status are
// identical (once the copies' own folders are named alike).
#include "tests/cli/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unreadable_file.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using cli_testing::ProcessResult;
using cli_testing::RunQuorvel;
using testing_support::SnapshotTree;
using testing_support::TempFolder;
using testing_support::UnreadableFile;
using testing_support::WriteFileBytes;
namespace fs = std::filesystem;

// A tree as bytes: relative path (with / between names) to content, "<folder>" for a folder.
using Tree = std::map<std::string, std::string>;

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string Utf16(const std::string& ascii, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii)
    {
        bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return bytes;
}

// A random project under `top`, named by seed.
class RandomProject
{
public:
    RandomProject(const fs::path& top, unsigned seed) : m_random(seed), m_top(top) {}

    void Make()
    {
        fs::create_directories(m_top);
        Folder(m_top, 0);
        // A file whose new name is taken, and one whose new name a temporary file could take.
        WriteFileBytes(m_top / "Alpha.h", "#define ALPHA 1\r\n");
        WriteFileBytes(m_top / "Omega.h", "// already here\n");
        WriteFileBytes(m_top / "uTextAlpha.tmp", "not listed\n");
        // Many changed lines in one file, and past its first block (so read whole for the
        // check) a reference that was broken before: were it not read, it would be the run's.
        WriteFileBytes(m_top / "Alpha.cpp", Text(3000) + "\r\n#include \"Gone.h\"\r\n");
        // A reference the run breaks (to a file outside the tree, which keeps its name), and one
        // that was broken before.
        WriteFileBytes(m_top.parent_path() / "Shared" / "Alpha.h", "#pragma once\r\n");
        WriteFileBytes(
            m_top / "AlphaApp.vcxproj",
            "\xEF\xBB\xBF<Project>\r\n  <ItemGroup>\r\n"
            "    <ClInclude Include=\"..\\Shared\\Alpha.h\" />\r\n"
            "    <ClCompile Include=\"Alpha.cpp\" />\r\n  </ItemGroup>\r\n</Project>\r\n");
        WriteFileBytes(m_top / "Broken.cpp", "#include \"Missing.h\"\r\n#include \"Alpha.h\"\r\n");
    }

    // Entries that cannot be opened, made while the object lives.
    std::vector<std::unique_ptr<UnreadableFile>> unreadable;

private:
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    std::string Line()
    {
        static const char* const kWords[] = {"Alpha", "alpha", "ALPHA", "AlphaApp",   "int",
                                             "main",  "Beta",  "x",     "AlAlphapha", "//"};
        std::string line;
        const int words = 1 + Pick(8);
        for (int i = 0; i < words; ++i)
        {
            line += std::string(i ? " " : "") + kWords[Pick(10)];
        }
        return line;
    }

    std::string Text(int lines)
    {
        std::string text;
        for (int i = 0; i < lines; ++i)
        {
            text += Line() + (Pick(3) == 0 ? "\n" : "\r\n");
        }
        if (Pick(2) == 0)
        {
            text += Line(); // a last line without a line end
        }
        return text;
    }

    // References to files of the folder made before (most resolve; some break when a name keeps
    // its letter case and the text does not) and now and then to one that is not there.
    std::string References(const std::string& name, const std::vector<std::string>& earlier)
    {
        const size_t dot = name.rfind('.');
        const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
        const bool project = extension == ".vcxproj" || extension == ".filters";
        if (!project && extension != ".cpp" && extension != ".CPP" && extension != ".h" &&
            extension != ".rc")
        {
            return {};
        }
        std::string text = project ? "<Project>\r\n  <ItemGroup>\r\n" : "";
        const int count = Pick(4);
        for (int i = 0; i < count; ++i)
        {
            const std::string target = earlier.empty() || Pick(6) == 0
                                           ? "Missing" + std::to_string(m_count++) + ".h"
                                           : earlier[Pick(static_cast<int>(earlier.size()))];
            text += project ? "    <ClCompile Include=\"" + target + "\" />\r\n"
                            : "#include \"" + target + "\"\r\n";
        }
        return text + (project ? "  </ItemGroup>\r\n</Project>\r\n" : "");
    }

    std::string Content(const std::string& references)
    {
        std::string ascii = references + Text(Pick(40));
        switch (Pick(6))
        {
        case 0:
            return Utf16(ascii, false);
        case 1:
            return Utf16(ascii, Pick(2) == 0);
        case 2:
            return "\xEF\xBB\xBF" + ascii; // UTF-8 with its signature
        case 3:
            return ascii + "caf\xC3\xA9 Alpha\n"; // UTF-8 without one
        case 4:
            return ascii + "caf\xE9 Alpha\n"; // the ANSI code page
        default:
            return ascii;
        }
    }

    std::string Name()
    {
        static const char* const kStems[] = {"Alpha", "main", "AlphaLib", "res", "alpha", "x"};
        static const char* const kExtensions[] = {".cpp", ".h",   ".rc",      ".txt", ".vcxproj",
                                                  ".dat", ".CPP", ".filters", ""};
        return std::string(kStems[Pick(6)]) + std::to_string(m_count++) + kExtensions[Pick(9)];
    }

    void Folder(const fs::path& folder, int depth)
    {
        const int files = Pick(12);
        std::vector<std::string> names;
        for (int i = 0; i < files; ++i)
        {
            const std::string name = Name();
            WriteFileBytes(folder / name, Content(References(name, names)));
            names.push_back(name);
        }
        if (Pick(4) == 0)
        {
            auto file = std::make_unique<UnreadableFile>(folder / ("locked" + Name() + ".cpp"));
            if (file->Ready())
            {
                unreadable.push_back(std::move(file));
            }
        }
        if (Pick(5) == 0)
        {
            WriteFileBytes(folder / ".hidden" / "Alpha.cpp", "Alpha\n");
        }
        const int folders = depth < 3 ? Pick(4) : 0;
        for (int i = 0; i < folders; ++i)
        {
            const fs::path sub = folder / (Pick(2) ? "Alpha" + std::to_string(m_count++)
                                                   : "sub" + std::to_string(m_count++));
            fs::create_directories(sub);
            Folder(sub, depth + 1);
        }
    }

    std::mt19937 m_random;
    fs::path m_top;
    int m_count = 0;
};

// The first line where two outputs differ, both ways; empty when they are the same.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    if (a == b)
    {
        return {};
    }
    size_t line = 0;
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
    {
        line += a[at] == '\n' ? 1 : 0;
        ++at;
    }
    const size_t start = a.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    auto lineOf = [from](const std::string& text) {
        return text.substr(from, text.find('\n', from) - from);
    };
    return "line " + std::to_string(line + 1) + ":\n  one job:   " + lineOf(a) +
           "\n  many jobs: " + lineOf(b);
}

struct Outcome
{
    ProcessResult result;
    Tree tree;
};

Outcome RunOn(const fs::path& root, const std::vector<std::string>& options,
              const std::string& jobs)
{
    std::vector<std::string> args = {"--yes", "--old", "Alpha", "--jobs", jobs};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--", (root / "Alpha").string(), "Omega"});
    Outcome outcome;
    outcome.result = RunQuorvel(args);
    outcome.tree = SnapshotTree(root);
    // Each copy's own folder, named alike.
    outcome.result.out = Replaced(outcome.result.out, root.string(), "ROOT");
    outcome.result.err = Replaced(outcome.result.err, root.string(), "ROOT");
    return outcome;
}

TEST(Determinism, OneJobAndManyJobsGiveTheSameTreeAndTheSameOutput)
{
    const std::vector<std::vector<std::string>> optionSets = {
        {"--line-ends", "keep"},
        {"--line-ends", "crlf", "--match-case"},
        {"--line-ends", "keep", "--no-names"},
        {"--line-ends", "keep", "--whole"},
        {"--line-ends", "keep", "--keep-case"},
    };
    struct Case
    {
        unsigned seed;
        bool dryRun;
        bool checked;
    };
    // Every seed with the reference check, as runs are made by default (its lines compared, the
    // broken references among them); some without it too.
    std::vector<Case> cases;
    for (unsigned seed = 1; seed <= 8; ++seed)
    {
        for (bool dryRun : {false, true})
        {
            cases.push_back({seed, dryRun, true});
            if (seed % 3 == 0)
            {
                cases.push_back({seed, dryRun, false});
            }
        }
    }
    for (const Case& test : cases)
    {
        const unsigned seed = test.seed;
        const bool dryRun = test.dryRun;
        const bool checked = test.checked;
        const std::vector<std::string>& options = optionSets[seed % optionSets.size()];
        SCOPED_TRACE("seed " + std::to_string(seed) + (dryRun ? ", dry run" : "") +
                     (checked ? "" : ", --no-check"));
        std::vector<std::string> args = options;
        if (dryRun)
        {
            args.push_back("--dry-run");
        }
        if (!checked)
        {
            args.push_back("--no-check");
        }
        TempFolder one;
        TempFolder many;
        RandomProject first(one / "Alpha", seed);
        first.Make();
        RandomProject second(many / "Alpha", seed);
        second.Make();
        ASSERT_EQ(SnapshotTree(one.Path()), SnapshotTree(many.Path()));

        const Outcome single = RunOn(one.Path(), args, "1");
        const Outcome parallel = RunOn(many.Path(), args, "8");
        EXPECT_EQ(single.result.status, parallel.result.status);
        EXPECT_EQ(FirstDifference(single.result.out, parallel.result.out), "") << "stdout";
        EXPECT_EQ(FirstDifference(single.result.err, parallel.result.err), "") << "stderr";
        EXPECT_TRUE(single.tree == parallel.tree) << "the trees differ";
        // Something happened at all: the run changed or would change files.
        EXPECT_NE(single.result.out.find("Omega"), std::string::npos);
        EXPECT_EQ((single.result.out + single.result.err).find("Check: ") != std::string::npos ||
                      single.result.err.find("the run ") != std::string::npos,
                  checked);
        if (checked)
        {
            // The reference the run breaks is named, the one broken before counted.
            EXPECT_NE(single.result.err.find("..\\Shared\\Omega.h (project item)"),
                      std::string::npos)
                << single.result.err;
            EXPECT_NE(single.result.err.find("did not resolve before the run"), std::string::npos)
                << single.result.err;
            EXPECT_EQ(single.result.status, 1);
        }
        if (HasFailure())
        {
            return;
        }
    }
}

} // namespace
