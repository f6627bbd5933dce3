#include "ui/quorvel_dlg.h"

#include "engine/content/extensions.h"
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"
#include "engine/run/project_run.h"
#include "engine/run/run_listing.h"
#include "engine/run/run_warnings.h"
#include "framework/cmd_ui.h"
#include "framework/data_exchange.h"
#include "framework/folder_picker.h"
#include "framework/win_app.h"
#include "res/resource.h"
#include "ui/preview_dlg.h"
#include "ui/run_progress_dlg.h"

#include <exception>
#include <functional>

#include <optional>

namespace
{

// OK refused before anything runs: why, in the window's words.
constexpr const wchar_t* kChooseFolderFirst =
    L"Choose the project's folder first (File > Select Path).";
constexpr const wchar_t* kTypeNewText = L"Type the new text.";
constexpr const wchar_t* kTypeOldText = L"Type the old text.";
constexpr const wchar_t* kSameTexts = L"The new text is the same as the old one.";
constexpr const wchar_t* kCaseOnly = L"With Keep Each Occurrence's Case, the new text must differ "
                                     L"from the old one in more than letter case.";
constexpr const wchar_t* kStopToClose = L"A rename is running. Stop it and close the window?";
constexpr const wchar_t* kRunFailed = L"The run did not go to its end: ";

// Where the window remembers its menu's choices, beside the recent list.
constexpr const wchar_t* kSettingsSection = L"Settings";
constexpr const wchar_t* kKeepCaseEntry = L"KeepCase";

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
    case Refusal::CaseOnlyWithKeepCase:
        return kCaseOnly;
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
        fields.options.m_bKeepCase = m_dialog.m_bKeepCase;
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

// The run's surroundings on its own thread. The fields are those read when OK was pressed; the
// counts and the stop request are shared with the progress window; whatever the user must see
// goes to the window's thread through that window, the run waiting meanwhile; the summary is
// kept for the window to show once the run has ended.
class BackgroundHost : public ProjectRunHost, public RenameObserver
{
public:
    BackgroundHost(DialogCommandHost& window, const CommandFields& fields, RunProgress& progress,
                   bool showMessages, RenameObserver* listing)
        : m_window(window), m_fields(fields), m_progress(progress), m_showMessages(showMessages),
          m_listing(listing)
    {
    }

    void Attach(CRunProgressDlg& progressWindow) { m_progressWindow = &progressWindow; }

    CommandFields ReadFields() override { return m_fields; }
    // The window asked its question before the run began.
    Answer Ask(const CString&, const CString&) override { return Answer::Yes; }
    void ShowInformation(const CString& text) override { m_information.push_back(text); }
    void ShowSummary(const CommandFields&, const std::vector<RunFailure>& failures) override
    {
        m_summary = true;
        m_failures = failures;
    }
    void ShowError(const CString& text) override
    {
        OnWindow([&] { m_window.ShowError(text); });
    }
    void AddToRecentFileList(const CString& path) override
    {
        OnWindow([&] { m_window.AddToRecentFileList(path); });
    }
    RenameObserver& Observer() override { return *this; }
    bool RunWithoutJournal(const CString& error) override
    {
        bool yes = false;
        OnWindow([&] { yes = m_window.RunWithoutJournal(error); });
        return yes;
    }

    void ShowMessage(const CString& text) override
    {
        if (m_listing != nullptr)
        {
            m_listing->ShowMessage(text);
        }
        // Modal to the run's window, which stays in front while the run waits for the answer.
        if (m_showMessages && m_progressWindow != nullptr)
        {
            OnWindow([&] { m_progressWindow->MessageBox(text, nullptr, MB_OK); });
        }
    }
    void OnMessage(const RunMessage& message) override { ShowMessage(message.text); }
    void OnFileSeen(const CString& path) override
    {
        m_progress.FileSeen(ParentPath(path));
        if (m_listing != nullptr)
        {
            m_listing->OnFileSeen(path);
        }
    }
    void OnFileEncoding(const CString& path, TextEncoding encoding) override
    {
        if (m_listing != nullptr)
        {
            m_listing->OnFileEncoding(path, encoding);
        }
    }
    void OnPieceChanged(const CString& path, const ChangedPiece& piece) override
    {
        if (m_listing != nullptr)
        {
            m_listing->OnPieceChanged(path, piece);
        }
    }
    void OnContentRewritten(const CString& path) override
    {
        m_progress.FileRewritten();
        if (m_listing != nullptr)
        {
            m_listing->OnContentRewritten(path);
        }
    }
    void OnRenamed(const CString& oldPath, const CString& newPath) override
    {
        m_progress.NameChanged();
        if (m_listing != nullptr)
        {
            m_listing->OnRenamed(oldPath, newPath);
        }
    }
    void OnRenameFailed(const CString& oldPath, const CString& newPath,
                        const CString& reason) override
    {
        if (m_listing != nullptr)
        {
            m_listing->OnRenameFailed(oldPath, newPath, reason);
        }
    }
    void OnFolderSkipped(const CString& path, const CString& reason) override
    {
        if (m_listing != nullptr)
        {
            m_listing->OnFolderSkipped(path, reason);
        }
    }
    bool StopRequested() override { return m_progress.StopRequested(); }

