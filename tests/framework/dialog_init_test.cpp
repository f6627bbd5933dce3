/*
 * Checks how a dialog's initialisation resource is parsed into records and how those records reach
 * the link controls of a live dialog. The parser tests read the real resource bytes from the
 * running executable, then cut them short or overwrite a length, so their numbers rest on the
 * layout of IDD_TEST_LINKS. The dialog tests create a window from a template and read the target
 * and settings back from its links. A parse gives two results that are checked apart: the whole
 * records found, and whether the data ended properly.
 */
#include "framework/dialog_init.h"
#include "framework/link_control.h"

#include "extras_test_resources.h"
#include "link_test_dialog.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::LinkTestDialog;

namespace
{
// The bytes of a dialog-initialisation resource of this test program.
std::vector<uint8_t> ResourceBytes(int templateId)
{
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(templateId),
                               MAKEINTRESOURCEW(kDialogInitResourceType));
    // An unknown id gives an empty vector, which the size checks in the callers turn into a failed
    // test instead of a null read.
    if (!info)
    {
        return {};
    }
    // The resource stays mapped with the module and needs no release; the copy can then be cut or
    // changed freely.
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module, info)));
    return std::vector<uint8_t>(bytes, bytes + SizeofResource(module, info));
}

std::string Text(const std::vector<uint8_t>& data)
{
    return std::string(data.begin(), data.end());
}

// Writes the lowest byte first: 0x80000000 becomes 0, 0, 0, 0x80. Four bytes must exist from pos
// on, as no bounds are checked.
void PutU32(std::vector<uint8_t>& data, size_t pos, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        data[pos + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}
} // namespace

TEST(DialogInitData, ParsesTheRecordsOfAResource)
{
    const std::vector<uint8_t> bytes = ResourceBytes(IDD_TEST_LINKS);
    // Each record is an 8-byte header, with the data length at offset 4, followed by its data; a
    // two-byte zero closes the list.
    ASSERT_EQ(bytes.size(), 375u); // 8 + 157 + 8 + 200 + 2
    bool wellFormed = false;
    const auto records = ParseDialogInitData(bytes.data(), bytes.size(), &wellFormed);
    EXPECT_TRUE(wellFormed);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].controlId, IDC_SITE_LINK);
    EXPECT_EQ(records[0].message, kControlInitMessage);
    EXPECT_EQ(Text(records[0].data), "<MFCLink_Url></MFCLink_Url>"
                                     "<MFCLink_UrlPrefix></MFCLink_UrlPrefix>"
                                     "<MFCLink_Tooltip></MFCLink_Tooltip>"
                                     "<MFCLink_FullTextTooltip>FALSE</MFCLink_FullTextTooltip>");
    EXPECT_EQ(records[1].controlId, IDC_LICENCE_LINK);
    EXPECT_EQ(records[1].message, kControlInitMessage);
    EXPECT_EQ(records[1].data.size(), 200u);
    const auto licence = ParseLinkSettings(records[1].data.data(), records[1].data.size());
    ASSERT_TRUE(licence);
    EXPECT_EQ(licence->url, CString(u"https://licence.example.org/quorvel/LICENSE"));
}

TEST(DialogInitData, AResourceWithoutRecordsIsTheClosingZero)
{
    const std::vector<uint8_t> bytes = ResourceBytes(IDD_TEST_EMPTY_INIT);
    ASSERT_EQ(bytes, (std::vector<uint8_t>{0, 0}));
    bool wellFormed = false;
    EXPECT_TRUE(ParseDialogInitData(bytes.data(), bytes.size(), &wellFormed).empty());
    EXPECT_TRUE(wellFormed);
}

TEST(DialogInitData, TruncatedDataKeepsOnlyTheWholeRecordsBeforeTheCut)
{
    const std::vector<uint8_t> good = ResourceBytes(IDD_TEST_LINKS);
    ASSERT_EQ(good.size(), 375u);
    // The full size is left out because it parses as well formed. Sizes 373 and 374 hold both
    // records but not the whole closing zero, so they give two records and still count as
    // malformed.
    for (size_t size = 0; size < good.size(); ++size)
    {
        // An exact-size copy, so that reading past the end is reading past the allocation.
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(size));
        bool wellFormed = true;
        const auto records = ParseDialogInitData(cut.data(), cut.size(), &wellFormed);
        EXPECT_FALSE(wellFormed) << size;
        EXPECT_EQ(records.size(), size >= 8 + 157 + 8 + 200 ? 2u
                                  : size >= 8 + 157         ? 1u
                                                            : 0u)
            << size;
    }
    bool wellFormed = true;
    EXPECT_TRUE(ParseDialogInitData(nullptr, 10, &wellFormed).empty());
    EXPECT_FALSE(wellFormed);
}

