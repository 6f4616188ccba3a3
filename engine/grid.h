// Index arithmetic of the padded grid: NX*NY*NZ_ doubles per field, x slowest, z fastest, with
// std::size_t arithmetic so that grids of more than 2^31 entries work.
#pragma once

#include <cstddef>

#include "engine/parameters.h"

// Flat position of grid point (i, j, k).
inline std::size_t grid_index(int i, int j, int k) {
  return (static_cast<std::size_t>(i) * static_cast<std::size_t>(NY) + static_cast<std::size_t>(j)) *
             static_cast<std::size_t>(NZ_) +
         static_cast<std::size_t>(k);
}

// Number of doubles in one field: NX*NY*NZ_.
inline std::size_t field_size() {
  return static_cast<std::size_t>(NX) * static_cast<std::size_t>(NY) * static_cast<std::size_t>(NZ_);
}
