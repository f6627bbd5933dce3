// Letting go of replaced files on POSIX systems. Letting go of a replaced file frees its blocks,
// which some file systems do slowly and while the caller waits (without a journal, or discarding
// freed blocks at once). A replaced file is therefore held open across its replacement and let
// go on a thread of its own, so that the walk goes on meanwhile. Whatever still waits is let go
// before the process ends.
#pragma once

#include <dirent.h>
#include <sys/types.h>

namespace os
{

// Takes over the descriptor of a replaced file and closes it on the release thread; at once when
// many already wait, or when there is no thread.
void ReleaseLater(int fd);

// open() and opendir(). Replaced files waiting to be let go hold descriptors: one that finds
// none free is tried once more after they are let go.
int OpenWithRoom(const char* path, int flags, mode_t mode = 0);
DIR* OpenFolderWithRoom(const char* path);

} // namespace os
