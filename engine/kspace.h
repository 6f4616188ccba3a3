// Row-wise traversal of k-space fields and the rules that restore the full vorticity from its two
// stored components. A row (i, j) has one kx and one ky (read once from the wave-number tables) and
// holds the complex pairs kz = 0..HNZ_-1 at storage 2*kz, 2*kz+1, with Kz = kz*WAVE_Z; every entry
// so sees exactly the K of the tables, while the inner loops stay free of table reads and branches.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "engine/fft.h"
#include "engine/grid.h"
#include "engine/parameters.h"
#include "engine/zero_span.h"

// Wave indices and physical wave vector of one storage position, from the tables.
struct WaveVector {
  int kx, ky, kz;  // signed wave indices
  double x, y, z;  // Kx, Ky, Kz
};

inline WaveVector wave_vector(std::size_t m) {
  WaveVector k;
  k.kx = KX_int[m];
  k.ky = KY_int[m];
  k.kz = KZ_int[m];
  k.x = k.kx * WAVE_X;
  k.y = k.ky * WAVE_Y;
  k.z = k.kz * WAVE_Z;
  return k;
}

// A complex pair (re, im) as one 16-byte vector, and its loads, stores and -i factor.
typedef double v2d __attribute__((vector_size(16)));
typedef long long v2i __attribute__((vector_size(16)));

inline v2d load_pair(const double* p) {
  v2d v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
inline void store_pair(double* p, v2d v) { __builtin_memcpy(p, &v, sizeof v); }
// (re, im) -> (im, re)
inline v2d swap_pair(v2d v) { return __builtin_shuffle(v, v2i{1, 0}); }

// Four adjacent complex pairs as one 64-byte vector, in storage order. The per-pair loops take the
// pairs of a row four at a time in this form and the rest one by one as v2d (for_pair_packs): the
// arithmetic of every entry is the same in both forms.
typedef double v8d __attribute__((vector_size(64)));
typedef long long v8i __attribute__((vector_size(64)));

template <typename V>
[[gnu::always_inline]] inline V load_pairs(const double* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
template <typename V>
[[gnu::always_inline]] inline void store_pairs(double* p, V v) {
  __builtin_memcpy(p, &v, sizeof v);
}
[[gnu::always_inline]] inline v8d swap_pair(v8d v) { return __builtin_shuffle(v, v8i{1, 0, 3, 2, 5, 4, 7, 6}); }

// The (re, im) factors of one pair, for every pair of the pack.
template <typename V>
[[gnu::always_inline]] inline V pair_pattern(v2d a) {
  if constexpr (sizeof(V) == sizeof(v2d)) {
    return a;
  } else {
    return V{a[0], a[1], a[0], a[1], a[0], a[1], a[0], a[1]};
  }
}

// f.template operator()<V>(p) for the pairs p0..p1-1: V = v8d for the pairs p..p+3, four at a time,
// then V = v2d for the pair p, one by one.
template <typename F>
inline void for_pair_packs(int p0, int p1, F&& f) {
  int p = p0;
  for (; p + 4 <= p1; p += 4) f.template operator()<v8d>(p);
  for (; p < p1; ++p) f.template operator()<v2d>(p);
}

// Wave number of a first derivative for wave index k of a direction of n points, K = k*WAVE: K,
// but zero at the Nyquist index |k| = n/2. That mode of a real field is cos(pi x/DX) at the grid
// points, with zero slope there, and -i K of it with K = +n/2 is no real field's spectrum: the
// inverse transform would keep a slope along x and y (the partner -n/2 of a pair at kz > 0 lies in
// the implied half) but not along z, where the Nyquist plane is its own partner.
inline double Derivative_K(int k, int n, double K) { return 2 * std::abs(k) == n ? 0.0 : K; }

struct KRow {
  std::size_t base;  // storage index of (i, j, 0)
  int kx, ky;        // signed wave indices
  double Kx, Ky;     // kx*WAVE_X, ky*WAVE_Y
  double wave_z;     // WAVE_Z, held locally so that inner loops need no global loads
  double Kz(int p) const { return p * wave_z; }  // Kz of pair p, as KZ_int*WAVE_Z
  // Kz of each entry of the pack of pairs from p.
  template <typename V>
  V Kz_pack(int p) const {
    if constexpr (sizeof(V) == sizeof(v2d)) {
      return V{Kz(p), Kz(p)};
    } else {
      return V{Kz(p), Kz(p), Kz(p + 1), Kz(p + 1), Kz(p + 2), Kz(p + 2), Kz(p + 3), Kz(p + 3)};
    }
  }
};

// f(row) for every row (i, j) of a field.
template <typename F>
inline void for_each_krow(F&& f) {
  const int nx = NX, ny = NY;
  const double wave_x = WAVE_X, wave_y = WAVE_Y, wave_z = WAVE_Z;
  const int* kx_int = KX_int;
  const int* ky_int = KY_int;
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j) {
      const std::size_t base = grid_index(i, j, 0);
      const KRow r{base, kx_int[base], ky_int[base], kx_int[base] * wave_x, ky_int[base] * wave_y, wave_z};
      f(r);
    }
  }
}

