// The real main dialog's runs kept in the journal and taken back: the summary of a run (where the
// project is now, the counts, the check), the window following the project, File > Undo Last
// Rename back to the tree as it was, byte for byte, and a run that breaks references.
#include "engine/run/project_undo.h"
#include "tests/support/folder_chooser_driver.h"
#include "tests/support/journal_home.h"
#include "tests/support/message_box_hook.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/dialog_fixture.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using testing_support::FolderChooserDriver;
using testing_support::JournalHomeScope;
using testing_support::ListTree;
using testing_support::MessageBoxHook;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::ToCString;
using testing_support::Utf16Le;
using testing_support::WriteFileBytes;
using namespace ui_testing;

CQuorvelApp theApp;

namespace
{

namespace fs = std::filesystem;

// Every entry below `root` and every file's bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        const std::string name = fs::relative(entry.path(), root).generic_string();
        tree[name] = entry.is_directory() ? std::string("<folder>") : ReadFileBytes(entry.path());
    }
    return tree;
}

// A project Work\AlphaApp as Visual Studio saves it: a solution, a project, a source, a
// resource script and its header in UTF-16, an icon.
class Project
{
public:
    Project()
    {
        WriteFileBytes(Folder() / "AlphaApp.sln",
                       "\xEF\xBB\xBFProject(\"{8BC9CEB8-8B4A-11D0-8D11-00A0C91BC942}\") = "
                       "\"AlphaApp\", \"AlphaApp.vcxproj\", \"{1}\"\r\nEndProject\r\n");
        WriteFileBytes(Folder() / "AlphaApp.vcxproj",
                       "\xEF\xBB\xBF<Project>\r\n  <ClCompile Include=\"AlphaApp.cpp\" />\r\n"
                       "  <ClInclude Include=\"AlphaApp.h\" />\r\n"
                       "  <ClInclude Include=\"resource.h\" />\r\n"
                       "  <ResourceCompile Include=\"AlphaApp.rc\" />\r\n</Project>\r\n");
        WriteFileBytes(
            Folder() / "AlphaApp.cpp",
            "#include \"AlphaApp.h\"\r\n#include \"resource.h\"\r\nCAlphaApp theApp;\r\n");
        WriteFileBytes(Folder() / "AlphaApp.h", "class CAlphaApp {};\r\n");
        WriteFileBytes(
            Folder() / "AlphaApp.rc",
            Utf16Le("#include \"resource.h\"\r\nIDI_ICON ICON \"res\\\\AlphaApp.ico\"\r\n"));
        WriteFileBytes(Folder() / "resource.h", Utf16Le("#define IDI_ICON 101\r\n"));
        WriteFileBytes(Folder() / "res" / "AlphaApp.ico", std::string("\0\0\1\0AlphaApp", 12));
    }

    fs::path Work() const { return m_temp / "Work"; }
    fs::path Folder() const { return Work() / "AlphaApp"; }
    fs::path Renamed() const { return Work() / "DemoApp"; }
    CString FolderPath() const { return ToCString(Folder()); }
    CString RenamedPath() const { return ToCString(Renamed()); }

private:
    TempFolder m_temp;
};

// The project's run in the window: 5 files rewritten (the header holds the text only in its
// content), 7 names given (6 files and the folder).
const CString kCleanEnd =
    u"\n\n5 file(s) rewritten and 7 name(s) changed.\nAll 9 references resolve.";

// The dialog on a folder, with the runs and their undoing driven as a user does.
class JournalDialog : public DialogAt
{
public:
    using DialogAt::DialogAt;

