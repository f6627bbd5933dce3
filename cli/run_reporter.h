// What the command line shows while a run goes on: the engine's messages on standard error,
// naming full paths; the dry run's listing on standard output; progress on a terminal.
#pragma once

#include "cli/colour.h"
#include "engine/base/rename_observer.h"
#include "engine/run/changed_lines.h"
#include "strings/cstring.h"

#include <chrono>
#include <utility>
#include <vector>

class RunReporter : public RenameObserver
{
public:
    // In colour (where `colours` says) the listing marks what changes, and warnings stand out.
    RunReporter(bool listChanges, bool showProgress, StreamColours colours = {});

    void ShowMessage(const CString& text) override;
    // The code page the project's scripts declare: one line on standard output.
    void OnProjectCodePage(const ProjectCodePage& found) override;
    // The engine's messages name the entry by its full path: rewritten files take their places
    // in groups, so a bare name would not tell which folder it is in.
    void OnMessage(const RunMessage& message) override;
    void OnFileSeen(const CString& path) override;
    void OnFileEncoding(const CString& path, TextEncoding encoding) override;
    // A changed line of a UTF-16 file is shown decoded; those of other files as their bytes. In
    // colour the replaced texts are marked where the engine replaced them.
    void OnPieceChanged(const CString& path, const ChangedPiece& piece) override;
    void OnContentRewritten(const CString& path) override;
    void OnRenamed(const CString& oldPath, const CString& newPath) override;
    // A project left renamed in part must not look done: these are shown on standard error.
    void OnRenameFailed(const CString& oldPath, const CString& newPath,
                        const CString& reason) override;
    void OnFolderSkipped(const CString& path, const CString& reason) override;
    // Ctrl+C during the walk.
    bool StopRequested() override;
    // A copy: its listing in a dry run, its failures on standard error, its progress.
    void OnCopyBegins(const CString& folder, const CString& destination) override;
    void OnLeftOut(const CString& path) override;
    void OnCopied(const CString& path) override;
    void OnCopyFailed(const CString& path, const CString& reason) override;
    void OnUnfinishedCopyRemoved(const CString& path) override;
    // New GUIDs: listed in a dry run (the summary names them after a real run).
    void OnGuidRenewed(const CString& definedIn, const CString& oldGuid,
                       const CString& newGuid) override;
    void OnGuidsReplaced(const CString& path, int count) override;

    // Removes the progress line, before any other text.
    void ClearProgress();
    // Leaves the final counts on the terminal, before the summary.
    void EndOfRun();

private:
    // The file's heading before its first changed line.
    void ListFile(const CString& path);
    void UpdateProgress(bool force);
    // A warning on standard error, in colour where it takes colour.
    void Warn(const CString& text);
    // Where a path of the tree as it stood before the run's renames stands after them, as a
    // dry run lists them (its renames are not made, so later steps see the old names).
    CString AfterRenames(CString path) const;

    const bool m_listChanges;
    const bool m_showProgress;
    const StreamColours m_colours;
    ChangedFileLines m_lines;
    long long m_filesSeen = 0;
    long long m_filesRewritten = 0;
    long long m_namesChanged = 0;
    long long m_copied = 0;
    std::vector<std::pair<CString, CString>> m_renames; // listed renames, old path and new
    int m_progressWidth = 0; // characters of the progress line on the terminal now
    bool m_ended = false;
    std::chrono::steady_clock::time_point m_lastProgress;
};