// f(row) for every row (i, j) of plane j. The rows lie a slab apart, so the wave indices come from
// the folding functions that fill the tables rather than from the tables (a cache miss per row).
template <typename F>
inline void for_each_krow_in_plane(int j, F&& f) {
  const int nx = NX;
  const double wave_x = WAVE_X, wave_y = WAVE_Y, wave_z = WAVE_Z;
  const int ky = Calc_KY(0, j, 0);
  for (int i = 0; i < nx; ++i) {
    const int kx = Calc_KX(i, j, 0);
    const KRow r{grid_index(i, j, 0), kx, ky, kx * wave_x, ky * wave_y, wave_z};
    f(r);
  }
}

// f(row) for every row (i, j) with j0 <= j < j1, taking i in the outer loop: the rows of adjacent
// planes at one x index are adjacent in memory, so a block of planes is read in longer runs than a
// single plane is.
template <typename F>
inline void for_each_krow_in_planes(int j0, int j1, F&& f) {
  const int nx = NX;
  const double wave_x = WAVE_X, wave_y = WAVE_Y, wave_z = WAVE_Z;
  for (int i = 0; i < nx; ++i) {
    const int kx = Calc_KX(i, j0, 0);
    for (int j = j0; j < j1; ++j) {
      const int ky = Calc_KY(0, j, 0);
      const KRow r{grid_index(i, j, 0), kx, ky, kx * wave_x, ky * wave_y, wave_z};
      f(r);
    }
  }
}

// Number of adjacent planes that passes working plane by plane take together: a block of one field
// is about 512 KiB (measured best on 64^3 and 128^3 grids), so that the blocks of the several fields
// of a pass mostly stay in cache together.
inline int Plane_block() {
  const std::size_t plane_bytes = static_cast<std::size_t>(NX) * static_cast<std::size_t>(NZ_) * sizeof(double);
  return static_cast<int>(std::clamp<std::size_t>((std::size_t{512} << 10) / plane_bytes, 1, 8));
}

// Stored-pair rules. Each names the stored (zeta[0], zeta[1]) components and how the third follows
// from K . omega = 0:
//   kRestoreX        kx != 0 (both grids):           (wy, wz), wx = -(Ky*wy + Kz*wz)/Kx
//   kRestoreY        rectangular, kx = 0, ky != 0:   (wz, wx), wy = -(Kz/Ky)*wz
//   kRestoreNoneZ    rectangular, kx = ky = 0:       (wx, wy), wz = 0
//   kRestoreZ        oblique, kx = 0, kz != 0:       (wy, wx), wz = -(Ky/Kz)*wy
//   kRestoreNoneY    oblique, kx = kz = 0:           (wx, wz), wy = 0
enum PairRule { kRestoreX, kRestoreY, kRestoreNoneZ, kRestoreZ, kRestoreNoneY };

