// Velocity <-> stored vorticity conversions. omega = -i K x u and u = -i K x omega / K^2 (the latter
// is the inverse for a divergence-free u); the real factors of the restoration rules apply to the
// real and imaginary entry of a pair alike.
#include "engine/vorticity.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "engine/check.h"
#include "engine/fft.h"
#include "engine/kspace.h"
#include "engine/vector_clones.h"

namespace {

// zeta = the stored pair of omega = -i K x u at the pairs p0..p1-1 of row r (omega re = K x Im u,
// im = -(K x Re u)); the mean (k = 0) vorticity vanishes for any finite u.
// With Velocity_after, the row's stored pairs are then truncated and their velocity written back to
// u (velocity_of_stored_span with Truncate and Keep_tails) while the row is in cache.
// With Conj_input, u holds the complex conjugates of the velocity.
template <int Rule, bool Oblique, bool Velocity_after, bool Conj_input = false>
void store_vorticity_span(const KRow& r, int p0, int p1, double** u, double** zeta) {
  // -i (K x v) = (Im(K x v), -Re(K x v)); from conj(v): (-Im(K x conj v), -Re(K x conj v)).
  const v2d conj_sign = {Conj_input ? -1.0 : 1.0, -1.0};
  {  // restrict pointers end before the row of u is written again below
    const double* __restrict ux = u[0];
    const double* __restrict uy = u[1];
    const double* __restrict uz = u[2];
    double* __restrict z0 = zeta[0];
    double* __restrict z1 = zeta[1];
    for_pair_packs(p0, p1, [&]<typename V>(int p) {
      const std::size_t m = r.base + 2 * static_cast<std::size_t>(p);
      const V v[3] = {load_pairs<V>(ux + m), load_pairs<V>(uy + m), load_pairs<V>(uz + m)};
      V c[3];
      cross(r.Kx, r.Ky, r.Kz_pack<V>(p), v, c);
      // -i (K x v): (re, im) = (Im(K x v), -Re(K x v))
      const V sign = pair_pattern<V>(conj_sign);
      const V w[3] = {swap_pair(c[0]) * sign, swap_pair(c[1]) * sign, swap_pair(c[2]) * sign};
      V s0, s1;
      select_zeta<Rule>(w, s0, s1);
      store_pairs(z0 + m, s0);
      store_pairs(z1 + m, s1);
    });
  }
  if constexpr (Velocity_after) velocity_of_stored_span<Rule, Oblique, true, true>(r, p0, p1, zeta, u);
}

// zeta = the stored pair of omega = -i K x u at every complex pair.
template <bool Oblique, bool Velocity_after = false>
void store_vorticity(double** u, double** zeta) {
  for_each_rule_span<Oblique>([&]<int Rule>(const KRow& r, int p0, int p1) {
    store_vorticity_span<Rule, Oblique, Velocity_after>(r, p0, p1, u, zeta);
  });
  ENGINE_ASSERT_ZERO(zeta[0][0]);
  ENGINE_ASSERT_ZERO(zeta[1][0]);
}

// u = the velocity of the stored zeta at every entry, then the k = 0 entries become the mean flow
// (velocity_of_stored_span in kspace.h gives the rules).
template <bool Oblique, bool Truncate = false, bool Keep_tails = false>
void velocity_of_stored(double** zeta, const double* uk_dc, double** u) {
  for_each_rule_span<Oblique>([&]<int Rule>(const KRow& r, int p0, int p1) {
    velocity_of_stored_span<Rule, Oblique, Truncate, Keep_tails>(r, p0, p1, zeta, u);
  });
  for (int d = 0; d < 3; ++d) u[d][0] = uk_dc[d];
}

// zetak = the stored pair of a three-component omega at every storage position.
template <bool Oblique>
void select_stored_pair(double** omega, double** zetak) {
  for_each_rule_span<Oblique>([&]<int Rule>(const KRow& r, int p0, int p1) {
    const std::size_t end = r.base + 2 * static_cast<std::size_t>(p1);
    for (std::size_t m = r.base + 2 * static_cast<std::size_t>(p0); m < end; ++m) {
      const double w[3] = {omega[0][m], omega[1][m], omega[2][m]};
      select_zeta<Rule>(w, zetak[0][m], zetak[1][m]);
    }
  });
  ENGINE_ASSERT_ZERO(zetak[0][0]);
  ENGINE_ASSERT_ZERO(zetak[1][0]);
}

}  // namespace

void U_k2zeta_k(double** u, double** zeta, double* uk_dc) {
  for (int d = 0; d < 3; ++d) uk_dc[d] = u[d][0];
  store_vorticity<false>(u, zeta);
}

void U_k2zeta_k_OBL(double** u, double** zeta, double* uk_dc) {
  const double g = degree_oblique;
  const double a = u[0][0], b = u[1][0], c = u[2][0];
  uk_dc[0] = (1.0 + g * g) * a - g * b;
  uk_dc[1] = -g * a + b;
  uk_dc[2] = c;
  store_vorticity<true>(u, zeta);
}

void U_k2zeta_k_velocity_kept(double** u, double** zeta, double* uk_dc) {
  for (int d = 0; d < 3; ++d) uk_dc[d] = u[d][0];
  store_vorticity<false, true>(u, zeta);
  for (int d = 0; d < 3; ++d) u[d][0] = uk_dc[d];
}

