// What a run would change, before it changes anything: the dry run's listing in a read-only
// text that can be selected and copied, in a window that can be resized. "Rename..." (IDOK)
// goes on to the question; "Close" (IDCANCEL) changes nothing.
#pragma once

#include "framework/dialog.h"
#include "strings/cstring.h"

class CPreviewDlg : public CDialog
{
public:
    CPreviewDlg(CWnd* owner, const CString& listing);

    static const MessageMap* GetThisMessageMap();
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

protected:
    BOOL OnInitDialog() override;

private:
    LRESULT OnSize(WPARAM, LPARAM);
    LRESULT OnGetMinMaxInfo(WPARAM, LPARAM);
    void Layout(int width, int height);

    CString m_listing;
    SIZE m_smallest{}; // the template's size: the window never gets smaller
};
