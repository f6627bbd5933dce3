// The main dialog as it first paints, on its real template and resources (themed, as the program
// runs): the fields inside the group boxes keep their whole borders and the folder label its
// whole text. Each control is read back from the window's surface after the dialog painted, then
// again after the control alone painted itself: a sibling that drew over it shows as a difference.
#include "tests/support/temp_folder.h"
#include "tests/ui/dialog_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

using testing_support::FolderChooserDriver;
using testing_support::TempFolder;
using testing_support::ToCString;
using namespace ui_testing;

CQuorvelApp theApp;

namespace
{

// The pixels of a control's window area (its frame included) as the surface holds them now.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels; // row by row, top first

    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

class WindowDc
{
public:
    explicit WindowDc(HWND window) : m_window(window), m_dc(::GetWindowDC(window)) {}
    ~WindowDc() { ::ReleaseDC(m_window, m_dc); }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC Get() const { return m_dc; }

private:
    HWND m_window;
    HDC m_dc;
};

class MemoryDc
{
public:
    explicit MemoryDc(HDC like) : m_dc(::CreateCompatibleDC(like)) {}
    ~MemoryDc() { ::DeleteDC(m_dc); }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    HDC Get() const { return m_dc; }

private:
    HDC m_dc;
};

class Bitmap
{
public:
    explicit Bitmap(HBITMAP bitmap) : m_bitmap(bitmap) {}
    ~Bitmap() { ::DeleteObject(m_bitmap); }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    HBITMAP Get() const { return m_bitmap; }

private:
    HBITMAP m_bitmap;
};

Picture Capture(HWND control)
{
    RECT rect{};
    ::GetWindowRect(control, &rect);
    Picture picture;
    picture.width = rect.right - rect.left;
    picture.height = rect.bottom - rect.top;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const WindowDc source(control);
    const MemoryDc memory(source.Get());
    const Bitmap bitmap(::CreateDIBSection(memory.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (bitmap.Get() == nullptr || bits == nullptr)
    {
        return {};
    }
    const HGDIOBJ previous = ::SelectObject(memory.Get(), bitmap.Get());
    ::BitBlt(memory.Get(), 0, 0, picture.width, picture.height, source.Get(), 0, 0, SRCCOPY);
    ::GdiFlush();
    const auto* first = static_cast<const COLORREF*>(bits);
    picture.pixels.assign(first, first + picture.width * picture.height);
    ::SelectObject(memory.Get(), previous);
    return picture;
}

// The control's frame in its window area: every pixel outside its client area.
RECT ClientInWindow(HWND control)
{
    RECT window{};
    ::GetWindowRect(control, &window);
    RECT client{};
    ::GetClientRect(control, &client);
    POINT origin{0, 0};
    ::ClientToScreen(control, &origin);
    const int left = origin.x - window.left;
    const int top = origin.y - window.top;
    return {left, top, left + client.right, top + client.bottom};
}

// Where `shown` differs from `own`, on the frame only or everywhere; at most a few places.
std::string Differences(const Picture& shown, const Picture& own, const RECT* skip)
{
    std::string places;
    int count = 0;
    for (int y = 0; y < own.height; ++y)
    {
        for (int x = 0; x < own.width; ++x)
        {
            if (skip != nullptr && x >= skip->left && x < skip->right && y >= skip->top &&
                y < skip->bottom)
            {
                continue;
            }
            if (shown.At(x, y) == own.At(x, y))
            {
                continue;
            }
            if (++count <= 6)
            {
                places += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
            }
        }
    }
    return count == 0 ? std::string() : std::to_string(count) + " pixels, at" + places;
}

bool HasTwoColours(const Picture& picture)
{
    for (COLORREF pixel : picture.pixels)
    {
        if (pixel != picture.pixels.front())
        {
            return true;
        }
    }
    return false;
}

struct Control
{
    int id;
    const char* name;
    bool frameOnly; // an edit: its client area may show the blinking caret
};

constexpr Control kControlsInGroupBoxes[] = {
    {IDC_FOLDER, "folder label", false},
    {IDC_OLD_NAME, "text to replace", true},
    {IDC_NEW_NAME, "new text", true},
};

void ExpectEachControlAsItDrawsItself(HWND dialog)
{
    std::vector<Picture> shown;
    for (const Control& control : kControlsInGroupBoxes)
    {
        shown.push_back(Capture(::GetDlgItem(dialog, control.id)));
    }
    for (size_t i = 0; i < std::size(kControlsInGroupBoxes); ++i)
    {
        const Control& control = kControlsInGroupBoxes[i];
        SCOPED_TRACE(control.name);
        const HWND window = ::GetDlgItem(dialog, control.id);
        ::RedrawWindow(window, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
        const Picture own = Capture(window);
        ASSERT_GT(own.width, 0);
        ASSERT_EQ(shown[i].width, own.width);
        ASSERT_EQ(shown[i].height, own.height);
        // A read-back that failed would give one colour, and no difference to find.
        ASSERT_TRUE(HasTwoColours(own));
        const RECT client = ClientInWindow(window);
        EXPECT_EQ(Differences(shown[i], own, control.frameOnly ? &client : nullptr), "")
            << "something else drew over the control";
    }
}

} // namespace

TEST(MainDialogPaint, FieldsInGroupBoxesShowWholeWhenTheDialogPaints)
{
    TempFolder temp;
    std::filesystem::create_directories(temp / "Work" / "MyApp");
    FolderChooserDriver chooser;
    // A folder, so that the label and the text to replace show text from their left edges.
    chooser.ThenChoose(ToCString(temp / "Work" / "MyApp"));
    OpenDialog open(chooser);
    ASSERT_TRUE(open.Created());
    ASSERT_EQ(chooser.Count(), 1);
    const HWND dialog = open.Window();
    ASSERT_TRUE(::IsWindowVisible(dialog));

    {
        SCOPED_TRACE("first paint");
        ::UpdateWindow(dialog);
        ExpectEachControlAsItDrawsItself(dialog);
    }
    {
        SCOPED_TRACE("the whole window painted again, as when it is uncovered");
        ::RedrawWindow(dialog, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        ExpectEachControlAsItDrawsItself(dialog);
    }
    EXPECT_FALSE(chooser.GaveUp());
}
