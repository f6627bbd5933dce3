// The message-box test helper on real system message boxes, and the framework's message boxes:
// owner, default caption and the styles passed through.
#include "framework/dialog.h"
#include "framework/win_app.h"
#include "framework_fixture.h"
#include "framework_test_resources.h"
#include "tests/support/message_box_hook.h"

#include <gtest/gtest.h>

namespace
{

using testing_support::MessageBoxHook;

CWinApp theApp(L"Hook Test App");

// One MessageBoxW call and what the hook should record of it. The style is what goes in; buttons
// and icon are the parts expected back out of it, with 0 for no icon.
struct BoxCase
{
    UINT style;
    int answer;
    UINT buttons;
    UINT icon;
    // Follows the style, not the answer: a Yes/No box with MB_DEFBUTTON2 has IDNO here even when
    // the hook presses Yes.
    int defaultButton;
    int result; // what MessageBoxW returns
};

TEST(MessageBoxHook, ReadsTheBoxAndPressesTheChosenButton)
{
    const BoxCase cases[] = {
        {MB_OK, IDOK, MB_OK, 0, IDOK, IDOK},
        {MB_OKCANCEL | MB_ICONEXCLAMATION, IDCANCEL, MB_OKCANCEL, MB_ICONEXCLAMATION, IDOK,
         IDCANCEL},
        {MB_YESNOCANCEL | MB_ICONQUESTION, IDNO, MB_YESNOCANCEL, MB_ICONQUESTION, IDYES, IDNO},
        {MB_YESNOCANCEL | MB_ICONQUESTION, IDYES, MB_YESNOCANCEL, MB_ICONQUESTION, IDYES, IDYES},
        {MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2, IDYES, MB_YESNO, MB_ICONERROR, IDNO, IDYES},
        {MB_RETRYCANCEL | MB_ICONINFORMATION, IDRETRY, MB_RETRYCANCEL, MB_ICONINFORMATION, IDRETRY,
         IDRETRY},
        {MB_ABORTRETRYIGNORE, IDIGNORE, MB_ABORTRETRYIGNORE, 0, IDABORT, IDIGNORE},
        // A button the box does not have: Cancel when there is one, else the first.
        {MB_OKCANCEL, IDYES, MB_OKCANCEL, 0, IDOK, IDCANCEL},
        {MB_OK, IDNO, MB_OK, 0, IDOK, IDOK},
    };
    for (const BoxCase& c : cases)
    {
        SCOPED_TRACE(c.style);
        // MessageBoxW blocks until a button is pressed, so the hook must exist before the call. A
        // new hook for each case also keeps the count at one and the record at index 0.
        MessageBoxHook hook(c.answer);
        EXPECT_EQ(::MessageBoxW(nullptr, L"Line one\nline two", L"Caption \u00e9", c.style),
                  c.result);
        ASSERT_EQ(hook.Count(), 1);
        const auto& box = hook[0];
        EXPECT_EQ(box.text, CString(u"Line one\nline two"));
        EXPECT_EQ(box.caption, CString(u"Caption \u00e9"));
        EXPECT_EQ(box.buttons, c.buttons);
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_EQ(box.defaultButton, c.defaultButton);
        EXPECT_EQ(box.pressed, c.result);
        EXPECT_EQ(box.owner, nullptr);
    }
}

TEST(MessageBoxHook, QueuedAnswersGoToSuccessiveBoxes)
{
    MessageBoxHook hook(IDCANCEL);
    // Queued answers are used up first, in order; after them the constructor's answer applies. The
    // three boxes therefore get Yes, No and Cancel.
    hook.Then(IDYES).Then(IDNO);
    EXPECT_EQ(::MessageBoxW(nullptr, L"1", L"", MB_YESNOCANCEL), IDYES);
    EXPECT_EQ(::MessageBoxW(nullptr, L"2", L"", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(::MessageBoxW(nullptr, L"3", L"", MB_YESNOCANCEL), IDCANCEL);
    ASSERT_EQ(hook.Count(), 3);
    EXPECT_EQ(hook[2].text, CString(u"3"));
}

TEST(MessageBoxHook, OtherDialogsAreLeftAlone)
{
    testing_support::RegisterInitProbeClass();
    for (UINT templateId : {IDD_FW_PLAIN, IDD_FW_FIELDS})
    {
        SCOPED_TRACE(templateId);
        CDialog dialog(templateId);
        // Declared after the dialog, so the hook is gone before the dialog is destroyed.
        MessageBoxHook hook(IDOK);
        ASSERT_TRUE(dialog.Create());
        dialog.ShowWindow(SW_SHOW);
        ::SetActiveWindow(dialog.GetSafeHwnd()); // activation is what the hook watches
        testing_support::PumpMessages();
        EXPECT_FALSE(testing_support::IsMessageBoxWindow(dialog.GetSafeHwnd()));
        // A dialog that was merely activated must be neither recorded nor closed, which the
        // visibility check below confirms.
        EXPECT_EQ(hook.Count(), 0);
        EXPECT_TRUE(::IsWindowVisible(dialog.GetSafeHwnd()));
    }
}

class OwnerDialog : public CDialog
{
public:
    OwnerDialog() : CDialog(IDD_FW_PLAIN) {}
};

TEST(FrameworkMessageBoxes, WindowBoxIsOwnedByTheWindowAndNamedAfterTheApplication)
{
    OwnerDialog dialog;
    ASSERT_TRUE(dialog.Create());
    MessageBoxHook hook(IDNO);
    // Only the text is given, so caption and style take their defaults. The hook wants No, but the
    // box has neither No nor Cancel, so it presses OK.
    EXPECT_EQ(dialog.MessageBox(L"Plain"), IDOK);
    EXPECT_EQ(
        dialog.MessageBox(CString(u"Asked"), L"Are you Sure ?", MB_YESNOCANCEL | MB_ICONQUESTION),
        IDNO);
    ASSERT_EQ(hook.Count(), 2);
    EXPECT_EQ(hook[0].caption, CString(u"Hook Test App"));
    EXPECT_EQ(hook[0].owner, dialog.GetSafeHwnd());
    EXPECT_EQ(hook[0].buttons, static_cast<UINT>(MB_OK));
    EXPECT_EQ(hook[0].icon, 0u);
    EXPECT_EQ(hook[1].caption, CString(u"Are you Sure ?"));
    EXPECT_EQ(hook[1].buttons, static_cast<UINT>(MB_YESNOCANCEL));
    EXPECT_EQ(hook[1].icon, static_cast<UINT>(MB_ICONQUESTION));
    EXPECT_EQ(hook[1].defaultButton, IDYES);
}

TEST(FrameworkMessageBoxes, AfxMessageBoxIsOwnedByTheMainWindow)
{
    MessageBoxHook hook(IDOK);
    // No main window is set yet, so this box is expected to have no owner. Its record is checked
    // further down, together with the second one.
    EXPECT_EQ(AfxMessageBox(L"Without a main window"), IDOK);

    OwnerDialog main;
    ASSERT_TRUE(main.Create());
    theApp.m_pMainWnd = &main;
    EXPECT_EQ(AfxMessageBox(CString(u"Can't open for reading\nC:\\x.txt"), MB_OK, 0), IDOK);
    // The application object outlives this test while the dialog does not, so the pointer must not
    // stay set beyond the dialog's scope.
    theApp.m_pMainWnd = nullptr;

    ASSERT_EQ(hook.Count(), 2);
    EXPECT_EQ(hook[0].owner, nullptr);
    EXPECT_EQ(hook[1].owner, main.GetSafeHwnd());
    EXPECT_EQ(hook[1].caption, CString(u"Hook Test App"));
    EXPECT_EQ(hook[1].text, CString(u"Can't open for reading\nC:\\x.txt"));
    EXPECT_EQ(hook[1].buttons, static_cast<UINT>(MB_OK));
    EXPECT_EQ(hook[1].icon, 0u); // the style is used as given
}

} // namespace
