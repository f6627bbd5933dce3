// CCmdTarget: the root of every class that handles commands through a message map.
#pragma once

#include "framework/message_map.h"

#include <windows.h>

class CCmdUI;

class CCmdTarget
{
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Routes a command (CN_COMMAND) or an update request (CN_UPDATE_COMMAND_UI, with its
    // record) to the handler in this object's message map chain. With `queryOnly`, only reports
    // whether a handler exists, without calling it. Returns TRUE when a handler was found.
    // Overrides extend the routing (a dialog passes commands on to the application object).
    virtual BOOL OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI = nullptr, bool queryOnly = false);

    // This object's message map: the table of its most derived class.
    virtual const MessageMap* GetMessageMap() const { return GetThisMessageMap(); }
    // The (empty) root table, the base of every other.
    static const MessageMap* GetThisMessageMap();
};
