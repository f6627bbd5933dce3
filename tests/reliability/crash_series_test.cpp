// Crash at any moment: the quorvel program runs over a generated project of a few thousand files
// and is killed with SIGKILL after a random delay, again and again, each time on a fresh copy.
// After each kill:
// - every file of the project is there exactly once, under its old or its new name (and each
//   folder in its path under its old or new name), holding exactly its old or its new bytes,
//   with its permissions;
// - a file that has its new name has its new content, and a folder that has its new name has
//   everything below it finished (contents before names, folders after their contents);
// - nothing else is there but the temporary files of rewrites the kill interrupted, which are
//   counted and kept apart from project files;
// - a run over what is left (on the folder's current path) ends without a message in exactly the
//   state of an undisturbed run, those temporary files removed (the journal recorded each before
//   it was made), and nothing else.
//
// The same kills cover taking a run back: a run killed at random, then its undo, itself killed
// at random part way in half of the cases, leaves every file its old or its new self in full,
// and an undo run (again) on what is left ends exactly at the tree before the run, with no
// temporary file of either left.
//
// QUORVEL_CRASH_KILLS sets the number of kills (make soak: 200), QUORVEL_CRASH_SEED the seed.
// On Windows (under Wine) the kill is TerminateProcess, and the project is smaller unless
// QUORVEL_SOAK is set.
#include "tests/reliability/child_process.h"
#include "tests/reliability/expected_tree.h"
#include "tests/reliability/project_tree.h"
#include "tests/reliability/sandbox.h"
#include "tests/reliability/tree_snapshot.h"
#include "tests/reliability/tree_states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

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

const std::string kOld = "Alpha";
const std::string kNew = "Omega"; // as long as the old text: pieces keep their boundaries

// `jobs`: 0 for the default, one per processor.
std::vector<std::string> Arguments(const fs::path& folder, int jobs = 0)
{
    std::vector<std::string> arguments = {"--yes", "--line-ends", "keep", "--old", kOld};
    if (jobs > 0)
    {
        arguments.insert(arguments.end(), {"--jobs", std::to_string(jobs)});
    }
    arguments.insert(arguments.end(), {"--", Utf8Path(folder), kNew});
    return arguments;
}

std::vector<std::string> UndoArguments(const fs::path& folder)
{
    return {"--undo", "--yes", Utf8Path(folder)};
}

// The journals of the runs (and their undos) in a state folder of the sandbox's own.
ChildOptions WithJournals(const fs::path& state, ChildOptions options = {})
{
#if defined(_WIN32)
    options.environment.push_back("LOCALAPPDATA=" + Utf8Path(state));
#else
    options.environment.push_back("XDG_STATE_HOME=" + Utf8Path(state));
#endif
    return options;
}

// What the journals' home holds that an undo could have left: a journal done for good
// ("done-...") or the folder of a run without its text. The journals of runs killed before they
// recorded a change stay (they were never the undo's to remove).
std::vector<std::string> JournalLeftovers(const fs::path& state)
{
#if defined(_WIN32)
    const fs::path home = state / "Quorvel";
#else
    const fs::path home = state / "quorvel";
#endif
    std::vector<std::string> left;
    if (!fs::exists(home))
    {
        return left;
    }
    for (const auto& entry : fs::directory_iterator(home))
    {
        const std::string name = Utf8Path(entry.path().filename());
        if (name.rfind("run-", 0) != 0 || !fs::exists(entry.path() / "journal"))
        {
            left.push_back(name);
        }
    }
    return left;
}

// The tree without the temporary files that kills left.
Tree WithoutTemporaries(Tree tree, int& removed)
{
    for (auto entry = tree.begin(); entry != tree.end();)
    {
        if (IsTemporaryName(entry->first))
        {
            entry = tree.erase(entry);
            ++removed;
        }
        else
        {
            ++entry;
        }
    }
    return tree;
}

