#include "engine/content/extensions.h"

#include <gtest/gtest.h>

namespace
{

// The twelve the window has always listed, then every other source type of a C++ project.
const char16_t* const kExpected[] = {
    u"cpp",      u"h",     u"hpj", u"rc",   u"vcproj", u"vcxproj", u"filters",
    u"sln",      u"txt",   u"htm", u"html", u"pln",    u"c",       u"cc",
    u"cxx",      u"hpp",   u"hxx", u"inl",  u"ixx",    u"idl",     u"odl",
    u"def",      u"rc2",   u"rgs", u"reg",  u"props",  u"targets", u"vcxitems",
    u"manifest", u"cmake", u"dsp", u"dsw",  u"mak"};
constexpr int kCount = static_cast<int>(std::size(kExpected));

TEST(Extensions, ListIsEmptyUntilFilled)
{
    EXPECT_TRUE(ExtensionList.IsEmpty());
}

TEST(Extensions, TableHoldsTheEntriesInOrderThenAnEmptyOne)
{
    static_assert(std::size(ExtensionTable) == kCount + 1);
    for (int i = 0; i < kCount; ++i)
    {
        EXPECT_EQ(CString(ExtensionTable[i]), CString(kExpected[i]));
    }
    EXPECT_EQ(CString(ExtensionTable[kCount]), CString());
}

TEST(Extensions, FillAppendsTheTableInOrder)
{
    ExtensionList.RemoveAll();
    FillExtensionList();
    ASSERT_EQ(ExtensionList.GetSize(), kCount);
    for (int i = 0; i < kCount; ++i)
    {
        EXPECT_EQ(ExtensionList[i], CString(kExpected[i]));
    }
}

// The shared run makes sure of the list whichever host calls it: an empty list is filled, and a
// filled one (the window's, shown in its list of types) gets no second copy of its entries.
TEST(Extensions, EnsureFillsAnEmptyListOnce)
{
    ExtensionList.RemoveAll();
    EnsureExtensionList();
    ASSERT_EQ(ExtensionList.GetSize(), kCount);
    EnsureExtensionList();
    EXPECT_EQ(ExtensionList.GetSize(), kCount);
    EXPECT_TRUE(IsListedExtension(u"main.cpp"));
}

TEST(Extensions, NamesAreComparedIgnoringTheCaseOfAToZ)
{
    ExtensionList.RemoveAll();
    FillExtensionList();
    const struct
    {
        const char16_t* name;
        bool listed;
    } cases[] = {
        {u"Main.CPP", true},   {u"x.Vcxproj.Filters", true},
        {u"util.C", true},     {u"a.tar.cmake", true},
        {u"Makefile", false},  {u"notes.", false},
        {u".h", true},         {u"a.cpp.bak", false},
        {u"a.c\u0131", false}, {u"Alpha.RC2", true},
        {u"a.h ", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsListedExtension(c.name), c.listed) << CString(c.name).ToUtf8();
    }
}

} // namespace
