// A dry run reports exactly what a real run does: both run on copies of one tree and their
// reports are compared, while the dry run's copy stays as it was.
#include "engine/walk/rename_engine.h"

#include "tests/engine/engine_fixture.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{

using namespace engine_testing;

// Names that exercise collisions and names freed or taken by earlier renames for each pair of
// texts below: Old -> New, Old -> OldX (the once-only rule) and ab -> a (a cascade, so ab.txt
// and abb.txt both want a.txt).
void BuildTree(const fs::path& top)
{
    WriteFileBytes(top / "Old.cpp", "class Old {};\nOld x; // old\n");
    WriteFileBytes(top / "New.cpp", "taken\n");
    // Taken only where names ignore case.
    WriteFileBytes(top / "Old.h", "Old\n");
    WriteFileBytes(top / "NEW.h", "other\n");
    WriteFileBytes(top / "OldX.txt", "OldX\n");
    WriteFileBytes(top / "Old.txt", "Old\r\nold\r\n");
    WriteFileBytes(top / "ab.txt", "ab abb\n");
    WriteFileBytes(top / "abb.txt", "abb\n");
    WriteFileBytes(top / "ab" / "x.h", "ab\n");
    WriteFileBytes(top / "Old" / "Old.h", "Old\n");
    WriteFileBytes(top / "Old" / "Old" / "Old.rc", "Old");
    WriteFileBytes(top / "Old" / "OldX", "plain\n");
    WriteFileBytes(top / "OldX", "a file where a folder wants to go\n");
    WriteFileBytes(top / "notes.md", "Old\n");
    WriteFileBytes(top / "lines.txt", std::string(509, 'x') + "Old" + std::string(600, 'y') +
                                          "Old\n" + std::string(1000, 'z'));
    WriteFileBytes(top / ".hidden" / "Old.cpp", "Old\n");
    // UTF-16 in both byte orders (with an odd last byte), UTF-8 with a signature and without.
    using namespace std::string_literals;
    WriteFileBytes(top / "Old.rc", "\xFF\xFEO\0l\0d\0\r\0\n\0a\0b\0b\0\n\0o\0l\0d\0"s);
    WriteFileBytes(top / "Old" / "res.rc2", "\xFE\xFF\0O\0l\0d\0a\0b\0\n!"s);
    WriteFileBytes(top / "Old.vcxproj", "\xEF\xBB\xBF<Old>caf\xC3\xA9</Old>\r\n");
    WriteFileBytes(top / "utf8.h", "// caf\xC3\xA9 Old ab\n");
    WriteFileBytes(top / "readonly.txt", "Old ab\n");
    fs::permissions(top / "readonly.txt",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::create_directories(top / "empty");
#if !defined(_WIN32)
    ASSERT_EQ(::symlink("Old.cpp", (top / "OldLink.cpp").c_str()), 0);
    ASSERT_EQ(::mkfifo((top / "Old.fifo.txt").c_str(), 0644), 0);
    WriteFileBytes(top / "\xff"
                         "Old.txt",
                   "Old\n");
#endif
}

// Every file's bytes under a folder, with the tree: a whole picture for comparisons.
std::string Snapshot(const fs::path& root)
{
    std::string out = ListTree(root);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it)
    {
        if (it->is_regular_file() && !it->is_symlink())
        {
            out += it->path().filename().string() + "=" + ReadFileBytes(it->path()) + "\n";
        }
    }
    return out;
}

struct Scenario
{
    const char* label;
    const char16_t* oldText;
    const char16_t* newText;
    int ignoreCase;
    int wholeMatch;
    LineEnds lineEnds;
};

const Scenario kScenarios[] = {
    {"old-new keep", u"Old", u"New", 1, 0, LineEnds::Keep},
    {"old-new crlf", u"Old", u"New", 1, 0, LineEnds::Crlf},
    {"case observed", u"Old", u"New", 0, 0, LineEnds::Keep},
    {"once only", u"Old", u"OldX", 1, 0, LineEnds::Keep},
    {"cascade", u"ab", u"a", 0, 0, LineEnds::Crlf},
    {"whole match", u"Old", u"New", 1, 1, LineEnds::Keep},
    {"case only", u"Old", u"OLD", 0, 0, LineEnds::Keep},
};

