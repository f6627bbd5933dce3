// What the user of a run should know before it changes anything, and what the command line says
// after it: names the run cannot give, references it leaves pointing nowhere, a solution in the
// folder above that names the project, and a new text that breaks the identifiers the old one
// stands inside. Both hosts show the same texts; they are made here and nowhere else.
#pragma once

#include "engine/base/rename_observer.h"
#include "engine/check/run_references.h"
#include "engine/command/rename_command.h"
#include "strings/cstring.h"

#include <vector>

// A project path that a solution file of the folder above the chosen one names, inside it.
struct SolutionAbove
{
    CString solution;     // the solution's file name
    CString named;        // the project's path as the solution writes it: "Demo\Demo.vcxproj"
    CString fullPath;     // the same as a full path
    bool renamed = false; // the run gives the project, or a folder on its path, a new name
};

// Sits between the engine and the host's observer during a rename: passes everything on and
// notes what the warnings need.
class RunWarningWatch : public RenameObserver
{
public:
    // With `solutionsAbove`, reads the solutions of the folder above `fields.folderPath` (before
    // the run changes anything); a copy leaves them alone, so it does not.
    RunWarningWatch(RenameObserver& inner, const CommandFields& fields, bool solutionsAbove);

    // Everything the run tells goes on to the host: a notification left out here is lost to it.
    void ShowMessage(const CString& text) override { m_inner.ShowMessage(text); }
    void OnMessage(const RunMessage& message) override { m_inner.OnMessage(message); }
    void OnProjectCodePage(const ProjectCodePage& found) override
    {
        m_inner.OnProjectCodePage(found);
    }
    void OnFileSeen(const CString& path) override { m_inner.OnFileSeen(path); }
    void OnFileEncoding(const CString& path, TextEncoding encoding) override
    {
        m_inner.OnFileEncoding(path, encoding);
    }
    void OnPieceChanged(const CString& path, const ChangedPiece& piece) override;
    void OnContentRewritten(const CString& path) override { m_inner.OnContentRewritten(path); }
    void OnRenamed(const CString& oldPath, const CString& newPath) override;
    void OnRenameFailed(const CString& oldPath, const CString& newPath,
                        const CString& reason) override;
    void OnFolderSkipped(const CString& path, const CString& reason) override
    {
        m_inner.OnFolderSkipped(path, reason);
    }
    bool StopRequested() override { return m_inner.StopRequested(); }
    void OnCopyBegins(const CString& folder, const CString& destination) override
    {
        m_inner.OnCopyBegins(folder, destination);
    }
    void OnLeftOut(const CString& path) override { m_inner.OnLeftOut(path); }
    void OnCopied(const CString& path) override { m_inner.OnCopied(path); }
    void OnCopyFailed(const CString& path, const CString& reason) override
    {
        m_inner.OnCopyFailed(path, reason);
    }
    void OnUnfinishedCopyRemoved(const CString& path) override
    {
        m_inner.OnUnfinishedCopyRemoved(path);
    }
    void OnGuidRenewed(const CString& definedIn, const CString& oldGuid,
                       const CString& newGuid) override
    {
        m_inner.OnGuidRenewed(definedIn, oldGuid, newGuid);
    }
    void OnGuidsReplaced(const CString& path, int count) override
    {
        m_inner.OnGuidsReplaced(path, count);
    }

    // The warnings, in the future tense for a dry run and in the past for a real one.
    // `references`: the check of the run, when it was checked.
    std::vector<CString> Warnings(bool dryRun, const RunReferenceReport* references) const;

private:
    RenameObserver& m_inner;
    const CommandFields m_fields;
    const bool m_newIsIdentifierText; // the new text holds only letters, digits and underscores
    std::vector<SolutionAbove> m_solutions;
    std::vector<CString> m_taken; // "Sub\Demo.rc -> Shop.rc": names that an entry already has
    long long m_insideIdentifiers = 0;
    CString m_identifierBefore; // the first identifier that the old text stands inside
    CString m_identifierAfter;  // the same after the replacement
};

// True when the text holds nothing but ASCII letters, digits and underscores (and letters of
// other scripts), so that it can stand inside a C++ identifier.
bool IsIdentifierText(const CString& text);

// "N file(s) will be rewritten and M name(s) will change."
CString DryRunCountsLine(const RunStats& stats);
// The question of the window after its dry run: the four lines, a blank line, the counts and
// every warning on a line of its own.
CString PreviewQuestion(const CommandFields& fields, const RunStats& dryRun,
                        const std::vector<CString>& warnings);