    // What the run left for the window to show at its end.
    bool m_summary = false;
    std::vector<RunFailure> m_failures;
    std::vector<CString> m_information;

private:
    void OnWindow(const std::function<void()>& task)
    {
        if (m_progressWindow != nullptr)
        {
            m_progressWindow->RunOnWindowThread(task);
        }
    }

    DialogCommandHost& m_window;
    const CommandFields m_fields;
    RunProgress& m_progress;
    const bool m_showMessages;
    RenameObserver* const m_listing;
    CRunProgressDlg* m_progressWindow = nullptr;
};

// One run behind the progress window, and what it left to show.
struct BackgroundRun
{
    ProjectRunResult result;
    bool ended = false; // the run went to its end (or its stop)
    CString failure;    // why it ended unexpectedly
    bool summary = false;
    std::vector<RunFailure> failures;
    std::vector<CString> information;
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
        MapCommand<ID_FILE_PREVIEW, &T::OnPreviewChanges>(),
        MapCommand<ID_FILE_KEEPCASE, &T::OnKeepCase>(),
        MapUpdateCommand<ID_FILE_KEEPCASE, &T::OnUpdateKeepCase>(),
        MapMessage<WM_SETCURSOR, &T::OnSetCursor>(),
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

    if (CWinApp* app = AfxGetApp())
    {
        m_bKeepCase = app->GetProfileString(kSettingsSection, kKeepCaseEntry, L"0") == u"1";
    }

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
    m_strOldName = FolderName(path);
    // The label shows the parent, or a root itself (it has none); a bare name leaves it as it was.
    const CString parent = ParentPath(path);
    const int root = RootLength(path);
    if (!parent.IsEmpty() || root > 0)
    {
        m_strParentFolder = parent.IsEmpty() ? path.Left(root) : parent;
    }
    UpdateData(FALSE);
    GotoDlgCtrl(&m_editNewName);
}

void CQuorvelDlg::OnOkCommand()
{
    RenameCommand(false);
}

void CQuorvelDlg::OnPreviewChanges()
{
    RenameCommand(true);
}

void CQuorvelDlg::OnKeepCase()
{
    m_bKeepCase = m_bKeepCase ? FALSE : TRUE;
    if (CWinApp* app = AfxGetApp())
    {
        app->WriteProfileString(kSettingsSection, kKeepCaseEntry, m_bKeepCase ? L"1" : L"0");
    }
}

void CQuorvelDlg::OnUpdateKeepCase(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_bKeepCase);
}

LRESULT CQuorvelDlg::OnSetCursor(WPARAM, LPARAM)
{
    if (m_running != nullptr)
    {
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
    }
    return Default();
}

void CQuorvelDlg::OnCancel()
{
    if (m_running == nullptr)
    {
        CDialogEx::OnCancel();
        return;
    }
    if (m_closeAfterRun || MessageBox(kStopToClose, nullptr, MB_YESNO | MB_ICONQUESTION) != IDYES)
    {
        return;
    }
    // The run may have ended while the question was open.
    if (m_running != nullptr)
    {
        m_closeAfterRun = true;
        m_running->Stop();
        return;
    }
    CDialogEx::OnCancel();
}

void CQuorvelDlg::FocusFieldAtFault(Refusal refusal)
{
    switch (refusal)
    {
    case Refusal::EmptyOldName:
        GotoDlgCtrl(&m_editOldName);
        break;
    case Refusal::EmptyNewName:
    case Refusal::EqualNames:
    case Refusal::CaseOnlyWithKeepCase:
    case Refusal::BadNameCharacters:
        GotoDlgCtrl(&m_editNewName);
        break;
    default:
        break;
    }
}

