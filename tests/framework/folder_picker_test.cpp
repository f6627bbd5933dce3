#include "framework/folder_picker.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>

// Readable CString values in test failures.
void PrintTo(const CString& text, std::ostream* out)
{
    *out << '"' << text.ToUtf8() << '"';
}

using testing_support::TempFolder;
using testing_support::ToCString;

namespace
{

// Drives the real folder chooser from inside its modal loop: a thread timer (dispatched by that
// loop) looks for the chooser's window and, once it is there, does the given action. If the
// chooser is still open long after the action, the driver cancels it so that a test fails
// instead of hanging.
class ChooserDriver
{
public:
    explicit ChooserDriver(std::function<void(HWND chooser)> action) : m_action(std::move(action))
    {
        s_current = this;
        m_timer = SetTimer(nullptr, 0, 100, Tick);
    }
    ~ChooserDriver()
    {
        KillTimer(nullptr, m_timer);
        s_current = nullptr;
    }
    ChooserDriver(const ChooserDriver&) = delete;
    ChooserDriver& operator=(const ChooserDriver&) = delete;

    bool Acted() const { return m_acted; }
    bool GaveUp() const { return m_gaveUp; }

private:
    static BOOL CALLBACK FindChooser(HWND window, LPARAM found)
    {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (IsWindowVisible(window) && std::wstring(name) == L"#32770")
        {
            *reinterpret_cast<HWND*>(found) = window;
            return FALSE;
        }
        return TRUE;
    }

    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        ChooserDriver* self = s_current;
        HWND chooser = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), FindChooser, reinterpret_cast<LPARAM>(&chooser));
        if (!self || !chooser)
        {
            return;
        }
        if (!self->m_acted)
        {
            self->m_acted = true;
            self->m_action(chooser);
        }
        else if (++self->m_ticksSinceAction == 100)
        {
            self->m_gaveUp = true;
            PostMessageW(chooser, WM_COMMAND, IDCANCEL, 0);
        }
    }

    static inline ChooserDriver* s_current = nullptr;
    std::function<void(HWND)> m_action;
    UINT_PTR m_timer = 0;
    bool m_acted = false;
    bool m_gaveUp = false;
    int m_ticksSinceAction = 0;
};

BOOL CALLBACK FindEdit(HWND window, LPARAM found)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (IsWindowVisible(window) && std::wstring(name) == L"Edit")
    {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// Types `name` into the chooser's name field and presses its OK button, as a user would.
void TypeAndConfirm(HWND chooser, const CString& name)
{
    HWND edit = nullptr;
    EnumChildWindows(chooser, FindEdit, reinterpret_cast<LPARAM>(&edit));
    ASSERT_NE(edit, nullptr);
    SetWindowTextW(edit, name.Wide());
    SendMessageW(GetDlgItem(chooser, IDOK), BM_CLICK, 0, 0);
}

void PressCancel(HWND chooser)
{
    SendMessageW(GetDlgItem(chooser, IDCANCEL), BM_CLICK, 0, 0);
}

} // namespace

TEST(FolderPicker, ChoosesAFolderInTheRealChooser)
{
    TempFolder temp;
    std::filesystem::create_directory(temp / "Chosen Folder");
    const CString chosen = ToCString(temp / "Chosen Folder");
    struct Case
    {
        CString startFolder;
        CString typed;
    };
    const Case cases[] = {
        // Opened at the start folder, the bare name of its subfolder is enough.
        {temp.PathString(), u"Chosen Folder"},
        // No start folder, or one that is gone: the system's choice; a full path works anywhere.
        {u"", chosen},
        {ToCString(temp / "missing"), chosen},
    };
    for (const Case& c : cases)
    {
        CFolderPickerDialog picker(c.startFolder, 0, nullptr, 0);
        ChooserDriver driver([&](HWND chooser) { TypeAndConfirm(chooser, c.typed); });
        EXPECT_EQ(picker.DoModal(), IDOK) << c.startFolder.ToUtf8();
        EXPECT_TRUE(driver.Acted());
        EXPECT_FALSE(driver.GaveUp());
        EXPECT_EQ(picker.GetPathName(), chosen) << c.startFolder.ToUtf8();
    }
}

TEST(FolderPicker, CancelReturnsIdCancelAndNoPath)
{
    TempFolder temp;
    std::filesystem::create_directory(temp / "child");
    CFolderPickerDialog picker(temp.PathString().Wide(), 0, nullptr, 0);
    {
        ChooserDriver driver([](HWND chooser) { TypeAndConfirm(chooser, u"child"); });
        ASSERT_EQ(picker.DoModal(), IDOK);
        ASSERT_EQ(picker.GetPathName(), ToCString(temp / "child"));
    }
    // The same object again, cancelled: the earlier path is gone too.
    ChooserDriver driver(PressCancel);
    EXPECT_EQ(picker.DoModal(), IDCANCEL);
    EXPECT_TRUE(driver.Acted());
    EXPECT_EQ(picker.GetPathName(), CString());
}

TEST(FolderPicker, TheOwnerIsDisabledWhileTheChooserIsOpen)
{
    HWND owner = CreateWindowExW(0, L"STATIC", L"Owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    ShowWindow(owner, SW_SHOW);
    SetForegroundWindow(owner);
    SetActiveWindow(owner);

    // Any window type with GetSafeHwnd() can be the parent; null means the active window.
    struct Window
    {
        HWND hwnd;
        HWND GetSafeHwnd() const { return hwnd; }
    } window{owner};
    CFolderPickerDialog explicitParent(u"", 0, &window, 0);
    CFolderPickerDialog activeWindow(u"", 0, static_cast<Window*>(nullptr), 0);
    for (CFolderPickerDialog* picker : {&explicitParent, &activeWindow})
    {
        HWND seenOwner = nullptr;
        BOOL ownerEnabled = TRUE;
        ChooserDriver driver([&](HWND chooser) {
            seenOwner = GetWindow(chooser, GW_OWNER);
            ownerEnabled = IsWindowEnabled(owner);
            PressCancel(chooser);
        });
        EXPECT_EQ(picker->DoModal(), IDCANCEL);
        EXPECT_EQ(seenOwner, owner);
        EXPECT_FALSE(ownerEnabled);
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
    DestroyWindow(owner);
}
