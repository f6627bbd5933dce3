// The framework's entry routine in a real process: start-up order, the exit step's saving of the
// recent-file list, and the exit code.
#include "framework_fixture.h"
#include "strings/cstring.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using testing_support::ReadRegistryString;

const CString kAppKey = u"Software\\Quorvel Framework Tests\\framework_entry_app";

CString EntryAppPath()
{
    std::vector<wchar_t> buffer(32768);
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    CString path(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<int>(length));
    return path.Left(path.ReverseFind(u'\\') + 1) + u"framework_entry_app.exe";
}

// Runs the entry app with `arguments` and returns its exit code (-1000 when it did not start).
long RunEntryApp(const CString& arguments)
{
    const CString exe = EntryAppPath();
    CString commandLine = CString(u"\"") + exe + u"\" " + arguments;
    std::vector<wchar_t> writable(commandLine.Wide(),
                                  commandLine.Wide() + commandLine.GetLength() + 1);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(exe.Wide(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
    {
        return -1000;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

TEST(WinMain, RunsTheApplicationAndReturnsTheExitStepsCode)
{
    struct Case
    {
        const char16_t* mode;
        long exitCode;
    };
    const Case cases[] = {
        {u"stop", 100}, // InitInstance FALSE: no message loop, ExitInstance's code
        {u"loop", 105}, // the message loop ran until WM_QUIT(5)
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(CString(c.mode).ToUtf8());
        testing_support::DeleteRegistryTree(kAppKey);
        const CString folder = CString(u"C:\\Work\\") + c.mode + u" \u00e9";
        EXPECT_EQ(RunEntryApp(CString(c.mode) + u" " + folder), c.exitCode);
        EXPECT_EQ(ReadRegistryString(kAppKey + u"\\Entry", u"Steps"),
                  CString(u"InitApplication InitInstance ExitInstance"));
        EXPECT_EQ(ReadRegistryString(kAppKey + u"\\Entry", u"LinkClass"), CString(u"yes"));
        // Saved by the exit step, under the application's name.
        EXPECT_EQ(ReadRegistryString(kAppKey + u"\\Recent File List", u"File1"), folder);
    }
    testing_support::DeleteRegistryTree(kAppKey);
}

TEST(WinMain, TheListReadAtStartKeepsItsEntries)
{
    testing_support::DeleteRegistryTree(kAppKey);
    EXPECT_EQ(RunEntryApp(u"stop C:\\First"), 100);
    EXPECT_EQ(RunEntryApp(u"stop C:\\Second"), 100);
    EXPECT_EQ(ReadRegistryString(kAppKey + u"\\Recent File List", u"File1"),
              CString(u"C:\\Second"));
    EXPECT_EQ(ReadRegistryString(kAppKey + u"\\Recent File List", u"File2"), CString(u"C:\\First"));
    testing_support::DeleteRegistryTree(kAppKey);
}

} // namespace
