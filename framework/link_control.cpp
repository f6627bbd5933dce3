/*
 * Implements a window class that draws its caption as a link and opens a target when activated.
 * LinkWindowProc allocates a LinkState at WM_NCCREATE, keeps its pointer in the window's extra
 * bytes and frees it at WM_NCDESTROY; in between, HandleMessage works on that state. Configuration
 * arrives as bytes that ParseLinkSettings turns into LinkSettings. Mouse, keyboard and mnemonic
 * activation meet in Activate, which builds the target and calls OpenLinkTarget, where the
 * process-wide handler or else the shell receives it. The class must be registered before a dialog
 * that uses it is created.
 */
#include "framework/link_control.h"

#include "framework/com_support.h"
#include "framework/dialog_init.h"

#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <utility>

namespace
{

struct GdiObjectDeleter
{
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;

// Selects an object into a device context for a scope.
class SelectedObject
{
public:
    SelectedObject(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(SelectObject(dc, object)) {}
    // The earlier object has to go back in, because a font must not be deleted while it is
    // selected into a device context.
    ~SelectedObject() { SelectObject(m_dc, m_old); }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// Per-window data, owned by the window through its extra bytes. The two pressed flags remember a
// press whose release is still awaited.
struct LinkState
{
    LinkSettings settings;
    HFONT font = nullptr; // the font given by WM_SETFONT; not ours to delete
    OwnedFont linkFont;   // the same font, underlined
    bool mousePressed = false;
    bool spacePressed = false;
};

std::function<void(const CString&)>& OpenHandler()
{
    static std::function<void(const CString&)> handler;
    return handler;
}

LRESULT CALLBACK LinkWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// By the class's procedure, which subclassing a window does not change.
bool IsLinkControl(HWND window)
{
    return window &&
           GetClassLongPtrW(window, GCLP_WNDPROC) == reinterpret_cast<ULONG_PTR>(&LinkWindowProc);
}

// The class check comes first because the extra bytes of a window of another class would hold
// something other than a LinkState pointer.
LinkState* StateOf(HWND window)
{
    return IsLinkControl(window) ? reinterpret_cast<LinkState*>(GetWindowLongPtrW(window, 0))
                                 : nullptr;
}

CString WindowText(HWND window)
{
    // The buffer has room for the terminator, and the string is then cut to the count actually
    // copied, which can be smaller than the length reported here.
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return CString(text.c_str());
}

CString TargetOf(HWND window, const LinkState& state)
{
    const CString& address = state.settings.url.IsEmpty() ? WindowText(window) : state.settings.url;
    return state.settings.prefix + address;
}

// Takes the value between `open` and `close` at `pos`, moving `pos` past the closing tag.
std::optional<std::string_view> TakeElement(std::string_view text, size_t& pos,
                                            std::string_view open, std::string_view close)
{
    // On failure pos stays unchanged. An empty element yields an empty view, which differs from
    // nullopt: an empty address is a valid setting, a missing element is not. The returned view
    // points into text.
    if (text.substr(pos, open.size()) != open)
    {
        return std::nullopt;
    }
    const size_t start = pos + open.size();
    const size_t end = text.find(close, start);
    if (end == std::string_view::npos)
    {
        return std::nullopt;
    }
    pos = end + close.size();
    return text.substr(start, end - start);
}

// Copies the description of the current font, or of the default GUI font when none was set, and
// changes only the underline. On failure linkFont becomes empty and Paint falls back to the stock
// font. It must run again whenever state.font changes.
void MakeLinkFont(LinkState& state)
{
    LOGFONTW face = {};
    HGDIOBJ base = state.font ? static_cast<HGDIOBJ>(state.font) : GetStockObject(DEFAULT_GUI_FONT);
    if (!GetObjectW(base, sizeof(face), &face))
    {
        state.linkFont.reset();
        return;
    }
    face.lfUnderline = TRUE;
    state.linkFont.reset(CreateFontIndirectW(&face));
}

// WCAG relative luminance of a colour, 0 (black) to 1 (white).
double Luminance(COLORREF colour)
{
    // Undoes the sRGB gamma so that the channels can be added as light: 102 becomes 0.4 and then
    // about 0.133.
    auto channel = [](BYTE value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(colour)) + 0.7152 * channel(GetGValue(colour)) +
           0.0722 * channel(GetBValue(colour));
}

// WCAG contrast ratio, 1 (none) to 21.
double Contrast(COLORREF a, COLORREF b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A pattern brush has no single colour, so it and a null brush count as the button face, which is
// also what Paint fills with when the brush is null.
COLORREF BrushColour(HBRUSH brush)
{
    LOGBRUSH info = {};
    if (brush && GetObjectW(brush, sizeof(info), &info) == sizeof(info) && info.lbStyle == BS_SOLID)
    {
        return info.lbColor;
    }
    return GetSysColor(COLOR_BTNFACE);
}

void Paint(HWND window, HDC dc, LinkState& state)
{
    RECT client = {};
    GetClientRect(window, &client);
    HWND parent = GetParent(window);
    // The parent chooses the background brush, as for a static control. It may also change the
    // device context, so font, background mode and text colour are set after this call.
    auto brush = reinterpret_cast<HBRUSH>(parent ? SendMessageW(parent, WM_CTLCOLORSTATIC,
                                                                reinterpret_cast<WPARAM>(dc),
                                                                reinterpret_cast<LPARAM>(window))
                                                 : 0);
    FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));

    if (!state.linkFont)
    {
        MakeLinkFont(state);
    }
    HGDIOBJ font = state.linkFont ? static_cast<HGDIOBJ>(state.linkFont.get())
                                  : GetStockObject(DEFAULT_GUI_FONT);
    SelectedObject selected(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, IsWindowEnabled(window) ? LinkCaptionColour(BrushColour(brush))
                                             : GetSysColor(COLOR_GRAYTEXT));

    const CString text = WindowText(window);
    constexpr UINT kFormat = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX;
    RECT textRect = client;
    // Only measures: the size is needed for the focus rectangle, and is clipped below so that a
    // long caption does not extend it beyond the control.
    DrawTextW(dc, text.Wide(), -1, &textRect, kFormat | DT_CALCRECT);
    textRect.right = std::min(textRect.right, client.right);
    textRect.bottom = std::min(textRect.bottom, client.bottom);
    // Drawn in the whole client width, not in the measured rectangle: a last glyph may reach past
    // its advance (a final '/' would lose its top), and the ellipsis is only for a caption that is
    // wider than the control.
    RECT drawRect = client;
    DrawTextW(dc, text.Wide(), -1, &drawRect, kFormat | DT_END_ELLIPSIS);

    const auto uiState = static_cast<DWORD>(SendMessageW(window, WM_QUERYUISTATE, 0, 0));
    if (GetFocus() == window && !(uiState & UISF_HIDEFOCUS))
    {
        RECT focus = text.IsEmpty() ? client : textRect;
        // Widened by one pixel on each side, but kept inside the control: text from 0 to 50 in a
        // client area 200 wide becomes -1 to 51, then 0 to 51.
        InflateRect(&focus, 1, 0);
        IntersectRect(&focus, &focus, &client);
        DrawFocusRect(dc, &focus);
    }
}

// A sent message such as BM_CLICK reaches a disabled window too, so the check is made here for
// every way of activation.
void Activate(HWND window, const LinkState& state)
{
    if (IsWindowEnabled(window))
    {
        OpenLinkTarget(TargetOf(window, state));
    }
}

bool IsAutoRepeat(LPARAM keyData)
{
    return (keyData & (1 << 30)) != 0;
}

LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LinkState& state)
{
    switch (message)
    {
    case kControlInitMessage: {
        // The settings are replaced only after a full parse. No repaint follows, because they do
        // not affect what Paint draws.
        auto settings = ParseLinkSettings(reinterpret_cast<const uint8_t*>(lParam), wParam);
        if (!settings)
        {
            return FALSE;
        }
        state.settings = std::move(*settings);
        return TRUE;
    }
    case WM_GETDLGCODE: {
        // A push button, except that Enter is ours while we have the focus: otherwise the
        // dialog manager would press the default button (or tell the dialog we were clicked).
        LRESULT code = DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg && ((msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) ||
                    (msg->message == WM_CHAR && msg->wParam == L'\r')))
        {
            code |= DLGC_WANTMESSAGE;
        }
        return code;
    }
    case WM_SETFONT:
        state.font = reinterpret_cast<HFONT>(wParam);
        MakeLinkFont(state);
        if (LOWORD(lParam))
        {
            InvalidateRect(window, nullptr, TRUE);
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(state.font);
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT)
        {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
        SetFocus(window);
        // Capture brings the button release here even when the pointer has left the control.
        SetCapture(window);
        state.mousePressed = true;
        return 0;
    case WM_LBUTTONUP: {
        // Read before ReleaseCapture, which sends WM_CAPTURECHANGED at once and so clears the
        // flag.
        const bool wasPressed = state.mousePressed;
        state.mousePressed = false;
        if (GetCapture() == window)
        {
            ReleaseCapture();
        }
        RECT client = {};
        GetClientRect(window, &client);
        // With capture the position can lie left of or above the control, so the words are read as
        // signed: 0xFFFB is -5, not 65531.
        const POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (wasPressed && PtInRect(&client, at))
        {
            Activate(window, state);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        state.mousePressed = false;
        return 0;
    case WM_KEYDOWN:
        // Space only arms here and acts on release, while Enter acts at once. Ignoring repeats
        // keeps a held Enter from opening the target many times.
        if (wParam == VK_SPACE && !IsAutoRepeat(lParam))
        {
            state.spacePressed = true;
        }
        else if (wParam == VK_RETURN && !IsAutoRepeat(lParam))
        {
            Activate(window, state);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && std::exchange(state.spacePressed, false))
        {
            Activate(window, state);
        }
        return 0;
    case BM_CLICK: // what the dialog manager sends for a mnemonic
        Activate(window, state);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Losing the focus between press and release of Space cancels the activation.
        state.spacePressed = false;
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_ENABLE:
    case WM_UPDATEUISTATE:
        InvalidateRect(window, nullptr, TRUE);
        break;
    case WM_SETTEXT: {
        // The default procedure stores the caption first, so the repaint shows the new text.
        const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        InvalidateRect(window, nullptr, TRUE);
        return result;
    }
    case WM_ERASEBKGND:
        return 1; // WM_PAINT fills the whole control
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (dc)
        {
            Paint(window, dc, state);
        }
        EndPaint(window, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(window, reinterpret_cast<HDC>(wParam), state);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK LinkWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    try
    {
        if (message == WM_NCCREATE)
        {
            auto* state = new (std::nothrow) LinkState;
            // Returning FALSE stops the window's creation when memory runs out. Otherwise the
            // message goes on to DefWindowProcW, which stores the caption.
            if (!state)
            {
                return FALSE;
            }
            SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(state));
        }
        auto* state = reinterpret_cast<LinkState*>(GetWindowLongPtrW(window, 0));
        if (message == WM_NCDESTROY)
        {
            // Cleared before the delete, so that a later message finds null and goes to the
            // default procedure.
            SetWindowLongPtrW(window, 0, 0);
            delete state;
            return DefWindowProcW(window, message, wParam, lParam);
        }
        // The pointer is null before WM_NCCREATE, since extra bytes start as zero, and again after
        // WM_NCDESTROY.
        if (!state)
        {
            return DefWindowProcW(window, message, wParam, lParam);
        }
        return HandleMessage(window, message, wParam, lParam, *state);
    }
    catch (...)
    {
        // Nothing may leave a window procedure; a failed message is simply not handled.
        return 0;
    }
}

} // namespace

bool RegisterLinkControlClass(HINSTANCE instance)
{
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(instance, kLinkControlClassName, &existing))
    {
        return true;
    }
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = LinkWindowProc;
    wc.cbWndExtra = sizeof(LinkState*);
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_HAND);
    wc.lpszClassName = kLinkControlClassName;
    // The class may have been registered between the check above and this call; that counts as
    // success.
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

std::optional<LinkSettings> ParseLinkSettings(const uint8_t* data, size_t size)
{
    if (!data && size != 0)
    {
        return std::nullopt;
    }
    std::string_view text(reinterpret_cast<const char*>(data), data ? size : 0);
    // Zeros are removed first, since the check below requires the fourth element to end exactly
    // where the text does.
    while (!text.empty() && text.back() == '\0')
    {
        text.remove_suffix(1);
    }
    size_t pos = 0;
    const auto url = TakeElement(text, pos, "<MFCLink_Url>", "</MFCLink_Url>");
    // Each element is tried only when the one before it was found, so a missing or misplaced one
    // leaves fullText empty and a single check below catches every case.
    const auto prefix =
        url ? TakeElement(text, pos, "<MFCLink_UrlPrefix>", "</MFCLink_UrlPrefix>") : std::nullopt;
    const auto tooltip =
        prefix ? TakeElement(text, pos, "<MFCLink_Tooltip>", "</MFCLink_Tooltip>") : std::nullopt;
    const auto fullText =
        tooltip ? TakeElement(text, pos, "<MFCLink_FullTextTooltip>", "</MFCLink_FullTextTooltip>")
                : std::nullopt;
    if (!fullText || pos != text.size())
    {
        return std::nullopt;
    }
    LinkSettings settings;
    settings.url = CString::FromUtf8(*url);
    settings.prefix = CString::FromUtf8(*prefix);
    settings.tooltip = CString::FromUtf8(*tooltip);
    settings.fullTextTooltip = *fullText == "TRUE";
    return settings;
}

LinkSettings LinkControlSettings(HWND link)
{
    const LinkState* state = StateOf(link);
    return state ? state->settings : LinkSettings{};
}

COLORREF LinkCaptionColour(COLORREF background)
{
    // 3:1, the least contrast asked of text that must be recognised.
    constexpr double kLeastContrast = 3.0;
    const COLORREF system = GetSysColor(COLOR_HOTLIGHT);
    if (Contrast(system, background) >= kLeastContrast)
    {
        return system;
    }
    constexpr COLORREF kDarkBlue = RGB(0, 102, 204);
    constexpr COLORREF kLightBlue = RGB(102, 178, 255);
    // Takes the better of the two: on white the dark blue reaches about 5.6 against 2.2, on black
    // the light blue about 9.4 against 3.8.
    return Contrast(kDarkBlue, background) >= Contrast(kLightBlue, background) ? kDarkBlue
                                                                               : kLightBlue;
}

CString LinkControlTarget(HWND link)
{
    const LinkState* state = StateOf(link);
    return state ? TargetOf(link, *state) : CString();
}

void OpenLinkTarget(const CString& target)
{
    if (target.IsEmpty())
    {
        return; // the shell would open the working folder instead
    }
    if (const auto& handler = OpenHandler())
    {
        handler(target);
        return;
    }
    ComApartment apartment; // the shell may hand the address to COM components
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // No error box from the shell; wait for the hand-over only, not for the program.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = target.Wide();
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&info);
}

void SetLinkOpenHandler(std::function<void(const CString&)> handler)
{
    OpenHandler() = std::move(handler);
}
