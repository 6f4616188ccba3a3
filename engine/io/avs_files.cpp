// Shared file handling of the AVS writers.
#include "engine/io/avs_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "engine/io/run_files.h"
#include "engine/parameters.h"

namespace {

// An AVS file as it was before the run wrote it: a resumed run's as before its first write (its
// bytes, or that there was none), a fresh run's as before the snapshot not yet in the output (the
// size a description appended to goes back to, or that the run made the file).
struct Noted_avs_file {
  bool existed = false;
  std::string real;   // where the file the name leads to lies (what a new file is made as)
  std::string bytes;
  long size = -1;     // a fresh run's description: its size before the snapshot
  // What a resumed run did to a file that was there, the way it goes back: nothing (untouched),
  // cut to its size (appended to), a new file renamed over it (replaced), or its bytes written
  // over it in place (written where it lies, a file of more than one name).
  enum Change { kUntouched, kAppended, kReplaced, kInPlace } change = kUntouched;
};
std::map<std::string, Noted_avs_file> noted_avs_files;

// Reads the whole file at path; false when it can not be read.
bool read_whole(const char* path, std::string& bytes) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return false;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return true;
}

// The one line of a failed call on an AVS file: "<what><path><how>: <reason>".
[[noreturn]] void fail(const char* what, const char* path, int error, const char* how = "") {
  throw std::runtime_error(std::string(what) + path + how + ": " + std::strerror(error));
}

// Before a resumed run first writes an AVS file, what was there is noted, so that a failure can
// put it back (Put_back_resumed_avs). A file that can not be looked at or read stops the run
// before anything is written to it: put back, it would be lost. A fresh run with an output notes
// what it writes of a snapshot until the output holds its record (Keep_avs_of_record): a failure
// before that takes the snapshot's files and entries back (all its files, before the first record).
void note_before_write(const char* path, avs_io::Avs_file::Mode mode) {
  if ((!RESUMED && SW_ZEL != 1) || noted_avs_files.count(path) != 0) return;
  Noted_avs_file noted;
  noted.real = Real_file(path);
  if (!RESUMED) {
    // A file written anew is the run's own; a description appended to goes back to its size.
    struct stat info {};
    noted.existed = mode == avs_io::Avs_file::kAppend && stat(path, &info) == 0;
    if (noted.existed) noted.size = static_cast<long>(info.st_size);
    noted_avs_files.emplace(path, std::move(noted));
    return;
  }
  struct stat info {};
  if (stat(path, &info) == 0) {
    noted.existed = true;
    if (!read_whole(path, noted.bytes)) fail("AVS file could not be read: ", path, errno);
  } else if (errno != ENOENT) {
    fail("AVS file could not be read: ", path, errno);
  }
  noted_avs_files.emplace(path, std::move(noted));
}

// The note of a file a resumed run found there before it, or null: its bytes go back whole.
Noted_avs_file* noted_there(const char* path) {
  const auto found = noted_avs_files.find(path);
  return found != noted_avs_files.end() && found->second.existed ? &found->second : nullptr;
}

// Marks what a resumed run does to a file it found there; a way that undoes more stays.
void note_change(Noted_avs_file* noted, Noted_avs_file::Change change) {
  if (noted != nullptr && change > noted->change) noted->change = change;
}

// Makes a new file beside real (in its folder, "<real>avstmp<N>~", the first N free), with the
// mode of real's file: the descriptor, or -1 with errno set. Its name goes into scratch.
int make_beside(const std::string& real, mode_t mode, std::string& scratch) {
  for (int n = 0;; ++n) {
    scratch = real + "avstmp" + std::to_string(n) + "~";
    const int fd = open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd >= 0 && fchmod(fd, mode & 07777) != 0) {
      const int error = errno;
      close(fd);
      unlink(scratch.c_str());
      errno = error;
      return -1;
    }
    return fd;
  }
}

