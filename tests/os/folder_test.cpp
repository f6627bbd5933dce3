// The working folder, the folder listing and the entry lookup, on real folders.

#include "os_fixture.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <map>
#include <set>

using namespace os_testing;

namespace
{

const CString kSep(os::Separator(), 1);

std::map<std::string, os::EntryKind> ListHere()
{
    std::vector<os::FolderEntry> entries;
    EXPECT_TRUE(os::ListWorkingFolder(entries));
    std::map<std::string, os::EntryKind> byName;
    for (const os::FolderEntry& entry : entries)
    {
        EXPECT_TRUE(byName.emplace(Utf8(entry.name), entry.kind).second)
            << "listed twice: " << Utf8(entry.name);
    }
    return byName;
}

// Creates a folder in the working folder however long its full path gets, so that the tests
// can build folders beyond the working-folder limit.
bool MakeFolderHere(const CString& name)
{
#if defined(_WIN32)
    CString here;
    if (!os::GetWorkingFolder(here))
    {
        return false;
    }
    const CString full = CString(u"\\\\?\\") + here + u"\\" + name;
    return ::CreateDirectoryW(full.Wide(), nullptr) != 0;
#else
    return ::mkdir(name.ToUtf8().c_str(), 0755) == 0;
#endif
}

bool RemoveFolder(const CString& parent, const CString& name)
{
#if defined(_WIN32)
    const CString full = CString(u"\\\\?\\") + parent + u"\\" + name;
    return ::RemoveDirectoryW(full.Wide()) != 0;
#else
    return os::SetWorkingFolder(parent) && ::rmdir(name.ToUtf8().c_str()) == 0;
#endif
}

// Folders made by MakeFolderHere, removed innermost first when the test ends, whatever the
// outcome: the temporary folder's own clean-up cannot reach past the path limit.
class FolderChain
{
public:
    explicit FolderChain(CString home) : m_home(std::move(home)) {}
    ~FolderChain()
    {
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it)
        {
            EXPECT_TRUE(RemoveFolder(it->first, it->second)) << Utf8(it->second);
        }
        EXPECT_TRUE(os::SetWorkingFolder(m_home));
    }
    bool Make(const CString& name)
    {
        CString here;
        if (!os::GetWorkingFolder(here) || !MakeFolderHere(name))
        {
            return false;
        }
        m_made.emplace_back(here, name);
        return true;
    }

private:
    CString m_home;
    std::vector<std::pair<CString, CString>> m_made;
};

} // namespace

TEST(OsPlatform, SeparatorAndLimit)
{
#if defined(_WIN32)
    EXPECT_EQ(os::Separator(), u'\\');
    EXPECT_EQ(os::WorkingFolderLimit(), 260);
#else
    EXPECT_EQ(os::Separator(), u'/');
    EXPECT_GE(os::WorkingFolderLimit(), 256);
#endif
}

class WorkingFolder : public InTempFolder
{
};

TEST_F(WorkingFolder, ReportsTheFolderEntered)
{
    const CString base = m_temp.PathString();
    EXPECT_EQ(Utf8(Here()), Utf8(base));

    MakeFolder(u"Sub");
    MakeFolder(u"Папка 日本");
    const struct
    {
        CString path;
        CString expected;
    } steps[] = {
        {u"Sub", base + kSep + u"Sub"},
        {u"..", base},
        {u"Sub", base + kSep + u"Sub"},
        {u"../", base},
        {base + kSep + u"Папка 日本", base + kSep + u"Папка 日本"},
        {CString(u"..") + kSep, base},
        {u"Папка 日本", base + kSep + u"Папка 日本"},
        {base, base},
    };
    for (const auto& step : steps)
    {
        EXPECT_TRUE(os::SetWorkingFolder(step.path)) << Utf8(step.path);
        EXPECT_EQ(Utf8(Here()), Utf8(step.expected)) << "after entering " << Utf8(step.path);
    }
}

TEST_F(WorkingFolder, FailureLeavesItWhereItWas)
{
    Put(u"Main.cpp", "int main() {}\n");
    MakeFolder(u"Sub");
    ASSERT_TRUE(os::SetWorkingFolder(u"Sub"));
    const CString before = Here();
    for (const CString& path : {CString(u"Missing"), CString(u"../Main.cpp"), CString(u""),
                                m_temp.PathString() + kSep + u"Missing" + kSep + u"Deeper"})
    {
        EXPECT_FALSE(os::SetWorkingFolder(path)) << Utf8(path);
        EXPECT_EQ(Utf8(Here()), Utf8(before)) << Utf8(path);
    }
}

