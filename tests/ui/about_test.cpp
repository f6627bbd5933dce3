// The About box under Wine: shown from Help > About and from the system menu's item, each time
// a fresh modal box owned by the main window with the focus on OK; its endings, its tab order and
// its two links as their initialisation records configure them.
#include "framework/link_control.h"
#include "res/resource.h"
#include "tests/support/modal_window_driver.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/about_dlg.h"
#include "ui/quorvel_app.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using testing_support::ModalWindowDriver;
using testing_support::WindowText;
using testing_support::WindowWithCaption;

CQuorvelApp theApp;

namespace
{

using AboutTest = ui_testing::MainWindowTest<CQuorvelDlg>;

const CString kCaption = u"About Quorvel";
const CString kSiteAddress = u"https://isocpp.org/";
const CString kLicenceAddress = u"https://opensource.org/license/mit";

// Other test programs may share the display and take the activation at any moment; the box is
// made the foreground window again before its focus is read or a key is pressed in it. (An active
// dialog gets back the focus that its dialog manager gave it, so this does not move the focus.)
void MakeForeground(HWND box)
{
    if (::GetForegroundWindow() != box)
    {
        ::SetForegroundWindow(box);
    }
}

// A key as the box's modal loop would hand it to the dialog manager.
void PressKey(HWND box, UINT key)
{
    MakeForeground(box);
    MSG message{::GetFocus(), WM_KEYDOWN, key, 0, 0, {}};
    ::IsDialogMessageW(box, &message);
}

// What a showing of the box looks like while it is open.
struct Showing
{
    HWND box = nullptr;
    HWND owner = nullptr;
    bool ownerEnabled = true;
    bool focusOnOk = false;
    CString siteTarget;
    CString licenceTarget;
};

Showing Look(HWND box)
{
    Showing seen;
    seen.box = box;
    seen.owner = ::GetWindow(box, GW_OWNER);
    seen.ownerEnabled = ::IsWindowEnabled(seen.owner) != FALSE;
    MakeForeground(box);
    seen.focusOnOk = ::GetFocus() == ::GetDlgItem(box, IDOK);
    seen.siteTarget = LinkControlTarget(::GetDlgItem(box, IDC_SITE_LINK));
    seen.licenceTarget = LinkControlTarget(::GetDlgItem(box, IDC_LICENCE_LINK));
    return seen;
}

// Runs a CAboutDlg of its own with `action` done on the open box; returns DoModal's result.
INT_PTR RunBox(const std::function<void(HWND)>& action)
{
    ModalWindowDriver driver(WindowWithCaption(kCaption), action);
    CAboutDlg box;
    const INT_PTR result = box.DoModal();
    EXPECT_EQ(driver.Count(), 1);
    EXPECT_FALSE(driver.GaveUp());
    return result;
}

} // namespace

TEST_F(AboutTest, HelpAboutAndTheSystemMenuItemEachShowAFreshBoxWithTheFocusOnOk)
{
    struct Way
    {
        const char* name;
        UINT message;
        WPARAM wParam;
        UINT closingKey;
    };
    // Each way twice, closed alternately with Enter (on OK, the default button) and with Esc.
    const Way ways[] = {
        {"Help > About", WM_COMMAND, ID_APP_ABOUT, VK_RETURN},
        {"system menu", WM_SYSCOMMAND, IDM_ABOUTBOX, VK_ESCAPE},
        {"Help > About", WM_COMMAND, ID_APP_ABOUT, VK_ESCAPE},
        {"system menu", WM_SYSCOMMAND, IDM_ABOUTBOX, VK_RETURN},
    };
    std::vector<HWND> boxes;
    for (const Way& way : ways)
    {
        SCOPED_TRACE(way.name);
        Showing seen;
        ModalWindowDriver driver(WindowWithCaption(kCaption), [&](HWND box) {
            seen = Look(box);
            PressKey(box, way.closingKey);
        });
        m_dialog.SendMessage(way.message, way.wParam, 0);
        ASSERT_EQ(driver.Count(), 1);
        EXPECT_FALSE(driver.GaveUp()) << "the key closes the box";

        EXPECT_TRUE(seen.focusOnOk);
        EXPECT_EQ(seen.owner, m_dialog.GetSafeHwnd());
        EXPECT_FALSE(seen.ownerEnabled) << "the main dialog takes no input meanwhile";
        EXPECT_EQ(seen.siteTarget, kSiteAddress);
        EXPECT_EQ(seen.licenceTarget, kLicenceAddress);

        // Closed: gone, and the main dialog has its input and the focus back.
        EXPECT_FALSE(::IsWindow(seen.box));
        EXPECT_TRUE(m_dialog.IsWindowEnabled());
        // (Unless another program on the display took the activation meanwhile.)
        if (::GetForegroundWindow() == m_dialog.GetSafeHwnd())
        {
            const HWND focus = ::GetFocus();
            EXPECT_TRUE(focus == m_dialog.GetSafeHwnd() || ::IsChild(m_dialog, focus));
        }
        boxes.push_back(seen.box);
    }
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        for (size_t j = i + 1; j < boxes.size(); ++j)
        {
            EXPECT_NE(boxes[i], boxes[j]) << "a new window for every showing";
        }
    }
}

