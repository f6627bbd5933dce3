// The two dialog templates, decoded from the compiled resources and compared with the expected
// layout; then built into real windows to see that Windows accepts them.
#include "res/resource.h"
#include "tests/res/resource_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace res_test;

namespace
{

// One control as the template should hold it, with position and size in dialog units. IDC_STATIC
// is shared by several controls, so controls are matched by their place in the list and not by
// number.
struct ExpectedControl
{
    int32_t id;
    std::wstring windowClass;
    std::wstring text;    // when the text is a text
    // From 0 up, this replaces the text in the comparison; -1 means that text is compared.
    int textOrdinal = -1; // when the text is a resource number
    int16_t x, y, cx, cy;
    uint32_t style;
};

struct ExpectedDialog
{
    WORD id;
    uint32_t style;
    uint32_t exStyle;
    int16_t cx, cy;
    std::wstring caption;
    int menu; // -1: none
    uint16_t pointSize;
    std::vector<ExpectedControl> controls;
};

// The controls stand in template order, which both the decoded comparison and the walk over real
// child windows rely on. Moving a control in the resource means moving its row here. Texts are
// compared character for character, so they must be spelt as they are stored.
const ExpectedDialog kMainDialog{
    IDD_QUORVEL_DIALOG,
    0x90C800C8,
    0x00040000,
    163,
    171,
    L"Quorvel",
    IDR_MAINMENU,
    8,
    {
        {IDOK, L"Button", L"OK", -1, 7, 150, 47, 16, 0x50010001},
        {IDCANCEL, L"Button", L"Cancel", -1, 114, 150, 39, 16, 0x50010000},
        {IDC_OLD_NAME, L"Edit", L"", -1, 8, 57, 141, 13, 0x50810080},
        {IDC_NEW_NAME, L"Edit", L"", -1, 8, 83, 141, 13, 0x50810080},
        {IDC_FOLDER, L"Static", L"-", -1, 9, 31, 139, 10, 0x50020000},
        {IDC_STATIC, L"Button", L"Folder Name:", -1, 7, 22, 146, 23, 0x50000007},
        {IDC_STATIC, L"Button", L"String to Replace:", -1, 7, 47, 146, 24, 0x50000007},
        {IDC_STATIC, L"Button", L"To Replace with the String:", -1, 7, 74, 146, 24, 0x50000007},
        {IDC_CASE, L"Button", L"Ignore case", -1, 7, 121, 64, 10, 0x50010003},
        {IDC_WHOLE, L"Button", L"Whole word only", -1, 7, 137, 69, 10, 0x50010003},
        {IDC_STATIC, L"Button", L"Extentions", -1, 85, 114, 57, 31, 0x50000007},
        {IDC_EXTENSIONS, L"ComboBox", L"", -1, 87, 129, 48, 30, 0x50210102},
        {IDC_RENAME_NAMES, L"Button", L"Replace in Files' Names", -1, 7, 104, 89, 10, 0x50010003},
        {IDC_HOME_LINK, L"MfcLink", L"Microsoft C++ documentation", -1, 7, 7, 146, 15, 0x50010000},
    },
};

// The first static shows the application icon, so it has a resource number in place of a text.
// This dialog has no menu, which the -1 after the caption says.
const ExpectedDialog kAboutBox{
    IDD_ABOUTBOX,
    0x80C800C8,
    0,
    195,
    92,
    L"About Quorvel",
    -1,
    9,
    {
        {IDC_STATIC, L"Static", L"", IDR_MAINFRAME, 11, 17, 20, 20, 0x50000003},
        {IDOK, L"Button", L"OK", -1, 138, 7, 50, 16, 0x50030001},
        {IDC_STATIC, L"Static", L"Quorvel Version 1.0", -1, 40, 10, 89, 8, 0x50020080},
        {IDC_STATIC, L"Static", L"By the Quorvel developers\nPersonal Web Site: ", -1, 31, 42, 98,
         15, 0x50020000},
        {IDC_SITE_LINK, L"MfcLink", L"https://isocpp.org/", -1, 23, 57, 113, 10, 0x50010000},
        {IDC_STATIC, L"Static", L"Lisence", -1, 57, 68, 24, 9, 0x50020000},
        {IDC_LICENCE_LINK, L"MfcLink", L"MIT", -1, 82, 68, 19, 13, 0x50010000},
    },
};

// Predefined classes may be stored as atoms or as names in any case (the system treats them
// alike); any other class is stored as its name, spelt exactly.
void ExpectClass(const NameOrOrdinal& stored, const std::wstring& expected)
{
    const std::wstring name = ControlClassName(stored);
    const bool predefined = expected == L"Button" || expected == L"Edit" || expected == L"Static" ||
                            expected == L"ComboBox";
    if (predefined)
    {
        // The wide name isn't printed on failure, only its length.
        EXPECT_EQ(_wcsicmp(name.c_str(), expected.c_str()), 0) << "class " << name.size();
    }
    else
    {
        EXPECT_EQ(name, expected);
    }
}

// Decodes one template and compares it field by field. The ASSERT lines leave only this function,
// not the test that called it, and they need it to return void.
void ExpectTemplate(const ExpectedDialog& expected)
{
    const std::string bytes = ResourceBytes(RT_DIALOG, MAKEINTRESOURCEW(expected.id));
    ASSERT_FALSE(bytes.empty());
    const DialogTemplate dialog = ParseDialogTemplateEx(bytes);

    EXPECT_EQ(dialog.helpId, 0u);
    EXPECT_EQ(dialog.style, expected.style);
    EXPECT_EQ(dialog.exStyle, expected.exStyle);
    EXPECT_EQ(dialog.x, 0);
    EXPECT_EQ(dialog.y, 0);
    EXPECT_EQ(dialog.cx, expected.cx);
    EXPECT_EQ(dialog.cy, expected.cy);
    EXPECT_EQ(dialog.title, expected.caption);
    if (expected.menu < 0)
    {
        EXPECT_TRUE(dialog.menu.IsEmpty());
    }
    else
    {
        EXPECT_EQ(dialog.menu.ordinal, expected.menu);
    }
    EXPECT_TRUE(dialog.windowClass.IsEmpty());
    EXPECT_EQ(dialog.pointSize, expected.pointSize);
    EXPECT_EQ(dialog.weight, 0);
    EXPECT_EQ(dialog.italic, 0);
    EXPECT_EQ(dialog.charset, 1);
    EXPECT_EQ(dialog.typeface, L"MS Shell Dlg");
    EXPECT_LT(dialog.bytesLeft, 4u); // at most the padding of the last control

    // Equal counts are required before the loop, which uses one index for both lists.
    ASSERT_EQ(dialog.items.size(), expected.controls.size());
    for (size_t i = 0; i < dialog.items.size(); ++i)
    {
        const DialogItem& item = dialog.items[i];
        const ExpectedControl& want = expected.controls[i];
        SCOPED_TRACE("control " + std::to_string(i + 1));
        EXPECT_EQ(item.id, want.id);
        ExpectClass(item.windowClass, want.windowClass);
        if (want.textOrdinal >= 0)
        {
            EXPECT_EQ(item.text.ordinal, want.textOrdinal);
        }
        else
        {
            // A text and a resource number exclude each other, so the number must be absent before
            // the name means anything.
            EXPECT_FALSE(item.text.ordinal);
            EXPECT_EQ(item.text.name, want.text);
        }
        EXPECT_EQ(item.x, want.x);
        EXPECT_EQ(item.y, want.y);
        EXPECT_EQ(item.cx, want.cx);
        EXPECT_EQ(item.cy, want.cy);
        EXPECT_EQ(item.style, want.style);
        // Comparing with both bits demands that both are set; a plain non-zero test would pass
        // with only one. It also catches a row of the table whose style lacks one of them.
        EXPECT_EQ(item.style & (WS_CHILD | WS_VISIBLE),
                  static_cast<uint32_t>(WS_CHILD | WS_VISIBLE));
        EXPECT_EQ(item.exStyle, 0u);
        EXPECT_EQ(item.helpId, 0u);
        EXPECT_EQ(item.extraCount, 0);
    }
}

TEST(DialogTemplates, MainDialog)
{
    ExpectTemplate(kMainDialog);
}

TEST(DialogTemplates, AboutBox)
{
    ExpectTemplate(kAboutBox);
}

// A stand-in for the link control, registered for the lifetime of the object, so that Windows
// can build the templates in this program.
class StandInLinkClass
{
public:
    // The class belongs to this program's module, the same one CreateDialogParamW is given below,
    // so the dialog finds it by name. If registration fails, the atom stays 0 and Registered tells
    // the test.
    StandInLinkClass()
    {
        WNDCLASSW link{};
        link.lpfnWndProc = DefWindowProcW;
        link.hInstance = GetModuleHandleW(nullptr);
        link.lpszClassName = L"MfcLink";
        m_atom = RegisterClassW(&link);
    }
    ~StandInLinkClass()
    {
        // Unregisters only what this object registered: with atom 0, a class of that name belongs
        // to someone else.
        if (m_atom)
        {
            UnregisterClassW(L"MfcLink", GetModuleHandleW(nullptr));
        }
    }
    // A copy would unregister the class a second time, or while the first object still needs it.
    StandInLinkClass(const StandInLinkClass&) = delete;
    StandInLinkClass& operator=(const StandInLinkClass&) = delete;

