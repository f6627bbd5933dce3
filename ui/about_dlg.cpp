#include "ui/about_dlg.h"

#include "res/resource.h"

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX, nullptr) {}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(CDataExchange*) {}

const MessageMap* CAboutDlg::GetThisMessageMap()
{
    // No entries of its own: OK and Cancel end the box through CDialog's map.
    static constexpr MessageMap map{&CDialog::GetThisMessageMap, {}};
    return &map;
}