TEST_F(AboutTest, OkEnterEscAndTheCloseBoxEndTheBox)
{
    struct Ending
    {
        const char* name;
        std::function<void(HWND)> action;
        INT_PTR result;
    };
    const Ending endings[] = {
        {"OK clicked", [](HWND box) { ::SendMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0); },
         IDOK},
        {"Enter", [](HWND box) { PressKey(box, VK_RETURN); }, IDOK},
        {"Esc", [](HWND box) { PressKey(box, VK_ESCAPE); }, IDCANCEL},
        {"close box", [](HWND box) { ::SendMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
    };
    for (const Ending& ending : endings)
    {
        EXPECT_EQ(RunBox(ending.action), ending.result) << ending.name;
    }
}

TEST_F(AboutTest, TabCyclesThroughOkAndTheTwoLinks)
{
    std::vector<int> focusOrder;
    RunBox([&](HWND box) {
        for (int i = 0; i < 4; ++i)
        {
            MakeForeground(box);
            focusOrder.push_back(::GetDlgCtrlID(::GetFocus()));
            PressKey(box, VK_TAB);
        }
        PressKey(box, VK_ESCAPE);
    });
    EXPECT_EQ(focusOrder, (std::vector<int>{IDOK, IDC_SITE_LINK, IDC_LICENCE_LINK, IDOK}));
}

TEST_F(AboutTest, TheLinksOpenTheirTargetsAndLeaveTheBoxOpen)
{
    std::vector<CString> opened;
    SetLinkOpenHandler([&](const CString& target) { opened.push_back(target); });
    struct Link
    {
        int id;
        CString caption;
        CString address; // from the initialisation record
    };
    // The site link's record has no address: it opens its caption, a complete address. The
    // licence link opens the address of its record, not its caption.
    const Link links[] = {{IDC_SITE_LINK, kSiteAddress, u""},
                          {IDC_LICENCE_LINK, u"MIT", kLicenceAddress}};
    bool stayedOpen = true;
    std::vector<LinkSettings> settings;
    std::vector<CString> captions;
    RunBox([&](HWND box) {
        for (const Link& link : links)
        {
            const HWND control = ::GetDlgItem(box, link.id);
            captions.push_back(WindowText(control));
            settings.push_back(LinkControlSettings(control));
            ::SetFocus(control);
            PressKey(box, VK_RETURN); // Enter on a link activates it, not the default button
            ::SendMessageW(control, WM_KEYDOWN, VK_SPACE, 0);
            ::SendMessageW(control, WM_KEYUP, VK_SPACE, 0);
            stayedOpen = stayedOpen && ::IsWindowVisible(box);
        }
        PressKey(box, VK_ESCAPE);
    });
    SetLinkOpenHandler({});

    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(settings.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(links[i].id);
        EXPECT_EQ(captions[i], links[i].caption);
        EXPECT_EQ(settings[i].url, links[i].address);
        EXPECT_EQ(settings[i].prefix, CString());
        EXPECT_EQ(settings[i].tooltip, CString());
        EXPECT_FALSE(settings[i].fullTextTooltip);
    }
    EXPECT_EQ(opened,
              (std::vector<CString>{kSiteAddress, kSiteAddress, kLicenceAddress, kLicenceAddress}));
}
