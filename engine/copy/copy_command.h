// The copy command (the command line's --copy-to): a new folder DEST becomes a renamed copy of
// the project's folder, which stays exactly as it is. The copy is the tree the rename command
// would make of the folder in place, DEST standing for the folder itself.
//
// How it is made: the folder's contents are copied (copy_exclusions.h says what stays out) into
// a folder beside DEST, named for it (UnfinishedCopyPath) and marked as this program's by a file
// inside; the rename engine then runs on that folder, its own name left out; then the new GUIDs
// when asked for. Only when all of that went through and is on disk does the folder take a
// second name beside DEST that says it is whole (WholeCopyPath); then the mark goes, the folder
// takes the project folder's permissions and times, and DEST's name by a rename that never
// replaces. A copy that fails or is interrupted is removed (or named, when it cannot be), and
// nothing is ever made under DEST's name but a whole copy.
//
// A cut-off run is finished by the next: a marked folder under the unfinished copy's name is
// removed and the copy made again (an unmarked entry of that name is left alone and named); a
// folder under the whole copy's name is given what its last steps give and DEST's name.
#pragma once

#include "engine/command/rename_command.h"
#include "engine/copy/tree_copy.h"
#include "strings/cstring.h"

// Beside DEST while the copy is made: DEST's name and this.
inline constexpr const char16_t* kUnfinishedCopySuffix = u".quorvel-copy";
// Beside DEST once the copy is whole and on disk, until it takes DEST's name: DEST's name and this.
inline constexpr const char16_t* kWholeCopySuffix = u".quorvel-whole-copy";
// In it, while it is unfinished: the mark that tells it is this program's.
inline constexpr const char16_t* kUnfinishedCopyMark = u".quorvel-unfinished-copy";
// The mark's first line.
inline constexpr const char* kUnfinishedCopySignature =
    "quorvel: an unfinished copy; the next run that makes it removes it";

// Refusals, each followed by the path it names; nothing has been made.
inline constexpr const char16_t* kCopyNeedsNameMessage = u"The copy's folder needs a name\n";
inline constexpr const char16_t* kCopyParentMissingMessage =
    u"Can't open the folder to make the copy in\n";
inline constexpr const char16_t* kCopyExistsMessage = u"The copy's folder exists already\n";
inline constexpr const char16_t* kCopyInsideMessage =
    u"The copy's folder would lie inside the project's folder\n";
inline constexpr const char16_t* kCopyInTheWayMessage =
    u"An entry that this program did not mark as its unfinished copy stands where the copy is "
    u"made; nothing was changed. It may be a copy whose last step was cut off: look at it, then "
    u"move or remove it\n";
inline constexpr const char16_t* kCopyCannotRemoveMessage =
    u"Can't remove the unfinished copy an earlier run left; remove it by hand\n";
inline constexpr const char16_t* kCopyCannotMakeMessage = u"Can't make the copy's folder\n";
// A step after the copy and the rename that failed: the copy is not made.
inline constexpr const char16_t* kCopyCannotFinishMessage = u"Can't finish the copy\n";
// The last steps of a whole copy an earlier run left failed: it stays where it is.
inline constexpr const char16_t* kCopyCannotFinishEarlierMessage =
    u"Can't finish the whole copy an earlier run left; it stays as it is\n";
// After the summary of a copy that an earlier run made whole and this one named.
inline constexpr const char16_t* kWholeCopyFinishedMessage =
    u"An earlier run made this copy and was cut off before its last steps, now done (the copy "
    u"was not checked again); it stood at\n";
// A dry run where such a copy stands.
inline constexpr const char16_t* kWholeCopyWouldFinishMessage =
    u"An earlier run made the copy whole and was cut off before its last steps: they are all "
    u"that a run would do, to the copy at\n";

class RunReferences;

struct CopyRequest
{
    CString destination;  // DEST: a full path, or one relative to the working folder
    bool copyAll = false; // copy what is otherwise left out too
    // The reference check of the copy against the project (none by default): handed what the
    // rename walk over the copy reads and does; Finish it once the copy is made.
    RunReferences* references = nullptr;
};

struct CopyResult
{
    CommandResult command; // the outcome and refusal, the rename's counts and the GUIDs'
    CopyStats copy;
    bool made = false;  // the copy took DEST's name
    CString copyPath;   // DEST as a full path, as the system spells it (empty when refused)
    CString leftBehind; // an unfinished copy that could not be removed (empty: none)
    // The copy made DEST is the whole one an earlier run was cut off with, not one made now:
    // nothing was walked, so nothing was checked.
    bool finishedEarlier = false;
};

// The unfinished copy's path for a destination: DEST's name and kUnfinishedCopySuffix beside it.
CString UnfinishedCopyPath(const CString& destination);
// The whole copy's path for a destination, in the moments before it takes DEST's name.
CString WholeCopyPath(const CString& destination);

CString BuildCopyQuestion(const CommandFields& fields, const CString& destination);
CString BuildCopySummary(const CommandFields& fields, const CString& destination);

// Runs the copy once: the rename command's checks, then DEST's (it must not exist, its parent
// must, it must not lie inside the folder), the question (unless a dry run), the copy. A dry run
// makes nothing and reports what the copy would hold, under DEST's paths. The working folder and
// the folder stack are the same afterwards.
CopyResult RunCopyCommand(RenameCommandHost& host, RunSettings settings,
                          const CopyRequest& request);
