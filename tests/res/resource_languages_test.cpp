// Every resource of the program, found by enumeration: the exact set, each in Russian (Russia).
#include "res/resource.h"
#include "tests/res/resource_reader.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

using namespace res_test;

namespace
{

// Type and name as numbers (every resource here has numeric ids), and the language.
using Found = std::tuple<WORD, WORD, WORD>;

// Innermost step of the enumeration: the last argument carries the address of the test's set
// through all three callbacks as an integer. Returning TRUE asks for the next language.
BOOL CALLBACK OnLanguage(HMODULE, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR found)
{
    // A type or name given as a string arrives as a real pointer, whose low word would mean
    // nothing. Such a resource is stored under 0xFFFF, which the expected set lacks, so the
    // comparison fails.
    if (!IS_INTRESOURCE(type) || !IS_INTRESOURCE(name))
    {
        reinterpret_cast<std::set<Found>*>(found)->emplace(0xFFFF, 0xFFFF, language);
        return TRUE;
    }
    reinterpret_cast<std::set<Found>*>(found)->emplace(LOWORD(reinterpret_cast<ULONG_PTR>(type)),
                                                       LOWORD(reinterpret_cast<ULONG_PTR>(name)),
                                                       language);
    return TRUE;
}

BOOL CALLBACK OnName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR found)
{
    EnumResourceLanguagesW(module, type, name, OnLanguage, found);
    return TRUE;
}

// Outermost step: for each type it lists the names, and OnName then lists the languages of each
// name.
BOOL CALLBACK OnType(HMODULE module, LPWSTR type, LONG_PTR found)
{
    EnumResourceNamesW(module, type, OnName, found);
    return TRUE;
}

TEST(ResourceLanguages, EveryResourceIsRussianAndNoneIsMissing)
{
    constexpr WORD kRu = kRussian;
    // Sets make the order of enumeration irrelevant, while equality catches a missing resource as
    // well as an extra one. String tables are named by block, so 101 / 16 + 1 gives 7.
    const std::set<Found> want = {
        {LOWORD(RT_ICON), 1, kRu},
        {LOWORD(RT_ICON), 2, kRu},
        {LOWORD(RT_ICON), 3, kRu},
        {LOWORD(RT_MENU), IDR_MAINMENU, kRu},
        {LOWORD(RT_DIALOG), IDD_ABOUTBOX, kRu},
        {LOWORD(RT_DIALOG), IDD_QUORVEL_DIALOG, kRu},
        {LOWORD(RT_DIALOG), IDD_RUN_PROGRESS, kRu},
        {LOWORD(RT_DIALOG), IDD_PREVIEW, kRu},
        {LOWORD(RT_STRING), IDS_ABOUTBOX / 16 + 1, kRu},
        {LOWORD(RT_GROUP_ICON), IDR_MAINFRAME, kRu},
        {LOWORD(RT_VERSION), 1, kRu},
        {24 /* manifest */, 1, kRu},
        {240 /* dialog-initialisation data */, IDD_ABOUTBOX, kRu},
        {240, IDD_QUORVEL_DIALOG, kRu},
    };
    std::set<Found> found;
    // The callbacks run before this call returns, so the local set is complete afterwards.
    ASSERT_TRUE(EnumResourceTypesW(nullptr, OnType, reinterpret_cast<LONG_PTR>(&found)));
    EXPECT_EQ(found, want);
    EXPECT_EQ(kRu, 0x0419);
}

} // namespace
