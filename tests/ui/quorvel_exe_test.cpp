// Quorvel.exe itself, in two real runs driven from outside as a user would drive it: choose the
// project in its folder chooser, type the new name, press OK, answer its boxes, leave through
// File > Exit; then start it again and find the recorded folder in its list (the chooser opens
// there, and the File menu's first entry opens it). Between the runs the list lives only in the
// test prefix's registry.
#include "res/resource.h"
#include "tests/support/journal_home.h"
#include "tests/support/message_box_hook.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/program_driver.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

using program_driver::Answers;
using program_driver::EntriesNaming;
using program_driver::FocusOf;
using program_driver::IsProgressWindow;
using program_driver::LargeProject;
using program_driver::OpenOn;
using program_driver::Press;
using program_driver::Program;
using program_driver::ProgramPath;
using program_driver::ReadRecent;
using program_driver::RecentListBackup;
using program_driver::WaitFor;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::ToCString;
using testing_support::WriteFileBytes;

TEST(QuorvelExe, ARunsRecentFolderIsReadBackByTheNextRun)
{
    RecentListBackup backup;
    // The program inherits it: its journals stay out of the prefix's own.
    testing_support::JournalHomeScope journals;
    TempFolder temp;
    const std::filesystem::path work = temp / "Work";
    WriteFileBytes(work / "AlphaApp" / "AlphaApp.cpp", "// AlphaApp\n");
    std::filesystem::create_directories(work / "AlphaApp" / "Inner");
    const CString project = ToCString(work / "AlphaApp");
    const CString renamed = ToCString(work / "DemoApp");

    {
        SCOPED_TRACE("first run");
        Program program;
        ASSERT_TRUE(program.Started()) << ProgramPath().ToUtf8();

        // The chooser opens at start, before the dialog shows; the list is empty.
        HWND chooser = program.WaitForChooser();
        ASSERT_NE(chooser, nullptr);
        testing_support::ChooseFolder(chooser, project);
        HWND dialog = program.WaitForMainDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Program::Text(dialog), CString(u"Quorvel"));
        EXPECT_EQ(Program::ControlText(dialog, IDC_OLD_NAME), CString(u"AlphaApp"));
        EXPECT_EQ(Program::ControlText(dialog, IDC_FOLDER), ToCString(work));
        // The first of the sorted extensions.
        EXPECT_EQ(Program::ControlText(dialog, IDC_EXTENSIONS), CString(u"c"));
        // The folder taken, the user types the new text at once.
        EXPECT_TRUE(WaitFor([&] { return FocusOf(dialog) == ::GetDlgItem(dialog, IDC_NEW_NAME); }));

        ::SendMessageW(::GetDlgItem(dialog, IDC_NEW_NAME), WM_SETTEXT, 0,
                       reinterpret_cast<LPARAM>(L"DemoApp"));
        Press(dialog, IDOK);
        HWND question = program.WaitForMessageBox(u"Are you Sure ?");
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(Program::ControlText(question, 0xFFFF),
                  u"Do you Confirm to Change\nthe Name of the Project: 'AlphaApp'\nwith the New "
                  u"Name: 'DemoApp'\nin Directory: " +
                      project + u" ?\n\n1 file(s) will be rewritten and 2 name(s) will change.");
        EXPECT_EQ(::GetWindow(question, GW_OWNER), dialog);
        ::PostMessageW(question, WM_COMMAND, IDYES, 0);

        // The summary's caption is the program's name, taken from its file name.
        HWND summary = program.WaitForMessageBox(u"Quorvel");
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(Program::ControlText(summary, 0xFFFF),
                  u"Project Name Changed:\n" + renamed +
                      u"\nNew Name = DemoApp\nOld Name = AlphaApp\n\n1 file(s) rewritten and 2 "
                      u"name(s) changed.\nThe project makes no file references.");
        EXPECT_EQ(::GetWindow(summary, GW_OWNER), dialog);
        ::PostMessageW(summary, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitFor([&] { return ::IsWindowEnabled(dialog) != FALSE; }));
        EXPECT_EQ(ReadFileBytes(work / "DemoApp" / "DemoApp.cpp"), "// DemoApp\r\n");

        // Nothing is written before the exit step.
        EXPECT_EQ(ReadRecent(L"File1"), std::nullopt);
        ::PostMessageW(dialog, WM_COMMAND, ID_APP_EXIT, 0);
        ASSERT_TRUE(program.WaitForExit());
    }
    EXPECT_EQ(ReadRecent(L"File1"), renamed);
    EXPECT_EQ(ReadRecent(L"File2"), std::nullopt);

    {
        SCOPED_TRACE("second run");
        // Arguments change nothing.
        Program program(u"C:\\Elsewhere /open extra");
        ASSERT_TRUE(program.Started());
        // The chooser opens in the recorded folder: the bare name of its subfolder chooses it.
        HWND chooser = program.WaitForChooser();
        ASSERT_NE(chooser, nullptr);
        testing_support::ChooseFolder(chooser, u"Inner");
        HWND dialog = program.WaitForMainDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Program::ControlText(dialog, IDC_OLD_NAME), CString(u"Inner"));
        EXPECT_EQ(Program::ControlText(dialog, IDC_FOLDER), renamed);

        // File > the first recent entry: the dialog takes the recorded folder, shows its parent
        // and puts the focus in the new text.
        HWND caseBox = ::GetDlgItem(dialog, IDC_CASE);
        ::PostMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(caseBox), TRUE);
        ASSERT_TRUE(WaitFor([&] { return FocusOf(dialog) == caseBox; }));
        ::PostMessageW(dialog, WM_COMMAND, ID_FILE_MRU_FILE1, 0);
        EXPECT_TRUE(WaitFor(
            [&] { return Program::ControlText(dialog, IDC_OLD_NAME) == CString(u"DemoApp"); }));
        EXPECT_EQ(Program::ControlText(dialog, IDC_FOLDER), ToCString(work));
        EXPECT_TRUE(WaitFor([&] { return FocusOf(dialog) == ::GetDlgItem(dialog, IDC_NEW_NAME); }));
        Press(dialog, IDCANCEL);
        ASSERT_TRUE(program.WaitForExit());
    }
    // Cancel saves the list too, unchanged by opening an entry.
    EXPECT_EQ(ReadRecent(L"File1"), renamed);
    EXPECT_EQ(ReadRecent(L"File2"), std::nullopt);
}

