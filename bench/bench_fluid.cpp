// Cost of one particle-free fluid step of equation type 0 against the cost of the transforms it
// performs, and of the project's transform against bare FFTW, for 64^3 and 128^3 grids.
// Prints per grid:
//   grid=<N> ms_per_step=<t> ffts_per_step=<n> ms_per_fft=<f>        (ms_per_fft: half a forward+inverse pair)
//   grid=<N> bare_fftw_ms_r2c=<b> bare_fftw_ms_c2r=<c> ratio_fft_to_bare_r2c=<r> ms_per_fft_cycled=<f2>
//            ratio_step_to_ffts=<s> ratio_step_to_ffts_cycled=<s2>
// (the second line on one line; "cycled" times the pair over the step's fields instead of one field)
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/fluid_operators.h"
#include "engine/fluid_solver.h"
#include "engine/vorticity.h"

namespace {

void set_grid(int n) {
  for (int d = 0; d < 3; ++d) {
    Ns[d] = Ns_shear[d] = n;
    HNs[d] = n / 2;
    TRNs[d] = (n + 2) / 3;
    L[d] = L_particle[d] = n;
  }
  NZ_ = (NZ / 2) * 2 + 2;
  HNZ_ = NZ / 2 + 1;
  DX = 1.0;
  DX3 = 1.0;
  WAVE_X = WAVE_Y = WAVE_Z = 6.283185307179586 / n;
  Ivolume = 1.0 / (LX * LY * LZ);
  NU = 1.0;
}

// Median wall time of fn in milliseconds over reps runs, after one warm-up run.
double median_ms(int reps, const std::function<void()>& fn) {
  fn();
  std::vector<double> t;
  for (int r = 0; r < reps; ++r) {
    const auto a = std::chrono::steady_clock::now();
    fn();
    const auto b = std::chrono::steady_clock::now();
    t.push_back(std::chrono::duration<double, std::milli>(b - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// The real-space pass "a[c] op= b[c]" over the grid cells of a vector field.
template <typename Op>
void cells(double** a, double** b, Op op) {
  const std::size_t rows = static_cast<std::size_t>(NX) * NY;
  for (int c = 0; c < 3; ++c)
    for (std::size_t r = 0; r < rows; ++r)
      for (int k = 0; k < NZ; ++k) op(a[c][r * NZ_ + k], b[c][r * NZ_ + k]);
}

void run_grid(int n, int reps) {
  set_grid(n);
  Init_fft();
  u = alloc_fields(3);
  up = alloc_fields(3);
  phi = alloc_field();
  work_v3 = alloc_fields(3);
  work_v1 = alloc_field();
  Mem_alloc_NS_solver();
  Mem_alloc_f_particle();
  double** zeta = alloc_fields(2);
  double uk_dc[3] = {0, 0, 0};
  const Index_range blocks[4] = {{0, TRN_X - 1, 0, TRN_Y - 1, 0, 2 * TRN_Z - 1},
                                 {0, TRN_X - 1, NY - TRN_Y + 1, NY - 1, 0, 2 * TRN_Z - 1},
                                 {NX - TRN_X + 1, NX - 1, 0, TRN_Y - 1, 0, 2 * TRN_Z - 1},
                                 {NX - TRN_X + 1, NX - 1, NY - TRN_Y + 1, NY - 1, 0, 2 * TRN_Z - 1}};
  // A low-mode flow to start from.
  const double w = 6.283185307179586 / n;
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k) {
        const std::size_t m = grid_index(i, j, k);
        u[0][m] = std::sin(w * j) * std::cos(w * k);
        u[1][m] = std::sin(w * k) * std::cos(w * i);
        u[2][m] = std::sin(w * i) * std::cos(w * j);
      }
  for (int c = 0; c < 3; ++c) A2a_k(u[c]);
  U_k2zeta_k(u, zeta, uk_dc);
  CTime jikan{0, 0.0, 0.01, 0.005, 0.01, 0.005};
  double** f = f_particle;
  const std::size_t bytes = field_size() * sizeof(double);

  // One particle-free step of type 0: solver (8 transforms), velocity (3), body-force
  // projection (6), new state (3); the particle routines have nothing to do.
  const int ffts_per_step = 20;
  auto step = [&]() {
    NS_solver_slavedEuler(zeta, jikan, uk_dc, blocks, 4, nullptr);
    Truncate_two_third_rule(zeta[0]);
    Truncate_two_third_rule(zeta[1]);
    Zeta_k2u_k(zeta, uk_dc, u);
    for (int c = 0; c < 3; ++c) A_k2a(u[c]);
    std::memset(phi, 0, bytes);
    for (int c = 0; c < 3; ++c) std::memset(up[c], 0, bytes);
    const std::size_t rows = static_cast<std::size_t>(NX) * NY;
    for (int c = 0; c < 3; ++c)
      for (std::size_t r = 0; r < rows; ++r)
        for (int k = 0; k < NZ; ++k) {
          const std::size_t m = r * NZ_ + k;
          f[c][m] = up[c][m] - phi[m] * u[c][m];
        }
    for (int c = 0; c < 3; ++c) {
      A2a_k(f[c]);
      Truncate_two_third_rule(f[c]);
    }
    Solenoidal_uk(f);
    for (int c = 0; c < 3; ++c) A_k2a(f[c]);
    cells(u, f, [](double& a, double b) { a += b; });
    for (int c = 0; c < 3; ++c) A2a_k(u[c]);
    U_k2zeta_k(u, zeta, uk_dc);
  };
  const double ms_step = median_ms(reps, step);

  double* a = work_v1;
  for (std::size_t m = 0; m < field_size(); ++m) a[m] = std::sin(0.001 * static_cast<double>(m));
  const double ms_pair = median_ms(4 * reps, [&]() {
    A2a_k(a);
    A_k2a(a);
  });
  // The same pair cycling over the step's ten velocity, force and work fields, so that each
  // transform starts from memory that other fields have since displaced, as inside a step.
  double* fields[10] = {u[0], u[1], u[2], f[0], f[1], f[2], up[0], up[1], up[2], phi};
  int next = 0;
  const double ms_pair_cycled = median_ms(4 * reps, [&]() {
    A2a_k(fields[next]);
    A_k2a(fields[next]);
    next = (next + 1) % 10;
  });
  std::printf("grid=%d ms_per_step=%.3f ffts_per_step=%d ms_per_fft=%.3f\n", n, ms_step, ffts_per_step,
              ms_pair / 2);

  // Bare FFTW in-place transforms of the same grid, planned the same way.
  double* b = fftw_alloc_real(field_size());
  fftw_plan r2c = fftw_plan_dft_r2c_3d(NX, NY, NZ, b, reinterpret_cast<fftw_complex*>(b), FFTW_MEASURE);
  fftw_plan c2r = fftw_plan_dft_c2r_3d(NX, NY, NZ, reinterpret_cast<fftw_complex*>(b), b, FFTW_MEASURE);
  for (std::size_t m = 0; m < field_size(); ++m) b[m] = std::sin(0.001 * static_cast<double>(m));
  const double ms_r2c = median_ms(4 * reps, [&]() { fftw_execute(r2c); });
  const double ms_c2r = median_ms(4 * reps, [&]() { fftw_execute(c2r); });
  std::printf(
      "grid=%d bare_fftw_ms_r2c=%.3f bare_fftw_ms_c2r=%.3f ratio_fft_to_bare_r2c=%.3f ms_per_fft_cycled=%.3f "
      "ratio_step_to_ffts=%.3f ratio_step_to_ffts_cycled=%.3f\n",
      n, ms_r2c, ms_c2r, ms_pair / 2 / ms_r2c, ms_pair_cycled / 2, ms_step / (ffts_per_step * ms_pair / 2),
      ms_step / (ffts_per_step * ms_pair_cycled / 2));
  std::fflush(stdout);
  fftw_destroy_plan(r2c);
  fftw_destroy_plan(c2r);
  fftw_free(b);
}

}  // namespace

int main() {
  run_grid(64, 15);
  run_grid(128, 7);
  return 0;
}
