#include "engine/copy/copy_command.h"

#include "engine/check/run_references.h"
#include "engine/copy/copy_exclusions.h"
#include "engine/guids/guid_renewal.h"
#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"
#include "engine/text/project_code_page.h"
#include "os/os.h"

#include <string>
#include <vector>

namespace
{

// The rename's and the GUIDs' notifications about the folder the engine works on, passed on as
// paths under another folder: the copy's destination.
class MovedPaths : public RenameObserver
{
public:
    MovedPaths(RenameObserver& inner, const CString& from, const CString& to)
        : m_inner(inner), m_from(from), m_to(to)
    {
    }

    CString Map(const CString& path) const
    {
        if (path == m_from)
        {
            return m_to;
        }
        if (path.GetLength() > m_from.GetLength() && path.View().starts_with(m_from.View()) &&
            IsSeparator(path[m_from.GetLength()]))
        {
            return m_to + path.Mid(m_from.GetLength());
        }
        return path;
    }

    void ShowMessage(const CString& text) override { m_inner.ShowMessage(text); }
    void OnMessage(const RunMessage& message) override
    {
        // The text is its heading and a name: bare, or a full path.
        const int lineBreak = message.text.Find(u'\n');
        const CString text =
            lineBreak < 0 ? message.text
                          : message.text.Left(lineBreak + 1) + Map(message.text.Mid(lineBreak + 1));
        m_inner.OnMessage(
            RunMessage{message.kind, Map(message.path), text, Map(message.file), message.reason});
    }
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

// The folder a path lies in; a root's is the root itself.
CString FolderOf(const CString& path)
{
    const CString stripped = StripTrailingSeparators(path);
    const int separator = LastSeparator(stripped);
    if (separator < 0)
    {
        return u".";
    }
    CString parent = stripped.Left(separator);
    // "/" on POSIX, "C:\" on Windows.
    if (parent.IsEmpty() || parent[parent.GetLength() - 1] == u':')
    {
        parent = stripped.Left(separator + 1);
    }
    return parent;
}

// Whether the folder `inner` lies inside `outer` or is it: some folder on the way up from it, as
// the system goes up (".." until it stays where it is), is the same entry as `outer`.
bool LiesInside(const CString& inner, const CString& outer)
{
    WorkingFolderScope scope;
    CString here;
    if (!scope.Enter(inner) || !os::GetWorkingFolder(here))
    {
        return false;
    }
    for (;;)
    {
        bool same = false;
        if (os::SameEntry(here, outer, same) && same)
        {
            return true;
        }
        CString up;
        if (!scope.Enter(u"..") || !os::GetWorkingFolder(up) || up == here)
        {
            return false;
        }
        here = up;
    }
}

// The full path of a folder as the system spells it once entered; empty when it cannot be.
CString EnteredPath(const CString& path)
{
    WorkingFolderScope scope;
    CString full;
    if (!scope.Saved() || !scope.Enter(path) || !os::GetWorkingFolder(full))
    {
        full.Empty();
    }
    return full;
}

CString MarkPath(const CString& unfinished)
{
    return JoinPath(unfinished, kUnfinishedCopyMark);
}

// Whether the folder is an unfinished copy this program made: it holds the mark, a file that
// begins with the signature. A run cut off before its mark was whole leaves the folder empty, or
// holding nothing but the beginning of a mark: removing that loses nothing, so it counts too.
bool IsMarkedCopy(const CString& path)
{
    os::EntryType type;
    std::vector<os::TypedEntry> entries;
    if (!os::GetEntryType(path, type) || type != os::EntryType::Folder ||
        !os::ListFolder(path, entries))
    {
        return false;
    }
    if (entries.empty())
    {
        return true;
    }
    os::File mark;
    if (!os::GetEntryType(MarkPath(path), type) || type != os::EntryType::File ||
        !os::OpenForReading(MarkPath(path), mark))
    {
        return false;
    }
    const std::string_view signature(kUnfinishedCopySignature);
    std::string read(signature.size(), '\0');
    size_t have = 0;
    while (have < read.size())
    {
        const long long count = mark.Read(read.data() + have, read.size() - have);
        if (count < 0)
        {
            return false;
        }
        if (count == 0)
        {
            break;
        }
        have += static_cast<size_t>(count);
    }
    read.resize(have);
    return read == signature || (entries.size() == 1 && signature.starts_with(read));
}

// Writes the mark into the new folder and makes it and the folder's entry durable, so that an
// interrupted run leaves nothing unmarked behind but what a rerun names.
bool WriteMark(const CString& unfinished, const CString& parent, const CString& folder,
               const CString& destination)
{
    WorkingFolderScope scope;
    os::File mark;
    CString name;
    if (!scope.Enter(unfinished) || !os::CreateTempFile(kUnfinishedCopyMark, mark, name))
    {
        return false;
    }
    const std::string text = std::string(kUnfinishedCopySignature) +
                             "\nsource: " + folder.ToUtf8() +
                             "\ndestination: " + destination.ToUtf8() + "\n";
    std::vector<os::File*> files{&mark};
    const bool written = name == kUnfinishedCopyMark && mark.Write(text.data(), text.size()) &&
                         os::FlushFiles(files)[0];
    return mark.Close() && written && os::FlushFolder(unfinished) && os::FlushFolder(parent);
}

bool AnyRenameFailure(const RunStats& stats)
{
    return stats.failures > 0 || stats.renameFailures > 0 || stats.foldersSkipped > 0;
}

class CopyRun
{
public:
    CopyRun(RenameCommandHost& host, const RunSettings& settings, const CopyRequest& request,
            const CommandFields& fields)
        : m_host(host), m_observer(host.Observer()), m_settings(settings), m_request(request),
          m_fields(fields)
    {
        m_result.command.outcome = CommandOutcome::Ran;
    }

