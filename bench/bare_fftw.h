// Bare FFTW in-place r2c and c2r transforms of the current grid (NX, NY, NZ): the figure the
// benchmarks hold the project's transforms against.
// A measured plan is what the timings FFTW takes while planning make it: on a loaded machine the
// runs of one grid get plans some tens of percent apart in speed, and the ratios to bare FFTW moved
// with them from run to run. So several pairs of plans are measured afresh (each forgets the
// wisdom of the one before), the benchmark times all of them in its rounds, and takes the figures
// of the pair fastest over the rounds: the strictest bare figure, and the same plan quality in
// every run.
#pragma once

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/fields.h"
#include "engine/parameters.h"

class Bare_fftw {
 public:
  struct Plans {
    fftw_plan r2c, c2r;
  };

  explicit Bare_fftw(int count) : buffer_(fftw_alloc_real(field_size())), data_(fftw_alloc_real(field_size())) {
    if (buffer_ == nullptr || data_ == nullptr) fail();
    auto* c = reinterpret_cast<fftw_complex*>(buffer_);
    for (int n = 0; n < count; ++n) {
      fftw_forget_wisdom();
      const Plans p{fftw_plan_dft_r2c_3d(NX, NY, NZ, buffer_, c, FFTW_MEASURE),
                    fftw_plan_dft_c2r_3d(NX, NY, NZ, c, buffer_, FFTW_MEASURE)};
      if (p.r2c == nullptr || p.c2r == nullptr) fail();
      plans_.push_back(p);
    }
    for (std::size_t m = 0; m < field_size(); ++m) data_[m] = std::sin(0.001 * static_cast<double>(m));
  }
  ~Bare_fftw() {
    for (const Plans& p : plans_) {
      fftw_destroy_plan(p.r2c);
      fftw_destroy_plan(p.c2r);
    }
    fftw_free(buffer_);
    fftw_free(data_);
  }
  Bare_fftw(const Bare_fftw&) = delete;
  Bare_fftw& operator=(const Bare_fftw&) = delete;

  int count() const { return static_cast<int>(plans_.size()); }
  const Plans& plans(int n) const { return plans_[static_cast<std::size_t>(n)]; }
  // Puts fresh data in the transforms' array (a pair scales it by NX*NY*NZ).
  void fresh() { std::memcpy(buffer_, data_, field_size() * sizeof(double)); }

  // The series (one per pair of plans, a time per round) whose median is the least.
  static std::size_t fastest(const std::vector<std::vector<double>>& series) {
    std::size_t best = 0;
    for (std::size_t n = 1; n < series.size(); ++n)
      if (median(series[n]) < median(series[best])) best = n;
    return best;
  }
  static double median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  }

 private:
  [[noreturn]] static void fail() {
    std::fprintf(stderr, "bare FFTW plans of grid %d could not be made\n", NX);
    std::exit(1);
  }

  double* buffer_;
  double* data_;
  std::vector<Plans> plans_;
};
