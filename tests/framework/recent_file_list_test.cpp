// The recent-file list: its ordering rules, its menu texts, and its settings in the test
// prefix's real registry through the application's profile functions.
#include "framework/recent_file_list.h"
#include "framework/win_app.h"
#include "framework_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using testing_support::ReadRegistryString;

// One object serves all the tests in this program, so whatever a test changes in it remains until
// SetUp resets it.
CWinApp theApp; // named after the executable: recent_file_list_test

const CString kCompany = u"Quorvel Framework Tests";
// Consists of Software, the company name and the application's name, so it must change together
// with kCompany or the executable's name. Otherwise the tests would look in, and clean up, a
// different key than the application uses.
const CString kAppKey = CString(u"Software\\Quorvel Framework Tests\\recent_file_list_test");
const CString kListKey = kAppKey + u"\\Recent File List";

// Copies every place including the unused ones, so a list of size 4 always gives four strings,
// with empty ones at the end.
std::vector<CString> Entries(const CRecentFileList& list)
{
    std::vector<CString> entries;
    for (int i = 0; i < list.GetSize(); ++i)
    {
        entries.push_back(list[i]);
    }
    return entries;
}

class RecentFileList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Also cleared before the test, since a run that was cut short would have skipped TearDown
        // and left values behind.
        testing_support::DeleteRegistryTree(kAppKey);
        theApp.SetRegistryKey(kCompany.Wide());
        // Drops the list that an earlier test may have loaded into the shared application object.
        theApp.m_pRecentFileList.reset();
    }
    void TearDown() override { testing_support::DeleteRegistryTree(kAppKey); }
};

TEST_F(RecentFileList, TheApplicationIsNamedAfterItsExecutable)
{
    EXPECT_EQ(CString(theApp.m_pszAppName), CString(u"recent_file_list_test"));
    EXPECT_EQ(CString(AfxGetAppName()), CString(u"recent_file_list_test"));
    EXPECT_EQ(AfxGetApp(), &theApp);
}

