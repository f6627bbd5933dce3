// CAboutDlg: the About box. Its template and its dialog-initialisation data (the two links)
// define it entirely; the framework's dialog supplies all of its behaviour, OK and Cancel
// included.
#pragma once

#include "framework/dialog.h"

class CAboutDlg : public CDialog
{
public:
    // No parent: run modally, the box is owned by the main window.
    CAboutDlg();
    ~CAboutDlg() override;

    static const MessageMap* GetThisMessageMap();
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

protected:
    // Exchanges nothing: the box has no fields.
    void DoDataExchange(CDataExchange* pDX) override;
};
