#include "engine/walk/rename_engine.h"

#include "tests/engine/engine_fixture.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{

using namespace engine_testing;

class Walk : public InTempFolder
{
protected:
    // Walks `folder` (relative to the temporary folder) as the rename command does: the working
    // folder saved before and restored after.
    RunStats Run(const char16_t* folder, const char16_t* oldText, const char16_t* newText,
                 RenameOptions options = RenameOptions{})
    {
        return WalkAsTheCommandDoes(m_observer, Path(folder), oldText, newText, options);
    }

    RecordingObserver m_observer{Root()};
};

RenameOptions Options(int renameNames, int ignoreCase, int wholeMatch, int keepCase = 0)
{
    RenameOptions options;
    options.m_bRenameNames = renameNames;
    options.m_bIgnoreCase = ignoreCase;
    options.m_bWholeMatch = wholeMatch;
    options.m_bKeepCase = keepCase;
    return options;
}

TEST_F(Walk, NestedNamesChangeChildFirst)
{
    Put("Old/Old/Old.cpp", "class Old;\n");
    const RunStats stats = Run(u"Old", u"Old", u"New");
    EXPECT_EQ(Tree(), "New/\nNew/New/\nNew/New/New.cpp\n");
    EXPECT_EQ(Get("New/New/New.cpp"), "class New;\n");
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

TEST_F(Walk, NamesBeginningWithAFullStopAreSkippedWhole)
{
    Put("Old/.Old/Old.cpp", "Old\n");
    Put("Old/.Old.cpp", "Old\n");
    Run(u"Old", u"Old", u"New");
    EXPECT_EQ(Tree(), "New/\nNew/.Old.cpp\nNew/.Old/\nNew/.Old/Old.cpp\n");
    EXPECT_EQ(Get("New/.Old/Old.cpp"), "Old\n");
    EXPECT_EQ(Get("New/.Old.cpp"), "Old\n");
}

// Files and folders are named under the case rule their contents follow, so a name in another
// case than the old text changes with every line that names it, and under keep-case in its own
// case style.
TEST_F(Walk, NamesFollowTheContentsCaseRule)
{
    using Files = std::vector<std::pair<std::string, std::string>>;
    const struct
    {
        const char* rule;
        RenameOptions options;
        const char16_t* top;
        const char16_t* newText;
        Files files;
        const char* tree;
        Files contents; // afterwards
    } cases[] = {
        {"ignoring case",
         Options(1, 1, 0),
         u"Top",
         u"Beta",
         {{"Top/alpha.cpp", "#include \"ALPHA.H\"\n"},
          {"Top/ALPHA.H", ""},
          {"Top/alpha/x.txt", "ALPHA\n"}},
         "Top/\nTop/Beta.H\nTop/Beta.cpp\nTop/Beta/\nTop/Beta/x.txt\n",
         {{"Top/Beta.cpp", "#include \"Beta.H\"\n"}, {"Top/Beta/x.txt", "Beta\n"}}},
        {"minding case: names in another case stay",
         Options(1, 0, 0),
         u"Top",
         u"Beta",
         {{"Top/alpha.cpp", "alpha\n"}, {"Top/Alpha.h", "Alpha\n"}, {"Top/alpha/x.txt", ""}},
         "Top/\nTop/Beta.h\nTop/alpha.cpp\nTop/alpha/\nTop/alpha/x.txt\n",
         {{"Top/alpha.cpp", "alpha\n"}, {"Top/Beta.h", "Beta\n"}}},
        // The top folder too, in its own style.
        {"keeping case",
         Options(1, 1, 0, 1),
         u"Alpha",
         u"betaMax",
         {{"Alpha/alpha.rc", "#include \"ALPHA.H\"\n"},
          {"Alpha/ALPHA.H", "#ifndef ALPHA_H\n"},
          {"Alpha/AlphaDlg.cpp", "CAlphaDlg\n"},
          {"Alpha/aLPHA.txt", ""},
          {"Alpha/alpha/x.txt", ""}},
         "BetaMax/\nBetaMax/BETAMAX.H\nBetaMax/BetaMaxDlg.cpp\nBetaMax/betaMax.txt\n"
         "BetaMax/betamax.rc\nBetaMax/betamax/\nBetaMax/betamax/x.txt\n",
         {{"BetaMax/betamax.rc", "#include \"BETAMAX.H\"\n"},
          {"BetaMax/BETAMAX.H", "#ifndef BETAMAX_H\n"},
          {"BetaMax/BetaMaxDlg.cpp", "CBetaMaxDlg\n"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rule);
        for (const auto& [path, bytes] : c.files)
        {
            Put(path, bytes);
        }
        Run(c.top, u"Alpha", c.newText, c.options);
        EXPECT_EQ(Tree(), c.tree);
        for (const auto& [path, bytes] : c.contents)
        {
            EXPECT_EQ(Get(path), bytes) << path;
        }
        for (const auto& entry : fs::directory_iterator(m_temp.Path()))
        {
            fs::remove_all(entry.path()); // the next case starts from nothing
        }
    }
}

// A name the rule would give that is taken already: the entry keeps its own, and the other is
// never replaced.
TEST_F(Walk, ANameInAnotherCaseNeverReplacesAnEntry)
{
    Put("Top/alpha.txt", "1");
    Put("Top/Beta.txt", "2");
    const RunStats stats = Run(u"Top", u"Alpha", u"Beta", Options(1, 1, 0));
    EXPECT_EQ(Get("Top/alpha.txt"), "1");
    EXPECT_EQ(Get("Top/Beta.txt"), "2");
    EXPECT_EQ(stats.renameFailures, 1);
}

// Names follow the same whole-word rule as contents, so every reference still names its file.
TEST_F(Walk, WholeWordsInNamesAndContentsAlike)
{
    Put("Old/Old.cpp", "#include \"Old.h\"\n#include \"OldApp.h\"\nclass COldApp;\n");
    Put("Old/Old.h", "");
    Put("Old/OldApp.h", "");
    Put("Old/Old_1.txt", "");
    Put("Old/Old-1.txt", "");
    Put("Old/x.Old", "");
    MakeFolder("Old/sub/Old");
    MakeFolder("Old/OldSub");
    Run(u"Old", u"Old", u"New", Options(1, 1, 1));
    EXPECT_EQ(Tree(), "New/\nNew/New-1.txt\nNew/New.cpp\nNew/New.h\nNew/OldApp.h\nNew/OldSub/\n"
                      "New/Old_1.txt\nNew/sub/\nNew/sub/New/\nNew/x.New\n");
    EXPECT_EQ(Get("New/New.cpp"), "#include \"New.h\"\n#include \"OldApp.h\"\nclass COldApp;\n");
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
    engine.WalkFolder(Path(u"Old") + os::Separator(), u"Old", u"New");
    PopFolder();
    EXPECT_EQ(Tree(), "Old/\nOld/New.cpp\n");
}

TEST_F(Walk, RelativeFolderPathIsWalkedAndRenamed)
{
    Put("Old/Old/Old.cpp", "Old\n");
    RecordingObserver observer(Root());
    RenameEngine engine(RunSettings{}, observer);
    PushFolder();
    engine.WalkFolder(u"Old", u"Old", u"New");
    PopFolder();
    EXPECT_EQ(Tree(), "New/\nNew/New/\nNew/New/New.cpp\n");
    EXPECT_EQ(observer.seen, std::vector<std::string>{"/Old/Old/Old.cpp"});
}

#if defined(_WIN32)
// A folder whose attribute word is more than "directory" is not descended into: it goes
// through the per-file step, which cannot open it and gives it its new name.
TEST_F(Walk, FolderWithFurtherAttributesIsHandledLikeAFile)
{
    const DWORD attributes[] = {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN,
                                FILE_ATTRIBUTE_SYSTEM};
    int checked = 0;
    for (DWORD attribute : attributes)
    {
        SCOPED_TRACE(attribute);
        Put("Top/Old.txt/Old.cpp", "Old\n");
        const std::wstring folder = PathOf("Top/Old.txt").wstring();
        ASSERT_TRUE(::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_DIRECTORY | attribute));
        if (::GetFileAttributesW(folder.c_str()) != (FILE_ATTRIBUTE_DIRECTORY | attribute))
        {
            // Some file systems (Wine's among them) keep no read-only attribute on folders.
            fs::remove_all(PathOf("Top"));
            continue;
        }
        ++checked;
        RecordingObserver observer(Root());
        RenameEngine engine(RunSettings{}, observer);
        PushFolder();
        engine.WalkFolder(Path(u"Top"), u"Old", u"New");
        PopFolder();
        EXPECT_EQ(observer.messages, std::vector<std::string>{"Can't open for reading\nOld.txt"});
        EXPECT_EQ(Tree(), "Top/\nTop/New.txt/\nTop/New.txt/Old.cpp\n");
        EXPECT_EQ(Get("Top/New.txt/Old.cpp"), "Old\n");
        ::SetFileAttributesW(PathOf("Top/New.txt").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(PathOf("Top"));
    }
    EXPECT_GE(checked, 2);
}
#endif

#if !defined(_WIN32)
TEST_F(Walk, NamesThatAreNotUtf8PassThroughUnchanged)
{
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

// Reached through a link, the walked folder's parent is not the link's: the link's name is no
// name of that parent, so nothing there is renamed (here an unrelated entry of that name).
TEST_F(Walk, TopFolderReachedThroughALinkKeepsItsName)
{
    Put("real/Target/Old.cpp", "Old\n");
    Put("real/OldLink/mine.txt", "mine\n");
    MakeFolder("links");
    ASSERT_EQ(::symlink(PathOf("real/Target").c_str(), PathOf("links/OldLink").c_str()), 0);
    Run(u"links/OldLink", u"Old", u"New");
    EXPECT_TRUE(Exists("real/Target/New.cpp"));
    EXPECT_TRUE(Exists("real/OldLink/mine.txt"));
    EXPECT_TRUE(fs::is_symlink(PathOf("links/OldLink")));
}

TEST_F(Walk, FifoWithAListedExtensionIsReportedNotWaitedFor)
{
    MakeFolder("Top");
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
    ASSERT_EQ(::chmod(PathOf("Top/Old.txt").c_str(), 0555), 0);
    Run(u"Top", u"Old", u"New");
    EXPECT_EQ(m_observer.messages, std::vector<std::string>{"Can't open for reading\nOld.txt"});
    EXPECT_EQ(Tree(), "Top/\nTop/New.txt/\nTop/New.txt/Old.cpp\n");
    EXPECT_EQ(Get("Top/New.txt/Old.cpp"), "Old\n");
}

#endif

// A chain of folders below `base` whose innermost full path lies far beyond the limit of a
// working folder, with a file Old.cpp at its end. Built and removed without ever entering it.
class DeepChain
{
public:
    DeepChain(const fs::path& base, int levels)
    {
        fs::path path = base;
        for (int i = 0; i < levels; ++i)
        {
            path /= std::string(199, 'd');
            m_folders.push_back(path);
            EXPECT_TRUE(MakeFolder(path));
        }
        m_file = path / "Old.cpp";
        EXPECT_TRUE(Write(m_file, "Old\n"));
    }
    ~DeepChain()
    {
        Remove(m_file, false);
        for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it)
        {
            Remove(*it, true);
        }
    }
    DeepChain(const DeepChain&) = delete;
    DeepChain& operator=(const DeepChain&) = delete;

    std::string Innermost() const { return Read(m_file); }

private:
#if defined(_WIN32)
    // Extended-length paths reach beyond the 260 characters of ordinary ones.
    static std::wstring Long(const fs::path& path)
    {
        return L"\\\\?\\" + fs::path(path).make_preferred().wstring();
    }
    static bool MakeFolder(const fs::path& path)
    {
        return ::CreateDirectoryW(Long(path).c_str(), nullptr) != 0;
    }
    static bool Write(const fs::path& path, const std::string& bytes)
    {
        HANDLE file = ::CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        const bool ok =
            file != INVALID_HANDLE_VALUE &&
            ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
        ::CloseHandle(file);
        return ok;
    }
    static std::string Read(const fs::path& path)
    {
        HANDLE file = ::CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        char buffer[64];
        DWORD count = 0;
        if (file == INVALID_HANDLE_VALUE ||
            !::ReadFile(file, buffer, sizeof buffer, &count, nullptr))
        {
            count = 0;
        }
        ::CloseHandle(file);
        return std::string(buffer, count);
    }
    static void Remove(const fs::path& path, bool folder)
    {
        folder ? ::RemoveDirectoryW(Long(path).c_str()) : ::DeleteFileW(Long(path).c_str());
    }
#else
    // Paths this long reach the system only relative to an open folder.
    template <class Action> static auto At(const fs::path& path, Action action)
    {
        // Walks down from the base by relative steps; every step is short.
        fs::path base = path;
        std::vector<std::string> steps;
        do
        {
            steps.insert(steps.begin(), base.filename().string());
            base = base.parent_path();
        } while (base.string().size() > 1000);
        int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
        for (size_t i = 0; i + 1 < steps.size(); ++i)
        {
            const int next = ::openat(fd, steps[i].c_str(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        auto result = action(fd, steps.back().c_str());
        ::close(fd);
        return result;
    }
    static bool MakeFolder(const fs::path& path)
    {
        return At(path, [](int fd, const char* name) { return ::mkdirat(fd, name, 0755) == 0; });
    }
    static bool Write(const fs::path& path, const std::string& bytes)
    {
        return At(path, [&](int fd, const char* name) {
            const int file = ::openat(fd, name, O_WRONLY | O_CREAT | O_EXCL, 0644);
            const bool ok = file >= 0 && ::write(file, bytes.data(), bytes.size()) ==
                                             static_cast<ssize_t>(bytes.size());
            ::close(file);
            return ok;
        });
    }
    static std::string Read(const fs::path& path)
    {
        return At(path, [](int fd, const char* name) {
            char buffer[64];
            const int file = ::openat(fd, name, O_RDONLY);
            const ssize_t count = file >= 0 ? ::read(file, buffer, sizeof buffer) : 0;
            ::close(file);
            return std::string(buffer, count > 0 ? static_cast<size_t>(count) : 0);
        });
    }
    static void Remove(const fs::path& path, bool folder)
    {
        At(path, [&](int fd, const char* name) {
            return ::unlinkat(fd, name, folder ? AT_REMOVEDIR : 0);
        });
    }
#endif

    std::vector<fs::path> m_folders;
    fs::path m_file;
};

TEST_F(Walk, FolderBeyondThePathLimitIsSkippedAndTheWalkGoesOn)
{
    Put("Old/zz/Old.cpp", "Old\n");
    const int levels = os::WorkingFolderLimit() / 200 + 2;
    {
        DeepChain chain(PathOf("Old"), levels);
        const RunStats stats = Run(u"Old", u"Old", u"New", Options(0, 1, 0));
        EXPECT_EQ(stats.foldersSkipped, 1);
        EXPECT_EQ(m_observer.skipped.size(), 1u);
        EXPECT_EQ(Get("Old/zz/Old.cpp"), "New\n");
        EXPECT_EQ(chain.Innermost(), "Old\n");
    }
    EXPECT_EQ(Tree(), "Old/\nOld/zz/\nOld/zz/Old.cpp\n");
}

} // namespace
