#include "engine/command/rename_command.h"

#include "engine/check/run_references.h"
#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"
#include "engine/text/match.h"
#include "engine/text/project_code_page.h"
#include "os/os.h"

#include <utility>

namespace
{

// A folder the walk could not enter would be skipped silently; the command says so instead.
// `spelled`: the folder as the system spells it once entered, as the walk will name it.
bool CanEnterFolder(const CString& path, CString& spelled)
{
    if (path.IsEmpty())
    {
        return false;
    }
    WorkingFolderScope scope;
    if (!scope.Enter(path))
    {
        return false;
    }
    if (!os::GetWorkingFolder(spelled))
    {
        spelled.Empty();
    }
    return true;
}

// The chosen folder, as the user gave it and as the system spells it, for naming the entries of
// a run relative to it.
class ChosenFolder
{
public:
    ChosenFolder(const CString& given, const CString& spelled)
        : m_path(given), m_given(StripTrailingSeparators(given)), m_spelled(spelled)
    {
    }

    // The path relative to the chosen folder. The folder itself keeps its full path as given (its
    // bare name could be a subfolder's too, as in a solution folder Alpha holding the project
    // folder Alpha); so does a path outside it, which the walk does not give.
    CString Relative(const CString& path) const
    {
        for (const CString& base : {m_spelled, m_given})
        {
            const int length = base.GetLength();
            if (length == 0 || path.GetLength() < length || !SameEntryName(path.Left(length), base))
            {
                continue;
            }
            if (path.GetLength() == length)
            {
                return m_path;
            }
            if (IsSeparator(base[length - 1]))
            {
                return path.Mid(length);
            }
            if (IsSeparator(path[length]))
            {
                return path.Mid(length + 1);
            }
        }
        return path;
    }

private:
    const CString m_path;
    const CString m_given;
    const CString m_spelled;
};

constexpr const char16_t* kNameFailureReason = u"the name is taken or the system refused";
constexpr const char16_t* kFolderFailureReason = u"the folder could not be entered";

// Between the engine and the host's observer: passes everything on, names the files of the
// messages relative to the chosen folder, notes what the run could not do, and notes the new
// name of the chosen folder, so that the recent entry names the folder as it stands after the
// run.
class CommandObserver : public RenameObserver
{
public:
    CommandObserver(RenameObserver& inner, const CString& folderPath, const CString& spelled)
        : m_inner(inner), m_folderPath(folderPath), m_chosen(folderPath, spelled)
    {
    }

