// Transform layer on FFTW3: plans made once per grid in Init_fft and reused, no allocation per call.
// FFTW's real transforms use the kernel exp(-i...); for real input the exp(+i...) coefficients are
// their complex conjugates, so the imaginary entries are negated (and, for the inverse, everything
// scaled by 1/(NX*NY*NZ)) between stages. The padded field layout is exactly FFTW's in-place
// layout, so the (y, z) stages transform the field's x-slabs in place. The x stage works on one y
// plane at a time, copied into a buffer: in the field the NX entries of an x column lie NY*NZ_
// doubles apart, a power of two times the row at the grids users run, so that they all fall in one
// set of the cache and a transform in place there runs several times slower than the whole copy.
#include "engine/fft.h"

#include <fftw3.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <bit>
#include <cmath>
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

// Columns per piece of the inverse transform along y of partly vanishing coefficients.
constexpr int kChunk = 4;

// Complex entries per cache line.
constexpr int kLine = 4;

// Plans are chosen by FFTW's estimate, not by timing trial transforms: a timed choice depends on the
// machine's load, and another algorithm rounds differently in the last bits, so two runs of one
// input (a straight run and its resume) would no longer agree byte for byte.
constexpr unsigned kPlanning = FFTW_ESTIMATE;

struct Plans {
  fftw_plan y_forward = nullptr;     // exp(-i...) along y on the HNZ_ columns of one x-slab
  fftw_plan y_inverse = nullptr;     // exp(+i...) the same
  // Along x, on the plane buffer (NX rows of plane_stride complex entries):
  fftw_plan x_plus = nullptr;        // kernel exp(+i...) on its HNZ_ columns
  fftw_plan x_plus_kept = nullptr;   // the same on its TRN_Z columns kz < TRN_Z
  fftw_plan x_minus_kept = nullptr;  // exp(-i...) on the columns kz < TRN_Z
  // Along y on a slab, for coefficients that vanish beyond some kz (as the 2/3 rule leaves them):
  fftw_plan y_inverse_chunk = nullptr;   // exp(+i...) on kChunk adjacent kz columns
  fftw_plan y_inverse_column = nullptr;  // the same on one column
  fftw_plan y_inverse_kept = nullptr;    // the same on the TRN_Z columns kz < TRN_Z
  fftw_plan y_forward_kept = nullptr;    // exp(-i...) on the columns kz < TRN_Z
  int kept = 0;                          // TRN_Z, clamped to 1..HNZ_
  // Along z, on every row of a slab: for even NZ a complex transform of NZ/2 points on the row's
  // entries taken as pairs, finished by split_forward / begun by split_inverse; else c2r / r2c.
  bool z_split = false;
  fftw_plan z_inverse_rows = nullptr;
  fftw_plan z_forward_rows = nullptr;
  std::vector<double> twiddle;  // exp(-i 2pi k/NZ), k = 0..NZ/2, as (re, im) pairs
  double* plane = nullptr;           // the plane buffer
  std::size_t plane_stride = 0;      // doubles per row of the plane buffer
  double* staging = nullptr;         // made on first use, for fields aligned unlike the planning array
  std::size_t size = 0;              // doubles per field
  std::size_t slab = 0;              // doubles per x-slab: NY*NZ_
  int buffer_alignment = 0;
  double scale = 0.0;  // 1/(NX*NY*NZ)
};
Plans plans;
long transform_count = 0;

void release_plans() {
  for (fftw_plan p : {plans.y_forward, plans.y_inverse, plans.x_plus, plans.x_plus_kept, plans.x_minus_kept,
                      plans.y_inverse_chunk, plans.y_inverse_column, plans.y_inverse_kept, plans.y_forward_kept,
                      plans.z_inverse_rows, plans.z_forward_rows})
    if (p) fftw_destroy_plan(p);
  fftw_free(plans.plane);
  free_1d_double(plans.staging);
  plans = Plans{};
}

