// Quorvel.exe ended as Task Manager's "End Process" ends it, in the middle of a run, at a moment
// when the run's temporary files stand: started again, the window's next run on the project's
// folder as it is now, or its Undo Last Rename, removes those temporary files, and only those,
// and ends at the clean end state (the renamed project, or the project as it was).
#include "res/resource.h"
#include "tests/support/journal_home.h"
#include "tests/support/message_box_hook.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/program_driver.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using program_driver::IsTemporaryName;
using program_driver::LargeProject;
using program_driver::OpenOn;
using program_driver::Press;
using program_driver::Program;
using program_driver::RecentListBackup;
using program_driver::WaitFor;
using testing_support::ReadFileBytes;
using testing_support::SnapshotTree;
using testing_support::TempFolder;
using testing_support::ToCString;
using testing_support::WriteFileBytes;

namespace fs = std::filesystem;

namespace
{

// Enough files for the run to be still at work when the test looks.
constexpr int kFolders = 20;
constexpr int kFiles = 150;

// Files named as the run names its temporary files that are the user's, there before the run:
// one in the top folder and one in a subfolder. No run may remove them; they are told from the
// run's own by their text.
const char* const kUsersTopFile = "uText.tmp";
const char* const kUsersPartFile = "uText1.tmp";
const std::string kUsersText = "the user's, stood before the run\r\n";

// Every entry below `root`, by its path from there, and every file's bytes.
using Tree = std::map<std::string, std::string>;

// Every entry below `root`, by its path from there: cheap enough to look again and again while
// a run goes on. False when an entry went while it was read (the list is then not whole).
bool Names(const fs::path& root, std::vector<std::string>& names)
{
    names.clear();
    std::error_code error;
    for (fs::recursive_directory_iterator entry(root, error), end; !error && entry != end;
         entry.increment(error))
    {
        names.push_back(entry->path().lexically_relative(root).generic_string());
    }
    std::sort(names.begin(), names.end());
    return !error;
}

std::vector<std::string> Names(const Tree& tree)
{
    std::vector<std::string> names;
    for (const auto& [name, bytes] : tree)
    {
        names.push_back(name);
    }
    return names;
}

// The first few differences between two trees, or nothing when they are the same.
std::string Differences(const Tree& expected, const Tree& actual)
{
    std::string text;
    int listed = 0;
    auto add = [&](const std::string& line) {
        if (++listed <= 10)
        {
            text += line + "\n";
        }
    };
    for (const auto& [name, bytes] : expected)
    {
        const auto found = actual.find(name);
        if (found == actual.end())
        {
            add("missing: " + name);
        }
        else if (found->second != bytes)
        {
            add("differs: " + name + " holds \"" + found->second + "\"");
        }
    }
    for (const auto& [name, bytes] : actual)
    {
        if (expected.count(name) == 0)
        {
            add("left over: " + name);
        }
    }
    if (listed > 10)
    {
        text += "and " + std::to_string(listed - 10) + " more\n";
    }
    return text;
}

// The temporary files of the tree that are not the user's.
std::vector<std::string> RunsTemporaries(const Tree& tree)
{
    std::vector<std::string> found;
    for (const auto& [name, bytes] : tree)
    {
        if (IsTemporaryName(fs::path(name)) && bytes != kUsersText)
        {
            found.push_back(name);
        }
    }
    return found;
}

// The project Work\<name> with the user's files in it (`name`: Big as made, or Shop as the
// rename ends it); its tree, as Snapshot gives it of Work.
Tree MakeProject(const fs::path& work, const std::string& name)
{
    const fs::path project = LargeProject(work, kFolders, kFiles, name);
    WriteFileBytes(project / kUsersTopFile, kUsersText);
    WriteFileBytes(project / (name + "Part7") / kUsersPartFile, kUsersText);
    return SnapshotTree(work);
}

class QuorvelExeKill : public testing::Test
{
protected:
    void SetUp() override
    {
        m_work = m_temp / "Work";
        m_before = MakeProject(m_work, "Big");
        TempFolder renamed;
        m_renamed = MakeProject(renamed / "Work", "Shop");
    }

    // Closes the summary, leaves the program, and compares the tree with `expected`: no temporary
    // file of a run is left, nothing else differs.
    void ExpectEndAt(Program& program, HWND dialog, HWND summary, const Tree& expected)
    {
        ::PostMessageW(summary, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitFor([&] { return ::IsWindowEnabled(dialog) != FALSE; }));
        ::PostMessageW(dialog, WM_COMMAND, ID_APP_EXIT, 0);
        EXPECT_TRUE(program.WaitForExit());
        const Tree after = SnapshotTree(m_work);
        EXPECT_EQ(RunsTemporaries(after), std::vector<std::string>{});
        const std::string differences = Differences(expected, after);
        EXPECT_TRUE(differences.empty()) << differences;
    }

