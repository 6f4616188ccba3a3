// The output and restart files of a run are its own for the whole run: a second run on the same
// files (a batch job submitted twice) is refused at its start, before it changes anything.
#pragma once

#include <string>

// The lock file of the file at path: "<file>.lock" beside the file the name resolves to. No file
// of a run may have this name (the run removes its lock file at its exit).
std::string Run_lock_path(const char* path);

// Takes an exclusive lock on the file at path (as given on the command line) for the rest of the
// process: a lock file beside it, "<file>.lock", locked with a record lock (which network file
// systems carry as well) and removed when the process exits. When another process holds it, prints
// "<path> is in use by another run" and ends the process with status 1. A file system without
// locks is told on the standard error stream and the run goes on; a lock file that can not be made
// is left to the checks of the files the run writes. The file itself, when it is there, is locked too,
// so that a hard link of it is refused as well.
void Lock_run_file(const char* path);
