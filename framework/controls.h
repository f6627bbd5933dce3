// Control classes: CWnd with the messages of one kind of control. Bind them to a dialog's
// controls with DDX_Control (or SubclassDlgItem); their own message maps are empty, so every
// message goes on to the control's original procedure.
#pragma once

#include "framework/wnd.h"
#include "strings/cstring.h"

class CEdit : public CWnd
{
public:
    void SetSel(int start, int end) { SendMessage(EM_SETSEL, start, end); }
    void SetLimitText(UINT maxChars) { SendMessage(EM_SETLIMITTEXT, maxChars); }
};

class CStatic : public CWnd
{
public:
    HICON SetIcon(HICON icon)
    {
        return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon)));
    }
};

class CButton : public CWnd
{
public:
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int state) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(state)); }
};

class CComboBox : public CWnd
{
public:
    // Adds a text (in order, for a CBS_SORT box); returns its index, or CB_ERR / CB_ERRSPACE.
    int AddString(LPCWSTR text);
    int AddString(const CString& text) { return AddString(text.Wide()); }
    int InsertString(int index, LPCWSTR text);
    int DeleteString(UINT index);
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    // Selects the entry at `index` (-1 clears the selection); returns it, or CB_ERR.
    int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, index)); }
    int GetLBTextLen(int index) const
    {
        return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, index));
    }
    // The text of the entry at `index`; empty when there is none.
    void GetLBText(int index, CString& text) const;
    CString GetLBText(int index) const;
};
