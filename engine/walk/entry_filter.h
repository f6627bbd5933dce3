// What a walk leaves out of a folder's listing before it handles any entry: the command line's
// copy leaves out what it does not copy, so that a dry run walks what the copy would hold.
#pragma once

#include "os/os.h"
#include "strings/cstring.h"

#include <vector>

class EntryFilter
{
public:
    virtual ~EntryFilter() = default;

    // Takes out of the complete listing of `folder` (a full path) the entries to leave alone.
    virtual void Filter(const CString& folder, std::vector<os::FolderEntry>& entries) = 0;
};
