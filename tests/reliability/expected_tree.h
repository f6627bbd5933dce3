// What a run must make of a tree, worked out from the plain reference rules: the walk (depth
// first, contents before the folder's own name, names beginning with a full stop skipped, only
// plain folders the user can write descended into, links never followed), the content step of
// every listed file, the name step, and the message for everything that cannot be done, as the
// quorvel command line prints it.
#pragma once

#include "tests/reference/reference.h"
#include "tests/reliability/tree_snapshot.h"

#include <map>
#include <string>
#include <vector>

namespace reliability
{

struct RunPlan
{
    std::u16string oldText;
    std::u16string newText;
    reference::Options options;
    bool renameNames = true;
    reference::LineEnds lineEnds = reference::LineEnds::Keep;
    // The ANSI code page given with --code-page: 28591 (Latin-1) or 65001 (UTF-8); 0 gives no
    // option, and the texts are then plain ASCII, the same in every code page.
    unsigned codePage = 0;
    bool privileged = false; // the run reads every file whatever its permissions (root)
    // A folder whose full path, with a terminator, is longer than this cannot be entered.
#if defined(_WIN32)
    size_t pathLimit = 260;
#else
    size_t pathLimit = 4096;
#endif
};

struct Expectation
{
    Tree tree;                         // the whole sandbox afterwards
    std::vector<std::string> messages; // every message, in walk order (the order may differ)
    std::vector<std::string> written;  // keys (after the run) of files written anew
    int contentFailures = 0;           // messages about files that could not be read or written
    std::map<std::string, std::string> finalKey; // each key before the run to its key after it
};

// `before` is a snapshot of the sandbox folder `sandbox`; the run is over its entry `top`.
// Files bigger than kKeptBytes must be given their expected bytes' hash in `bigFiles` (key
// before the run, then size and hash), or they are expected unchanged.
struct BigFile
{
    std::string key;
    uint64_t size;
    uint64_t hash;
};
Expectation Expect(const Tree& before, const fs::path& sandbox, const std::string& top,
                   const RunPlan& plan, const std::vector<BigFile>& bigFiles = {});

// The path the command line prints for a key of the sandbox.
std::string PrintedPath(const fs::path& sandbox, const std::string& key);

} // namespace reliability
