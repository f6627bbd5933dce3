// A folder in which no entry can be made, removed or renamed while the object lives: its write
// permission taken away, and for the superuser (whom permissions do not stop) the file system's
// immutable flag set as well. Under Wine the folder's Unix side is changed, by the Unix tools
// themselves (Wine keeps no read-only attribute on folders). Everything is given back when the
// object ends.
//
// Only folders inside a test's temporary folder (TempFolder) are changed. Where none of this is
// possible (Windows itself, a file system without the flag), Ready() is false.
#pragma once

#include <filesystem>

namespace testing_support
{

class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const std::filesystem::path& folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // True when a new entry can no longer be made in the folder.
    bool Ready() const { return m_ready; }

private:
    std::filesystem::path m_folder;
    unsigned m_mode = 0755; // the folder's permissions before (POSIX)
    bool m_changed = false;
    bool m_ready = false;
};

} // namespace testing_support
