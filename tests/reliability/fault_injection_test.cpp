// Full disk and failing I/O: every file-system call that the quorvel program makes on a small
// project is made to fail in turn (ENOSPC as a full disk, EIO, EACCES) by a preloaded shim.
// After each run:
// - nothing is lost: every file is there once, under its old or new name, with exactly its old
//   or its new bytes and its permissions;
// - whatever did not reach its new state is explained by a message that names it (or the folder
//   it is in), as the command line prints it; a run without messages is exactly an undisturbed
//   run, so no failure goes unsaid;
// - the exit status is 1 exactly when something could not be done (2 when the command refused
//   to start because it could not open the folder);
// - the run went on: a single failure leaves at most one message;
// - no temporary file is left.
// With one job the calls come in the same order every time, so each is failed in turn exactly;
// with several, threads make some calls in another order (or a few more or fewer), so the call
// counted is the nth of that run, whichever it is.
#include "tests/reliability/child_process.h"
#include "tests/reliability/expected_tree.h"
#include "tests/reliability/sandbox.h"
#include "tests/reliability/tree_snapshot.h"
#include "tests/reliability/tree_states.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace
{

using namespace reliability;

const std::string kOld = "Alpha";
const std::string kNew = "Omega";

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The messages of a run: what they are about, by key of the tree before the run.
struct Messages
{
    std::set<std::string> content; // files that could not be read or written
    std::set<std::string> tempIn;  // folders where the temporary file could not be created
    std::set<std::string> renames; // entries that kept their names
    std::set<std::string> folders; // folders that could not be opened
    bool refused = false;          // the command refused to start: nothing was done
    int count = 0;
};

Messages ParseMessages(const std::string& err, const std::string& prefix)
{
    Messages messages;
    std::istringstream lines(err);
    std::string line;
    auto key = [&prefix](std::string path) {
        return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : "?" + path;
    };
    while (std::getline(lines, line))
    {
        std::string path;
        // The command checks the folder before it starts, and refuses when it cannot open it.
        if (line == "quorvel: Can't open the folder")
        {
            messages.refused = true;
            line = line.substr(9);
        }
        if (line == "Can't read" || line == "Can't write" || line == "Can't open for reading")
        {
            std::getline(lines, path);
            messages.content.insert(key(path));
        }
        else if (line == "Can't open for writing")
        {
            std::getline(lines, path);
            messages.tempIn.insert(key(path.substr(0, path.rfind('/'))));
        }
        else if (line == "Can't open the folder")
        {
            std::getline(lines, path);
            messages.folders.insert(key(path));
        }
        else if (line.rfind("Can't rename ", 0) == 0)
        {
            messages.renames.insert(key(line.substr(13)));
        }
        else
        {
            continue;
        }
        ++messages.count;
    }
    return messages;
}

std::vector<std::string> Arguments(const fs::path& folder, int jobs)
{
    return {"--yes", "--jobs", std::to_string(jobs), "--line-ends", "keep", "--match-case", "--old",
            kOld,    "--",     folder.string(),      kNew};
}

struct Mode
{
    bool kill = false;      // kill the program at the call instead of failing it
    bool noRename2 = false; // as on a file system that cannot rename without replacing
};

class FaultInjection : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        const fs::path top = m_sandbox / "pristine/Alpha";
        PutFile(top / "main.cpp", "#include \"Alpha.h\"\r\nint main() { return Alpha(); }\r\n");
        PutFile(top / "Alpha.h", "int Alpha();\n");
        PutFile(top / "clean.cpp", "nothing to change\n");
        // Examined (the check ignores case) but not changed (the run observes it): its
        // temporary file, if it had one, would have to go again.
        PutFile(top / "shout.h", "ALPHA in capitals only\n");
        PutFile(top / "notes.dat", "Alpha, but not listed\n");
        std::string big;
        while (big.size() < 200000)
        {
            big += "line with Alpha in it, long enough to make several writes\n";
        }
        PutFile(top / "big.txt", big);
        PutFile(top / "src/AlphaApp.rc", "Alpha RC\n");
        PutFile(top / "AlphaLib/lib.vcxproj", "<Alpha/>\n");
        SetMode(top / "AlphaLib/lib.vcxproj", 0640);
        m_pristine = Snapshot(m_sandbox / "pristine");

        RunPlan plan;
        plan.oldText = u"Alpha";
        plan.newText = u"Omega";
        plan.options.ignoreCase = false;
        plan.privileged = Privileged();
        m_expected = Expect(m_pristine, m_sandbox / "work", "Alpha", plan);
        ASSERT_TRUE(m_expected.messages.empty());

        // The shim changes nothing by itself: with no fault the run is the undisturbed one, with
        // renameat2 or without it.
        for (bool noRename2 : {false, true})
        {
            const Run counted = RunWithFault(0, 0, {.noRename2 = noRename2});
            ASSERT_TRUE(counted.result.exited && counted.result.status == 0) << counted.result.err;
            ASSERT_EQ(counted.result.err, "");
            ASSERT_TRUE(Differences(m_expected.tree, counted.tree, false).empty())
                << Differences(m_expected.tree, counted.tree, false);
            m_calls[noRename2] = counted.calls;
            ASSERT_GT(counted.calls, 50);
        }
    }

    struct Run
    {
        ChildResult result;
        Tree tree;
        long long calls = 0;
        std::string fault; // "CALL PATH" of the call that failed
    };

    Run RunWithFault(long long at, int error, Mode mode = {})
    {
        const fs::path work = m_sandbox / "work";
        const fs::path log = m_sandbox / "fault.log";
        RemoveTree(work);
        fs::remove(log);
        fs::copy(m_sandbox / "pristine", work, fs::copy_options::recursive);
        // Every run starts with no journal of earlier ones: a run looks at the folders of the
        // journals it finds, which would move the numbering of the calls from run to run.
        std::error_code missing;
        if (fs::exists(m_sandbox.Journals(), missing))
        {
            RemoveTree(m_sandbox.Journals());
        }
        ChildOptions options;
        options.deadline = std::chrono::seconds(60);
        options.environment = {
            "LD_PRELOAD=" QUORVEL_FAULT_SHIM,
            "QUORVEL_FAULT_ROOT=" + work.string(),
            "QUORVEL_FAULT_AT=" + std::to_string(at),
            "QUORVEL_FAULT_ERRNO=" + std::to_string(error),
            "QUORVEL_FAULT_LOG=" + log.string(),
            std::string("QUORVEL_FAULT_KILL=") + (mode.kill ? "1" : "0"),
            std::string("QUORVEL_FAULT_NO_RENAME2=") + (mode.noRename2 ? "1" : "0"),
            std::string("QUORVEL_FAULT_ALL_THREADS=") + (GetParam() > 1 ? "1" : "0")};
        Run run;
        run.result = RunChild(QUORVEL_EXE, Arguments(work / "Alpha", GetParam()), options);
        run.tree = Snapshot(work);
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

    // Checks one faulted run; returns how many files did not reach their new state.
    int Check(const Run& run, int error)
    {
        const std::string prefix = (m_sandbox / "work").string() + "/";
        const Messages messages = ParseMessages(run.result.err, prefix);
        EXPECT_FALSE(run.result.hung);
        EXPECT_TRUE(run.result.exited) << "the program did not end by itself";
        // 2: refused before it started; 1: something could not be done, and was said.
        const int status = messages.refused ? 2 : messages.count > 0 ? 1 : 0;
        EXPECT_EQ(run.result.status, status) << run.result.err;
        if (messages.refused)
        {
            const std::string differences = Differences(m_pristine, run.tree, false);
            EXPECT_TRUE(differences.empty()) << "refused, but changed:\n" << differences;
        }
        if (error != ENOSPC)
        {
            EXPECT_LE(messages.count, 1) << "one failure, several messages:\n" << run.result.err;
        }
        if (messages.count == 0)
        {
            const std::string differences = Differences(m_expected.tree, run.tree, false);
            EXPECT_TRUE(differences.empty()) << "a failure changed the outcome without a message:\n"
                                             << differences;
        }

        const States states = Account(m_pristine, m_expected, run.tree);
        EXPECT_TRUE(states.problems.empty()) << Describe(states.problems);
        EXPECT_TRUE(states.halfRenamed.empty()) << "under two names: " << states.halfRenamed[0];
        EXPECT_TRUE(states.temporary.empty()) << "temporary file left: " << states.temporary[0];
        int unfinished = 0;
        for (const auto& [key, state] : states.entries)
        {
            // What explains an entry that is not finished: a message about it, or about a folder
            // it is in.
            const std::vector<std::string> names = Names(key);
            bool explained = messages.folders.count(key) > 0;
            std::string folderKey;
            for (size_t i = 0; i + 1 < names.size(); ++i)
            {
                folderKey += (i ? "/" : "") + names[i];
                explained = explained || messages.folders.count(folderKey) ||
                            messages.tempIn.count(folderKey);
            }
            if (!state.contentDone)
            {
                ++unfinished;
                EXPECT_TRUE(explained || messages.content.count(key))
                    << "content left unchanged without a message: " << key << "\n"
                    << run.result.err;
            }
            if (!state.nameDone)
            {
                ++unfinished;
                EXPECT_TRUE(explained || messages.renames.count(key))
                    << "name left unchanged without a message: " << key << "\n"
                    << run.result.err;
            }
        }
        return unfinished;
    }

    Sandbox m_sandbox;
    Tree m_pristine;
    Expectation m_expected;
    long long m_calls[2] = {0, 0}; // with renameat2 and without
};