struct KillOutcome
{
    bool killed = false;
    int filesOld = 0;  // files with their old bytes
    int filesNew = 0;  // files with their new bytes (and changed)
    int leftovers = 0; // temporary files an interrupted rewrite left
    uint64_t bytesChecked = 0;
    std::vector<std::string> temporary; // where they will stand once the rerun is done
};

class CrashSeries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_seed = static_cast<unsigned>(EnvNumber("QUORVEL_CRASH_SEED", std::random_device{}()));
        m_kills = static_cast<int>(EnvNumber("QUORVEL_CRASH_KILLS", 10));
        ProjectShape shape;
        shape.oldText = kOld;
#if defined(_WIN32)
        // File operations under Wine are many times slower: a smaller project, unless soaking.
        if (!Soak())
        {
            shape.files = 600;
            shape.folders = 15;
            shape.largeFiles = 4;
        }
#endif
        m_files = MakeProject(m_sandbox / "pristine/Alpha", m_seed, shape);
        m_pristine = Snapshot(m_sandbox / "pristine");

        // The undisturbed run, and what the rules say it must give.
        fs::copy(m_sandbox / "pristine", m_sandbox / "reference", fs::copy_options::recursive);
        const ChildResult run =
            RunChild(BuiltProgram(QUORVEL_EXE), Arguments(m_sandbox / "reference/Alpha"));
        ASSERT_TRUE(run.exited && run.status == 0) << run.err;
        ASSERT_EQ(run.err, "");
        m_duration = run.elapsed;
        m_final = Snapshot(m_sandbox / "reference");

        RunPlan plan;
        plan.oldText = u"Alpha";
        plan.newText = u"Omega";
        plan.privileged = Privileged();
        m_expected = Expect(m_pristine, m_sandbox / "reference", "Alpha", plan);
        ASSERT_TRUE(m_expected.messages.empty());
        const std::string differences = Differences(m_expected.tree, m_final, false);
        ASSERT_TRUE(differences.empty()) << "the undisturbed run against the rules:\n"
                                         << differences;
    }

    // Checks the tree a kill left, against the project before and after.
    void CheckKilledTree(const Tree& left, KillOutcome& outcome)
    {
        const States states = Account(m_pristine, m_expected, left);
        std::string temporaries;
        for (const std::string& key : states.temporary)
        {
            temporaries += key + " (" + std::to_string(left.at(key).size) + " bytes)\n";
        }
        ASSERT_TRUE(states.problems.empty()) << Describe(states.problems) << "temporary files:\n"
                                             << temporaries;
        ASSERT_TRUE(states.outOfOrder.empty()) << Describe(states.outOfOrder);
        ASSERT_TRUE(states.halfRenamed.empty()) << "under two names: " << states.halfRenamed[0];
        outcome.filesOld = states.filesOld;
        outcome.filesNew = states.filesNew;
        outcome.leftovers = static_cast<int>(states.temporary.size());
        outcome.bytesChecked = states.bytes;
        for (const std::string& key : states.temporary)
        {
            outcome.temporary.push_back(FinishedKey(states, m_expected, key));
        }
    }

    Sandbox m_sandbox;
    unsigned m_seed = 0;
    int m_kills = 0;
    int m_files = 0;
    Tree m_pristine;
    Tree m_final;
    Expectation m_expected;
    std::chrono::microseconds m_duration{0};
};

