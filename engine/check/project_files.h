// What the reference check needs of the file system: the entries of a folder and the bytes of a
// file, by full path. An interface, so that a caller that has read the files already (the walk of
// a run) can hand them over; SystemProjectFiles reads them through os/.
#pragma once

#include "os/os.h"
#include "strings/cstring.h"

#include <string>
#include <vector>

class ProjectFiles
{
public:
    virtual ~ProjectFiles() = default;

    // The complete listing of the folder, without "." and "..". False when it cannot be listed.
    virtual bool ListFolder(const CString& path, std::vector<os::FolderEntry>& entries) = 0;
    // The whole content of a regular file. False when it cannot be read.
    virtual bool ReadFile(const CString& path, std::string& bytes) = 0;
};

// The files as the system has them. Listing a folder enters it, as the walk does; the working
// folder the object found is entered again when it ends.
class SystemProjectFiles : public ProjectFiles
{
public:
    SystemProjectFiles();
    ~SystemProjectFiles() override;
    SystemProjectFiles(const SystemProjectFiles&) = delete;
    SystemProjectFiles& operator=(const SystemProjectFiles&) = delete;

    bool ListFolder(const CString& path, std::vector<os::FolderEntry>& entries) override;
    bool ReadFile(const CString& path, std::string& bytes) override;

private:
    CString m_workingFolder;
    bool m_haveWorkingFolder = false;
};