    // Checks the destination; false when it is refused (m_result says how).
    bool CheckDestination();
    bool Confirmed();
    void DryRun();
    void MakeCopy();

    CopyResult& Result() { return m_result; }

private:
    bool Refuse(const CString& message);
    // Removes the unfinished copy after a failure; names it when that fails.
    void Abandon();
    // The last steps, from the whole copy beside DEST: the mark goes, the folder takes the
    // project folder's permissions and times, then DEST's name. False (told) when one fails.
    bool Finish(const CString& guidLines);
    RunSettings RenameSettings(bool dryRun) const;

    RenameCommandHost& m_host;
    RenameObserver& m_observer;
    const RunSettings m_settings;
    const CopyRequest& m_request;
    const CommandFields& m_fields;
    CopyResult m_result;

    CString m_folder;            // the project's folder, as the system spells it
    CString m_parent;            // the destination's folder, likewise
    CString m_destination;       // the destination's full path
    CString m_unfinished;        // the folder the copy is made in
    CString m_whole;             // its name once it is whole
    bool m_earlierCopy = false;  // an unfinished copy an earlier run left stands there
    bool m_earlierWhole = false; // a whole copy an earlier run left stands there
    CString m_abandoned;         // what Abandon removes: the copy under its name of the moment
};

bool CopyRun::Refuse(const CString& message)
{
    m_host.ShowError(message);
    m_result.command.outcome = CommandOutcome::Refused;
    m_result.command.refusal = Refusal::CopyDestination;
    return false;
}

bool CopyRun::CheckDestination()
{
    m_folder = EnteredPath(m_fields.folderPath);
    if (m_folder.IsEmpty())
    {
        return Refuse(kCannotOpenFolderMessage + m_fields.folderPath);
    }
    const CString destination = StripTrailingSeparators(m_request.destination);
    const CString name = LastComponent(destination);
    if (!IsPlainName(name))
    {
        return Refuse(kCopyNeedsNameMessage + m_request.destination);
    }
    const CString parent = FolderOf(destination);
    m_parent = EnteredPath(parent);
    if (m_parent.IsEmpty())
    {
        return Refuse(kCopyParentMissingMessage + parent);
    }
    m_destination = JoinPath(m_parent, name);
    os::EntryType type;
    if (os::GetEntryType(m_destination, type))
    {
        return Refuse(kCopyExistsMessage + m_destination);
    }
    // Folders compare as the entries they are, so that letter case, links and other spellings
    // of one folder cannot hide it.
    if (LiesInside(m_parent, m_folder))
    {
        return Refuse(kCopyInsideMessage + m_destination);
    }
    m_unfinished = UnfinishedCopyPath(m_destination);
    m_whole = WholeCopyPath(m_destination);
    m_abandoned = m_unfinished;
    // Only a whole copy on disk ever takes this name: what it lacks is its last steps.
    m_earlierWhole = os::GetEntryType(m_whole, type) && type == os::EntryType::Folder &&
                     !LiesInside(m_folder, m_whole);
    if (os::GetEntryType(m_whole, type) && !m_earlierWhole)
    {
        return Refuse(kCopyInTheWayMessage + m_whole);
    }
    if (os::GetEntryType(m_unfinished, type))
    {
        // Removed only when it is certainly this program's copy, and never when the project's
        // folder lies in it.
        m_earlierCopy = IsMarkedCopy(m_unfinished) && !LiesInside(m_folder, m_unfinished);
        if (!m_earlierCopy)
        {
            return Refuse(kCopyInTheWayMessage + m_unfinished);
        }
    }
    m_result.copyPath = m_destination;
    return true;
}

bool CopyRun::Confirmed()
{
    if (m_host.Ask(BuildCopyQuestion(m_fields, m_destination), kQuestionCaption) == Answer::Yes)
    {
        return true;
    }
    m_result.command.outcome = CommandOutcome::NotConfirmed;
    return false;
}

RunSettings CopyRun::RenameSettings(bool dryRun) const
{
    RunSettings settings = m_settings;
    settings.options = m_fields.options;
    settings.dryRun = dryRun;
    settings.keepTopFolderName = true; // the folder stands for the project's
    return settings;
}

void CopyRun::DryRun()
{
    m_observer.OnCopyBegins(m_folder, m_destination);
    if (m_earlierWhole)
    {
        m_result.finishedEarlier = true;
        m_host.ShowInformation(kWholeCopyWouldFinishMessage + m_whole);
        return;
    }
    if (m_earlierCopy)
    {
        m_observer.OnUnfinishedCopyRemoved(m_unfinished);
    }
    // The walks see what the copy would hold, and tell it under the copy's paths.
    MovedPaths moved(m_observer, m_folder, m_destination);
    CopyExclusions reported(m_observer, true);
    CopyExclusions quiet(m_observer, false);
    RenameEngine engine(RenameSettings(true), moved);
    if (m_request.references != nullptr)
    {
        m_request.references->MoveRoots(m_folder, m_folder, m_destination);
        engine.RecordReferences(m_request.references);
    }
    if (!m_request.copyAll)
    {
        engine.SetEntryFilter(&reported);
    }
    {
        const WorkingFolderScope scope;
        engine.WalkFolder(m_folder, m_fields.oldText, m_fields.newText);
    }
    m_result.command.stats = engine.Stats();
    if (m_settings.newGuids && !m_result.command.stats.stopped)
    {
        GuidRenewal guids(true, moved);
        if (!m_request.copyAll)
        {
            guids.SetEntryFilter(&quiet);
        }
        guids.Run(m_folder);
        m_result.command.guids = guids.Stats();
    }
}

void CopyRun::Abandon()
{
    if (!os::RemoveTree(m_abandoned))
    {
        m_result.leftBehind = m_abandoned;
    }
}

bool CopyRun::Finish(const CString& guidLines)
{
    m_abandoned = m_whole;
    // The mark is there but when an earlier run was cut off right after it went.
    os::EntryType type;
    const bool unmarked = os::RemoveFile(MarkPath(m_whole)) ||
                          (m_result.finishedEarlier && !os::GetEntryType(MarkPath(m_whole), type));
    const bool finished = unmarked && os::CopyFolderMetadata(m_folder, m_whole) &&
                          os::RenameNoReplace(m_whole, m_destination);
    if (!finished && m_result.finishedEarlier)
    {
        // Not this run's to remove: it may be all the copy there is.
        return Refuse(kCopyCannotFinishEarlierMessage + m_whole);
    }
    if (!finished)
    {
        ++m_result.copy.failures;
        m_observer.ShowMessage(kCopyCannotFinishMessage + m_destination);
        Abandon();
        return false;
    }
    // The copy's own entries and its new name are durable too; should a flush fail, the copy
    // is whole all the same.
    os::FlushFolder(m_destination);
    os::FlushFolder(m_parent);
    m_result.made = true;
    m_host.ShowInformation(BuildCopySummary(m_fields, m_destination) + guidLines);
    return true;
}

void CopyRun::MakeCopy()
{
    m_observer.OnCopyBegins(m_folder, m_destination);
    if (m_earlierWhole)
    {
        // An earlier run made the copy and was cut off in its last steps: they are all that is
        // left to do. (An unfinished copy beside it is of a run before that.)
        if (m_earlierCopy && os::RemoveTree(m_unfinished))
        {
            m_observer.OnUnfinishedCopyRemoved(m_unfinished);
        }
        m_result.finishedEarlier = true;
        (void)Finish(u"\n" + CString(kWholeCopyFinishedMessage) + m_whole);
        return;
    }
    if (m_earlierCopy)
    {
        if (!os::RemoveTree(m_unfinished))
        {
            Refuse(kCopyCannotRemoveMessage + m_unfinished);
            return;
        }
        m_observer.OnUnfinishedCopyRemoved(m_unfinished);
    }
    os::Error error = os::Error::Other;
    if (!os::CreateFolder(m_unfinished, &error))
    {
        Refuse(kCopyCannotMakeMessage + m_unfinished + u"\n(" + os::ErrorText(error) + u")");
        return;
    }
    if (!WriteMark(m_unfinished, m_parent, m_folder, m_destination))
    {
        Abandon();
        Refuse(kCopyCannotMakeMessage + m_unfinished);
        return;
    }

    TreeCopy copy(m_observer, m_request.copyAll);
    const bool copied = copy.CopyContents(m_folder, m_unfinished);
    m_result.copy = copy.Stats();
    if (!copied)
    {
        Abandon();
        return;
    }

    MovedPaths moved(m_observer, m_unfinished, m_destination);
    RenameEngine engine(RenameSettings(false), moved);
    if (m_request.references != nullptr)
    {
        m_request.references->MoveRoots(m_unfinished, m_folder, m_destination);
        engine.RecordReferences(m_request.references);
    }
    {
        const WorkingFolderScope scope;
        engine.WalkFolder(m_unfinished, m_fields.oldText, m_fields.newText);
    }
    RunStats& stats = m_result.command.stats;
    stats = engine.Stats();
    // The copy is the whole rename or nothing: a name that could not change, a file that could
    // not be rewritten leave it unmade.
    if (stats.stopped || AnyRenameFailure(stats))
    {
        Abandon();
        return;
    }

    CString guidLines;
    if (m_settings.newGuids)
    {
        GuidRenewal guids(false, moved);
        guids.Run(m_unfinished);
        m_result.command.guids = guids.Stats();
        if (guids.Stats().failures > 0 || guids.Stats().stopped)
        {
            Abandon();
            return;
        }
        guidLines = GuidSummaryLines(guids.Changes());
    }

    // Everything reaches the disk, then the copy takes the name that says it is whole, and that
    // name too is on disk before the mark goes: at every moment, a crash or a power cut (whose
    // journals keep the order of changes to entries) leaves a folder a rerun tells for its own.
    m_abandoned = m_whole;
    if (!os::FlushTree(m_unfinished) || !os::RenameNoReplace(m_unfinished, m_whole) ||
        !os::FlushFolder(m_parent))
    {
        if (!PathExists(m_whole))
        {
            m_abandoned = m_unfinished;
        }
        ++m_result.copy.failures;
        m_observer.ShowMessage(kCopyCannotFinishMessage + m_destination);
        Abandon();
        return;
    }
    (void)Finish(guidLines);
}

} // namespace

CString UnfinishedCopyPath(const CString& destination)
{
    return StripTrailingSeparators(destination) + kUnfinishedCopySuffix;
}

CString WholeCopyPath(const CString& destination)
{
    return StripTrailingSeparators(destination) + kWholeCopySuffix;
}

CString BuildCopyQuestion(const CommandFields& fields, const CString& destination)
{
    return u"Do you Confirm to Copy\nthe Project: '" + fields.oldText + u"'\nin Directory: " +
           fields.folderPath + u"\nto the New Directory: " + destination +
           u"\nwith the New Name: '" + fields.newText + u"' ?";
}

CString BuildCopySummary(const CommandFields& fields, const CString& destination)
{
    return u"Project Copied:\n" + fields.folderPath + u"\nto " + destination + u"\nNew Name = " +
           fields.newText + u"\nOld Name = " + fields.oldText;
}

CopyResult RunCopyCommand(RenameCommandHost& host, RunSettings settings, const CopyRequest& request)
{
    const CommandFields fields = host.ReadFields();
    CopyResult refused;
    CString spelled;
    if (std::optional<CommandResult> refusal = CheckCommandFields(host, fields, spelled))
    {
        refused.command = *refusal;
        return refused;
    }
    TakeProjectCodePage(settings, fields.folderPath, host.Observer());
    CopyRun run(host, settings, request, fields);
    if (!run.CheckDestination() || (!settings.dryRun && !run.Confirmed()))
    {
        return run.Result();
    }
    if (settings.dryRun)
    {
        run.DryRun();
    }
    else
    {
        run.MakeCopy();
    }
    return run.Result();
}
