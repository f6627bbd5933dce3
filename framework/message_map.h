// Message maps: plain tables that bind window messages and commands to member functions.
//
// A class with handlers declares
//
//     static const MessageMap* GetThisMessageMap();
//     const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
//
// and defines its table in its .cpp file, naming its base class's table:
//
//     const MessageMap* CMyDlg::GetThisMessageMap()
//     {
//         using T = CMyDlg;
//         static constexpr MessageMapEntry entries[] = {
//             MapMessage<WM_PAINT, &T::OnPaint>(),
//             MapMessage<WM_SYSCOMMAND, &T::OnSysCommand>(),
//             MapCommand<IDOK, &T::OnOkCommand>(),
//             MapCommandRange<ID_FIRST, ID_LAST, &T::OnOneOfMany>(),
//             MapUpdateCommand<ID_SOMETHING, &T::OnUpdateSomething>(),
//         };
//         static constexpr MessageMap map{&CDialogEx::GetThisMessageMap, entries};
//         return &map;
//     }
//
// Lookup takes the first matching entry of the object's own table, then of its base's table, and
// so on, so a derived class overrides a base entry by listing the same message or command.
//
// Handler signatures, checked at compile time:
//   void()                           any window message, a command (MapCommand)
//   void(UINT nID, LPARAM)           WM_SYSCOMMAND
//   void(CMenu* popup, UINT index, BOOL sysMenu)   WM_INITMENUPOPUP
//   HCURSOR()                        WM_QUERYDRAGICON (the result is the message's result)
//   LRESULT(WPARAM, LPARAM)          any window message, private messages in particular
//   void(UINT nID)                   a range of commands (MapCommandRange): the chosen id
//   void(CCmdUI*)                    an update request (MapUpdateCommand)
// A void handler's message result is 0.
#pragma once

#include "framework/command_ids.h"
#include "framework/menu.h"

#include <windows.h>

#include <span>
#include <type_traits>

class CCmdTarget;
class CCmdUI;

// Calls one handler on `target`, decoding the message's parameters for its signature.
using MessageThunk = LRESULT (*)(CCmdTarget& target, WPARAM wParam, LPARAM lParam);

struct MessageMapEntry
{
    UINT message; // the window message; WM_COMMAND for commands and update requests
    int code;     // for WM_COMMAND: CN_COMMAND, CN_UPDATE_COMMAND_UI or a notification code
    UINT firstId; // for WM_COMMAND: the command or control ids that the entry covers
    UINT lastId;
    MessageThunk thunk;
};

struct MessageMap
{
    const MessageMap* (*base)(); // the base class's GetThisMessageMap; null at the root
    std::span<const MessageMapEntry> entries;
};

// The first entry along the chain that matches a window message (other than WM_COMMAND), or null.
const MessageMapEntry* FindMessageEntry(const MessageMap* map, UINT message);
// The first entry along the chain for a command or update request with this code and id, or null.
const MessageMapEntry* FindCommandEntry(const MessageMap* map, int code, UINT id);

namespace message_map_detail
{

template <class F> struct MemberOf;
template <class C, class R, class... A> struct MemberOf<R (C::*)(A...)>
{
    using Class = C;
};

// One adapter per supported signature; the parameter decoding lives here and nowhere else.
template <class C> LRESULT Call(C& self, void (C::*fn)(), WPARAM, LPARAM)
{
    (self.*fn)();
    return 0;
}
template <class C> LRESULT Call(C& self, void (C::*fn)(UINT, LPARAM), WPARAM wParam, LPARAM lParam)
{
    (self.*fn)(static_cast<UINT>(wParam), lParam);
    return 0;
}
template <class C>
LRESULT Call(C& self, void (C::*fn)(CMenu*, UINT, BOOL), WPARAM wParam, LPARAM lParam)
{
    (self.*fn)(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(lParam), HIWORD(lParam));
    return 0;
}
template <class C> LRESULT Call(C& self, HCURSOR (C::*fn)(), WPARAM, LPARAM)
{
    return reinterpret_cast<LRESULT>((self.*fn)());
}
template <class C>
LRESULT Call(C& self, LRESULT (C::*fn)(WPARAM, LPARAM), WPARAM wParam, LPARAM lParam)
{
    return (self.*fn)(wParam, lParam);
}
template <class C> LRESULT Call(C& self, void (C::*fn)(UINT), WPARAM wParam, LPARAM)
{
    (self.*fn)(static_cast<UINT>(wParam));
    return 0;
}
template <class C> LRESULT Call(C& self, void (C::*fn)(CCmdUI*), WPARAM, LPARAM lParam)
{
    (self.*fn)(reinterpret_cast<CCmdUI*>(lParam));
    return 0;
}

template <auto Fn> LRESULT Thunk(CCmdTarget& target, WPARAM wParam, LPARAM lParam)
{
    using C = typename MemberOf<decltype(Fn)>::Class;
    return Call<C>(static_cast<C&>(target), Fn, wParam, lParam);
}

template <class F, class C, class R, class... A> constexpr bool Is(R (C::*)(A...))
{
    return std::is_same_v<F, R(A...)>;
}

// Which signatures a window message accepts.
template <UINT Message, auto Fn> constexpr bool FitsMessage()
{
    if (Is<LRESULT(WPARAM, LPARAM)>(Fn))
    {
        return Message != WM_COMMAND;
    }
    switch (Message)
    {
    case WM_SYSCOMMAND:
        return Is<void(UINT, LPARAM)>(Fn);
    case WM_INITMENUPOPUP:
        return Is<void(CMenu*, UINT, BOOL)>(Fn);
    case WM_QUERYDRAGICON:
        return Is<HCURSOR()>(Fn);
    case WM_COMMAND:
        return false; // commands are bound with MapCommand
    default:
        return Is<void()>(Fn);
    }
}

} // namespace message_map_detail

// A window message (not WM_COMMAND) handled by a member function.
template <UINT Message, auto Fn> constexpr MessageMapEntry MapMessage()
{
    static_assert(message_map_detail::FitsMessage<Message, Fn>(),
                  "handler signature does not fit this message; see message_map.h");
    return {Message, 0, 0, 0, &message_map_detail::Thunk<Fn>};
}

// A command (a menu item, an accelerator, or a button's click): void().
template <UINT Id, auto Fn> constexpr MessageMapEntry MapCommand()
{
    static_assert(message_map_detail::Is<void()>(Fn), "a command handler is void()");
    return {WM_COMMAND, CN_COMMAND, Id, Id, &message_map_detail::Thunk<Fn>};
}

// Commands First to Last: void(UINT nID), given the chosen id.
template <UINT First, UINT Last, auto Fn> constexpr MessageMapEntry MapCommandRange()
{
    static_assert(First <= Last);
    static_assert(message_map_detail::Is<void(UINT)>(Fn), "a range handler is void(UINT)");
    return {WM_COMMAND, CN_COMMAND, First, Last, &message_map_detail::Thunk<Fn>};
}

// The update request of a command's menu item: void(CCmdUI*).
template <UINT Id, auto Fn> constexpr MessageMapEntry MapUpdateCommand()
{
    static_assert(message_map_detail::Is<void(CCmdUI*)>(Fn), "an update handler is void(CCmdUI*)");
    return {WM_COMMAND, CN_UPDATE_COMMAND_UI, Id, Id, &message_map_detail::Thunk<Fn>};
}
