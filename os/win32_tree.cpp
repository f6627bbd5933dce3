// Copying a tree on Windows: listing with types, copying files and links (symbolic links and
// junctions, through their reparse data) with their metadata, removing a tree the program made,
// and making it durable.
#include "os/os.h"

#include "os/win32_internal.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace os
{

using namespace win32;

namespace
{

using Search = FindHandle;

// The reparse tags of the links a copy makes anew; other reparse points are not copied.
constexpr DWORD kTagSymbolicLink = 0xA000000C;
constexpr DWORD kTagJunction = 0xA0000003;
constexpr DWORD kGetReparsePoint = 0x000900A8; // FSCTL_GET_REPARSE_POINT
constexpr DWORD kSetReparsePoint = 0x000900A4; // FSCTL_SET_REPARSE_POINT
constexpr DWORD kSymbolicLinkIsRelative = 1;   // a flag of a symbolic link's reparse data
constexpr DWORD kLinkToFolder = 0x1;           // SYMBOLIC_LINK_FLAG_DIRECTORY
constexpr DWORD kLinkWithoutPrivilege = 0x2;   // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE

// The attributes a copy keeps.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The reparse bit is tested first because a link to a folder carries the directory bit too.
// Attributes 0x410 (directory and reparse point) with the junction tag give Link, not Folder, so
// callers that descend into folders stop at it. The tag counts only when the reparse bit is set.
EntryType TypeOf(DWORD attributes, DWORD reparseTag)
{
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    {
        return reparseTag == kTagSymbolicLink || reparseTag == kTagJunction ? EntryType::Link
                                                                            : EntryType::Special;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    {
        return EntryType::Folder;
    }
    if (attributes & FILE_ATTRIBUTE_DEVICE)
    {
        return EntryType::Special;
    }
    return EntryType::File;
}

// Adds a separator only where the folder lacks one: "C:\" and "a" give "C:\a", "C:\x" and "a" give
// "C:\x\a". The test for an empty folder keeps the index from becoming -1.
CString Joined(const CString& folder, const CString& name)
{
    if (!folder.IsEmpty() &&
        (folder[folder.GetLength() - 1] == u'\\' || folder[folder.GetLength() - 1] == u'/'))
    {
        return folder + name;
    }
    return folder + u'\\' + name;
}

bool SetAttributes(const CString& path, DWORD attributes)
{
    // Bits outside the mask, such as the directory bit, are dropped. A folder with no kept
    // attribute (0x10) masks to 0, and FILE_ATTRIBUTE_NORMAL is passed in its place.
    attributes &= kKeptAttributes;
    return ::SetFileAttributesW(W(path), attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL) != 0;
}

// Opens an entry itself (a link, not what it points to; a folder too) for its metadata.
HANDLE OpenEntry(const CString& path, DWORD access)
{
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. The caller owns the raw
    // handle and must close it; the callers here wrap it in a Handle at once.
    return ::CreateFileW(W(path), access, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Works on a link itself as well as on a folder, since OpenEntry does not follow links.
bool SetTimes(const CString& path, const BY_HANDLE_FILE_INFORMATION& info)
{
    Handle entry(OpenEntry(path, FILE_WRITE_ATTRIBUTES));
    return entry.IsOpen() && ::SetFileTime(entry.Get(), &info.ftCreationTime,
                                           &info.ftLastAccessTime, &info.ftLastWriteTime) != 0;
}

bool EntryInformation(const CString& path, BY_HANDLE_FILE_INFORMATION& info)
{
    Handle entry(OpenEntry(path, FILE_READ_ATTRIBUTES));
    return entry.IsOpen() && ::GetFileInformationByHandle(entry.Get(), &info) != 0;
}

// The reparse data of a link, as the system keeps it: a header (tag, length of what follows,
// two reserved bytes), then for both kinds the offsets and lengths in bytes of the substitute
// name and the print name, then for a symbolic link a word of flags, then the names.
struct LinkData
{
    // The whole block from the header on, cut to the length the system returned; MakeJunction
    // hands it back unchanged.
    std::vector<unsigned char> bytes;
    DWORD tag = 0;

    // Copies the word out, so the offset needs no alignment. It does not check the range:
    // ReadLinkData must have succeeded first, which guarantees the 16 bytes that hold the header
    // and the four name fields.
    WORD Word(size_t offset) const
    {
        WORD value = 0;
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }
    // 8 bytes of header and 8 of name fields make 16; a symbolic link's 4 bytes of flags make it
    // 20.
    size_t NamesStart() const { return tag == kTagSymbolicLink ? 20 : 16; }
    // `field` is the byte position of an offset and length pair: 8 for the substitute name, 12 for
    // the print name. In a symbolic link, offset 0 and length 8 select bytes 20 to 27, which are
    // four characters.
    bool Name(size_t field, std::wstring& name) const
    {
        const size_t offset = NamesStart() + Word(field);
        const size_t length = Word(field + 2);
        // The offset and length come from the data, so they are checked against its real size
        // before the copy. Lengths are in bytes, and an odd one would split a UTF-16 unit.
        if (offset + length > bytes.size() || length % 2 != 0)
        {
            return false;
        }
        name.assign(length / 2, L'\0');
        std::memcpy(name.data(), bytes.data() + offset, length);
        return true;
    }
    // Only for a symbolic link: in a junction the names already begin at byte 16.
    DWORD Flags() const
    {
        DWORD flags = 0;
        std::memcpy(&flags, bytes.data() + 16, sizeof flags);
        return flags;
    }
};

bool ReadLinkData(const CString& path, LinkData& data)
{
    Handle link(OpenEntry(path, FILE_READ_ATTRIBUTES | FILE_READ_EA));
    if (!link.IsOpen())
    {
        return false;
    }
    // 16 KB is the most reparse data Windows keeps for an entry, so one call is enough.
    data.bytes.assign(16 * 1024, 0);
    DWORD returned = 0;
    if (!::DeviceIoControl(link.Get(), kGetReparsePoint, nullptr, 0, data.bytes.data(),
                           static_cast<DWORD>(data.bytes.size()), &returned, nullptr) ||
        returned < 8)
    {
        return false;
    }
    // Without the cut, the range check in Name would accept the zero bytes left over from the
    // buffer.
    data.bytes.resize(returned);
    std::memcpy(&data.tag, data.bytes.data(), sizeof data.tag);
    // These minimum sizes are what let Word and Flags read without checks of their own. Any other
    // tag is refused here.
    return (data.tag == kTagSymbolicLink && returned >= 20) ||
           (data.tag == kTagJunction && returned >= 16);
}

// What a symbolic link points to, as CreateSymbolicLinkW takes it.
bool SymbolicLinkTarget(const LinkData& data, std::wstring& target)
{
    std::wstring substitute;
    std::wstring print;
    if (!data.Name(8, substitute) || !data.Name(12, print))
    {
        return false;
    }
    // A relative target is kept as it stands, so the copy resolves it from its own place, not from
    // the source's.
    if (data.Flags() & kSymbolicLinkIsRelative)
    {
        target = substitute;
        return !target.empty();
    }
    target = print;
    if (target.empty())
    {
        // Without a print name, the substitute name is the path in the object namespace.
        target = substitute.rfind(L"\\??\\", 0) == 0 ? substitute.substr(4) : substitute;
    }
    return !target.empty();
}

bool IsReparsePoint(const CString& path)
{
    const DWORD attributes = ::GetFileAttributesW(W(path));
    return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// `folder` must match the kind of the source link, because Windows records in the link whether it
// leads to a folder or to a file.
bool MakeSymbolicLink(const CString& target, const std::wstring& linkTarget, bool folder)
{
    const DWORD kind = folder ? kLinkToFolder : 0;
    // Systems that do not know the unprivileged flag reject the call, so a second try goes without
    // it.
    if (!::CreateSymbolicLinkW(W(target), linkTarget.c_str(), kind | kLinkWithoutPrivilege) &&
        !::CreateSymbolicLinkW(W(target), linkTarget.c_str(), kind))
    {
        return false;
    }
    // A system that only claims to make links leaves nothing behind.
    return IsReparsePoint(target);
}

// A junction is an empty folder with reparse data set on it. CreateDirectoryW fails if the target
// exists, so the clean-up below removes only a folder made here.
bool MakeJunction(const CString& target, const LinkData& data)
{
    if (!::CreateDirectoryW(W(target), nullptr))
    {
        return false;
    }
    bool made = false;
    {
        // The inner block closes the handle before the check and the possible removal, as an open
        // handle would hold up the folder's removal.
        Handle junction(OpenEntry(target, GENERIC_WRITE));
        DWORD returned = 0;
        made = junction.IsOpen() && ::DeviceIoControl(junction.Get(), kSetReparsePoint,
                                                      const_cast<unsigned char*>(data.bytes.data()),
                                                      static_cast<DWORD>(data.bytes.size()),
                                                      nullptr, 0, &returned, nullptr);
    }
    if (!made || !IsReparsePoint(target))
    {
        ::RemoveDirectoryW(W(target));
        return false;
    }
    return true;
}

// Removes depth first and carries on past a failure, so as much as possible goes; the result is
// true only if everything went.
bool RemoveEntry(const CString& path)
{
    const DWORD attributes = ::GetFileAttributesW(W(path));
    if (attributes == kNoAttributes)
    {
        // An entry that is already gone counts as removed.
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    // Windows refuses to delete a read-only entry, so that attribute is cleared first.
    if (attributes & FILE_ATTRIBUTE_READONLY)
    {
        ::SetFileAttributesW(W(path), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        return ::DeleteFileW(W(path)) != 0;
    }
    // A folder link or a mount is removed itself, never entered.
    bool removed = true;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    {
        // The names are gathered and the search closed before anything is deleted, so the listing
        // does not run over a changing folder and no search handle keeps the folder in use.
        std::vector<CString> names;
        WIN32_FIND_DATAW data{};
        {
            Search search(Joined(path, u"*"), data);
            if (!search.IsOpen())
            {
                return false;
            }
            do
            {
                const std::wstring_view name(data.cFileName);
                if (name != L"." && name != L"..")
                {
                    names.emplace_back(data.cFileName);
                }
            } while (::FindNextFileW(search.Get(), &data));
            // FindNextFileW returns zero both at the end and on failure; only the error code tells
            // them apart. After a broken listing nothing in this folder is deleted.
            if (::GetLastError() != ERROR_NO_MORE_FILES)
            {
                return false;
            }
        }
        for (const CString& name : names)
        {
            // The call stands before `&& removed` so that it still runs after an earlier entry has
            // failed.
            removed = RemoveEntry(Joined(path, name)) && removed;
        }
    }
    return ::RemoveDirectoryW(W(path)) != 0 && removed;
}

// Flushes a folder's entries where the file system allows it (NTFS journals them in order in
// any case).
void FlushFolderEntries(const CString& path)
{
    // FlushFileBuffers needs a handle with write access. A folder that cannot be opened so is
    // passed over without an error.
    Handle folder(::CreateFileW(W(path), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (folder.IsOpen())
    {
        ::FlushFileBuffers(folder.Get());
    }
}

// Subfolders are flushed before the folder that holds them. Links have the type Link, so they are
// not entered. If the listing fails, the folder itself is still flushed.
void FlushFolders(const CString& path)
{
    std::vector<TypedEntry> entries;
    if (ListFolder(path, entries))
    {
        for (const TypedEntry& entry : entries)
        {
            if (entry.type == EntryType::Folder)
            {
                FlushFolders(Joined(path, entry.name));
            }
        }
    }
    FlushFolderEntries(path);
}

} // namespace

bool GetEntryType(const CString& path, EntryType& type)
{
    if (path.IsEmpty())
    {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(W(path));
    if (attributes == kNoAttributes)
    {
        return false;
    }
    DWORD tag = 0;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    {
        // The attributes do not tell the kind of reparse point; the search data holds its tag in
        // dwReserved0. If the search fails, the tag stays 0 and the entry is reported as Special.
        WIN32_FIND_DATAW data{};
        Search search(path, data);
        if (search.IsOpen())
        {
            tag = data.dwReserved0;
        }
    }
    type = TypeOf(attributes, tag);
    return true;
}

// On failure `entries` is empty, never a partial list. The order is the file system's own, not
// sorted.
bool ListFolder(const CString& folder, std::vector<TypedEntry>& entries)
{
    entries.clear();
    WIN32_FIND_DATAW data{};
    Search search(Joined(folder, u"*"), data);
    if (!search.IsOpen())
    {
        return false;
    }
    do
    {
        const std::wstring_view name(data.cFileName);
        if (name != L"." && name != L"..")
        {
            entries.push_back(TypedEntry{CString(data.cFileName),
                                         TypeOf(data.dwFileAttributes, data.dwReserved0)});
        }
    } while (::FindNextFileW(search.Get(), &data));
    if (::GetLastError() != ERROR_NO_MORE_FILES)
    {
        entries.clear();
        return false;
    }
    return true;
}

// Makes the last folder of the path only; a missing parent or an existing entry is a failure.
bool CreateFolder(const CString& path, Error* error)
{
    if (path.IsEmpty())
    {
        return Fail(error, Error::NotFound);
    }
    return ::CreateDirectoryW(W(path), nullptr) != 0 || FailWithSystemError(error);
}

// Copies the bytes, then flushes, sets the times, closes and sets the attributes. An existing
// target is left untouched, and a copy that fails midway is deleted.
bool CopyRegularFile(const CString& source, const CString& target, Error* error)
{
    // A link is opened as itself, so the attribute check below can refuse it instead of copying
    // what it points to.
    Handle from(::CreateFileW(W(source), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!from.IsOpen())
    {
        // A folder cannot be opened as a file: the system says access denied.
        const Error opened = LastSystemError();
        // This call may replace the last system error, which is why the open's error was saved
        // first.
        const DWORD attributes = ::GetFileAttributesW(W(source));
        const bool folder = attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        return Fail(error, folder ? Error::NotAFile : opened);
    }
    if (!::GetFileInformationByHandle(from.Get(), &info))
    {
        return FailWithSystemError(error);
    }
    if (::GetFileType(from.Get()) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    {
        return Fail(error, Error::NotAFile);
    }
    // CREATE_NEW ensures that the file deleted on failure is one made here. Sharing is 0, so no
    // one else can open it while it is being filled.
    Handle to(::CreateFileW(W(target), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    if (!to.IsOpen())
    {
        return FailWithSystemError(error);
    }
    // The first failure's reason, told before the clean-up below sets errors of its own.
    Error failure = Error::Other;
    bool copied = true;
    std::vector<char> buffer(256 * 1024);
    for (;;)
    {
        DWORD read = 0;
        if (!::ReadFile(from.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read,
                        nullptr))
        {
            copied = FailWithSystemError(&failure);
            break;
        }
        // A successful read of 0 bytes is the end of the file: 600 KB arrive as 256, 256 and 88
        // KB, then 0. An empty source ends here on the first pass.
        if (read == 0)
        {
            break;
        }
        DWORD written = 0;
        if (!::WriteFile(to.Get(), buffer.data(), read, &written, nullptr))
        {
            copied = FailWithSystemError(&failure);
            break;
        }
        // A short write sets no system error, so `failure` keeps Error::Other.
        if (written != read)
        {
            copied = false;
            break;
        }
    }
    // The bytes reach the disk before the copy is counted as made; the times go last, after
    // every write.
    if (copied && !(::FlushFileBuffers(to.Get()) &&
                    ::SetFileTime(to.Get(), &info.ftCreationTime, &info.ftLastAccessTime,
                                  &info.ftLastWriteTime)))
    {
        copied = FailWithSystemError(&failure);
    }
    // Close stands first in the condition so that it runs even after a failure: the handle shares
    // nothing, and the file could not be deleted while it was open. An earlier failure's reason is
    // not overwritten.
    if (!to.Close() && copied)
    {
        copied = FailWithSystemError(&failure);
    }
    if (copied && !SetAttributes(target, info.dwFileAttributes))
    {
        copied = FailWithSystemError(&failure);
    }
    // The attributes are reset before the deletion because the copy may already be read-only.
    if (!copied)
    {
        Tell(error, failure);
        ::SetFileAttributesW(W(target), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(W(target));
    }
    return copied;
}

// Makes the link anew without touching what it points to. Everything is read from the source
// before the target is created, so a failed read leaves nothing behind.
bool CopyLink(const CString& source, const CString& target)
{
    const DWORD attributes = ::GetFileAttributesW(W(source));
    LinkData data;
    BY_HANDLE_FILE_INFORMATION info{};
    if (attributes == kNoAttributes || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !ReadLinkData(source, data) || !EntryInformation(source, info))
    {
        return false;
    }
    bool made = false;
    if (data.tag == kTagSymbolicLink)
    {
        std::wstring linkTarget;
        made = SymbolicLinkTarget(data, linkTarget) &&
               MakeSymbolicLink(target, linkTarget, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    }
    else
    {
        made = MakeJunction(target, data);
    }
    // A link whose times could not be set still counts as copied.
    if (made)
    {
        SetTimes(target, info); // where the system allows
    }
    return made;
}

// Call it once the target folder is filled: adding entries to a folder changes its last write
// time. Links are refused, as their metadata is CopyLink's concern.
bool CopyFolderMetadata(const CString& source, const CString& target)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!EntryInformation(source, info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    {
        return false;
    }
    return SetTimes(target, info) && SetAttributes(target, info.dwFileAttributes);
}

// Accepts only a real folder at the top, though RemoveEntry would also take a file or a link.
// Links inside the tree are removed without touching what they lead to.
bool RemoveTree(const CString& path)
{
    const DWORD attributes = ::GetFileAttributesW(W(path));
    if (path.IsEmpty() || attributes == kNoAttributes || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    {
        return false;
    }
    return RemoveEntry(path);
}

bool FlushTree(const CString& path)
{
    // The bytes of copied files were flushed as each was made, and those of rewritten files
    // before they took their places; the folders are left.
    const DWORD attributes = ::GetFileAttributesW(W(path));
    if (attributes == kNoAttributes || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        return false;
    }
    // The flushes are best effort: the result says that the path is a folder, not that each flush
    // succeeded.
    FlushFolders(path);
    return true;
}

// Flushes this one folder's entries, without the subfolders that FlushTree visits.
bool FlushFolder(const CString& path)
{
    const DWORD attributes = ::GetFileAttributesW(W(path));
    if (attributes == kNoAttributes || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        return false;
    }
    FlushFolderEntries(path);
    return true;
}

// Follows links, so a link and the file it leads to count as the same entry. `same` is set only
// when the function returns true; if either path is empty or cannot be opened, it is left as it
// was.
bool SameEntry(const CString& a, const CString& b, bool& same)
{
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    for (auto [path, info] : {std::pair{&a, &first}, std::pair{&b, &second}})
    {
        // Access 0 is enough to read the metadata and asks for no right to the contents.
        Handle entry(::CreateFileW(W(*path), 0, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (path->IsEmpty() || !entry.IsOpen() || !::GetFileInformationByHandle(entry.Get(), info))
        {
            return false;
        }
    }
    // The file index, held in two 32-bit halves, identifies an entry only within its volume, so
    // the volume's serial number must match as well.
    same = first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
    return true;
}

} // namespace os
