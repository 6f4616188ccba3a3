// Cost of one full time step of every kind of run (0 no flow, 1 steady shear, 2 Lees-Edwards shear
// on the oblique grid, 3 counterion electrolyte) on 64^3, 128^3 and 256^3 grids with 8 spheres of
// radius 4 grid cells, against the cost of the transforms the step performs, as counted by the
// transform layer (one per whole-field transform, however many FFTW executions it takes), and
// against as many transforms of bare FFTW (in-place r2c and c2r of the same grid planned with
// FFTW_MEASURE). A step here is what the driver does per pass without snapshots: the step function
// and, in the shear runs, the measured rate and summary line. Steps are timed back to back, as a
// run performs them.
// Arguments choose the types (0-3) and grids (32 and up) to run, all of them by default. Prints one
// line per type and grid:
//   type=<t> grid=<N> particles=8 ms_per_step=<t> ffts_per_step=<n> ms_per_fft=<f> ms_per_fft_cycled=<c>
//   ratio=<ms_per_step / (ffts_per_step * ms_per_fft)> ratio_cycled=<the same with the cycled pair>
//   ratio_min=<r> ratio_max=<r> bare_fftw_ms=<b> ratio_to_bare=<ms_per_step / (ffts_per_step * b), per round>
// (ms_per_fft is half a forward+inverse pair on one field; the cycled pair runs over ten fields;
// bare_fftw_ms is half a bare r2c+c2r pair, of the fastest of several measured plans. Times are
// medians over the rounds; the ratios are the medians of each round's own ratio, with the range of
// those of ratio.)
#include <fftw3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/bare_fftw.h"
#include "engine/alloc.h"
#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/ion_init.h"
#include "engine/parameters.h"
#include "engine/run_driver.h"
#include "engine/run_summary.h"
#include "tests/engine/step_harness.h"

