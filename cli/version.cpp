#include "cli/version.h"

#include "quorvel_commit.h"
#include "quorvel_version.h"

std::string CliVersionText()
{
    std::string text = "quorvel " QUORVEL_VERSION_TEXT "\n";
    const std::string commit = QUORVEL_COMMIT;
    if (commit.empty())
    {
        return text; // built from a folder that is no checkout and carries no COMMIT file
    }
    std::string note = QUORVEL_COMMIT_DATE;
    if (QUORVEL_COMMIT_MODIFIED)
    {
        note += note.empty() ? "" : ", ";
        note += "with changes not committed";
    }
    return text + "commit " + commit + (note.empty() ? "" : " (" + note + ")") + "\n";
}
