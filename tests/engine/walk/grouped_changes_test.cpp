// Rewritten files take their places in groups that share one flush. These tests hold the walk to
// what it did when every file took its place at once: the same end state, every file getting its
// new content before its new name and a folder its new name after everything in it, the working
// folder where it was, no temporary file left.
#include "engine/walk/rename_engine.h"

#include "tests/engine/engine_fixture.h"
#include "tests/support/open_file_limit.h"

#include <string>

namespace
{

using namespace engine_testing;

// Looks at the disk as each change is reported.
class CheckingObserver : public RecordingObserver
{
public:
    CheckingObserver(CString root, std::string newContent)
        : RecordingObserver(root), m_newContent(std::move(newContent))
    {
    }

    void OnRenamed(const CString& oldPath, const CString& newPath) override
    {
        RecordingObserver::OnRenamed(oldPath, newPath);
        const fs::path now = ToPath(newPath);
        if (fs::is_directory(now))
        {
            // Everything in it is done: no temporary file waits below it.
            for (const auto& entry : fs::recursive_directory_iterator(now))
            {
                EXPECT_EQ(entry.path().filename().string().rfind("uText", 0), std::string::npos)
                    << entry.path();
            }
        }
        else if (now.extension() == ".cpp" || now.extension() == ".h")
        {
            EXPECT_EQ(ReadFileBytes(now), m_newContent) << "renamed before its content: " << now;
        }
    }

private:
    std::string m_newContent;
};

class GroupedChanges : public InTempFolder
{
protected:
    RunStats Run(RenameObserver& observer, const char16_t* folder, const char16_t* oldText,
                 const char16_t* newText)
    {
        return WalkAsTheCommandDoes(observer, Path(folder), oldText, newText);
    }
};

// More rewritten files than one group holds, in one folder and spread over several, some of them
// renamed, inside folders that are renamed too.
TEST_F(GroupedChanges, ManyFilesComeOutAsIfEachTookItsPlaceAtOnce)
{
    const int perFolder = static_cast<int>(PendingChanges::kMaxReplacements) + 7;
    std::string expectedTree = "New/\n";
    int files = 0;
    for (const std::string folder : {"Old", "Old/a", "Old/OldSub", "Old/OldSub/deep"})
    {
        for (int i = 0; i < perFolder; ++i)
        {
            const std::string name =
                (i % 5 == 0 ? "Old" : "f") + std::to_string(i) + (i % 2 ? ".cpp" : ".h");
            Put(folder + "/" + name, "Old\n");
            ++files;
        }
        Put(folder + "/plain.txt", "nothing here\n");
    }
    CheckingObserver observer(Root(), "New\n");
    const RunStats stats = Run(observer, u"Old", u"Old", u"New");

    EXPECT_TRUE(observer.messages.empty());
    EXPECT_TRUE(observer.renameFailed.empty());
    EXPECT_EQ(stats.filesRewritten, files);
    EXPECT_EQ(static_cast<int>(observer.rewritten.size()), files);
    // Every fifth file, and the two folders.
    EXPECT_EQ(stats.namesChanged, 4 * ((perFolder + 4) / 5) + 2);
    for (const std::string folder : {"New", "New/a", "New/NewSub", "New/NewSub/deep"})
    {
        for (int i = 0; i < perFolder; ++i)
        {
            const std::string name =
                (i % 5 == 0 ? "New" : "f") + std::to_string(i) + (i % 2 ? ".cpp" : ".h");
            EXPECT_EQ(Get(folder + "/" + name), "New\n") << folder << "/" << name;
        }
        EXPECT_EQ(Get(folder + "/plain.txt"), "nothing here\n");
    }
    EXPECT_EQ(Tree().find("uText"), std::string::npos) << Tree();
}

// A file whose new name is one the rewrite gives its temporary files still gets it, whatever
// order the folder lists its entries in.
TEST_F(GroupedChanges, NewNameOfATemporaryFileIsNotTakenByOne)
{
    Put("top/a.cpp", "Foo\n");
    Put("top/b.cpp", "Foo\n");
    Put("top/Foo.tmp", "kept\n");
    Put("top/Foo1.tmp", "kept too\n");
    RecordingObserver observer(Root());
    const RunStats stats = Run(observer, u"top", u"Foo", u"uText");

    EXPECT_TRUE(observer.messages.empty());
    EXPECT_TRUE(observer.renameFailed.empty());
    EXPECT_EQ(stats.filesRewritten, 2);
    EXPECT_EQ(Tree(), "top/\ntop/a.cpp\ntop/b.cpp\ntop/uText.tmp\ntop/uText1.tmp\n");
    EXPECT_EQ(Get("top/a.cpp"), "uText\n");
    EXPECT_EQ(Get("top/b.cpp"), "uText\n");
    EXPECT_EQ(Get("top/uText.tmp"), "kept\n");
    EXPECT_EQ(Get("top/uText1.tmp"), "kept too\n");
}

// A host that asks the walk to stop: it stops at the next entry, every rewritten file is in place,
// no temporary file is left, and folders not finished keep their names.
TEST_F(GroupedChanges, StoppedWalkPutsEverythingInPlaceAndKeepsUnfinishedNames)
{
    class StopAfter : public RecordingObserver
    {
    public:
        StopAfter(CString root, size_t files) : RecordingObserver(root), m_files(files) {}
        bool StopRequested() override { return seen.size() >= m_files; }

    private:
        size_t m_files;
    };
    for (int i = 0; i < 30; ++i)
    {
        const std::string number = std::to_string(i);
        Put("Old/a/Old" + number + ".cpp", "Old\n");
        Put("Old/b/f" + number + ".cpp", "Old\n");
    }
    StopAfter observer(Root(), 40);
    const RunStats stats = Run(observer, u"Old", u"Old", u"New");

    EXPECT_TRUE(stats.stopped);
    EXPECT_EQ(observer.seen.size(), 40u);
    EXPECT_EQ(stats.filesRewritten, 40);
    EXPECT_TRUE(observer.messages.empty());
    EXPECT_TRUE(Exists("Old")) << Tree();
    EXPECT_EQ(Tree().find("uText"), std::string::npos) << Tree();
    int newContent = 0;
    for (const std::string folder : {"Old/a", "Old/b"})
    {
        for (const auto& entry : fs::directory_iterator(PathOf(folder)))
        {
            const std::string name = entry.path().filename().string();
            const std::string bytes = ReadFileBytes(entry.path());
            // A file renamed has its new content; one not reached has its old content and name.
            EXPECT_TRUE(bytes == "New\n" ||
                        (bytes == "Old\n" && name.find("New") == std::string::npos))
                << name;
            newContent += bytes == "New\n";
        }
    }
    EXPECT_EQ(newContent, 40);
}

#if !defined(_WIN32)
// Where a process may open only a few files, the waiting group is made before it would take the
// last ones, and every file is still rewritten.
TEST_F(GroupedChanges, FewOpenFilesAllowedStillRewritesEverything)
{
    const int files = static_cast<int>(PendingChanges::kMaxReplacements) * 2;
    for (int i = 0; i < files; ++i)
    {
        Put("top/f" + std::to_string(i) + ".cpp", "Old\n");
    }
    RecordingObserver observer(Root());
    RunStats stats;
    {
        // Room for what is open now and a handful more, far fewer than a group holds.
        const testing_support::OpenFileLimit limit(12);
        ASSERT_TRUE(limit.Ready());
        stats = Run(observer, u"top", u"Old", u"New");
    }

    EXPECT_TRUE(observer.messages.empty()) << observer.messages.front();
    EXPECT_EQ(stats.filesRewritten, files);
    for (int i = 0; i < files; ++i)
    {
        EXPECT_EQ(Get("top/f" + std::to_string(i) + ".cpp"), "New\n") << i;
    }
    EXPECT_EQ(Tree().find("uText"), std::string::npos);
}
#endif

} // namespace
