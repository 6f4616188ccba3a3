// Invariant checks that stay active in every build type.
// ENGINE_ASSERT(cond) prints "<file>:<line>: <function>: Assertion `<cond>' failed." on the standard
// error stream and aborts, whether or not NDEBUG is defined, so a release run never goes on past a
// broken invariant.
#pragma once

[[noreturn]] void engine_assert_fail(const char* expr, const char* file, int line, const char* function);

#define ENGINE_ASSERT(cond) \
  ((cond) ? static_cast<void>(0) : engine_assert_fail(#cond, __FILE__, __LINE__, __func__))
