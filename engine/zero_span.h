// Zeroing of short spans (rows and parts of rows) with vector stores.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Sets a[0, n) to +0.0. The spans zeroed row by row are too short for a library call to pay, so the
// loops must not be turned into one: the zero is hidden from the compiler, which then cannot see a
// memset in them. Inlined, the stores take the vector width of the caller's target.
inline void Zero_span(double* a, std::size_t n) {
  typedef double v8d __attribute__((vector_size(64)));
  typedef double v2d_ __attribute__((vector_size(16)));
  double zero = 0.0;
  asm("" : "+x"(zero));
  const v8d z8 = {zero, zero, zero, zero, zero, zero, zero, zero};
  const v2d_ z2 = {zero, zero};
  for (; n >= 8; n -= 8, a += 8) std::memcpy(a, &z8, sizeof z8);
  for (; n >= 2; n -= 2, a += 2) std::memcpy(a, &z2, sizeof z2);
  if (n) *a = zero;
}

// Sets a[0, n) to +0.0 where any entry has other bits: memory that is clean already is only read.
inline void zero_unless_zero(double* a, std::size_t n) {
  std::uint64_t bits = 0;
  for (std::size_t m = 0; m < n; ++m) bits |= std::bit_cast<std::uint64_t>(a[m]);
  if (bits != 0) Zero_span(a, n);
}

// Sets a[0, n) to +0.0 for a field that is mostly zero already (profiles, forces near particles):
// blocks that are zero are only read, which costs half of rewriting them.
inline void Clear_mostly_zero(double* a, std::size_t n) {
  constexpr std::size_t kBlock = 512;
  for (std::size_t m = 0; m < n; m += kBlock) zero_unless_zero(a + m, std::min(kBlock, n - m));
}
