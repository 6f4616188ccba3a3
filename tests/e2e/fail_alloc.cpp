// Preloaded into the engine by the e2e runs: the FAIL_AT-th call of malloc fails (returns null with
// ENOMEM), as when memory runs out; with FAIL_COUNT set, the number of calls is written there as the
// process ends.
#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {

long calls = 0;
long fail_at = -1;
void* (*real_malloc)(std::size_t) = nullptr;

}  // namespace

extern "C" void* malloc(std::size_t size) {
  if (real_malloc == nullptr) {
    real_malloc = reinterpret_cast<void* (*)(std::size_t)>(dlsym(RTLD_NEXT, "malloc"));
    const char* at = std::getenv("FAIL_AT");
    fail_at = at != nullptr ? std::atol(at) : -1;
  }
  if (++calls == fail_at) {
    errno = ENOMEM;
    return nullptr;
  }
  return real_malloc(size);
}

__attribute__((destructor)) static void write_count() {
  const char* path = std::getenv("FAIL_COUNT");
  if (path == nullptr) return;
  const long counted = calls;
  if (std::FILE* file = std::fopen(path, "w")) {
    std::fprintf(file, "%ld\n", counted);
    std::fclose(file);
  }
}
