// Failure paths of ENGINE_ASSERT (one diagnostic line, then abort()) and of a diverged run.
#include "engine/check.h"

#include <cstdio>
#include <cstdlib>

void engine_assert_fail(const char* expr, const char* file, int line, const char* function) {
  std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, function, expr);
  std::fflush(stderr);
  std::abort();
}

void engine_diverged(const char* what) {
  std::fflush(stdout);
  std::fprintf(stderr, "the run diverged: %s (a time step too long, or forces too strong, for the input's numbers)\n",
               what);
  std::fflush(stderr);
  std::exit(1);
}

void engine_diverged() { engine_diverged("the fluid velocity is no longer finite"); }
