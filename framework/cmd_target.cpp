/*
 * Finds the handler for a message or command by walking a chain of message maps from the most
 * derived class to its base, then calls it through the entry's thunk. The first match wins, so a
 * derived entry hides a base one.
 */
#include "framework/cmd_target.h"

const MessageMapEntry* FindMessageEntry(const MessageMap* map, UINT message)
{
    for (; map != nullptr; map = map->base ? map->base() : nullptr)
    {
        for (const MessageMapEntry& entry : map->entries)
        {
            // WM_COMMAND entries also need their code and id compared, which FindCommandEntry
            // does.
            if (entry.message == message && message != WM_COMMAND)
            {
                return &entry;
            }
        }
    }
    return nullptr;
}

const MessageMapEntry* FindCommandEntry(const MessageMap* map, int code, UINT id)
{
    for (; map != nullptr; map = map->base ? map->base() : nullptr)
    {
        for (const MessageMapEntry& entry : map->entries)
        {
            // Both ends count: an entry for 57616 to 57631 takes 57631 too.
            if (entry.message == WM_COMMAND && entry.code == code && entry.firstId <= id &&
                id <= entry.lastId)
            {
                return &entry;
            }
        }
    }
    return nullptr;
}

const MessageMap* CCmdTarget::GetThisMessageMap()
{
    static constexpr MessageMap map{nullptr, {}};
    return &map;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI, bool queryOnly)
{
    const MessageMapEntry* entry = FindCommandEntry(GetMessageMap(), nCode, nID);
    if (entry == nullptr)
    {
        return FALSE;
    }
    if (!queryOnly)
    {
        // The update record travels as the LPARAM; it is null when the caller gave none.
        entry->thunk(*this, nID, reinterpret_cast<LPARAM>(pCmdUI));
    }
    return TRUE;
}
