/*
 * These tests run RenameEngine over small folder trees on the real disk and check what is left
 * behind: names, contents, counters and what the observer recorded. A typical test builds its tree
 * with Put and MakeFolder, walks it through the fixture's Run, then compares Tree() and Get() with
 * the expected state. The engine reports through two channels, the RunStats it returns and the
 * RecordingObserver it is given, and several tests check both. The later tests use POSIX calls for
 * links, FIFOs, permissions and over-long paths, so they are built only outside Windows.
 */
#include "engine/rename_engine.h"

#include "engine_fixture.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{

using namespace engine_testing;

// Each Run makes a new engine, so its counters belong to that run alone, while m_observer is
// shared by every Run of a test.
class Walk : public InTempFolder
{
protected:
    // Walks `folder` (relative to the temporary folder) as the rename command does: the working
    // folder saved before and restored after.
    RunStats Run(const char16_t* folder, const char16_t* oldText, const char16_t* newText,
                 RenameOptions options = RenameOptions{})
    {
        RunSettings settings;
        settings.options = options;
        settings.lineEnds = LineEnds::Keep;
        CString before;
        EXPECT_TRUE(os::GetWorkingFolder(before));
        RenameEngine engine(settings, m_observer);
        // The walk has to sit between this pair. The checks after it catch an unbalanced pair: the
        // working folder must be the one saved in `before`, and FolderStack must hold nothing.
        PushFolder();
        engine.WalkFolder(Path(folder), oldText, newText);
        PopFolder();
        CString after;
        EXPECT_TRUE(os::GetWorkingFolder(after));
        EXPECT_EQ(Utf8(after), Utf8(before));
        EXPECT_TRUE(FolderStack.IsEmpty());
        return engine.Stats();
    }

    // Root() can be called here because the base class is constructed before this member. Recorded
    // paths are compared without the temporary folder in front, as in "/Old/Old.cpp".
    RecordingObserver m_observer{Root()};
};

// The flags go by position: Options(0, 1, 0) changes contents only, ignoring case. Any other
// option keeps its default.
RenameOptions Options(int renameNames, int ignoreCase, int wholeMatch)
{
    RenameOptions options;
    options.m_bRenameNames = renameNames;
    options.m_bIgnoreCase = ignoreCase;
    options.m_bWholeMatch = wholeMatch;
    return options;
}

TEST_F(Walk, NestedNamesChangeChildFirst)
{
    Put("Old/Old/Old.cpp", "class Old;\n");
    const RunStats stats = Run(u"Old", u"Old", u"New");
    EXPECT_EQ(Tree(), "New/\nNew/New/\nNew/New/New.cpp\n");
    EXPECT_EQ(Get("New/New/New.cpp"), "class New;\n");
    // The left side of each record shows the order: the file is renamed while both folders above
    // it are still called Old, then the inner folder, and the top folder last.
    EXPECT_EQ(m_observer.renamed,
              (std::vector<std::string>{"/Old/Old/Old.cpp -> /Old/Old/New.cpp",
                                        "/Old/Old -> /Old/New", "/Old -> /New"}));
    EXPECT_EQ(m_observer.seen, std::vector<std::string>{"/Old/Old/Old.cpp"});
    EXPECT_EQ(m_observer.rewritten, std::vector<std::string>{"/Old/Old/Old.cpp"});
    EXPECT_EQ(stats.filesSeen, 1);
    EXPECT_EQ(stats.filesRewritten, 1);
    EXPECT_EQ(stats.namesChanged, 3);
    EXPECT_EQ(stats.failures + stats.renameFailures + stats.foldersSkipped, 0);
}

TEST_F(Walk, FolderWithOnlyNavigationEntriesIsRenamed)
{
    MakeFolder("Old");
    Run(u"Old", u"Old", u"New");
    EXPECT_EQ(Tree(), "New/\n");
    EXPECT_TRUE(m_observer.seen.empty());
}

// The top folder still becomes New, so the skipped entries turn up below it with their own names
// and contents untouched.
TEST_F(Walk, NamesBeginningWithAFullStopAreSkippedWhole)
{
    Put("Old/.Old/Old.cpp", "Old\n");
    Put("Old/.Old.cpp", "Old\n");
    Run(u"Old", u"Old", u"New");
    EXPECT_EQ(Tree(), "New/\nNew/.Old.cpp\nNew/.Old/\nNew/.Old/Old.cpp\n");
    EXPECT_EQ(Get("New/.Old/Old.cpp"), "Old\n");
    EXPECT_EQ(Get("New/.Old.cpp"), "Old\n");
}

