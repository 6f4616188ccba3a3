// Test helper: sets the grid parameters of a run in code (as the input reader would derive them
// from NPX, NPY, NPZ and DX), prepares the transforms and gives the four kept 2/3-rule blocks.
#pragma once

#include <algorithm>
#include <array>

#include "engine/fft.h"
#include "engine/grid.h"
#include "engine/parameters.h"

inline void set_grid(int nx, int ny, int nz, double dx = 1.0) {
  const int n[3] = {nx, ny, nz};
  for (int d = 0; d < 3; ++d) {
    Ns[d] = n[d];
    Ns_shear[d] = n[d];
    HNs[d] = n[d] / 2;
    TRNs[d] = (n[d] + 2) / 3;
    L[d] = n[d] * dx;
    L_particle[d] = L[d];
    HL_particle[d] = L[d] / 2;
    iL_particle[d] = 1.0 / L[d];
  }
  NZ_ = (NZ / 2) * 2 + 2;
  HNZ_ = NZ / 2 + 1;
  Nmin = std::min({NX, NY, NZ});
  DX = dx;
  DX3 = dx * dx * dx;
  WAVE_X = 6.283185307179586 / LX;
  WAVE_Y = 6.283185307179586 / LY;
  WAVE_Z = 6.283185307179586 / LZ;
  Ivolume = 1.0 / (LX * LY * LZ);
}

// set_grid, then Init_fft.
inline void set_grid_fft(int nx, int ny, int nz, double dx = 1.0) {
  set_grid(nx, ny, nz, dx);
  Init_fft();
}

// The four blocks of storage positions kept by the 2/3 rule, in the order the steps pass them.
inline std::array<Index_range, 4> kept_blocks() {
  const int kz_end = 2 * TRN_Z - 1;
  return {{{0, TRN_X - 1, 0, TRN_Y - 1, 0, kz_end},
           {0, TRN_X - 1, NY - TRN_Y + 1, NY - 1, 0, kz_end},
           {NX - TRN_X + 1, NX - 1, 0, TRN_Y - 1, 0, kz_end},
           {NX - TRN_X + 1, NX - 1, NY - TRN_Y + 1, NY - 1, 0, kz_end}}};
}

// Real-space coordinate of grid index i along direction d.
inline double coord(int i) { return i * DX; }