TEST_F(CrashSeries, KilledAtRandomMomentsNothingIsLostAndARerunFinishes)
{
    std::printf("[ record   ] seed %u: %d files, %zu entries, undisturbed run %.2f s\n", m_seed,
                m_files, m_pristine.size(), m_duration.count() / 1e6);
    std::mt19937 random(m_seed);
    int killed = 0;
    int leftovers = 0;
    int killsWithLeftovers = 0;
    uint64_t bytesChecked = 0;
    for (int kill = 0; kill < m_kills; ++kill)
    {
        const fs::path work = m_sandbox / "work";
        RemoveTree(work);
        fs::copy(m_sandbox / "pristine", work, fs::copy_options::recursive);
        const auto delay = std::chrono::microseconds(
            std::uniform_int_distribution<long long>(0, m_duration.count() * 11 / 10)(random));
        // Every other run does its content steps on threads (one per processor), the others
        // with one job; the reruns alternate the other way.
        const int jobs = kill % 2 == 0 ? 0 : 1;
        SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(delay.count()) +
                     " us (seed " + std::to_string(m_seed) + ", " +
                     (jobs == 1 ? "one job" : "a job per processor") + ")");
        ChildOptions options;
        options.killAfter = delay;
        const ChildResult run =
            RunChild(BuiltProgram(QUORVEL_EXE), Arguments(work / "Alpha", jobs), options);
        ASSERT_FALSE(run.hung);

        KillOutcome outcome;
        outcome.killed = run.killed;
        const Tree left = Snapshot(work);
        ASSERT_NO_FATAL_FAILURE(CheckKilledTree(left, outcome));
        killed += run.killed ? 1 : 0;
        leftovers += outcome.leftovers;
        killsWithLeftovers += outcome.leftovers > 0 ? 1 : 0;
        bytesChecked += outcome.bytesChecked;

        // Finish the rename, wherever the folder now stands.
        const bool topRenamed = fs::exists(work / kNew);
        ASSERT_NE(topRenamed, fs::exists(work / "Alpha")) << "the project folder is lost or twice";
        const ChildResult rerun =
            RunChild(BuiltProgram(QUORVEL_EXE),
                     Arguments(work / (topRenamed ? kNew : std::string("Alpha")), 1 - jobs));
        ASSERT_TRUE(rerun.exited && rerun.status == 0) << rerun.err;
        EXPECT_EQ(rerun.err, "");
        // The rerun removes the temporary files the kill left, and leaves none of its own.
        const Tree finished = Snapshot(work);
        for (const std::string& temporary : outcome.temporary)
        {
            EXPECT_FALSE(finished.count(temporary)) << "the rerun left " << temporary;
        }
        const std::string differences = Differences(m_final, finished, false);
        ASSERT_TRUE(differences.empty()) << "the rerun did not reach the undisturbed end:\n"
                                         << differences;
        std::printf("[ record   ] kill %d at %.3f s: %s, %d files old, %d new, %d temporary "
                    "file(s) left\n",
                    kill, delay.count() / 1e6, run.killed ? "killed" : "had ended",
                    outcome.filesOld, outcome.filesNew, outcome.leftovers);
    }
    std::printf("[ record   ] %d runs, %d killed mid-run, %d files checked after each, %llu "
                "bytes checked, 0 lost; %d temporary file(s) left by %d kill(s), every one "
                "removed by the rerun\n",
                m_kills, killed, m_files, static_cast<unsigned long long>(bytesChecked), leftovers,
                killsWithLeftovers);
}

