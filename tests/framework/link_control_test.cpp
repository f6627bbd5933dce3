/*
 * Checks a link control at three levels: the parser of its settings text, single hidden windows
 * configured by message, and links on a shown dialog driven by real mouse and keyboard input.
 * OpenedTargets objects list what the links open, so a test creates one before it clicks or
 * presses a key. The dialog tests share one window, cursor and focus, which each test has to put
 * into a known state first. Since real input arrives through the queue, they pump messages before
 * they check a result.
 */
#include "framework/dialog_init.h"
#include "framework/link_control.h"

#include "extras_test_resources.h"
#include "link_test_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using testing_support::LinkTestDialog;
using testing_support::OpenedTargets;
using testing_support::PostKey;

namespace
{
// Builds a record with the four elements in the order the parser requires. Values go in without
// any escaping, so a test can put characters such as < and & into an address and expect them back
// unchanged.
std::string Record(const std::string& url, const std::string& prefix, const std::string& tooltip,
                   const std::string& fullText)
{
    return "<MFCLink_Url>" + url + "</MFCLink_Url><MFCLink_UrlPrefix>" + prefix +
           "</MFCLink_UrlPrefix><MFCLink_Tooltip>" + tooltip +
           "</MFCLink_Tooltip><MFCLink_FullTextTooltip>" + fullText + "</MFCLink_FullTextTooltip>";
}

std::optional<LinkSettings> Parse(const std::string& text)
{
    // An exact-size copy, so that reading past the end is reading past the allocation.
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    return ParseLinkSettings(bytes.data(), bytes.size());
}

// SendMessageW returns only after the link has handled the message, so the text need only live for
// this call. The size leaves out the terminating zero, and the result is the link's own answer:
// TRUE when it took the settings.
LRESULT Configure(HWND link, const std::string& text)
{
    return SendMessageW(link, kControlInitMessage, text.size(),
                        reinterpret_cast<LPARAM>(text.data()));
}

// Lets a unique_ptr own a window. DestroyWindow works only on the thread that created the window,
// so the pointer must be released there too.
struct WindowDeleter
{
    void operator()(HWND window) const { DestroyWindow(window); }
};
using OwnedWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;

// Makes a link without a dialog: a top-level popup that is never shown. It registers the class on
// each call and relies on repeated registration being harmless, which
// TakesItsSettingsFromTheInitialisationMessage checks.
OwnedWindow CreateLink(const wchar_t* caption)
{
    RegisterLinkControlClass(GetModuleHandleW(nullptr));
    return OwnedWindow(CreateWindowExW(0, kLinkControlClassName, caption, WS_POPUP, 0, 0, 200, 20,
                                       nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
}

// Gives screen coordinates, as SetCursorPos expects. A window from 100 to 300 across has its
// centre at 200.
POINT ScreenCentre(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// The event carries no position and happens wherever the cursor is, so SetCursorPos has to come
// first. SendInput only queues the event; the caller must pump messages before the window sees it.
void SendMouseButton(DWORD flags)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(input));
}

// One shown About-like dialog for the tests that need real input; each test starts with the
// focus on OK and nothing received.
class LinkOnDialog : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dialog = new LinkTestDialog(IDD_TEST_LINKS);
        s_dialog->Show();
    }
    static void TearDownTestSuite()
    {
        delete s_dialog;
        s_dialog = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running against a dialog that was not
        // created.
        ASSERT_NE(s_dialog->Hwnd(), nullptr);
        SetFocus(s_dialog->Item(IDOK));
        // Pumping comes before clearing, so that messages caused by moving the focus are dropped
        // as well and do not count as notifications in the test.
        s_dialog->Pump();
        s_dialog->ClearReceived();
    }

    LinkTestDialog& Dialog() { return *s_dialog; }
    HWND Item(int id) { return s_dialog->Item(id); }

private:
    static inline LinkTestDialog* s_dialog = nullptr;
};

// Sets the flag for a visible window of the system's dialog class and leaves it alone otherwise,
// so the caller must start it at false.
BOOL CALLBACK FindVisibleDialog(HWND window, LPARAM found)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (IsWindowVisible(window) && std::wstring(name) == L"#32770")
    {
        *reinterpret_cast<bool*>(found) = true;
    }
    return TRUE;
}
} // namespace