TEST(DialogInitData, ALengthThatLiesStopsTheParse)
{
    const std::vector<uint8_t> good = ResourceBytes(IDD_TEST_LINKS);
    ASSERT_EQ(good.size(), 375u);
    struct Case
    {
        size_t lengthAt; // where the lying length is written
        uint32_t length;
        size_t recordsLeft;
    };
    // The first data starts at 8 and the second at 173. A second length of 203 ends at 376, past
    // the 375 bytes, so that record is dropped; 202 ends exactly at 375 and 201 at 374, so the
    // record stays but the ending is bad.
    const Case cases[] = {
        {4, 0xFFFFFFFFu, 0},       // would wrap a 32-bit position
        {4, 375 - 8 + 1, 0},       // one byte more than the whole resource
        {4, 0x80000000u, 0},       // huge
        {8 + 157 + 4, 200 + 3, 1}, // the second record runs one byte past the end
        {8 + 157 + 4, 200 + 2, 2}, // the second record swallows the closing zero
        {8 + 157 + 4, 200 + 1, 2}, // leaves one byte: not a whole closing zero
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> data = good;
        PutU32(data, c.lengthAt, c.length);
        bool wellFormed = true;
        const auto records = ParseDialogInitData(data.data(), data.size(), &wellFormed);
        EXPECT_FALSE(wellFormed) << c.lengthAt << " " << c.length;
        EXPECT_EQ(records.size(), c.recordsLeft) << c.lengthAt << " " << c.length;
    }
}

TEST(DialogInitData, ConfiguresTheLinksOfARealDialog)
{
    struct Case
    {
        int templateId;
        bool applied;
        CString siteTarget; // what the link IDC_SITE_LINK would open
        CString siteUrl;
    };
    // The flag tells whether a well-formed resource was found, not whether a link changed: an
    // empty list and a record with another message both give true. With a prefix, the target is
    // prefix plus address, while the url setting keeps the address alone.
    const Case cases[] = {
        // An empty address opens the caption.
        {IDD_TEST_LINKS, true, u"https://site.example.org/quorvel", u""},
        {IDD_TEST_PREFIX_LINK, true, u"mailto:team@quorvel.example", u"team@quorvel.example"},
        // No records, a damaged resource, no resource, another message: the link keeps its
        // caption and nothing else.
        {IDD_TEST_EMPTY_INIT, true, u"https://site.example.org/", u""},
        {IDD_TEST_DAMAGED_INIT, false, u"https://site.example.org/", u""},
        {IDD_TEST_NO_INIT, false, u"https://site.example.org/", u""},
        {IDD_TEST_OTHER_MESSAGE, true, u"https://site.example.org/", u""},
    };
    for (const Case& c : cases)
    {
        LinkTestDialog dialog(c.templateId);
        ASSERT_NE(dialog.Hwnd(), nullptr) << c.templateId;
        EXPECT_EQ(dialog.InitDataApplied(), c.applied) << c.templateId;
        HWND site = dialog.Item(IDC_SITE_LINK);
        ASSERT_NE(site, nullptr) << c.templateId;
        EXPECT_EQ(LinkControlTarget(site), c.siteTarget) << c.templateId;
        EXPECT_EQ(LinkControlSettings(site).url, c.siteUrl) << c.templateId;
    }

    LinkTestDialog about(IDD_TEST_LINKS);
    EXPECT_EQ(LinkControlTarget(about.Item(IDC_LICENCE_LINK)),
              CString(u"https://licence.example.org/quorvel/LICENSE"));
    const LinkSettings licence = LinkControlSettings(about.Item(IDC_LICENCE_LINK));
    EXPECT_EQ(licence.prefix, CString());
    EXPECT_EQ(licence.tooltip, CString());
    EXPECT_FALSE(licence.fullTextTooltip);
}

TEST(DialogInitData, NeedsADialogAndATemplateName)
{
    EXPECT_FALSE(ApplyDialogInitData(nullptr, nullptr, MAKEINTRESOURCEW(IDD_TEST_LINKS)));
    // This dialog has no initialisation resource of its own, so the last call below shows that the
    // name passed in decides which records are applied, not the template the dialog came from.
    LinkTestDialog dialog(IDD_TEST_NO_INIT);
    EXPECT_FALSE(ApplyDialogInitData(dialog.Hwnd(), nullptr, nullptr));
    // A null module means the executable.
    EXPECT_TRUE(ApplyDialogInitData(dialog.Hwnd(), nullptr, MAKEINTRESOURCEW(IDD_TEST_LINKS)));
}
