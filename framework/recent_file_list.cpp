/*
 * Keeps a most-recently-used list in a vector whose size is fixed at construction: used places
 * come first, newest at the front, and empty texts fill the rest. Add, Remove and ReadList each
 * restore that shape, and UpdateMenu relies on it when it stops at the first empty place. Changes
 * stay in memory until WriteList stores them through the current application object. Menu commands
 * are numbered by entry index, so a chosen id leads back to its entry.
 */
#include "framework/recent_file_list.h"

#include "framework/cmd_ui.h"
#include "framework/menu.h"
#include "framework/win_app.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace
{

bool SamePath(const CString& a, const CString& b)
{
    return ::CompareStringOrdinal(a.Wide(), a.GetLength(), b.Wide(), b.GetLength(), TRUE) ==
           CSTR_EQUAL;
}

const CString& EmptyText()
{
    // Static because operator[] hands out a reference, which must outlive the call.
    static const CString empty;
    return empty;
}

} // namespace

CRecentFileList::CRecentFileList(int capacity, LPCWSTR section, LPCWSTR entryPrefix)
    : m_entries(static_cast<size_t>(std::clamp(capacity, 0, kMaxCapacity))),
      m_section(section ? section : L""), m_entryPrefix(entryPrefix ? entryPrefix : L"")
{
}

int CRecentFileList::GetEntryCount() const
{
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [](const CString& entry) { return !entry.IsEmpty(); }));
}

const CString& CRecentFileList::operator[](int index) const
{
    if (index < 0 || index >= GetSize())
    {
        return EmptyText();
    }
    return m_entries[static_cast<size_t>(index)];
}

void CRecentFileList::Add(LPCWSTR path)
{
    const CString entry(path);
    if (entry.IsEmpty() || m_entries.empty())
    {
        return;
    }
    // The place that frees up: the entry's old place, or the oldest place.
    size_t from = m_entries.size() - 1;
    // With four places, adding "c" to A, B, C, D finds C at 2, shifts A and B and gives c, A, B,
    // D. Adding E finds nothing, so `from` stays 3 and D drops out.
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        if (!m_entries[i].IsEmpty() && SamePath(m_entries[i], entry))
        {
            from = i;
            break;
        }
    }
    std::move_backward(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(from),
                       m_entries.begin() + static_cast<std::ptrdiff_t>(from) + 1);
    m_entries[0] = entry;
}

void CRecentFileList::Remove(int index)
{
    if (index < 0 || index >= GetSize())
    {
        return;
    }
    m_entries.erase(m_entries.begin() + index);
    // GetSize() is the vector's size, so an empty place at the end must make up for the erased
    // one.
    m_entries.emplace_back();
}

void CRecentFileList::ReadList()
{
    std::vector<CString> read;
    if (CWinApp* app = AfxGetApp())
    {
        for (int i = 0; i < GetSize(); ++i)
        {
            const CString name = m_entryPrefix + CString::FromNumber(i + 1);
            CString entry = app->GetProfileString(m_section.Wide(), name.Wide(), L"");
            // Keep the list well formed even when the stored values are not: no gaps, no
            // path twice.
            const bool listed = std::any_of(read.begin(), read.end(), [&](const CString& other) {
                return SamePath(other, entry);
            });
            if (!entry.IsEmpty() && !listed)
            {
                read.push_back(entry);
            }
        }
    }
    // Pads with empty places back to the capacity, also when there is no application object.
    // Stored values A, none, a, B become A, B and two empty places.
    read.resize(m_entries.size());
    m_entries = std::move(read);
}

void CRecentFileList::WriteList() const
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
    {
        return;
    }
    for (int i = 0; i < GetSize(); ++i)
    {
        const CString name = m_entryPrefix + CString::FromNumber(i + 1);
        const CString& entry = m_entries[static_cast<size_t>(i)];
        app->WriteProfileString(m_section.Wide(), name.Wide(),
                                entry.IsEmpty() ? nullptr : entry.Wide());
    }
}

CString CRecentFileList::MenuText(int index) const
{
    CString path;
    for (char16_t ch : (*this)[index].View())
    {
        if (ch == u'&')
        {
            path += u'&'; // a single '&' would underline the next character
        }
        path += ch;
    }
    const int number = index + 1;
    CString prefix;
    // Index 0 gives "&1 ", index 9 gives "1&0 " with the zero as access key, and later ones have
    // no access key.
    if (number < 10)
    {
        prefix = CString(u"&") + CString::FromNumber(number);
    }
    else if (number == 10)
    {
        prefix = CString(u"1&0");
    }
    else
    {
        prefix = CString::FromNumber(number);
    }
    return prefix + u" " + path;
}

void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI)
{
    if (pCmdUI == nullptr)
    {
        return;
    }
    CMenu* menu = pCmdUI->m_pMenu;
    // Taken once: after the first replacement this position holds an entry, whose text must not
    // pass for the original.
    if (menu != nullptr && m_originalText.IsEmpty())
    {
        menu->GetMenuString(pCmdUI->m_nIndex, m_originalText, MF_BYPOSITION);
    }

    const UINT firstId = pCmdUI->m_nID;
    if (GetEntryCount() == 0)
    {
        if (menu != nullptr)
        {
            // Items of entries that have gone since the last update.
            for (int i = 1; i < GetSize(); ++i)
            {
                // Starts at 1 so that the item with firstId survives to show the original text
                // again.
                menu->DeleteMenu(firstId + static_cast<UINT>(i), MF_BYCOMMAND);
            }
            pCmdUI->m_nIndexMax = static_cast<UINT>(menu->GetMenuItemCount());
        }
        if (!m_originalText.IsEmpty())
        {
            pCmdUI->SetText(m_originalText.Wide());
        }
        pCmdUI->Enable(FALSE);
        return;
    }
    if (menu == nullptr)
    {
        return;
    }

    // Covers unused places too, since the menu may still show more entries than the list now has.
    // Going by command id leaves the popup's other items alone.
    for (int i = 0; i < GetSize(); ++i)
    {
        menu->DeleteMenu(firstId + static_cast<UINT>(i), MF_BYCOMMAND);
    }
    // With the placeholder at position 3 and two entries, items go in at 3 and 4; m_nIndex ends at
    // 5 and then steps back to 4.
    for (int i = 0; i < GetSize() && !m_entries[static_cast<size_t>(i)].IsEmpty(); ++i)
    {
        menu->InsertMenu(pCmdUI->m_nIndex++, MF_STRING | MF_BYPOSITION,
                         firstId + static_cast<UINT>(i), MenuText(i).Wide());
    }
    pCmdUI->m_nIndex--; // on the last inserted item
    pCmdUI->m_nIndexMax = static_cast<UINT>(menu->GetMenuItemCount());
    pCmdUI->m_bEnableChanged = TRUE; // inserted items are enabled
}
