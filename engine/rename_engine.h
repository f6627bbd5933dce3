// The run of one rename over a folder tree: the folder walk, the per-file step and the content
// step, reading their options from the settings the caller fills.
#pragma once

#include "engine/rename_observer.h"
#include "engine/rename_options.h"
#include "framework/cstring.h"

struct RunSettings
{
    RenameOptions options;
    LineEnds lineEnds = DefaultLineEnds();
    // Change nothing: open nothing for writing, create no temporary file, rename nothing, but
    // report through the observer exactly what a real run would do.
    bool dryRun = false;
};

struct RunStats
{
    long long filesSeen = 0;      // files handed to ProcessFile
    long long filesRewritten = 0; // files whose content was (or would be) replaced
    long long namesChanged = 0;   // files and folders that got (or would get) a new name
    long long failures = 0;       // files that could not be read or written (a message was shown)
};

class RenameEngine
{
public:
    RenameEngine(const RunSettings& settings, RenameObserver& observer);

    // Walks the folder depth first and post-order: contents, then the folder's own name.
    void WalkFolder(CString folderPath, CString oldText, CString newText);
    // The per-file step for an entry of the working folder: content, then name.
    void ProcessFile(CString fileName, CString oldText, CString newText);
    // The content step: extension filter, containment check, rewrite.
    void ProcessContent(CString fileName, CString oldText, CString newText);
    // Rewrites a file of the working folder piece by piece through a temporary file.
    void RewriteFile(CString fileName, CString oldText, CString newText);

    const RunStats& Stats() const { return m_stats; }

private:
    struct Impl;
    const RunSettings m_settings;
    RenameObserver& m_observer;
    RunStats m_stats;
};
