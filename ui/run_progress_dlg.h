// The small modal window that a run of the main dialog goes on behind: the run itself works on
// a thread of its own, this window shows its counts and the folder it is in, and Cancel asks it
// to stop at the next file. Whatever the run must ask or show the user (the per-file messages,
// a refusal) it hands to this window, whose thread shows it while the run waits; the main
// dialog's thread never waits for the run with its message loop stopped.
#pragma once

#include "framework/dialog.h"
#include "strings/cstring.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// What the run and the window share: the counts so far, the folder being walked and the stop
// request. The run writes, the window reads on its timer.
class RunProgress
{
public:
    struct Counts
    {
        long long filesSeen = 0;
        long long filesRewritten = 0;
        long long namesChanged = 0;
        CString folder;
    };

    void FileSeen(const CString& folder);
    void FileRewritten();
    void NameChanged();
    Counts Read() const;

    void RequestStop() { m_stop = true; }
    bool StopRequested() const { return m_stop; }

private:
    mutable std::mutex m_lock;
    Counts m_counts;
    std::atomic<bool> m_stop{false};
};

class CRunProgressDlg : public CDialog
{
public:
    // `work` runs on the run's thread once the window is up; `caption` is the window's title.
    CRunProgressDlg(CWnd* owner, const CString& caption, RunProgress& progress,
                    std::function<void()> work);
    ~CRunProgressDlg() override;

    static const MessageMap* GetThisMessageMap();
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

    // From the run's thread: runs `task` on the window's thread and returns when it is done.
    void RunOnWindowThread(const std::function<void()>& task);

    // A stop asked from elsewhere (the main window being closed): as Cancel.
    void Stop();

protected:
    BOOL OnInitDialog() override;
    // Cancel, Esc and the close box: the run stops at the next file; the window stays until it
    // has.
    void OnCancel() override;
    void OnOK() override {}

private:
    void OnTimer();
    LRESULT OnRunEnded(WPARAM, LPARAM);
    LRESULT OnTaskForWindow(WPARAM, LPARAM);
    void ShowCounts();

    CString m_caption;
    RunProgress& m_progress;
    std::function<void()> m_work;
    std::thread m_thread;
    int m_ticks = 0;
    bool m_shown = false;
    RECT m_place{};
};

// The run's window messages: its end, and a task for the window's thread.
inline constexpr UINT WMU_RUN_ENDED = WM_APP + 1;
inline constexpr UINT WMU_RUN_TASK = WM_APP + 2;
