// Answers message boxes in tests: while a MessageBoxHook lives, every message box that the
// calling thread opens is recognised when it activates, read from its real window (text,
// caption, buttons, icon, default button, owner) and answered by pressing a chosen button.
//
//     testing_support::MessageBoxHook boxes(IDYES);
//     RunSomethingThatAsks();
//     ASSERT_EQ(boxes.Count(), 1);
//     EXPECT_EQ(boxes[0].buttons, MB_YESNOCANCEL);
//     EXPECT_EQ(boxes[0].icon, MB_ICONQUESTION);
//
// One hook at a time per thread; a nested one takes over until it ends.
#pragma once

#include "strings/cstring.h"

#include <windows.h>

#include <deque>
#include <vector>

namespace testing_support
{

struct MessageBoxRecord
{
    CString text;          // the message
    CString caption;       // the window title
    UINT buttons = 0;      // MB_OK, MB_OKCANCEL, MB_YESNO, MB_YESNOCANCEL, ... from the buttons
    UINT icon = 0;         // MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONERROR, ... or 0
    int defaultButton = 0; // the id of the default button (IDYES, IDOK, ...), 0 if none
    std::vector<int> ids;  // the buttons present, in the order IDOK, IDCANCEL, IDABORT, ...
    HWND owner = nullptr;  // the box's owner window
    int pressed = 0;       // the button the hook pressed
};

class MessageBoxHook
{
public:
    // Answers every box with `answer` (a button id: IDOK, IDYES, IDNO, IDCANCEL, ...), unless
    // answers were queued with Then. A box without that button gets its Cancel (or else its
    // first) button, and `pressed` tells which.
    explicit MessageBoxHook(int answer = IDOK);
    ~MessageBoxHook();
    MessageBoxHook(const MessageBoxHook&) = delete;
    MessageBoxHook& operator=(const MessageBoxHook&) = delete;

    // Queues an answer for the next box that has no queued answer yet; later boxes fall back to
    // the default answer.
    MessageBoxHook& Then(int answer);
    void SetDefaultAnswer(int answer) { m_defaultAnswer = answer; }

    int Count() const { return static_cast<int>(m_boxes.size()); }
    const MessageBoxRecord& operator[](int index) const
    {
        return m_boxes.at(static_cast<size_t>(index));
    }
    const std::vector<MessageBoxRecord>& Boxes() const { return m_boxes; }
    void Clear() { m_boxes.clear(); }

private:
    static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);
    static void CALLBACK AnswerTimerProc(HWND window, UINT, UINT_PTR timer, DWORD);
    void OnActivate(HWND window);
    void Answer(HWND window);

    static constexpr UINT_PTR kAnswerTimer = 0x51A7;
    struct Pending
    {
        HWND window;
        size_t index; // in m_boxes
    };

    HHOOK m_hook = nullptr;
    MessageBoxHook* m_previous = nullptr;
    int m_defaultAnswer;
    std::deque<int> m_queued;
    std::vector<MessageBoxRecord> m_boxes;
    std::vector<HWND> m_answered;   // boxes already seen (activation can repeat)
    std::vector<Pending> m_pending; // boxes seen but not answered yet
};

// True when `window` looks like a system message box: a dialog whose children are only static
// texts, an icon and standard buttons, with a text.
bool IsMessageBoxWindow(HWND window);

} // namespace testing_support