namespace
{

// The names of the DLLs that a 32-bit executable imports, read from its file.
std::vector<std::string> ImportedDlls(const std::string& image, WORD* machine)
{
    std::vector<std::string> names;
    auto at = [&](size_t offset, size_t size) {
        return offset + size <= image.size() ? image.data() + offset : nullptr;
    };
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS32 nt;
    if (!at(0, sizeof(dos)))
    {
        return names;
    }
    std::memcpy(&dos, image.data(), sizeof(dos));
    const char* ntBytes = at(static_cast<size_t>(dos.e_lfanew), sizeof(nt));
    if (!ntBytes)
    {
        return names;
    }
    std::memcpy(&nt, ntBytes, sizeof(nt));
    *machine = nt.FileHeader.Machine;
    const size_t sections = static_cast<size_t>(dos.e_lfanew) +
                            offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                            nt.FileHeader.SizeOfOptionalHeader;
    // A relative address in the loaded image -> its offset in the file.
    auto fileOffset = [&](DWORD rva) -> size_t {
        for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i)
        {
            IMAGE_SECTION_HEADER section;
            const char* bytes = at(sections + i * sizeof(section), sizeof(section));
            if (!bytes)
            {
                break;
            }
            std::memcpy(&section, bytes, sizeof(section));
            if (rva >= section.VirtualAddress &&
                rva < section.VirtualAddress +
                          std::max(section.Misc.VirtualSize, section.SizeOfRawData))
            {
                return rva - section.VirtualAddress + section.PointerToRawData;
            }
        }
        return image.size();
    };
    const DWORD imports =
        nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (size_t offset = fileOffset(imports);; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR))
    {
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        const char* bytes = at(offset, sizeof(descriptor));
        if (!bytes)
        {
            break;
        }
        std::memcpy(&descriptor, bytes, sizeof(descriptor));
        if (descriptor.Name == 0)
        {
            break;
        }
        const size_t name = fileOffset(descriptor.Name);
        if (name >= image.size())
        {
            break;
        }
        std::string text(image.data() + name, strnlen(image.data() + name, image.size() - name));
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        names.push_back(text);
    }
    return names;
}

