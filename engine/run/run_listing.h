// The listing of what a dry run would change, as one text to read: every file with its changed
// lines, every rename, the messages the run would show. The window's preview shows it.
#pragma once

#include "engine/base/rename_observer.h"
#include "engine/run/changed_lines.h"
#include "strings/cstring.h"

#include <utility>
#include <vector>

class RunListing : public RenameObserver
{
public:
    // Paths are listed relative to `folder`, the chosen folder.
    explicit RunListing(const CString& folder);

    void ShowMessage(const CString& text) override;
    void OnMessage(const RunMessage& message) override;
    void OnFileEncoding(const CString& path, TextEncoding encoding) override;
    void OnPieceChanged(const CString& path, const ChangedPiece& piece) override;
    void OnContentRewritten(const CString& path) override;
    void OnRenamed(const CString& oldPath, const CString& newPath) override;
    void OnRenameFailed(const CString& oldPath, const CString& newPath,
                        const CString& reason) override;
    void OnFolderSkipped(const CString& path, const CString& reason) override;

    // The lines so far, each ended by CR LF (as an edit control shows them).
    const CString& Text() const { return m_text; }
    // Adds a line of the host's own (the counts, the warnings).
    void AddLine(const CString& line);

private:
    CString Relative(const CString& path) const;
    void ListFile(const CString& path);

    const CString m_folder;
    CString m_text;
    ChangedFileLines m_lines;
};
