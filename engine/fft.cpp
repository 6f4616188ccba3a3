// Transform layer on FFTW3: in-place r2c/c2r plans made once per grid in Init_fft and reused.
// FFTW's forward kernel is exp(-i...); for real input the exp(+i...) coefficients are the complex
// conjugates, so the forward transform negates the imaginary entries afterwards, and the inverse
// conjugates (and scales by 1/(NX*NY*NZ)) before FFTW's unnormalised c2r. The padded field layout is
// exactly FFTW's in-place layout, so the field itself is transformed without copies.
#include "engine/fft.h"

#include <fftw3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/alloc.h"
#include "engine/check.h"
#include "engine/grid.h"

int SW_FFT = 3;

int* KX_int;
int* KY_int;
int* KZ_int;
double* K2;
double* IK2;

int (*Calc_KX)(const int& i, const int& j, const int& k);
int (*Calc_KY)(const int& i, const int& j, const int& k);
int (*Calc_KZ)(const int& i, const int& j, const int& k);
void (*Truncate_two_third_rule)(double* a);

namespace {

struct Plans {
  fftw_plan forward = nullptr;
  fftw_plan inverse = nullptr;
  double* buffer = nullptr;  // planning array; also the staging area for fields of other alignment
  std::size_t size = 0;
  int buffer_alignment = 0;
  double scale = 0.0;  // 1/(NX*NY*NZ)
};
Plans plans;

void release_plans() {
  if (plans.forward) fftw_destroy_plan(plans.forward);
  if (plans.inverse) fftw_destroy_plan(plans.inverse);
  free_1d_double(plans.buffer);
  plans = Plans{};
}

void make_plans() {
  release_plans();
  plans.size = field_size();
  plans.buffer = alloc_1d_double(plans.size);
  plans.buffer_alignment = fftw_alignment_of(plans.buffer);
  auto* cbuf = reinterpret_cast<fftw_complex*>(plans.buffer);
  plans.forward = fftw_plan_dft_r2c_3d(NX, NY, NZ, plans.buffer, cbuf, FFTW_MEASURE);
  plans.inverse = fftw_plan_dft_c2r_3d(NX, NY, NZ, cbuf, plans.buffer, FFTW_MEASURE);
  if (plans.forward == nullptr || plans.inverse == nullptr) {
    std::fprintf(stderr, "Allocation Failure!\n");
    std::exit(1);
  }
  plans.scale = 1.0 / (static_cast<double>(NX) * static_cast<double>(NY) * static_cast<double>(NZ));
}

// Runs a plan on the field in place; a field whose alignment differs from the planning array goes
// through the staging buffer (FFTW's new-array execution needs equal alignment).
template <typename Exec>
void run_in_place(double* a, Exec exec) {
  if (fftw_alignment_of(a) == plans.buffer_alignment) {
    exec(a);
  } else {
    std::memcpy(plans.buffer, a, plans.size * sizeof(double));
    exec(plans.buffer);
    std::memcpy(a, plans.buffer, plans.size * sizeof(double));
  }
}

// a[m] *= (m even ? s : -s) over the whole field: complex conjugate, times s.
void conjugate_scaled(double* a, std::size_t n, double s) {
  const double factor[2] = {s, -s};
  for (std::size_t m = 0; m < n; ++m) a[m] *= factor[m & 1];
}

// Zeroes the inclusive block of storage positions; every row of it must lie outside the kept
// region (checked once per row: within a row only k varies, and kz grows with k).
void Truncate_general(double* a, int istart, int iend, int jstart, int jend, int kstart, int kend) {
  if (kstart > kend) return;
  const std::size_t len = static_cast<std::size_t>(kend - kstart + 1);
  for (int i = istart; i <= iend; ++i) {
    for (int j = jstart; j <= jend; ++j) {
      const int k = kstart;
      ENGINE_ASSERT((abs(Calc_KY_Tavik(i,j,k))>= TRN_Y || abs(Calc_KX_Tavik(i,j,k))>= TRN_X || Calc_KZ_Tavik(i,j,k)>= TRN_Z));
      std::memset(a + grid_index(i, j, kstart), 0, len * sizeof(double));
    }
  }
}

}  // namespace

