/*
 * Checks a fixed table of twelve extensions, closed by an empty entry, and the shared list filled
 * from it in the same order.
 */
#include "engine/extensions.h"

#include <gtest/gtest.h>

namespace
{

const char16_t* const kExpected[] = {u"cpp",     u"h",   u"hpj", u"rc",  u"vcproj", u"vcxproj",
                                     u"filters", u"sln", u"txt", u"htm", u"html",   u"pln"};

TEST(Extensions, ListIsEmptyUntilFilled)
{
    EXPECT_TRUE(ExtensionList.IsEmpty());
}

TEST(Extensions, TableHoldsTwelveEntriesThenAnEmptyOne)
{
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(CString(ExtensionTable[i]), CString(kExpected[i]));
    }
    EXPECT_EQ(CString(ExtensionTable[12]), CString());
}

TEST(Extensions, FillAppendsTheTableInOrder)
{
    // The list outlives each test, so entries left from before would push the size past 12.
    ExtensionList.RemoveAll();
    FillExtensionList();
    ASSERT_EQ(ExtensionList.GetSize(), 12);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(ExtensionList[i], CString(kExpected[i]));
    }
}

} // namespace