// The stream's calls on the descriptor: a failed one keeps its reason for Avs_file::close.
ssize_t stream_write(void* cookie, const char* data, std::size_t size) {
  auto& calls = *static_cast<avs_io::Avs_file::Calls*>(cookie);
  // After a failed call nothing more reaches the file: no block lands past a gap.
  if (calls.error != 0) return -1;
  for (std::size_t put = 0; put < size;) {
    const ssize_t n = write(calls.fd, data + put, size - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (calls.error == 0) calls.error = n < 0 ? errno : EIO;
      return -1;
    }
    put += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

int stream_close(void* cookie) {
  auto& calls = *static_cast<avs_io::Avs_file::Calls*>(cookie);
  const int closed = ::close(calls.fd);
  calls.fd = -1;
  if (closed != 0 && calls.error == 0) calls.error = errno;
  return calls.error == 0 ? 0 : -1;
}

// Writes bytes over the file at path, synced: in place (its mode, links and other names kept), or
// beside it, renamed over the file real once whole (its mode copied), so that a write that fails
// leaves the file as it is.
bool write_back(const char* path, const std::string& real, const std::string& bytes, bool in_place) {
  std::string scratch;
  int fd = -1;
  if (in_place) {
    fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
  } else {
    struct stat info {};
    fd = stat(real.c_str(), &info) == 0 ? make_beside(real, info.st_mode, scratch) : -1;
  }
  bool done = fd >= 0;
  for (std::size_t put = 0; done && put < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + put, bytes.size() - put);
    if (n < 0 && errno == EINTR) continue;
    done = n > 0;
    put += n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  done = done && fsync(fd) == 0;
  const int error = errno;
  if (fd >= 0) done = close(fd) == 0 && done;
  if (!in_place && fd >= 0) {
    done = done && rename(scratch.c_str(), real.c_str()) == 0;
    const int failed = errno;
    if (!done) unlink(scratch.c_str());
    errno = failed;
  } else if (!done) {
    errno = error;
  }
  return done;
}

}  // namespace

void Put_back_resumed_avs() {
  for (const auto& [path, noted] : noted_avs_files) {
    // A file the run made goes (a link that led to no file stays, leading to none again).
    // A resumed run's file: untouched, it stays; appended to, what was there is the start of it.
    using Change = Noted_avs_file::Change;
    const bool done = !noted.existed                   ? std::remove(noted.real.c_str()) == 0 || errno == ENOENT
                      : noted.size >= 0                ? truncate(path.c_str(), noted.size) == 0
                      : noted.change == Change::kUntouched ? true
                      : noted.change == Change::kAppended
                          ? truncate(path.c_str(), static_cast<off_t>(noted.bytes.size())) == 0
                          : write_back(path.c_str(), noted.real, noted.bytes, noted.change == Change::kInPlace);
    if (!done) {
      std::fprintf(stderr, "the AVS file %s could not be put back as it was before the run: %s\n", path.c_str(),
                   std::strerror(errno));
    }
  }
  noted_avs_files.clear();
  std::fflush(stderr);
}

void Keep_resumed_avs() { noted_avs_files.clear(); }

void Keep_avs_of_record() {
  if (!RESUMED) noted_avs_files.clear();
}

namespace avs_io {

Avs_file::Avs_file(const char* path, Mode mode) : path_(path) {
  note_before_write(path, mode);
  Noted_avs_file* noted = noted_there(path);
  // A file a resumed run found there and writes anew is written beside it and renamed over it at
  // the close, so that a failed write leaves it whole. A file of more than one name is written in
  // place as before: a rename would part this name from the others, which would keep the old bytes.
  // So is one in a folder where no file can be made (the file itself writable, as the start checked).
  struct stat info {};
  if (mode == kNew && noted != nullptr && stat(path, &info) != 0) fail("AVS file could not be read: ", path, errno);
  if (mode == kNew && noted != nullptr && info.st_nlink == 1) {
    calls_.fd = make_beside(noted->real, info.st_mode, scratch_);
    if (calls_.fd < 0 && errno != EACCES && errno != EPERM) fail("file open ", path, errno, " not succeeded");
    if (calls_.fd < 0) scratch_.clear();
  }
  if (calls_.fd < 0) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == kAppend ? O_APPEND : O_TRUNC);
    calls_.fd = open(path, flags, 0666);
    if (calls_.fd < 0) fail("file open ", path, errno, " not succeeded");
    note_change(noted, mode == kAppend ? Noted_avs_file::kAppended : Noted_avs_file::kInPlace);
  }
  // Where the append starts, for a write that fails to be taken back.
  if (mode == kAppend) {
    if (fstat(calls_.fd, &info) != 0) {
      const int error = errno;
      ::close(calls_.fd);
      fail("AVS file could not be read: ", path, error);
    }
    kept_ = static_cast<long>(info.st_size);
  }
  // The stream writes at the descriptor's end (O_APPEND) or from its start; it never seeks.
  stream_ = fopencookie(&calls_, "w", cookie_io_functions_t{nullptr, stream_write, nullptr, stream_close});
  if (stream_ == nullptr) {
    const int error = errno;
    ::close(calls_.fd);
    if (!scratch_.empty()) unlink(scratch_.c_str());
    fail("file open ", path, error, " not succeeded");
  }
}

Avs_file::~Avs_file() {
  // Left open only on the way out of a failure, whose line is given already: what the stream
  // still holds is dropped, not written.
  if (stream_ == nullptr) return;
  calls_.error = ECANCELED;
  std::fclose(stream_);
  if (!scratch_.empty()) unlink(scratch_.c_str());
}

void Avs_file::close() {
  std::FILE* stream = stream_;
  stream_ = nullptr;
  bool failed = std::fclose(stream) != 0 || calls_.error != 0;
  if (!scratch_.empty()) {
    // The new file, whole, takes the old one's place (a symbolic link still leads to it).
    Noted_avs_file* noted = noted_there(path_);
    if (!failed && rename(scratch_.c_str(), noted->real.c_str()) != 0) {
      calls_.error = errno;
      failed = true;
    }
    if (failed) {
      unlink(scratch_.c_str());
    } else {
      note_change(noted, Noted_avs_file::kReplaced);
    }
  }
  if (!failed) return;
  const int error = calls_.error != 0 ? calls_.error : EIO;
  // A file a resumed run found there goes back whole (Put_back_resumed_avs).
  if (noted_there(path_) == nullptr) {
    if (kept_ >= 0) {
      // What the append added goes; what was there stays.
      [[maybe_unused]] const int ignored = truncate(path_, kept_);
    } else {
      // Through a symbolic link the file it leads to is emptied, and the link removed.
      if (truncate(path_, 0) == 0) std::remove(path_);
    }
  }
  fail("AVS file not saved: ", path_, error);
}

void step_file(char* buf, const char* dir, const char* prefix, int ts, const char* ext) {
  const int n = std::snprintf(buf, 128, "%s/%s%d%s", dir, prefix, ts, ext);
  if (n < 0 || n >= 128) {
    std::fprintf(stderr, "file name %s/%s%d%s is too long\n", dir, prefix, ts, ext);
    std::exit(1);
  }
}

void time_value_line(std::FILE* f, int ts, double time) {
  std::fprintf(f, "time value = \"step%dtime%g\"\n", ts, time);
}

}  // namespace avs_io