class DryRun : public InTempFolder
{
protected:
    RecordingObserver RunOn(const char* copy, const Scenario& scenario, bool dryRun,
                            RunStats& stats)
    {
        RunSettings settings;
        settings.options.m_bIgnoreCase = scenario.ignoreCase;
        settings.options.m_bWholeMatch = scenario.wholeMatch;
        settings.lineEnds = scenario.lineEnds;
        settings.dryRun = dryRun;
        const CString copyRoot = Root() + os::Separator() + CString::FromUtf8(copy);
        RecordingObserver observer(copyRoot);
        RenameEngine engine(settings, observer);
        PushFolder();
        engine.WalkFolder(copyRoot + os::Separator() + u"Old", scenario.oldText, scenario.newText);
        PopFolder();
        stats = engine.Stats();
        return observer;
    }
};

TEST_F(DryRun, ReportsWhatTheRealRunDoes)
{
    for (const Scenario& scenario : kScenarios)
    {
        SCOPED_TRACE(scenario.label);
        std::error_code ec;
        for (const char* copy : {"real", "dry"})
        {
            fs::permissions(PathOf(copy), fs::perms::owner_all, fs::perm_options::add, ec);
            for (auto it = fs::recursive_directory_iterator(PathOf(copy), ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            {
                if (!it->is_symlink())
                {
                    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
                }
            }
            fs::remove_all(PathOf(copy), ec);
            BuildTree(PathOf(copy) / "Old");
        }
        const std::string before = Snapshot(PathOf("dry"));

        RunStats realStats;
        RunStats dryStats;
        const RecordingObserver real = RunOn("real", scenario, false, realStats);
        const RecordingObserver dry = RunOn("dry", scenario, true, dryStats);

        EXPECT_EQ(Snapshot(PathOf("dry")), before);
        EXPECT_NE(Snapshot(PathOf("real")), before);
        EXPECT_FALSE(real.renamed.empty());
        EXPECT_EQ(dry.messages, real.messages);
        EXPECT_EQ(dry.seen, real.seen);
        EXPECT_EQ(dry.pieces, real.pieces);
        EXPECT_EQ(dry.rewritten, real.rewritten);
        EXPECT_EQ(dry.renamed, real.renamed);
        EXPECT_EQ(dry.renameFailed, real.renameFailed);
        EXPECT_EQ(dry.skipped, real.skipped);
        EXPECT_EQ(dryStats.filesSeen, realStats.filesSeen);
        EXPECT_EQ(dryStats.filesRewritten, realStats.filesRewritten);
        EXPECT_EQ(dryStats.namesChanged, realStats.namesChanged);
        EXPECT_EQ(dryStats.failures, realStats.failures);
        EXPECT_EQ(dryStats.renameFailures, realStats.renameFailures);
        EXPECT_EQ(dryStats.foldersSkipped, realStats.foldersSkipped);
    }
}

// A name another entry frees by its rename earlier in the same folder is free in a dry run
// too, and one an earlier rename took is taken.
TEST_F(DryRun, NamesFreedAndTakenByEarlierRenamesCount)
{
    for (const char* name : {"A.txt", "B.txt", "C.txt"})
    {
        Put(std::string("Top/") + name, "x\n");
    }
    RunSettings settings;
    settings.dryRun = true;
    RecordingObserver observer(Root());
    RenameEngine engine(settings, observer);
    ASSERT_TRUE(os::SetWorkingFolder(u"Top"));
    engine.ProcessFile(u"B.txt", u"B", u"D"); // frees B.txt
    engine.ProcessFile(u"A.txt", u"A", u"B"); // takes it
    engine.ProcessFile(u"C.txt", u"C", u"B"); // finds it taken
    engine.ProcessFile(u"A.txt", u"A", u"F"); // no longer there under that name
    EXPECT_EQ(observer.renamed,
              (std::vector<std::string>{"/Top/B.txt -> /Top/D.txt", "/Top/A.txt -> /Top/B.txt"}));
    EXPECT_EQ(observer.renameFailed,
              (std::vector<std::string>{"/Top/C.txt -> /Top/B.txt", "/Top/A.txt -> /Top/F.txt"}));
    EXPECT_EQ(Tree(), "Top/\nTop/A.txt\nTop/B.txt\nTop/C.txt\n");
}

} // namespace
