// A copy under failing I/O: every file-system call that quorvel --copy-to makes on a small
// project and its copy is made to fail in turn (ENOSPC as a full disk, EIO), and the program is
// killed just before each of them in turn, by the preloaded shim. After each run:
// - the project is exactly as it was;
// - DEST is either the whole copy (and the run said it is done) or not there at all (and the run
//   said why, with status 1, or 2 when it refused before it began);
// - after a failure no unfinished copy is left: it was removed;
// - after a kill, DEST is whole with nothing beside it, or a rerun makes it so: it removes the
//   unfinished copy and makes it again, or gives the copy an earlier run left whole (under the
//   name that says so) its last steps and DEST's name.
#include "tests/reliability/child_process.h"
#include "tests/reliability/sandbox.h"
#include "tests/reliability/tree_snapshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include <unistd.h>

namespace
{

using namespace reliability;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class CopyFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const fs::path top = m_sandbox.Path() / "work" / "Alpha";
        PutFile(top / "main.cpp", "#include \"Alpha.h\"\r\nint main() { return Alpha(); }\r\n");
        PutFile(top / "Alpha.h", "int Alpha();\n");
        PutFile(top / "clean.cpp", "nothing to change\n");
        std::string big;
        while (big.size() < 200000)
        {
            big += "line with Alpha in it, long enough to make several writes\n";
        }
        PutFile(top / "big.txt", big);
        PutFile(top / "src" / "AlphaApp.rc", "Alpha RC\n");
        PutFile(top / "AlphaLib" / "lib.vcxproj", "<Alpha/>\n");
        SetMode(top / "AlphaLib" / "lib.vcxproj", 0640);
        PutFile(top / "fixed.txt", "read-only\n");
        SetMode(top / "fixed.txt", 0444);
        fs::create_symlink("main.cpp", top / "Alpha.link");
        m_pristine = Snapshot(top);

        const Run counted = RunWithFault(0, 0, false);
        ASSERT_TRUE(counted.result.exited && counted.result.status == 0) << counted.result.err;
        ASSERT_TRUE(fs::exists(Destination()));
        m_final = Snapshot(Destination());
        m_calls = counted.calls;
        ASSERT_GT(m_calls, 50);
    }

    fs::path Work() const { return m_sandbox.Path() / "work"; }
    fs::path Destination() const { return Work() / "Omega"; }
    fs::path Unfinished() const { return Work() / "Omega.quorvel-copy"; }
    fs::path Whole() const { return Work() / "Omega.quorvel-whole-copy"; }

    // One job: the shim numbers the main thread's calls, which then come in the same order in
    // every run (the fault series of the rename runs with several jobs too).
    std::vector<std::string> Arguments() const
    {
        return {"--yes",     "--jobs",
                "1",         "--line-ends",
                "keep",      "--match-case",
                "--old",     "Alpha",
                "--copy-to", Destination().string(),
                "--",        (Work() / "Alpha").string(),
                "Omega"};
    }

    struct Run
    {
        ChildResult result;
        long long calls = 0;
        std::string fault;
    };

    Run RunWithFault(long long at, int error, bool kill)
    {
        const fs::path log = m_sandbox.Path() / "fault.log";
        RemoveTree(Destination());
        RemoveTree(Unfinished());
        RemoveTree(Whole());
        fs::remove(log);
        ChildOptions options;
        options.deadline = std::chrono::seconds(60);
        options.environment = {"LD_PRELOAD=" QUORVEL_FAULT_SHIM,
                               "QUORVEL_FAULT_ROOT=" + Work().string(),
                               "QUORVEL_FAULT_AT=" + std::to_string(at),
                               "QUORVEL_FAULT_ERRNO=" + std::to_string(error),
                               "QUORVEL_FAULT_LOG=" + log.string(),
                               std::string("QUORVEL_FAULT_KILL=") + (kill ? "1" : "0")};
        Run run;
        run.result = RunChild(QUORVEL_EXE, Arguments(), options);
        std::istringstream lines(ReadText(log));
        std::string line;
        while (std::getline(lines, line))
        {
            if (line.rfind("calls ", 0) == 0)
            {
                run.calls = std::atoll(line.c_str() + 6);
            }
            else if (line.rfind("fault ", 0) == 0)
            {
                run.fault = line.substr(6);
            }
        }
        return run;
    }

    void ExpectProjectAsItWas()
    {
        const std::string touched = Differences(m_pristine, Snapshot(Work() / "Alpha"), true);
        EXPECT_TRUE(touched.empty()) << "the project changed:\n" << touched;
    }

    void ExpectWholeCopy(const fs::path& copy)
    {
        const std::string differences = Differences(m_final, Snapshot(copy), false);
        EXPECT_TRUE(differences.empty()) << "not the whole copy:\n" << differences;
        // The copy's own folder has the project folder's permissions and time too.
        const fs::path project = Work() / "Alpha";
        EXPECT_EQ(fs::status(copy).permissions(), fs::status(project).permissions());
        EXPECT_EQ(fs::last_write_time(copy), fs::last_write_time(project));
    }

    Sandbox m_sandbox;
    Tree m_pristine;
    Tree m_final;
    long long m_calls = 0;
};

