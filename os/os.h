// The file-system services the rename engine needs. One interface; posix.cpp and win32.cpp
// implement it. Bare names mean the entry of that name in the process's working folder.
//
// Every function reports failure through its result and never throws.
#pragma once

#include "strings/cstring.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace os
{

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
bool SetWorkingFolder(const CString& path);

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
bool ListWorkingFolder(std::vector<FolderEntry>& entries);

// True when an entry matches the name in the working folder. On Windows the name is matched
// as a directory-search pattern; elsewhere it is taken literally. An empty name never matches.
bool EntryExists(const CString& name);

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
    // Writes all `size` bytes. False on any error, a full disk included.
    bool Write(const void* buffer, size_t size);
    // Closes the file. False when the close (or a write it completes) failed.
    bool Close();

private:
    friend bool OpenForReading(const CString& name, File& file, bool listedAsRegular);
    friend bool CreateTempFile(const CString& preferredName, File& file, CString& actualName);
    friend std::vector<bool> FlushFiles(const std::vector<File*>& files);
#if defined(_WIN32)
    void* m_handle = reinterpret_cast<void*>(-1);
#else
    int m_fd = -1;
#endif
};

// Opens a regular file for reading. Links are not followed, and folders, FIFOs and devices are
// refused without blocking. `listedAsRegular` (FolderEntry::regularFile) spares the look before
// the open; anything but a regular file is still refused.
bool OpenForReading(const CString& name, File& file, bool listedAsRegular = false);

// Creates a new file exclusively in the working folder: `preferredName` when no entry of that
// name exists, otherwise the first free variant of it. An existing entry is never opened.
bool CreateTempFile(const CString& preferredName, File& file, CString& actualName);

// True when the user may write the file (it is not read-only for them).
bool CanWrite(const CString& name);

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
                           Flushed flushed = Flushed::No);

// Removes a file.
bool RemoveFile(const CString& name);

// Gives an entry a new name. Never replaces an existing entry of the new name.
bool RenameNoReplace(const CString& oldName, const CString& newName);

// The ANSI code page of files in no other encoding: the system's on Windows (GetACP), Latin-1
// (28591) elsewhere.
unsigned AnsiCodePage();

// The text in the bytes of a code page, through the system's converter (code_page_posix.cpp,
// code_page_win32.cpp). False when the system has no converter for the code page, or the code
// page cannot hold a character of the text (a lone surrogate included): nothing is ever replaced
// by a look-alike or a default character.
bool ToCodePage(const CString& text, unsigned codePage, std::string& bytes);

} // namespace os
