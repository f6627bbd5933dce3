// Data exchange: copying between a dialog's fields and its controls.
//
// A dialog's DoDataExchange lists its bindings, one (control, field) pair per line:
//
//     void CMyDlg::DoDataExchange(CDataExchange* pDX)
//     {
//         DDX_Text(pDX, IDC_NAME, m_strName);      // edit or static text <-> CString
//         DDX_Control(pDX, IDC_NAME, m_editName);  // binds a control object to the control
//         DDX_Check(pDX, IDC_OPTION, m_bOption);   // check box <-> BOOL (1 checked, 0 clear)
//     }
//
// UpdateData(TRUE) runs the list with m_bSaveAndValidate set (controls into fields),
// UpdateData(FALSE) with it clear (fields into controls). A control that the dialog does not have
// is skipped; nothing is validated.
#pragma once

#include "strings/cstring.h"

#include <windows.h>

class CWnd;

class CDataExchange
{
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog)
    {
    }

    BOOL m_bSaveAndValidate; // TRUE: controls into fields; FALSE: fields into controls
    CWnd* m_pDlgWnd;         // the dialog whose controls are exchanged

    // The dialog's control with this id, or null.
    HWND PrepareCtrl(int controlId) const;
};

// The control's whole text <-> `value`. Into the control, the text is set only when it differs,
// so an unchanged control sees no change notification.
void DDX_Text(CDataExchange* pDX, int controlId, CString& value);
// The check box's state <-> `value`: 1 checked, 0 clear (2 for an indeterminate three-state box).
void DDX_Check(CDataExchange* pDX, int controlId, int& value);
// On the first exchange in either direction, subclasses the control with `control` (see
// CWnd::SubclassWindow); later exchanges leave it bound.
void DDX_Control(CDataExchange* pDX, int controlId, CWnd& control);