TEST_P(FaultInjection, EveryCallFailsInTurnNothingIsLostAndEveryFailureIsSaid)
{
    for (bool noRename2 : {false, true})
    {
        std::map<std::string, int> faultsByCall;
        int runs = 0;
        int withMessages = 0;
        int unfinished = 0;
        const long long calls = m_calls[noRename2];
        for (int error : {ENOSPC, EIO, EACCES})
        {
            for (long long at = 1; at <= calls; ++at)
            {
                const Run run = RunWithFault(at, error, {.noRename2 = noRename2});
                SCOPED_TRACE("call " + std::to_string(at) + " of " + std::to_string(calls) + " (" +
                             run.fault + ") fails with " + std::strerror(error) +
                             (noRename2 ? ", without renameat2" : ""));
                if (GetParam() > 1 && run.fault.empty())
                {
                    continue; // this run made fewer calls
                }
                ASSERT_FALSE(run.fault.empty()) << "the shim counted differently this time";
                unfinished += Check(run, error);
                ++runs;
                withMessages += run.result.err.find("Can't ") != std::string::npos ? 1 : 0;
                ++faultsByCall[run.fault.substr(0, run.fault.find(' '))];
                if (HasFailure())
                {
                    return;
                }
            }
        }
        std::string byCall;
        for (const auto& [call, count] : faultsByCall)
        {
            byCall += " " + call + " " + std::to_string(count / 3);
        }
        std::printf("[ record   ] %s: %lld calls per run, each failed with ENOSPC, EIO and "
                    "EACCES: %d runs, %d with a message, %d unfinished entries all explained, "
                    "0 bytes lost, no temporary file left\n[ record   ] calls:%s\n",
                    noRename2 ? "without renameat2" : "with renameat2", calls, runs, withMessages,
                    unfinished, byCall.c_str());
    }
}

