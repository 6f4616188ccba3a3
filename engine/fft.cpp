// Transform layer on FFTW3: in-place plans made once per grid in Init_fft and reused, no allocation
// per call. FFTW's real transforms use the kernel exp(-i...); for real input the exp(+i...)
// coefficients are their complex conjugates, so the imaginary entries are negated (and, for the
// inverse, everything scaled by 1/(NX*NY*NZ)) between stages. The padded field layout is exactly
// FFTW's in-place layout, so the field itself is transformed without copies.
#include "engine/fft.h"

#include <fftw3.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/alloc.h"
#include "engine/check.h"
#include "engine/grid.h"
#include "engine/zero_span.h"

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

// Columns per piece of the inverse transform of partly vanishing coefficients.
constexpr int kChunk = 4;

// Plans are chosen by FFTW's estimate, not by timing trial transforms: a timed choice depends on the
// machine's load, and another algorithm rounds differently in the last bits, so two runs of one
// input (a straight run and its resume) would no longer agree byte for byte.
constexpr unsigned kPlanning = FFTW_ESTIMATE;

struct Plans {
  fftw_plan slab_forward = nullptr;  // 2-D r2c over (y, z) of one x-slab
  fftw_plan slab_inverse = nullptr;  // 2-D c2r over (y, z) of one x-slab
  fftw_plan x_forward = nullptr;     // 1-D complex transforms along x, kernel exp(+i...)
  fftw_plan x_inverse = nullptr;     // the same with exp(-i...)
  // Pieces of the inverse for coefficients that vanish beyond some kz (as the 2/3 rule leaves them):
  fftw_plan x_inverse_chunk = nullptr;   // x_inverse on kChunk adjacent (j, kz) columns
  fftw_plan x_inverse_column = nullptr;  // x_inverse on one column
  fftw_plan x_inverse_kept = nullptr;    // x_inverse on the TRN_Z columns kz < TRN_Z of one j
  fftw_plan y_inverse_chunk = nullptr;   // exp(+i...) along y on kChunk adjacent kz columns of a slab
  fftw_plan y_inverse_column = nullptr;  // the same on one column
  fftw_plan y_inverse_kept = nullptr;    // the same on the TRN_Z columns kz < TRN_Z
  int kept = 0;                          // TRN_Z, clamped to 1..HNZ_
  fftw_plan z_inverse_rows = nullptr;    // 1-D c2r along z of every row of a slab
  fftw_plan z_forward_rows = nullptr;    // 1-D r2c along z of every row of a slab
  fftw_plan x_forward_plane = nullptr;   // x_forward on the HNZ_ columns of one y plane
  fftw_plan x_forward_kept = nullptr;    // x_forward on the TRN_Z columns kz < TRN_Z of one y plane
  fftw_plan y_forward_kept = nullptr;    // exp(-i...) along y on the TRN_Z columns kz < TRN_Z of a slab
  std::vector<int> x_pairs;              // per j: pairs kz < x_pairs[j] hold the nonzero coefficients
  double* staging = nullptr;         // made on first use, for fields aligned unlike the planning array
  std::size_t size = 0;              // doubles per field
  std::size_t slab = 0;              // doubles per x-slab: NY*NZ_
  int buffer_alignment = 0;
  double scale = 0.0;  // 1/(NX*NY*NZ)
};
Plans plans;
long transform_count = 0;

void release_plans() {
  for (fftw_plan p : {plans.slab_forward, plans.slab_inverse, plans.x_forward, plans.x_inverse,
                      plans.x_inverse_chunk, plans.x_inverse_column, plans.y_inverse_chunk, plans.y_inverse_column,
                      plans.z_inverse_rows, plans.x_inverse_kept, plans.y_inverse_kept, plans.z_forward_rows,
                      plans.x_forward_plane, plans.x_forward_kept, plans.y_forward_kept})
    if (p) fftw_destroy_plan(p);
  free_1d_double(plans.staging);
  plans = Plans{};
}

