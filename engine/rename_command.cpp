#include "engine/rename_command.h"

#include "engine/paths.h"
#include "engine/working_folder.h"
#include "os/os.h"

namespace
{

// A folder the walk could not enter would be skipped silently; the command says so instead.
bool CanEnterFolder(const CString& path)
{
    if (path.IsEmpty())
    {
        return false;
    }
    WorkingFolderScope scope;
    return scope.Enter(path);
}

// Passes everything on to the host's observer and notes the new name of the chosen folder, so
// that the recent entry names the folder as it stands after the run.
class FolderNameWatcher : public RenameObserver
{
public:
    FolderNameWatcher(RenameObserver& inner, const CString& folderPath)
        : m_inner(inner), m_folderPath(folderPath)
    {
    }

    void ShowMessage(const CString& text) override { m_inner.ShowMessage(text); }
    void OnMessage(const RunMessage& message) override { m_inner.OnMessage(message); }
    void OnFileSeen(const CString& path) override { m_inner.OnFileSeen(path); }
    void OnPieceChanged(const CString& path, long long line, std::string_view before,
                        std::string_view after) override
    {
        m_inner.OnPieceChanged(path, line, before, after);
    }
    void OnContentRewritten(const CString& path) override { m_inner.OnContentRewritten(path); }
    bool StopRequested() override { return m_inner.StopRequested(); }
    void OnRenamed(const CString& oldPath, const CString& newPath) override
    {
        // The chosen folder is renamed last, after everything inside it.
        m_lastOldPath = oldPath;
        m_lastNewPath = newPath;
        if (oldPath == m_folderPath)
        {
            m_folderRenamed = true;
            m_folderNewName = FolderName(newPath);
        }
        m_inner.OnRenamed(oldPath, newPath);
    }
    void OnRenameFailed(const CString& oldPath, const CString& newPath) override
    {
        m_inner.OnRenameFailed(oldPath, newPath);
    }
    void OnFolderSkipped(const CString& path) override { m_inner.OnFolderSkipped(path); }

    // The folder's name after the run: its new name when its rename happened, else its old one.
    CString FinalName() const
    {
        if (m_folderRenamed)
        {
            return m_folderNewName;
        }
        // The walk names the folder from the working folder as the system reports it, which may
        // spell it differently from the caller; its rename is still the last one of the run.
        const CString oldName = FolderName(m_folderPath);
        if (!m_lastOldPath.IsEmpty() && FolderName(m_lastOldPath) == oldName &&
            !PathExists(m_folderPath))
        {
            return FolderName(m_lastNewPath);
        }
        return oldName;
    }

private:
    RenameObserver& m_inner;
    const CString m_folderPath;
    bool m_folderRenamed = false;
    CString m_folderNewName;
    CString m_lastOldPath;
    CString m_lastNewPath;
};

CommandResult Refuse(CommandOutcome outcome, Refusal refusal)
{
    CommandResult result;
    result.outcome = outcome;
    result.refusal = refusal;
    return result;
}

} // namespace

CString BuildQuestion(const CommandFields& fields)
{
    return u"Do you Confirm to Change\nthe Name of the Project: '" + fields.oldText +
           u"'\nwith the New Name: '" + fields.newText + u"'\nin Directory: " + fields.folderPath +
           u" ?";
}

CString BuildSummary(const CommandFields& fields)
{
    return u"Project Name Changed:\n" + fields.folderPath + u"\nNew Name = " + fields.newText +
           u"\nOld Name = " + fields.oldText;
}

bool HasBadNameCharacters(const CString& text)
{
    for (char16_t ch : text.View())
    {
        if (ch < 0x20 || ch == 0x7F)
        {
            return true;
        }
        switch (ch)
        {
        case u'\\':
        case u'/':
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
            return true;
        default:
            break;
        }
    }
    return false;
}

CommandResult RunRenameCommand(RenameCommandHost& host, RunSettings settings)
{
    const CommandFields fields = host.ReadFields();

    // Texts that make no sense are refused without a word; the texts are taken as they are.
    if (fields.newText.IsEmpty())
    {
        return Refuse(CommandOutcome::RefusedSilently, Refusal::EmptyNewName);
    }
    if (fields.oldText.IsEmpty())
    {
        return Refuse(CommandOutcome::RefusedSilently, Refusal::EmptyOldName);
    }
    if (fields.newText == fields.oldText)
    {
        return Refuse(CommandOutcome::RefusedSilently, Refusal::EqualNames);
    }

    // A name with a separator would move the entry out of its folder, and one the file system
    // refuses would leave the project renamed half way. Contents alone may take any text.
    if (fields.options.m_bRenameNames && HasBadNameCharacters(fields.newText))
    {
        host.ShowError(kBadNameCharactersMessage);
        return Refuse(CommandOutcome::Refused, Refusal::BadNameCharacters);
    }
    // The walk would skip such a folder silently, and the summary would claim a change.
    if (!CanEnterFolder(fields.folderPath))
    {
        host.ShowError(kCannotOpenFolderMessage + fields.folderPath);
        return Refuse(CommandOutcome::Refused, Refusal::UnusableFolder);
    }

    if (!settings.dryRun && host.Ask(BuildQuestion(fields), kQuestionCaption) != Answer::Yes)
    {
        return Refuse(CommandOutcome::NotConfirmed, Refusal::None);
    }

    settings.options = fields.options;

    FolderNameWatcher watcher(host.Observer(), fields.folderPath);
    RenameEngine engine(settings, watcher);
    {
        const WorkingFolderScope scope;
        engine.WalkFolder(fields.folderPath, fields.oldText, fields.newText);
    }

    CommandResult result;
    result.outcome = CommandOutcome::Ran;
    result.stats = engine.Stats();
    if (settings.dryRun)
    {
        return result;
    }

    // The folder as it stands now: never a path that does not exist.
    const CString finalName = watcher.FinalName();
    const bool hasParent = LastSeparator(StripTrailingSeparators(fields.folderPath)) >= 0;
    const CString entry =
        hasParent ? ParentPath(fields.folderPath) + os::Separator() + finalName : finalName;
    if (PathExists(entry))
    {
        host.AddToRecentFileList(entry);
        result.recentEntry = entry;
    }
    // The summary says the rename is done, which a stopped run is not.
    if (!result.stats.stopped)
    {
        host.ShowInformation(BuildSummary(fields));
    }
    return result;
}
