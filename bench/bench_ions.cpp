// Times one fluid-and-ion step (NSsolute_solver_Euler) without particles on a 64^3 grid, for
// counterions ("saltfree", one species) and a salt (two species), against the cost of one transform.
// The transforms a step makes are counted by the transform layer (one per whole-field transform,
// however it runs): the charge density is formed from the concentrations' coefficients, so a step
// makes fewer than one per term. Steps and transforms are timed in turn, round after round, and each
// round's ratio is taken from its own two timings, so that both see the same load of the machine.
// Prints one line per model:
//   species=<n> grid=64 ms_per_step=<t> ffts_per_step=<n> ms_per_fft=<f> ratio=<r> ratio_min=<a> ratio_max=<b>
// (medians over the rounds; ratio = ms_per_step / (ffts_per_step * ms_per_fft) per round).
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/alloc.h"
#include "engine/charge.h"
#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/fluid_solver.h"
#include "engine/ion_init.h"
#include "engine/ion_steps.h"
#include "engine/parameters.h"
#include "engine/vorticity.h"
#include "tests/engine/engine_grid.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Milliseconds per call of `count` calls of f.
template <typename F>
double ms_per_call(int count, F f) {
  const auto start = Clock::now();
  for (int i = 0; i < count; i++) f();
  return ms_since(start) / count;
}

}  // namespace

int main() {
  const int grid = 64;
  set_grid_fft(grid, grid, grid);
  Mem_alloc_NS_solver();
  Mem_alloc_f_particle();
  u = alloc_fields(3);
  up = alloc_fields(3);
  phi = alloc_field();
  double** zeta = alloc_fields(2);

  // One transform, averaged over forward and inverse transforms of distinct fields, as a step
  // meets them (each field comes from memory, not from the cache of the previous transform).
  std::vector<double*> fields(12);
  for (std::size_t f = 0; f < fields.size(); f++) {
    fields[f] = alloc_field();
    for (std::size_t m = 0; m < field_size(); m++) fields[f][m] = std::sin(0.001 * static_cast<double>(m) + f);
  }
  auto transforms = [&] {
    for (double* f : fields) A2a_k(f);
    for (double* f : fields) A_k2a(f);
  };

  Particle none{};
  Particle_Number = 0;
  Component_Number = 0;
  kBT = 1.0;
  NU = 1.0;
  Dielectric_cst = 1.0;
  Debye_length = 4.0;
  const std::array<Index_range, 4> blocks = kept_blocks();
  CTime jikan{};
  jikan.dt_fluid = jikan.dt_md = 0.01;
  jikan.hdt_fluid = jikan.hdt_md = 0.005;

  for (int species : {1, 2}) {
    N_spec = species;
    Mem_alloc_charge();
    // uniform ions with a small ripple, fluid with a shear wave: every term of the step is non-trivial
    const double c0 = 0.05;
    for (int s = 0; s < N_spec; s++) {
      Valency[s] = Valency_e[s] = s == 0 ? 1.0 : -1.0;
      Onsager_coeff[s] = 1.0;
      for (int i = 0; i < NX; i++)
        for (int j = 0; j < NY; j++)
          for (int k = 0; k < NZ; k++)
            Concentration[s][grid_index(i, j, k)] = c0 * (1.0 + 0.1 * std::cos(6.283185307179586 * (i + s * j) / NX));
      A2a_k(Concentration[s]);
    }
    for (int d = 0; d < 3; d++) std::fill(u[d], u[d] + field_size(), 0.0);
    for (int i = 0; i < NX; i++)
      for (int j = 0; j < NY; j++)
        for (int k = 0; k < NZ; k++) u[0][grid_index(i, j, k)] = 0.01 * std::sin(6.283185307179586 * j / NY);
    for (int d = 0; d < 3; d++) A2a_k(u[d]);
    double uk_dc[3];
    U_k2zeta_k(u, zeta, uk_dc);

    auto step = [&] { NSsolute_solver_Euler(zeta, jikan, uk_dc, Concentration, &none, blocks.data(), 4); };
    const long before = Fft_transform_count();
    step();
    const long ffts_per_step = Fft_transform_count() - before;
    constexpr int kRounds = 40;
    std::vector<double> steps, ffts, ratios;
    for (int r = 0; r < kRounds; r++) {
      steps.push_back(ms_per_call(1, step));
      ffts.push_back(ms_per_call(1, transforms) / (2.0 * fields.size()));
      ratios.push_back(steps.back() / (ffts_per_step * ffts.back()));
    }
    std::printf("species=%d grid=%d ms_per_step=%.3f ffts_per_step=%ld ms_per_fft=%.4f ratio=%.2f ratio_min=%.2f "
                "ratio_max=%.2f\n",
                species, grid, median(steps), ffts_per_step, median(ffts), median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    std::fflush(stdout);
  }
  return 0;
}
