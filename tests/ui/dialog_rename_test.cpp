// The OK button of the real main dialog: the rename command on real folders, with its question,
// summary, refusals and the engine's messages read from the real message boxes.
#include "engine/command/rename_command.h"
#include "engine/paths/working_folder.h"
#include "tests/support/command_line.h"
#include "tests/support/file_holder.h"
#include "tests/support/folder_chooser_driver.h"
#include "tests/support/journal_home.h"
#include "tests/support/message_box_hook.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unreadable_file.h"
#include "tests/ui/dialog_fixture.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using testing_support::BuiltProgram;
using testing_support::ListTree;
using testing_support::MessageBoxHook;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::ToCString;
using testing_support::WriteFileBytes;
using namespace ui_testing;

CQuorvelApp theApp;

namespace
{

// The runs' journals go to a folder of this program's own (dialog_journal_test reads them).
class JournalsEnvironment : public testing::Environment
{
public:
    void SetUp() override { m_home = std::make_unique<testing_support::JournalHomeScope>(); }
    void TearDown() override { m_home.reset(); }

private:
    std::unique_ptr<testing_support::JournalHomeScope> m_home;
};
testing::Environment* const kJournals = testing::AddGlobalTestEnvironment(new JournalsEnvironment);

// A project folder Work\AlphaApp with a source file, a file of an unlisted type and a subfolder.
class Project
{
public:
    Project()
    {
        WriteFileBytes(Folder() / "AlphaApp.cpp", "class AlphaApp {};\nalphaapp\n");
        WriteFileBytes(Folder() / "notes.md", "AlphaApp\n");
        WriteFileBytes(Folder() / "AlphaAppCore" / "core.h", "AlphaApp\n");
    }

    std::filesystem::path Work() const { return m_temp / "Work"; }
    std::filesystem::path Folder() const { return Work() / "AlphaApp"; }
    CString FolderPath() const { return ToCString(Folder()); }
    std::string Tree() const { return ListTree(Work()); }

private:
    TempFolder m_temp;
};

CString WorkingFolder()
{
    wchar_t buffer[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, buffer);
    return CString(buffer);
}

// The question's four lines, then what the dry run before it found: its counts, and any
// warnings after them.
void ExpectQuestion(const testing_support::MessageBoxRecord& box, const CString& text, HWND owner)
{
    EXPECT_EQ(box.text.Left(text.GetLength()), text);
    const CString found = box.text.Mid(text.GetLength());
    EXPECT_EQ(found.Left(2), CString(u"\n\n")) << box.text.ToUtf8();
    EXPECT_NE(found.View().find(u" file(s) will be rewritten and "), std::u16string_view::npos)
        << box.text.ToUtf8();
    EXPECT_EQ(box.caption, CString(u"Are you Sure ?"));
    EXPECT_EQ(box.buttons, static_cast<UINT>(MB_YESNOCANCEL));
    EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONQUESTION));
    EXPECT_EQ(box.defaultButton, IDYES);
    EXPECT_EQ(box.owner, owner);
}

} // namespace

TEST(RenameFromDialog, OkThatCannotRunSaysWhyAndChangesNothing)
{
    Project project;
    RecentList recent;
    const std::string before = project.Tree();
    const CString chooseFolder = u"Choose the project's folder first (File > Select Path).";
    const CString typeNew = u"Type the new text.";
    const CString typeOld = u"Type the old text.";
    const CString same = u"The new text is the same as the old one.";
    struct Case
    {
        CString folder; // empty: none taken
        CString oldName, newName;
        CString message;
    };
    const Case cases[] = {
        // No folder taken comes first, whatever was typed.
        {u"", u"AlphaApp", u"Demo", chooseFolder},
        {u"", u"", u"", chooseFolder},
        {project.FolderPath(), u"AlphaApp", u"", typeNew},
        {project.FolderPath(), u"", u"", typeNew},
        // A drive root gives no name to replace.
        {u"C:\\", u"", u"Demo", typeOld},
        {project.FolderPath(), u"AlphaApp", u"AlphaApp", same},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.folder.ToUtf8() + ": " + c.oldName.ToUtf8() + " -> " + c.newName.ToUtf8());
        DialogAt dialog(c.folder, c.oldName, c.newName);
        MessageBoxHook boxes(IDYES);
        dialog.PressOk();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].caption, CString(AfxGetAppName()));
        EXPECT_EQ(boxes[0].buttons, static_cast<UINT>(MB_OK));
        EXPECT_EQ(boxes[0].icon, static_cast<UINT>(MB_ICONEXCLAMATION));
        EXPECT_EQ(boxes[0].owner, dialog.Window());
        // The texts reached the fields, and the dialog stays open.
        EXPECT_EQ(dialog.Dialog().m_strOldName, c.oldName);
        EXPECT_EQ(dialog.Dialog().m_strNewName, c.newName);
        EXPECT_TRUE(::IsWindowVisible(dialog.Window()));
    }
    EXPECT_EQ(project.Tree(), before);
    EXPECT_EQ(recent.Count(), 0);
}

