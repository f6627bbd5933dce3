// The rename command through a host that records what it is asked to do, over real folders.
#include "engine/command/rename_command.h"

#include "engine/content/extensions.h"
#include "engine/paths/working_folder.h"
#include "engine/text/project_code_page.h"
#include "os/os.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unreadable_file.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace testing_support;

// GoogleTest finds PrintTo through the namespace of the argument's type, so it stands outside the
// unnamed namespace below. With it, a failed comparison shows the text in quotes.
void PrintTo(const CString& text, std::ostream* out)
{
    *out << '"' << text.ToUtf8() << '"';
}

namespace
{

using namespace std::string_literals;

// Keeps each kind of call in a list of its own, in the order received. The order between different
// kinds, say a message and a rename, is not recorded.
class RecordingObserver : public RenameObserver
{
public:
    void ShowMessage(const CString& text) override { messages.push_back(text); }
    void OnFileSeen(const CString& path) override { filesSeen.push_back(path); }
    void OnRenamed(const CString& oldPath, const CString& newPath) override
    {
        renames.emplace_back(oldPath, newPath);
    }
    void OnProjectCodePage(const ProjectCodePage& found) override
    {
        // Stored as one string, such as "1251 " followed by the script's path, so that a test can
        // check number and file in one comparison.
        codePages.push_back(CString::FromNumber(found.codePage) + u" " + found.script);
    }

    std::vector<CString> messages;
    std::vector<CString> codePages;
    std::vector<CString> filesSeen;
    std::vector<std::pair<CString, CString>> renames;
};

// Stands in for the window: a test sets the fields and the answer before the run and reads the
// lists afterwards. The lists grow from run to run, so a test that runs the command several times
// either expects the sum or takes a new host for each run.
class TestHost : public RenameCommandHost
{
public:
    CommandFields ReadFields() override
    {
        // Counted so that a test can show that the fields are read once for each command, even for
        // one that is refused.
        ++fieldReads;
        return fields;
    }
    Answer Ask(const CString& question, const CString& caption) override
    {
        // Records the question before answering. An empty list thus means that the command never
        // asked, which differs from asking and being told No.
        questions.emplace_back(question, caption);
        return answer;
    }
    void ShowInformation(const CString& text) override { information.push_back(text); }
    // Records what failed, then shows the summary as a host does that does not list failures.
    void ShowSummary(const CommandFields& shown, const std::vector<RunFailure>& failed) override
    {
        // One entry for each call, even when nothing failed. The outer size tells how often the
        // summary was shown, the inner list what failed in that run.
        summaryFailures.push_back(failed);
        // The base class turns the summary into a plain information text, which arrives in
        // ShowInformation. Without this call the tests that look at the information list would
        // find it empty.
        RenameCommandHost::ShowSummary(shown, failed);
    }
    void ShowError(const CString& text) override { errors.push_back(text); }
    void AddToRecentFileList(const CString& path) override { recent.push_back(path); }
    RenameObserver& Observer() override { return observer; }

    CommandFields fields;
    // Yes by default, so a test that says nothing about the answer runs the whole command and
    // really changes its folder.
    Answer answer = Answer::Yes;
    int fieldReads = 0;
    std::vector<std::pair<CString, CString>> questions;
    std::vector<CString> information;
    std::vector<std::vector<RunFailure>> summaryFailures;
    std::vector<CString> errors;
    std::vector<CString> recent;
    RecordingObserver observer;
};

// Every file and folder below a root with its content: the whole state a run may change.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    // A map is sorted by name, so the order in which the system lists a folder does not matter.
    // Two equal snapshots mean that nothing was added, removed, renamed or given other content.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        // Names are relative to the root and use forward slashes on each platform. Folders get a
        // marker instead of content, so an empty folder counts as well.
        const std::string name = fs::relative(entry.path(), root).generic_string();
        entries[name] = entry.is_directory() ? "<folder>" : ReadFileBytes(entry.path());
    }
    return entries;
}

// A failure to get the folder is reported as a test failure here, but the function still returns,
// since EXPECT does not stop it.
CString WorkingFolder()
{
    CString path;
    EXPECT_TRUE(os::GetWorkingFolder(path));
    return path;
}

