#include "ui/quorvel_dlg.h"

#include "engine/content/extensions.h"
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"
#include "engine/run/project_run.h"
#include "framework/data_exchange.h"
#include "framework/folder_picker.h"
#include "framework/win_app.h"
#include "res/resource.h"

#include <optional>

namespace
{

// OK refused before anything runs: why, in the window's words.
constexpr const wchar_t* kChooseFolderFirst =
    L"Choose the project's folder first (File > Select Path).";
constexpr const wchar_t* kTypeNewText = L"Type the new text.";
constexpr const wchar_t* kTypeOldText = L"Type the old text.";
constexpr const wchar_t* kSameTexts = L"The new text is the same as the old one.";

const wchar_t* RefusalText(Refusal refusal)
{
    switch (refusal)
    {
    case Refusal::EmptyNewName:
        return kTypeNewText;
    case Refusal::EmptyOldName:
        return kTypeOldText;
    case Refusal::EqualNames:
        return kSameTexts;
    default:
        return nullptr;
    }
}

// The rename command's surroundings in the window: the dialog's fields and message boxes, the
// application's recent-folder list, and the framework's message box for the engine's messages.
class DialogCommandHost : public ProjectRunHost, public RenameObserver
{
public:
    explicit DialogCommandHost(CQuorvelDlg& dialog) : m_dialog(dialog) {}

    CommandFields ReadFields() override
    {
        m_dialog.UpdateData(TRUE);
        CommandFields fields;
        fields.oldText = m_dialog.m_strOldName;
        fields.newText = m_dialog.m_strNewName;
        fields.folderPath = m_dialog.m_strFolderPath;
        fields.options.m_bRenameNames = m_dialog.m_bRenameNames;
        fields.options.m_bIgnoreCase = m_dialog.m_bIgnoreCase;
        fields.options.m_bWholeMatch = m_dialog.m_bWholeMatch;
        return fields;
    }

    Answer Ask(const CString& question, const CString& caption) override
    {
        switch (m_dialog.MessageBox(question, caption.Wide(), MB_YESNOCANCEL | MB_ICONQUESTION))
        {
        case IDYES:
            return Answer::Yes;
        case IDNO:
            return Answer::No;
        default:
            return Answer::Cancel;
        }
    }

    // No caption: the box shows the application's name.
    void ShowInformation(const CString& text) override
    {
        m_dialog.MessageBox(text, nullptr, MB_OK);
    }
    // The summary waits for the check, which ends the run (CQuorvelDlg::EndOfRun).
    void ShowSummary(const CommandFields& fields, const std::vector<RunFailure>&) override
    {
        m_summaryFields = fields;
    }
    const CommandFields* SummaryFields() const
    {
        return m_summaryFields ? &*m_summaryFields : nullptr;
    }
    void ShowError(const CString& text) override
    {
        m_dialog.MessageBox(text, nullptr, MB_OK | MB_ICONEXCLAMATION);
    }

    void AddToRecentFileList(const CString& path) override
    {
        if (CWinApp* app = AfxGetApp())
        {
            app->AddToRecentFileList(path.Wide());
        }
    }

    RenameObserver& Observer() override { return *this; }

    bool RunWithoutJournal(const CString& error) override
    {
        const CString question = u"The run's journal cannot be kept (" + error +
                                 u"), so the run could not be taken back.\n\nRename without one?";
        return m_dialog.MessageBox(question, nullptr, MB_YESNO | MB_ICONWARNING) == IDYES;
    }

    void ShowMessage(const CString& text) override { AfxMessageBox(text, MB_OK, 0); }

private:
    CQuorvelDlg& m_dialog;
    std::optional<CommandFields> m_summaryFields;
};

} // namespace

CQuorvelDlg::CQuorvelDlg(CWnd* pParent) : CDialogEx(IDD_QUORVEL_DIALOG, pParent)
{
    const HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(IDR_MAINFRAME), RT_GROUP_ICON);
    // A shared icon of the module: the system frees it, not the dialog.
    m_hIcon = ::LoadIconW(module, MAKEINTRESOURCEW(IDR_MAINFRAME));
}

CQuorvelDlg::~CQuorvelDlg() = default;