TEST(RenameFromDialog, NoOrCancelChangesNothing)
{
    Project project;
    RecentList recent;
    const std::string before = project.Tree();
    const std::string content = ReadFileBytes(project.Folder() / "AlphaApp.cpp");
    struct Case
    {
        CString oldName, newName;
        int answer;
    };
    // Texts that differ only in case, and a new text of blanks alone, are asked about too.
    const Case cases[] = {{u"AlphaApp", u"Demo", IDNO},
                          {u"AlphaApp", u"Demo", IDCANCEL},
                          {u"alphaapp", u"AlphaApp", IDNO},
                          {u"AlphaApp", u"   ", IDCANCEL}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.newName.ToUtf8());
        DialogAt dialog(project.FolderPath(), c.oldName, c.newName);
        MessageBoxHook boxes(c.answer);
        dialog.PressOk();
        ASSERT_EQ(boxes.Count(), 1);
        ExpectQuestion(boxes[0],
                       u"Do you Confirm to Change\nthe Name of the Project: '" + c.oldName +
                           u"'\nwith the New Name: '" + c.newName + u"'\nin Directory: " +
                           project.FolderPath() + u" ?",
                       dialog.Window());
        EXPECT_EQ(boxes[0].pressed, c.answer);
    }
    EXPECT_EQ(project.Tree(), before);
    EXPECT_EQ(ReadFileBytes(project.Folder() / "AlphaApp.cpp"), content);
    EXPECT_EQ(recent.Count(), 0);
}

