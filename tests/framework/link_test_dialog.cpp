/*
 * Creates a dialog from a template, applies its initialisation data during WM_INITDIALOG and
 * collects the commands and notifications that reach it. The constructor passes its own address as
 * the creation parameter, and the dialog procedure keeps it in DWLP_USER for later messages.
 * Posted messages, such as those from PostKey, wait in the queue until a loop such as Pump takes
 * them.
 */
#include "link_test_dialog.h"

#include "framework/dialog_init.h"
#include "framework/link_control.h"

namespace testing_support
{

LinkTestDialog::LinkTestDialog(int templateId) : m_templateId(templateId)
{
    HINSTANCE module = GetModuleHandleW(nullptr);
    // Must come before the dialog is created, because creation normally fails when a template
    // names an unregistered control class.
    RegisterLinkControlClass(module);
    m_hwnd = CreateDialogParamW(module, MAKEINTRESOURCEW(templateId), nullptr, Proc,
                                reinterpret_cast<LPARAM>(this));
}

LinkTestDialog::~LinkTestDialog()
{
    if (m_hwnd)
    {
        DestroyWindow(m_hwnd);
    }
}

void LinkTestDialog::Show()
{
    ShowWindow(m_hwnd, SW_SHOW);
    SetForegroundWindow(m_hwnd);
    UpdateWindow(m_hwnd);
    Pump();
}

void LinkTestDialog::Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (!IsDialogMessageW(m_hwnd, &msg))
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

bool LinkTestDialog::PumpUntil(const std::function<bool()>& done)
{
    for (int round = 0; round < 500; ++round)
    {
        Pump();
        if (done())
        {
            return true;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return done();
}

INT_PTR CALLBACK LinkTestDialog::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<LinkTestDialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    switch (message)
    {
    case WM_INITDIALOG:
        self = reinterpret_cast<LinkTestDialog*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        // m_hwnd is still null here, as CreateDialogParamW has not returned yet, so the work uses
        // hwnd.
        self->m_applied = ApplyDialogInitData(hwnd, GetModuleHandleW(nullptr),
                                              MAKEINTRESOURCEW(self->m_templateId));
        return TRUE;
    case WM_COMMAND:
    case WM_NOTIFY:
        if (self)
        {
            self->m_received.emplace_back(message, wParam);
        }
        return TRUE; // the dialog stays open whatever arrives
    default:
        return FALSE;
    }
}

OpenedTargets::OpenedTargets()
{
    SetLinkOpenHandler([this](const CString& target) { m_list.push_back(target); });
}

OpenedTargets::~OpenedTargets()
{
    // The handler captured this, so it must be gone before m_list is destroyed.
    SetLinkOpenHandler({});
}

void PostKey(HWND window, UINT virtualKey)
{
    const UINT scan = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    // Bit 0 is a repeat count of one and the scan code starts at bit 16. Scan code 0x1C gives
    // 0x001C0001 for down and 0xC01C0001 for up.
    const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
    const LPARAM up = down | (1 << 30) | (1u << 31);
    PostMessageW(window, WM_KEYDOWN, virtualKey, down);
    PostMessageW(window, WM_KEYUP, virtualKey, up);
}

} // namespace testing_support