// The forward transform is done slab by slab: a 2-D r2c over (y, z) gives FFTW's exp(-i...)
// coefficients, conjugated right away while the slab is in cache (for real data the conjugate is
// the exp(+i...) transform), then 1-D exp(+i...) transforms along x finish the job. The inverse
// runs the same stages backwards. Slabs whose start may differ in alignment from slab 0 get
// plans that accept any alignment.
void make_plans() {
  release_plans();
  plans.size = field_size();
  plans.slab = static_cast<std::size_t>(NY) * static_cast<std::size_t>(NZ_);
  // The planning array lives only while planning (a timed planning would overwrite it); fields allocated by
  // the engine share its alignment, so the plans then run on them directly.
  double* buffer = alloc_1d_double_for(plans.size, "the transforms' planning field");
  plans.buffer_alignment = fftw_alignment_of(buffer);
  auto* cbuf = reinterpret_cast<fftw_complex*>(buffer);
  const unsigned slab_flags = kPlanning | ((plans.slab * sizeof(double)) % 64 == 0 ? 0u : FFTW_UNALIGNED);
  plans.slab_forward = fftw_plan_dft_r2c_2d(NY, NZ, buffer, cbuf, slab_flags);
  plans.slab_inverse = fftw_plan_dft_c2r_2d(NY, NZ, cbuf, buffer, slab_flags);
  const int nx = NX;
  const int columns = NY * HNZ_;  // complex entries per x-slab
  plans.x_forward = fftw_plan_many_dft(1, &nx, columns, cbuf, nullptr, columns, 1, cbuf, nullptr, columns, 1,
                                       FFTW_BACKWARD, kPlanning);
  plans.x_inverse = fftw_plan_many_dft(1, &nx, columns, cbuf, nullptr, columns, 1, cbuf, nullptr, columns, 1,
                                       FFTW_FORWARD, kPlanning);
  const int chunk = std::min(kChunk, HNZ_);
  plans.x_inverse_chunk = fftw_plan_many_dft(1, &nx, chunk, cbuf, nullptr, columns, 1, cbuf, nullptr, columns, 1,
                                             FFTW_FORWARD, kPlanning);
  plans.x_inverse_column = fftw_plan_many_dft(1, &nx, 1, cbuf, nullptr, columns, 1, cbuf, nullptr, columns, 1,
                                              FFTW_FORWARD, kPlanning);
  const int ny = NY, nz = NZ, hnz = HNZ_, nz_pad = NZ_;
  plans.y_inverse_chunk = fftw_plan_many_dft(1, &ny, chunk, cbuf, nullptr, hnz, 1, cbuf, nullptr, hnz, 1,
                                             FFTW_BACKWARD, kPlanning);
  plans.y_inverse_column = fftw_plan_many_dft(1, &ny, 1, cbuf, nullptr, hnz, 1, cbuf, nullptr, hnz, 1,
                                              FFTW_BACKWARD, kPlanning);
  plans.z_inverse_rows = fftw_plan_many_dft_c2r(1, &nz, NY, cbuf, nullptr, 1, hnz, buffer, nullptr, 1, nz_pad,
                                                slab_flags);
  plans.kept = std::clamp(TRN_Z, 1, HNZ_);
  plans.x_inverse_kept = fftw_plan_many_dft(1, &nx, plans.kept, cbuf, nullptr, columns, 1, cbuf, nullptr, columns,
                                            1, FFTW_FORWARD, kPlanning);
  plans.y_inverse_kept = fftw_plan_many_dft(1, &ny, plans.kept, cbuf, nullptr, hnz, 1, cbuf, nullptr, hnz, 1,
                                            FFTW_BACKWARD, kPlanning);
  plans.z_forward_rows = fftw_plan_many_dft_r2c(1, &nz, NY, buffer, nullptr, 1, nz_pad, cbuf, nullptr, 1, hnz,
                                                slab_flags);
  plans.x_forward_plane = fftw_plan_many_dft(1, &nx, hnz, cbuf, nullptr, columns, 1, cbuf, nullptr, columns, 1,
                                             FFTW_BACKWARD, kPlanning);
  plans.x_forward_kept = fftw_plan_many_dft(1, &nx, plans.kept, cbuf, nullptr, columns, 1, cbuf, nullptr, columns,
                                            1, FFTW_BACKWARD, kPlanning);
  plans.y_forward_kept = fftw_plan_many_dft(1, &ny, plans.kept, cbuf, nullptr, hnz, 1, cbuf, nullptr, hnz, 1,
                                            FFTW_FORWARD, kPlanning);
  plans.x_pairs.assign(static_cast<std::size_t>(NY), 0);
  free_1d_double(buffer);
  if (!plans.slab_forward || !plans.slab_inverse || !plans.x_forward || !plans.x_inverse ||
      !plans.x_inverse_chunk || !plans.x_inverse_column || !plans.y_inverse_chunk || !plans.y_inverse_column ||
      !plans.z_inverse_rows || !plans.x_inverse_kept || !plans.y_inverse_kept || !plans.z_forward_rows ||
      !plans.x_forward_plane || !plans.x_forward_kept || !plans.y_forward_kept) {
    // The transform library does not say how much it asked for.
    std::fprintf(stderr, "Allocation Failure! the transform plans of the %d x %d x %d grid could not be made\n", NX,
                 NY, NZ);
    std::exit(1);
  }
  plans.scale = 1.0 / (static_cast<double>(NX) * static_cast<double>(NY) * static_cast<double>(NZ));
}