// With case ignored and "Alpha" as the old text, the folder alpha becomes Beta but the file
// alpha.cpp keeps its name. The contents of both files change, whichever case they use.
TEST_F(Walk, FileNamesNeedTheOldTextInItsOwnCaseFoldersDoNot)
{
    Put("Top/alpha.cpp", "alpha\n");
    Put("Top/alpha/x.txt", "ALPHA\n");
    Run(u"Top", u"Alpha", u"Beta", Options(1, 1, 0));
    EXPECT_EQ(Tree(), "Top/\nTop/Beta/\nTop/Beta/x.txt\nTop/alpha.cpp\n");
    EXPECT_EQ(Get("Top/alpha.cpp"), "Beta\n");
    EXPECT_EQ(Get("Top/Beta/x.txt"), "Beta\n");
}

TEST_F(Walk, WholeMatchTakesTheExtensionAsPartOfTheName)
{
    Put("Old/Old.cpp", "Old\nOld");
    Put("Old/Old", "plain");
    // This folder needs a parent of its own, because the plain file above already holds the name
    // Old/Old.
    MakeFolder("Old/sub/Old");
    Run(u"Old", u"Old", u"New", Options(1, 1, 1));
    // "Old.cpp" is longer than the old text and stays, while the file and the folders named
    // exactly "Old" change.
    EXPECT_EQ(Tree(), "New/\nNew/New\nNew/Old.cpp\nNew/sub/\nNew/sub/New/\n");
    EXPECT_EQ(Get("New/Old.cpp"), "Old\nNew"); // only the last line is the whole old text
}

TEST_F(Walk, WithoutRenamingOnlyContentsChange)
{
    Put("Old/Old/Old.cpp", "Old\n");
    const RunStats stats = Run(u"Old", u"Old", u"New", Options(0, 1, 0));
    EXPECT_EQ(Tree(), "Old/\nOld/Old/\nOld/Old/Old.cpp\n");
    EXPECT_EQ(Get("Old/Old/Old.cpp"), "New\n");
    EXPECT_EQ(stats.namesChanged, 0);

    // The walk itself leaves the process where the caller was.
    CString before;
    ASSERT_TRUE(os::GetWorkingFolder(before));
    // This engine is driven without PushFolder and PopFolder, which would hide a changed working
    // folder. The contents are already "New" by now, so only the folder is checked.
    RecordingObserver observer;
    RenameEngine engine(RunSettings{Options(0, 1, 0), LineEnds::Keep, false}, observer);
    engine.WalkFolder(Path(u"Old"), u"Old", u"New");
    CString after;
    ASSERT_TRUE(os::GetWorkingFolder(after));
    EXPECT_EQ(Utf8(after), Utf8(before));
}

// Renaming never replaces an entry, be it a file or an (empty) folder.
TEST_F(Walk, TakenNamesAreKeptWithoutAMessage)
{
    Put("Top/Old.cpp", "Old\n");
    Put("Top/New.cpp", "mine\n");
    // The three clashes are file against file, folder against folder and, with the .txt pair, file
    // against folder. A bare POSIX rename would silently replace an existing file or empty folder,
    // so the first two would lose an entry.
    MakeFolder("Top/Old");
    MakeFolder("Top/New");
    Put("Top/Old.txt", "Old\n");
    MakeFolder("Top/New.txt");
    const RunStats stats = Run(u"Top", u"Old", u"New");
    EXPECT_EQ(Tree(), "Top/\nTop/New.cpp\nTop/New.txt/\nTop/New/\nTop/Old.cpp\nTop/Old.txt\n"
                      "Top/Old/\n");
    EXPECT_EQ(Get("Top/Old.cpp"), "New\n"); // the content changes all the same
    EXPECT_EQ(Get("Top/New.cpp"), "mine\n");
    EXPECT_EQ(Get("Top/Old.txt"), "New\n");
    EXPECT_TRUE(m_observer.messages.empty());
    EXPECT_EQ(stats.renameFailures, 3);
    EXPECT_EQ(m_observer.renameFailed.size(), 3u);
}

TEST_F(Walk, NewNamesNeverMoveEntriesElsewhere)
{
    Put("Top/Old.cpp", "Old\n");
    // The folder a must exist: without it, a rename to a path inside a would fail anyway and the
    // test would prove nothing.
    MakeFolder("Top/a");
    const RunStats stats = Run(u"Top", u"Old", u"a/b");
    EXPECT_EQ(Tree(), "Top/\nTop/Old.cpp\nTop/a/\n");
    EXPECT_EQ(Get("Top/Old.cpp"), "a/b\n");
    EXPECT_EQ(stats.renameFailures, 1);
}

