// Internal to the copy: the mark that tells an unfinished copy for this program's, so that the
// next run may remove it (kUnfinishedCopyMark, kUnfinishedCopySignature in copy_command.h).
#pragma once

#include "strings/cstring.h"

namespace copy_detail
{

// The mark's path in the unfinished copy.
CString MarkPath(const CString& unfinished);

// Whether the folder is an unfinished copy this program made: it holds the mark, a file that
// begins with the signature. A run cut off before its mark was whole leaves the folder empty, or
// holding nothing but the beginning of a mark: removing that loses nothing, so it counts too.
bool IsMarkedCopy(const CString& path);

// Writes the mark into the new folder and makes it and the folder's entry durable, so that an
// interrupted run leaves nothing unmarked behind but what a rerun names. `parent` is the
// folder's; the mark names `folder`, the project's, and `destination`.
bool WriteMark(const CString& unfinished, const CString& parent, const CString& folder,
               const CString& destination);

} // namespace copy_detail
