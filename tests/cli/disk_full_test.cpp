// Real runs on a real full disk: a small tmpfs, mounted for the test alone (in a mount namespace
// of its own, unprivileged through a user namespace where the kernel allows it; under Wine, by
// the superuser beside the test's folder). What could not be written is named with the reason
// the system gave, and nothing is lost: every file keeps its old content in full, no temporary
// file is left, and the same run once there is room again ends where a run on an ample disk does.
#include "tests/cli/process.h"
#include "tests/support/journal_home.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace testing_support;
using cli_testing::ProcessResult;
using cli_testing::RunQuorvel;
using cli_testing::RunQuorvelThrough;

namespace
{

using Tree = std::map<std::string, std::string>;

// The contents of a tree, whatever their names.
std::multiset<std::string> Contents(const Tree& tree)
{
    std::multiset<std::string> contents;
    for (const auto& [name, content] : tree)
    {
        contents.insert(content);
    }
    return contents;
}

std::string WithoutCarriageReturns(std::string text)
{
    std::erase(text, '\r');
    return text;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

bool HoldsTemporaryFile(const Tree& tree)
{
    for (const auto& [name, content] : tree)
    {
        const std::string last = name.substr(name.rfind('/') + 1);
        if (last.rfind("uText", 0) == 0)
        {
            return true;
        }
    }
    return false;
}

std::string Utf16Le(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text)
    {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// A small project as Visual Studio saves it.
void WriteProject(const fs::path& folder)
{
    WriteFileBytes(folder / "Alpha.vcxproj",
                   "\xEF\xBB\xBF<Project>\r\n  <ClCompile Include=\"Alpha.cpp\" />\r\n"
                   "  <ResourceCompile Include=\"Alpha.rc\" />\r\n</Project>\r\n");
    WriteFileBytes(folder / "Alpha.cpp", "#include \"resource.h\"\r\n// Alpha\r\nint alpha;\r\n");
    WriteFileBytes(folder / "Alpha.rc", Utf16Le(u"#include \"resource.h\"\r\n// Alpha\r\n"));
    WriteFileBytes(folder / "resource.h", Utf16Le(u"// Alpha.rc\r\n#define IDR_ALPHA 1\r\n"));
    // Larger than the room a nearly full disk has left.
    WriteFileBytes(folder / "res" / "Alpha.txt", std::string(64 * 1024, 'a') + "Alpha\r\n");
}

class DiskFullTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteProject(root / "Alpha");
        if (!disk.Ready())
        {
            GTEST_SKIP() << disk.WhyNot();
        }
    }

    // quorvel where the disk is mounted.
    ProcessResult OnDisk(const std::vector<std::string>& args) const
    {
        return RunQuorvelThrough(disk.Launcher(), args);
    }

    TempFolder root;
    JournalHomeScope journals; // on the ample disk: the run keeps its journal
    SmallDisk disk{root / "disk", 512 * 1024};
};

} // namespace

TEST_F(DiskFullTest, ARunSaysTheDiskIsFullLosesNothingAndFinishesOnceThereIsRoom)
{
    const Tree before = SnapshotTree(root / "Alpha");
    // The run on an ample disk, for the end state.
    fs::create_directories(root / "ample");
    fs::copy(root / "Alpha", root / "ample" / "Alpha", fs::copy_options::recursive);
    ASSERT_EQ(RunQuorvel({"--yes", Utf8(root / "ample" / "Alpha"), "Beta"}).status, 0);
    const Tree ample = SnapshotTree(root / "ample" / "Beta");

    const fs::path project = disk.Path() / "Alpha";
    fs::copy(root / "Alpha", disk.Seen(project), fs::copy_options::recursive);
    ASSERT_TRUE(disk.Fill());
    const ProcessResult full = OnDisk({"--yes", Utf8(project), "Beta"});
    EXPECT_EQ(full.status, 1) << full.err;
    const std::string err = WithoutCarriageReturns(full.err);
    EXPECT_TRUE(Contains(err, "Can't write\n")) << err;
    EXPECT_TRUE(Contains(err, "\n(the disk is full)\n")) << err;
    EXPECT_FALSE(Contains(err, "(the system refused)")) << err;

    // Nothing lost: every file's old content, in full, under whatever name it has now; no
    // temporary file. The names need no room, so they changed.
    const fs::path renamed = disk.Path() / "Beta";
    ASSERT_TRUE(fs::is_directory(disk.Seen(renamed))) << full.out << err;
    const Tree after = SnapshotTree(disk.Seen(renamed));
    EXPECT_EQ(Contents(after), Contents(before));
    EXPECT_FALSE(HoldsTemporaryFile(after));

    // With room again, the same run (its old text given, the folder having its new name) ends
    // where the run on an ample disk did.
    ASSERT_TRUE(disk.Free());
    const ProcessResult again = OnDisk({"--yes", "--old", "Alpha", Utf8(renamed), "Beta"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(SnapshotTree(disk.Seen(renamed)), ample);
}

TEST_F(DiskFullTest, ACopyOntoAFullDiskSaysWhyAndLeavesNoCopy)
{
    const Tree before = SnapshotTree(root / "Alpha");
    // Room for the copy's folder and its mark, not for the project.
    ASSERT_TRUE(disk.Fill(16 * 1024));
    const fs::path destination = disk.Path() / "Beta";
    const ProcessResult copy =
        OnDisk({"--yes", "--copy-to", Utf8(destination), Utf8(root / "Alpha"), "Beta"});
    EXPECT_NE(copy.status, 0);
    const std::string err = WithoutCarriageReturns(copy.err);
    EXPECT_TRUE(Contains(err, "\n(the disk is full)\n")) << err;
    EXPECT_EQ(SnapshotTree(root / "Alpha"), before);
    // Nothing of the copy is left on the disk but what filled it.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(disk.Seen(disk.Path())))
    {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{SmallDisk::kFillName});
}