// The listing is read whole before any entry is handled, so an entry that got its new name is
// never met again: with a new text that holds the old one, a second visit would show.
TEST_F(Walk, RenamedEntriesAreNotMetAgain)
{
    const int count = 60;
    for (int i = 0; i < count; ++i)
    {
        Put("Top/Old" + std::to_string(i) + ".txt", "Old\n");
    }
    // A second visit would turn OldX0.txt into OldXX0.txt and push filesSeen above 60.
    const RunStats stats = Run(u"Top", u"Old", u"OldX");
    EXPECT_EQ(stats.filesSeen, count);
    EXPECT_EQ(stats.namesChanged, count);
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ(Get("Top/OldX" + std::to_string(i) + ".txt"), "OldX\n");
    }
}

TEST_F(Walk, FolderThatCannotBeEnteredIsSkipped)
{
    Put("Top/Old.cpp", "Old\n");
    const RunStats stats = Run(u"Missing", u"Old", u"New");
    EXPECT_EQ(stats.foldersSkipped, 1);
    EXPECT_EQ(m_observer.skipped, std::vector<std::string>{"/Missing"});
    EXPECT_EQ(Tree(), "Top/\nTop/Old.cpp\n");
}

TEST_F(Walk, TopFolderGivenWithATrailingSeparatorKeepsItsName)
{
    Put("Old/Old.cpp", "Old\n");
    RunSettings settings;
    RecordingObserver observer;
    RenameEngine engine(settings, observer);
    PushFolder();
    // The separator is added after Path() has built the path, so the engine is called directly
    // instead of through Run.
    engine.WalkFolder(Path(u"Old") + os::Separator(), u"Old", u"New");
    PopFolder();
    EXPECT_EQ(Tree(), "Old/\nOld/New.cpp\n");
}

#if !defined(_WIN32)
TEST_F(Walk, NamesThatAreNotUtf8PassThroughUnchanged)
{
    // The bytes ff, fe and fd never occur in UTF-8, and 80 cannot stand alone. They must come
    // through the engine's text conversion unchanged while the "Old" beside them is still
    // replaced.
    Put("Top/\xff"
        "Old.txt",
        "Old\n");
    Put("Top/\xfe\xfd/Old\x80.cpp", "Old\n");
    Run(u"Top", u"Old", u"New");
    EXPECT_EQ(Tree(), "Top/\nTop/\xfe\xfd/\nTop/\xfe\xfd/New\x80.cpp\nTop/\xff"
                      "New.txt\n");
    EXPECT_EQ(Get("Top/\xff"
                  "New.txt"),
              "New\n");
    EXPECT_EQ(Get("Top/\xfe\xfd/New\x80.cpp"), "New\n");
}

// Links are never followed: a link to a folder is not descended and a link to a file keeps
// its target's content; both still get new names.
TEST_F(Walk, LinksAreRenamedButNeverFollowed)
{
    // The link targets lie outside the walked folder, so a change to them could come only from
    // following a link.
    Put("Outside/Old.cpp", "Old\n");
    Put("Top/x.txt", "x\n");
    ASSERT_EQ(::symlink(PathOf("Outside").c_str(), PathOf("Top/OldLink").c_str()), 0);
    ASSERT_EQ(::symlink(PathOf("Outside/Old.cpp").c_str(), PathOf("Top/Old.cpp").c_str()), 0);
    const RunStats stats = Run(u"Top", u"Old", u"New");
    // (The tree listing resolves links, so the entries are looked at one by one.)
    EXPECT_FALSE(Exists("Top/Old.cpp"));
    EXPECT_FALSE(Exists("Top/OldLink"));
    EXPECT_EQ(fs::read_symlink(PathOf("Top/NewLink")), PathOf("Outside"));
    EXPECT_EQ(Get("Outside/Old.cpp"), "Old\n");
    EXPECT_TRUE(fs::is_symlink(PathOf("Top/New.cpp")));
    EXPECT_TRUE(fs::is_symlink(PathOf("Top/NewLink")));
    EXPECT_TRUE(m_observer.messages.empty());
    EXPECT_EQ(stats.failures, 0);
}

TEST_F(Walk, FifoWithAListedExtensionIsReportedNotWaitedFor)
{
    MakeFolder("Top");
    // A blocking open of a FIFO for reading waits until a writer appears, and none ever does here,
    // so an engine that simply opened it would hang.
    ASSERT_EQ(::mkfifo(PathOf("Top/Old.txt").c_str(), 0644), 0);
    const RunStats stats = Run(u"Top", u"Old", u"New");
    EXPECT_EQ(m_observer.messages, std::vector<std::string>{"Can't open for reading\nOld.txt"});
    EXPECT_EQ(stats.failures, 1);
    EXPECT_EQ(Tree(), "Top/\nTop/New.txt\n");
}

