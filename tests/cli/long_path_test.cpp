// quorvel on a project whose files lie past MAX_PATH: every folder's full path fits the
// working-folder limit, the full paths of the files in the deepest ones do not. A rename in
// place, its undo, a copy and a copy that fails all come out whole.
#include "strings/cstring.h"
#include "tests/cli/process.h"
#include "tests/reliability/sandbox.h"
#include "tests/reliability/tree_snapshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

using cli_testing::ProcessResult;
using cli_testing::RunQuorvel;
using reliability::Differences;
using reliability::Sandbox;
using reliability::Snapshot;
using reliability::Tree;
namespace fs = std::filesystem;

namespace
{

constexpr size_t kPathLimit = 260;     // MAX_PATH, the terminator included
constexpr size_t kDeepestFolder = 235; // under the limit however the names change

std::string Utf8(const fs::path& path)
{
    return CString(path.u16string()).ToUtf8();
}

size_t Length(const fs::path& path)
{
    return path.wstring().size();
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    {
        text.replace(at, from.size(), to);
    }
    return text;
}

#if defined(_WIN32)
// The \\?\ form, so that the fixture is made whatever the system's own limit.
std::wstring Long(const fs::path& path)
{
    return L"\\\\?\\" + fs::path(path).make_preferred().wstring();
}
#endif

void MakeFolders(const fs::path& folder)
{
#if defined(_WIN32)
    std::vector<fs::path> missing;
    for (fs::path at = folder; ::GetFileAttributesW(Long(at).c_str()) == INVALID_FILE_ATTRIBUTES;
         at = at.parent_path())
    {
        missing.push_back(at);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    {
        ASSERT_TRUE(::CreateDirectoryW(Long(*it).c_str(), nullptr)) << Utf8(*it);
    }
#else
    fs::create_directories(folder);
#endif
}

void Put(const fs::path& path, const std::string& bytes)
{
    MakeFolders(path.parent_path());
#if defined(_WIN32)
    HANDLE file = ::CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utf8(path);
    DWORD written = 0;
    const bool ok =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    ::CloseHandle(file);
    ASSERT_TRUE(ok) << Utf8(path);
#else
    reliability::PutFile(path, bytes);
#endif
}

// A project in `box`/src/Alpha as Visual Studio saves one, with a chain of folders (each named
// with the old text) down to the working-folder limit and, at its bottom, files whose full
// paths are past MAX_PATH: a header, the source that includes it, notes; a source beside the
// project file includes the header through the whole chain.
class LongPaths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The journals go to a folder of this test's own.
        cli_testing::PointJournalsAt(Utf8(box / "state"));
        project = box / "src" / "Alpha";
        const std::string bom = "\xEF\xBB\xBF";
        Put(project / "Alpha.sln",
            bom + "\r\nMicrosoft Visual Studio Solution File, Format Version 12.00\r\n"
                  "Project(\"{8BC9CEB8-8B4A-11D0-8D11-00A0C91BC942}\") = \"Alpha\", "
                  "\"Alpha\\Alpha.vcxproj\", \"{5E2C9A74-31B8-4D6F-A0C3-8F17B64D2E95}\"\r\n"
                  "EndProject\r\n");
        fs::path deep = project / "Alpha";
        relativeDeep = "";
        for (int level = 1; Length(deep) + 20 < kDeepestFolder; ++level)
        {
            const std::string name = "AlphaLayer" + std::to_string(level);
            deep /= name;
            relativeDeep += name + "\\";
        }
        deepFolder = deep;
        ASSERT_LT(Length(deepFolder), kDeepestFolder);
        // Long enough that each file stays past the limit after the rename makes every
        // "Alpha" of its path one letter shorter.
        const size_t pad = kPathLimit + 40 - Length(deepFolder);
        header = "AlphaWidget" + std::string(pad, 'w') + ".h";
        Put(deepFolder / header, "#pragma once\r\nclass CAlphaWidget {};\r\n");
        Put(deepFolder / ("AlphaWidget" + std::string(pad, 'w') + ".cpp"),
            "// Alpha widget\r\n#include \"" + header + "\"\r\n");
        Put(deepFolder / ("AlphaNotes" + std::string(pad, 'n') + ".txt"), "Alpha notes\r\n");
        ASSERT_GT(Length(deepFolder / header), kPathLimit + 20);

        Put(project / "Alpha" / "Alpha.vcxproj",
            bom +
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Project>\r\n  <ItemGroup>\r\n"
                "    <ClCompile Include=\"AlphaMain.cpp\" />\r\n"
                "    <ClInclude Include=\"" +
                relativeDeep + header + "\" />\r\n  </ItemGroup>\r\n</Project>\r\n");
        Put(project / "Alpha" / "AlphaMain.cpp",
            "#include \"" + relativeDeep + header +
                "\"\r\nint main() { CAlphaWidget widget; }\r\n");
        before = Snapshot(box / "src");
    }