// A crash at every single call: the program is killed just before each of its file-system calls
// in turn. Every file is old or new, in order, and a rerun (on the same kind of file system)
// reaches the undisturbed end, with no temporary file of the kill left.
TEST_P(FaultInjection, KilledAtEveryCallNothingIsLostAndARerunFinishes)
{
    for (bool noRename2 : {false, true})
    {
        const long long calls = m_calls[noRename2];
        int leftovers = 0;
        int halfRenamed = 0;
        for (long long at = 1; at <= calls; ++at)
        {
            const Run run = RunWithFault(at, 0, {.kill = true, .noRename2 = noRename2});
            SCOPED_TRACE("killed at call " + std::to_string(at) + " of " + std::to_string(calls) +
                         " (" + run.fault + ")" + (noRename2 ? ", without renameat2" : ""));
            if (GetParam() > 1 && !run.result.killed && run.fault.empty())
            {
                continue; // this run made fewer calls
            }
            ASSERT_TRUE(run.result.killed) << run.result.err;
            const States states = Account(m_pristine, m_expected, run.tree);
            ASSERT_TRUE(states.problems.empty()) << Describe(states.problems);
            ASSERT_TRUE(states.outOfOrder.empty()) << Describe(states.outOfOrder);
            // Only a rename by hard link has a moment with both names.
            ASSERT_TRUE(noRename2 || states.halfRenamed.empty())
                << "under two names: " << states.halfRenamed[0];
            leftovers += static_cast<int>(states.temporary.size());
            halfRenamed += static_cast<int>(states.halfRenamed.size());

            const fs::path work = m_sandbox / "work";
            const fs::path top = work / (fs::exists(work / kNew) ? kNew : kOld);
            ChildOptions options;
            options.environment = {"LD_PRELOAD=" QUORVEL_FAULT_SHIM,
                                   "QUORVEL_FAULT_ROOT=" + work.string(), "QUORVEL_FAULT_AT=0",
                                   std::string("QUORVEL_FAULT_NO_RENAME2=") +
                                       (noRename2 ? "1" : "0")};
            const ChildResult rerun = RunChild(QUORVEL_EXE, Arguments(top, GetParam()), options);
            ASSERT_TRUE(rerun.exited && rerun.status == 0) << rerun.err;
            // The rerun removed the temporary files the kill left (its journal named each before
            // it was made), before any folder took a new name, and left none of its own.
            const Tree finished = Snapshot(work);
            for (const std::string& temporary : states.temporary)
            {
                const std::string moved = FinishedKey(states, m_expected, temporary);
                ASSERT_FALSE(finished.count(moved)) << "the rerun left " << temporary;
            }
            const std::string differences = Differences(m_expected.tree, finished, false);
            ASSERT_TRUE(differences.empty()) << "the rerun did not reach the undisturbed end:\n"
                                             << differences;
        }
        std::printf("[ record   ] %s: killed at each of %lld calls, %lld reruns reached the "
                    "undisturbed end, %d temporary file(s) and %d file(s) under both names left "
                    "by the kills (every one removed by the rerun), 0 bytes lost\n",
                    noRename2 ? "without renameat2" : "with renameat2", calls, calls, leftovers,
                    halfRenamed);
    }
}