    void ShowMessage(const CString& text) override { m_inner.ShowMessage(text); }
    void OnMessage(const RunMessage& message) override
    {
        const CString file = message.file.IsEmpty() ? message.path : message.file;
        const CString relative = m_chosen.Relative(file);
        RunMessage named = message;
        named.file = file;
        // The temporary file's own name; the file it was for follows, relative like the others.
        named.text = MessageText(message.kind,
                                 message.kind == MessageKind::CantOpenForWriting
                                     ? LastComponent(message.path)
                                     : relative,
                                 relative);
        // A reason of the engine's own says more: "can't write (the new text cannot be written
        // in code page 1252)".
        const CString reason =
            MessageReason(message.kind) +
            (message.reason.IsEmpty() ? CString() : u" (" + message.reason + u")");
        m_failures.push_back(RunFailure{file, relative, CString(), reason});
        m_inner.OnMessage(named);
    }
    void OnFileSeen(const CString& path) override { m_inner.OnFileSeen(path); }
    void OnFileEncoding(const CString& path, TextEncoding encoding) override
    {
        m_inner.OnFileEncoding(path, encoding);
    }
    void OnPieceChanged(const CString& path, const ChangedPiece& piece) override
    {
        m_inner.OnPieceChanged(path, piece);
    }
    void OnContentRewritten(const CString& path) override { m_inner.OnContentRewritten(path); }
    bool StopRequested() override { return m_inner.StopRequested(); }
    void OnRenamed(const CString& oldPath, const CString& newPath) override
    {
        FollowRename(oldPath, newPath);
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
    void OnRenameFailed(const CString& oldPath, const CString& newPath,
                        const CString& reason) override
    {
        m_failures.push_back(RunFailure{oldPath, m_chosen.Relative(oldPath), LastComponent(newPath),
                                        reason.IsEmpty() ? CString(kNameFailureReason) : reason});
        m_inner.OnRenameFailed(oldPath, newPath, reason);
    }
    void OnFolderSkipped(const CString& path, const CString& reason) override
    {
        const CString why = reason.IsEmpty() ? CString(kFolderFailureReason)
                                             : kFolderFailureReason + (u" (" + reason + u")");
        m_failures.push_back(RunFailure{path, m_chosen.Relative(path), CString(), why});
        m_inner.OnFolderSkipped(path, reason);
    }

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

    std::vector<RunFailure> TakeFailures() { return std::move(m_failures); }

private:
    // An entry got its new name after what failed in it or inside it (a file whose content could
    // not be written is still renamed): the failures name those entries as they are now. The
    // chosen folder's own rename moves them all, their relative names with them.
    void FollowRename(const CString& oldPath, const CString& newPath)
    {
        const int length = oldPath.GetLength();
        for (RunFailure& failure : m_failures)
        {
            if (failure.path == oldPath ||
                (failure.path.GetLength() > length && failure.path.Left(length) == oldPath &&
                 IsSeparator(failure.path[length])))
            {
                const bool chosenFolder = failure.path == m_folderPath;
                failure.path = newPath + failure.path.Mid(length);
                if (oldPath != m_folderPath || chosenFolder)
                {
                    failure.relative =
                        chosenFolder ? failure.path : m_chosen.Relative(failure.path);
                }
            }
        }
    }

    RenameObserver& m_inner;
    const CString m_folderPath;
    const ChosenFolder m_chosen;
    bool m_folderRenamed = false;
    CString m_folderNewName;
    CString m_lastOldPath;
    CString m_lastNewPath;
    std::vector<RunFailure> m_failures;
};

CommandResult Refuse(CommandOutcome outcome, Refusal refusal)
{
    CommandResult result;
    result.outcome = outcome;
    result.refusal = refusal;
    return result;
}

// The walk of the folder through the command's observer: the result with its counts and what
// the run could not do.
CommandResult Walk(const RunSettings& settings, const CommandFields& fields,
                   CommandObserver& observer, RunReferences* references)
{
    RenameEngine engine(settings, observer);
    engine.RecordReferences(references);
    {
        const WorkingFolderScope scope;
        engine.WalkFolder(fields.folderPath, fields.oldText, fields.newText);
    }
    CommandResult result;
    result.outcome = CommandOutcome::Ran;
    result.stats = engine.Stats();
    result.failures = observer.TakeFailures();
    return result;
}

// What new GUIDs a real run would draw: a dry run of the renewal.
GuidStats CountGuids(RenameObserver& observer, const CString& folder)
{
    GuidRenewal guids(true, observer);
    guids.Run(folder);
    return guids.Stats();
}

// The folder as it stands now, `finalName` its name after the run, goes to the recent list:
// never a path that does not exist. Returns it.
CString AddRecentEntry(RenameCommandHost& host, const CString& folderPath, const CString& finalName,
                       CommandResult& result)
{
    const CString entry = JoinPath(ParentPath(folderPath), finalName);
    if (PathExists(entry))
    {
        host.AddToRecentFileList(entry);
        result.recentEntry = entry;
    }
    return entry;
}

// New GUIDs for the tree at `folder`, recorded in the run's journal: the summary's lines for
// them, empty when the renewal failed or was stopped.
CString RenewGuids(RenameObserver& observer, ChangeLog* journal, const CString& folder,
                   GuidStats& stats)
{
    GuidRenewal guids(false, observer);
    guids.SetJournal(journal);
    guids.Run(folder);
    stats = guids.Stats();
    if (stats.failures == 0 && !stats.stopped)
    {
        return GuidSummaryLines(guids.Changes());
    }
    return CString();
}

void ShowSummaryUnlessStopped(RenameCommandHost& host, const CommandFields& fields,
                              const CommandResult& result, const CString& guidLines)
{
    // The summary says the rename is done, which a stopped run is not.
    if (!result.stats.stopped && !result.guids.stopped)
    {
        host.ShowSummary(fields, result.failures);
        // The new GUIDs follow it (only the command line asks for them).
        if (!guidLines.IsEmpty())
        {
            host.ShowInformation(guidLines.Mid(1));
        }
    }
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

CString BuildPartlyChangedSummary(const CommandFields& fields,
                                  const std::vector<RunFailure>& failures)
{
    return u"Project Name Partly Changed:\n" + fields.folderPath + u"\nNew Name = " +
           fields.newText + u"\nOld Name = " + fields.oldText + NotChangedLines(failures);
}

CString NotChangedLines(const std::vector<RunFailure>& failures)
{
    CString text = u"\n\nNot changed:";
    const int count = static_cast<int>(failures.size());
    for (int i = 0; i < count && i < kListedFailures; ++i)
    {
        text += u"\n" + FailureLine(failures[static_cast<size_t>(i)]);
    }
    if (count > kListedFailures)
    {
        text += u"\nand " + CString::FromNumber(count - kListedFailures) + u" more";
    }
    return text;
}

CString BuildStoppedSummary(const CommandFields& fields, const RunStats& stats)
{
    return u"Project Name Change Stopped:\n" + fields.folderPath + u"\nNew Name = " +
           fields.newText + u"\nOld Name = " + fields.oldText + u"\n\n" +
           CString::FromNumber(stats.filesRewritten) + u" file(s) rewritten and " +
           CString::FromNumber(stats.namesChanged) +
           u" name(s) changed before the stop. Every file holds its old or its new content in "
           u"full, and folders not finished keep their names: run it again to finish.";
}

CString FailureLine(const RunFailure& failure)
{
    CString line = failure.relative;
    if (!failure.newName.IsEmpty())
    {
        line += u" -> " + failure.newName;
    }
    return line + u": " + failure.reason;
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

std::optional<CommandResult> CheckCommandFields(RenameCommandHost& host,
                                                const CommandFields& fields, CString& spelled)
{
    // Texts that make no sense are refused before anything is asked, with no word from here:
    // each host says why in its own words. The texts are taken as they are.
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
    if (fields.options.m_bKeepCase && fields.newText.GetLength() == fields.oldText.GetLength() &&
        MatchText(fields.newText, fields.oldText, MatchOptions{.ignoreCase = true}) == 0)
    {
        return Refuse(CommandOutcome::RefusedSilently, Refusal::CaseOnlyWithKeepCase);
    }

    // A name with a separator would move the entry out of its folder, and one the file system
    // refuses would leave the project renamed half way. Contents alone may take any text.
    if (fields.options.m_bRenameNames && HasBadNameCharacters(fields.newText))
    {
        host.ShowError(kBadNameCharactersMessage);
        return Refuse(CommandOutcome::Refused, Refusal::BadNameCharacters);
    }
    // The walk would skip such a folder silently, and the summary would claim a change.
    if (!CanEnterFolder(fields.folderPath, spelled))
    {
        host.ShowError(kCannotOpenFolderMessage + fields.folderPath);
        return Refuse(CommandOutcome::Refused, Refusal::UnusableFolder);
    }
    return std::nullopt;
}

CommandResult RunRenameCommand(RenameCommandHost& host, RunSettings settings,
                               RunReferences* references)
{
    const CommandFields fields = host.ReadFields();
    CString spelled;
    if (std::optional<CommandResult> refused = CheckCommandFields(host, fields, spelled))
    {
        return *refused;
    }
    // Told before the question: it is part of what the run will do.
    TakeProjectCodePage(settings, fields.folderPath, host.Observer());

    if (!settings.dryRun && host.Ask(BuildQuestion(fields), kQuestionCaption) != Answer::Yes)
    {
        return Refuse(CommandOutcome::NotConfirmed, Refusal::None);
    }

    settings.options = fields.options;

    CommandObserver observer(host.Observer(), fields.folderPath, spelled);
    CommandResult result = Walk(settings, fields, observer, references);
    if (settings.dryRun)
    {
        if (settings.newGuids && !result.stats.stopped)
        {
            result.guids = CountGuids(host.Observer(), fields.folderPath);
        }
        return result;
    }

    const CString entry = AddRecentEntry(host, fields.folderPath, observer.FinalName(), result);
    // New GUIDs for the tree as it stands now, under the folder's new name.
    CString guidLines;
    if (settings.newGuids && !result.stats.stopped)
    {
        guidLines = RenewGuids(host.Observer(), settings.journal,
                               PathExists(entry) ? entry : fields.folderPath, result.guids);
    }
    ShowSummaryUnlessStopped(host, fields, result, guidLines);
    return result;
}
