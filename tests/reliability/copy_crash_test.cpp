// A copy killed at any moment: quorvel --copy-to runs over a generated project of a few thousand
// files and is killed with SIGKILL (TerminateProcess on Windows) after a random delay, again and
// again. After each kill:
// - the project is exactly as it was, every byte and every time;
// - beside it there is either nothing, or the one unfinished copy under its temporary name, or
//   the whole copy under the name that says it is whole, or under DEST's name: never a half
//   copy under DEST;
// - a rerun of the same command removes the unfinished copy, or finishes the whole one, and
//   makes DEST exactly as an undisturbed run does, with nothing left beside it.
//
// QUORVEL_CRASH_KILLS sets the number of kills (make soak: 200), QUORVEL_CRASH_SEED the seed.
#include "tests/reliability/child_process.h"
#include "tests/reliability/project_tree.h"
#include "tests/reliability/sandbox.h"
#include "tests/reliability/tree_snapshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>

namespace
{

using namespace reliability;

long long EnvNumber(const char* name, long long fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::atoll(value) : fallback;
}

#if defined(_WIN32)
bool Soak()
{
    const char* value = std::getenv("QUORVEL_SOAK");
    return value && *value && *value != '0';
}
#endif

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        names.insert(Utf8Path(entry.path().filename()));
    }
    return names;
}

class CopyCrashSeries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_seed = static_cast<unsigned>(EnvNumber("QUORVEL_CRASH_SEED", std::random_device{}()));
        m_kills = static_cast<int>(EnvNumber("QUORVEL_CRASH_KILLS", 10));
        ProjectShape shape;
#if defined(_WIN32)
        // File operations under Wine are many times slower: a small project, unless soaking.
        if (!Soak())
        {
            shape.files = 300;
            shape.folders = 10;
            shape.largeFiles = 2;
        }
#endif
        m_files = MakeProject(m_sandbox.Path() / "pristine" / "Alpha", m_seed, shape);
        m_pristine = Snapshot(m_sandbox / "pristine");

        // The undisturbed copy, and the run in place it must equal (but for the hidden folder,
        // which a copy leaves out).
        fs::create_directories(m_sandbox / "reference");
        const ChildResult run = RunChild(BuiltProgram(QUORVEL_EXE),
                                         Arguments(m_sandbox.Path() / "reference" / "Omega"));
        ASSERT_TRUE(run.exited && run.status == 0) << run.err;
        ASSERT_EQ(run.err, "");
        m_duration = run.elapsed;
        m_final = Snapshot(m_sandbox.Path() / "reference" / "Omega");
        ASSERT_GT(m_final.size(), static_cast<size_t>(m_files));

        fs::copy(m_sandbox / "pristine", m_sandbox / "inplace", fs::copy_options::recursive);
        const ChildResult inPlace = RunChild(
            BuiltProgram(QUORVEL_EXE), {"--yes", "--line-ends", "keep", "--old", "Alpha", "--",
                                        Utf8Path(m_sandbox.Path() / "inplace" / "Alpha"), "Omega"});
        ASSERT_TRUE(inPlace.exited && inPlace.status == 0) << inPlace.err;
        Tree renamed = Snapshot(m_sandbox.Path() / "inplace" / "Omega");
        std::erase_if(renamed, [](const auto& entry) { return entry.first.starts_with(".git"); });
        const std::string differences = Differences(renamed, m_final, false);
        ASSERT_TRUE(differences.empty()) << "the copy against the run in place:\n" << differences;
    }

    std::vector<std::string> Arguments(const fs::path& destination) const
    {
        return {"--yes",
                "--line-ends",
                "keep",
                "--old",
                "Alpha",
                "--copy-to",
                Utf8Path(destination),
                "--",
                Utf8Path(m_sandbox.Path() / "pristine" / "Alpha"),
                "Omega"};
    }

    Sandbox m_sandbox;
    unsigned m_seed = 0;
    int m_kills = 0;
    int m_files = 0;
    Tree m_pristine;
    Tree m_final;
    std::chrono::microseconds m_duration{0};
};

TEST_F(CopyCrashSeries, KilledAtRandomMomentsNoHalfCopyAndARerunFinishes)
{
    std::printf("[ record   ] seed %u: %d files, %zu entries, undisturbed copy %.2f s\n", m_seed,
                m_files, m_pristine.size(), m_duration.count() / 1e6);
    std::mt19937 random(m_seed);
    int killed = 0;
    int unfinished = 0;
    int finished = 0;
    for (int kill = 0; kill < m_kills; ++kill)
    {
        const fs::path work = m_sandbox / "work";
        RemoveTree(work);
        fs::create_directories(work);
        const fs::path destination = work / "Omega";
        const auto delay = std::chrono::microseconds(
            std::uniform_int_distribution<long long>(0, m_duration.count() * 11 / 10)(random));
        SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(delay.count()) +
                     " us (seed " + std::to_string(m_seed) + ")");
        ChildOptions options;
        options.killAfter = delay;
        const ChildResult run =
            RunChild(BuiltProgram(QUORVEL_EXE), Arguments(destination), options);
        ASSERT_FALSE(run.hung);
        killed += run.killed ? 1 : 0;

        const std::string touched = Differences(m_pristine, Snapshot(m_sandbox / "pristine"), true);
        ASSERT_TRUE(touched.empty()) << "the project changed:\n" << touched;
        const std::set<std::string> left = Names(work);
        const bool made = left.count("Omega") == 1;
        const bool half = left.count("Omega.quorvel-copy") == 1;
        const bool whole = left.count("Omega.quorvel-whole-copy") == 1;
        ASSERT_LE(left.size(), 1u) << "more than one entry beside the project";
        ASSERT_TRUE(left.empty() || made || half || whole) << *left.begin();
        if (made)
        {
            const std::string differences = Differences(m_final, Snapshot(destination), false);
            ASSERT_TRUE(differences.empty()) << "a copy under DEST's name that is not whole:\n"
                                             << differences;
            continue;
        }
        unfinished += half ? 1 : 0;
        finished += whole ? 1 : 0;

        const ChildResult rerun = RunChild(BuiltProgram(QUORVEL_EXE), Arguments(destination));
        ASSERT_TRUE(rerun.exited) << rerun.err;
        ASSERT_EQ(rerun.status, 0) << rerun.err;
        // Only the removal of an unfinished copy is told on standard error.
        EXPECT_EQ(rerun.err.empty(), !half) << rerun.err;
        EXPECT_EQ(Names(work), std::set<std::string>{"Omega"});
        const std::string differences = Differences(m_final, Snapshot(destination), false);
        ASSERT_TRUE(differences.empty()) << "the rerun did not make the copy whole:\n"
                                         << differences;
        std::printf("[ record   ] kill %d at %.3f s: %s, %s\n", kill, delay.count() / 1e6,
                    run.killed ? "killed" : "had ended",
                    half    ? "the unfinished copy was removed by the rerun"
                    : whole ? "the whole copy was finished by the rerun"
                            : "nothing was left");
    }
    std::printf("[ record   ] %d runs, %d killed mid-run; %d left an unfinished copy, which the "
                "rerun removed, %d a whole one, which the rerun finished; never a half copy under "
                "DEST, nothing left beside it after a rerun\n",
                m_kills, killed, unfinished, finished);
}

} // namespace
