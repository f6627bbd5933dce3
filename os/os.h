// The file-system services the rename engine needs. One interface, grouped by what its functions
// act on: paths, files and folders (posix_paths.cpp, posix_files.cpp, posix_folders.cpp and their
// win32_ twins; the tree copy's in posix_tree.cpp and win32_tree.cpp, the journal's in
// journal_files_posix.cpp and journal_files_win32.cpp), then texts in code pages and the process.
// Bare names mean the entry of that name in the process's working folder. The copy of a tree
// (the command line's --copy-to) and the journal name entries by path, full or relative to the
// working folder, and never follow a link; what the journal makes holds copies of project files,
// so it is the user's alone.
//
// Every function reports failure through its result and never throws. Each may be called from
// several threads at once: none keeps state between calls, and those that take a name also take
// a full path, which threads other than the one that moves the working folder must use.
#pragma once

#include "os/os_error.h"
#include "strings/cstring.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace os
{

// --- Paths: the working folder, and entries by their names --------------------------------------

// The folder separator of paths on this platform: '\\' on Windows, '/' elsewhere.
char16_t Separator();

// How many characters, terminator included, a working-folder path may have: 260 on Windows,
// the system's path limit elsewhere.
int WorkingFolderLimit();

// The full path of the working folder. False when it cannot be queried or does not fit in
// WorkingFolderLimit().
bool GetWorkingFolder(CString& path);

// Enters a folder (full or relative path; ".." and "..\\" or "../" name the parent). False when
// the folder cannot be entered; entering a folder whose full path would not fit in
// WorkingFolderLimit() also fails and leaves the working folder where it was.
bool SetWorkingFolder(const CString& path, Error* error = nullptr);

// True when the system takes `path` (a full path) as it is: not longer than its limit for a
// path. A file in a folder that can be entered may still lie beyond it.
bool UsableFullPath(const CString& path);

// True when an entry matches the name in the working folder. On Windows the name is matched
// as a directory-search pattern; elsewhere it is taken literally. An empty name never matches.
bool EntryExists(const CString& name);

// What an entry is, as it stands.
enum class EntryType
{
    File,    // a regular file
    Folder,  // a folder (whatever its permissions or attributes), not a link
    Link,    // a symbolic link (on Windows also a junction)
    Special, // anything else: a FIFO, a device, a socket, a reparse point of another kind
};

// The type of the entry the path names. False when there is none or it cannot be looked at.
bool GetEntryType(const CString& path, EntryType& type);

// Whether two paths name the same entry, links followed: `same` tells. False when either cannot
// be looked at.
bool SameEntry(const CString& a, const CString& b, bool& same);

// Gives an entry a new name. Never replaces an existing entry of the new name.
bool RenameNoReplace(const CString& oldName, const CString& newName, Error* error = nullptr);

// --- Files --------------------------------------------------------------------------------------

// An open file. Closes itself when it goes out of scope; Close() reports whether everything
// written reached the file.
class File
{
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    bool IsOpen() const;
    // Reads up to `size` bytes: the count read, 0 at the end of the file, -1 on an error.
    long long Read(void* buffer, size_t size);
    // Writes all `size` bytes. False on any error, a full disk included (Error::DiskFull).
    bool Write(const void* buffer, size_t size, Error* error = nullptr);
    // Closes the file. False when the close (or a write it completes) failed.
    bool Close(Error* error = nullptr);

private:
    friend bool OpenForReading(const CString& name, File& file, bool listedAsRegular, Error* error);
    friend bool CreateTempFile(const CString& preferredName, File& file, CString& actualName,
                               Error* error);
    friend std::vector<bool> FlushFiles(const std::vector<File*>& files);
    friend bool CreatePrivateFile(const CString& path, File& file);
    friend bool OpenFolderForFlush(const CString& path, File& file);
#if defined(_WIN32)
    void* m_handle = reinterpret_cast<void*>(-1);
#else
    int m_fd = -1;
#endif
};

// Opens a regular file for reading. Links are not followed, and folders, FIFOs and devices are
// refused without blocking. `listedAsRegular` (FolderEntry::regularFile) spares the look before
// the open; anything but a regular file is still refused.
// `error`, when given, tells why it failed (so do the others that take one).
bool OpenForReading(const CString& name, File& file, bool listedAsRegular = false,
                    Error* error = nullptr);

// Right after a call above failed on this thread: whether it failed because the process (or the
// system) had no file handle left.
bool OutOfFileHandles();

// Creates a new file exclusively in the working folder: `preferredName` when no entry of that
// name exists, otherwise the first free variant of it. An existing entry is never opened.
bool CreateTempFile(const CString& preferredName, File& file, CString& actualName,
                    Error* error = nullptr);

// True when the user may write the file (it is not read-only for them).
bool CanWrite(const CString& name, Error* error = nullptr);

// Makes what was written to open files durable: result[i] tells whether files[i] reached the
// disk. Linux writes a group out with one flush of each file system it is on (syncfs), where
// flushing file by file would wait for the disk once per file; elsewhere, and for a file the
// group flush cannot vouch for, each file is flushed on its own.
std::vector<bool> FlushFiles(const std::vector<File*>& files);

// Whether a replacement's content is on disk already (FlushFiles) or ReplaceFileAtomically must
// flush it.
enum class Flushed
{
    No,
    Yes,
};

// Atomically puts the content of `replacement` in place of `target`, keeping the target's
// permissions and attributes (and on Windows its security). The replacement's content reaches
// the disk before the target's name points at it. On success `replacement` is gone.
bool ReplaceFileAtomically(const CString& target, const CString& replacement,
                           Flushed flushed = Flushed::No, Error* error = nullptr);

// Removes a file.
bool RemoveFile(const CString& name, Error* error = nullptr);

// Copies a regular file into a new file `target`, which must not exist: its bytes, permissions
// and times (on Windows its attributes too; alternate data streams are not copied). On Windows
// the copy is flushed to disk before it is closed; elsewhere FlushTree does that. A target that
// could not be made whole is removed.
bool CopyRegularFile(const CString& source, const CString& target, Error* error = nullptr);

// Makes `target` a link with the same target as the link `source` (on Windows of the same kind:
// a file or folder link, or a junction), with its times where the system allows.
bool CopyLink(const CString& source, const CString& target);

// Creates a new file only its owner may read and write (0600). An existing entry is never
// opened, a link never followed.
bool CreatePrivateFile(const CString& path, File& file);

// A second name for a regular file; a link is not followed and an existing entry not replaced.
// False when the system cannot (another file system, say).
bool LinkFile(const CString& existing, const CString& newName);

// The size of a regular file, not following a link.
bool FileSize(const CString& name, uint64_t& size);

// The room a regular file takes on its disk of its own: its blocks, or 0 while another name
// shares them. A link is not followed.
bool FileRoom(const CString& name, uint64_t& bytes);

// --- Folders ------------------------------------------------------------------------------------

enum class EntryKind
{
    Folder, // a plain folder to descend into
    Link,   // a symbolic link or other reparse point: never followed
    Other,  // everything else: regular files, folders with further attributes, FIFOs, devices
};

struct FolderEntry
{
    CString name;
    EntryKind kind = EntryKind::Other;
    // The listing itself showed a regular file (where the platform's listing tells), so opening
    // it needs no look first.
    bool regularFile = false;
    // A folder (not a link), whether it is one to descend into (kind Folder) or not (Other: a
    // folder the user cannot write, or with further attributes), so that a folder the walk
    // leaves alone can be reported.
    bool folder = false;
};

// Reads the complete listing of the working folder, without "." and "..", in the platform's
// order. False when the folder cannot be listed.
bool ListWorkingFolder(std::vector<FolderEntry>& entries, Error* error = nullptr);
// The same for the folder of a full path (the working folder for an empty one).
bool ListFolder(const CString& path, std::vector<FolderEntry>& entries, Error* error = nullptr);

struct TypedEntry
{
    CString name;
    EntryType type = EntryType::Special;
};

// The complete listing of a folder, without "." and "..", each entry with its type. False when
// the folder cannot be listed.
bool ListFolder(const CString& folder, std::vector<TypedEntry>& entries);

// Creates a new folder that only its owner may use for now. Fails when any entry of that name
// exists.
bool CreateFolder(const CString& path, Error* error = nullptr);

// A folder only its owner may enter (0700 on POSIX): made when missing; an existing one is taken
// only when it is a real folder (not a link) of the user's own, and its permissions are then
// narrowed to the owner's.
bool MakePrivateFolder(const CString& path);

// A folder opened so that FlushFiles makes the entries made in it durable. False where the
// platform needs no such handle (Windows file systems log their names in order).
bool OpenFolderForFlush(const CString& path, File& file);

// Gives the folder `target` the permissions and times (on Windows the attributes) of the folder
// `source`: for after its contents are in place, since later changes inside touch its times.
bool CopyFolderMetadata(const CString& source, const CString& target);

// Makes the folder's own entries durable: names made, changed or removed in it.
bool FlushFolder(const CString& path);

// Makes everything below the folder durable: the bytes of its files and the entries of its
// folders. (On Linux one flush of the file system; elsewhere entry by entry.)
bool FlushTree(const CString& path);

// Removes a folder and everything in it, read-only entries included. Links are removed as links,
// never followed, and nothing on another file system (a mount inside) is touched. For folders
// the program made itself. False when something could not be removed.
bool RemoveTree(const CString& path);

// Removes an empty folder.
bool RemoveFolder(const CString& path);

// --- Texts in code pages ------------------------------------------------------------------------

// The ANSI code page of files in no other encoding: the system's on Windows (GetACP), Latin-1
// (28591) elsewhere.
unsigned AnsiCodePage();

// The text in the bytes of a code page, through the system's converter (code_page_posix.cpp,
// code_page_win32.cpp). False when the system has no converter for the code page, or the code
// page cannot hold a character of the text (a lone surrogate included): nothing is ever replaced
// by a look-alike or a default character.
bool ToCodePage(const CString& text, unsigned codePage, std::string& bytes);

// The text that bytes in a code page hold, through the system's converter. A byte (or a
// sequence) that the code page does not define does not stop it: it becomes U+FFFD (on Windows,
// as the system's table has it). False when the system has no converter for the code page.
bool FromCodePage(std::string_view bytes, unsigned codePage, CString& text);

// --- The environment and the process ------------------------------------------------------------

// The value of an environment variable; false when it is not set or empty.
bool GetEnvironment(const char* name, CString& value);

// How many processors this process may run on (its affinity), at least 1.
unsigned ProcessorCount();

// The process's id, for names no other run takes at the same moment.
unsigned long ProcessId();

// Fills the buffer with random bytes from the system's generator. False when it fails.
bool RandomBytes(void* buffer, size_t size);

} // namespace os
