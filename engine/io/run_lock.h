// The output and restart files of a run are its own for the whole run: a second run on the same
// files (a batch job submitted twice) is refused at its start, before it changes anything.
#pragma once

#include <string>

// Takes an exclusive lock on the file at path (as given on the command line) for the rest of the
// process: a lock file beside it, "<file>.lock", locked with a record lock (which network file
// systems carry as well) and removed when the process exits. When another process holds it, prints
// "<path> is in use by another run" and ends the process with status 1. A lock that can not be
// held (a lock file that can not be made or opened for writing, a file system without locks, a
// failed call) ends the process the same way with "<path> can not be locked: <file>: <reason>":
// a run never goes on unlocked. A file at the lock file's name that no run
// left there (one holding data, a link, no regular file) is the user's: the run is refused with
// "<path> can not be locked: <lock file> is there and is no lock file (<why>); move it away". The file
// itself, when it is there, is locked too, so that a hard link of it is refused as well; a save that
// puts a new file in its place locks the new file before the rename, so the name is never unlocked.
void Lock_run_file(const char* path);

// Locks the file at path (a file of Lock_run_file) again once a save has made it or put a new file
// in its place: a hard link made of it since is refused as well. The lock of the file it replaced
// is let go.
void Lock_saved_run_file(const char* path);

// The run holds all its locks and goes on: the lock files it took over from killed runs are removed
// at its exit too (a refused run leaves them as they were).
void Run_locks_taken();

// Ends the process as Lock_run_file does when another process holds the lock of the file at path,
// making and changing no file: for a run that writes nothing.
void Check_run_file_free(const char* path);

// The name of the lock file of the file at path: "<file>.lock" beside the file the run writes (at
// the end of its symbolic links).
std::string Run_lock_file(const char* path);

// Whether another process holds the lock of the file at path (always false once this process holds
// its own locks).
bool Run_file_in_use(const char* path);
// Prints "<path> is in use by another run" and ends the process with status 1.
[[noreturn]] void Refuse_in_use(const char* path);
