// Failure paths of ENGINE_ASSERT (one diagnostic line, then abort()) and of a diverged run.
#include "engine/check.h"

#include <cstdio>
#include <cstdlib>

void engine_assert_fail(const char* expr, const char* file, int line, const char* function) {
  std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, function, expr);
  std::fflush(stderr);
  std::abort();
}

namespace {
// The step the run takes, or -1 before its first.
int step_taken = -1;
void (*divergence_restore)() = nullptr;
}  // namespace

void engine_at_step(int ts) { step_taken = ts; }

void engine_on_divergence(void (*restore_files)()) { divergence_restore = restore_files; }

void engine_diverged(const char* what) {
  std::fflush(stdout);
  char when[32] = "";
  if (step_taken >= 0) std::snprintf(when, sizeof when, " at step %d", step_taken);
  std::fprintf(stderr, "the run diverged%s: %s (a time step too long, or forces too strong, for the input's numbers)\n",
               when, what);
  std::fflush(stderr);
  // Called once: a failure inside it that ends as a divergence does not come back here.
  if (void (*restore)() = divergence_restore) {
    divergence_restore = nullptr;
    restore();
  }
  std::exit(1);
}

void engine_diverged() { engine_diverged("the fluid velocity is no longer finite"); }
