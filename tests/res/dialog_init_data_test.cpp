// The dialog-initialisation data of both dialogs (resource type 240): record layout, the link
// settings of every record and the exact lengths.
#include "res/resource.h"
#include "tests/res/resource_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace res_test;

namespace
{

constexpr WORD kDialogInit = 240;
// Every record in both dialogs must carry this message number.
constexpr uint16_t kLinkInitMessage = 0x037C;

struct ExpectedLink
{
    uint16_t control;
    std::string url;
    // Length of the settings text alone: 157 bytes of fixed markup plus the address, so 32
    // characters give 189.
    size_t dataBytes;
};

struct ExpectedInitData
{
    WORD dialog;
    std::vector<ExpectedLink> links;
    // Each record adds 8 bytes for control, message and length, and the list ends with 2 more: 189
    // + 8 + 2 = 199, and 157 + 191 + 16 + 2 = 366.
    size_t totalBytes;
};

const ExpectedInitData kInitData[] = {
    {IDD_QUORVEL_DIALOG, {{IDC_HOME_LINK, "https://learn.microsoft.com/cpp/", 189}}, 199},
    {IDD_ABOUTBOX,
     {{IDC_SITE_LINK, "", 157}, {IDC_LICENCE_LINK, "https://opensource.org/license/mit", 191}},
     366},
};

// Tags, their order and the FALSE must match the stored data byte for byte; no terminating null is
// part of it.
std::string LinkSettings(const std::string& url)
{
    return "<MFCLink_Url>" + url + "</MFCLink_Url><MFCLink_UrlPrefix></MFCLink_UrlPrefix>" +
           "<MFCLink_Tooltip></MFCLink_Tooltip>" +
           "<MFCLink_FullTextTooltip>FALSE</MFCLink_FullTextTooltip>";
}

TEST(DialogInitData, EmptySettingsAre157Bytes)
{
    // Pins the fixed part of the text, so a slip in LinkSettings shows up here apart from any
    // fault in the resources.
    EXPECT_EQ(LinkSettings("").size(), 157u);
}

TEST(DialogInitData, EachDialogHoldsItsLinkRecordsExactly)
{
    for (const ExpectedInitData& expected : kInitData)
    {
        SCOPED_TRACE("dialog " + std::to_string(expected.dialog));
        const std::string bytes =
            ResourceBytes(MAKEINTRESOURCEW(kDialogInit), MAKEINTRESOURCEW(expected.dialog));
        EXPECT_EQ(bytes.size(), expected.totalBytes);

        const DialogInitData init = ParseDialogInitData(bytes);
        EXPECT_TRUE(init.terminated);
        EXPECT_EQ(init.bytesLeft, 0u);
        // Must stop the test on a mismatch, because the loop below uses the record index for the
        // expected links as well. Records are compared in stored order.
        ASSERT_EQ(init.records.size(), expected.links.size());

        const DialogTemplate dialog =
            ParseDialogTemplateEx(ResourceBytes(RT_DIALOG, MAKEINTRESOURCEW(expected.dialog)));
        for (size_t i = 0; i < init.records.size(); ++i)
        {
            const DialogInitRecord& record = init.records[i];
            SCOPED_TRACE("record " + std::to_string(i + 1));
            EXPECT_EQ(record.control, expected.links[i].control);
            EXPECT_EQ(record.message, kLinkInitMessage);
            EXPECT_EQ(record.data, LinkSettings(expected.links[i].url));
            EXPECT_EQ(record.data.size(), expected.links[i].dataBytes);

            // The record configures a link control of the same dialog.
            size_t links = 0;
            for (const DialogItem& item : dialog.items)
            {
                // Adds 1 for each match. A total of 0 means the record names a missing control or
                // one of another class; 2 means the number is used twice.
                links +=
                    item.id == record.control && ControlClassName(item.windowClass) == L"MfcLink";
            }
            EXPECT_EQ(links, 1u);
        }
    }
}

} // namespace