TEST(RenameFromDialog, YesRenamesWithTheDialogsOptionsAndShowsTheSummary)
{
    struct Case
    {
        const char* name;
        bool renameNames, ignoreCase, wholeMatch;
        const char* tree;    // the Work folder afterwards
        const char* content; // of the source file afterwards
        const char* recent;  // the recent entry, below Work: the folder as it is now
        const char* end;     // the summary after the folder's path
    };
    const Case cases[] = {
        {"defaults", true, true, false,
         "DemoApp/\nDemoApp/DemoApp.cpp\nDemoApp/DemoAppCore/\nDemoApp/DemoAppCore/core.h\n"
         "DemoApp/notes.md\n",
         "class DemoApp {};\r\nDemoapp\r\n", "DemoApp",
         "\nNew Name = Demo\nOld Name = Alpha\n\n2 file(s) rewritten and 3 name(s) changed.\nThe "
         "project makes no file references."},
        {"case observed", true, false, false,
         "DemoApp/\nDemoApp/DemoApp.cpp\nDemoApp/DemoAppCore/\nDemoApp/DemoAppCore/core.h\n"
         "DemoApp/notes.md\n",
         "class DemoApp {};\r\nalphaapp\r\n", "DemoApp",
         "\nNew Name = Demo\nOld Name = Alpha\n\n2 file(s) rewritten and 3 name(s) changed.\nThe "
         "project makes no file references."},
        {"names kept", false, true, false,
         "AlphaApp/\nAlphaApp/AlphaApp.cpp\nAlphaApp/AlphaAppCore/\nAlphaApp/AlphaAppCore/core.h\n"
         "AlphaApp/notes.md\n",
         "class DemoApp {};\r\nDemoapp\r\n", "AlphaApp",
         " (kept its name: names are not replaced)\nNew Name = Demo\nOld Name = Alpha\n\n2 "
         "file(s) rewritten and 0 name(s) changed.\nThe project makes no file references."},
        // Whole words only: AlphaApp holds Alpha only inside a word, so no text and no name
        // changes, and the file that holds it is left as it is, line ends and all.
        {"whole match", true, true, true,
         "AlphaApp/\nAlphaApp/AlphaApp.cpp\nAlphaApp/AlphaAppCore/\nAlphaApp/AlphaAppCore/core.h\n"
         "AlphaApp/notes.md\n",
         "class AlphaApp {};\nalphaapp\n", "AlphaApp",
         " (kept its name: it holds no \"Alpha\" to replace)\nNew Name = Demo\nOld Name = "
         "Alpha\n\n0 file(s) rewritten and 0 name(s) changed.\nThe project makes no file "
         "references."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Project project;
        RecentList recent;
        const CString workingFolder = WorkingFolder();
        DialogAt dialog(project.FolderPath(), u"Alpha", u"Demo");
        SetChecked(dialog.Window(), IDC_RENAME_NAMES, c.renameNames);
        SetChecked(dialog.Window(), IDC_CASE, c.ignoreCase);
        SetChecked(dialog.Window(), IDC_WHOLE, c.wholeMatch);
        MessageBoxHook boxes(IDOK);
        boxes.Then(IDYES);
        dialog.PressOk();

        ASSERT_EQ(boxes.Count(), 2);
        ExpectQuestion(boxes[0],
                       u"Do you Confirm to Change\nthe Name of the Project: 'Alpha'\nwith the New "
                       u"Name: 'Demo'\nin Directory: " +
                           project.FolderPath() + u" ?",
                       dialog.Window());
        // The summary: no caption given, so the application's name; OK alone, no icon. It
        // names the folder as it is now, then the texts, the counts and the check.
        EXPECT_EQ(boxes[1].text, u"Project Name Changed:\n" + ToCString(project.Work() / c.recent) +
                                     CString::FromUtf8(c.end));
        EXPECT_EQ(boxes[1].caption, CString(AfxGetAppName()));
        EXPECT_EQ(boxes[1].buttons, static_cast<UINT>(MB_OK));
        EXPECT_EQ(boxes[1].icon, 0u);
        EXPECT_EQ(boxes[1].owner, dialog.Window());

        EXPECT_EQ(project.Tree(), c.tree);
        const std::filesystem::path folder =
            project.Work() / (c.renameNames && !c.wholeMatch ? "DemoApp" : "AlphaApp");
        const std::filesystem::path source =
            folder / (c.renameNames && !c.wholeMatch ? "DemoApp.cpp" : "AlphaApp.cpp");
        EXPECT_EQ(ReadFileBytes(source), c.content);
        EXPECT_EQ(ReadFileBytes(folder / "notes.md"), "AlphaApp\n"); // not a listed type
        ASSERT_EQ(recent.Count(), 1);
        EXPECT_EQ(recent[0], ToCString(project.Work() / c.recent));

        // The dialog stays open on the folder as it is now, its name the old text; the new
        // text as typed; the working folder is back.
        EXPECT_TRUE(::IsWindowVisible(dialog.Window()));
        EXPECT_EQ(dialog.Dialog().m_strFolderPath, ToCString(project.Work() / c.recent));
        EXPECT_EQ(dialog.Dialog().m_strOldName, CString::FromUtf8(c.recent));
        EXPECT_EQ(ControlText(dialog.Window(), IDC_OLD_NAME), CString::FromUtf8(c.recent));
        EXPECT_EQ(ControlText(dialog.Window(), IDC_FOLDER), ToCString(project.Work()));
        EXPECT_EQ(ControlText(dialog.Window(), IDC_NEW_NAME), CString(u"Demo"));
        EXPECT_EQ(WorkingFolder(), workingFolder);
        EXPECT_EQ(FolderStack.GetSize(), 0);
    }
}

// "Whole word only" keeps the project consistent: an occurrence counts only when no letter,
// digit or underscore touches it, in contents and in names alike, so every line that names a
// file names it as it is called afterwards.
TEST(RenameFromDialog, WholeWordOnlyRenamesWholeWordsInContentsAndNames)
{
    TempFolder temp;
    const std::filesystem::path top = temp / "Alpha";
    WriteFileBytes(top / "Alpha.sln",
                   "\xEF\xBB\xBFProject(\"{8BC9}\") = \"Alpha\", \"Alpha\\Alpha.vcxproj\"\r\n");
    WriteFileBytes(
        top / "Alpha" / "Alpha.vcxproj",
        "\xEF\xBB\xBF<ResourceCompile Include=\"Alpha.rc\" />\r\n"
        "<ClCompile Include=\"AlphaApp.cpp\" />\r\n<Alpha_Tag>alpha-1 Alpha2</Alpha_Tag>\r\n");
    const std::u16string script =
        u"IDI_ALPHA ICON \"res\\\\Alpha.ico\"\r\nCAPTION \"About Alpha\"\r\n";
    std::string scriptBytes = "\xFF\xFE";
    std::string renamedScriptBytes = "\xFF\xFE";
    const std::u16string renamedScript =
        u"IDI_ALPHA ICON \"res\\\\Beta.ico\"\r\nCAPTION \"About Beta\"\r\n";
    for (const char16_t unit : script)
    {
        scriptBytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    }
    for (const char16_t unit : renamedScript)
    {
        renamedScriptBytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    }
    WriteFileBytes(top / "Alpha" / "Alpha.rc", scriptBytes);
    WriteFileBytes(top / "Alpha" / "res" / "Alpha.ico", "icon");
    WriteFileBytes(top / "Alpha" / "AlphaApp.cpp", "class CAlphaApp {};\r\n");
    WriteFileBytes(top / "Alpha" / "Alpha_1.txt", "");

    RecentList recent;
    DialogAt dialog(ToCString(top), u"Alpha", u"Beta");
    SetChecked(dialog.Window(), IDC_WHOLE, true);
    MessageBoxHook boxes(IDOK);
    boxes.Then(IDYES);
    dialog.PressOk();
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes[1].text, u"Project Name Changed:\n" + ToCString(temp / "Beta") +
                                 u"\nNew Name = Beta\nOld Name = Alpha\n\n3 file(s) rewritten "
                                 u"and 6 name(s) changed.\nAll 4 references resolve.");

    EXPECT_EQ(ListTree(temp.Path()),
              "Beta/\nBeta/Beta.sln\nBeta/Beta/\nBeta/Beta/AlphaApp.cpp\n"
              "Beta/Beta/Alpha_1.txt\nBeta/Beta/Beta.rc\nBeta/Beta/Beta.vcxproj\n"
              "Beta/Beta/res/\nBeta/Beta/res/Beta.ico\n");
    const std::filesystem::path renamed = temp / "Beta";
    EXPECT_EQ(ReadFileBytes(renamed / "Beta.sln"),
              "\xEF\xBB\xBFProject(\"{8BC9}\") = \"Beta\", \"Beta\\Beta.vcxproj\"\r\n");
    EXPECT_EQ(ReadFileBytes(renamed / "Beta" / "Beta.vcxproj"),
              "\xEF\xBB\xBF<ResourceCompile Include=\"Beta.rc\" />\r\n"
              "<ClCompile Include=\"AlphaApp.cpp\" />\r\n<Alpha_Tag>Beta-1 Alpha2</Alpha_Tag>\r\n");
    EXPECT_EQ(ReadFileBytes(renamed / "Beta" / "Beta.rc"), renamedScriptBytes);
    EXPECT_EQ(ReadFileBytes(renamed / "Beta" / "AlphaApp.cpp"), "class CAlphaApp {};\r\n");
}

