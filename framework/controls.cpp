/*
 * Wraps combo box messages, passing a null text as an empty string and reading an entry by asking
 * for its length before fetching it.
 */
#include "framework/controls.h"

#include <vector>

int CComboBox::AddString(LPCWSTR text)
{
    return static_cast<int>(
        SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text ? text : L"")));
}

int CComboBox::InsertString(int index, LPCWSTR text)
{
    return static_cast<int>(
        SendMessage(CB_INSERTSTRING, index, reinterpret_cast<LPARAM>(text ? text : L"")));
}

int CComboBox::DeleteString(UINT index)
{
    return static_cast<int>(SendMessage(CB_DELETESTRING, index));
}

void CComboBox::GetLBText(int index, CString& text) const
{
    text.Empty();
    const int length = GetLBTextLen(index);
    // CB_ERR is -1, so a bad index and an empty entry both leave the text empty.
    if (length <= 0)
    {
        return;
    }
    // CB_GETLBTEXT also writes a terminating null: a text of 5 characters needs 6 elements.
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
    const int copied =
        static_cast<int>(SendMessage(CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(buffer.data())));
    if (copied > 0)
    {
        text = CString(reinterpret_cast<const char16_t*>(buffer.data()), copied);
    }
}

CString CComboBox::GetLBText(int index) const
{
    CString text;
    GetLBText(index, text);
    return text;
}