// Gives each test a new project folder "Alpha" inside a temporary root, with a host set to rename
// Alpha to Beta. The root is the project's parent, so the project folder itself can be renamed and
// neighbours can be put beside it.
class RenameCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list outlives a single test, so it is filled only while it is empty and later tests
        // in the same process use what is there.
        if (ExtensionList.IsEmpty())
        {
            FillExtensionList();
        }
        m_workingFolderBefore = WorkingFolder();
        // The counts expected further down come from this tree. Four names hold Alpha: the project
        // folder, the .sln, the inner folder and AlphaApp.cpp. Two files are rewritten, the .sln
        // and the .cpp, while notes.dat is seen but keeps its text. Another file here changes
        // those numbers.
        WriteFileBytes(root / "Alpha" / "Alpha.sln",
                       "Project(\"{8BC9}\") = \"Alpha\", \"Alpha\\Alpha.vcxproj\"\r\n");
        WriteFileBytes(root / "Alpha" / "Alpha" / "AlphaApp.cpp", "#include \"AlphaApp.h\"\r\n");
        WriteFileBytes(root / "Alpha" / "notes.dat", "Alpha stays in a file type not listed\n");
        host.fields.oldText = u"Alpha";
        host.fields.newText = u"Beta";
        host.fields.folderPath = FolderPath(u"Alpha");
    }

    void TearDown() override
    {
        // Whatever happened, the command leaves the process where it found it.
        EXPECT_EQ(WorkingFolder(), m_workingFolderBefore);
        // Each folder the walk enters must be left again, on refused and failed runs too.
        // GoogleTest calls TearDown even after an ASSERT has ended the test body, so both checks
        // cover those tests as well.
        EXPECT_EQ(FolderStack.GetSize(), 0);
    }

    // Uses the system's own separator because the result is compared character by character with
    // paths and messages the command makes.
    CString FolderPath(const CString& name) const { return Parent() + os::Separator() + name; }
    CString Parent() const { return root.PathString(); }

    TempFolder root;
    TestHost host;

private:
    CString m_workingFolderBefore;
};

TEST_F(RenameCommandTest, RefusesEmptyOrEqualTextsSilently)
{
    const struct
    {
        const char16_t* oldName;
        const char16_t* newName;
        Refusal refusal;
    } cases[] = {
        {u"Alpha", u"", Refusal::EmptyNewName},
        {u"", u"Beta", Refusal::EmptyOldName},
        {u"", u"", Refusal::EmptyNewName},
        {u"Alpha", u"Alpha", Refusal::EqualNames},
    };
    const auto before = Snapshot(root.Path());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(CString(c.oldName).ToUtf8() + " -> " + CString(c.newName).ToUtf8());
        // A new host for each case, so that the empty lists below speak for this case alone.
        TestHost silent;
        silent.fields = host.fields;
        silent.fields.oldText = c.oldName;
        silent.fields.newText = c.newName;
        const CommandResult result = RunRenameCommand(silent);
        EXPECT_EQ(result.outcome, CommandOutcome::RefusedSilently);
        EXPECT_EQ(result.refusal, c.refusal);
        EXPECT_EQ(silent.fieldReads, 1);
        EXPECT_TRUE(silent.questions.empty());
        EXPECT_TRUE(silent.errors.empty());
        EXPECT_TRUE(silent.information.empty());
        EXPECT_TRUE(silent.recent.empty());
        EXPECT_TRUE(silent.observer.filesSeen.empty());
    }
    EXPECT_EQ(Snapshot(root.Path()), before);
}

