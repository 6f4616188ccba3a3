// Cost of one particle-free fluid step of equation type 0 against the cost of the transforms it
// performs, and of the project's transform against bare FFTW, for 64^3, 128^3 and 256^3 grids (or
// the sizes given as arguments). The step is the engine's own step routine of a run without
// particles; its transforms are counted by the transform layer.
// Prints per grid:
//   grid=<N> ms_per_step=<t> ffts_per_step=<n> ms_per_fft=<f>        (ms_per_fft: half a forward+inverse pair)
//   grid=<N> bare_fftw_ms_r2c=<b> bare_fftw_ms_c2r=<c> ratio_fft_to_bare_r2c=<r> ms_per_fft_cycled=<f2>
//            ratio_fft_to_bare=<r2> ratio_step_to_ffts=<s> ratio_step_to_ffts_cycled=<s2> ratio_step_to_bare=<s3>
// (the second line on one line; "cycled" times the pair over the step's fields instead of one field;
// ratio_fft_to_bare is the pair against a bare r2c+c2r pair, ratio_step_to_bare the step against its
// number of transforms times half a bare pair. Times and ratios are medians over rounds that time
// all of them in turn, the ratios taken within each round; the bare figures are those of the
// fastest of several measured plans.)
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
#include "engine/vorticity.h"
#include "tests/engine/step_harness.h"

namespace {

double median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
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
  return median(t);
}

void run_grid(int n, int reps) {
  // A particle-free run of equation type 0, stepped by the engine's step routine.
  Run_setup setup;
  setup.n[0] = setup.n[1] = setup.n[2] = n;
  setup.sw_eq = 0;
  setup.dt = 0.01;
  Prepared_run r = Prepare_run(setup);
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
  U_k2zeta_k(u, r.zeta, r.uk_dc);

  auto step = [&]() { Step(r); };
  step();  // past the first (Euler) step
  const long before = Fft_transform_count();
  step();
  const long ffts_per_step = Fft_transform_count() - before;
  const double ffts = static_cast<double>(ffts_per_step);

  // One field of the benchmark's own for the pair timed in place.
  double* a = alloc_1d_double(field_size());
  for (std::size_t m = 0; m < field_size(); ++m) a[m] = std::sin(0.001 * static_cast<double>(m));
  // The same pair cycling over ten fields of the grid's size, so that each transform starts from
  // memory that other fields have since displaced, as inside a step. The fields are the benchmark's
  // own: transforming the step's fields would leave rounding residue where the step expects zeros.
  double* fields[10];
  for (double*& field : fields) {
    field = alloc_1d_double(field_size());
    for (std::size_t m = 0; m < field_size(); ++m) field[m] = std::sin(0.001 * static_cast<double>(m));
  }
  int next = 0;

  // Bare FFTW in-place transforms of the same grid, planned by measuring, each run on fresh data:
  // several measured plans, of which the fastest pair over the rounds gives the figures.
  Bare_fftw bare_fftw(n >= 256 ? 2 : 4);
  auto bare = [&](fftw_plan plan) {
    bare_fftw.fresh();
    return median_ms(3, [&]() { fftw_execute(plan); });
  };

  // Rounds of steps, pairs and bare transforms in turn, so that all of a round see the same load of
  // the machine; the ratios are the medians of the rounds' own ratios.
  const std::size_t plans = static_cast<std::size_t>(bare_fftw.count());
  std::vector<double> steps, pairs, cycled;
  std::vector<std::vector<double>> r2c_of(plans), c2r_of(plans), pair_of(plans);
  for (int round = 0; round < reps; ++round) {
    steps.push_back(median_ms(3, step));
    pairs.push_back(median_ms(3, [&]() {
      A2a_k(a);
      A_k2a(a);
    }));
    cycled.push_back(median_ms(3, [&]() {
      A2a_k(fields[next]);
      A_k2a(fields[next]);
      next = (next + 1) % 10;
    }));
    for (std::size_t c = 0; c < plans; ++c) {
      r2c_of[c].push_back(bare(bare_fftw.plans(static_cast<int>(c)).r2c));
      c2r_of[c].push_back(bare(bare_fftw.plans(static_cast<int>(c)).c2r));
      pair_of[c].push_back(r2c_of[c].back() + c2r_of[c].back());
    }
  }
  const std::size_t best = Bare_fftw::fastest(pair_of);
  const std::vector<double>& r2cs = r2c_of[best];
  const std::vector<double>& c2rs = c2r_of[best];
  std::vector<double> to_bare, to_bare_r2c, step_to_ffts, step_to_cycled, step_to_bare;
  for (std::size_t round = 0; round < steps.size(); ++round) {
    const double bare_pair = pair_of[best][round];
    to_bare.push_back(pairs[round] / bare_pair);
    to_bare_r2c.push_back(pairs[round] / 2 / r2cs[round]);
    step_to_ffts.push_back(steps[round] / (ffts * pairs[round] / 2));
    step_to_cycled.push_back(steps[round] / (ffts * cycled[round] / 2));
    step_to_bare.push_back(steps[round] / (ffts * bare_pair / 2));
  }
  std::printf("grid=%d ms_per_step=%.3f ffts_per_step=%ld ms_per_fft=%.3f\n", n, median(steps), ffts_per_step,
              median(pairs) / 2);
  std::printf(
      "grid=%d bare_fftw_ms_r2c=%.3f bare_fftw_ms_c2r=%.3f ratio_fft_to_bare_r2c=%.3f ratio_fft_to_bare=%.3f "
      "ms_per_fft_cycled=%.3f ratio_step_to_ffts=%.3f ratio_step_to_ffts_cycled=%.3f ratio_step_to_bare=%.3f\n",
      n, median(r2cs), median(c2rs), median(to_bare_r2c), median(to_bare), median(cycled) / 2, median(step_to_ffts),
      median(step_to_cycled), median(step_to_bare));
  std::fflush(stdout);
  for (double* field : fields) free_1d_double(field);
}

}  // namespace

int main(int argc, char** argv) {
  // The start-up messages of the runs go to the standard error stream; only the figures are printed.
  // Fewer repetitions on the larger grids, whose runs are long enough to time steadily.
  // Each grid runs in a child process of its own, which gives its fields back when it ends.
  std::vector<int> grids;
  for (int a = 1; a < argc; ++a) grids.push_back(std::atoi(argv[a]));
  if (grids.empty()) grids = {64, 128, 256};
  for (int n : grids) {
    const int reps = n <= 64 ? 15 : n <= 128 ? 7 : 3;  // rounds
    const pid_t child = fork();
    if (child == 0) {
      run_grid(n, reps);
      std::_Exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "grid=%d failed\n", n);
      return 1;
    }
  }
  return 0;
}
