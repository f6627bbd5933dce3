// CDialog and CDialogEx: dialogs built from a dialog template of the application's resources.
//
// The dialog's window is subclassed as it is created, so every message it gets after its font
// (WM_INITDIALOG included) goes through WindowProc and the message map; what the map does not
// handle goes on to the system's dialog manager.
//
// Before OnInitDialog, every group box of the dialog is clipped to its siblings (WS_CLIPSIBLINGS
// added to the window, the template unchanged), so that a box never paints over the fields it
// frames.
//
// Base map: WM_INITDIALOG -> OnInitDialog, IDOK -> OnOK, IDCANCEL -> OnCancel. A derived map
// that lists IDOK (or IDCANCEL) takes the command instead. Commands that the dialog's map chain
// does not handle (ids from 0x8000 below the system commands, and their update requests) go on
// to the application object's map (CWinApp).
#pragma once

#include "framework/wnd.h"

class CDialog : public CWnd
{
public:
    // `parent` owns the dialog; with none, a modal dialog is owned by the application's main
    // window (when there is one and it is not this dialog).
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    // Destroys a modeless window that is still open.
    ~CDialog() override;

    static const MessageMap* GetThisMessageMap();
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

    // --- Attributes ------------------------------------------------------------------------------

    UINT m_nIDTemplate; // the template id
    CWnd* m_pParentWnd; // as given to the constructor
    // The result given to EndDialog (-1 before).
    int GetEndResult() const { return m_nEndResult; }

    // --- Operations ------------------------------------------------------------------------------

    // Creates the dialog from its template and runs it modally; the owner is disabled meanwhile.
    // Returns the EndDialog result (IDOK, IDCANCEL, ...), or -1 when the window could not be
    // created (for example a missing template).
    virtual INT_PTR DoModal();
    // Creates the dialog modeless (shown when its template says WS_VISIBLE). TRUE on success.
    BOOL Create(CWnd* parent = nullptr);
    // Ends the dialog with `result`: DoModal returns it. A modeless dialog is hidden.
    void EndDialog(int result);
    // Moves the focus to `control` as the Tab key does (WM_NEXTDLGCTL): the default button
    // follows, and an edit's text is selected, so typing replaces it.
    void GotoDlgCtrl(CWnd* control);

    // --- What a derived class overrides ----------------------------------------------------------

    // Applies the template's dialog-initialisation data (resource type 240 of the same name;
    // a template without one, or with a damaged one, configures nothing), then UpdateData(FALSE).
    // Returns TRUE: the system sets the focus to the first tab stop.
    virtual BOOL OnInitDialog();
    // UpdateData(TRUE), then EndDialog(IDOK).
    virtual void OnOK();
    // EndDialog(IDCANCEL).
    virtual void OnCancel();
    BOOL OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI = nullptr, bool queryOnly = false) override;

private:
    // --- Internals -------------------------------------------------------------------------------

    LRESULT HandleInitDialog(WPARAM, LPARAM);
    HINSTANCE TemplateModule() const;

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    int m_nEndResult = -1;
    bool m_modal = false;
};

// The framework's extended dialog: a CDialog under another name, with its own (empty) map.
class CDialogEx : public CDialog
{
public:
    using CDialog::CDialog;

    static const MessageMap* GetThisMessageMap();
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
};
