// Ctrl+C (and, on POSIX, SIGTERM and SIGHUP) during a run: the first asks the walk to stop at
// the next entry, so that every rewritten file is put in place and no temporary file is left;
// a second one ends the program at once, as without this.
#pragma once

// Whether an interrupt came. The first call starts watching for one, so the program keeps its
// usual Ctrl+C until the walk begins (while it asks its question, say).
bool InterruptRequested();
// Starts watching now: for a run that asks no question, whose first steps (the journal, the
// project's code page) come before the walk's first look.
void WatchForInterrupt();