TEST(RenameFromDialog, EngineMessagesAndRefusalsAppearInMessageBoxes)
{
    Project project;
    RecentList recent;
    {
        // A file held open without sharing cannot be read: the engine says so in the
        // framework's message box (application name, OK, modal to the run's window), the run
        // goes on, and its summary says what was not changed.
        const std::filesystem::path locked = project.Folder() / "AlphaApp.cpp";
        HANDLE holder = ::CreateFileW(locked.wstring().c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        DialogAt dialog(project.FolderPath(), u"AlphaApp", u"Demo");
        SetChecked(dialog.Window(), IDC_RENAME_NAMES, false);
        MessageBoxHook boxes(IDOK);
        boxes.Then(IDYES);
        dialog.PressOk();
        ::CloseHandle(holder);
        ASSERT_EQ(boxes.Count(), 3);
        EXPECT_EQ(boxes[1].text, CString(u"Can't open for reading\nAlphaApp.cpp"));
        EXPECT_EQ(boxes[1].caption, CString(AfxGetAppName()));
        EXPECT_EQ(boxes[1].buttons, static_cast<UINT>(MB_OK));
        // Modal to the run's progress window (gone by now), not to the dialog behind it.
        EXPECT_NE(boxes[1].owner, nullptr);
        EXPECT_NE(boxes[1].owner, dialog.Window());
        EXPECT_EQ(boxes[2].text,
                  u"Project Name Partly Changed:\n" + project.FolderPath() +
                      u" (kept its name: names are not replaced)\nNew Name = Demo\nOld Name = "
                      u"AlphaApp\n\nNot changed:\nAlphaApp.cpp: can't open for reading (in use by "
                      u"another program)\n\n1 "
                      u"file(s) rewritten and 0 name(s) changed.\nThe project makes no file "
                      u"references.\n1 file could not be read for the check.");
        EXPECT_EQ(boxes[2].icon, static_cast<UINT>(MB_ICONWARNING));
        EXPECT_EQ(ReadFileBytes(locked), "class AlphaApp {};\nalphaapp\n");
        EXPECT_EQ(ReadFileBytes(project.Folder() / "AlphaAppCore" / "core.h"), "Demo\r\n");
    }
    const std::string before = project.Tree();
    struct Refusal
    {
        CString folder;
        CString newName;
        CString message;
    };
    const CString missing = ToCString(project.Work() / "Missing");
    const Refusal refusals[] = {
        {project.FolderPath(), u"De:mo", CString(kBadNameCharactersMessage)},
        {project.FolderPath(), u"Sub\\Demo", CString(kBadNameCharactersMessage)},
        {missing, u"Demo", CString(kCannotOpenFolderMessage) + missing},
    };
    for (const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.newName.ToUtf8());
        DialogAt dialog(r.folder, u"AlphaApp", r.newName);
        MessageBoxHook boxes(IDYES);
        dialog.PressOk();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes[0].text, r.message);
        EXPECT_EQ(boxes[0].caption, CString(AfxGetAppName()));
        EXPECT_EQ(boxes[0].buttons, static_cast<UINT>(MB_OK));
        EXPECT_EQ(boxes[0].icon, static_cast<UINT>(MB_ICONEXCLAMATION));
        EXPECT_EQ(boxes[0].owner, dialog.Window());
    }
    EXPECT_EQ(project.Tree(), before);
    EXPECT_EQ(recent.Count(), 1); // only the run above
}

