/*
 * A thread-local CBT hook watches window activations and handles each recognised message box in
 * two stages. On activation, the innermost hook object records the box, picks its button and
 * starts a timer on the box's own window. When the box's modal loop dispatches that timer, the
 * default button is read and the click is posted. The record's index in m_boxes, kept in
 * m_pending, links the two stages. Hook objects on a thread form a stack through m_previous, so
 * they must end in the reverse order of their creation.
 */
#include "message_box_hook.h"

#include "modal_window_driver.h"

#include <algorithm>
#include <array>
#include <utility>

namespace testing_support
{

namespace
{

// CbtProc and AnswerTimerProc are static callbacks that get no user pointer, so they find their
// object here.
thread_local MessageBoxHook* g_active = nullptr;

// Every button a message box can have, in the order records list them.
constexpr std::array<int, 10> kButtonIds = {IDOK,  IDCANCEL, IDABORT,    IDRETRY,    IDIGNORE,
                                            IDYES, IDNO,     IDTRYAGAIN, IDCONTINUE, IDHELP};

// The message text's control in a system message box.
constexpr int kTextId = 0xFFFF;

CString ClassOf(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return CString(name);
}

bool SameClass(HWND window, const char16_t* name)
{
    // Window class names ignore case, so both sides are lowered first. A failed lookup leaves an
    // empty name.
    CString actual = ClassOf(window);
    CString wanted(name);
    return actual.MakeLower() == wanted.MakeLower();
}

std::vector<HWND> ChildrenOf(HWND parent)
{
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT))
    {
        children.push_back(child);
    }
    return children;
}

LONG StyleOf(HWND window)
{
    return static_cast<LONG>(::GetWindowLongPtrW(window, GWL_STYLE));
}

bool IsIconStatic(HWND window)
{
    return SameClass(window, u"Static") && (StyleOf(window) & SS_TYPEMASK) == SS_ICON;
}

bool HasVisibleStyle(HWND window)
{
    // Tests the window's own style bit. IsWindowVisible would also require its parents to be
    // visible, which a box that is still activating need not be.
    return (StyleOf(window) & WS_VISIBLE) != 0;
}

// The MB_ button set that has exactly these buttons (IDHELP aside), or (UINT)-1.
UINT ButtonSetOf(std::vector<int> ids)
{
    // Dropping Help and sorting lets IDYES, IDNO, IDHELP match MB_YESNO whatever their order.
    std::erase(ids, IDHELP);
    std::sort(ids.begin(), ids.end());
    struct Set
    {
        UINT type;
        std::vector<int> ids;
    };
    const Set sets[] = {
        {MB_OK, {IDOK}},
        {MB_OKCANCEL, {IDOK, IDCANCEL}},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
        {MB_YESNOCANCEL, {IDCANCEL, IDYES, IDNO}},
        {MB_YESNO, {IDYES, IDNO}},
        {MB_RETRYCANCEL, {IDCANCEL, IDRETRY}},
        {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}},
    };
    for (const Set& set : sets)
    {
        std::vector<int> wanted = set.ids;
        std::sort(wanted.begin(), wanted.end());
        if (wanted == ids)
        {
            return set.type;
        }
    }
    return static_cast<UINT>(-1);
}

// The MB_ICON value of the icon that the box shows, or 0.
UINT IconOf(HWND box)
{
    for (HWND child : ChildrenOf(box))
    {
        if (!IsIconStatic(child) || !HasVisibleStyle(child))
        {
            continue;
        }
        const auto icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
        if (icon == nullptr)
        {
            continue;
        }
        const std::pair<LPCWSTR, UINT> systemIcons[] = {
            {IDI_HAND, MB_ICONHAND},
            {IDI_QUESTION, MB_ICONQUESTION},
            {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
            {IDI_ASTERISK, MB_ICONASTERISK},
        };
        for (const auto& [id, style] : systemIcons)
        {
            // A system icon is shared and loads as the same handle each time, so comparing handles
            // identifies it and nothing has to be destroyed.
            if (::LoadIconW(nullptr, id) == icon)
            {
                return style;
            }
        }
        return MB_USERICON;
    }
    return 0;
}

} // namespace

bool IsMessageBoxWindow(HWND window)
{
    if (window == nullptr || !SameClass(window, u"#32770"))
    {
        return false;
    }
    bool hasButton = false;
    bool hasText = false;
    for (HWND child : ChildrenOf(window))
    {
        const int id = ::GetDlgCtrlID(child);
        if (SameClass(child, u"Button"))
        {
            // One button with an unlisted id rejects the whole window, which keeps the hook from
            // answering dialogs with buttons of their own.
            if (std::find(kButtonIds.begin(), kButtonIds.end(), id) == kButtonIds.end())
            {
                return false;
            }
            hasButton = true;
        }
        else if (SameClass(child, u"Static"))
        {
            hasText = hasText || !IsIconStatic(child);
        }
        else
        {
            return false;
        }
    }
    return hasButton && hasText;
}

