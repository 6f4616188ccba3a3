// Test helper: sets the grid parameters of a run in code (as the input reader would derive them
// from NPX, NPY, NPZ and DX), prepares the transforms and gives the four kept 2/3-rule blocks.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <array>
#include <vector>

#include "engine/fft.h"
#include "engine/alloc.h"
#include "engine/fields.h"
#include "engine/fluid_solver.h"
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

// Owns n zero fields of the current grid; t() is the double** view, t[c] one field.
struct TestFields {
  std::vector<std::vector<double>> data;
  std::vector<double*> ptr;
  explicit TestFields(int n) : data(n, std::vector<double>(field_size(), 0.0)), ptr(n) {
    for (int c = 0; c < n; ++c) ptr[c] = data[c].data();
  }
  double** operator()() { return ptr.data(); }
  double* operator[](int c) { return ptr[c]; }
};

// Calls f(i, j, k, m) for every real-space grid point, m its flat index.
template <typename F>
void for_each_point(F f) {
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k) f(i, j, k, grid_index(i, j, k));
}

// Frees a field array of alloc_fields (the engine itself never frees its fields).
inline void release_fields(double**& f, int n) {
  if (!f) return;
  for (int c = 0; c < n; ++c) free_1d_double(f[c]);
  std::free(f);
  f = nullptr;
}

// (Re)allocates the global fields the fluid operators and solvers use, for the current grid.
inline void alloc_fluid_fields() {
  release_fields(u, 3);
  release_fields(work_v3, 3);
  release_fields(f_ns0, 2);
  release_fields(f_ns4, 2);
  release_fields(Shear_force, 3);
  free_1d_double(work_v1);
  free_1d_double(Pressure);
  u = alloc_fields(3);
  work_v3 = alloc_fields(3);
  work_v1 = alloc_field();
  Mem_alloc_NS_solver();
}