TEST(LinkSettings, ParsesTheFourElements)
{
    const auto plain = Parse(Record("", "", "", "FALSE"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->url, CString());
    EXPECT_EQ(plain->prefix, CString());
    EXPECT_EQ(plain->tooltip, CString());
    EXPECT_FALSE(plain->fullTextTooltip);

    // The address holds the characters that delimit the elements and must still come back whole.
    // The two UTF-8 bytes C3 A9 in the tooltip must become the single character U+00E9.
    const auto full = Parse(Record("example.org/a?b=1&c=<2>", "https://", "Caf\xC3\xA9", "TRUE"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->url, CString(u"example.org/a?b=1&c=<2>"));
    EXPECT_EQ(full->prefix, CString(u"https://"));
    EXPECT_EQ(full->tooltip, CString(u"Caf\u00E9"));
    EXPECT_TRUE(full->fullTextTooltip);

    // A terminating zero that some tools add is tolerated.
    EXPECT_TRUE(Parse(Record("x", "", "", "FALSE") + std::string(2, '\0')));
}

TEST(LinkSettings, RejectsMalformedData)
{
    const std::string good = Record("https://example.org/", "", "", "FALSE");
    const std::string cases[] = {
        "",
        "garbage",
        "<MFCLink_Url>https://example.org/</MFCLink_Url>", // three elements missing
        Record("", "", "", "FALSE").substr(1),
        "<MFCLink_UrlPrefix></MFCLink_UrlPrefix><MFCLink_Url></MFCLink_Url>"
        "<MFCLink_Tooltip></MFCLink_Tooltip>"
        "<MFCLink_FullTextTooltip>FALSE</MFCLink_FullTextTooltip>", // out of order
        "<MFCLink_Url></MFCLink_Url> <MFCLink_UrlPrefix></MFCLink_UrlPrefix>"
        "<MFCLink_Tooltip></MFCLink_Tooltip>"
        "<MFCLink_FullTextTooltip>FALSE</MFCLink_FullTextTooltip>", // something in between
        good + "x",                                                 // something after
    };
    for (const std::string& text : cases)
    {
        EXPECT_FALSE(Parse(text)) << text;
    }
    // Cuts the valid record at each length from zero up to one byte short, where just the last >
    // is missing. None of these may parse, nor may the parser read past the shortened copy.
    for (size_t size = 0; size < good.size(); ++size)
    {
        EXPECT_FALSE(Parse(good.substr(0, size))) << size;
    }
    // A null pointer has to be refused even when the size claims that there are bytes to read.
    EXPECT_FALSE(ParseLinkSettings(nullptr, 5));
}

TEST(LinkControl, TakesItsSettingsFromTheInitialisationMessage)
{
    EXPECT_TRUE(RegisterLinkControlClass(GetModuleHandleW(nullptr)));
    EXPECT_TRUE(RegisterLinkControlClass(GetModuleHandleW(nullptr))); // again: still fine

    // One window goes through all the steps below, and each step starts from the settings that the
    // one before left behind.
    OwnedWindow link = CreateLink(L"Caption");
    ASSERT_TRUE(link);
    EXPECT_EQ(LinkControlTarget(link.get()), CString(u"Caption")); // unconfigured: the caption

    EXPECT_EQ(Configure(link.get(), Record("example.org", "https://", "", "FALSE")), TRUE);
    EXPECT_EQ(LinkControlSettings(link.get()).url, CString(u"example.org"));
    EXPECT_EQ(LinkControlSettings(link.get()).prefix, CString(u"https://"));
    EXPECT_EQ(LinkControlTarget(link.get()), CString(u"https://example.org"));

    // Data that does not parse changes nothing.
    EXPECT_EQ(Configure(link.get(), "<MFCLink_Url>other"), FALSE);
    // A null address with a size of 40 must be refused without being read, and the earlier
    // settings must stay.
    EXPECT_EQ(SendMessageW(link.get(), kControlInitMessage, 40, 0), FALSE);
    EXPECT_EQ(LinkControlTarget(link.get()), CString(u"https://example.org"));

    // An empty address opens prefix + caption, and follows the caption.
    EXPECT_EQ(Configure(link.get(), Record("", "mailto:", "", "FALSE")), TRUE);
    // The caption changes after the settings arrived, so the target has to be worked out from the
    // current caption and not stored when the message came.
    SetWindowTextW(link.get(), L"team@quorvel.example");
    EXPECT_EQ(LinkControlTarget(link.get()), CString(u"mailto:team@quorvel.example"));

    // Other windows are no links.
    OwnedWindow button(CreateWindowExW(0, L"BUTTON", L"x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr));
    EXPECT_EQ(LinkControlTarget(button.get()), CString());
    EXPECT_EQ(LinkControlTarget(nullptr), CString());
}

TEST_F(LinkOnDialog, AClickOpensTheTargetAndLeavesTheDialogOpen)
{
    LinkTestDialog& dialog = Dialog();
    OpenedTargets opened;
    struct Case
    {
        int id;
        CString target;
    };
    const Case cases[] = {
        {IDC_SITE_LINK, u"https://site.example.org/quorvel"},               // its caption
        {IDC_LICENCE_LINK, u"https://licence.example.org/quorvel/LICENSE"}, // its address
    };
    for (const Case& c : cases)
    {
        // The list is not cleared between the cases, so the wait is for growth: the second click
        // starts at one entry and waits for two.
        const size_t before = opened.List().size();
        SetCursorPos(ScreenCentre(dialog.Item(c.id)).x, ScreenCentre(dialog.Item(c.id)).y);
        SendMouseButton(MOUSEEVENTF_LEFTDOWN);
        SendMouseButton(MOUSEEVENTF_LEFTUP);
        ASSERT_TRUE(dialog.PumpUntil([&] { return opened.List().size() > before; })) << c.id;
        EXPECT_EQ(opened.List().back(), c.target);
        EXPECT_EQ(GetFocus(), dialog.Item(c.id)); // a click takes the focus
    }
    EXPECT_EQ(opened.List().size(), 2u);
    EXPECT_TRUE(IsWindowVisible(dialog.Hwnd()));
    EXPECT_TRUE(dialog.Received().empty()); // no notification reached the dialog
}

TEST_F(LinkOnDialog, APressReleasedOutsideOpensNothing)
{
    LinkTestDialog& dialog = Dialog();
    OpenedTargets opened;
    HWND link = dialog.Item(IDC_SITE_LINK);
    const POINT inside = ScreenCentre(link);
    const POINT outside = ScreenCentre(dialog.Item(IDOK));

    SetCursorPos(inside.x, inside.y);
    SendMouseButton(MOUSEEVENTF_LEFTDOWN);
    // Waits until the link holds the mouse capture, which shows that it has handled the press. The
    // release then ends a press under way, and the capture sends it to the link although the
    // cursor is over OK.
    ASSERT_TRUE(dialog.PumpUntil([&] { return GetCapture() == link; }));
    SetCursorPos(outside.x, outside.y);
    SendMouseButton(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(dialog.PumpUntil([&] { return GetCapture() == nullptr; }));
    // One more pump lets anything the release may have queued arrive, so that the empty lists
    // below mean something.
    dialog.Pump();
    EXPECT_TRUE(opened.List().empty());
    EXPECT_TRUE(dialog.Received().empty()); // the OK button did not see a click either
}

TEST_F(LinkOnDialog, SpaceAndEnterOnTheFocusedLinkOpenIt)
{
    for (UINT key : {VK_SPACE, VK_RETURN})
    {
        LinkTestDialog& dialog = Dialog();
        dialog.ClearReceived();
        // A new list for each key, so exactly one entry is expected both times.
        OpenedTargets opened;
        HWND link = dialog.Item(IDC_LICENCE_LINK);
        SetFocus(link);
        PostKey(link, key);
        dialog.Pump();
        ASSERT_EQ(opened.List().size(), 1u) << key;
        EXPECT_EQ(opened.List()[0], CString(u"https://licence.example.org/quorvel/LICENSE"));
        EXPECT_TRUE(dialog.Received().empty()) << key; // Enter did not press OK
        EXPECT_EQ(GetFocus(), link);
    }
}

TEST_F(LinkOnDialog, EnterOnTheDefaultButtonStillPressesIt)
{
    LinkTestDialog& dialog = Dialog();
    OpenedTargets opened;
    SetFocus(dialog.Item(IDOK));
    PostKey(dialog.Item(IDOK), VK_RETURN);
    dialog.Pump();
    EXPECT_TRUE(opened.List().empty());
    ASSERT_FALSE(dialog.Received().empty());
    // The whole wParam is compared: the low word is the button's id, and a click has the
    // notification code zero in the high word.
    EXPECT_EQ(dialog.Received()[0], std::make_pair(UINT{WM_COMMAND}, WPARAM{IDOK}));
}

TEST_F(LinkOnDialog, TabCyclesThroughTheButtonAndTheLinks)
{
    LinkTestDialog& dialog = Dialog();
    SetFocus(dialog.Item(IDOK));
    // Starting from OK, three steps come back to OK and the fourth reaches the first link again,
    // which proves that the order wraps around.
    for (int expected : {IDC_SITE_LINK, IDC_LICENCE_LINK, IDOK, IDC_SITE_LINK})
    {
        // The key goes to whichever control has the focus now, so each step depends on the
        // previous one having been pumped.
        PostKey(GetFocus(), VK_TAB);
        dialog.Pump();
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), expected);
    }
}

TEST_F(LinkOnDialog, TheCursorIsAHandOverTheLink)
{
    LinkTestDialog& dialog = Dialog();
    HWND link = dialog.Item(IDC_SITE_LINK);
    HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);

    // Starts from an arrow, so that the hand seen afterwards can only come from the link's answer
    // to the message.
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(SendMessageW(link, WM_SETCURSOR, reinterpret_cast<WPARAM>(link),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    EXPECT_EQ(GetCursor(), hand);

    // And with the real mouse: over the OK button an arrow, over the link a hand.
    const POINT overOk = ScreenCentre(dialog.Item(IDOK));
    SetCursorPos(overOk.x, overOk.y);
    // The cursor is still the hand from the step above. Waiting for it to change first makes the
    // later wait for a hand a real check.
    EXPECT_TRUE(dialog.PumpUntil([&] { return GetCursor() != hand; }));
    const POINT overLink = ScreenCentre(link);
    SetCursorPos(overLink.x, overLink.y);
    EXPECT_TRUE(dialog.PumpUntil([&] { return GetCursor() == hand; }));
}

TEST_F(LinkOnDialog, DrawsTheCaptionAsALinkWithAFocusRectangle)
{
    LinkTestDialog& dialog = Dialog();
    HWND link = dialog.Item(IDC_SITE_LINK);
    RECT client = {};
    GetClientRect(link, &client);

    // Renders the link into a bitmap and returns its pixels.
    auto render = [&] {
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
        HGDIOBJ old = SelectObject(memory, bitmap);
        // The link paints straight into the bitmap, so the pixels do not depend on other windows
        // covering it on the screen.
        SendMessageW(link, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < client.bottom; ++y)
        {
            for (int x = 0; x < client.right; ++x)
            {
                // Pixels are stored row by row, so the one at x, y has the index y * client.right
                // + x, which the search below uses.
                pixels.push_back(GetPixel(memory, x, y));
            }
        }
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return pixels;
    };

    SetFocus(dialog.Item(IDOK));
    // Rendered while OK has the focus, this is the picture without a focus rectangle that the last
    // check compares with.
    const std::vector<COLORREF> plain = render();
    // The underline: one row holding a long run of the link colour.
    const COLORREF linkColour = LinkCaptionColour(GetSysColor(COLOR_BTNFACE));
    int longestRun = 0;
    for (int y = 0; y < client.bottom; ++y)
    {
        int run = 0;
        for (int x = 0; x < client.right; ++x)
        {
            // A pixel of another colour sets the run back to zero, and each row starts anew. With
            // a width of 200 the longest run must exceed 66, which an underline reaches but the
            // strokes of letters do not.
            run = plain[static_cast<size_t>(y * client.right + x)] == linkColour ? run + 1 : 0;
            longestRun = std::max(longestRun, run);
        }
    }
    EXPECT_GT(longestRun, client.right / 3);

    SetFocus(link);
    // Windows may hide focus rectangles until the keyboard is used. Clearing that state makes the
    // link draw its rectangle whatever the user's setting is.
    SendMessageW(link, WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    EXPECT_NE(render(), plain); // the focus rectangle
}

TEST(LinkControl, TheCaptionColourStandsOutFromAnyBackground)
{
    // The system's hyperlink colour where it contrasts; a link blue where it does not (some
    // themes make it a pale grey on a pale face).
    const COLORREF system = GetSysColor(COLOR_HOTLIGHT);
    // The last background is the system's hyperlink colour itself, so returning that colour
    // unconditionally would fail here.
    for (COLORREF background :
         {RGB(255, 255, 255), RGB(245, 245, 245), RGB(0, 0, 0), GetSysColor(COLOR_BTNFACE), system})
    {
        EXPECT_NE(LinkCaptionColour(background), background) << std::hex << background;
    }
    const COLORREF onBlack = LinkCaptionColour(RGB(0, 0, 0));
    // Which of the two colours comes back depends on the theme of the machine running the test, so
    // both are accepted.
    EXPECT_TRUE(onBlack == system || onBlack == RGB(102, 178, 255));
    const COLORREF onWhite = LinkCaptionColour(RGB(255, 255, 255));
    EXPECT_TRUE(onWhite == system || onWhite == RGB(0, 102, 204));
}

TEST(LinkControl, AnEmptyTargetOpensNothing)
{
    OpenedTargets opened;
    OwnedWindow link = CreateLink(L"");
    ASSERT_TRUE(link);
    // With no caption and no settings there is nothing to open. The same click after the caption
    // is set must open one target, which shows that the first result was not just a click that
    // went unnoticed.
    SendMessageW(link.get(), BM_CLICK, 0, 0);
    EXPECT_TRUE(opened.List().empty());
    SetWindowTextW(link.get(), L"https://example.org/");
    SendMessageW(link.get(), BM_CLICK, 0, 0);
    EXPECT_EQ(opened.List().size(), 1u);
}

TEST(LinkControl, TheShellReportsNoFailure)
{
    // No handler set: the real shell gets a target it cannot open, returns, and shows nothing.
    OpenLinkTarget(CString(u"C:\\quorvel-no-such-folder\\no-such-file.quorvel-none"));
    bool messageBox = false;
    EnumThreadWindows(GetCurrentThreadId(), FindVisibleDialog,
                      reinterpret_cast<LPARAM>(&messageBox));
    EXPECT_FALSE(messageBox);
}

TEST(LinkControl, EnterInAnEditStillPressesTheDefaultButtonAfterTheLinkHadTheFocus)
{
    LinkTestDialog dialog(IDD_TEST_LINK_AND_EDIT);
    dialog.Show();
    OpenedTargets opened;
    SetFocus(dialog.Item(IDOK));
    // The focus passes over the link and ends in the edit, so the Enter below comes after the link
    // has had the focus and lost it.
    for (int expected : {IDC_TEST_EDIT, IDC_HOME_LINK, IDOK, IDC_TEST_EDIT})
    {
        PostKey(GetFocus(), VK_TAB);
        dialog.Pump();
        ASSERT_EQ(GetDlgCtrlID(GetFocus()), expected);
    }
    // The low word of the answer is the default button's id. It must still be OK, since the dialog
    // sends an Enter pressed in the edit to that button.
    EXPECT_EQ(LOWORD(SendMessageW(dialog.Hwnd(), DM_GETDEFID, 0, 0)), IDOK);
    PostKey(GetFocus(), VK_RETURN);
    dialog.Pump();
    EXPECT_TRUE(opened.List().empty());
    // The edit tells the dialog about its focus; the link tells it nothing; Enter pressed OK.
    std::vector<WPARAM> commands;
    for (const auto& [message, wParam] : dialog.Received())
    {
        EXPECT_NE(LOWORD(wParam), IDC_HOME_LINK);
        // The edit's own notifications are left out, because moving the focus causes them. What
        // remains must be exactly one press of OK.
        if (message == WM_COMMAND && LOWORD(wParam) != IDC_TEST_EDIT)
        {
            commands.push_back(wParam);
        }
    }
    EXPECT_EQ(commands, std::vector<WPARAM>{IDOK});
}
