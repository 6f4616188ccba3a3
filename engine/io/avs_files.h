// Helpers shared by the AVS writers: opening a file or ending the run, and closing it with a check.
#pragma once

#include <cstdio>

// Puts every AVS file a resumed run wrote back as it was before the run: the bytes of each one it
// rewrote or appended to (held in memory from its first write on), and each one it made removed.
// A file that can not be put back is named on standard error.
void Put_back_resumed_avs();
// Once the restart file that goes with them is in place, the AVS files stay as they are.
void Keep_resumed_avs();

namespace avs_io {

// Opens path in the given mode (in a resumed run, noting first what was there for
// Put_back_resumed_avs); a file that cannot be opened ends the run with
// "file open <path> not succeeded: <reason>" and status 1.
std::FILE* open_or_exit(const char* path, const char* mode);

// The size of the file at path, where an append starts; -1 when there is none.
long size_before_append(const char* path);

// Closes the file. A write that did not reach it ends the run: the file is taken back to its
// size before the append (kept, at least that size) or, written anew (kept -1), removed, so that
// no AVS file is left cut short; then std::runtime_error says "AVS file not saved: <path>:
// <reason>".
void close_checked(std::FILE* f, const char* path, long kept = -1);

// Writes "%s/%s%d<ext>" of dir, prefix, ts and ext into buf (128 bytes); a name that does not fit
// ends the run with status 1 rather than writing to a truncated path.
void step_file(char* buf, const char* dir, const char* prefix, int ts, const char* ext);

// The "time value" line that opens a snapshot block of a description file.
void time_value_line(std::FILE* f, int ts, double time);

}  // namespace avs_io
