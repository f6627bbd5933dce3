// Internal to the copy: the rename's and the GUIDs' notifications about the folder the engine
// works on, passed on as paths under another folder, the copy's destination.
#pragma once

#include "engine/base/rename_observer.h"
#include "strings/cstring.h"

namespace copy_detail
{

class MovedPaths : public RenameObserver
{
public:
    MovedPaths(RenameObserver& inner, const CString& from, const CString& to)
        : m_inner(inner), m_from(from), m_to(to)
    {
    }

    // `path` under `to` when it lies under `from` (or is it); else as it is.
    CString Map(const CString& path) const;

    void ShowMessage(const CString& text) override { m_inner.ShowMessage(text); }
    void OnMessage(const RunMessage& message) override;
    void OnFileSeen(const CString& path) override { m_inner.OnFileSeen(Map(path)); }
    void OnFileEncoding(const CString& path, TextEncoding encoding) override
    {
        m_inner.OnFileEncoding(Map(path), encoding);
    }
    void OnPieceChanged(const CString& path, const ChangedPiece& piece) override
    {
        m_inner.OnPieceChanged(Map(path), piece);
    }
    void OnContentRewritten(const CString& path) override { m_inner.OnContentRewritten(Map(path)); }
    void OnRenamed(const CString& oldPath, const CString& newPath) override
    {
        m_inner.OnRenamed(Map(oldPath), Map(newPath));
    }
    void OnRenameFailed(const CString& oldPath, const CString& newPath,
                        const CString& reason) override
    {
        m_inner.OnRenameFailed(Map(oldPath), Map(newPath), reason);
    }
    void OnFolderSkipped(const CString& path, const CString& reason) override
    {
        m_inner.OnFolderSkipped(Map(path), reason);
    }
    bool StopRequested() override { return m_inner.StopRequested(); }
    void OnGuidRenewed(const CString& definedIn, const CString& oldGuid,
                       const CString& newGuid) override
    {
        m_inner.OnGuidRenewed(Map(definedIn), oldGuid, newGuid);
    }
    void OnGuidsReplaced(const CString& path, int count) override
    {
        m_inner.OnGuidsReplaced(Map(path), count);
    }

private:
    RenameObserver& m_inner;
    const CString m_from;
    const CString m_to;
};

} // namespace copy_detail
