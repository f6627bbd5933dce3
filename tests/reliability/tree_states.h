// Where every entry of a project stands after an interrupted or failed run: found once, under
// its old or its new name (each folder on its path too), holding exactly its old or its new
// bytes, with its permissions; and in order: once a name on an entry's path is new, everything
// after it is finished (contents before names, a folder after all it holds).
#pragma once

#include "tests/reliability/expected_tree.h"
#include "tests/reliability/tree_snapshot.h"

#include <set>
#include <string>
#include <vector>

namespace reliability
{

// The names along a key: "Alpha/src1/a.cpp" gives Alpha, src1, a.cpp.
std::vector<std::string> Names(const std::string& key);

struct EntryState
{
    std::string where;           // its key in the tree that was left
    bool contentDone = true;     // a file with its new bytes (or bytes that never change)
    bool nameDone = true;        // its own name is the new one (or never changes)
    bool changedContent = false; // a file whose bytes were to change and did
};

struct States
{
    std::map<std::string, EntryState> entries; // by key before the run
    std::vector<std::string> temporary;        // temporary files left (keys in the tree left)
    // Files under both their old and their new name as one file (the same inode): a rename by
    // hard link cut off between its two steps. Nothing is lost; a rerun finishes it.
    std::vector<std::string> halfRenamed;
    std::vector<std::string> problems;   // anything lost, doubled or changed wrongly
    std::vector<std::string> outOfOrder; // a name new before what it covers is finished
    int filesOld = 0;
    int filesNew = 0;
    uint64_t bytes = 0;
};

// A temporary file of a rewrite: uText.tmp and its numbered variants (and on Windows the backup
// and rename reservations uText*.bak, uText*.ren).
bool IsTemporaryName(const std::string& key);

// Accounts for every entry of `before` in `left`, given what an undisturbed run makes of it.
States Account(const Tree& before, const Expectation& finished, const Tree& left);

// Where a temporary file of the tree that was left stands once the run is finished: in the same
// folder, which may have its new name by then.
std::string FinishedKey(const States& states, const Expectation& finished,
                        const std::string& temporary);

// Problems, one a line (the first few), for a failure message.
std::string Describe(const std::vector<std::string>& problems);

} // namespace reliability
