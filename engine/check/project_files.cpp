#include "engine/check/project_files.h"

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
    char buffer[64 * 1024];
    for (;;)
    {
        const long long count = file.Read(buffer, sizeof buffer);
        if (count < 0)
        {
            return false;
        }
        if (count == 0)
        {
            return true;
        }
        bytes.append(buffer, static_cast<size_t>(count));
    }
}