// T is double, or v2d for a whole complex pair, or v8d for four (the factors are real); Kz is
// double, or of type T with the Kz of each entry.
template <int Rule, typename T, typename K>
inline void restore_omega(double Kx, double Ky, K Kz, T z0, T z1, T w[3]) {
  if constexpr (Rule == kRestoreX) {
    w[1] = z0;
    w[2] = z1;
    w[0] = -(Ky * w[1] + Kz * w[2]) / Kx;
  } else if constexpr (Rule == kRestoreY) {
    w[2] = z0;
    w[0] = z1;
    w[1] = -(Kz / Ky) * w[2];
  } else if constexpr (Rule == kRestoreNoneZ) {
    w[0] = z0;
    w[1] = z1;
    w[2] = T{};
  } else if constexpr (Rule == kRestoreZ) {
    w[1] = z0;
    w[0] = z1;
    w[2] = -(Ky / Kz) * w[1];
  } else {
    w[0] = z0;
    w[2] = z1;
    w[1] = T{};
  }
}

template <int Rule, typename T>
inline void select_zeta(const T w[3], T& z0, T& z1) {
  if constexpr (Rule == kRestoreX) {
    z0 = w[1];
    z1 = w[2];
  } else if constexpr (Rule == kRestoreY) {
    z0 = w[2];
    z1 = w[0];
  } else if constexpr (Rule == kRestoreNoneZ) {
    z0 = w[0];
    z1 = w[1];
  } else if constexpr (Rule == kRestoreZ) {
    z0 = w[1];
    z1 = w[0];
  } else {
    z0 = w[0];
    z1 = w[2];
  }
}

// Calls f.template operator()<Rule>(r, p_begin, p_end) for row r, with the pairs p_begin..p_end-1
// of the row split by the rule that holds for them on the given grid.
template <bool Oblique, typename F>
inline void for_rule_spans_of_row(const KRow& r, F& f) {
  const int pairs = HNZ_;
  if (r.kx != 0) {
    f.template operator()<kRestoreX>(r, 0, pairs);
  } else if constexpr (Oblique) {
    f.template operator()<kRestoreNoneY>(r, 0, 1);
    f.template operator()<kRestoreZ>(r, 1, pairs);
  } else if (r.ky != 0) {
    f.template operator()<kRestoreY>(r, 0, pairs);
  } else {
    f.template operator()<kRestoreNoneZ>(r, 0, pairs);
  }
}

// for_rule_spans_of_row for every row.
template <bool Oblique, typename F>
inline void for_each_rule_span(F&& f) {
  for_each_krow([&](const KRow& r) { for_rule_spans_of_row<Oblique>(r, f); });
}

// for_rule_spans_of_row for the rows of the planes j0 <= j < j1 (for_each_krow_in_planes).
template <bool Oblique, typename F>
inline void for_each_rule_span_in_planes(int j0, int j1, F&& f) {
  for_each_krow_in_planes(j0, j1, [&](const KRow& r) { for_rule_spans_of_row<Oblique>(r, f); });
}

// c = K x a for real 3-vectors (T = double), or for the real and imaginary parts at once (T = v2d,
// v8d; Kz as in restore_omega).
template <typename T, typename K>
inline void cross(double Kx, double Ky, K Kz, const T a[3], T c[3]) {
  c[0] = Ky * a[2] - Kz * a[1];
  c[1] = Kz * a[0] - Kx * a[2];
  c[2] = Kx * a[1] - Ky * a[0];
}

// v = -i K x w * ik2 for one complex pair w = wre + i*wim: re = (K x wim)*ik2, im = -(K x wre)*ik2.
inline void velocity_of_vorticity(double Kx, double Ky, double Kz, const double wre[3], const double wim[3],
                                  double ik2, double vre[3], double vim[3]) {
  double cre[3], cim[3];
  cross(Kx, Ky, Kz, wre, cre);
  cross(Kx, Ky, Kz, wim, cim);
  for (int d = 0; d < 3; ++d) {
    vre[d] = cim[d] * ik2;
    vim[d] = -cre[d] * ik2;
  }
}