TEST_F(RenameCommandTest, TextsDifferingInCaseOrMadeOfBlanksReachTheQuestion)
{
    const struct
    {
        const char16_t* oldName;
        // Texts count as equal only when they match exactly, case included, and blanks count as
        // text. So "alpha" to "Alpha" is a real change and "   " is not an empty name.
        const char16_t* newName;
    } cases[] = {{u"alpha", u"Alpha"}, {u"Alpha", u"alpha"}, {u"Alpha", u"   "}, {u" ", u"Beta"}};
    // No stops each run right after the question. The tree stays as it is, and one folder serves
    // all four cases.
    host.answer = Answer::No;
    for (const auto& c : cases)
    {
        host.fields.oldText = c.oldName;
        host.fields.newText = c.newName;
        EXPECT_EQ(RunRenameCommand(host).outcome, CommandOutcome::NotConfirmed);
    }
    EXPECT_EQ(host.questions.size(), std::size(cases));
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(RenameCommandTest, QuestionHasTheExactTextAndCaption)
{
    // Cancel leaves the question recorded without starting the walk, which this test does not
    // need.
    host.answer = Answer::Cancel;
    RunRenameCommand(host);
    ASSERT_EQ(host.questions.size(), 1u);
    // Compared as a whole, line breaks and the blank before the last question mark included. The
    // folder is shown as it was given in the fields.
    EXPECT_EQ(host.questions[0].first,
              CString(u"Do you Confirm to Change\nthe Name of the Project: 'Alpha'\nwith the New "
                      u"Name: 'Beta'\nin Directory: ") +
                  host.fields.folderPath + u" ?");
    EXPECT_EQ(host.questions[0].second, CString(u"Are you Sure ?"));
}

TEST_F(RenameCommandTest, NoOrCancelChangesAndRecordsNothing)
{
    const auto before = Snapshot(root.Path());
    // Both answers must have the same effect. The host is shared by the two runs, so two questions
    // are expected in the end.
    for (Answer answer : {Answer::No, Answer::Cancel})
    {
        host.answer = answer;
        const CommandResult result = RunRenameCommand(host);
        EXPECT_EQ(result.outcome, CommandOutcome::NotConfirmed);
        EXPECT_TRUE(result.recentEntry.IsEmpty());
    }
    EXPECT_EQ(host.questions.size(), 2u);
    EXPECT_TRUE(host.observer.filesSeen.empty());
    EXPECT_TRUE(host.information.empty());
    EXPECT_TRUE(host.recent.empty());
    EXPECT_EQ(Snapshot(root.Path()), before);
}

TEST_F(RenameCommandTest, YesRunsTheWalkRecordsTheFolderAndShowsTheSummary)
{
    const CommandResult result = RunRenameCommand(host);
    ASSERT_EQ(result.outcome, CommandOutcome::Ran);

    // Both levels named Alpha have become Beta, and notes.dat keeps its name, which does not hold
    // the old text.
    EXPECT_EQ(ListTree(root.Path()), "Beta/\nBeta/Beta.sln\nBeta/Beta/\nBeta/Beta/BetaApp.cpp\n"
                                     "Beta/notes.dat\n");
    EXPECT_EQ(ReadFileBytes(root / "Beta" / "Beta" / "BetaApp.cpp"), "#include \"BetaApp.h\"\r\n");
    EXPECT_EQ(ReadFileBytes(root / "Beta" / "notes.dat"),
              "Alpha stays in a file type not listed\n");
    // Three files are seen but only two rewritten, because notes.dat is of a type that is not
    // listed. The four names are two folders and two files.
    EXPECT_EQ(result.stats.filesSeen, 3);
    EXPECT_EQ(result.stats.filesRewritten, 2);
    EXPECT_EQ(result.stats.namesChanged, 4);
    EXPECT_EQ(result.stats.failures, 0);

    // The recent entry is the path after the rename, so it can be opened again. The summary below
    // names the folder by the path it was chosen with, which no longer exists by then.
    const CString entry = FolderPath(u"Beta");
    EXPECT_EQ(result.recentEntry, entry);
    EXPECT_EQ(host.recent, std::vector<CString>{entry});
    ASSERT_EQ(host.information.size(), 1u);
    EXPECT_EQ(host.information[0], u"Project Name Changed:\n" + FolderPath(u"Alpha") +
                                       u"\nNew Name = Beta\nOld Name = Alpha");
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(RenameCommandTest, RecentEntryNamesTheFolderAsItStandsAfterTheRun)
{
    const struct
    {
        const char* name;
        const char16_t* folder;
        bool renameNames;
        bool blockNewName; // an entry of the new name stands beside the folder already
        // The last part of the path after the run. For "AlphaApp" only the matching part is
        // replaced, which gives "DemoApp".
        const char16_t* expected;
    } cases[] = {
        {"renamed", u"Alpha", true, false, u"Demo"},
        {"renamed in part", u"AlphaApp", true, false, u"DemoApp"},
        {"names kept", u"Alpha", false, false, u"Alpha"},
        {"rename failed", u"Alpha", true, true, u"Alpha"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder parent;
        // The "src" subfolder marks the folder that was chosen. In the blocked case an empty
        // "Demo" stands beside it, and only the marker tells the two apart in the last check.
        fs::create_directories(parent / ToPath(c.folder) / "src");
        if (c.blockNewName)
        {
            fs::create_directories(parent / "Demo");
        }
        TestHost run;
        run.fields.oldText = u"Alpha";
        run.fields.newText = u"Demo";
        run.fields.folderPath = parent.PathString() + os::Separator() + c.folder;
        run.fields.options.m_bRenameNames = c.renameNames ? 1 : 0;
        // The run counts as Ran even when the folder could not get its new name. The entry must
        // then still give the old path, because that is where the project is.
        const CommandResult result = RunRenameCommand(run);
        ASSERT_EQ(result.outcome, CommandOutcome::Ran);
        const CString expected = parent.PathString() + os::Separator() + c.expected;
        EXPECT_EQ(result.recentEntry, expected);
        EXPECT_EQ(run.recent, std::vector<CString>{expected});
        EXPECT_TRUE(fs::is_directory(ToPath(expected) / "src"));
    }
}

#if !defined(_WIN32)
TEST_F(RenameCommandTest, RecentEntryFollowsTheFolderWhenTheWalkSpellsItsPathDifferently)
{
    // Through a link to its parent, the walk names the folder from the real path.
    fs::create_directories(root / "real" / "AlphaApp" / "src");
    // The target "real" is relative and is resolved from the folder that holds the link, so it
    // stays right wherever the temporary root lies.
    fs::create_directory_symlink("real", root / "link");
    host.fields.folderPath = FolderPath(u"link") + os::Separator() + u"AlphaApp";
    host.fields.newText = u"Demo";
    const CommandResult result = RunRenameCommand(host);
    ASSERT_EQ(result.outcome, CommandOutcome::Ran);
    EXPECT_TRUE(fs::is_directory(root / "real" / "DemoApp" / "src"));
    // The entry keeps the way the user reached the folder, through the link, and changes only the
    // last part. Putting the real path there would fail this check, although it leads to the same
    // place.
    EXPECT_EQ(result.recentEntry, FolderPath(u"link") + os::Separator() + u"DemoApp");
}
#endif

TEST_F(RenameCommandTest, NewTextThatCannotBeANameIsRefusedBeforeTheQuestion)
{
    const auto before = Snapshot(root.Path());
    const CString message(u"A file name can't contain any of the following characters:\n"
                          u"\\ / : * ? \" < > |");
    // Ties the constant to the exact wording, so that changing one without the other is noticed.
    EXPECT_EQ(CString(kBadNameCharactersMessage), message);
    // Fourteen characters: the nine that the message shows, and five control characters, which are
    // refused with the same message although it does not list them.
    for (char16_t bad : std::u16string(u"\\/:*?\"<>|\x01\t\n\x1f\x7f"))
    {
        SCOPED_TRACE(static_cast<int>(bad));
        TestHost refused;
        refused.fields = host.fields;
        // The bad character stands inside the text, so a check of only the first or last character
        // would not find it.
        refused.fields.newText = CString(u"Be") + bad + u"ta";
        const CommandResult result = RunRenameCommand(refused);
        EXPECT_EQ(result.outcome, CommandOutcome::Refused);
        EXPECT_EQ(result.refusal, Refusal::BadNameCharacters);
        EXPECT_EQ(refused.errors, std::vector<CString>{message});
        EXPECT_TRUE(refused.questions.empty());
        EXPECT_TRUE(refused.information.empty());
        EXPECT_TRUE(refused.recent.empty());
    }
    EXPECT_EQ(Snapshot(root.Path()), before);
}

TEST_F(RenameCommandTest, ContentsAloneMayTakeAnyNewText)
{
    host.fields.newText = u"Be/ta";
    // With names left alone the new text goes only into file contents, where a slash is allowed.
    // The same text with names switched on would be refused before the question.
    host.fields.options.m_bRenameNames = 0;
    const CommandResult result = RunRenameCommand(host);
    ASSERT_EQ(result.outcome, CommandOutcome::Ran);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(ReadFileBytes(root / "Alpha" / "Alpha" / "AlphaApp.cpp"),
              "#include \"Be/taApp.h\"\r\n");
    EXPECT_EQ(ListTree(root.Path()), "Alpha/\nAlpha/Alpha.sln\nAlpha/Alpha/\n"
                                     "Alpha/Alpha/AlphaApp.cpp\nAlpha/notes.dat\n");
    EXPECT_EQ(result.recentEntry, FolderPath(u"Alpha"));
}

TEST_F(RenameCommandTest, FolderThatCannotBeEnteredIsReportedAndNothingRuns)
{
    const CString missing = FolderPath(u"Missing");
    const CString file = FolderPath(u"Alpha") + os::Separator() + u"Alpha.sln";
    const auto before = Snapshot(root.Path());
    // Three ways to have no usable folder: a path that does not exist, a path to a file, and an
    // empty path. For the empty one the message simply ends after its line break.
    for (const CString& folder : {missing, file, CString()})
    {
        SCOPED_TRACE(folder.ToUtf8());
        TestHost refused;
        refused.fields = host.fields;
        refused.fields.folderPath = folder;
        const CommandResult result = RunRenameCommand(refused);
        EXPECT_EQ(result.outcome, CommandOutcome::Refused);
        EXPECT_EQ(result.refusal, Refusal::UnusableFolder);
        EXPECT_EQ(refused.errors, std::vector<CString>{u"Can't open the folder\n" + folder});
        // The folder is tried before the user is asked, so nobody confirms a run that cannot
        // start.
        EXPECT_TRUE(refused.questions.empty());
        EXPECT_TRUE(refused.observer.filesSeen.empty());
        EXPECT_TRUE(refused.recent.empty());
        EXPECT_TRUE(refused.information.empty());
    }
    EXPECT_EQ(Snapshot(root.Path()), before);
}

TEST_F(RenameCommandTest, RunningAgainOnTheFormerPathIsRefused)
{
    ASSERT_EQ(RunRenameCommand(host).outcome, CommandOutcome::Ran);
    // The fields still hold the path of Alpha, which the first run has renamed to Beta. The counts
    // of one below all come from that first run, so the refused one added no question, summary or
    // recent entry.
    const CommandResult again = RunRenameCommand(host);
    EXPECT_EQ(again.outcome, CommandOutcome::Refused);
    EXPECT_EQ(again.refusal, Refusal::UnusableFolder);
    EXPECT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.information.size(), 1u);
    EXPECT_EQ(host.recent.size(), 1u);
}

TEST_F(RenameCommandTest, DryRunReportsButChangesAndRecordsNothing)
{
    const auto before = Snapshot(root.Path());
    RunSettings mode;
    mode.dryRun = true;
    const CommandResult result = RunRenameCommand(host, mode);
    ASSERT_EQ(result.outcome, CommandOutcome::Ran);
    // The same numbers as in the real run: a dry run goes through the same files and names and
    // counts what it would change. The observer is told of the four renames too.
    EXPECT_EQ(result.stats.filesRewritten, 2);
    EXPECT_EQ(result.stats.namesChanged, 4);
    EXPECT_EQ(host.observer.renames.size(), 4u);
    EXPECT_EQ(Snapshot(root.Path()), before);
    // The host would answer Yes, so the outcome alone could not show whether the question was
    // asked. Only the empty list shows that it was not.
    EXPECT_TRUE(host.questions.empty());
    EXPECT_TRUE(host.recent.empty());
    EXPECT_TRUE(result.recentEntry.IsEmpty());
    EXPECT_TRUE(host.information.empty());
}

TEST_F(RenameCommandTest, EngineMessagesReachTheHostAndTheRunGoesOn)
{
    // The object has to live until the command is done, since it is what keeps the file from being
    // read. Hence it is a named local and not a temporary.
    const UnreadableFile locked(root / "Alpha" / "Locked.cpp");
    ASSERT_TRUE(locked.Ready());
    const CommandResult result = RunRenameCommand(host);
    ASSERT_EQ(result.outcome, CommandOutcome::Ran);
    EXPECT_EQ(result.stats.failures, 1);
    ASSERT_EQ(host.observer.messages.size(), 1u);
    const CString message = host.observer.messages[0];
    // 23 is the length of the first line with its line break, and 10 that of "Locked.cpp". Only
    // the two ends are compared, whatever path stands between them.
    EXPECT_EQ(message.Left(23), CString(u"Can't open for reading\n"));
    EXPECT_EQ(message.Right(10), CString(u"Locked.cpp"));
    // Windows may keep a folder that holds an open file from its new name; the entry says where
    // the project stands.
    EXPECT_EQ(ReadFileBytes(ToPath(result.recentEntry) / "Beta" / "BetaApp.cpp"),
              "#include \"BetaApp.h\"\r\n");
    EXPECT_EQ(host.information.size(), 1u);
}

// The summary lines, sorted: files fail during the walk, names when their group is made.
std::vector<CString> SortedLines(const std::vector<RunFailure>& failures)
{
    std::vector<CString> lines;
    for (const RunFailure& failure : failures)
    {
        lines.push_back(FailureLine(failure));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(RenameCommandTest, WhatFailedIsListedRelativeToTheChosenFolderAndMessagesNameItSo)
{
    // A file that cannot be read, a file name that is taken and a taken name for the chosen
    // folder itself (whose subfolder of the same name gets its new name). The unreadable file
    // lies in a folder that keeps its name: Windows may keep a folder that holds an open file
    // from its new name.
    const UnreadableFile locked(root / "Alpha" / "Other" / "Locked.cpp");
    ASSERT_TRUE(locked.Ready());
    // Takes the name that AlphaApp.cpp would get. That file must then keep its old name and still
    // have its content rewritten, which is checked at the end.
    WriteFileBytes(root / "Alpha" / "Alpha" / "BetaApp.cpp", "taken\r\n");
    // Takes the new name of the project folder itself, so the rename of the chosen folder fails as
    // well and the project stays at its old path.
    fs::create_directories(root / "Beta");
    const CommandResult result = RunRenameCommand(host);
    ASSERT_EQ(result.outcome, CommandOutcome::Ran);
    // Each with the system's reason, and named as it is after the run: the file whose name was
    // taken lies in the subfolder that then became Beta.
#if defined(_WIN32)
    const CString unreadable = u"can't open for reading (in use by another program)";
#else
    const CString unreadable = u"can't open for reading (not a regular file)";
#endif
    // The chosen folder has no path relative to itself, so its line gives the full path. The other
    // two are relative to it, and the first of them starts with Beta because that inner folder was
    // renamed.
    std::vector<CString> expected{
        host.fields.folderPath + u" -> Beta: a file or folder of that name already exists",
        CString(u"Beta") + os::Separator() +
            u"AlphaApp.cpp -> BetaApp.cpp: a file or folder of that name already exists",
        CString(u"Other") + os::Separator() + u"Locked.cpp: " + unreadable,
    };
    // Both lists are sorted before they are compared, so the test does not depend on the order in
    // which the failures arose.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedLines(result.failures), expected);
    for (const RunFailure& failure : result.failures)
    {
        // The path field of a failure stays a full path, even though the line shown for it is
        // relative. Code that opens the file can use it without knowing the chosen folder.
        EXPECT_EQ(failure.path.Left(Parent().GetLength()), Parent()) << failure.path.ToUtf8();
    }
    // The message names the file as the list does; the host got the same list.
    EXPECT_EQ(host.observer.messages,
              std::vector<CString>{CString(u"Can't open for reading\nOther") + os::Separator() +
                                   u"Locked.cpp"});
    ASSERT_EQ(host.summaryFailures.size(), 1u);
    EXPECT_EQ(SortedLines(host.summaryFailures[0]), SortedLines(result.failures));
    // A host that does not list failures shows the plain summary.
    EXPECT_EQ(host.information, std::vector<CString>{BuildSummary(host.fields)});
    // A name that is taken does not hold back the content: the file keeps the name AlphaApp.cpp,
    // but its include already says BetaApp.h.
    EXPECT_EQ(ReadFileBytes(root / "Alpha" / "Beta" / "AlphaApp.cpp"),
              "#include \"BetaApp.h\"\r\n");
    EXPECT_EQ(result.recentEntry, FolderPath(u"Alpha"));
}

TEST_F(RenameCommandTest, NothingFailedListsNothing)
{
    const CommandResult result = RunRenameCommand(host);
    ASSERT_EQ(result.outcome, CommandOutcome::Ran);
    EXPECT_TRUE(result.failures.empty());
    // The summary is shown once, with an empty list. Checking the size first tells that apart from
    // a summary that was not shown at all, and guards the index in the next line.
    ASSERT_EQ(host.summaryFailures.size(), 1u);
    EXPECT_TRUE(host.summaryFailures[0].empty());
}

TEST_F(RenameCommandTest, FolderThatCannotBeWrittenNamesTheFileItsTemporaryFileWasFor)
{
    const ReadOnlyFolder readOnly(root / "Alpha");
    // Where write access cannot be taken away, the run would succeed and the expectations below
    // would not apply, so the test is skipped instead of failing.
    if (!readOnly.Ready())
    {
        GTEST_SKIP() << "no folder can be made read-only here";
    }
    // Leaves rewriting as the only kind of change tried, so no failed renames mix with the one
    // failure expected.
    host.fields.options.m_bRenameNames = 0;
    const CommandResult result = RunRenameCommand(host);
    ASSERT_EQ(result.outcome, CommandOutcome::Ran);
    // The file that could not be opened is the temporary uText.tmp, which means nothing to the
    // user, so the message adds which file it was for. Only Alpha.sln appears: the inner folder is
    // not the one made read-only, and notes.dat is not rewritten.
    EXPECT_EQ(host.observer.messages,
              std::vector<CString>{u"Can't open for writing\nuText.tmp\n(to rewrite Alpha.sln)"});
    // The list names the user's file and not the temporary one, and gives the system's reason.
    EXPECT_EQ(SortedLines(result.failures),
              std::vector<CString>{u"Alpha.sln: can't open for writing (access denied)"});
    EXPECT_EQ(ReadFileBytes(root / "Alpha" / "Alpha.sln"),
              "Project(\"{8BC9}\") = \"Alpha\", \"Alpha\\Alpha.vcxproj\"\r\n");
}

// A file whose encoding cannot hold the new text is left as it was: the window's message names it
// as before, and the list says why.
TEST_F(RenameCommandTest, NewTextTheFilesCodePageCannotHoldIsListedWithTheReason)
{
    // The literal is split after \xFE because the A that follows is a hex digit and would be read
    // as part of the escape. The s suffix keeps the zero bytes, at which a plain C string would
    // end.
    WriteFileBytes(root / "Alpha" / "Alpha.rc", "\xFF\xFE"
                                                "A\0l\0p\0h\0a\0"s);
    host.fields.options.m_bRenameNames = 0;
    host.fields.newText = u"\u0416"; // Ж: in UTF-16, not in code page 1252
    RunSettings settings;
    // Sets the code page for files that do not state an encoding. The .sln and the .cpp are taken
    // in 1252, which has no such letter. The .rc is UTF-16 by its signature and is not affected.
    settings.codePage = 1252;
    const CommandResult result = RunRenameCommand(host, settings);
    ASSERT_EQ(result.outcome, CommandOutcome::Ran);
    const CString why = u": can't write (the new text cannot be written in code page 1252)";
    std::vector<CString> expected{u"Alpha.sln" + why,
                                  CString(u"Alpha") + os::Separator() + u"AlphaApp.cpp" + why};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedLines(result.failures), expected);
    std::vector<CString> messages = host.observer.messages;
    std::sort(messages.begin(), messages.end());
    std::vector<CString> expectedMessages{CString(u"Can't write\nAlpha") + os::Separator() +
                                              u"AlphaApp.cpp",
                                          u"Can't write\nAlpha.sln"};
    std::sort(expectedMessages.begin(), expectedMessages.end());
    EXPECT_EQ(messages, expectedMessages);
    EXPECT_EQ(ReadFileBytes(root / "Alpha" / "Alpha.sln"),
              "Project(\"{8BC9}\") = \"Alpha\", \"Alpha\\Alpha.vcxproj\"\r\n");
    // The signature stays, and the five letters have become the single unit 0x0416, stored low
    // byte first as 16 04. One file that cannot take the text does not stop the others.
    EXPECT_EQ(ReadFileBytes(root / "Alpha" / "Alpha.rc"), "\xFF\xFE\x16\x04"s);
}

// The window runs the command as it stands, given no code page: a project saved on a Russian
// system is read and written in its scripts' code page, and a code page given stays the run's.
TEST_F(RenameCommandTest, TheProjectsOwnCodePageWhenTheRunIsGivenNone)
{
    WriteFileBytes(root / "Alpha" / "Alpha" / "Alpha.rc",
                   "#pragma code_page(1251)\r\n#include \"\xC2\xE8\xE4"
                   "Alpha.h\"\r\n");
    WriteFileBytes(root / "Alpha" / "Alpha" / ToPath(CString(u"\u0412\u0438\u0434Alpha.h")), "");
    host.fields.options.m_bRenameNames = 0;
    host.fields.newText = u"\u0411\u0435\u0442\u0430"; // Бета
    const CommandResult result = RunRenameCommand(host);
    ASSERT_EQ(result.outcome, CommandOutcome::Ran);
    EXPECT_TRUE(result.failures.empty());
    const CString script =
        FolderPath(u"Alpha") + os::Separator() + u"Alpha" + os::Separator() + u"Alpha.rc";
    // Exactly one report, with the number and the script it was found in, although the run handles
    // several files.
    EXPECT_EQ(host.observer.codePages, std::vector<CString>{u"1251 " + script});
    EXPECT_EQ(ReadFileBytes(root / "Alpha" / "Alpha" / "AlphaApp.cpp"),
              "#include \"\xC1\xE5\xF2\xE0"
              "App.h\"\r\n");
    EXPECT_EQ(ReadFileBytes(root / "Alpha" / "Alpha" / "Alpha.rc"),
              "#pragma code_page(1251)\r\n#include \"\xC2\xE8\xE4\xC1\xE5\xF2\xE0.h\"\r\n");

    // Emptied so that the check after the second run sees only what that run reports.
    host.observer.codePages.clear();
    RunSettings given;
    given.codePage = 1251;
    // The order matters: the old text takes over the new one before that is replaced. The second
    // run then has to find the four bytes C1 E5 F2 E0 as letters, which works only if the file is
    // read in 1251.
    host.fields.oldText = host.fields.newText;
    host.fields.newText = u"Gamma";
    ASSERT_EQ(RunRenameCommand(host, given).outcome, CommandOutcome::Ran);
    EXPECT_TRUE(host.observer.codePages.empty());
    EXPECT_EQ(ReadFileBytes(root / "Alpha" / "Alpha" / "AlphaApp.cpp"),
              "#include \"GammaApp.h\"\r\n");
}

TEST(PartlyChangedSummary, ListsTenFailuresThenHowManyMore)
{
    CommandFields fields;
    fields.folderPath = u"C:\\Work\\Alpha";
    fields.oldText = u"Alpha";
    fields.newText = u"Beta";
    const CString head = u"Project Name Partly Changed:\nC:\\Work\\Alpha\nNew Name = Beta\n"
                         u"Old Name = Alpha\n\nNot changed:";
    // Makes failures f1.rc, f2.rc and so on. The third field, the new name, is empty: these files
    // failed on their content, so their lines have no arrow.
    auto failures = [](int count) {
        std::vector<RunFailure> list;
        for (int i = 1; i <= count; ++i)
        {
            list.push_back(RunFailure{u"C:\\Work\\Alpha\\f" + CString::FromNumber(i) + u".rc",
                                      u"f" + CString::FromNumber(i) + u".rc", CString(),
                                      u"can't read"});
        }
        return list;
    };
    // The matching lines of the summary. Each begins with a line break, so they can be put
    // straight after the heading and the text does not end in one.
    auto lines = [](int count) {
        CString text;
        for (int i = 1; i <= count; ++i)
        {
            text += u"\nf" + CString::FromNumber(i) + u".rc: can't read";
        }
        return text;
    };
    // The limits on both sides of ten: with exactly 10 failures all are listed and no count
    // follows, with 11 the last line is "and 1 more", and 25 leave 15.
    const struct
    {
        int count;
        CString expected;
    } cases[] = {
        {1, head + lines(1)},
        {10, head + lines(10)},
        {11, head + lines(10) + u"\nand 1 more"},
        {25, head + lines(10) + u"\nand 15 more"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(BuildPartlyChangedSummary(fields, failures(c.count)), c.expected);
    }
    // A name that could not be given says which name.
    EXPECT_EQ(FailureLine(RunFailure{u"C:\\Work\\Alpha\\Sub\\Alpha.rc", u"Sub\\Alpha.rc",
                                     u"Beta.rc", u"the name is taken or the system refused"}),
              CString(u"Sub\\Alpha.rc -> Beta.rc: the name is taken or the system refused"));
}

} // namespace
