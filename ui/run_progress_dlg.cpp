#include "ui/run_progress_dlg.h"

#include "engine/paths/paths.h"
#include "res/resource.h"

#include <commctrl.h>

namespace
{

constexpr UINT_PTR kTimer = 1;
constexpr UINT kTickMs = 100;
// A run shorter than this never shows the window: a small project does not flash one.
constexpr int kTicksBeforeShowing = 4;

} // namespace

void RunProgress::FileSeen(const CString& folder)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    ++m_counts.filesSeen;
    if (m_counts.folder != folder)
    {
        m_counts.folder = folder;
    }
}

void RunProgress::FileRewritten()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    ++m_counts.filesRewritten;
}

void RunProgress::NameChanged()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    ++m_counts.namesChanged;
}

RunProgress::Counts RunProgress::Read() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_counts;
}

CRunProgressDlg::CRunProgressDlg(CWnd* owner, const CString& caption, RunProgress& progress,
                                 std::function<void()> work)
    : CDialog(IDD_RUN_PROGRESS, owner), m_caption(caption), m_progress(progress),
      m_work(std::move(work))
{
}

CRunProgressDlg::~CRunProgressDlg()
{
    // The window ends only after the run's end arrived; this is for a window never created.
    if (m_thread.joinable())
    {
        m_thread.join();
    }
}

const MessageMap* CRunProgressDlg::GetThisMessageMap()
{
    using T = CRunProgressDlg;
    static constexpr MessageMapEntry entries[] = {
        MapMessage<WM_TIMER, &T::OnTimer>(),
        MapMessage<WMU_RUN_ENDED, &T::OnRunEnded>(),
        MapMessage<WMU_RUN_TASK, &T::OnTaskForWindow>(),
    };
    static constexpr MessageMap map{&CDialog::GetThisMessageMap, entries};
    return &map;
}

BOOL CRunProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(m_caption);
    // Kept off the screen until the run has lasted a moment; the dialog manager shows a modal
    // window whatever its style says.
    ::GetWindowRect(GetSafeHwnd(), &m_place);
    if (m_pParentWnd != nullptr && m_pParentWnd->GetSafeHwnd() != nullptr)
    {
        RECT owner{};
        ::GetWindowRect(m_pParentWnd->GetSafeHwnd(), &owner);
        const int width = m_place.right - m_place.left;
        const int height = m_place.bottom - m_place.top;
        m_place.left = owner.left + ((owner.right - owner.left) - width) / 2;
        m_place.top = owner.top + ((owner.bottom - owner.top) - height) / 2;
        m_place.right = m_place.left + width;
        m_place.bottom = m_place.top + height;
    }
    ::SetWindowPos(GetSafeHwnd(), nullptr, -32000, -32000, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // How far a walk has come is not known before its end: the bar only shows it goes on.
    ::SendDlgItemMessageW(GetSafeHwnd(), IDC_PROGRESS_BAR, PBM_SETMARQUEE, TRUE, 60);
    ShowCounts();
    ::SetTimer(GetSafeHwnd(), kTimer, kTickMs, nullptr);
    const HWND window = GetSafeHwnd();
    m_thread = std::thread([this, window] {
        m_work();
        ::PostMessageW(window, WMU_RUN_ENDED, 0, 0);
    });
    return TRUE;
}

void CRunProgressDlg::OnTimer()
{
    if (!m_shown && ++m_ticks >= kTicksBeforeShowing)
    {
        m_shown = true;
        ::SetWindowPos(GetSafeHwnd(), nullptr, m_place.left, m_place.top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER);
    }
    ShowCounts();
}

void CRunProgressDlg::ShowCounts()
{
    const RunProgress::Counts counts = m_progress.Read();
    const CString text = u"Files seen: " + CString::FromNumber(counts.filesSeen) +
                         u"\r\nRewritten: " + CString::FromNumber(counts.filesRewritten) +
                         u"\r\nNames changed: " + CString::FromNumber(counts.namesChanged);
    // Set only when changed, so the texts do not flicker.
    auto set = [this](int id, const CString& value) {
        CWnd* control = GetDlgItem(id);
        if (control != nullptr && control->GetWindowText() != value)
        {
            control->SetWindowText(value);
        }
    };
    set(IDC_PROGRESS_COUNTS, text);
    set(IDC_PROGRESS_FOLDER, counts.folder);
}

LRESULT CRunProgressDlg::OnRunEnded(WPARAM, LPARAM)
{
    if (m_thread.joinable())
    {
        m_thread.join(); // it has posted its last word: this returns at once
    }
    ::KillTimer(GetSafeHwnd(), kTimer);
    EndDialog(IDOK);
    return 0;
}

LRESULT CRunProgressDlg::OnTaskForWindow(WPARAM, LPARAM lParam)
{
    const auto* task = reinterpret_cast<const std::function<void()>*>(lParam);
    // Whatever the task shows belongs in front, even while the window waits to be shown.
    if (!m_shown)
    {
        m_ticks = kTicksBeforeShowing;
        OnTimer();
    }
    (*task)();
    return 0;
}

void CRunProgressDlg::RunOnWindowThread(const std::function<void()>& task)
{
    ::SendMessageW(GetSafeHwnd(), WMU_RUN_TASK, 0, reinterpret_cast<LPARAM>(&task));
}

void CRunProgressDlg::Stop()
{
    m_progress.RequestStop();
    if (CWnd* cancel = GetDlgItem(IDCANCEL))
    {
        cancel->EnableWindow(FALSE);
    }
    SetWindowText(m_caption + u": stopping at the next file");
}

void CRunProgressDlg::OnCancel()
{
    Stop();
}