// The window follows the project: after a run it is on the folder as it is now, so a second run
// starts there.
TEST(RenameFromDialog, OkAgainAfterARunStartsWhereTheProjectIs)
{
    Project project;
    RecentList recent;
    DialogAt dialog(project.FolderPath(), u"AlphaApp", u"Demo");
    {
        MessageBoxHook boxes(IDOK);
        boxes.Then(IDYES);
        dialog.PressOk();
        ASSERT_EQ(boxes.Count(), 2);
    }
    ASSERT_TRUE(std::filesystem::exists(project.Work() / "Demo"));
    const CString renamed = ToCString(project.Work() / "Demo");
    EXPECT_EQ(dialog.Dialog().m_strFolderPath, renamed);
    // The folder's name is the old text now; a new text runs on the renamed project.
    SetControlText(dialog.Window(), IDC_NEW_NAME, u"Omega");
    MessageBoxHook boxes(IDOK);
    boxes.Then(IDYES);
    dialog.PressOk();
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes[0].text, u"Do you Confirm to Change\nthe Name of the Project: 'Demo'\nwith "
                             u"the New Name: 'Omega'\nin Directory: " +
                                 renamed +
                                 u" ?\n\n2 file(s) will be rewritten and 3 name(s) will change.");
    const CString start = u"Project Name Changed:\n" + ToCString(project.Work() / "Omega") + u"\n";
    EXPECT_EQ(boxes[1].text.Left(start.GetLength()), start);
    EXPECT_EQ(ReadFileBytes(project.Work() / "Omega" / "Omega.cpp"),
              "class Omega {};\r\nOmega\r\n");
    EXPECT_EQ(recent.Entries(),
              (std::vector<CString>{ToCString(project.Work() / "Omega"), renamed}));
}