namespace {

double ms_of(const std::function<void()>& fn) {
  const auto a = std::chrono::steady_clock::now();
  fn();
  const auto b = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

void run_type(int type, int grid, FILE* sink) {
  Run_setup s;
  s.n[0] = s.n[1] = s.n[2] = grid;
  s.sw_eq = type;
  s.shear_rate = (type == 1 || type == 2) ? 0.01 : 0.0;
  s.species = {{8, 2.0, 50.0}};
  s.a = 4.0;
  s.a_xi = 2.0;
  s.distribution = 4;  // body-centred lattice: 2 x 2 x 2 spheres
  s.dt = 0.05;
  Prepared_run r = Prepare_run(s);
  Project_particles_on_fluid(r.zeta, r.uk_dc, r.particles.data());
  if (type == 3) Init_rho_ion(Concentration, r.particles.data(), r.jikan);

  auto pass = [&] {
    Step(r);
    if (type == 1) Calc_instantaneous_shear_rate(r.zeta, r.uk_dc);
    if (type == 1 || type == 2) {
      Shear_strain_realized += r.jikan.dt_fluid * Shear_rate_eff;
      Mean_shear_stress(Count_SW_data, sink, &dev_shear_stress, r.particles.data(), r.jikan, Shear_rate_eff);
    }
  };
  for (int n = 0; n < 3; ++n) pass();  // past the first (Euler) step, caches warm
  const long before = Fft_transform_count();
  pass();
  const long per_step = Fft_transform_count() - before;
  // A forward+inverse pair on one field, and the same pair cycling over the step's velocity,
  // force and profile fields, so that each transform starts from memory that other fields have
  // since displaced, as inside a step. Steps and pairs are timed in turn, so that both see the
  // same load of the machine.
  // The benchmark's own fields: transforming the step's fields would leave rounding residue where
  // the step expects zeros (the profile fields outside the particles).
  double* fields[10];
  for (double*& field : fields) {
    field = alloc_1d_double(field_size());
    for (std::size_t m = 0; m < field_size(); ++m) field[m] = std::sin(0.001 * static_cast<double>(m));
  }
  // Steps are timed in runs of four, each after the one before as in a run (the first of a run
  // finds the caches holding the transform timings' fields instead), and pairs in between, so that
  // both see the same load of the machine.
  // Each round's ratio is taken from its own step and pair timings.
  // Bare FFTW of the same grid, timed in the same rounds: several measured plans, of which the
  // fastest over the rounds gives the figure.
  Bare_fftw bare(grid >= 256 ? 2 : 4);
  // Fewer and shorter rounds on the larger grids, whose steps are long enough to time steadily.
  const int runs = grid <= 64 ? 4 : 2;
  const int rounds = grid <= 64 ? 41 : grid <= 128 ? 9 : 5;
  std::vector<double> steps, pairs, cycled, ratios, ratios_cycled;
  std::vector<std::vector<double>> bare_pairs(static_cast<std::size_t>(bare.count()));
  for (int rep = 0; rep < rounds; ++rep) {
    steps.push_back(ms_of([&] {
                      for (int n = 0; n < runs; ++n) pass();
                    }) /
                    runs);
    std::vector<double> round_pairs, round_cycled;
    for (int n = 0; n < 4; ++n) {
      round_pairs.push_back(ms_of([&] {
        A2a_k(fields[0]);
        A_k2a(fields[0]);
      }));
      double* field = fields[(rep * 4 + n) % 10];
      round_cycled.push_back(ms_of([&] {
        A2a_k(field);
        A_k2a(field);
      }));
    }
    pairs.push_back(median(round_pairs));
    cycled.push_back(median(round_cycled));
    // Each bare pair starts from fresh data.
    for (int c = 0; c < bare.count(); ++c) {
      std::vector<double> round_bare;
      for (int n = 0; n < 4; ++n) {
        bare.fresh();
        round_bare.push_back(ms_of([&] {
          fftw_execute(bare.plans(c).r2c);
          fftw_execute(bare.plans(c).c2r);
        }));
      }
      bare_pairs[static_cast<std::size_t>(c)].push_back(median(round_bare));
    }
    ratios.push_back(steps.back() / (per_step * pairs.back() / 2.0));
    ratios_cycled.push_back(steps.back() / (per_step * cycled.back() / 2.0));
  }
  const std::vector<double>& best = bare_pairs[Bare_fftw::fastest(bare_pairs)];
  std::vector<double> ratios_bare;
  for (std::size_t round = 0; round < steps.size(); ++round)
    ratios_bare.push_back(steps[round] / (per_step * best[round] / 2.0));
  std::printf(
      "type=%d grid=%d particles=8 ms_per_step=%.3f ffts_per_step=%ld ms_per_fft=%.3f ms_per_fft_cycled=%.3f "
      "ratio=%.2f ratio_cycled=%.2f ratio_min=%.2f ratio_max=%.2f bare_fftw_ms=%.3f ratio_to_bare=%.2f\n",
      type, grid, median(steps), per_step, median(pairs) / 2.0, median(cycled) / 2.0, median(ratios),
      median(ratios_cycled), *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()), median(best) / 2.0,
      median(ratios_bare));
  std::fflush(stdout);
  for (double* field : fields) free_1d_double(field);
}

}  // namespace

int main(int argc, char** argv) {
  // The start-up messages of the runs go to the standard error stream; only the figures are printed.
  // Arguments, if any, choose the types (0-3) and grids (32 and up) to run.
  std::vector<int> types, grids;
  for (int a = 1; a < argc; ++a) (std::atoi(argv[a]) < 32 ? types : grids).push_back(std::atoi(argv[a]));
  if (types.empty()) types = {0, 1, 2, 3};
  if (grids.empty()) grids = {64, 128, 256};
  // Each case runs in a child process of its own, which gives its fields back when it ends.
  for (int grid : grids) {
    for (int type : types) {
      const pid_t child = fork();
      if (child == 0) {
        FILE* sink = std::fopen("/dev/null", "w");
        run_type(type, grid, sink);
        std::fclose(sink);
        std::_Exit(0);
      }
      int status = 0;
      if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "type=%d grid=%d failed\n", type, grid);
        return 1;
      }
    }
  }
  return 0;
}