    // OK, the question answered Yes, every later box OK.
    std::vector<testing_support::MessageBoxRecord> Rename()
    {
        MessageBoxHook boxes(IDOK);
        boxes.Then(IDYES);
        Click(Window(), IDOK);
        return boxes.Boxes();
    }
    // File > Undo Last Rename, its question answered `answer`, every later box OK.
    std::vector<testing_support::MessageBoxRecord> Undo(int answer = IDYES)
    {
        MessageBoxHook boxes(IDOK);
        boxes.Then(answer);
        Command(Window(), ID_FILE_UNDO_RENAME);
        return boxes.Boxes();
    }
    // Whether the File menu, as it opens, offers Undo Last Rename.
    bool UndoOffered() const
    {
        HMENU file = ::GetSubMenu(::GetMenu(Window()), 0);
        ::SendMessageW(Window(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
        const UINT state = ::GetMenuState(file, ID_FILE_UNDO_RENAME, MF_BYCOMMAND);
        EXPECT_NE(state, static_cast<UINT>(-1)) << "the File menu holds the item";
        return (state & (MF_GRAYED | MF_DISABLED)) == 0;
    }
};

std::vector<JournalRun> Journals(const JournalHomeScope& journals)
{
    return ListJournals(ToCString(journals.Home()));
}

void ExpectOnFolder(DialogAt& dialog, const fs::path& folder)
{
    EXPECT_EQ(dialog.Dialog().m_strFolderPath, ToCString(folder));
    EXPECT_EQ(ControlText(dialog.Window(), IDC_OLD_NAME), ToCString(folder.filename()));
    EXPECT_EQ(ControlText(dialog.Window(), IDC_FOLDER), ToCString(folder.parent_path()));
}

} // namespace

TEST(WindowJournal, ARunEndsOnTheNewFolderAndUndoTakesItBackByteForByte)
{
    JournalHomeScope journals;
    Project project;
    RecentList recent;
    const auto before = Snapshot(project.Work());
    JournalDialog dialog(project.FolderPath(), u"AlphaApp", u"DemoApp");
    EXPECT_FALSE(dialog.UndoOffered()) << "no run yet";

    const auto run = dialog.Rename();
    ASSERT_EQ(run.size(), 2u);
    // The summary names the folder as it is now, then the names, the counts and the check.
    EXPECT_EQ(run[1].text, u"Project Name Changed:\n" + project.RenamedPath() +
                               u"\nNew Name = DemoApp\nOld Name = AlphaApp" + kCleanEnd);
    EXPECT_EQ(run[1].icon, 0u);
    EXPECT_EQ(run[1].caption, CString(AfxGetAppName()));
    EXPECT_EQ(ReadFileBytes(project.Renamed() / "DemoApp.cpp"),
              "#include \"DemoApp.h\"\r\n#include \"resource.h\"\r\nCDemoApp theApp;\r\n");

    // The window is on the project as it is now, and the journal holds the run.
    ExpectOnFolder(dialog, project.Renamed());
    ASSERT_EQ(recent.Count(), 1);
    EXPECT_EQ(recent[0], project.RenamedPath());
    const std::vector<JournalRun> kept = Journals(journals);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].folder, project.FolderPath());
    EXPECT_EQ(kept[0].FolderAfter(), project.RenamedPath());
    EXPECT_TRUE(kept[0].ended);
    EXPECT_TRUE(dialog.UndoOffered());

    // A second OK starts where the project is: its name is the old text now.
    SetControlText(dialog.Window(), IDC_NEW_NAME, u"DemoApp");
    {
        MessageBoxHook boxes(IDOK);
        Click(dialog.Window(), IDOK);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes[0].text, CString(u"The new text is the same as the old one."));
    }

    // Asked No: nothing goes back.
    const auto no = dialog.Undo(IDNO);
    ASSERT_EQ(no.size(), 1u);
    const CString question =
        u"Do you Confirm to Take Back\nthe New Name: 'DemoApp'\nof the Project: 'AlphaApp'\nin "
        u"Directory: " +
        project.RenamedPath() + u" ?\n\nThe run rewrote 5 file(s) and changed 7 name(s).";
    EXPECT_EQ(no[0].text, question);
    EXPECT_EQ(no[0].caption, CString(u"Are you Sure ?"));
    EXPECT_EQ(no[0].buttons, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(no[0].icon, static_cast<UINT>(MB_ICONQUESTION));
    EXPECT_EQ(no[0].owner, dialog.Window());
    EXPECT_TRUE(fs::exists(project.Renamed()));
    EXPECT_EQ(Journals(journals).size(), 1u);

    const auto undo = dialog.Undo();
    ASSERT_EQ(undo.size(), 2u);
    EXPECT_EQ(undo[0].text, question);
    EXPECT_EQ(undo[1].text, u"Rename Taken Back:\n" + project.FolderPath() +
                                u"\n'DemoApp' is 'AlphaApp' again.\n\n5 file(s) got their old "
                                u"content back and 7 name(s) went back.");
    EXPECT_EQ(undo[1].icon, 0u);
    EXPECT_EQ(Snapshot(project.Work()), before);
    // The window is back on the folder, the recent list records it, the journal is gone.
    ExpectOnFolder(dialog, project.Folder());
    EXPECT_EQ(recent.Entries(),
              (std::vector<CString>{project.FolderPath(), project.RenamedPath()}));
    EXPECT_TRUE(Journals(journals).empty());
    EXPECT_FALSE(dialog.UndoOffered());
}