// A run in which something failed ends with the partly-changed summary: what was not changed,
// relative to the chosen folder, and why, with the warning icon. Names that could not be given
// show no box of their own during the run.
class PartlyChanged : public testing::Test
{
protected:
    static constexpr const char16_t* kTaken = u"a file or folder of that name already exists";
    static constexpr const char16_t* kDenied = u"access denied";
    static constexpr const char16_t* kNoNames = u"names are not replaced";

    struct Run
    {
        std::vector<testing_support::MessageBoxRecord> boxes;
        CString recent;
    };

    // OK on the project, answered Yes; every box after the question is answered OK.
    Run RenameTo(const CString& newName, bool renameNames = true)
    {
        RecentList recent;
        DialogAt dialog(project.FolderPath(), u"AlphaApp", newName);
        SetChecked(dialog.Window(), IDC_RENAME_NAMES, renameNames);
        MessageBoxHook boxes(IDOK);
        boxes.Then(IDYES);
        dialog.PressOk();
        for (const auto& box : boxes.Boxes())
        {
            // The run's own messages come while its progress window, owned by the dialog, is up.
            if (box.icon == MB_ICONQUESTION || box.text.Left(7) == u"Project")
            {
                EXPECT_EQ(box.owner, dialog.Window());
            }
            else
            {
                EXPECT_NE(box.owner, nullptr); // the progress window, gone by now
                EXPECT_NE(box.owner, dialog.Window());
            }
            EXPECT_EQ(box.caption, box.icon == MB_ICONQUESTION ? CString(u"Are you Sure ?")
                                                               : CString(AfxGetAppName()));
        }
        return {boxes.Boxes(), recent.Count() ? recent[0] : CString()};
    }

    // The summary up to the end of its list of what was not changed; `folder`: the line that
    // names the folder as it is now.
    CString Summary(const CString& folder, const CString& notChanged) const
    {
        return u"Project Name Partly Changed:\n" + folder +
               u"\nNew Name = Demo\nOld Name = AlphaApp\n\nNot changed:\n" + notChanged;
    }
    // The folder's line when it kept its name.
    CString Kept(const CString& reason) const
    {
        return project.FolderPath() + u" (kept its name: " + reason + u")";
    }

    // The counts and the check follow the list.
    static void ExpectWarning(const testing_support::MessageBoxRecord& box, const CString& text)
    {
        EXPECT_EQ(box.text.Left(text.GetLength() + 2), text + u"\n\n") << box.text.ToUtf8();
        EXPECT_EQ(box.buttons, static_cast<UINT>(MB_OK));
        EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONWARNING));
    }

    Project project;
};

TEST_F(PartlyChanged, TheFoldersNewNameIsTaken)
{
    std::filesystem::create_directories(project.Work() / "Demo");
    const Run run = RenameTo(u"Demo");
    ASSERT_EQ(run.boxes.size(), 2u);
    ExpectWarning(run.boxes[1],
                  Summary(Kept(kTaken), project.FolderPath() + u" -> Demo: " + kTaken));
    // Everything inside changed; the folder kept its name, and the recent entry says so.
    EXPECT_EQ(project.Tree(), "AlphaApp/\nAlphaApp/Demo.cpp\nAlphaApp/DemoCore/\n"
                              "AlphaApp/DemoCore/core.h\nAlphaApp/notes.md\nDemo/\n");
    EXPECT_EQ(run.recent, project.FolderPath());
}

TEST_F(PartlyChanged, TheParentFolderCannotBeWritten)
{
    const testing_support::ReadOnlyFolder readOnly(project.Work());
    if (!readOnly.Ready())
    {
        GTEST_SKIP() << "no folder can be made read-only here";
    }
    const Run run = RenameTo(u"Demo");
    ASSERT_EQ(run.boxes.size(), 2u);
    ExpectWarning(run.boxes[1],
                  Summary(Kept(kDenied), project.FolderPath() + u" -> Demo: " + kDenied));
    EXPECT_EQ(project.Tree(), "AlphaApp/\nAlphaApp/Demo.cpp\nAlphaApp/DemoCore/\n"
                              "AlphaApp/DemoCore/core.h\nAlphaApp/notes.md\n");
}

