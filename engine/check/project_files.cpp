/*
 * Gives the check its folders and files through os/. A folder is entered before it is listed, so
 * each ListFolder moves the working folder, and only the destructor puts back the one noted at
 * construction.
 */
#include "engine/check/project_files.h"

#include "engine/base/file_pieces.h"

SystemProjectFiles::SystemProjectFiles()
{
    m_haveWorkingFolder = os::GetWorkingFolder(m_workingFolder);
}

SystemProjectFiles::~SystemProjectFiles()
{
    if (m_haveWorkingFolder)
    {
        os::SetWorkingFolder(m_workingFolder);
    }
}

bool SystemProjectFiles::ListFolder(const CString& path, std::vector<os::FolderEntry>& entries)
{
    entries.clear();
    // On failure the result is false, and `entries` was already emptied of an earlier listing.
    return os::SetWorkingFolder(path) && os::ListWorkingFolder(entries);
}

bool SystemProjectFiles::ReadFile(const CString& path, std::string& bytes)
{
    bytes.clear();
    os::File file;
    if (!os::OpenForReading(path, file))
    {
        return false;
    }
    return ReadPieces(file, [&](std::string_view piece) {
        bytes += piece;
        return true;
    });
}