// a[m] *= (m even ? s : -s): complex conjugate, times s. Cloned for wider vector units, chosen when
// the program starts (the same arithmetic in each clone).
__attribute__((target_clones("avx512f", "avx2", "default"))) void conjugate_scaled(double* a, std::size_t n,
                                                                                  double s) {
  for (std::size_t m = 0; m < n; m += 2) {
    a[m] *= s;
    a[m + 1] *= -s;
  }
}

void forward_slab(double* a, int i) {
  double* slab = a + static_cast<std::size_t>(i) * plans.slab;
  fftw_execute_dft_r2c(plans.slab_forward, slab, reinterpret_cast<fftw_complex*>(slab));
  conjugate_scaled(slab, plans.slab, 1.0);
}

void forward_x(double* a) {
  ++transform_count;
  fftw_execute_dft(plans.x_forward, reinterpret_cast<fftw_complex*>(a), reinterpret_cast<fftw_complex*>(a));
}

void forward_in_place(double* a) {
  for (int i = 0; i < NX; ++i) forward_slab(a, i);
  forward_x(a);
}

// Number of complex pairs of the row up to its last nonzero entry (-0.0 counts as zero, NaN does
// not). The test ORs the bits without the sign, eight entries at a time, so that it vectorizes.
inline int used_pairs(const double* row, int len) {
  typedef std::uint64_t v8u __attribute__((vector_size(64)));
  int e = len;
  while (e >= 8) {
    v8u v;
    std::memcpy(&v, row + e - 8, sizeof v);
    v <<= 1;
    const std::uint64_t any = (v[0] | v[1]) | (v[2] | v[3]) | (v[4] | v[5]) | (v[6] | v[7]);
    if (any != 0) break;
    e -= 8;
  }
  while (e > 0 && (std::bit_cast<std::uint64_t>(row[e - 1]) << 1) == 0) --e;
  return (e + 1) / 2;
}

// x_pairs[j] = pairs of plane j up to the last kz column with a nonzero entry at any x.
__attribute__((target_clones("avx512f", "avx2", "default"))) void column_widths(const double* a,
                                                                               std::vector<int>& x_pairs) {
  const int ny = NY, hnz = HNZ_, row_len = NZ_;
  std::fill(x_pairs.begin(), x_pairs.end(), 0);
  // The rows are read from their end backwards, which the hardware does not foresee: the part of
  // the next row that the last row needed is fetched ahead (rows near each other end alike).
  int scan_from = row_len - 8;
  for (int i = 0; i < NX; ++i) {
    const double* slab = a + static_cast<std::size_t>(i) * plans.slab;
    for (int j = 0; j < ny; ++j) {
      if (x_pairs[j] >= hnz) continue;
      const double* row = slab + static_cast<std::size_t>(j) * row_len;
      for (int k = std::max(0, scan_from); k < row_len; k += 8) __builtin_prefetch(row + row_len + k);
      const int used = used_pairs(row, row_len);
      x_pairs[j] = std::max(x_pairs[j], used);
      scan_from = 2 * used - 8;
    }
  }
}