TEST_F(PartlyChanged, AFileCannotBeReadInASubfolder)
{
    const testing_support::UnreadableFile locked(project.Folder() / "AlphaAppCore" / "Locked.h");
    ASSERT_TRUE(locked.Ready());
    const Run run = RenameTo(u"Demo", false);
    ASSERT_EQ(run.boxes.size(), 3u);
    // The message names the file from the chosen folder, as the summary does.
    EXPECT_EQ(run.boxes[1].text, CString(u"Can't open for reading\nAlphaAppCore\\Locked.h"));
    EXPECT_EQ(run.boxes[1].buttons, static_cast<UINT>(MB_OK));
    ExpectWarning(run.boxes[2],
                  Summary(Kept(kNoNames),
                          u"AlphaAppCore\\Locked.h: can't open for reading (in use by "
                          u"another program)"));

    EXPECT_EQ(ReadFileBytes(project.Folder() / "AlphaAppCore" / "core.h"), "Demo\r\n");
}

TEST_F(PartlyChanged, TheChosenFolderCannotBeWrittenAndTheMessageNamesTheFile)
{
    const testing_support::ReadOnlyFolder readOnly(project.Folder());
    if (!readOnly.Ready())
    {
        GTEST_SKIP() << "no folder can be made read-only here";
    }
    const Run run = RenameTo(u"Demo", false);
    ASSERT_EQ(run.boxes.size(), 3u);
    // The temporary file could not be made: the message says for which file.
    EXPECT_EQ(run.boxes[1].text,
              CString(u"Can't open for writing\nuText.tmp\n(to rewrite AlphaApp.cpp)"));
    ExpectWarning(run.boxes[2],
                  Summary(Kept(kNoNames), u"AlphaApp.cpp: can't open for writing (access denied)"));
    EXPECT_EQ(ReadFileBytes(project.Folder() / "AlphaApp.cpp"), "class AlphaApp {};\nalphaapp\n");
    EXPECT_EQ(ReadFileBytes(project.Folder() / "AlphaAppCore" / "core.h"), "Demo\r\n");
}

TEST_F(PartlyChanged, TheDiskIsFull)
{
    // The project on a small disk of its own, filled: the files' new contents find no room.
    const testing_support::SmallDisk disk(project.Work(), 256 * 1024);
    if (!disk.Ready())
    {
        GTEST_SKIP() << disk.WhyNot();
    }
    WriteFileBytes(project.Folder() / "AlphaApp.cpp", "class AlphaApp {};\nalphaapp\n");
    WriteFileBytes(project.Folder() / "AlphaAppCore" / "core.h", "AlphaApp\n");
    ASSERT_TRUE(disk.Fill());
    // First with the names kept, then with them changed: the names change all the same, and the
    // list names each file as it is after the run.
    struct Round
    {
        bool renameNames;
        const char* top;
        const char* file;
        const char* core;
    };
    for (const Round& round : {Round{false, "AlphaApp", "AlphaApp.cpp", "AlphaAppCore"},
                               Round{true, "Demo", "Demo.cpp", "DemoCore"}})
    {
        SCOPED_TRACE(round.top);
        const Run run = RenameTo(u"Demo", round.renameNames);
        ASSERT_FALSE(run.boxes.empty());
        const CString summary = run.boxes.back().text;
        EXPECT_EQ(summary.Left(29), CString(u"Project Name Partly Changed:\n")) << summary.ToUtf8();
        const std::string file = round.file;
        const std::string core = round.core;
        for (const std::string& line : {"\n" + file + ": can't write (the disk is full)\n",
                                        "\n" + core + "\\core.h: can't write (the disk is full)\n"})
        {
            EXPECT_NE(summary.View().find(CString::FromUtf8(line).View()),
                      std::u16string_view::npos)
                << summary.ToUtf8();
        }
        // Nothing lost, no temporary file left.
        const std::filesystem::path top = project.Work() / round.top;
        EXPECT_EQ(ReadFileBytes(top / file), "class AlphaApp {};\nalphaapp\n");
        EXPECT_EQ(ReadFileBytes(top / core / "core.h"), "AlphaApp\n");
        const std::string folder = std::string(round.top) + "/";
        EXPECT_EQ(project.Tree(), folder + "\n" + folder + file + "\n" + folder + core + "/\n" +
                                      folder + core + "/core.h\nfill\n");
    }
}

