// The settings of one run of the rename engine.
#pragma once

#include <cstdint>

class ChangeLog;

// The flags of a run, each a 32-bit integer used as a boolean (nonzero means set).
struct RenameOptions
{
    int32_t m_bRenameNames = 1; // also give files and folders new names
    int32_t m_bIgnoreCase = 1;  // letter case is ignored when matching (A to Z only)
    // An occurrence counts only when no letter, digit or underscore touches it (see match.h).
    int32_t m_bWholeMatch = 0;
    // Case is ignored and each occurrence gets the new text in its own case style (match.h);
    // the command line's --keep-case and the window's File > Keep Each Occurrence's Case.
    int32_t m_bKeepCase = 0;
};

// How file contents are read and written.
enum class LineEnds
{
    Keep, // bytes as they are; a piece still ends after LF. Default on POSIX.
    Crlf, // Windows text mode: CR LF reads as LF, LF writes as CR LF. Default on Windows.
};

constexpr LineEnds DefaultLineEnds()
{
#if defined(_WIN32)
    return LineEnds::Crlf;
#else
    return LineEnds::Keep;
#endif
}

// The settings of one run.
struct RunSettings
{
    RenameOptions options;
    LineEnds lineEnds = DefaultLineEnds();
    // Change nothing: open nothing for writing, create no temporary file, rename nothing, but
    // report through the observer exactly what a real run would do.
    bool dryRun = false;
    // The ANSI code page of files in no other encoding (no UTF-16 or UTF-8 signature, not valid
    // UTF-8 throughout); 0 for the system's: GetACP on Windows, Latin-1 elsewhere.
    unsigned codePage = 0;
    // The top folder keeps its name: it stands for another (a copy's folder, before it takes
    // the copy's name).
    bool keepTopFolderName = false;
    // After the rename, every project defined in the tree gets a new GUID (the command line's
    // --new-guids).
    bool newGuids = false;
    // Where a real run records its changes so that it can be taken back; none when null.
    ChangeLog* journal = nullptr;
    // How many files' content steps run at once, on threads of their own: 0 for one per
    // processor; 1 for none (the walk does each itself).
    unsigned jobs = 0;
};
