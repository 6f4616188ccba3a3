// Fetching ahead for passes that work plane by plane (plane j: the rows (i, j) for every i).
#pragma once

#include <cstddef>

#include "engine/fft.h"
#include "engine/grid.h"
#include "engine/kspace.h"
#include "engine/parameters.h"

// Fetches ahead for passes over plane j, whose rows lie a slab apart (which the hardware does not
// foresee): the rows (i + 2, j) of fields, and of the wave-number tables.
class Plane_fetch {
 public:
  explicit Plane_fetch(int j)
      : slab_(static_cast<std::size_t>(NY) * static_cast<std::size_t>(NZ_)), end_(field_size()),
        plane_kept_(j < TRN_Y || j > NY - TRN_Y), nx_(NX), trn_x_(TRN_X) {}
  // For row r of the plane: false when no row lies two on; else `at` is that row's storage index,
  // `kept` whether the 2/3 rule keeps modes there, and its wave-number table entries are fetched.
  bool ahead(const KRow& r, std::size_t& at, bool& kept) const {
    at = r.base + 2 * slab_;
    if (at >= end_) return false;
    const int i = static_cast<int>(at / slab_);
    kept = plane_kept_ && (i < trn_x_ || i > nx_ - trn_x_);
    __builtin_prefetch(KX_int + at);
    __builtin_prefetch(KY_int + at);
    return true;
  }
  // Fetches `bytes` of a field from storage index `at` on.
  static void fetch(const double* field, std::size_t at, std::size_t bytes) {
    const char* p = reinterpret_cast<const char*>(field + at);
    for (std::size_t b = 0; b < bytes; b += 64) __builtin_prefetch(p + b);
  }

 private:
  std::size_t slab_, end_;
  bool plane_kept_;
  int nx_, trn_x_;
};