    bool Registered() const { return m_atom != 0; }

private:
    ATOM m_atom = 0;
};

INT_PTR CALLBACK QuietDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    // TRUE for WM_INITDIALOG lets Windows set the initial focus; FALSE for all other messages
    // leaves them to the default dialog handling.
    return message == WM_INITDIALOG;
}

// Lets a unique_ptr own a window. DestroyWindow takes the child controls with it and must run on
// the thread that created the window; unique_ptr doesn't call the deleter for a null handle.
struct WindowDeleter
{
    void operator()(HWND window) const { DestroyWindow(window); }
};
using Window = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;

std::wstring ClassOf(HWND window)
{
    // Zeroed first, so a failed call gives an empty name. Longer names would be cut to 63
    // characters.
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

TEST(DialogTemplates, WindowsBuildsBothDialogsFromTheirTemplates)
{
    // Declared before the dialogs so that it is destroyed after them: a class can't be
    // unregistered while windows of it exist. Without it, Windows would find no MfcLink class and
    // refuse to create either dialog.
    const StandInLinkClass link;
    ASSERT_TRUE(link.Registered());

    for (const ExpectedDialog* expected : {&kMainDialog, &kAboutBox})
    {
        SCOPED_TRACE("dialog " + std::to_string(expected->id));
        // A modeless dialog, so the call returns at once and no message loop is needed. The handle
        // is null if the template or any control class is refused.
        Window dialog(CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(expected->id),
                                         nullptr, QuietDialogProc, 0));
        ASSERT_TRUE(dialog);
        wchar_t caption[64] = {};
        GetWindowTextW(dialog.get(), caption, 64);
        EXPECT_EQ(caption, expected->caption);

        HMENU menu = GetMenu(dialog.get());
        if (expected->menu < 0)
        {
            EXPECT_EQ(menu, nullptr);
        }
        else
        {
            ASSERT_NE(menu, nullptr);
            // The number of top-level entries. Only the main dialog has a menu, so the count needs
            // no field in the table.
            EXPECT_EQ(GetMenuItemCount(menu), 2);
        }

        // Children in template order, with the classes Windows gave them.
        HWND child = GetWindow(dialog.get(), GW_CHILD);
        for (const ExpectedControl& want : expected->controls)
        {
            // Stops the test when there are fewer children than expected, before a null handle is
            // used below.
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(GetDlgCtrlID(child), want.id);
            // Case is ignored because Windows reports a class as it was registered, which may
            // differ from the spelling in the table.
            EXPECT_EQ(_wcsicmp(ClassOf(child).c_str(), want.windowClass.c_str()), 0);
            if (want.textOrdinal >= 0) // the icon static found icon group 128
            {
                EXPECT_NE(SendMessageW(child, STM_GETICON, 0, 0), 0);
            }
            // Goes from sibling to sibling, so windows that a control creates inside itself are
            // not counted.
            child = GetWindow(child, GW_HWNDNEXT);
        }
        // After the last expected control there must be no further child.
        EXPECT_EQ(child, nullptr);
    }
}

} // namespace
