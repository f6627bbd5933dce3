// The folder index of the reference check: a name is found ignoring case, the entry spelt
// exactly so is preferred, else the first in the listing; and one index is made once per folder
// however many threads ask for it.
#include "engine/check/folder_index.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Builds folder indexes from literal listings, calling Add for each name and Seal once before the
// first Find, and compares each answer with the position at which the name was added, or kNone.
// The later part puts its own Make under FolderIndexes and has eight threads ask for the same four
// folders at once. An atomic counter in that class shows how many indexes were made.
FolderIndex Indexed(const std::vector<std::u16string>& names)
{
    FolderIndex index;
    for (const std::u16string& name : names)
    {
        index.Add(name);
    }
    index.Seal();
    return index;
}

TEST(FolderIndex, FindsIgnoringCaseAndPrefersTheExactName)
{
    const FolderIndex index = Indexed({u"Resource.h", u"resource.H", u"RESOURCE.H", u"main.cpp",
                                       u"\u00C9t\u00E9.rc", u"Alpha", u"alpha.h"});
    struct Case
    {
        const char* what;
        std::u16string name;
        size_t expected;
    };
    const std::vector<Case> cases = {
        {"exact, the first of three spellings", u"Resource.h", 0},
        {"exact, the second", u"resource.H", 1},
        {"exact, the third", u"RESOURCE.H", 2},
        {"no exact spelling: the first in the listing", u"resource.h", 0},
        {"ignoring case", u"MAIN.CPP", 3},
        {"beyond ASCII", u"\u00E9T\u00C9.RC", 4},
        {"a longer name that starts alike is another name", u"alpha.hpp", FolderIndex::kNone},
        {"a shorter one too", u"alph", FolderIndex::kNone},
        {"a folder and a file apart", u"ALPHA", 5},
        {"missing", u"other.h", FolderIndex::kNone},
        {"empty", u"", FolderIndex::kNone},
    };
    // One buffer serves all the lookups, so what a longer name leaves in it must not change the
    // answer for a shorter one.
    std::u16string scratch;
    for (const Case& c : cases)
    {
        EXPECT_EQ(index.Find(c.name, scratch), c.expected) << c.what;
    }
    // Spellings that differ only in case stay separate entries, so all seven are counted.
    EXPECT_EQ(index.Size(), 7u);
    EXPECT_EQ(index.Name(4), u"\u00C9t\u00E9.rc");
}

TEST(FolderIndex, AnEmptyFolderFindsNothing)
{
    const FolderIndex index = Indexed({});
    std::u16string scratch;
    EXPECT_EQ(index.Find(u"a", scratch), FolderIndex::kNone);
}

TEST(FolderIndex, ManyNamesAreAllFound)
{
    std::vector<std::u16string> names;
    for (int i = 0; i < 5000; ++i)
    {
        std::u16string name = u"unit";
        for (const char ch : std::to_string(i))
        {
            name += static_cast<char16_t>(ch);
        }
        // The names differ only in their digits, so a lookup has to tell apart thousands that
        // start and end alike.
        names.push_back(name + u".cpp");
    }
    const FolderIndex index = Indexed(names);
    std::u16string scratch;
    for (size_t i = 0; i < names.size(); ++i)
    {
        std::u16string upper = names[i];
        for (char16_t& ch : upper)
        {
            ch = FoldForLookup(ch);
        }
        // The names are distinct, so the only right answer is i; ASSERT ends the test at the first
        // miss instead of reporting thousands.
        ASSERT_EQ(index.Find(names[i], scratch), i);
        ASSERT_EQ(index.Find(upper, scratch), i);
    }
}

// Counts the indexes it makes.
class CountingIndexes : public FolderIndexes
{
public:
    // Atomic because Make can run on whichever thread asks for a folder first.
    std::atomic<int> made{0};

protected:
    // The index made holds one entry, the folder's own name, so a caller can tell from Name(0)
    // which folder it was made for.
    std::shared_ptr<const FolderIndex> Make(const CString& folder) override
    {
        ++made;
        if (folder == CString(u"missing"))
        {
            return nullptr;
        }
        auto index = std::make_shared<FolderIndex>();
        index->Add(folder.View());
        index->Seal();
        return index;
    }
};

// The threads make 8 * 200 * 4 = 6400 lookups, yet the count must end at 4: three indexes and one
// null. The null for "missing" must therefore be remembered too, or each later request would make
// it again.
TEST(FolderIndexes, EachFolderIsMadeOnceForAllThreads)
{
    CountingIndexes indexes;
    const std::vector<CString> folders = {u"a", u"b", u"c", u"missing"};
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round)
            {
                for (const CString& folder : folders)
                {
                    // Make returns a shared pointer but Find a plain one, so indexes has to keep
                    // the object alive while the caller uses it.
                    const FolderIndex* index = indexes.Find(folder);
                    const bool right = folder == CString(u"missing")
                                           ? index == nullptr
                                           : index != nullptr && index->Name(0) == folder.View();
                    if (!right)
                    {
                        ++wrong;
                    }
                }
            }
        });
    }
    // The lambdas hold the locals by reference, so every thread must end before the counts are
    // read and the locals go away.
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(indexes.made.load(), 4);
}

} // namespace
