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

// An AVS file as it was before a resumed run first wrote it: its bytes, or that there was none.
struct Noted_avs_file {
  bool existed = false;
  std::string real;   // where the file the name leads to lies (what a new file is made as)
  std::string bytes;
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

// Before a resumed run first writes an AVS file, what was there is noted, so that a divergence can
// put it back (Put_back_resumed_avs).
void note_before_write(const char* path) {
  if (!RESUMED || noted_avs_files.count(path) != 0) return;
  Noted_avs_file noted;
  noted.real = Real_file(path);
  struct stat info {};
  if (stat(path, &info) == 0) {
    noted.existed = true;
    if (!read_whole(path, noted.bytes)) {
      std::fprintf(stderr, "file open %s not succeeded: %s\n", path, std::strerror(errno));
      std::exit(1);
    }
  }
  noted_avs_files.emplace(path, std::move(noted));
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
    const bool done = noted.existed ? write_back(path.c_str(), noted.bytes)
                                    : std::remove(noted.real.c_str()) == 0 || errno == ENOENT;
    if (!done) {
      std::fprintf(stderr, "the AVS file %s could not be put back as it was before the run: %s\n", path.c_str(),
                   std::strerror(errno));
    }
  }
  noted_avs_files.clear();
  std::fflush(stderr);
}

void Keep_resumed_avs() { noted_avs_files.clear(); }

namespace avs_io {

std::FILE* open_or_exit(const char* path, const char* mode) {
  note_before_write(path);
  std::FILE* f = std::fopen(path, mode);
  if (f == nullptr) {
    std::fprintf(stderr, "file open %s not succeeded: %s\n", path, std::strerror(errno));
    std::exit(1);
  }
  return f;
}

long size_before_append(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

void close_checked(std::FILE* f, const char* path, long kept) {
  // A failed write leaves its reason in errno; later writes to the stream fail the same way.
  int error = std::ferror(f) != 0 ? errno : 0;
  if (std::fclose(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0) return;
  if (kept >= 0) {
    // What the append added goes; what was there stays.
    [[maybe_unused]] const int ignored = truncate(path, kept);
  } else {
    // Through a symbolic link the file it leads to is emptied, and the link removed.
    if (truncate(path, 0) == 0) std::remove(path);
  }
  throw std::runtime_error(std::string("AVS file not saved: ") + path + ": " + std::strerror(error));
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