// Folders whose full path, with the terminator, fits in the limit can be entered; one
// character more cannot, and the working folder stays where it was.
TEST_F(WorkingFolder, LimitOnTheFullPath)
{
    const int limit = os::WorkingFolderLimit();
    FolderChain chain(m_temp.PathString());

    // Go down through long names until the next name can bring the path to the limit.
    const CString step(u'd', 200);
    auto room = [&] { return limit - 1 - Here().GetLength() - 1; };
    while (room() > 250)
    {
        ASSERT_TRUE(chain.Make(step));
        ASSERT_TRUE(os::SetWorkingFolder(step));
    }
    const CString parent = Here();
#if defined(_WIN32)
    // Windows keeps a working folder with a trailing backslash, so its own calls stop one
    // character short of the limit.
    const int fitting = room() - 1;
#else
    const int fitting = room();
#endif
    const CString fits(u'f', fitting);
    const CString tooLong(u't', room() + 1);
    ASSERT_TRUE(chain.Make(fits));
    ASSERT_TRUE(chain.Make(tooLong));
    ASSERT_EQ(parent.GetLength() + 1 + tooLong.GetLength() + 1, limit + 1);

    for (const CString& path : {tooLong, parent + kSep + tooLong})
    {
        EXPECT_FALSE(os::SetWorkingFolder(path));
        EXPECT_EQ(Utf8(Here()), Utf8(parent));
    }

    ASSERT_TRUE(os::SetWorkingFolder(fits));
    EXPECT_EQ(Utf8(Here()), Utf8(parent + kSep + fits));

#if !defined(_WIN32)
    // Exactly at the limit; a working folder past it, entered behind the layer's back, is
    // not reported.
    ASSERT_EQ(Here().GetLength() + 1, limit);
    ASSERT_TRUE(chain.Make(u"c"));
    ASSERT_EQ(::chdir("c"), 0);
    CString path;
    EXPECT_FALSE(os::GetWorkingFolder(path));
    ASSERT_EQ(::chdir(".."), 0);
#else
    // Where the system itself enters such a folder, the layer refuses to report it.
    const CString full = CString(u"\\\\?\\") + parent + u"\\" + tooLong;
    if (::SetCurrentDirectoryW(full.Wide()))
    {
        CString path;
        EXPECT_FALSE(os::GetWorkingFolder(path));
        ASSERT_TRUE(::SetCurrentDirectoryW(parent.Wide()));
    }
#endif
}

class Listing : public InTempFolder
{
};

TEST_F(Listing, EveryEntryWithItsKind)
{
    const std::vector<CString> files = {u"Main.cpp",  u"Ελληνικά.h",    u"日本語.txt",
                                        u"Кириллица", u"with space.rc", u"emoji 😀.cpp",
                                        u".hidden"};
    const std::vector<CString> folders = {u"Sub", u"Папка", u".git"};
    for (const CString& name : files)
    {
        Put(name, "x");
    }
    for (const CString& name : folders)
    {
        MakeFolder(name);
    }
    Put(u"Sub/inner.cpp", "not listed: it is one level down");

    const auto listed = ListHere();
    std::set<std::string> names;
    for (const auto& [name, kind] : listed)
    {
        names.insert(name);
    }
    std::set<std::string> expected;
    for (const CString& name : files)
    {
        expected.insert(Utf8(name));
    }
    for (const CString& name : folders)
    {
        expected.insert(Utf8(name));
    }
    EXPECT_EQ(names, expected);

    for (const CString& name :
         {CString(u"Main.cpp"), CString(u"日本語.txt"), CString(u"Кириллица")})
    {
        EXPECT_EQ(listed.at(Utf8(name)), os::EntryKind::Other) << Utf8(name);
    }
    EXPECT_EQ(listed.at("Sub"), os::EntryKind::Folder);
    EXPECT_EQ(listed.at(Utf8(u"Папка")), os::EntryKind::Folder);
}

TEST_F(Listing, EmptyFolderAndLargeFolder)
{
    EXPECT_TRUE(ListHere().empty());

    const int count = 600;
    for (int i = 0; i < count; ++i)
    {
        Put(CString::FromUtf8("file" + std::to_string(i) + ".txt"), "");
    }
    const auto listed = ListHere();
    EXPECT_EQ(listed.size(), static_cast<size_t>(count));
    EXPECT_EQ(listed.count("file0.txt"), 1u);
    EXPECT_EQ(listed.count("file599.txt"), 1u);
}

