/*
 * Writes the mark into a new copy's folder and recognises it again in a later run. WriteMark puts
 * the signature first and the paths after it, and IsMarkedCopy compares no more than the
 * signature's length, so the paths play no part in recognition. A yes from IsMarkedCopy lets the
 * folder be removed, so a listing, opening or reading that fails counts as no.
 */
#include "engine/copy/copy_mark.h"

#include "engine/copy/copy_command.h"
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"
#include "os/os.h"

#include <string>
#include <string_view>
#include <vector>

namespace copy_detail
{

CString MarkPath(const CString& unfinished)
{
    return JoinPath(unfinished, kUnfinishedCopyMark);
}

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
    // A read may return fewer bytes than asked for, so it goes on until the signature's length is
    // reached or the file ends.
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
    // Drops the unread zero bytes, which would keep a short mark from matching as a beginning.
    read.resize(have);
    // A cut-off mark, even an empty one, counts only as the folder's sole entry; beside other
    // entries the full signature is needed.
    return read == signature || (entries.size() == 1 && signature.starts_with(read));
}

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
    // A mark created under another name is a failure, since IsMarkedCopy looks only under this
    // one.
    const bool written = name == kUnfinishedCopyMark && mark.Write(text.data(), text.size()) &&
                         os::FlushFiles(files)[0];
    // Close comes first so that it runs even after a failed write. The folder is flushed for the
    // mark's entry, the parent for the folder's own.
    return mark.Close() && written && os::FlushFolder(unfinished) && os::FlushFolder(parent);
}

} // namespace copy_detail