MessageBoxHook::MessageBoxHook(int answer) : m_previous(g_active), m_defaultAnswer(answer)
{
    m_hook = ::SetWindowsHookExW(WH_CBT, &MessageBoxHook::CbtProc, nullptr, ::GetCurrentThreadId());
    g_active = this;
}

MessageBoxHook::~MessageBoxHook()
{
    // Null when installing the hook failed; g_active was replaced even then, so it is restored in
    // both cases.
    if (m_hook != nullptr)
    {
        ::UnhookWindowsHookEx(m_hook);
    }
    g_active = m_previous;
}

MessageBoxHook& MessageBoxHook::Then(int answer)
{
    m_queued.push_back(answer);
    return *this;
}

LRESULT CALLBACK MessageBoxHook::CbtProc(int code, WPARAM wParam, LPARAM lParam)
{
    // With nested hook objects, both installed hooks run this procedure for one activation, and
    // both calls reach the innermost object. For a recognised box, m_answered turns the second
    // call into a no-op.
    if (code == HCBT_ACTIVATE && g_active != nullptr)
    {
        try
        {
            g_active->OnActivate(reinterpret_cast<HWND>(wParam));
        }
        catch (...)
        {
            // Never let a test helper's failure cross the system's callback.
        }
    }
    // A nonzero result would stop the activation, so the result of the next hook is passed on.
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK MessageBoxHook::AnswerTimerProc(HWND window, UINT, UINT_PTR timer, DWORD)
{
    ::KillTimer(window, timer);
    // The hook object may have ended between the start of the timer and this call.
    if (g_active == nullptr)
    {
        return;
    }
    try
    {
        g_active->Answer(window);
    }
    catch (...)
    {
    }
}

void MessageBoxHook::Answer(HWND window)
{
    auto pending = std::find_if(m_pending.begin(), m_pending.end(),
                                [&](const Pending& item) { return item.window == window; });
    if (pending == m_pending.end())
    {
        return;
    }
    // The index has to be read before the erase, which invalidates `pending`. The reference itself
    // points into m_boxes and stays valid.
    MessageBoxRecord& box = m_boxes[pending->index];
    m_pending.erase(pending);

    // The default button carries the default push-button style.
    for (int id : box.ids)
    {
        HWND button = ::GetDlgItem(window, id);
        if ((StyleOf(button) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
        {
            box.defaultButton = id;
        }
    }
    // Zero means that no usable button was found, and nothing is pressed. Otherwise the message
    // has the form of a real button click, and posting it lets this callback return before the box
    // handles it.
    if (box.pressed != 0)
    {
        ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(box.pressed, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(window, box.pressed)));
    }
}

void MessageBoxHook::OnActivate(HWND window)
{
    if (std::find(m_answered.begin(), m_answered.end(), window) != m_answered.end())
    {
        return;
    }
    if (!IsMessageBoxWindow(window))
    {
        return;
    }
    // A window that was not recognised is left unmarked, so a later activation examines it again.
    m_answered.push_back(window);

    MessageBoxRecord box;
    box.caption = WindowText(window);
    box.owner = ::GetWindow(window, GW_OWNER);
    for (int id : kButtonIds)
    {
        HWND button = ::GetDlgItem(window, id);
        if (button != nullptr && SameClass(button, u"Button") && HasVisibleStyle(button))
        {
            box.ids.push_back(id);
        }
    }
    box.buttons = ButtonSetOf(box.ids);
    box.icon = IconOf(window);
    if (HWND text = ::GetDlgItem(window, kTextId); text != nullptr && !IsIconStatic(text))
    {
        box.text = WindowText(text);
    }
    else
    {
        for (HWND child : ChildrenOf(window))
        {
            if (SameClass(child, u"Static") && !IsIconStatic(child))
            {
                box.text = WindowText(child);
                break;
            }
        }
    }
    int answer = m_defaultAnswer;
    if (!m_queued.empty())
    {
        // A queued answer is used up even when this box lacks that button.
        answer = m_queued.front();
        m_queued.pop_front();
    }
    auto chosen = std::find(box.ids.begin(), box.ids.end(), answer);
    // With an answer of IDYES, a box with IDOK and IDCANCEL gets IDCANCEL, and a box with IDOK
    // alone gets IDOK.
    if (chosen == box.ids.end())
    {
        chosen = std::find(box.ids.begin(), box.ids.end(), IDCANCEL);
    }
    if (chosen == box.ids.end())
    {
        chosen = box.ids.begin();
    }
    if (chosen != box.ids.end())
    {
        box.pressed = *chosen;
    }
    // The index is taken before the record is added: with two boxes recorded it is 2, the place
    // that push_back then gives this one. Nothing may be added to m_boxes in between.
    m_pending.push_back(Pending{window, m_boxes.size()});
    // The box sets its default button and focus after it activates: read those and press the
    // button once its modal loop runs.
    ::SetTimer(window, kAnswerTimer, USER_TIMER_MINIMUM, &MessageBoxHook::AnswerTimerProc);
    m_boxes.push_back(std::move(box));
}

} // namespace testing_support