TEST_F(CopyFaults, EveryCallFailsInTurnAndNoHalfCopyIsLeft)
{
    int made = 0;
    int notMade = 0;
    for (int error : {ENOSPC, EIO})
    {
        for (long long at = 1; at <= m_calls; ++at)
        {
            const Run run = RunWithFault(at, error, false);
            SCOPED_TRACE("call " + std::to_string(at) + " of " + std::to_string(m_calls) + " (" +
                         run.fault + ") fails with " + std::strerror(error));
            ASSERT_FALSE(run.fault.empty()) << "the shim counted differently this time";
            ASSERT_TRUE(run.result.exited) << run.result.err;
            ExpectProjectAsItWas();
            const std::set<std::string> left = Names(Work());
            EXPECT_EQ(left.count("Omega.quorvel-copy"), 0u) << "an unfinished copy was left";
            EXPECT_EQ(left.count("Omega.quorvel-whole-copy"), 0u) << "a whole copy was left";
            if (run.result.status == 0)
            {
                // A failure that does not touch the copy (a last flush of the folder's entry).
                ++made;
                EXPECT_TRUE(left.count("Omega")) << run.result.err;
                ExpectWholeCopy(Destination());
            }
            else
            {
                ++notMade;
                EXPECT_TRUE(run.result.status == 1 || run.result.status == 2) << run.result.err;
                EXPECT_EQ(left.count("Omega"), 0u) << "a copy was made, yet the run failed";
                EXPECT_NE(run.result.err.find("quorvel: "), std::string::npos) << run.result.err;
            }
            if (HasFailure())
            {
                return;
            }
        }
    }
    std::printf("[ record   ] %lld calls per copy, each failed with ENOSPC and EIO: %d copies "
                "made whole, %d not made and nothing of them left; the project never changed\n",
                m_calls, made, notMade);
}

TEST_F(CopyFaults, KilledAtEveryCallARerunMakesTheWholeCopy)
{
    int unfinished = 0;
    int finished = 0;
    for (long long at = 1; at <= m_calls; ++at)
    {
        const Run run = RunWithFault(at, 0, true);
        SCOPED_TRACE("killed at call " + std::to_string(at) + " of " + std::to_string(m_calls) +
                     " (" + run.fault + ")");
        ASSERT_TRUE(run.result.killed) << run.result.err;
        ExpectProjectAsItWas();
        const std::set<std::string> left = Names(Work());
        // The project and at most one folder beside it: the copy under one of its names.
        ASSERT_LE(left.size(), 2u);
        if (left.count("Omega"))
        {
            EXPECT_EQ(left, (std::set<std::string>{"Alpha", "Omega"}));
            ExpectWholeCopy(Destination());
            continue;
        }
        unfinished += left.count("Omega.quorvel-copy") ? 1 : 0;
        finished += left.count("Omega.quorvel-whole-copy") ? 1 : 0;
        const ChildResult rerun = RunChild(QUORVEL_EXE, Arguments());
        ASSERT_TRUE(rerun.exited) << rerun.err;
        ASSERT_EQ(rerun.status, 0) << rerun.err;
        EXPECT_EQ(Names(Work()), (std::set<std::string>{"Alpha", "Omega"}));
        ExpectWholeCopy(Destination());
        if (HasFailure())
        {
            return;
        }
    }
    std::printf("[ record   ] killed at each of %lld calls: every rerun made the whole copy, "
                "with nothing beside it (%d removed an unfinished copy, %d finished a whole one); "
                "the project never changed\n",
                m_calls, unfinished, finished);
}

} // namespace
