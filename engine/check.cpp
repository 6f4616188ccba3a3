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
// The step that a trial of the first steps takes, or -1 outside a trial.
int trial_step = -1;
}  // namespace

void engine_trial_step(int ts) { trial_step = ts; }

void engine_diverged(const char* what) {
  std::fflush(stdout);
  char when[96] = "";
  if (trial_step >= 0) std::snprintf(when, sizeof when, " at step %d, before the run wrote anything", trial_step);
  std::fprintf(stderr, "the run diverged%s: %s (a time step too long, or forces too strong, for the input's numbers)\n",
               when, what);
  std::fflush(stderr);
  std::exit(1);
}

void engine_diverged() { engine_diverged("the fluid velocity is no longer finite"); }
