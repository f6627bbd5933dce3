// The engine's construction and end, and its calls for a single file of the working folder.
// The walk itself is in folder_walk.cpp, the names in name_step.cpp, a file's content step in
// content_hand_off.cpp and the workers' part of it in worker_step.cpp.
#include "engine/walk/rename_engine.h"

#include "engine/base/messages.h"
#include "engine/paths/paths.h"

#include <vector>

namespace
{

// The working folder's full path, or an empty text when it cannot be queried.
CString WorkingFolder()
{
    CString folder;
    if (!os::GetWorkingFolder(folder))
    {
        folder.Empty();
    }
    return folder;
}

// The kind of an entry of the working folder, for callers that name a single file.
os::EntryKind KindInWorkingFolder(const CString& name)
{
    std::vector<os::FolderEntry> entries;
    if (os::ListWorkingFolder(entries))
    {
        for (const os::FolderEntry& entry : entries)
        {
            if (entry.name == name)
            {
                return entry.kind;
            }
        }
    }
    return os::EntryKind::Other;
}

} // namespace

void RenameEngine::RecordReferences(WalkListener* listener)
{
    m_references = listener;
    if (listener != nullptr)
    {
        listener->ReadIn(m_settings.codePage); // the check reads what the run reads, alike
    }
}

RenameEngine::RenameEngine(const RunSettings& settings, RenameObserver& observer)
    : m_settings(settings), m_observer(observer)
{
    m_replaced.bytes.reserve(4096);
    m_replaced.units.reserve(4096);
    m_newContent.limit = kMaxExaminedFileSize;
    if (!settings.dryRun)
    {
        m_pending.SetJournal(settings.journal);
    }
}

RenameEngine::~RenameEngine()
{
    m_pending.Make();
}

// The calls for a single file: nothing follows it in its folder, so whether the process is still
// there afterwards does not matter.
void RenameEngine::ProcessFile(CString fileName, CString oldText, CString newText)
{
    (void)ProcessEntry(WorkingFolder(), os::FolderEntry{fileName, KindInWorkingFolder(fileName)},
                       oldText, newText);
    EndOfCall();
}

void RenameEngine::ProcessContent(CString fileName, CString oldText, CString newText)
{
    if (KindInWorkingFolder(fileName) != os::EntryKind::Link)
    {
        (void)ContentStep(WorkingFolder(), fileName, false, oldText, newText);
    }
    EndOfCall();
}

void RenameEngine::RewriteFile(CString fileName, CString oldText, CString newText)
{
    (void)Rewrite(WorkingFolder(), fileName, false, Texts(oldText, newText));
    EndOfCall();
}

const ContentTexts& RenameEngine::Texts(const CString& oldText, const CString& newText)
{
    if (!m_texts || !m_texts->Holds(oldText, newText))
    {
        m_texts.emplace(oldText, newText, m_settings.codePage);
    }
    return *m_texts;
}

void RenameEngine::Fail(MessageKind kind, const CString& folder, const CString& fileName,
                        bool inFolder, const CString& reason)
{
    ++m_stats.failures;
    const CString name = MessageName(kind, fileName);
    const CString path = JoinPath(folder, name);
    const CString file = JoinPath(folder, fileName);
    m_observer.OnMessage(RunMessage{
        kind, path, MessageText(kind, inFolder ? name : path, inFolder ? fileName : file), file,
        reason});
}

void RenameEngine::EndOfCall()
{
    m_pending.Make();
}