namespace {

// Stores zeta's kept entries from u; with Check_cut, the cut entries are made zero (written only
// where they are not), else they are left alone.
template <bool Conj_input, bool Check_cut>
void store_vorticity_cut(double** u, double** zeta, double* uk_dc) {
  for (int d = 0; d < 3; ++d) uk_dc[d] = u[d][0];  // real: the same in conjugate form
  const int trn_x = TRN_X, trn_y = TRN_Y, trn_z = TRN_Z;
  for_each_rule_span<false>([&]<int Rule>(const KRow& r, int p0, int p1) {
    const bool row_kept = std::abs(r.kx) < trn_x && std::abs(r.ky) < trn_y;
    const int cut = row_kept ? std::max(p0, std::min(p1, trn_z)) : p0;
    store_vorticity_span<Rule, false, false, Conj_input>(r, p0, cut, u, zeta);
    if (Check_cut && cut < p1) {
      // Cut modes are mostly zero already: rows are only written where they are not.
      const std::size_t from = r.base + 2 * static_cast<std::size_t>(cut);
      for (double* z : {zeta[0], zeta[1]}) zero_unless_zero(z + from, 2 * static_cast<std::size_t>(p1 - cut));
    }
  });
  ENGINE_ASSERT_ZERO(zeta[0][0]);
  ENGINE_ASSERT_ZERO(zeta[1][0]);
}

// span(r, p0, p1) over the rule spans of the rows of planes j0..j1-1 that the 2/3 rule keeps; in a
// plane it cuts, zeta is zeroed (the conjugate-form inverse does not read u there).
template <typename Span>
inline void kept_plane_spans(double** zeta, int j0, int j1, Span& span) {
  const int trn_y = TRN_Y;
  for_each_krow_in_planes(j0, j1, [&](const KRow& r) {
    if (std::abs(r.ky) >= trn_y) {
      for (double* z : {zeta[0], zeta[1]}) zero_unless_zero(z + r.base, static_cast<std::size_t>(NZ_));
      return;
    }
    for_rule_spans_of_row<false>(r, span);
  });
}

}  // namespace

void U_k2zeta_k_cut(double** u, double** zeta, double* uk_dc) { store_vorticity_cut<false, true>(u, zeta, uk_dc); }

ENGINE_VECTOR_CLONES void U_k2zeta_k_kept_of_conjugate(double** u, double** zeta, double* uk_dc) {
  store_vorticity_cut<true, false>(u, zeta, uk_dc);
}

ENGINE_VECTOR_CLONES void U_k2zeta_k_velocity_kept_planes_conj(double** u, double** zeta, int j0, int j1) {
  const double s = Fft_inverse_scale();
  const int trn_x = TRN_X, trn_z = TRN_Z;
  auto span = [&]<int Rule>(const KRow& r, int p0, int p1) {
    const bool row_kept = std::abs(r.kx) < trn_x;
    const int cut = row_kept ? std::max(p0, std::min(p1, trn_z)) : p0;
    store_vorticity_span<Rule, false, false, true>(r, p0, cut, u, zeta);
    velocity_of_stored_span<Rule, false, true, true>(r, p0, p1, zeta, u, v2d{s, s});
  };
  kept_plane_spans(zeta, j0, j1, span);
}

ENGINE_VECTOR_CLONES void Truncate_zeta_k2u_k_kept_planes_conj(double** zeta, double** u, int j0, int j1) {
  const double s = Fft_inverse_scale();
  auto span = [&]<int Rule>(const KRow& r, int p0, int p1) {
    velocity_of_stored_span<Rule, false, true, true>(r, p0, p1, zeta, u, v2d{s, s});
  };
  kept_plane_spans(zeta, j0, j1, span);
}

void Zeta_k2u_k(double** zeta, double* uk_dc, double** u) { velocity_of_stored<false>(zeta, uk_dc, u); }

void Zeta_k2u_k_OBL(double** zeta, double* uk_dc, double** u) { velocity_of_stored<true>(zeta, uk_dc, u); }

void Truncate_zeta_k2u_k(double** zeta, double* uk_dc, double** u) {
  velocity_of_stored<false, true>(zeta, uk_dc, u);
}

void Truncate_zeta_k2u_k_kept(double** zeta, double* uk_dc, double** u) {
  velocity_of_stored<false, true, true>(zeta, uk_dc, u);
}

void Truncate_zeta_k2u_k_OBL(double** zeta, double* uk_dc, double** u) {
  velocity_of_stored<true, true>(zeta, uk_dc, u);
}

void Omega_k2zeta_k(double** omega, double** zetak) { select_stored_pair<false>(omega, zetak); }

void Omega_k2zeta_k_OBL(double** omega, double** zetak) { select_stored_pair<true>(omega, zetak); }

void Zeta_k2omega_k_OBL(double** zeta, double** omega) {
  for_each_rule_span<true>([&]<int Rule>(const KRow& r, int p0, int p1) {
    for (int p = p0; p < p1; ++p) {
      const double Kz = r.Kz(p);
      for (std::size_t m = r.base + 2 * static_cast<std::size_t>(p), e = m + 2; m < e; ++m) {
        double w[3];
        restore_omega<Rule>(r.Kx, r.Ky, Kz, zeta[0][m], zeta[1][m], w);
        omega[0][m] = w[0];
        omega[1][m] = w[1];
        omega[2][m] = w[2];
      }
    }
  });
  for (int d = 0; d < 3; ++d) omega[d][0] = omega[d][1] = 0.0;
}