// Transforms the columns [0, width) of a run of `limit` adjacent complex columns: all of the kept
// width at once when they fit in it, else kChunk at a time and the rest one by one.
void columns_in_place(fftw_complex* run, int width, int limit, fftw_plan kept_plan, fftw_plan chunk_plan,
                      fftw_plan column_plan) {
  if (width <= 0) return;
  if (width <= plans.kept) {
    fftw_execute_dft(kept_plan, run, run);
    return;
  }
  const int chunk = std::min(kChunk, limit);
  int c = 0;
  for (; c < width && c + chunk <= limit; c += chunk) fftw_execute_dft(chunk_plan, run + c, run + c);
  for (; c < width; ++c) fftw_execute_dft(column_plan, run + c, run + c);
}

// The inverse skips what is known to stay zero: a (j, kz) column that vanishes for every x gives
// zeros along x, and a kz column that then vanishes for every y gives zeros along y. Coefficients
// cut by the 2/3 rule so cost a good deal less to transform. A full spectrum takes the plain path.
// The x stage returns the number of kz columns that the slab stage must transform along y.
// With `cut`, the spectrum is known to vanish outside the region kept by the 2/3 rule and is not
// scanned: plane j holds kz < TRN_Z where |ky| < TRN_Y, nothing elsewhere.
int inverse_x(double* a, bool cut) {
  ++transform_count;
  const int ny = NY, hnz = HNZ_;
  std::vector<int>& x_pairs = plans.x_pairs;
  if (cut) {
    const int trn_y = TRN_Y, kept = std::min(TRN_Z, hnz);
    for (int j = 0; j < ny; ++j) x_pairs[j] = (j < trn_y || j > ny - trn_y) ? kept : 0;
  } else {
    column_widths(a, x_pairs);
  }
  const int y_pairs = *std::max_element(x_pairs.begin(), x_pairs.end());
  const bool x_full = std::all_of(x_pairs.begin(), x_pairs.end(), [&](int p) { return p == hnz; });

  auto* ca = reinterpret_cast<fftw_complex*>(a);
  if (x_full) {
    fftw_execute_dft(plans.x_inverse, ca, ca);
  } else {
    for (int j = 0; j < ny; ++j)
      columns_in_place(ca + static_cast<std::size_t>(j) * hnz, x_pairs[j], hnz, plans.x_inverse_kept,
                       plans.x_inverse_chunk, plans.x_inverse_column);
  }
  return y_pairs;
}

void inverse_slab(double* a, int i, int y_pairs) {
  const int ny = NY, row_len = NZ_;
  double* slab = a + static_cast<std::size_t>(i) * plans.slab;
  auto* cslab = reinterpret_cast<fftw_complex*>(slab);
  if (y_pairs >= HNZ_) {
    conjugate_scaled(slab, plans.slab, plans.scale);
    fftw_execute_dft_c2r(plans.slab_inverse, cslab, slab);
  } else {
    // Pairs from y_pairs on are zero (a cut spectrum need not hold them): set here, in cache.
    for (int j = 0; j < ny; ++j) {
      double* row = slab + static_cast<std::size_t>(j) * row_len;
      conjugate_scaled(row, 2 * static_cast<std::size_t>(y_pairs), plans.scale);
      std::fill(row + 2 * static_cast<std::size_t>(y_pairs), row + row_len, 0.0);
    }
    columns_in_place(cslab, y_pairs, HNZ_, plans.y_inverse_kept, plans.y_inverse_chunk, plans.y_inverse_column);
    fftw_execute_dft_c2r(plans.z_inverse_rows, cslab, slab);
  }
}

