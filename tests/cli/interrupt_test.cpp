// Ctrl+C during a run: the program stops at the next entry, puts every rewritten file in place,
// leaves no temporary file, says what it did and ends with status 130; a second run on the
// folder then finishes exactly as an undisturbed run would have.
#include "tests/cli/process.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
using testing_support::ListTree;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

constexpr int kFolders = 40;
constexpr int kFilesPerFolder = 100;

std::string Content(const std::string& text, int n)
{
    std::string bytes;
    for (int line = 0; line < 40; ++line)
    {
        bytes +=
            "// " + text + " file " + std::to_string(n) + ", line " + std::to_string(line) + "\n";
    }
    return bytes;
}

// Alpha/AlphaF/AlphaN.cpp, each holding the old text.
void MakeProject(const fs::path& top)
{
    for (int f = 0; f < kFolders; ++f)
    {
        for (int n = 0; n < kFilesPerFolder; ++n)
        {
            WriteFileBytes(top / ("Alpha" + std::to_string(f)) /
                               ("Alpha" + std::to_string(n) + ".cpp"),
                           Content("Alpha", n));
        }
    }
}

struct Outcome
{
    int status = -1;
    bool exited = false;
    std::chrono::steady_clock::duration elapsed{};
};

// Runs quorvel on `folder` (with --copy-to `copyTo` unless that is empty), interrupting it after
// `interruptAfter` unless that is negative.
Outcome RunInterrupted(const fs::path& folder, std::chrono::microseconds interruptAfter,
                       const fs::path& errFile, const fs::path& copyTo = {})
{
    const std::string program = cli_testing::QuorvelPath().string();
    std::vector<std::string> args = {program, "--yes", "--old", "Alpha"};
    if (!copyTo.empty())
    {
        args.insert(args.end(), {"--copy-to", copyTo.string()});
    }
    args.insert(args.end(), {folder.string(), "Omega"});
    std::vector<char*> argv;
    for (std::string& arg : args)
    {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0)
    {
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err, 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    Outcome run;
    if (interruptAfter.count() >= 0)
    {
        std::this_thread::sleep_for(interruptAfter);
        ::kill(child, SIGINT);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    run.elapsed = std::chrono::steady_clock::now() - start;
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(Interrupt, StopsCleanlyAndASecondRunFinishes)
{
    TempFolder temp;
    // An undisturbed run gives the expected end and the length of a run.
    MakeProject(temp / "whole/Alpha");
    const Outcome whole =
        RunInterrupted(temp / "whole/Alpha", std::chrono::microseconds(-1), temp / "whole.err");
    ASSERT_TRUE(whole.exited);
    ASSERT_EQ(whole.status, 0) << ReadFileBytes(temp / "whole.err");
    const std::string expected = ListTree(temp / "whole");

    int interrupted = 0;
    for (const double fraction : {0.2, 0.5, 0.8})
    {
        SCOPED_TRACE(fraction);
        const fs::path parent = temp / ("part" + std::to_string(interrupted) +
                                        std::to_string(static_cast<int>(fraction * 10)));
        MakeProject(parent / "Alpha");
        const auto after =
            std::chrono::duration_cast<std::chrono::microseconds>(whole.elapsed * fraction);
        const Outcome run = RunInterrupted(parent / "Alpha", after, temp / "part.err");
        const std::string err = ReadFileBytes(temp / "part.err");
        ASSERT_TRUE(run.exited) << err;
        if (run.status == 0)
        {
            continue; // it was done before the interrupt came
        }
        ++interrupted;
        EXPECT_EQ(run.status, 130) << err;
        EXPECT_NE(err.find("quorvel: interrupted: "), std::string::npos) << err;

        // Every file holds its old or its new content in full, fitting its name; nothing else
        // is there; the top folder, not finished, keeps its name.
        EXPECT_TRUE(fs::is_directory(parent / "Alpha"));
        int files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(parent))
        {
            if (!entry.is_regular_file())
            {
                continue;
            }
            ++files;
            const std::string name = entry.path().stem().string();
            ASSERT_TRUE(name.rfind("Alpha", 0) == 0 || name.rfind("Omega", 0) == 0) << entry.path();
            const int n = std::stoi(name.substr(5));
            const std::string bytes = ReadFileBytes(entry.path());
            EXPECT_TRUE(bytes == Content("Omega", n) ||
                        (name[0] == 'A' && bytes == Content("Alpha", n)))
                << entry.path();
        }
        EXPECT_EQ(files, kFolders * kFilesPerFolder);

        const Outcome rest =
            RunInterrupted(parent / "Alpha", std::chrono::microseconds(-1), temp / "rest.err");
        ASSERT_TRUE(rest.exited);
        EXPECT_EQ(rest.status, 0) << ReadFileBytes(temp / "rest.err");
        EXPECT_EQ(ListTree(parent), expected);
        for (int f = 0; f < kFolders; f += 13)
        {
            EXPECT_EQ(
                ReadFileBytes(parent / "Omega" / ("Omega" + std::to_string(f)) / "Omega7.cpp"),
                Content("Omega", 7));
        }
    }
    std::printf("[ record   ] %d of 3 runs interrupted part way\n", interrupted);
    if (interrupted == 0)
    {
        GTEST_SKIP() << "every run ended before its interrupt";
    }
}

// Ctrl+C during a copy: no copy is made, the unfinished one is removed, the project is as it was.
TEST(Interrupt, StopsACopyAndLeavesNothing)
{
    TempFolder temp;
    MakeProject(temp / "src/Alpha");
    const std::string project = ListTree(temp / "src");
    fs::create_directories(temp / "whole");
    const Outcome whole = RunInterrupted(temp / "src/Alpha", std::chrono::microseconds(-1),
                                         temp / "whole.err", temp / "whole/Omega");
    ASSERT_TRUE(whole.exited);
    ASSERT_EQ(whole.status, 0) << ReadFileBytes(temp / "whole.err");

    int interrupted = 0;
    for (const double fraction : {0.1, 0.4, 0.7})
    {
        SCOPED_TRACE(fraction);
        const fs::path parent = temp / ("copy" + std::to_string(static_cast<int>(fraction * 10)));
        fs::create_directories(parent);
        const auto after =
            std::chrono::duration_cast<std::chrono::microseconds>(whole.elapsed * fraction);
        const Outcome run =
            RunInterrupted(temp / "src/Alpha", after, temp / "copy.err", parent / "Omega");
        const std::string err = ReadFileBytes(temp / "copy.err");
        ASSERT_TRUE(run.exited) << err;
        if (run.status == 0)
        {
            continue; // it was done before the interrupt came
        }
        ++interrupted;
        EXPECT_EQ(run.status, 130) << err;
        EXPECT_NE(err.find("quorvel: interrupted: the copy was not made, and its unfinished "
                           "folder was removed"),
                  std::string::npos)
            << err;
        EXPECT_EQ(ListTree(parent), "");
        EXPECT_EQ(ListTree(temp / "src"), project);
        EXPECT_EQ(ReadFileBytes(temp / "src/Alpha/Alpha3/Alpha7.cpp"), Content("Alpha", 7));
    }
    std::printf("[ record   ] %d of 3 copies interrupted part way\n", interrupted);
    if (interrupted == 0)
    {
        GTEST_SKIP() << "every copy ended before its interrupt";
    }
}

} // namespace