TEST(WindowJournal, ARunThatBreaksReferencesIsPartlyChangedAndListsThem)
{
    struct Case
    {
        int including; // files of a type the run does not rewrite that include AlphaApp.h
        CString listed;
    };
    // Named from the project after the run; at most ten, then how many more.
    const Case cases[] = {
        {1, u"\nExtra0.hh: AlphaApp.h (include)"},
        {12, u"\nExtra0.hh: AlphaApp.h (include)\nExtra1.hh: AlphaApp.h (include)\n"
             u"Extra10.hh: AlphaApp.h (include)\nExtra11.hh: AlphaApp.h (include)\n"
             u"Extra2.hh: AlphaApp.h (include)\nExtra3.hh: AlphaApp.h (include)\n"
             u"Extra4.hh: AlphaApp.h (include)\nExtra5.hh: AlphaApp.h (include)\n"
             u"Extra6.hh: AlphaApp.h (include)\nExtra7.hh: AlphaApp.h (include)\nand 2 more"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.including);
        JournalHomeScope journals;
        Project project;
        RecentList recent;
        for (int i = 0; i < c.including; ++i)
        {
            WriteFileBytes(project.Folder() / ("Extra" + std::to_string(i) + ".hh"),
                           "#include \"AlphaApp.h\"\r\n");
        }
        JournalDialog dialog(project.FolderPath(), u"AlphaApp", u"DemoApp");
        const auto run = dialog.Rename();
        ASSERT_EQ(run.size(), 2u);
        const CString total = CString::FromNumber(9 + c.including);
        EXPECT_EQ(run[1].text, u"Project Name Partly Changed:\n" + project.RenamedPath() +
                                   u"\nNew Name = DemoApp\nOld Name = AlphaApp\n\n5 file(s) "
                                   u"rewritten and 7 name(s) changed.\nThe run broke " +
                                   CString::FromNumber(c.including) + u" of the " + total +
                                   u" references:" + c.listed);
        EXPECT_EQ(run[1].icon, static_cast<UINT>(MB_ICONWARNING));
        ExpectOnFolder(dialog, project.Renamed());
        // It can be taken back like any other.
        EXPECT_TRUE(dialog.UndoOffered());
    }
}

