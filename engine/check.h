// Invariant checks that stay active in every build type.
// ENGINE_ASSERT(cond) prints "<file>:<line>: <function>: Assertion `<cond>' failed." on the standard
// error stream and aborts, whether or not NDEBUG is defined, so a release run never goes on past a
// broken invariant.
#pragma once

#include <cmath>

[[noreturn]] void engine_assert_fail(const char* expr, const char* file, int line, const char* function);

#define ENGINE_ASSERT(cond) \
  ((cond) ? static_cast<void>(0) : engine_assert_fail(#cond, __FILE__, __LINE__, __func__))

// Ends a run whose state has left the range the steps can follow: the line "the run diverged at
// step <ts>: " with what went wrong and the likely cause, then, after the routine set by
// engine_on_divergence has put the files as a diverged run leaves them, status 1.
[[noreturn]] void engine_diverged(const char* what);
// The fluid's case: "the fluid velocity is no longer finite".
[[noreturn]] void engine_diverged();
// The step the run takes (the line of a divergence names it; without it, "at step" is left out).
void engine_at_step(int ts);
// The routine that a divergence calls before the process ends (null: none).
void engine_on_divergence(void (*restore_files)());

// An entry that is exactly 0 for a finite fluid (the k = 0 entries of the stored vorticity and of
// the advection term): a non-finite one means the run has diverged, which ends it with one line
// and status 1; a finite non-zero one is a broken invariant, reported as ENGINE_ASSERT does.

#define ENGINE_ASSERT_ZERO(x)                        \
  ((x) == 0.0             ? static_cast<void>(0)     \
   : !std::isfinite(x)    ? engine_diverged()        \
                          : engine_assert_fail(#x " == 0.0", __FILE__, __LINE__, __func__))