TEST_F(PartlyChanged, AFolderTooDeepToEnterIsListedWithTheReason)
{
    // Its full path is longer than a working folder may be: the walk cannot enter it, whoever
    // runs it.
    const std::wstring name(250, L'd');
    const std::wstring deep = L"\\\\?\\" + (project.Folder() / name).wstring();
    ASSERT_TRUE(std::filesystem::create_directory(deep));
    const Run run = RenameTo(u"Demo", false);
    ASSERT_EQ(run.boxes.size(), 2u);
    ExpectWarning(run.boxes[1],
                  Summary(Kept(kNoNames), CString(name.c_str()) +
                                              u": the folder could not be entered (the path is "
                                              u"too long)"));
    EXPECT_EQ(ReadFileBytes(project.Folder() / "AlphaApp.cpp"), "class Demo {};\r\nDemo\r\n");
    std::filesystem::remove(deep);
}

TEST_F(PartlyChanged, AFileAnotherProgramHoldsIsInUse)
{
    // Held without sharing by another process, as an editor or a compiler may; its folder keeps
    // its name, so the lines below name it the same whether the project's folder moves or not.
    const std::filesystem::path held = project.Folder() / "include" / "AlphaAppHeld.h";
    WriteFileBytes(held, "AlphaApp\r\n");
    auto holder = std::make_unique<testing_support::FileHolder>(
        BuiltProgram(QUORVEL_LOCK_HOLDER_EXE), held, L"share-none");
    ASSERT_TRUE(holder->Ready());
    const Run run = RenameTo(u"Demo");
    holder.reset();
    ASSERT_EQ(run.boxes.size(), 3u);
    EXPECT_EQ(run.boxes[1].text, CString(u"Can't open for reading\ninclude\\AlphaAppHeld.h"));
    const CString text = run.boxes[2].text;
    EXPECT_EQ(text.Left(29), CString(u"Project Name Partly Changed:\n")) << text.ToUtf8();
    for (const CString& line :
         {CString(u"\ninclude\\AlphaAppHeld.h: can't open for reading (in use by another "
                  u"program)\n"),
          CString(u"\ninclude\\AlphaAppHeld.h -> DemoHeld.h: in use by another program\n")})
    {
        EXPECT_NE(text.Find(line), -1) << line.ToUtf8() << "\nin:\n" << text.ToUtf8();
    }
    EXPECT_EQ(run.boxes[2].icon, static_cast<UINT>(MB_ICONWARNING));
    // Untouched, in the project's folder as it is now.
    const std::filesystem::path now = project.Work() / "Demo";
    EXPECT_EQ(ReadFileBytes((std::filesystem::exists(now) ? now : project.Folder()) / "include" /
                            "AlphaAppHeld.h"),
              "AlphaApp\r\n");
}

TEST_F(PartlyChanged, ManyFailuresListTenThenHowManyMore)
{
    // Twelve files whose new names are taken.
    for (char letter = 'a'; letter < 'a' + 12; ++letter)
    {
        WriteFileBytes(project.Folder() / (std::string("AlphaApp") + letter + ".txt"), "x\n");
        WriteFileBytes(project.Folder() / (std::string("Demo") + letter + ".txt"), "taken\n");
    }
    const Run run = RenameTo(u"Demo");
    ASSERT_EQ(run.boxes.size(), 2u);
    const CString text = run.boxes[1].text;
    EXPECT_EQ(run.boxes[1].icon, static_cast<UINT>(MB_ICONWARNING));
    const CString start = Summary(ToCString(project.Work() / "Demo"), u"");
    ASSERT_EQ(text.Left(start.GetLength()), start) << text.ToUtf8();
    const int end = text.Find(u"\n\n", start.GetLength());
    ASSERT_NE(end, -1);
    int lines = 0;
    for (int i = start.GetLength(); i < end; ++i)
    {
        lines += text[i] == u'\n' ? 1 : 0;
    }
    EXPECT_EQ(lines, 10); // ten failures, then the count of the rest
    EXPECT_EQ(text.Mid(end - 11, 11), CString(u"\nand 2 more")) << text.ToUtf8();
}