TEST_F(CrashSeries, KilledRunsAndUndosGoBackToTheTreeBefore)
{
    const fs::path work = m_sandbox / "work";
    const fs::path state = m_sandbox / "state";
    // How long an undisturbed undo takes, for the moments to kill one at.
    RemoveTree(work);
    fs::copy(m_sandbox / "pristine", work, fs::copy_options::recursive);
    ASSERT_EQ(
        RunChild(BuiltProgram(QUORVEL_EXE), Arguments(work / "Alpha"), WithJournals(state)).status,
        0);
    const ChildResult undisturbed =
        RunChild(BuiltProgram(QUORVEL_EXE), UndoArguments(work / kNew), WithJournals(state));
    ASSERT_TRUE(undisturbed.exited && undisturbed.status == 0) << undisturbed.err;
    ASSERT_EQ(Differences(m_pristine, Snapshot(work), false), "");
    const auto undoDuration = undisturbed.elapsed;

    std::mt19937 random(m_seed + 1);
    int runsKilled = 0;
    int undosKilled = 0;
    int leftovers = 0;
    // Each kill here takes a run and two undos: half as many as above are plenty.
    const int kills = std::max(4, m_kills / 2);
    for (int kill = 0; kill < kills; ++kill)
    {
        RemoveTree(work);
        RemoveTree(state);
        fs::copy(m_sandbox / "pristine", work, fs::copy_options::recursive);
        const auto delay = std::chrono::microseconds(
            std::uniform_int_distribution<long long>(0, m_duration.count() * 11 / 10)(random));
        const auto undoDelay = std::chrono::microseconds(
            std::uniform_int_distribution<long long>(0, undoDuration.count() * 11 / 10)(random));
        const bool killUndo = kill % 2 == 1;
        SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(delay.count()) +
                     " us, undo " + (killUndo ? std::to_string(undoDelay.count()) : "not") +
                     " killed (seed " + std::to_string(m_seed) + ")");
        ChildOptions options;
        options.killAfter = delay;
        const ChildResult run = RunChild(BuiltProgram(QUORVEL_EXE), Arguments(work / "Alpha"),
                                         WithJournals(state, options));
        ASSERT_FALSE(run.hung);
        runsKilled += run.killed ? 1 : 0;
        KillOutcome outcome;
        ASSERT_NO_FATAL_FAILURE(CheckKilledTree(Snapshot(work), outcome));

        const fs::path top = fs::exists(work / kNew) ? work / kNew : work / "Alpha";
        if (killUndo)
        {
            ChildOptions undoOptions;
            undoOptions.killAfter = undoDelay;
            const ChildResult undo = RunChild(BuiltProgram(QUORVEL_EXE), UndoArguments(top),
                                              WithJournals(state, undoOptions));
            ASSERT_FALSE(undo.hung);
            undosKilled += undo.killed ? 1 : 0;
            // Names go back before contents, so only the fullness of each file is checked here.
            const States states = Account(m_pristine, m_expected, Snapshot(work));
            ASSERT_TRUE(states.problems.empty()) << Describe(states.problems);
        }
        // Again, or for the first time, wherever the folder stands now. A run killed before it
        // recorded anything changed nothing and left no journal.
        const fs::path now = fs::exists(work / kNew) ? work / kNew : work / "Alpha";
        const ChildResult undo =
            RunChild(BuiltProgram(QUORVEL_EXE), UndoArguments(now), WithJournals(state));
        ASSERT_TRUE(undo.exited) << undo.err;
        int removed = 0;
        const Tree back = WithoutTemporaries(Snapshot(work), removed);
        if (undo.status == 2)
        {
            ASSERT_TRUE(undo.err.find("no run on") != std::string::npos) << undo.err;
        }
        else
        {
            ASSERT_EQ(undo.status, 0) << undo.err;
            EXPECT_EQ(undo.err, "");
        }
        leftovers += removed;
        EXPECT_EQ(removed, 0) << "the undo left temporary files of the run or of a killed undo";
        const std::string differences = Differences(m_pristine, back, false);
        ASSERT_TRUE(differences.empty()) << "the undo did not reach the tree before the run:\n"
                                         << differences;
        // Nothing is left to take back, and nothing of the journal is left.
        const ChildResult more =
            RunChild(BuiltProgram(QUORVEL_EXE), UndoArguments(work / "Alpha"), WithJournals(state));
        ASSERT_EQ(more.status, 2) << more.out;
        const ChildResult list =
            RunChild(BuiltProgram(QUORVEL_EXE), {"--undo", "--list"}, WithJournals(state));
        ASSERT_NE(list.out.find("No run can be taken back."), std::string::npos) << list.out;
        const std::vector<std::string> left = JournalLeftovers(state);
        ASSERT_TRUE(left.empty()) << "left in the journals' home: " << left[0];
    }
    std::printf("[ record   ] %d runs, %d killed mid-run, %d undos killed mid-way; every undo "
                "ended at the tree before the run, with %d temporary file(s) of kills left\n",
                kills, runsKilled, undosKilled, leftovers);
}

} // namespace