// A folder the user cannot write is not descended into: it goes through the per-file step.
TEST_F(Walk, ReadOnlyFolderIsHandledLikeAFile)
{
    Put("Top/Old.txt/Old.cpp", "Old\n");
    // Mode 0555 takes away write permission but leaves the folder readable, so Tree() and Get()
    // can still look inside afterwards.
    ASSERT_EQ(::chmod(PathOf("Top/Old.txt").c_str(), 0555), 0);
    Run(u"Top", u"Old", u"New");
    EXPECT_EQ(m_observer.messages, std::vector<std::string>{"Can't open for reading\nOld.txt"});
    EXPECT_EQ(Tree(), "Top/\nTop/New.txt/\nTop/New.txt/Old.cpp\n");
    EXPECT_EQ(Get("Top/New.txt/Old.cpp"), "Old\n");
}

// Builds a chain of folders below the working folder whose innermost full path is far beyond
// the system's limit, by relative steps, and removes it the same way.
class DeepChain
{
public:
    // The chain starts in the current working folder, which the caller must set first. The
    // constructor returns there at the end.
    DeepChain(const std::string& name, int levels) : m_name(name), m_levels(levels)
    {
        // An open descriptor leads back whatever the length of the current path, since fchdir
        // needs no path at all.
        const int saved = ::open(".", O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < m_levels; ++i)
        {
            EXPECT_EQ(::mkdir(m_name.c_str(), 0755), 0);
            EXPECT_EQ(::chdir(m_name.c_str()), 0);
        }
        const int fd = ::open("Old.cpp", O_WRONLY | O_CREAT, 0644);
        EXPECT_EQ(::write(fd, "Old\n", 4), 4);
        ::close(fd);
        EXPECT_EQ(::fchdir(saved), 0);
        ::close(saved);
    }
    // The innermost file's content, read by relative steps.
    std::string Innermost() const
    {
        const int saved = ::open(".", O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < m_levels; ++i)
        {
            EXPECT_EQ(::chdir(m_name.c_str()), 0);
        }
        char buffer[16] = {};
        const int fd = ::open("Old.cpp", O_RDONLY);
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        EXPECT_EQ(::fchdir(saved), 0);
        ::close(saved);
        // A failed read gives -1, which becomes an empty string here instead of a huge length.
        return std::string(buffer, count > 0 ? static_cast<size_t>(count) : 0);
    }
    // Must be called from the folder that holds the top of the chain, like Innermost.
    void Remove() const
    {
        const int saved = ::open(".", O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < m_levels; ++i)
        {
            EXPECT_EQ(::chdir(m_name.c_str()), 0);
        }
        ::unlink("Old.cpp");
        // rmdir takes only empty folders, so the file goes first and the folders follow from the
        // innermost outwards, each removed from its parent.
        for (int i = 0; i < m_levels; ++i)
        {
            EXPECT_EQ(::chdir(".."), 0);
            EXPECT_EQ(::rmdir(m_name.c_str()), 0);
        }
        EXPECT_EQ(::fchdir(saved), 0);
        ::close(saved);
    }

private:
    std::string m_name;
    int m_levels;
};

TEST_F(Walk, FolderBeyondThePathLimitIsSkippedAndTheWalkGoesOn)
{
    Put("Old/zz/Old.cpp", "Old\n");
    ASSERT_TRUE(os::SetWorkingFolder(u"Old"));
    // Each level adds 200 characters, 199 for the name and one for the separator. With a limit of
    // 4096, for example, this gives 20 + 2 = 22 levels, or 4400 characters, which is past the
    // limit even before the base path is counted.
    const int levels = os::WorkingFolderLimit() / 200 + 2;
    DeepChain chain(std::string(199, 'd'), levels);
    ASSERT_TRUE(os::SetWorkingFolder(Root()));

    const RunStats stats = Run(u"Old", u"Old", u"New");
    // Only one skip is counted, since nothing below a skipped folder is visited.
    EXPECT_EQ(stats.foldersSkipped, 1);
    EXPECT_EQ(Get("New/zz/New.cpp"), "New\n");
    // The walk has renamed the top folder, so the chain now hangs below New, and Innermost and
    // Remove must start there.
    ASSERT_TRUE(os::SetWorkingFolder(u"New"));
    EXPECT_EQ(chain.Innermost(), "Old\n");
    chain.Remove();
    ASSERT_TRUE(os::SetWorkingFolder(Root()));
}
#endif

} // namespace