const MessageMap* CQuorvelDlg::GetThisMessageMap()
{
    using T = CQuorvelDlg;
    static constexpr MessageMapEntry entries[] = {
        MapMessage<WM_SYSCOMMAND, &T::OnSysCommand>(),
        MapMessage<WM_INITMENUPOPUP, &T::OnInitMenuPopup>(),
        MapMessage<WM_PAINT, &T::OnPaint>(),
        MapMessage<WM_QUERYDRAGICON, &T::OnQueryDragIcon>(),
        MapCommand<IDOK, &T::OnOkCommand>(),
        MapCommand<ID_FILE_SELECTPATH, &T::OnSelectPath>(),
        MapCommand<ID_FILE_UNDO_RENAME, &T::OnUndoLastRename>(),
        MapUpdateCommand<ID_FILE_UNDO_RENAME, &T::OnUpdateUndoLastRename>(),
        MapMessage<WMU_OPEN_FOLDER, &T::OnOpenFolderMessage>(),
        MapCommand<ID_APP_ABOUT, &T::OnAppAbout>(),
    };
    static constexpr MessageMap map{&CDialogEx::GetThisMessageMap, entries};
    return &map;
}

void CQuorvelDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_OLD_NAME, m_strOldName);
    DDX_Control(pDX, IDC_OLD_NAME, m_editOldName);
    DDX_Control(pDX, IDC_FOLDER, m_staticFolder);
    DDX_Text(pDX, IDC_FOLDER, m_strParentFolder);
    DDX_Control(pDX, IDC_NEW_NAME, m_editNewName);
    DDX_Text(pDX, IDC_NEW_NAME, m_strNewName);
    DDX_Check(pDX, IDC_RENAME_NAMES, m_bRenameNames);
    DDX_Check(pDX, IDC_CASE, m_bIgnoreCase);
    DDX_Check(pDX, IDC_WHOLE, m_bWholeMatch);
    DDX_Control(pDX, IDC_EXTENSIONS, m_comboExtensions);
}

BOOL CQuorvelDlg::OnInitDialog()
{
    // Applies the link's initialisation record and shows the fields' initial values.
    CDialogEx::OnInitDialog();

    AddAboutItemToSystemMenu();
    SetWindowIcons();

    // The list is process-wide and filled once: a later dialog of the same process finds it
    // filled and shows it as it is, without a second copy of every entry.
    EnsureExtensionList();
    // The combo box sorts the entries as they come, so index 0 is the first in order: c.
    for (int index = 0; index < ExtensionList.GetSize(); ++index)
    {
        m_comboExtensions.SendMessage(CB_ADDSTRING, 0,
                                      reinterpret_cast<LPARAM>(ExtensionList[index].Wide()));
    }
    m_comboExtensions.SendMessage(CB_SETCURSEL, 0);

    // The picker opens before the dialog is first shown. A folder taken has put the focus in
    // the new text; otherwise the system places it.
    OnSelectPath();
    return m_strFolderPath.IsEmpty() ? TRUE : FALSE;
}

CString CQuorvelDlg::PickFolder()
{
    CString startFolder;
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pRecentFileList && app->m_pRecentFileList->GetSize() != 0)
    {
        const CString newest = (*app->m_pRecentFileList)[0];
        if (PathExists(newest))
        {
            startFolder = newest;
        }
    }
    CFolderPickerDialog picker(startFolder, 0, nullptr, 0);
    if (picker.DoModal() == IDOK)
    {
        return picker.GetPathName();
    }
    return CString();
}

void CQuorvelDlg::OnSelectPath()
{
    const CString path = PickFolder();
    if (path.IsEmpty())
    {
        return;
    }
    TakeFolder(path);
}

LRESULT CQuorvelDlg::OnOpenFolderMessage(WPARAM, LPARAM lParam)
{
    // The sender owns the text only for the length of the call: copy it first.
    const CString path(reinterpret_cast<const wchar_t*>(lParam));
    if (!path.IsEmpty())
    {
        TakeFolder(path);
    }
    return 0;
}

void CQuorvelDlg::TakeFolder(const CString& path)
{
    m_strFolderPath = path;
    m_strOldName = LastComponent(path);
    // A path without separator leaves the label as it was.
    const int separator = LastSeparator(path);
    if (separator >= 0)
    {
        m_strParentFolder = path.Left(separator);
    }
    UpdateData(FALSE);
    GotoDlgCtrl(&m_editNewName);
}

void CQuorvelDlg::OnOkCommand()
{
    // The dialog stays open: the base OnOK never sees the command. A refusal says why, in the
    // box of the command's own refusals, and changes nothing.
    DialogCommandHost host(*this);
    UpdateData(TRUE);
    if (m_strFolderPath.IsEmpty())
    {
        host.ShowError(kChooseFolderFirst);
        return;
    }
    // Every run keeps its journal, so that it can be taken back, and is checked.
    ProjectRunRequest request;
    request.journal = true;
    request.check = true;
    const ProjectRunResult run = RunProject(host, request, m_strFolderPath);
    const CommandResult& result = run.command;
    if (result.outcome == CommandOutcome::RefusedSilently)
    {
        if (const wchar_t* text = RefusalText(result.refusal))
        {
            host.ShowError(text);
        }
    }
    EndOfRun(host.SummaryFields(), run);
}