TEST_F(RecentFileList, AddsInFrontMovesKnownPathsAndDropsTheOldest)
{
    struct Case
    {
        const char* name;
        std::vector<const char16_t*> added;
        std::vector<CString> entries;
    };
    // With four places, adding 1 to 5 pushes out C:\1, the oldest. Adding C:\2 again to a full
    // list only moves it to the front, so C:\1 survives.
    const Case cases[] = {
        {"newest first", {u"C:\\A", u"C:\\B"}, {u"C:\\B", u"C:\\A", u"", u""}},
        {"known path moves to the front",
         {u"C:\\A", u"C:\\B", u"C:\\C", u"C:\\A"},
         {u"C:\\A", u"C:\\C", u"C:\\B", u""}},
        {"letter case does not matter; the new spelling stays",
         {u"C:\\Work\\Demo", u"C:\\B", u"c:\\WORK\\demo"},
         {u"c:\\WORK\\demo", u"C:\\B", u"", u""}},
        {"the front entry added again", {u"C:\\A", u"C:\\A"}, {u"C:\\A", u"", u"", u""}},
        {"five paths keep the last four",
         {u"C:\\1", u"C:\\2", u"C:\\3", u"C:\\4", u"C:\\5"},
         {u"C:\\5", u"C:\\4", u"C:\\3", u"C:\\2"}},
        {"a known path in a full list drops nothing",
         {u"C:\\1", u"C:\\2", u"C:\\3", u"C:\\4", u"C:\\2"},
         {u"C:\\2", u"C:\\4", u"C:\\3", u"C:\\1"}},
        {"empty paths are ignored", {u"C:\\A", u"", nullptr}, {u"C:\\A", u"", u"", u""}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRecentFileList list(4);
        for (const char16_t* path : c.added)
        {
            // The cast works because wchar_t has 16 bits on Windows, like char16_t. A null path
            // stays null and must be ignored like an empty one.
            list.Add(reinterpret_cast<const wchar_t*>(path));
        }
        EXPECT_EQ(Entries(list), c.entries);
    }
}

TEST_F(RecentFileList, RemoveMovesLaterEntriesUp)
{
    CRecentFileList list(4);
    for (const wchar_t* path : {L"C:\\1", L"C:\\2", L"C:\\3"})
    {
        list.Add(path);
    }
    // The newest path is at index 0, so the list reads 3, 2, 1 and this takes out C:\2.
    list.Remove(1);
    EXPECT_EQ(Entries(list), (std::vector<CString>{u"C:\\3", u"C:\\1", u"", u""}));
    list.Remove(7); // no such place
    EXPECT_EQ(list.GetEntryCount(), 2);
    // Reading past the end gives an empty string.
    EXPECT_EQ(list[9], CString());
}

TEST_F(RecentFileList, MenuTextsAreNumberedWithAmpersandsDoubled)
{
    CRecentFileList list(4);
    list.Add(L"C:\\R&D\\A&&B");
    list.Add(L"C:\\Work\\Demo");
    // The number is the index plus one, and its ampersand makes the digit the item's access key.
    // Ampersands in the path are doubled so that they show as text: R&D becomes R&&D, and A&&B
    // becomes A&&&&B.
    EXPECT_EQ(list.MenuText(0), CString(u"&1 C:\\Work\\Demo"));
    EXPECT_EQ(list.MenuText(1), CString(u"&2 C:\\R&&D\\A&&&&B"));
}

TEST_F(RecentFileList, WrittenValuesAreReadBackFromTheRegistry)
{
    CRecentFileList written(4);
    written.Add(L"C:\\Work\\Old");
    // A path outside ASCII checks that the text survives the way to the registry and back. Added
    // last, it is stored as File1.
    written.Add(L"D:\\\u041f\u0440\u043e\u0435\u043a\u0442");
    written.WriteList();

    EXPECT_EQ(ReadRegistryString(kListKey, u"File1"),
              CString(u"D:\\\u041f\u0440\u043e\u0435\u043a\u0442"));
    EXPECT_EQ(ReadRegistryString(kListKey, u"File2"), CString(u"C:\\Work\\Old"));
    // Unused places leave no value at all, not an empty one.
    EXPECT_EQ(ReadRegistryString(kListKey, u"File3"), std::nullopt);

    CRecentFileList read(4);
    read.ReadList();
    EXPECT_EQ(Entries(read), Entries(written));

    // A shorter list written later leaves no stale values behind.
    CRecentFileList shorter(4);
    shorter.Add(L"E:\\Only");
    shorter.WriteList();
    EXPECT_EQ(ReadRegistryString(kListKey, u"File1"), CString(u"E:\\Only"));
    // File2 still held the older path, so writing the list has to remove values as well as set
    // them.
    EXPECT_EQ(ReadRegistryString(kListKey, u"File2"), std::nullopt);
}

TEST_F(RecentFileList, StoredValuesWithGapsOrRepeatsReadAsAWellFormedList)
{
    // File1 is missing, File3 repeats File2 in other letter case, and File5 lies beyond the four
    // places. Reading closes the gap, keeps the first spelling and ignores the fifth, which leaves
    // C:\A and C:\B.
    testing_support::WriteRegistryString(kListKey, u"File2", u"C:\\A");
    testing_support::WriteRegistryString(kListKey, u"File3", u"c:\\a");
    testing_support::WriteRegistryString(kListKey, u"File4", u"C:\\B");
    testing_support::WriteRegistryString(kListKey, u"File5", u"C:\\Beyond");
    CRecentFileList list(4);
    list.ReadList();
    EXPECT_EQ(Entries(list), (std::vector<CString>{u"C:\\A", u"C:\\B", u"", u""}));
}

TEST_F(RecentFileList, StartUpReadsTheListAndTheExitStepWritesIt)
{
    // Must be stored before LoadStdProfileSettings, which creates the list and reads it at once.
    testing_support::WriteRegistryString(kListKey, u"File1", u"C:\\Stored");
    theApp.LoadStdProfileSettings(4);
    ASSERT_NE(theApp.m_pRecentFileList, nullptr);
    EXPECT_EQ(theApp.m_pRecentFileList->GetSize(), 4);
    EXPECT_EQ((*theApp.m_pRecentFileList)[0], CString(u"C:\\Stored"));

    theApp.AddToRecentFileList(L"C:\\Work\\New");
    EXPECT_EQ(ReadRegistryString(kListKey, u"File1"), CString(u"C:\\Stored")); // not yet saved
    // Adding a path changed only the list in memory; this call writes it out, moving the stored
    // path down to File2.
    theApp.ExitInstance();
    EXPECT_EQ(ReadRegistryString(kListKey, u"File1"), CString(u"C:\\Work\\New"));
    EXPECT_EQ(ReadRegistryString(kListKey, u"File2"), CString(u"C:\\Stored"));
}

TEST_F(RecentFileList, FirstStartHasAnEmptyList)
{
    // SetUp has deleted the key, so there is nothing to read, yet the list object must still be
    // created.
    theApp.LoadStdProfileSettings(4);
    ASSERT_NE(theApp.m_pRecentFileList, nullptr);
    EXPECT_EQ(theApp.m_pRecentFileList->GetEntryCount(), 0);
    EXPECT_EQ((*theApp.m_pRecentFileList)[0], CString());
}

TEST_F(RecentFileList, ProfileStringsLiveUnderTheKeyAndTheApplicationName)
{
    EXPECT_EQ(theApp.GetProfileString(L"Section", L"Missing", L"fallback"), CString(u"fallback"));
    EXPECT_TRUE(theApp.WriteProfileString(L"Section", L"Value", L"text"));
    EXPECT_EQ(ReadRegistryString(kAppKey + u"\\Section", u"Value"), CString(u"text"));
    EXPECT_EQ(theApp.GetProfileString(L"Section", L"Value"), CString(u"text"));
    // A null value deletes the entry, and a null entry name, as used below, deletes the whole
    // section.
    EXPECT_TRUE(theApp.WriteProfileString(L"Section", L"Value", nullptr)); // removes the value
    EXPECT_EQ(ReadRegistryString(kAppKey + u"\\Section", u"Value"), std::nullopt);
    EXPECT_TRUE(theApp.WriteProfileString(L"Section", L"Value", L"again"));
    EXPECT_TRUE(theApp.WriteProfileString(L"Section", nullptr, nullptr)); // removes the section
    EXPECT_EQ(theApp.GetProfileString(L"Section", L"Value", L""), CString());

    // Without a registry key there is no store.
    theApp.SetRegistryKey(nullptr);
    EXPECT_FALSE(theApp.WriteProfileString(L"Section", L"Value", L"lost"));
    EXPECT_EQ(theApp.GetProfileString(L"Section", L"Value", L"default"), CString(u"default"));
}

} // namespace