void inverse_in_place(double* a) {
  const int y_pairs = inverse_x(a, false);
  for (int i = 0; i < NX; ++i) inverse_slab(a, i, y_pairs);
}

void inverse_cut_in_place(double* a) {
  const int y_pairs = inverse_x(a, true);
  for (int i = 0; i < NX; ++i) inverse_slab(a, i, y_pairs);
}

// Planes j whose rows the 2/3 rule keeps (|ky| < TRN_Y).
inline bool plane_kept(int j) { return j < TRN_Y || j > NY - TRN_Y; }

inline fftw_complex* plane_start(double* a, int j) {
  return reinterpret_cast<fftw_complex*>(a) + static_cast<std::size_t>(j) * static_cast<std::size_t>(HNZ_);
}

void forward_x_plane(double* a, int j) {
  if (j == 0) ++transform_count;
  fftw_complex* p = plane_start(a, j);
  fftw_execute_dft(plans.x_forward_plane, p, p);
}

// The slab stage of a forward transform whose result is cut by the 2/3 rule: r2c along z, then only
// the kept kz columns are conjugated and transformed along y.
void forward_slab_kept(double* a, int i) {
  const int ny = NY, row_len = NZ_;
  double* slab = a + static_cast<std::size_t>(i) * plans.slab;
  auto* cslab = reinterpret_cast<fftw_complex*>(slab);
  fftw_execute_dft_r2c(plans.z_forward_rows, slab, cslab);
  for (int j = 0; j < ny; ++j)
    conjugate_scaled(slab + static_cast<std::size_t>(j) * row_len, 2 * static_cast<std::size_t>(plans.kept), 1.0);
  fftw_execute_dft(plans.y_inverse_kept, cslab, cslab);
}

void forward_x_plane_kept(double* a, int j) {
  if (j == 0) ++transform_count;
  if (!plane_kept(j)) return;
  fftw_complex* p = plane_start(a, j);
  fftw_execute_dft(plans.x_forward_kept, p, p);
}

// Conjugate form: the same stages with the opposite kernel sign and no conjugation or scaling.
void forward_slab_kept_conj(double* a, int i) {
  double* slab = a + static_cast<std::size_t>(i) * plans.slab;
  auto* cslab = reinterpret_cast<fftw_complex*>(slab);
  fftw_execute_dft_r2c(plans.z_forward_rows, slab, cslab);
  fftw_execute_dft(plans.y_forward_kept, cslab, cslab);
}

void forward_x_plane_kept_conj(double* a, int j) {
  if (j == 0) ++transform_count;
  if (!plane_kept(j)) return;
  fftw_complex* p = plane_start(a, j);
  fftw_execute_dft(plans.x_inverse_kept, p, p);
}

void inverse_x_plane_cut_conj(double* a, int j) {
  if (j == 0) ++transform_count;
  if (!plane_kept(j)) return;
  fftw_complex* p = plane_start(a, j);
  fftw_execute_dft(plans.x_forward_kept, p, p);
}

// The slab stage of the cut inverse in conjugate form, from `slab` into `out` (the same slab, or
// a slab-sized buffer allocated like a field). Only planes |ky| < TRN_Y and columns kz < TRN_Z of
// `slab` are read: out takes those, the rest of it is zeroed here, in cache.
void inverse_slab_cut_conj_into(const double* slab, double* out) {
  const int ny = NY, row_len = NZ_;
  auto* cout = reinterpret_cast<fftw_complex*>(out);
  const std::size_t kept = 2 * static_cast<std::size_t>(plans.kept);
  for (int j = 0; j < ny; ++j) {
    const std::size_t at = static_cast<std::size_t>(j) * row_len;
    const std::size_t from = plane_kept(j) ? kept : 0;
    if (out != slab) std::copy_n(slab + at, from, out + at);
    Zero_span(out + at + from, static_cast<std::size_t>(row_len) - from);
  }
  fftw_execute_dft(plans.y_inverse_kept, cout, cout);
  fftw_execute_dft_c2r(plans.z_inverse_rows, cout, out);
}

