// How many threads a run's steps share.
#pragma once

#include "os/os.h"

// How many workers a run uses: `jobs`, or for 0 one per processor this process may use (none
// where it may use only one or two: a worker count of 1 means the walk does every step itself).
inline unsigned WorkerCount(unsigned jobs)
{
    if (jobs != 0)
    {
        return jobs;
    }
    // On one or two processors the walk, the listing ahead and the workers would take turns on
    // them, which costs more than it gains: the walk does the steps itself there.
    const unsigned processors = os::ProcessorCount();
    return processors <= 2 ? 1 : processors;
}
