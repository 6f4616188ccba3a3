// Shared file handling of the AVS writers.
#include "engine/io/avs_files.h"

#include <cstdlib>

namespace avs_io {

std::FILE* open_or_exit(const char* path, const char* mode) {
  std::FILE* f = std::fopen(path, mode);
  if (f == nullptr) {
    std::fprintf(stderr, "file open %s not succeeded\n", path);
    std::exit(1);
  }
  return f;
}

void close_checked(std::FILE* f, const char* path) {
  const bool failed = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || failed) std::fprintf(stderr, "# file write %s not succeeded\n", path);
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