// A resource of the module, in Russian (Russia) like every resource of the program.
std::string ResourceBytes(HMODULE module, LPCWSTR type, LPCWSTR name)
{
    HRSRC found =
        ::FindResourceExW(module, type, name, MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA));
    if (!found)
    {
        return {};
    }
    HGLOBAL loaded = ::LoadResource(module, found);
    const char* data = static_cast<const char*>(::LockResource(loaded));
    return data ? std::string(data, ::SizeofResource(module, found)) : std::string();
}

} // namespace

TEST(QuorvelExe, IsOneThirtyTwoBitProgramWithItsVersionBlockAndManifestAndOnlySystemDlls)
{
    const std::string image = ReadFileBytes(testing_support::ToPath(ProgramPath()));
    ASSERT_FALSE(image.empty());
    WORD machine = 0;
    const std::vector<std::string> dlls = ImportedDlls(image, &machine);
    EXPECT_EQ(machine, IMAGE_FILE_MACHINE_I386);
    ASSERT_FALSE(dlls.empty());
    const std::vector<std::string> system = {"advapi32.dll", "comctl32.dll", "gdi32.dll",
                                             "kernel32.dll", "msvcrt.dll",   "ole32.dll",
                                             "oleaut32.dll", "shell32.dll",  "user32.dll"};
    for (const std::string& dll : dlls)
    {
        EXPECT_NE(std::find(system.begin(), system.end(), dll), system.end()) << dll;
    }

    HMODULE module = ::LoadLibraryExW(ProgramPath().Wide(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    // The version block's fixed part: file and product version 1.0.0.1, an application.
    const std::string version = ResourceBytes(module, RT_VERSION, MAKEINTRESOURCEW(1));
    const DWORD signature = 0xFEEF04BD;
    const size_t fixed = version.find(std::string(reinterpret_cast<const char*>(&signature), 4));
    ASSERT_NE(fixed, std::string::npos);
    ASSERT_LE(fixed + sizeof(VS_FIXEDFILEINFO), version.size());
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, version.data() + fixed, sizeof(info));
    EXPECT_EQ(info.dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(info.dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(info.dwFileType, static_cast<DWORD>(VFT_APP));
    const std::u16string original = u"Quorvel.exe";
    EXPECT_NE(version.find(
                  std::string(reinterpret_cast<const char*>(original.data()), original.size() * 2)),
              std::string::npos);
    // The process manifest selects version 6 of the common controls.
    const std::string manifest = ResourceBytes(module, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(manifest.find("asInvoker"), std::string::npos);
    ::FreeLibrary(module);
}

TEST(QuorvelExe, DuringALongRunTheWindowAnswersAndShowsItsProgress)
{
    RecentListBackup backup;
    TempFolder temp;
    const std::filesystem::path project = LargeProject(temp / "Work", 20, 150);
    Program program;
    ASSERT_TRUE(program.Started());
    HWND dialog = OpenOn(program, ToCString(project), L"Shop");
    ASSERT_NE(dialog, nullptr);
    Press(dialog, IDOK);

    // Until the question, and then until the summary, the dialog is asked again and again and
    // answers each time within a second; the run's window shows with its Cancel.
    int asked = 0;
    int unanswered = 0;
    HWND progress = nullptr;
    CString counts;
    CString cancel;
    auto askUntil = [&](const CString& caption) {
        HWND box = nullptr;
        WaitFor(
            [&] {
                ++asked;
                unanswered += Answers(dialog) ? 0 : 1;
                if (HWND found = program.FindWindow(IsProgressWindow))
                {
                    // The window may be still filling in or already closing when found: only a
                    // reading of a set-up window that is still there afterwards counts.
                    const CString foundCounts = Program::ControlText(found, IDC_PROGRESS_COUNTS);
                    const CString foundCancel = Program::ControlText(found, IDCANCEL);
                    if (::IsWindow(found) && !foundCounts.IsEmpty())
                    {
                        progress = found;
                        counts = foundCounts;
                        cancel = foundCancel;
                    }
                }
                box = program.FindWindow([&](HWND window) {
                    return testing_support::IsMessageBoxWindow(window) &&
                           Program::Text(window) == caption;
                });
                return box != nullptr;
            },
            std::chrono::seconds(240));
        return box;
    };
    HWND question = askUntil(u"Are you Sure ?");
    ASSERT_NE(question, nullptr);
    EXPECT_NE(Program::ControlText(question, 0xFFFF)
                  .View()
                  .find(u"3000 file(s) will be rewritten and 3021 name(s) will change."),
              std::u16string_view::npos)
        << Program::ControlText(question, 0xFFFF).ToUtf8();
    ::PostMessageW(question, WM_COMMAND, IDYES, 0);
    progress = nullptr;
    HWND summary = askUntil(u"Quorvel");
    ASSERT_NE(summary, nullptr);
    EXPECT_GT(asked, 2);
    EXPECT_EQ(unanswered, 0);
    ASSERT_NE(progress, nullptr) << "the run's window never showed";
    EXPECT_EQ(cancel, CString(u"Cancel"));
    EXPECT_EQ(counts.Left(12), CString(u"Files seen: ")) << counts.ToUtf8();
    EXPECT_EQ(Program::ControlText(summary, 0xFFFF).Left(22), CString(u"Project Name Changed:\n"));
    ::PostMessageW(summary, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return ::IsWindowEnabled(dialog) != FALSE; }));
    EXPECT_EQ(EntriesNaming(temp / "Work", "Big"), std::vector<std::string>{});
    ::PostMessageW(dialog, WM_COMMAND, ID_APP_EXIT, 0);
    EXPECT_TRUE(program.WaitForExit());
}

TEST(QuorvelExe, CancelStopsTheRunAtTheNextFileAndTheSameRunAgainFinishesIt)
{
    RecentListBackup backup;
    TempFolder temp;
    const std::filesystem::path project = LargeProject(temp / "Work", 12, 40);
    // A file held open in every folder: wherever the walk begins, it soon stops at one and waits
    // for its message to be answered; Cancel is pressed meanwhile.
    std::vector<HANDLE> held;
    for (int f = 0; f < 12; ++f)
    {
        const std::filesystem::path locked = project / ("BigPart" + std::to_string(f)) / "Big7.cpp";
        held.push_back(::CreateFileW(locked.wstring().c_str(), GENERIC_READ, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_NE(held.back(), INVALID_HANDLE_VALUE);
    }
    Program program;
    ASSERT_TRUE(program.Started());
    HWND dialog = OpenOn(program, ToCString(project), L"Shop");
    ASSERT_NE(dialog, nullptr);
    Press(dialog, IDOK);
    HWND question = program.WaitForMessageBox(u"Are you Sure ?");
    ASSERT_NE(question, nullptr);
    ::PostMessageW(question, WM_COMMAND, IDYES, 0);

    HWND message = program.WaitForMessageBox(u"Quorvel");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(Program::ControlText(message, 0xFFFF).Left(23), CString(u"Can't open for reading\n"));
    HWND progress = program.FindWindow(IsProgressWindow);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(::GetWindow(progress, GW_OWNER), dialog);
    EXPECT_TRUE(Answers(dialog));
    ::PostMessageW(progress, WM_COMMAND, IDCANCEL, 0);
    ::PostMessageW(message, WM_COMMAND, IDOK, 0);

    // The summary says the run was stopped.
    HWND stopped = program.WaitForWindow([&](HWND window) {
        return testing_support::IsMessageBoxWindow(window) &&
               Program::ControlText(window, 0xFFFF).Left(27) == u"Project Name Change Stopped";
    });
    ASSERT_NE(stopped, nullptr);
    EXPECT_NE(Program::ControlText(stopped, 0xFFFF).View().find(u"run it again to finish"),
              std::u16string_view::npos);
    ::PostMessageW(stopped, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return ::IsWindowEnabled(dialog) != FALSE; }));
    EXPECT_EQ(program.FindWindow(IsProgressWindow), nullptr);

    // No temporary file is left; the chosen folder and the folders not reached keep their names.
    const std::vector<std::string> left = EntriesNaming(temp / "Work", "Big");
    for (const std::string& path : left)
    {
        EXPECT_EQ(path.find("uText"), std::string::npos) << path;
    }
    EXPECT_TRUE(std::filesystem::exists(project));
    EXPECT_GT(left.size(), 40u) << "the run went on after Cancel";

    // The same run again, the files free, finishes the job.
    for (HANDLE handle : held)
    {
        ::CloseHandle(handle);
    }
    Press(dialog, IDOK);
    question = program.WaitForMessageBox(u"Are you Sure ?");
    ASSERT_NE(question, nullptr);
    ::PostMessageW(question, WM_COMMAND, IDYES, 0);
    HWND summary = program.WaitForWindow([&](HWND window) {
        return testing_support::IsMessageBoxWindow(window) &&
               Program::ControlText(window, 0xFFFF).Left(21) == u"Project Name Changed:";
    });
    ASSERT_NE(summary, nullptr);
    ::PostMessageW(summary, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return ::IsWindowEnabled(dialog) != FALSE; }));
    EXPECT_EQ(EntriesNaming(temp / "Work", "Big"), std::vector<std::string>{});
    EXPECT_EQ(ReadFileBytes(temp / "Work" / "Shop" / "ShopPart3" / "Shop7.cpp"),
              "// Shop part\r\n#include \"Shop.h\"\r\nint Shop7 = 1;\r\n");
    ::PostMessageW(dialog, WM_COMMAND, ID_APP_EXIT, 0);
    EXPECT_TRUE(program.WaitForExit());
}