// Velocity pair of the stored vorticity pair at m by the given rule: restore, then -i K x w * ik2.
template <int Rule>
inline void velocity_of_zeta(double Kx, double Ky, double Kz, double* const* zeta, std::size_t m, double ik2,
                             double vre[3], double vim[3]) {
  double wre[3], wim[3];
  restore_omega<Rule>(Kx, Ky, Kz, zeta[0][m], zeta[1][m], wre);
  restore_omega<Rule>(Kx, Ky, Kz, zeta[0][m + 1], zeta[1][m + 1], wim);
  velocity_of_vorticity(Kx, Ky, Kz, wre, wim, ik2, vre, vim);
}


// Pairs p0..p1-1 of row r (all under one Rule): vel = -i K x W * IK2 with W = the restored omega,
// lowered by the oblique metric when Oblique (W = (wx + g*wy, g*wx + (1+g^2)*wy, wz)). The k = 0
// entries are left for the caller to set to the mean flow.
// With Truncate, zeta is first cut to the 2/3-rule region: outside it both zeta and vel are set to
// zero (the velocity of a zero vorticity pair).
// With Truncate and Keep_tails, vel's entries at kz >= TRN_Z are left as they were (for a cut inverse
// transform, which does not read them).
// out multiplies the (re, im) entries written: {s, s} writes the conjugate velocity times s (for the
// conjugate form of the inverse transform); the default {1, -1} writes the velocity itself.
template <int Rule, bool Oblique, bool Truncate, bool Keep_tails>
inline void velocity_of_stored_span(const KRow& r, int p0, int p1, double* const* zeta, double* const* vel,
                                    v2d out = v2d{1.0, -1.0}) {
  const double g = Oblique ? degree_oblique : 0.0;
  if constexpr (Truncate) {
    const int trn_z = TRN_Z;
    const bool row_kept = std::abs(r.kx) < TRN_X && std::abs(r.ky) < TRN_Y;
    const int cut = std::max(p0, std::min(p1, row_kept ? trn_z : 0));
    if (cut < p1) {
      const std::size_t from = r.base + 2 * static_cast<std::size_t>(cut);
      const std::size_t len = 2 * static_cast<std::size_t>(p1 - cut);
      // zeta is mostly zero there already (the solvers keep it cut): rows are only written where
      // they are not, so that clean memory stays clean.
      for (double* f : {zeta[0], zeta[1]}) zero_unless_zero(f + from, len);
      const std::size_t u_len =
          Keep_tails ? 2 * static_cast<std::size_t>(std::max(0, std::min(p1, trn_z) - cut)) : len;
      for (double* f : {vel[0], vel[1], vel[2]}) Zero_span(f + from, u_len);
    }
    p1 = cut;
  }
  double* __restrict ux = vel[0];
  double* __restrict uy = vel[1];
  double* __restrict uz = vel[2];
  const double* __restrict z0 = zeta[0];
  const double* __restrict z1 = zeta[1];
  const double* __restrict ik2 = IK2;
  for_pair_packs(p0, p1, [&]<typename V>(int p) {
    const std::size_t m = r.base + 2 * static_cast<std::size_t>(p);
    const V Kz = r.Kz_pack<V>(p);
    V w[3];
    restore_omega<Rule>(r.Kx, r.Ky, Kz, load_pairs<V>(z0 + m), load_pairs<V>(z1 + m), w);
    if constexpr (Oblique) {
      const V x = w[0], y = w[1];
      w[0] = x + g * y;
      w[1] = g * x + (1.0 + g * g) * y;
    }
    // -i (K x W) * IK2: (re, im) = (Im(K x W), -Re(K x W)) * IK2 (times out, with its sign folded);
    // both entries of a pair hold the same IK2.
    V c[3];
    cross(r.Kx, r.Ky, Kz, w, c);
    const V f = load_pairs<V>(ik2 + m) * pair_pattern<V>(out);
    store_pairs(ux + m, swap_pair(c[0]) * f);
    store_pairs(uy + m, swap_pair(c[1]) * f);
    store_pairs(uz + m, swap_pair(c[2]) * f);
  });
}