#if defined(_WIN32)
// Only a folder whose attribute word is the directory attribute alone is one to descend into.
TEST_F(Listing, FoldersWithFurtherAttributesAreOther)
{
    const struct
    {
        CString name;
        DWORD attributes;
    } folders[] = {
        {u"Plain", FILE_ATTRIBUTE_NORMAL},
        {u"Hidden", FILE_ATTRIBUTE_HIDDEN},
        {u"System", FILE_ATTRIBUTE_SYSTEM},
        {u"ReadOnly", FILE_ATTRIBUTE_READONLY},
    };
    for (const auto& folder : folders)
    {
        MakeFolder(folder.name);
        ASSERT_TRUE(SetAttributes(folder.name, folder.attributes));
    }
    ASSERT_EQ(Attributes(u"Plain"), 16u);
    ASSERT_EQ(Attributes(u"Hidden"), 18u);
    ASSERT_EQ(Attributes(u"System"), 20u);

    const auto listed = ListHere();
    EXPECT_EQ(listed.at("Plain"), os::EntryKind::Folder);
    EXPECT_EQ(listed.at("Hidden"), os::EntryKind::Other);
    EXPECT_EQ(listed.at("System"), os::EntryKind::Other);
    // Some file systems keep no read-only attribute on folders; where it sticks (17), the
    // folder is no plain folder either.
    EXPECT_EQ(listed.at("ReadOnly"),
              Attributes(u"ReadOnly") == 16u ? os::EntryKind::Folder : os::EntryKind::Other);
    for (const auto& folder : folders)
    {
        SetAttributes(folder.name, FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(Listing, SymbolicLinksAreLinks)
{
    MakeFolder(u"Sub");
    Put(u"Main.cpp", "x");
    ::CreateSymbolicLinkW(L"ToSub", L"Sub", SYMBOLIC_LINK_FLAG_DIRECTORY);
    ::CreateSymbolicLinkW(L"ToMain.cpp", L"Main.cpp", 0);
    // Some systems report success without making the link.
    if (!(Attributes(u"ToSub") != INVALID_FILE_ATTRIBUTES &&
          (Attributes(u"ToSub") & FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !(Attributes(u"ToMain.cpp") != INVALID_FILE_ATTRIBUTES &&
          (Attributes(u"ToMain.cpp") & FILE_ATTRIBUTE_REPARSE_POINT)))
    {
        GTEST_SKIP() << "symbolic links cannot be made here";
    }
    const auto listed = ListHere();
    EXPECT_EQ(listed.at("ToSub"), os::EntryKind::Link);
    EXPECT_EQ(listed.at("ToMain.cpp"), os::EntryKind::Link);
    EXPECT_EQ(listed.at("Sub"), os::EntryKind::Folder);

    os::File file;
    EXPECT_FALSE(os::OpenForReading(u"ToMain.cpp", file));
}
#else
TEST_F(Listing, LinksAndSpecialFiles)
{
    MakeFolder(u"Sub");
    Put(u"Main.cpp", "x");
    ASSERT_EQ(::symlink("Sub", "ToSub"), 0);
    ASSERT_EQ(::symlink("Main.cpp", "ToMain.cpp"), 0);
    ASSERT_EQ(::symlink("Nowhere", "Dangling"), 0);
    ASSERT_EQ(::mkfifo("Pipe", 0644), 0);
    MakeFolder(u"ReadOnly");
    ASSERT_EQ(::chmod("ReadOnly", 0555), 0);

    const auto listed = ListHere();
    EXPECT_EQ(listed.size(), 7u);
    // A read-only folder is no plain folder, as on Windows.
    EXPECT_EQ(listed.at("ReadOnly"), os::EntryKind::Other);
    EXPECT_EQ(listed.at("Sub"), os::EntryKind::Folder);
    EXPECT_EQ(listed.at("Main.cpp"), os::EntryKind::Other);
    EXPECT_EQ(listed.at("ToSub"), os::EntryKind::Link);
    EXPECT_EQ(listed.at("ToMain.cpp"), os::EntryKind::Link);
    EXPECT_EQ(listed.at("Dangling"), os::EntryKind::Link);
    EXPECT_EQ(listed.at("Pipe"), os::EntryKind::Other);
}
#endif

class EntryLookup : public InTempFolder
{
};

TEST_F(EntryLookup, NamesAndPatterns)
{
    Put(u"Main.cpp", "x");
    Put(u"Ελληνικά.h", "x");
    MakeFolder(u"Sub");
    const struct
    {
        CString name;
        bool exists;
    } cases[] = {
        {u"Main.cpp", true},
        {u"Ελληνικά.h", true},
        {u"Sub", true},
        {u"Missing.cpp", false},
        {u"", false},
        {u"Sub/Missing", false},
#if defined(_WIN32)
        // Windows matches the name as a directory-search pattern, without regard to case.
        {u"*.cpp", true},
        {u"M?in.cpp", true},
        {u"MAIN.CPP", true},
        {u"*.xyz", false},
#else
        {u"*.cpp", false},
        {u"Main.CPP", false},
#endif
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(os::EntryExists(c.name), c.exists) << Utf8(c.name);
    }
}

#if !defined(_WIN32)
TEST_F(EntryLookup, NamesAreLiteralAndLinksAreEntries)
{
    Put(u"*.cpp", "x");
    ASSERT_EQ(::symlink("Nowhere", "Dangling"), 0);
    EXPECT_TRUE(os::EntryExists(u"*.cpp"));
    EXPECT_FALSE(os::EntryExists(u"?.cpp"));
    EXPECT_TRUE(os::EntryExists(u"Dangling"));
}
#endif
