// The link control, window class "MfcLink": a hyperlink button for dialog templates.
//
// - Its caption is drawn as a link (link colour, underlined) and the cursor is a hand over it.
// - With WS_TABSTOP it takes the focus and shows a focus rectangle.
// - A click (press and release over it), Space, or Enter while it has the focus activates it,
//   as with a push button. While it has the focus, Enter goes to the link and not to the
//   dialog's default button.
// - Activating it opens prefix + address, or prefix + caption when the address is empty, through
//   OpenLinkTarget. Nothing waits for the opened program and no failure is reported. No
//   notification goes to the parent and the dialog stays open.
//
// Configuration, normally from the dialog-initialisation data (framework/dialog_init.h):
//   SendMessageW(link, kControlInitMessage, byteCount, (LPARAM)bytes)
// where the bytes are UTF-8 text without a terminating zero, holding four elements in order,
// with nothing between them:
//   <MFCLink_Url>address</MFCLink_Url><MFCLink_UrlPrefix>prefix</MFCLink_UrlPrefix>
//   <MFCLink_Tooltip>text</MFCLink_Tooltip><MFCLink_FullTextTooltip>FALSE</MFCLink_FullTextTooltip>
// Zero bytes after the last element are ignored. The result is TRUE when the settings were taken;
// data that does not parse returns FALSE and leaves the control as it was.
// The tooltip settings are kept but no tooltip is shown.
#pragma once

#include "strings/cstring.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

inline constexpr wchar_t kLinkControlClassName[] = L"MfcLink";

// Registers the class for the whole process (CS_GLOBALCLASS), so templates of any module can use
// it. Safe to call more than once; true when the class is available afterwards.
bool RegisterLinkControlClass(HINSTANCE instance);

struct LinkSettings
{
    CString url;
    CString prefix;
    CString tooltip;
    bool fullTextTooltip = false; // "TRUE" sets it; any other value clears it
};

// Parses a configuration record (format above); nothing when it does not parse.
std::optional<LinkSettings> ParseLinkSettings(const uint8_t* data, size_t size);

// The settings of a link control; empty settings for a link never configured or for a window
// that is not a link control.
LinkSettings LinkControlSettings(HWND link);
// What activating the link opens: prefix + address, or prefix + caption when the address is
// empty. Empty for a window that is not a link control.
CString LinkControlTarget(HWND link);

// The colour of an enabled link's caption on `background`: the system's hyperlink colour, unless
// it hardly stands out from the background (some themes make it a pale grey on a pale face);
// then a link blue that does.
COLORREF LinkCaptionColour(COLORREF background);

// Opens `target` with the system's default handler ("open"), without waiting for it and without
// any message on failure. An empty target opens nothing. Every activation of a link goes through
// here; a handler set with SetLinkOpenHandler takes the place of the shell.
void OpenLinkTarget(const CString& target);
// Replaces the shell for this process (for tests); an empty function restores it.
void SetLinkOpenHandler(std::function<void(const CString&)> handler);
