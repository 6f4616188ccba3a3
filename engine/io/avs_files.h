// Helpers shared by the AVS writers: opening a file and closing it with a check, each failed call
// ending the run through an exception that names the file and the call.
#pragma once

#include <cstdio>
#include <string>

// Puts every AVS file a resumed run wrote back as it was before the run: the bytes of each one it
// rewrote or appended to (held in memory from its first write on), and each one it made removed.
// A fresh run with an output takes back what it wrote past the output's last record: the files it
// made removed, its descriptions cut to their size before. A file that can not be put back is
// named on standard error.
void Put_back_resumed_avs();
// Once the restart file that goes with them is in place, the AVS files stay as they are.
void Keep_resumed_avs();
// A fresh run's record in the output keeps the AVS files written up to it.
void Keep_avs_of_record();

namespace avs_io {

// An AVS file open for writing: written anew, or appended to. Its stream writes straight to the
// file's descriptor, so each failed call is known: a failure throws std::runtime_error with one
// line, "file open <path> not succeeded: <reason>" (the open), "AVS file could not be read:
// <path>: <reason>" (a resumed run noting what was there, or the size an append starts at) or
// "AVS file not saved: <path>: <reason>" (a write or the close). A write that did not reach the
// file takes it back to its size before the append, or removes a file written anew, so that no
// AVS file is left cut short; a resumed run leaves a file that was there to Put_back_resumed_avs.
// A file that a resumed run found there and writes anew is written beside it and renamed over it
// at the close, so that it keeps its bytes until the new ones are whole (one of more than one name
// is written in place, which keeps its names together).
class Avs_file {
 public:
  enum Mode { kNew, kAppend };
  Avs_file(const char* path, Mode mode);
  ~Avs_file();
  Avs_file(const Avs_file&) = delete;
  Avs_file& operator=(const Avs_file&) = delete;

  std::FILE* stream() const { return stream_; }
  // Flushes and closes the file, with the checks above.
  void close();

  // What the stream's calls found: the descriptor, and the reason of the first that failed.
  struct Calls {
    int fd = -1;
    int error = 0;
  };

 private:
  const char* path_;
  long kept_ = -1;  // the size before an append; -1 for a file written anew
  Calls calls_;
  std::FILE* stream_ = nullptr;
  std::string scratch_;  // the new file written beside the one it replaces at the close, if any
};

// Writes "%s/%s%d<ext>" of dir, prefix, ts and ext into buf (128 bytes); a name that does not fit
// ends the run with status 1 rather than writing to a truncated path.
void step_file(char* buf, const char* dir, const char* prefix, int ts, const char* ext);

// The "time value" line that opens a snapshot block of a description file.
void time_value_line(std::FILE* f, int ts, double time);

}  // namespace avs_io