// The undo under the same faults. A run is made undisturbed, then its undo is killed just before
// each of its file-system calls in turn (on the project and on the journal, to the removal of its
// last piece), or each call fails in turn: every file stays its old or its new self in full, an
// undo given again ends exactly at the tree before the run, and then nothing of the journal is
// left.
class UndoFaults : public FaultInjection
{
protected:
    // A fresh copy renamed by an undisturbed run, its journal in a state folder of its own.
    void Renamed()
    {
        const fs::path work = m_sandbox / "work";
        RemoveTree(work);
        RemoveTree(m_sandbox / "state");
        fs::copy(m_sandbox / "pristine", work, fs::copy_options::recursive);
        ChildOptions options;
        options.environment = {"XDG_STATE_HOME=" + (m_sandbox / "state").string()};
        const ChildResult run =
            RunChild(QUORVEL_EXE, Arguments(work / "Alpha", GetParam()), options);
        ASSERT_TRUE(run.exited && run.status == 0) << run.err;
    }

    // The undo with the shim: killed at call `at` (0: not at all), or that call failing.
    Run Undo(long long at, int error, bool kill)
    {
        const fs::path work = m_sandbox / "work";
        const fs::path log = m_sandbox / "fault.log";
        fs::remove(log);
        ChildOptions options;
        options.deadline = std::chrono::seconds(60);
        options.environment = {
            "XDG_STATE_HOME=" + (m_sandbox / "state").string(), "LD_PRELOAD=" QUORVEL_FAULT_SHIM,
            // The project and the journals' home.
            "QUORVEL_FAULT_ROOT=" + m_sandbox.Path().string(),
            "QUORVEL_FAULT_AT=" + std::to_string(at),
            "QUORVEL_FAULT_ERRNO=" + std::to_string(error), "QUORVEL_FAULT_LOG=" + log.string(),
            std::string("QUORVEL_FAULT_KILL=") + (kill ? "1" : "0")};
        const fs::path top = work / (fs::exists(work / kNew) ? kNew : kOld);
        Run run;
        run.result = RunChild(QUORVEL_EXE, {"--undo", "--yes", top.string()}, options);
        run.tree = Snapshot(work);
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

    // What the journals' home holds.
    std::set<std::string> JournalEntries() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_sandbox / "state/quorvel"))
        {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // After a disturbed undo: every file whole, an undo again reaches the tree before, and then
    // nothing of the journal is left.
    void CheckAndFinish(const Run& run)
    {
        const States states = Account(m_pristine, m_expected, run.tree);
        ASSERT_TRUE(states.problems.empty()) << Describe(states.problems);
        // An undo that went to its end has removed its journal: nothing is left to take back. One
        // killed once its journal was done for good ends there too.
        const bool finished = run.result.exited && run.result.status == 0;
        const Run again = Undo(0, 0, false);
        ASSERT_TRUE(again.result.exited) << again.result.err;
        if (finished || again.result.status == 2)
        {
            ASSERT_EQ(again.result.status, 2) << run.result.err << again.result.err;
            EXPECT_NE(again.result.err.find("no run on"), std::string::npos) << again.result.err;
            const std::string differences = Differences(m_pristine, run.tree, false);
            ASSERT_TRUE(differences.empty()) << "the journal went before the tree was back:\n"
                                             << differences;
        }
        else
        {
            ASSERT_EQ(again.result.status, 0) << run.result.err << again.result.err;
        }
        const std::string differences = Differences(m_pristine, again.tree, false);
        ASSERT_TRUE(differences.empty()) << "the undo again did not reach the tree before:\n"
                                         << differences;
        const std::set<std::string> left = JournalEntries();
        ASSERT_TRUE(left.empty()) << "left in the journals' home: " << *left.begin();
    }
};