TEST(WindowJournal, TheFolderThatKeptItsNameSaysWhy)
{
    struct Case
    {
        const char* name;
        bool renameNames;
        bool taken; // a folder of the new name is there already
        CString reason;
        CString counts;
    };
    const Case cases[] = {
        {"names not replaced", false, false, u"names are not replaced",
         u"5 file(s) rewritten and 0 name(s) changed."},
        {"new name taken", true, true, u"a file or folder of that name already exists",
         u"5 file(s) rewritten and 6 name(s) changed."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        JournalHomeScope journals;
        Project project;
        RecentList recent;
        if (c.taken)
        {
            fs::create_directories(project.Renamed());
        }
        JournalDialog dialog(project.FolderPath(), u"AlphaApp", u"DemoApp");
        SetChecked(dialog.Window(), IDC_RENAME_NAMES, c.renameNames);
        const auto run = dialog.Rename();
        ASSERT_EQ(run.size(), 2u);
        const CString notChanged =
            c.taken ? u"\n\nNot changed:\n" + project.FolderPath() + u" -> DemoApp: " + c.reason
                    : CString();
        const CString expected = u"\n" + project.FolderPath() + u" (kept its name: " + c.reason +
                                 u")\nNew Name = DemoApp\nOld Name = AlphaApp" + notChanged +
                                 u"\n\n" + c.counts + u"\n";
        EXPECT_NE(run[1].text.Find(expected), -1) << run[1].text.ToUtf8();
        ExpectOnFolder(dialog, project.Folder());
    }
}

TEST(WindowJournal, WithoutAJournalTheWindowAsksFirst)
{
    JournalHomeScope journals;
    Project project;
    RecentList recent;
    // A file where the journals' folder would be made: no journal can be kept.
    WriteFileBytes(journals.Base() / "file", "");
    journals.PointAt(journals.Base() / "file");
    const auto before = Snapshot(project.Work());
    {
        JournalDialog dialog(project.FolderPath(), u"AlphaApp", u"DemoApp");
        // Yes to the question, then No to running without a journal.
        MessageBoxHook boxes(IDNO);
        boxes.Then(IDYES);
        Click(dialog.Window(), IDOK);
        ASSERT_EQ(boxes.Count(), 2) << "No: nothing more is asked and nothing runs";
        EXPECT_EQ(boxes[1].text.Left(31), CString(u"The run's journal cannot be kep"));
        EXPECT_NE(boxes[1].text.Find(u"Rename without one?"), -1) << boxes[1].text.ToUtf8();
        EXPECT_EQ(boxes[1].buttons, static_cast<UINT>(MB_YESNO));
        EXPECT_EQ(boxes[1].icon, static_cast<UINT>(MB_ICONWARNING));
        EXPECT_EQ(Snapshot(project.Work()), before);
        EXPECT_EQ(recent.Count(), 0);
    }
    JournalDialog dialog(project.FolderPath(), u"AlphaApp", u"DemoApp");
    MessageBoxHook boxes(IDYES);
    boxes.Then(IDYES).Then(IDYES).Then(IDOK);
    Click(dialog.Window(), IDOK);
    ASSERT_EQ(boxes.Count(), 3);
    EXPECT_EQ(boxes[2].text, u"Project Name Changed:\n" + project.RenamedPath() +
                                 u"\nNew Name = DemoApp\nOld Name = AlphaApp\n\n5 file(s) "
                                 u"rewritten and 7 name(s) changed.\nNo journal was kept: the run "
                                 u"cannot be taken back.\nAll 9 references resolve.");
    EXPECT_FALSE(dialog.UndoOffered());
}

// An undo cut off part way (the process ended during it) is finished by the window's undo, from
// wherever the project stands then.
TEST(WindowJournal, AnUndoCutOffPartWayFinishes)
{
    JournalHomeScope journals;
    Project project;
    RecentList recent;
    const auto before = Snapshot(project.Work());
    JournalDialog dialog(project.FolderPath(), u"AlphaApp", u"DemoApp");
    ASSERT_EQ(dialog.Rename().size(), 2u);
    std::vector<JournalRun> kept = Journals(journals);
    ASSERT_EQ(kept.size(), 1u);
    int steps = 0;
    const UndoOutcome cut = UndoRun(kept[0], [&steps] { return ++steps > 3; });
    ASSERT_TRUE(cut.result.stopped);
    ASSERT_NE(Snapshot(project.Work()), before);

    // The user opens the project where it is now.
    const fs::path now = fs::exists(project.Renamed()) ? project.Renamed() : project.Folder();
    ::SendMessageW(dialog.Window(), WMU_OPEN_FOLDER, 0,
                   reinterpret_cast<LPARAM>(ToCString(now).Wide()));
    EXPECT_TRUE(dialog.UndoOffered());
    const auto undo = dialog.Undo();
    ASSERT_EQ(undo.size(), 2u);
    EXPECT_NE(undo[0].text.Find(u"in Directory: " + ToCString(now) + u" ?"), -1)
        << undo[0].text.ToUtf8();
    EXPECT_EQ(undo[1].text.Left(19), CString(u"Rename Taken Back:\n")) << undo[1].text.ToUtf8();
    EXPECT_EQ(Snapshot(project.Work()), before);
    ExpectOnFolder(dialog, project.Folder());
    EXPECT_TRUE(Journals(journals).empty());
}

TEST(WindowJournal, AFileChangedSinceTheRunStaysAndIsListed)
{
    JournalHomeScope journals;
    Project project;
    RecentList recent;
    JournalDialog dialog(project.FolderPath(), u"AlphaApp", u"DemoApp");
    ASSERT_EQ(dialog.Rename().size(), 2u);
    WriteFileBytes(project.Renamed() / "DemoApp.cpp", "// edited since\r\n");

    const auto undo = dialog.Undo();
    ASSERT_EQ(undo.size(), 2u);
    const CString text = undo[1].text;
    EXPECT_EQ(text.Left(26), CString(u"Rename Partly Taken Back:\n")) << text.ToUtf8();
    EXPECT_NE(text.Find(u"\n\nNot taken back:\nAlphaApp.cpp: changed since the run\n\n"), -1)
        << text.ToUtf8();
    EXPECT_NE(text.Find(u"The run's journal stays in "), -1) << text.ToUtf8();
    EXPECT_EQ(undo[1].icon, static_cast<UINT>(MB_ICONWARNING));
    // Everything else went back; the edited file keeps what it holds, under its old name (the
    // list names it as it is now).
    EXPECT_EQ(ReadFileBytes(project.Folder() / "AlphaApp.cpp"), "// edited since\r\n");
    EXPECT_EQ(ReadFileBytes(project.Folder() / "AlphaApp.h"), "class CAlphaApp {};\r\n");
    ExpectOnFolder(dialog, project.Folder());
    EXPECT_EQ(Journals(journals).size(), 1u);
}

// With no project chosen, the menu offers the latest run of all, whichever folder it was on.
TEST(WindowJournal, WithNoProjectChosenTheLatestRunIsTakenBack)
{
    JournalHomeScope journals;
    Project first;
    Project second;
    RecentList recent;
    const auto firstBefore = Snapshot(first.Work());
    const auto secondBefore = Snapshot(second.Work());
    for (const Project* project : {&first, &second})
    {
        JournalDialog dialog(project->FolderPath(), u"AlphaApp", u"DemoApp");
        ASSERT_EQ(dialog.Rename().size(), 2u);
    }
    {
        // On a folder no run was made on, there is nothing to take back.
        JournalDialog elsewhere(ToCString(first.Work()), u"Work", u"Other");
        EXPECT_FALSE(elsewhere.UndoOffered());
    }
    JournalDialog dialog(u"", u"", u"");
    EXPECT_TRUE(dialog.UndoOffered());
    const auto undo = dialog.Undo();
    ASSERT_EQ(undo.size(), 2u);
    EXPECT_NE(undo[0].text.Find(second.RenamedPath()), -1) << undo[0].text.ToUtf8();
    EXPECT_EQ(Snapshot(second.Work()), secondBefore);
    EXPECT_NE(Snapshot(first.Work()), firstBefore);
    ExpectOnFolder(dialog, second.Folder());
    EXPECT_EQ(Journals(journals).size(), 1u);
}
