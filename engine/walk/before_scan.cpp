/*
 * Reads a file in blocks into the caller's string, up to a size limit.
 */
#include "engine/walk/before_scan.h"

#include "os/os.h"

WholeRead ReadWholeFile(const CString& fileName, bool listedAsRegular, size_t limit,
                        std::string& bytes)
{
    bytes.clear();
    os::File file;
    if (!os::OpenForReading(fileName, file, listedAsRegular))
    {
        return WholeRead::NotOpened;
    }
    char buffer[64 * 1024];
    for (long long count; (count = file.Read(buffer, sizeof buffer)) != 0;)
    {
        // Checked before appending, so the string never exceeds the limit; after a failure it
        // keeps the blocks read so far.
        if (count < 0 || bytes.size() + static_cast<size_t>(count) > limit)
        {
            return WholeRead::Failed;
        }
        bytes.append(buffer, static_cast<size_t>(count));
    }
    return file.Close() ? WholeRead::Read : WholeRead::Failed;
}