TEST_P(UndoFaults, KilledOrFailingAtEveryCallAnUndoAgainEndsAtTheTreeBefore)
{
    ASSERT_NO_FATAL_FAILURE(Renamed());
    const Run counted = Undo(0, 0, false);
    ASSERT_TRUE(counted.result.exited && counted.result.status == 0) << counted.result.err;
    ASSERT_TRUE(Differences(m_pristine, counted.tree, false).empty());
    const long long calls = counted.calls;
    ASSERT_GT(calls, 20);
    int runs = 0;
    int listed = 0;
    for (int error : {0, ENOSPC, EIO, EACCES})
    {
        for (long long at = 1; at <= calls; ++at)
        {
            ASSERT_NO_FATAL_FAILURE(Renamed());
            const Run run = Undo(at, error, error == 0);
            SCOPED_TRACE("undo " + std::string(error == 0 ? "killed" : "failing") + " at call " +
                         std::to_string(at) + " of " + std::to_string(calls) + " (" + run.fault +
                         ")" + (error ? std::string(" with ") + std::strerror(error) : ""));
            ASSERT_FALSE(run.result.hung);
            if (error != 0)
            {
                // Whatever could not go back was said, and the status says so.
                ASSERT_TRUE(run.result.exited);
                const bool said = run.result.err.find("quorvel: ") != std::string::npos;
                EXPECT_EQ(run.result.status == 0, !said) << run.result.err;
                if (run.result.status == 0)
                {
                    EXPECT_TRUE(Differences(m_pristine, run.tree, false).empty());
                }
                listed += said ? 1 : 0;
            }
            ASSERT_NO_FATAL_FAILURE(CheckAndFinish(run));
            ++runs;
        }
    }
    std::printf("[ record   ] undo: %lld calls; killed before each and failed at each with ENOSPC, "
                "EIO and EACCES: %d undos, %d said what they could not do, every undo again "
                "ended at the tree before the run, 0 bytes lost\n",
                calls, runs, listed);
}

// The undo itself runs on one thread; the run it takes back is the one-job run.
INSTANTIATE_TEST_SUITE_P(OneJob, UndoFaults, ::testing::Values(1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Jobs";
                         });

// One job, and several.
INSTANTIATE_TEST_SUITE_P(Jobs, FaultInjection, ::testing::Values(1, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Jobs";
                         });

} // namespace