void inverse_slab_cut_conj(double* a, int i) {
  double* slab = a + static_cast<std::size_t>(i) * plans.slab;
  inverse_slab_cut_conj_into(slab, slab);
}

void forward_kept_in_place(double* a) {
  for (int i = 0; i < NX; ++i) forward_slab_kept(a, i);
  for (int j = 0; j < NY; ++j) forward_x_plane_kept(a, j);
}

// Runs a transform on the field in place; a field whose alignment differs from the planning array
// goes through a staging copy (FFTW's new-array execution needs equal alignment).
void run_in_place(double* a, void (*transform)(double*)) {
  if (fftw_alignment_of(a) == plans.buffer_alignment) {
    transform(a);
    return;
  }
  if (plans.staging == nullptr) plans.staging = alloc_1d_double_for(plans.size, "the transforms' staging field");
  std::memcpy(plans.staging, a, plans.size * sizeof(double));
  transform(plans.staging);
  std::memcpy(a, plans.staging, plans.size * sizeof(double));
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
  KX_int = alloc_1d_int_for(n, "a wave-number field");
  KY_int = alloc_1d_int_for(n, "a wave-number field");
  KZ_int = alloc_1d_int_for(n, "a wave-number field");
  K2 = alloc_1d_double_for(n, "a wave-number field");
  IK2 = alloc_1d_double_for(n, "a wave-number field");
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
  ENGINE_ASSERT(plans.x_forward != nullptr && plans.size == field_size());
  run_in_place(a, forward_in_place);
}

void A_k2a(double* a) {
  ENGINE_ASSERT(plans.x_inverse != nullptr && plans.size == field_size());
  run_in_place(a, inverse_in_place);
}

long Fft_transform_count() { return transform_count; }

bool Fft_stageable(const double* a) {
  return plans.x_forward != nullptr && plans.size == field_size() &&
         fftw_alignment_of(const_cast<double*>(a)) == plans.buffer_alignment;
}

int Fft_inverse_x_stage(double* a) { return inverse_x(a, false); }
int Fft_inverse_x_stage_cut(double* a) { return inverse_x(a, true); }

void A_k2a_cut(double* a) {
  ENGINE_ASSERT(plans.x_inverse != nullptr && plans.size == field_size());
  run_in_place(a, inverse_cut_in_place);
}
void Fft_inverse_slab_stage(double* a, int i, int y_width) { inverse_slab(a, i, y_width); }
void Fft_forward_slab_stage(double* a, int i) { forward_slab(a, i); }
void Fft_forward_x_stage(double* a) { forward_x(a); }

void A2a_k_kept(double* a) {
  ENGINE_ASSERT(plans.x_forward != nullptr && plans.size == field_size());
  run_in_place(a, forward_kept_in_place);
}
void Fft_forward_x_plane(double* a, int j) { forward_x_plane(a, j); }
void Fft_forward_slab_stage_kept(double* a, int i) { forward_slab_kept(a, i); }
void Fft_forward_x_plane_kept(double* a, int j) { forward_x_plane_kept(a, j); }
void Fft_forward_slab_stage_kept_conj(double* a, int i) { forward_slab_kept_conj(a, i); }
void Fft_forward_x_plane_kept_conj(double* a, int j) { forward_x_plane_kept_conj(a, j); }
void Fft_inverse_x_plane_cut_conj(double* a, int j) { inverse_x_plane_cut_conj(a, j); }
void Fft_inverse_slab_stage_cut_conj(double* a, int i) { inverse_slab_cut_conj(a, i); }
void Fft_inverse_slab_stage_cut_conj_to(const double* a, int i, double* out) {
  inverse_slab_cut_conj_into(a + static_cast<std::size_t>(i) * plans.slab, out);
}
double Fft_inverse_scale() { return plans.scale; }
bool Fft_plane_kept(int j) { return plane_kept(j); }