    // The tree the rename makes of the project, read from the fixture: "Alpha" is "Beta" in
    // every name and content.
    Tree Expected() const
    {
        Tree expected;
        for (const auto& [path, entry] : before)
        {
            reliability::Entry renamed = entry;
            renamed.bytes = Replaced(entry.bytes, "Alpha", "Beta");
            renamed.hash = reliability::HashBytes(renamed.bytes);
            renamed.size = renamed.bytes.size();
            expected[Replaced(path, "Alpha", "Beta")] = renamed;
        }
        return expected;
    }

    Sandbox box;
    fs::path project;
    fs::path deepFolder;
    std::string relativeDeep; // from the project file's folder, with backslashes
    std::string header;
    Tree before;
};

TEST_F(LongPaths, RenamesInPlaceAndTheUndoGivesTheProjectBack)
{
    const ProcessResult run = RunQuorvel({"--yes", Utf8(project), "Beta"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Check: all 5 references resolve."), std::string::npos) << run.out;
    const std::string renamed = Differences(Expected(), Snapshot(box / "src"), false);
    EXPECT_TRUE(renamed.empty()) << renamed;

    const ProcessResult undo = RunQuorvel({"--undo", "--yes", Utf8(box / "src" / "Beta")});
    ASSERT_EQ(undo.status, 0) << undo.out << undo.err;
    const std::string undone = Differences(before, Snapshot(box / "src"), false);
    EXPECT_TRUE(undone.empty()) << undone;
}

TEST_F(LongPaths, CopiesWholeAndLeavesTheProjectAsItWas)
{
    const fs::path destination = box / "cp" / "Beta";
    MakeFolders(destination.parent_path());
    const ProcessResult copy =
        RunQuorvel({"--yes", "--copy-to", Utf8(destination), Utf8(project), "Beta"});
    ASSERT_EQ(copy.status, 0) << copy.out << copy.err;
    EXPECT_NE(copy.out.find("Check: all 5 references resolve."), std::string::npos) << copy.out;
    const std::string touched = Differences(before, Snapshot(box / "src"), true);
    EXPECT_TRUE(touched.empty()) << touched;
    const std::string copied = Differences(Expected(), Snapshot(box / "cp"), false);
    EXPECT_TRUE(copied.empty()) << copied;
}

// A copy that fails once every file is copied (a deep file's new name is taken in the copy)
// is removed whole, its deepest files too.
TEST_F(LongPaths, AFailedCopyIsRemovedWhole)
{
    const std::string taken = "BetaNotes" + std::string(kPathLimit + 40 - Length(deepFolder), 'n');
    Put(deepFolder / (taken + ".txt"), "taken\r\n");
    const Tree withTaken = Snapshot(box / "src");
    const fs::path destination = box / "cp" / "Beta";
    MakeFolders(destination.parent_path());
    const ProcessResult copy =
        RunQuorvel({"--yes", "--copy-to", Utf8(destination), Utf8(project), "Beta"});
    EXPECT_EQ(copy.status, 1) << copy.out << copy.err;
    EXPECT_NE(
        copy.err.find("its unfinished folder was removed; " + Utf8(project) + " is as it was."),
        std::string::npos)
        << copy.err;
    EXPECT_TRUE(fs::is_empty(box / "cp"));
    const std::string touched = Differences(withTaken, Snapshot(box / "src"), true);
    EXPECT_TRUE(touched.empty()) << touched;
}

#if defined(_WIN32)

// The console program's own manifest: it runs as the user who starts it and takes long paths
// where the system has them turned on, as the window's program does.
TEST(LongPathsManifest, TheConsoleProgramIsLongPathAware)
{
    HMODULE program = ::LoadLibraryExW(cli_testing::QuorvelPath().wstring().c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    HRSRC found = ::FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "quorvel.com carries no manifest";
    const char* bytes = static_cast<const char*>(::LockResource(::LoadResource(program, found)));
    const std::string xml(bytes, ::SizeofResource(program, found));
    ::FreeLibrary(program);
    EXPECT_NE(xml.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                       "WindowsSettings\">true</longPathAware>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"),
              std::string::npos)
        << xml;
}

#endif

} // namespace