void CQuorvelDlg::RenameCommand(bool preview)
{
    // One run at a time; the window is disabled during one anyway.
    if (m_running != nullptr)
    {
        return;
    }
    // The dialog stays open: the base OnOK never sees the command. A refusal says why, in the
    // box of the command's own refusals, changes nothing and puts the focus where to mend it.
    DialogCommandHost host(*this);
    UpdateData(TRUE);
    if (m_strFolderPath.IsEmpty())
    {
        host.ShowError(kChooseFolderFirst);
        return;
    }
    const CommandFields fields = host.ReadFields();
    auto refuse = [&](const CommandResult& result) {
        if (result.outcome == CommandOutcome::RefusedSilently)
        {
            if (const wchar_t* text = RefusalText(result.refusal))
            {
                host.ShowError(text);
            }
        }
        FocusFieldAtFault(result.refusal);
    };
    CString spelled;
    if (const std::optional<CommandResult> refused = CheckCommandFields(host, fields, spelled))
    {
        refuse(*refused);
        return;
    }

    auto runBehindProgress = [&](const ProjectRunRequest& request, const CString& caption,
                                 bool showMessages, RenameObserver* listing) {
        RunProgress progress;
        BackgroundHost background(host, fields, progress, showMessages, listing);
        BackgroundRun run;
        CRunProgressDlg window(this, caption, progress, [&] {
            // Nothing may leave the run's thread: a failure is told once the run has ended.
            try
            {
                run.result = RunProject(background, request, fields.folderPath);
                run.ended = true;
            }
            catch (const std::exception& error)
            {
                run.failure = CString::FromUtf8(error.what());
            }
            catch (...)
            {
                run.failure = u"unknown error";
            }
        });
        background.Attach(window);
        m_running = &window;
        const INT_PTR shown = window.DoModal();
        m_running = nullptr;
        if (shown == -1)
        {
            run.failure = u"its progress window could not be opened; nothing was changed";
        }
        run.summary = background.m_summary;
        run.failures = std::move(background.m_failures);
        run.information = std::move(background.m_information);
        if (!run.failure.IsEmpty())
        {
            host.ShowError(kRunFailed + run.failure);
        }
        return run;
    };
    auto closeIfAsked = [&] {
        if (m_closeAfterRun)
        {
            m_closeAfterRun = false;
            CDialogEx::OnCancel();
            return true;
        }
        return false;
    };

    // The dry run first, with its check, for the question to say what will happen.
    ProjectRunRequest dryRequest;
    dryRequest.settings.dryRun = true;
    dryRequest.journal = false;
    dryRequest.check = true;
    RunListing listing(fields.folderPath);
    const BackgroundRun dryRun = runBehindProgress(dryRequest, u"Looking at the changes", false,
                                                   preview ? &listing : nullptr);
    if (closeIfAsked() || !dryRun.ended)
    {
        return;
    }
    const CommandResult& dry = dryRun.result.command;
    if (dry.outcome != CommandOutcome::Ran)
    {
        refuse(dry);
        return;
    }
    // Stopped while looking: nothing was asked and nothing changed.
    if (dry.stats.stopped)
    {
        return;
    }
    if (preview)
    {
        listing.AddLine(CString());
        listing.AddLine(DryRunCountsLine(dry.stats));
        for (const CString& warning : dryRun.result.warnings)
        {
            listing.AddLine(warning);
        }
        CPreviewDlg previewWindow(this, listing.Text());
        if (previewWindow.DoModal() != IDOK)
        {
            return;
        }
    }
    if (host.Ask(PreviewQuestion(fields, dry.stats, dryRun.result.warnings), kQuestionCaption) !=
        Answer::Yes)
    {
        return;
    }

    // Every run keeps its journal, so that it can be taken back, and is checked.
    ProjectRunRequest request;
    request.journal = true;
    request.check = true;
    const BackgroundRun run = runBehindProgress(request, u"Renaming", true, nullptr);
    if (closeIfAsked() || !run.ended)
    {
        return;
    }
    const CommandResult& result = run.result.command;
    if (result.outcome != CommandOutcome::Ran)
    {
        refuse(result);
        return;
    }
    if (result.stats.stopped || result.guids.stopped)
    {
        host.ShowError(BuildStoppedSummary(fields, result.stats));
        return;
    }
    if (run.summary)
    {
        host.ShowSummary(fields, run.failures);
    }
    for (const CString& text : run.information)
    {
        host.ShowInformation(text);
    }
    EndOfRun(host.SummaryFields(), run.result);
}
