// Zeroing of short spans (rows and parts of rows) with vector stores.
#pragma once

#include <cstddef>
#include <cstring>

// Sets a[0, n) to +0.0. The spans zeroed row by row are too short for a library call to pay, so the
// loops must not be turned into one.
__attribute__((optimize("no-tree-loop-distribute-patterns"))) inline void Zero_span(double* a, std::size_t n) {
  typedef double v8d __attribute__((vector_size(64)));
  typedef double v2d_ __attribute__((vector_size(16)));
  const v8d z8 = {};
  const v2d_ z2 = {};
  for (; n >= 8; n -= 8, a += 8) std::memcpy(a, &z8, sizeof z8);
  for (; n >= 2; n -= 2, a += 2) std::memcpy(a, &z2, sizeof z2);
  if (n) *a = 0.0;
}