// Twiddle factors exp(-i 2pi k/n) for k = 0..n/2 (n even), each from an angle reduced to the first
// octant, so that the values at a quarter and a half turn are exact and the others as close as the
// library's cos and sin are there.
std::vector<double> z_twiddles(int n) {
  const int h = n / 2;
  std::vector<double> w(2 * static_cast<std::size_t>(h) + 2);
  const double turn = 6.283185307179586476925286766559;
  for (int k = 0; k <= h; ++k) {
    int m = k;
    double c_sign = 1.0;
    if (4 * m > n) {  // pi - angle
      m = h - m;
      c_sign = -1.0;
    }
    double c = 0.0, s = 0.0;
    if (n % 4 == 0 && 8 * m > n) {  // pi/2 - angle
      const double t = turn * (n / 4 - m) / n;
      c = std::sin(t);
      s = std::cos(t);
    } else {
      const double t = turn * m / n;
      c = std::cos(t);
      s = std::sin(t);
    }
    w[2 * static_cast<std::size_t>(k)] = c_sign * c;
    w[2 * static_cast<std::size_t>(k) + 1] = -s;
  }
  return w;
}

// The forward transform is done slab by slab: a real transform along z and a complex one along y
// give FFTW's exp(-i...) coefficients, conjugated right away while the slab is in cache (for real
// data the conjugate is the exp(+i...) transform), then 1-D exp(+i...) transforms along x finish
// the job, plane by plane. The inverse conjugates and scales as it copies each plane in, and then
// runs exp(+i...) stages only, the last of them the real one along z. Slabs whose start may differ in alignment from slab 0 get plans
// that accept any alignment.
void make_plans() {
  release_plans();
  plans.size = field_size();
  plans.slab = static_cast<std::size_t>(NY) * static_cast<std::size_t>(NZ_);
  // The planning array lives only while planning; fields allocated by the engine share its alignment,
  // so the plans then run on them directly. The estimate neither reads nor writes it (a timed
  // planning would overwrite it): its pages are never made.
  double* buffer = alloc_1d_double_untouched_for(plans.size, "the transforms' planning field");
  plans.buffer_alignment = fftw_alignment_of(buffer);
  auto* cbuf = reinterpret_cast<fftw_complex*>(buffer);
  const unsigned slab_flags = kPlanning | ((plans.slab * sizeof(double)) % 64 == 0 ? 0u : FFTW_UNALIGNED);
  const int nx = NX, ny = NY, nz = NZ, hnz = HNZ_, nz_pad = NZ_;
  plans.y_forward = fftw_plan_many_dft(1, &ny, hnz, cbuf, nullptr, hnz, 1, cbuf, nullptr, hnz, 1, FFTW_FORWARD,
                                       slab_flags);
  plans.y_inverse = fftw_plan_many_dft(1, &ny, hnz, cbuf, nullptr, hnz, 1, cbuf, nullptr, hnz, 1, FFTW_BACKWARD,
                                       slab_flags);
  const int chunk = std::min(kChunk, HNZ_);
  plans.kept = std::clamp(TRN_Z, 1, HNZ_);
  plans.y_inverse_chunk = fftw_plan_many_dft(1, &ny, chunk, cbuf, nullptr, hnz, 1, cbuf, nullptr, hnz, 1,
                                             FFTW_BACKWARD, kPlanning);
  plans.y_inverse_column = fftw_plan_many_dft(1, &ny, 1, cbuf, nullptr, hnz, 1, cbuf, nullptr, hnz, 1,
                                              FFTW_BACKWARD, kPlanning);
  plans.y_inverse_kept = fftw_plan_many_dft(1, &ny, plans.kept, cbuf, nullptr, hnz, 1, cbuf, nullptr, hnz, 1,
                                            FFTW_BACKWARD, kPlanning);
  plans.y_forward_kept = fftw_plan_many_dft(1, &ny, plans.kept, cbuf, nullptr, hnz, 1, cbuf, nullptr, hnz, 1,
                                            FFTW_FORWARD, kPlanning);
  // FFTW's estimate plans a real transform along z with a scalar codelet, the complex one of half
  // its length with vector ones, several times faster.
  plans.z_split = NZ % 2 == 0;
  if (plans.z_split) {
    const int half = NZ / 2;
    plans.z_inverse_rows = fftw_plan_many_dft(1, &half, NY, cbuf, nullptr, 1, hnz, cbuf, nullptr, 1, hnz,
                                              FFTW_BACKWARD, slab_flags);
    plans.z_forward_rows = fftw_plan_many_dft(1, &half, NY, cbuf, nullptr, 1, hnz, cbuf, nullptr, 1, hnz,
                                              FFTW_FORWARD, slab_flags);
    plans.twiddle = z_twiddles(NZ);
  } else {
    plans.z_inverse_rows = fftw_plan_many_dft_c2r(1, &nz, NY, cbuf, nullptr, 1, hnz, buffer, nullptr, 1, nz_pad,
                                                  slab_flags);
    plans.z_forward_rows = fftw_plan_many_dft_r2c(1, &nz, NY, buffer, nullptr, 1, nz_pad, cbuf, nullptr, 1, hnz,
                                                  slab_flags);
  }
  free_1d_double(buffer);
  // Rows of the plane buffer start on cache lines, an odd number of lines apart, so that the NX
  // entries of a column spread over every set of the cache.
  int lines = (HNZ_ + kLine - 1) / kLine;
  if (lines % 2 == 0) ++lines;
  const int stride = lines * kLine;  // complex entries per row
  plans.plane_stride = 2 * static_cast<std::size_t>(stride);
  plans.plane = fftw_alloc_real(static_cast<std::size_t>(NX) * plans.plane_stride);
  if (plans.plane != nullptr) {
    auto* cplane = reinterpret_cast<fftw_complex*>(plans.plane);
    plans.x_plus = fftw_plan_many_dft(1, &nx, hnz, cplane, nullptr, stride, 1, cplane, nullptr, stride, 1,
                                      FFTW_BACKWARD, kPlanning);
    plans.x_plus_kept = fftw_plan_many_dft(1, &nx, plans.kept, cplane, nullptr, stride, 1, cplane, nullptr, stride,
                                           1, FFTW_BACKWARD, kPlanning);
    plans.x_minus_kept = fftw_plan_many_dft(1, &nx, plans.kept, cplane, nullptr, stride, 1, cplane, nullptr,
                                            stride, 1, FFTW_FORWARD, kPlanning);
  }
  if (!plans.y_forward || !plans.y_inverse || !plans.plane || !plans.x_plus || !plans.x_plus_kept ||
      !plans.x_minus_kept || !plans.y_inverse_chunk || !plans.y_inverse_column || !plans.y_inverse_kept ||
      !plans.y_forward_kept || !plans.z_inverse_rows || !plans.z_forward_rows) {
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

// Planes j whose rows the 2/3 rule keeps (|ky| < TRN_Y).
inline bool plane_kept(int j) { return j < TRN_Y || j > NY - TRN_Y; }

// Four complex pairs as one vector, for the split passes.
typedef double v8d __attribute__((vector_size(64)));
typedef long long v8i __attribute__((vector_size(64)));
[[gnu::always_inline]] inline v8d load8(const double* p) {
  v8d v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline void store8(double* p, v8d v) { std::memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline v8d swap_pairs(v8d v) { return __builtin_shuffle(v, v8i{1, 0, 3, 2, 5, 4, 7, 6}); }
[[gnu::always_inline]] inline v8d reverse_pairs(v8d v) { return __builtin_shuffle(v, v8i{6, 7, 4, 5, 2, 3, 0, 1}); }
[[gnu::always_inline]] inline v8d dup_re(v8d v) { return __builtin_shuffle(v, v8i{0, 0, 2, 2, 4, 4, 6, 6}); }
[[gnu::always_inline]] inline v8d dup_im(v8d v) { return __builtin_shuffle(v, v8i{1, 1, 3, 3, 5, 5, 7, 7}); }
constexpr v8d kConj = {1.0, -1.0, 1.0, -1.0, 1.0, -1.0, 1.0, -1.0};   // times: conjugate
constexpr v8d kNegRe = {-1.0, 1.0, -1.0, 1.0, -1.0, 1.0, -1.0, 1.0};  // times a swapped pair: times i

// Row r of NZ real entries x, taken as NZ/2 complex ones z[m] = x[2m] + i x[2m+1] and transformed
// to Z (exp(-i...)), gives the real row's coefficients X[k] = E[k] + w^k O[k], k = 0..NZ/2, with
// E = (Z[k] + conj(Z[NZ/2-k]))/2 and O = (Z[k] - conj(Z[NZ/2-k]))/2i the transforms of the even and
// odd entries, w = exp(-i 2pi/NZ). The pairs (k, NZ/2-k) are done at once, in place: each
// iteration reads and writes its own two pairs only (so no iteration depends on another), and the
// middle pair k = NZ/4, its own partner, is X = conj(Z).
__attribute__((target_clones("avx512f", "avx2", "default"))) void split_forward(double* slab, int rows,
                                                                               const double* __restrict w) {
  const int h = NZ / 2;
  const v8d half = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
  for (int r = 0; r < rows; ++r) {
    double* z = slab + static_cast<std::size_t>(r) * NZ_;
    const double z0r = z[0], z0i = z[1];
    const double mid_r = z[h], mid_i = z[h + 1];  // the middle pair, for even NZ/2
    int k = 1;
    // Four pairs k..k+3 at once with their partners q-3..q (q = NZ/2-k) while the two runs are
    // apart or share the middle pair only (then restored): the arithmetic of the loop below, entry
    // for entry.
    for (; 2 * k + 6 <= h; k += 4) {
      const int q = h - k;
      const v8d a = load8(z + 2 * k), c = reverse_pairs(load8(z + 2 * (q - 3)));
      const v8d e = half * (a + c * kConj);                         // (er, ei)
      const v8d o = half * (swap_pairs(a) * kConj + swap_pairs(c));  // (odr, odi)
      const v8d wv = load8(w + 2 * k);
      const v8d t = dup_re(wv) * o + dup_im(wv) * (swap_pairs(o) * kNegRe);  // w^k O
      store8(z + 2 * k, e + t);
      store8(z + 2 * (q - 3), reverse_pairs((e - t) * kConj));
    }
#pragma GCC ivdep
    for (; 2 * k < h; ++k) {
      const int q = h - k;
      const double ar = z[2 * k], ai = z[2 * k + 1], cr = z[2 * q], ci = z[2 * q + 1];
      const double er = 0.5 * (ar + cr), ei = 0.5 * (ai - ci);
      const double odr = 0.5 * (ai + ci), odi = 0.5 * (cr - ar);
      const double wr = w[2 * k], wi = w[2 * k + 1];
      const double tr = wr * odr - wi * odi, ti = wr * odi + wi * odr;
      z[2 * k] = er + tr;
      z[2 * k + 1] = ei + ti;
      z[2 * q] = er - tr;  // X[NZ/2-k] = conj(E[k] - w^k O[k])
      z[2 * q + 1] = ti - ei;
    }
    if (h % 2 == 0 && h > 0) {
      z[h] = mid_r;
      z[h + 1] = -mid_i;
    }
    z[0] = z0r + z0i;
    z[1] = 0.0;
    z[2 * h] = z0r - z0i;
    z[2 * h + 1] = 0.0;
  }
}

// The converse: from the coefficients X[k], k = 0..NZ/2, of real rows (the imaginary parts at k = 0
// and NZ/2 ignored), Z[k] = (X[k] + conj(X[NZ/2-k])) + i (X[k] - conj(X[NZ/2-k])) conj(w^k) for
// k < NZ/2, whose exp(+i...) transform of NZ/2 points holds x[2m] + i x[2m+1] (unscaled, as c2r).
// In place by pairs (k, NZ/2-k) as split_forward; the middle pair is Z = 2 conj(X).
__attribute__((target_clones("avx512f", "avx2", "default"))) void split_inverse(double* slab, int rows,
                                                                               const double* __restrict w) {
  const int h = NZ / 2;
  for (int r = 0; r < rows; ++r) {
    double* x = slab + static_cast<std::size_t>(r) * NZ_;
    const double x0r = x[0], xhr = x[2 * h];
    const double mid_r = x[h], mid_i = x[h + 1];
    int k = 1;
    // Four pairs at once, as in split_forward.
    for (; 2 * k + 6 <= h; k += 4) {
      const int q = h - k;
      const v8d a = load8(x + 2 * k), c = reverse_pairs(load8(x + 2 * (q - 3)));
      const v8d e = a + c * kConj;  // (er, ei)
      const v8d d = a - c * kConj;  // (dr, di)
      const v8d wv = load8(w + 2 * k);
      const v8d vi = -dup_im(wv);
      const v8d od = dup_re(wv) * d + vi * (swap_pairs(d) * kNegRe);  // (odr, odi)
      store8(x + 2 * k, e + swap_pairs(od) * kNegRe);
      store8(x + 2 * (q - 3), reverse_pairs(e * kConj + swap_pairs(od)));
    }
#pragma GCC ivdep
    for (; 2 * k < h; ++k) {
      const int q = h - k;
      const double ar = x[2 * k], ai = x[2 * k + 1], cr = x[2 * q], ci = x[2 * q + 1];
      const double er = ar + cr, ei = ai - ci;
      const double dr = ar - cr, di = ai + ci;
      const double vr = w[2 * k], vi = -w[2 * k + 1];
      const double odr = dr * vr - di * vi, odi = dr * vi + di * vr;
      x[2 * k] = er - odi;
      x[2 * k + 1] = ei + odr;
      x[2 * q] = er + odi;  // conj(E) + i conj(O)
      x[2 * q + 1] = odr - ei;
    }
    if (h % 2 == 0 && h > 0) {
      x[h] = 2.0 * mid_r;
      x[h + 1] = -2.0 * mid_i;
    }
    x[0] = x0r + xhr;
    x[1] = x0r - xhr;
  }
}

// Real transform along z (r2c, exp(-i...)) of every row of a slab, in place.
void z_forward(double* slab) {
  auto* cslab = reinterpret_cast<fftw_complex*>(slab);
  if (!plans.z_split) {
    fftw_execute_dft_r2c(plans.z_forward_rows, slab, cslab);
    return;
  }
  fftw_execute_dft(plans.z_forward_rows, cslab, cslab);
  split_forward(slab, NY, plans.twiddle.data());
}

// Its inverse (c2r, unscaled), in place; the two padding entries of each row are left undefined.
void z_inverse(double* slab) {
  auto* cslab = reinterpret_cast<fftw_complex*>(slab);
  if (!plans.z_split) {
    fftw_execute_dft_c2r(plans.z_inverse_rows, cslab, slab);
    return;
  }
  split_inverse(slab, NY, plans.twiddle.data());
  fftw_execute_dft(plans.z_inverse_rows, cslab, cslab);
}

// 2-D transform over (y, z) of one x-slab: FFTW's exp(-i...) coefficients.
void slab_forward(double* slab) {
  z_forward(slab);
  fftw_execute_dft(plans.y_forward, reinterpret_cast<fftw_complex*>(slab), reinterpret_cast<fftw_complex*>(slab));
}

void forward_slab(double* a, int i) {
  double* slab = a + static_cast<std::size_t>(i) * plans.slab;
  slab_forward(slab);
  conjugate_scaled(slab, plans.slab, 1.0);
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

// Start of row i of plane j in the field: the HNZ_ pairs of (i, j).
inline double* field_row(double* a, int i, int j) {
  return a + static_cast<std::size_t>(i) * plans.slab + static_cast<std::size_t>(j) * NZ_;
}

// Rows (i, j) whose entries the 2/3 rule keeps in kx (|kx| < TRN_X).
inline bool row_kept(int i) { return i < TRN_X || i > NX - TRN_X; }

// Which rows of a plane a copy moves: all of them, or those the 2/3 rule keeps (the others of the
// buffer are then zero: in a cut spectrum they vanish, so they need not be read).
enum class Rows { all, kept };

// Copies the first `pairs` pairs of the rows of plane j into the plane buffer (the rows are read
// whole, which the hardware streams well).
void gather_plane(const double* a, int j, int pairs, Rows rows) {
  const std::size_t len = 2 * static_cast<std::size_t>(pairs);
  for (int i = 0; i < NX; ++i) {
    double* dst = plans.plane + static_cast<std::size_t>(i) * plans.plane_stride;
    if (rows == Rows::all || row_kept(i))
      std::memcpy(dst, field_row(const_cast<double*>(a), i, j), len * sizeof(double));
    else
      Zero_span(dst, len);
  }
}

// The same for every row, each pair conjugated and scaled by s on the way. Returns the number of
// pairs of the plane up to its last column with a nonzero entry in any row (of the entries as stored).
__attribute__((target_clones("avx512f", "avx2", "default"))) int gather_plane_conjugated(const double* a, int j,
                                                                                        int pairs, double s) {
  const std::size_t len = 2 * static_cast<std::size_t>(pairs);
  int used = 0;
  for (int i = 0; i < NX; ++i) {
    const double* __restrict src = field_row(const_cast<double*>(a), i, j);
    double* __restrict dst = plans.plane + static_cast<std::size_t>(i) * plans.plane_stride;
    for (std::size_t m = 0; m < len; m += 2) {
      dst[m] = src[m] * s;
      dst[m + 1] = src[m + 1] * -s;
    }
    if (used < pairs) used = std::max(used, used_pairs(src, static_cast<int>(len)));
  }
  return used;
}

// Copies the first `pairs` pairs of the rows of the plane buffer back to plane j of the field.
void scatter_plane(double* a, int j, int pairs, Rows rows) {
  const std::size_t len = 2 * static_cast<std::size_t>(pairs);
  for (int i = 0; i < NX; ++i)
    if (rows == Rows::all || row_kept(i))
      std::memcpy(field_row(a, i, j), plans.plane + static_cast<std::size_t>(i) * plans.plane_stride,
                  len * sizeof(double));
}

// Transforms along x the first `pairs` columns of plane j, as they stand, with `plan`: the rows
// `in` of the plane are read, the rows `out` written.
void x_plane_plain(double* a, int j, int pairs, fftw_plan plan, Rows in, Rows out) {
  gather_plane(a, j, pairs, in);
  fftw_execute(plan);
  scatter_plane(a, j, pairs, out);
}

void forward_x_plane(double* a, int j) {
  if (j == 0) ++transform_count;
  x_plane_plain(a, j, HNZ_, plans.x_plus, Rows::all, Rows::all);
}

void forward_x(double* a) {
  for (int j = 0; j < NY; ++j) forward_x_plane(a, j);
}

// The whole forward transform conjugates as it copies each plane in, instead of in a sweep of its own
// over every slab (the same numbers).
void forward_in_place(double* a) {
  for (int i = 0; i < NX; ++i) slab_forward(a + static_cast<std::size_t>(i) * plans.slab);
  ++transform_count;
  for (int j = 0; j < NY; ++j) {
    gather_plane_conjugated(a, j, HNZ_, 1.0);
    fftw_execute(plans.x_plus);
    scatter_plane(a, j, HNZ_, Rows::all);
  }
}

// The inverse x stage conjugates and scales each plane as it copies it in, and skips what is known
// to stay zero: a (j, kz) column that vanishes for every x gives zeros along x (a plane that
// vanishes is left as it is), and a kz column that then vanishes for every y gives zeros along y.
// Coefficients cut by the 2/3 rule so cost a good deal less to transform. The x stage returns the
// number of kz columns that the slab stage must transform along y.
// With `cut`, the spectrum is known to vanish outside the region kept by the 2/3 rule and is not
// scanned: plane j holds kz < TRN_Z where |ky| < TRN_Y, nothing elsewhere.
int inverse_x(double* a, bool cut) {
  ++transform_count;
  const int hnz = HNZ_, kept = plans.kept;
  int y_pairs = 0;
  for (int j = 0; j < NY; ++j) {
    int used = 0;
    if (cut) {
      if (!plane_kept(j)) continue;
      gather_plane_conjugated(a, j, kept, plans.scale);
      used = kept;
    } else {
      used = gather_plane_conjugated(a, j, hnz, plans.scale);
      if (used == 0) continue;
    }
    y_pairs = std::max(y_pairs, used);
    const int pairs = used <= kept ? kept : hnz;
    fftw_execute(pairs == hnz ? plans.x_plus : plans.x_plus_kept);
    scatter_plane(a, j, pairs, Rows::all);
  }
  return y_pairs;
}

// Reads a[0, n), one entry per cache line, so that it is in cache before a transform along y reads
// it column by column: read so, in order, memory streams several times faster than the columns
// fetch it.
inline void warm(const double* a, std::size_t n) {
  std::uint64_t bits = 0;
  for (std::size_t m = 0; m < n; m += 8) bits |= std::bit_cast<std::uint64_t>(a[m]);
  asm volatile("" : : "r"(bits));
}

// Transforms the columns [0, width) of a slab's run of HNZ_ adjacent complex columns along y: all of
// the kept width at once when they fit in it, else kChunk at a time and the rest one by one.
void y_columns_in_place(fftw_complex* run, int width) {
  if (width <= 0) return;
  if (width <= plans.kept) {
    fftw_execute_dft(plans.y_inverse_kept, run, run);
    return;
  }
  const int chunk = std::min(kChunk, HNZ_);
  int c = 0;
  for (; c < width && c + chunk <= HNZ_; c += chunk) fftw_execute_dft(plans.y_inverse_chunk, run + c, run + c);
  for (; c < width; ++c) fftw_execute_dft(plans.y_inverse_column, run + c, run + c);
}

__attribute__((target_clones("avx512f", "avx2", "default"))) void inverse_slab(double* a, int i, int y_pairs) {
  const int ny = NY, row_len = NZ_;
  double* slab = a + static_cast<std::size_t>(i) * plans.slab;
  auto* cslab = reinterpret_cast<fftw_complex*>(slab);
  warm(slab, plans.slab);
  if (y_pairs >= HNZ_) {
    fftw_execute_dft(plans.y_inverse, cslab, cslab);
  } else {
    // Pairs from y_pairs on are zero (a cut spectrum need not hold them): set here, in cache.
    for (int j = 0; j < ny; ++j) {
      double* row = slab + static_cast<std::size_t>(j) * row_len;
      Zero_span(row + 2 * static_cast<std::size_t>(y_pairs), static_cast<std::size_t>(row_len - 2 * y_pairs));
    }
    y_columns_in_place(cslab, y_pairs);
  }
  z_inverse(slab);
}

void inverse_in_place(double* a) {
  const int y_pairs = inverse_x(a, false);
  for (int i = 0; i < NX; ++i) inverse_slab(a, i, y_pairs);
}

void inverse_cut_in_place(double* a) {
  const int y_pairs = inverse_x(a, true);
  for (int i = 0; i < NX; ++i) inverse_slab(a, i, y_pairs);
}

// The slab stage of a forward transform whose result is cut by the 2/3 rule: r2c along z, then only
// the kept kz columns are transformed along y, with the kernel exp(-i...). The x stages conjugate.
void forward_slab_kept(double* a, int i) {
  double* slab = a + static_cast<std::size_t>(i) * plans.slab;
  auto* cslab = reinterpret_cast<fftw_complex*>(slab);
  z_forward(slab);
  fftw_execute_dft(plans.y_forward_kept, cslab, cslab);
}

void forward_x_plane_kept(double* a, int j) {
  if (j == 0) ++transform_count;
  if (!plane_kept(j)) return;
  gather_plane_conjugated(a, j, plans.kept, 1.0);
  fftw_execute(plans.x_plus_kept);
  scatter_plane(a, j, plans.kept, Rows::kept);
}

// Conjugate form: the same stages with the kernel exp(-i...) along x and no conjugation.
void forward_x_plane_kept_conj(double* a, int j) {
  if (j == 0) ++transform_count;
  if (!plane_kept(j)) return;
  x_plane_plain(a, j, plans.kept, plans.x_minus_kept, Rows::all, Rows::kept);
}

void inverse_x_plane_cut_conj(double* a, int j) {
  if (j == 0) ++transform_count;
  if (!plane_kept(j)) return;
  x_plane_plain(a, j, plans.kept, plans.x_plus_kept, Rows::kept, Rows::all);
}

// The slab stage of the cut inverse in conjugate form, from `slab` into `out` (the same slab, or
// a slab-sized buffer allocated like a field). Only planes |ky| < TRN_Y and columns kz < TRN_Z of
// `slab` are read: out takes those, the rest of it is zeroed here, in cache (with the widest stores
// the machine has).
__attribute__((target_clones("avx512f", "avx2", "default"))) void inverse_slab_cut_conj_into(const double* slab,
                                                                                           double* out) {
  const int ny = NY, row_len = NZ_;
  auto* cout = reinterpret_cast<fftw_complex*>(out);
  const std::size_t kept = 2 * static_cast<std::size_t>(plans.kept);
  for (int j = 0; j < ny; ++j) {
    const std::size_t at = static_cast<std::size_t>(j) * row_len;
    const std::size_t from = plane_kept(j) ? kept : 0;
    if (out != slab)
      std::copy_n(slab + at, from, out + at);
    else
      warm(out + at, from);
    Zero_span(out + at + from, static_cast<std::size_t>(row_len) - from);
  }
  fftw_execute_dft(plans.y_inverse_kept, cout, cout);
  z_inverse(out);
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
  // Each wave number depends on its own subscript alone: the z ones (and their squares) are made
  // once for every row, the x and y ones once a row; K2 sums them in the same order as ever.
  std::vector<int> kz_row(static_cast<std::size_t>(NZ_));
  std::vector<double> kz2_row(kz_row.size());
  for (int k = 0; k < NZ_; ++k) {
    kz_row[k] = Calc_KZ(0, 0, k);
    const double kz = kz_row[k] * WAVE_Z;
    kz2_row[k] = kz * kz;
  }
  for (int i = 0; i < NX; ++i) {
    const int kx_int = Calc_KX(i, 0, 0);
    const double kx = kx_int * WAVE_X;
    for (int j = 0; j < NY; ++j) {
      const int ky_int = Calc_KY(i, j, 0);
      const double ky = ky_int * WAVE_Y;
      const double kxy2 = kx * kx + ky * ky;
      const std::size_t row = grid_index(i, j, 0);
      for (int k = 0; k < NZ_; ++k) {
        const std::size_t m = row + static_cast<std::size_t>(k);
        KX_int[m] = kx_int;
        KY_int[m] = ky_int;
        KZ_int[m] = kz_row[k];
        K2[m] = kxy2 + kz2_row[k];
        IK2[m] = K2[m] > 0.0 ? 1.0 / K2[m] : 0.0;
      }
    }
  }
}

void A2a_k(double* a) {
  ENGINE_ASSERT(plans.x_plus != nullptr && plans.size == field_size());
  run_in_place(a, forward_in_place);
}

void A_k2a(double* a) {
  ENGINE_ASSERT(plans.x_plus != nullptr && plans.size == field_size());
  run_in_place(a, inverse_in_place);
}

long Fft_transform_count() { return transform_count; }

bool Fft_stageable(const double* a) {
  return plans.x_plus != nullptr && plans.size == field_size() &&
         fftw_alignment_of(const_cast<double*>(a)) == plans.buffer_alignment;
}

int Fft_inverse_x_stage(double* a) { return inverse_x(a, false); }
int Fft_inverse_x_stage_cut(double* a) { return inverse_x(a, true); }

void A_k2a_cut(double* a) {
  ENGINE_ASSERT(plans.x_plus != nullptr && plans.size == field_size());
  run_in_place(a, inverse_cut_in_place);
}
void Fft_inverse_slab_stage(double* a, int i, int y_width) { inverse_slab(a, i, y_width); }
void Fft_forward_slab_stage(double* a, int i) { forward_slab(a, i); }
void Fft_forward_x_stage(double* a) { forward_x(a); }

void A2a_k_kept(double* a) {
  ENGINE_ASSERT(plans.x_plus != nullptr && plans.size == field_size());
  run_in_place(a, forward_kept_in_place);
}
void Fft_forward_x_plane(double* a, int j) { forward_x_plane(a, j); }
void Fft_forward_slab_stage_kept(double* a, int i) { forward_slab_kept(a, i); }
void Fft_forward_x_plane_kept(double* a, int j) { forward_x_plane_kept(a, j); }
void Fft_forward_slab_stage_kept_conj(double* a, int i) { forward_slab_kept(a, i); }
void Fft_forward_x_plane_kept_conj(double* a, int j) { forward_x_plane_kept_conj(a, j); }
void Fft_inverse_x_plane_cut_conj(double* a, int j) { inverse_x_plane_cut_conj(a, j); }
void Fft_inverse_slab_stage_cut_conj(double* a, int i) { inverse_slab_cut_conj(a, i); }
void Fft_inverse_slab_stage_cut_conj_to(const double* a, int i, double* out) {
  inverse_slab_cut_conj_into(a + static_cast<std::size_t>(i) * plans.slab, out);
}
double Fft_inverse_scale() { return plans.scale; }
bool Fft_plane_kept(int j) { return plane_kept(j); }
