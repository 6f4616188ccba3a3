// Shared file handling of the AVS writers.
#include "engine/io/avs_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace avs_io {

std::FILE* open_or_exit(const char* path, const char* mode) {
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
