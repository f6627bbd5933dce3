// The version block, read through the version API from this program's own file.
#include "tests/res/resource_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<char> OwnVersionInfo()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    DWORD ignored = 0;
    std::vector<char> block(GetFileVersionInfoSizeW(path, &ignored));
    // A size of 0 means there is no version block; the test for it comes first, so the second call
    // is not made with an empty buffer. Both failures reach the caller as an empty vector.
    if (block.empty() ||
        !GetFileVersionInfoW(path, 0, static_cast<DWORD>(block.size()), block.data()))
    {
        block.clear();
    }
    return block;
}

TEST(VersionInfo, FixedPart)
{
    std::vector<char> block = OwnVersionInfo();
    ASSERT_FALSE(block.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // A lone backslash asks for the fixed part. The pointer returned leads into the block, so the
    // vector must stay alive and unchanged while it is used.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The high word is the major number and the low word the minor one.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u); // 1.0
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u); // .0.1
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, 0x4u);
    EXPECT_EQ(fixed->dwFileType, 0x1u);
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
}

TEST(VersionInfo, TranslationIsUsEnglishWithCodePage1251)
{
    std::vector<char> block = OwnVersionInfo();
    ASSERT_FALSE(block.empty());
    WORD* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // Four bytes are one pair of 16-bit words, language and code page, so a single translation is
    // listed.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    // 0x04E3 is 1251 in decimal.
    EXPECT_EQ(translation[1], 0x04E3);
}

TEST(VersionInfo, StringBlock)
{
    struct Key
    {
        const wchar_t* name;
        const wchar_t* value; // nullptr: an unfilled placeholder
    };
    const Key keys[] = {
        {L"FileVersion", L"1.0.0.1"},
        {L"InternalName", L"Quorvel.exe"},
        {L"OriginalFilename", L"Quorvel.exe"},
        {L"ProductVersion", L"1.0.0.1"},
        {L"CompanyName", nullptr},
        {L"FileDescription", nullptr},
        {L"ProductName", nullptr},
        {L"LegalCopyright", nullptr},
    };
    std::vector<char> block = OwnVersionInfo();
    ASSERT_FALSE(block.empty());
    for (const Key& key : keys)
    {
        // The string table is addressed by language and code page in hexadecimal. 04E4 is 1252,
        // not the 1251 of the translation entry, so this path cannot be built from that entry.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904E4\\") + key.name;
        wchar_t* value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(
            VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
            << query.size();
        const std::wstring text(value);
        // A null expected value selects the prefix check below in place of an exact comparison.
        if (key.value)
        {
            EXPECT_EQ(text, key.value);
        }
        else // the template's placeholder, which names nobody
        {
            // Matching at position 0 alone makes this a prefix test; a failure prints the length
            // of the text.
            EXPECT_EQ(text.rfind(L"TODO: ", 0), 0u) << text.size();
        }
    }
}

} // namespace
