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

// Whether a resumed run noted the file at path as there before it: its bytes go back whole.
bool noted_as_there(const char* path) {
  const auto found = noted_avs_files.find(path);
  return found != noted_avs_files.end() && found->second.existed;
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

// Writes bytes over the file at path in place (its mode, links and other names kept), synced.
bool write_back(const char* path, const std::string& bytes) {
  const int fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool done = fd >= 0;
  for (std::size_t put = 0; done && put < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + put, bytes.size() - put);
    if (n < 0 && errno == EINTR) continue;
    done = n > 0;
    put += n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  done = done && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  return done;
}

}  // namespace

void Put_back_resumed_avs() {
  for (const auto& [path, noted] : noted_avs_files) {
    // A file the run made goes (a link that led to no file stays, leading to none again).
    const bool done = !noted.existed  ? std::remove(noted.real.c_str()) == 0 || errno == ENOENT
                      : noted.size >= 0 ? truncate(path.c_str(), noted.size) == 0
                                        : write_back(path.c_str(), noted.bytes);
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
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == kAppend ? O_APPEND : O_TRUNC);
  calls_.fd = open(path, flags, 0666);
  if (calls_.fd < 0) fail("file open ", path, errno, " not succeeded");
  // Where the append starts, for a write that fails to be taken back.
  struct stat info {};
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
    fail("file open ", path, error, " not succeeded");
  }
}

Avs_file::~Avs_file() {
  // Left open only on the way out of a failure, whose line is given already: what the stream
  // still holds is dropped, not written.
  if (stream_ == nullptr) return;
  calls_.error = ECANCELED;
  std::fclose(stream_);
}

void Avs_file::close() {
  std::FILE* stream = stream_;
  stream_ = nullptr;
  const bool failed = std::fclose(stream) != 0 || calls_.error != 0;
  if (!failed) return;
  const int error = calls_.error != 0 ? calls_.error : EIO;
  // A file a resumed run found there goes back whole (Put_back_resumed_avs).
  if (!noted_as_there(path_)) {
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
