// One run of the program over a project, as both hosts make it: a request in, a result out.
// It composes the pieces a run is made of: the rename command (or the copy command), the
// journal that lets the run be taken back, and the check of the project's references before
// and after. The hosts only gather the request and show the result.
#pragma once

#include "engine/base/rename_options.h"
#include "engine/check/run_references.h"
#include "engine/command/rename_command.h"
#include "engine/copy/copy_command.h"
#include "strings/cstring.h"

#include <cstdint>
#include <optional>
#include <vector>

struct ProjectRunRequest
{
    RunSettings settings; // how the walk runs; its journal is the run's own, set here
    // Keep a journal of a real rename (never of a dry run or a copy), so that it can be taken
    // back.
    bool journal = true;
    // Check the project's references before and after the run.
    bool check = true;
    // Make a renamed copy instead of renaming in place.
    std::optional<CopyRequest> copy;
};

// What became of the run's journal.
struct JournalOutcome
{
    bool kept = false; // a journal recorded the run
    // The journal could not be started, and the host chose not to run without one: nothing ran.
    bool refused = false;
    CString error;     // why it could not be started
    CString folder;    // where a kept journal lies
    uint64_t size = 0; // its size in bytes, once finished
    long long changes = 0;
};

struct ProjectRunResult
{
    CommandResult command;          // the rename's outcome, counts and failures (a copy's included)
    std::optional<CopyResult> copy; // for a copy: the copy's own result
    JournalOutcome journal;
    // The check's findings, when the run was checked: a run that was stopped part way is
    // checked when it is run again, and a copy only once made (or fully simulated).
    std::optional<RunReferenceReport> references;
    // The folder the check's report names: the project as it is after the run.
    CString checkedFolder;
    // What the user should know of a rename that ran (run_warnings.h): in the future tense after
    // a dry run, in the past after a real one. None for a copy.
    std::vector<CString> warnings;
};

// The host's part of a run beyond the rename command's own questions.
class ProjectRunHost : public RenameCommandHost
{
public:
    // The journal cannot be kept (`error` says why): whether to run without one. A host that
    // refuses says so itself.
    virtual bool RunWithoutJournal(const CString& error) = 0;
};

// Runs the request once. `folderArgument` is the folder as the host was given it, for the check's
// report when the folder keeps its name.
ProjectRunResult RunProject(ProjectRunHost& host, const ProjectRunRequest& request,
                            const CString& folderArgument);