int Calc_KX_Tavik(const int& i, const int& /*j*/, const int& /*k*/) { return i <= HNX ? i : i - NX; }

int Calc_KY_Tavik(const int& i, const int& j, const int& /*k*/) {
  ENGINE_ASSERT(i < NX);
  ENGINE_ASSERT(j < NY);
  return j <= HNY ? j : j - NY;
}

int Calc_KZ_Tavik(const int& i, const int& j, const int& k) {
  ENGINE_ASSERT(i < NX);
  ENGINE_ASSERT(j < NY);
  return k / 2;
}

void Truncate_two_third_rule_tavik(double* a) {
  Truncate_general(a, 0, NX - 1, 0, NY - 1, 2 * TRN_Z, NZ_ - 1);
  Truncate_general(a, 0, NX - 1, TRN_Y, NY - TRN_Y, 0, 2 * TRN_Z - 1);
  Truncate_general(a, TRN_X, NX - TRN_X, 0, TRN_Y - 1, 0, 2 * TRN_Z - 1);
  Truncate_general(a, TRN_X, NX - TRN_X, NY - TRN_Y + 1, NY - 1, 0, 2 * TRN_Z - 1);
}

void Init_fft() {
  if (SW_FFT == 0 || SW_FFT == 3) {
    std::fprintf(stderr, "# Tavik rdft3d is selected.\n");
  } else {
    std::fprintf(stderr, "specify SW_FFT correctly.\n");
    std::exit(1);
  }
  make_plans();

  Calc_KX = Calc_KX_Tavik;
  Calc_KY = Calc_KY_Tavik;
  Calc_KZ = Calc_KZ_Tavik;
  Truncate_two_third_rule = Truncate_two_third_rule_tavik;

  free_1d_int(KX_int);
  free_1d_int(KY_int);
  free_1d_int(KZ_int);
  free_1d_double(K2);
  free_1d_double(IK2);
  const std::size_t n = field_size();
  KX_int = alloc_1d_int(n);
  KY_int = alloc_1d_int(n);
  KZ_int = alloc_1d_int(n);
  K2 = alloc_1d_double(n);
  IK2 = alloc_1d_double(n);
  for (int i = 0; i < NX; ++i) {
    for (int j = 0; j < NY; ++j) {
      for (int k = 0; k < NZ_; ++k) {
        const std::size_t m = grid_index(i, j, k);
        KX_int[m] = Calc_KX(i, j, k);
        KY_int[m] = Calc_KY(i, j, k);
        KZ_int[m] = Calc_KZ(i, j, k);
        const double kx = KX_int[m] * WAVE_X;
        const double ky = KY_int[m] * WAVE_Y;
        const double kz = KZ_int[m] * WAVE_Z;
        K2[m] = kx * kx + ky * ky + kz * kz;
        IK2[m] = K2[m] > 0.0 ? 1.0 / K2[m] : 0.0;
      }
    }
  }
}

void A2a_k(double* a) {
  ENGINE_ASSERT(plans.forward != nullptr && plans.size == field_size());
  run_in_place(a, [](double* p) {
    fftw_execute_dft_r2c(plans.forward, p, reinterpret_cast<fftw_complex*>(p));
  });
  conjugate_scaled(a, plans.size, 1.0);
}

void A_k2a(double* a) {
  ENGINE_ASSERT(plans.inverse != nullptr && plans.size == field_size());
  conjugate_scaled(a, plans.size, plans.scale);
  run_in_place(a, [](double* p) {
    fftw_execute_dft_c2r(plans.inverse, reinterpret_cast<fftw_complex*>(p), p);
  });
}