TEST(QuorvelExe, KeepEachOccurrencesCaseIsRememberedBetweenStarts)
{
    RecentListBackup backup;
    const CString key = u"Software\\Quorvel Dialog Demo\\Quorvel\\Settings";
    auto stored = [&]() -> CString {
        wchar_t buffer[16] = {};
        DWORD size = sizeof(buffer);
        if (::RegGetValueW(HKEY_CURRENT_USER, key.Wide(), L"KeepCase", RRF_RT_REG_SZ, nullptr,
                           buffer, &size) != ERROR_SUCCESS)
        {
            return u"none";
        }
        return CString(buffer);
    };
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key.Wide(), L"KeepCase");
    TempFolder temp;
    std::filesystem::create_directories(temp / "Demo");
    // Each start reads the choice; the menu item toggles and stores it at once.
    for (const CString& expected : {CString(u"1"), CString(u"0")})
    {
        Program program;
        ASSERT_TRUE(program.Started());
        HWND dialog = OpenOn(program, ToCString(temp / "Demo"), L"Shop");
        ASSERT_NE(dialog, nullptr);
        ::PostMessageW(dialog, WM_COMMAND, ID_FILE_KEEPCASE, 0);
        EXPECT_TRUE(WaitFor([&] { return stored() == expected; })) << stored().ToUtf8();
        ::PostMessageW(dialog, WM_COMMAND, ID_APP_EXIT, 0);
        ASSERT_TRUE(program.WaitForExit());
    }
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key.Wide(), L"KeepCase");
}
