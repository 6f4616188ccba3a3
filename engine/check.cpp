// Failure path of ENGINE_ASSERT: one diagnostic line, then abort().
#include "engine/check.h"

#include <cstdio>
#include <cstdlib>

void engine_assert_fail(const char* expr, const char* file, int line, const char* function) {
  std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, function, expr);
  std::fflush(stderr);
  std::abort();
}