    // Starts the program, runs Big -> Shop on the project and ends the program by force once the
    // run has given some entries their new names and has temporary files standing. `left`: the
    // tree as the kill left it.
    void KillDuringRun(Tree& left)
    {
        Program program;
        ASSERT_TRUE(program.Started());
        HWND dialog = OpenOn(program, ToCString(m_work / "Big"), L"Shop");
        ASSERT_NE(dialog, nullptr);
        Press(dialog, IDOK);
        // The dry run that counts the changes reads every file first.
        HWND question = program.WaitForMessageBox(u"Are you Sure ?", std::chrono::seconds(240));
        ASSERT_NE(question, nullptr);
        ::PostMessageW(question, WM_COMMAND, IDYES, 0);

        // Looked at while the run goes on, then again with every thread of the program stopped,
        // so that what the test saw is what the kill leaves.
        std::vector<std::string> seen;
        auto standsToCut = [&] {
            if (!Names(m_work, seen))
            {
                return false;
            }
            bool renamed = false;
            bool temporary = false;
            for (const std::string& name : seen)
            {
                const fs::path path(name);
                renamed = renamed || path.filename().string().starts_with("Shop");
                temporary = temporary || (IsTemporaryName(path) && name != "Big/uText.tmp" &&
                                          !name.ends_with("Part7/uText1.tmp"));
            }
            return renamed && temporary;
        };
        bool ended = false;
        bool killed = false;
        WaitFor(
            [&] {
                ended = program.FindWindow([](HWND window) {
                    return testing_support::IsMessageBoxWindow(window) &&
                           Program::Text(window) == CString(u"Quorvel");
                }) != nullptr;
                if (ended || !standsToCut())
                {
                    return ended;
                }
                program.Pause();
                if (standsToCut())
                {
                    killed = program.Kill();
                    return true;
                }
                program.Resume();
                return false;
            },
            std::chrono::seconds(240));
        ASSERT_FALSE(ended) << "the run ended before the test saw its temporary files";
        ASSERT_TRUE(killed) << "the run was not seen with its temporary files, or did not end";
        left = SnapshotTree(m_work);
        // Nothing moved after the look: the kill came in the state the test saw.
        ASSERT_EQ(Names(left), seen);
        ASSERT_FALSE(RunsTemporaries(left).empty());
        std::printf("[ record   ] the kill left %zu temporary file(s) of the run\n",
                    RunsTemporaries(left).size());
    }

    // The project's folder as it is now: the top folder takes its new name at the end of a run.
    fs::path Top() const { return m_work / (fs::exists(m_work / "Shop") ? "Shop" : "Big"); }

    TempFolder m_temp;
    RecentListBackup m_backup;
    // The program inherits it: the start after the kill finds the cut-off run's journal there.
    testing_support::JournalHomeScope m_journals;
    fs::path m_work;
    Tree m_before;  // the project as made
    Tree m_renamed; // the project as the rename ends it
};

// Started again on the project's folder as it is now, the same run removes what the cut-off run
// left and ends at the renamed project: every name and content renamed, nothing lost, the
// user's files kept.
TEST_F(QuorvelExeKill, TheNextRunRemovesTheCutOffRunsTemporariesAndEndsTheRename)
{
    Tree left;
    ASSERT_NO_FATAL_FAILURE(KillDuringRun(left));

    Program program;
    ASSERT_TRUE(program.Started());
    const fs::path top = Top();
    HWND dialog = OpenOn(program, ToCString(top), L"Shop");
    ASSERT_NE(dialog, nullptr);
    // On a top folder that has its new name already, the old text is typed.
    ::SendMessageW(::GetDlgItem(dialog, IDC_OLD_NAME), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(L"Big"));
    Press(dialog, IDOK);
    HWND question = program.WaitForMessageBox(u"Are you Sure ?", std::chrono::seconds(240));
    ASSERT_NE(question, nullptr);
    ::PostMessageW(question, WM_COMMAND, IDYES, 0);
    HWND summary = program.WaitForMessageBox(u"Quorvel", std::chrono::seconds(240));
    ASSERT_NE(summary, nullptr);
    const CString text = Program::ControlText(summary, 0xFFFF);
    const CString changed = u"Project Name Changed:\n" + ToCString(m_work / "Shop") + u"\n";
    EXPECT_EQ(text.Left(changed.GetLength()), changed) << text.ToUtf8();
    ExpectEndAt(program, dialog, summary, m_renamed);
}

// Started again, Undo Last Rename takes the cut-off run back: the project as it was, the run's
// temporary files gone, the user's files kept.
TEST_F(QuorvelExeKill, UndoLastRenameAfterAKillLeavesNoTemporaryFileAndTheProjectAsItWas)
{
    Tree left;
    ASSERT_NO_FATAL_FAILURE(KillDuringRun(left));

    Program program;
    ASSERT_TRUE(program.Started());
    HWND dialog = OpenOn(program, ToCString(Top()), L"");
    ASSERT_NE(dialog, nullptr);
    ::PostMessageW(dialog, WM_COMMAND, ID_FILE_UNDO_RENAME, 0);
    HWND question = program.WaitForMessageBox(u"Are you Sure ?");
    ASSERT_NE(question, nullptr);
    ::PostMessageW(question, WM_COMMAND, IDYES, 0);
    HWND summary = program.WaitForMessageBox(u"Quorvel", std::chrono::seconds(240));
    ASSERT_NE(summary, nullptr);
    const CString text = Program::ControlText(summary, 0xFFFF);
    const CString back = u"Rename Taken Back:\n" + ToCString(m_work / "Big") + u"\n";
    EXPECT_EQ(text.Left(back.GetLength()), back) << text.ToUtf8();
    ExpectEndAt(program, dialog, summary, m_before);
}

} // namespace
