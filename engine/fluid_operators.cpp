// Advection, viscous term and projection of the fluid in k-space. All loops run over every stored
// entry (modes zeroed by the 2/3 rule included): plain per-entry arithmetic with no branches.
#include "engine/fluid_operators.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/alloc.h"
#include "engine/check.h"
#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/kspace.h"
#include "engine/derivatives.h"
#include "engine/vector_clones.h"
#include "engine/vorticity.h"
#include "engine/zero_span.h"

namespace {

// Rows [first, last) of the real-space velocity (ux, uy, uz) become the five independent entries of
// the traceless part of v v: (yz, zx, xy) in place, (y^2 - z^2, z^2 - x^2) in q1 and q2.
ENGINE_VECTOR_CLONES void velocity_products(double** vel, double** adv, std::size_t first, std::size_t last) {
  double* __restrict ux = vel[0];
  double* __restrict uy = vel[1];
  double* __restrict uz = vel[2];
  double* __restrict q1 = adv[0];
  double* __restrict q2 = adv[1];
  const std::size_t row_len = static_cast<std::size_t>(NZ_);
  const int nz = NZ;
  for (std::size_t r = first; r < last; ++r) {
    const std::size_t base = r * row_len;
    for (int k = 0; k < nz; ++k) {
      const std::size_t m = base + static_cast<std::size_t>(k);
      const double x = ux[m], y = uy[m], z = uz[m];
      ux[m] = y * z;
      uy[m] = z * x;
      uz[m] = x * y;
      q1[m] = (y - z) * (y + z);
      q2[m] = (z - x) * (z + x);
    }
  }
}

bool all_stageable(double** vel, double** adv) {
  for (const double* f : {vel[0], vel[1], vel[2], adv[0], adv[1]})
    if (!Fft_stageable(f)) return false;
  return true;
}

// The five products in k-space, from vel (real space; with y_width, still in k-space after the x
// stage of its inverse transform, each component with its own y width). Slab by slab: the rest of
// the inverse, the products and the first stage of the forward transforms run while the slab is in
// cache; then the second stage of the forward transforms.
void products_to_k(double** vel, double** adv, const int* y_width) {
  double* fields[5] = {vel[0], vel[1], vel[2], adv[0], adv[1]};
  if (!all_stageable(vel, adv)) {  // y_width is only given for stageable fields
    velocity_products(vel, adv, 0, static_cast<std::size_t>(NX) * static_cast<std::size_t>(NY));
    for (double* f : fields) A2a_k(f);
    return;
  }
  const std::size_t ny = static_cast<std::size_t>(NY);
  for (int i = 0; i < NX; ++i) {
    if (y_width != nullptr)
      for (int c = 0; c < 3; ++c) Fft_inverse_slab_stage(vel[c], i, y_width[c]);
    velocity_products(vel, adv, static_cast<std::size_t>(i) * ny, static_cast<std::size_t>(i + 1) * ny);
    for (double* f : fields) Fft_forward_slab_stage(f, i);
  }
  for (double* f : fields) Fft_forward_x_stage(f);
}

// The slaved Euler update of zeta over the modes kept by the 2/3 rule, with the nonlinear term in
// adv: zeta <- zeta + (zeta - IK2*N/NU)*(E - 1), E = exp(-NU*K2*dt).
// With explicit_viscous, the explicit Euler step with the viscous term instead:
// zeta <- zeta + dt*(N - NU*K2*zeta).
struct Kept_update {
  double** zeta = nullptr;  // none: no update
  double dt = 0.0;
  bool explicit_viscous = false;

  // The update of the pairs p0..p1-1 of row r, where they are kept.
  void row(const KRow& r, int p0, int p1, double** adv) const {
    if (zeta == nullptr || std::abs(r.kx) >= TRN_X || std::abs(r.ky) >= TRN_Y) return;
    const double nu = NU, inu = 1.0 / nu;
    double* __restrict s0 = zeta[0];
    double* __restrict s1 = zeta[1];
    const double* __restrict n0 = adv[0];
    const double* __restrict n1 = adv[1];
    const int k_end = std::min(2 * p1, 2 * TRN_Z);
    if (explicit_viscous) {
      const double* __restrict k2 = K2;
      for (int k = 2 * p0; k < k_end; ++k) {
        const std::size_t m = r.base + static_cast<std::size_t>(k);
        const double r0 = n0[m] - nu * k2[m] * s0[m];
        const double r1 = n1[m] - nu * k2[m] * s1[m];
        s0[m] += dt * r0;
        s1[m] += dt * r1;
      }
      return;
    }
    // E - 1 (accurate for small K2*dt), once per complex pair (both entries share K2), for a run of
    // pairs first, so that the update of the run is a loop without calls, which vectorizes.
    const double* __restrict k2 = K2;
    const double* __restrict ik2 = IK2;
    constexpr int kRun = 32;
    double em1[2 * kRun];
    for (int k0 = 2 * p0; k0 < k_end; k0 += 2 * kRun) {
      const int k1 = std::min(k_end, k0 + 2 * kRun);
      for (int k = k0; k < k1; k += 2) em1[k - k0] = em1[k - k0 + 1] = std::expm1(-nu * k2[r.base + k] * dt);
      for (int k = k0; k < k1; ++k) {
        const std::size_t m = r.base + static_cast<std::size_t>(k);
        const double e = em1[k - k0];
        s0[m] += (s0[m] - ik2[m] * n0[m] * inu) * e;
        s1[m] += (s1[m] - ik2[m] * n1[m] * inu) * e;
      }
    }
  }
};

// k-space: the three components of -curl(div(v v)) from the five products, left in vel; second
// derivatives, so the same real factors apply to the real and the imaginary entry. The stored pair
// of the term goes to adv in the same pass (the selection of Omega_k2zeta_k); with an update, the
// row's kept modes of zeta are advanced right after, while the row is in cache, and with
// new_velocity also the row of the velocity of the advanced zeta (as Truncate_zeta_k2u_k_kept
// gives it) replaces the term in vel.
// The term of the pairs p0..p1-1 of row r, left in vel, and its stored pair in adv. With
// Conj_input, the products hold complex conjugates: the term left in vel is conjugated too (the
// factors are real), the stored pair in adv is the term itself.
template <int Rule, bool Conj_input = false>
void advection_term_span(const KRow& r, int p0, int p1, double** vel, double** adv) {
  double* __restrict vx = vel[0];
  double* __restrict vy = vel[1];
  double* __restrict vz = vel[2];
  double* __restrict z0 = adv[0];
  double* __restrict z1 = adv[1];
  const double kx = r.Kx, ky = r.Ky;
  for (int k = 2 * p0; k < 2 * p1; ++k) {  // both entries of each pair, same factors
    const std::size_t m = r.base + static_cast<std::size_t>(k);
    const double kz = r.Kz(k >> 1);
    const double p1v = vx[m], p2v = vy[m], p3v = vz[m], a1 = z0[m], a2 = z1[m];
    double w[3];
    w[0] = (ky - kz) * (ky + kz) * p1v + kx * ky * p2v - kx * kz * p3v - ky * kz * a1;
    w[1] = (kz - kx) * (kz + kx) * p2v - kx * ky * p1v + ky * kz * p3v - kx * kz * a2;
    w[2] = (kx - ky) * (kx + ky) * p3v + kx * ky * (a1 + a2) - ky * kz * p2v + kx * kz * p1v;
    vx[m] = w[0];
    vy[m] = w[1];
    vz[m] = w[2];
    if constexpr (Conj_input) {
      const double sign = (k & 1) ? -1.0 : 1.0;
      for (double& c : w) c *= sign;
    }
    select_zeta<Rule>(w, z0[m], z1[m]);
  }
}

void advection_of_products(double** vel, double** adv, const Kept_update& update = {},
                           bool new_velocity = false) {
  for_each_rule_span<false>([&]<int Rule>(const KRow& r, int p0, int p1) {
    advection_term_span<Rule>(r, p0, p1, vel, adv);
    update.row(r, p0, p1, adv);
    if (new_velocity) velocity_of_stored_span<Rule, false, true, true>(r, p0, p1, update.zeta, vel);
  });
  ENGINE_ASSERT_ZERO(adv[0][0]);
  ENGINE_ASSERT_ZERO(adv[1][0]);
}

// The last pass of the slaved Euler step, by blocks of planes, on the five products whose slab stages
// (conjugate form of the kept forward transform) are done: their x stage on the kept columns, the
// term of the kept entries, the update, the velocity of the advanced (truncated) zeta with mean flow
// `mean`, and the x stage of its cut inverse (conjugate form), while the plane is in cache. adv holds
// the term only where the rule keeps modes. zeta must be cut already in the planes the rule cuts.
// Without mean, the pass ends with the term and the update: vel is left holding the conjugated term.
ENGINE_VECTOR_CLONES void advection_planes(double** vel, double** adv, const Kept_update& update,
                                           const double* mean) {
  double* fields[5] = {vel[0], vel[1], vel[2], adv[0], adv[1]};
  const int trn_x = TRN_X, trn_y = TRN_Y, trn_z = TRN_Z;
  const double scale = Fft_inverse_scale();
  auto span = [&]<int Rule>(const KRow& r, int p0, int p1) {
    const bool row_kept = std::abs(r.kx) < trn_x;
    const int formed = row_kept ? std::max(p0, std::min(p1, trn_z)) : p0;
    advection_term_span<Rule, true>(r, p0, formed, vel, adv);
    update.row(r, p0, formed, adv);
    if (mean != nullptr)
      velocity_of_stored_span<Rule, false, true, true>(r, p0, p1, update.zeta, vel, v2d{scale, scale});
  };
  const int block = Plane_block();
  for (int j0 = 0; j0 < NY; j0 += block) {
    const int j1 = std::min(NY, j0 + block);
    for (double* f : fields)
      for (int j = j0; j < j1; ++j) Fft_forward_x_plane_kept_conj(f, j);
    // A plane the rule cuts holds no term, its zeta was cut by the velocity pass before, and the
    // inverse does not read its velocity.
    for_each_krow_in_planes(j0, j1, [&](const KRow& r) {
      if (std::abs(r.ky) < trn_y) for_rule_spans_of_row<false>(r, span);
    });
    if (j0 == 0) {
      ENGINE_ASSERT_ZERO(adv[0][0]);
      ENGINE_ASSERT_ZERO(adv[1][0]);
    }
    if (mean == nullptr) continue;
    if (j0 == 0)
      for (int d = 0; d < 3; ++d) vel[d][0] = mean[d] * scale;
    for (int c = 0; c < 3; ++c)
      for (int j = j0; j < j1; ++j) Fft_inverse_x_plane_cut_conj(vel[c], j);
  }
}

// Slab by slab: with inverse_first, the slab stage of vel's cut inverse (conjugate form); then the
// five products and the slab stage of their transforms for the kept modes (conjugate form).
void products_slabs_kept_conj(double** vel, double** adv, bool inverse_first) {
  double* fields[5] = {vel[0], vel[1], vel[2], adv[0], adv[1]};
  const std::size_t ny = static_cast<std::size_t>(NY);
  for (int i = 0; i < NX; ++i) {
    if (inverse_first)
      for (int c = 0; c < 3; ++c) Fft_inverse_slab_stage_cut_conj(vel[c], i);
    velocity_products(vel, adv, static_cast<std::size_t>(i) * ny, static_cast<std::size_t>(i + 1) * ny);
    for (double* f : fields) Fft_forward_slab_stage_kept_conj(f, i);
  }
}

// The slab stage of the cut inverse (conjugate form) of the three components of vel.
void inverse_slabs_conj(double** vel) {
  for (int i = 0; i < NX; ++i)
    for (int c = 0; c < 3; ++c) Fft_inverse_slab_stage_cut_conj(vel[c], i);
}

// adv and the velocity u of the flow (zeta, uk_dc), up to the last pass (advection_of_products).
void advection_products_k(double** zeta, double* uk_dc, double** adv) {
  Truncate_zeta_k2u_k_kept(zeta, uk_dc, u);
  int y_width[3];
  if (all_stageable(u, adv)) {
    for (int c = 0; c < 3; ++c) y_width[c] = Fft_inverse_x_stage_cut(u[c]);  // u is cut with zeta
    products_to_k(u, adv, y_width);
  } else {
    for (int c = 0; c < 3; ++c) A_k2a_cut(u[c]);
    products_to_k(u, adv, nullptr);
  }
}

}  // namespace

ENGINE_VECTOR_CLONES void U2advection_k_kept(double** vel, double** adv) {
  if (!all_stageable(vel, adv)) {
    U2advection_k(vel, adv);
    return;
  }
  // The products and the slab stage of their transforms slab by slab; then by blocks of planes the
  // x stage and the term of the kept entries.
  products_slabs_kept_conj(vel, adv, false);
  advection_planes(vel, adv, Kept_update{}, nullptr);
}

void U2advection_k_euler_real_velocity(double** vel, double** adv, double** zeta, double dt, const double* mean) {
  const Kept_update update{zeta, dt, true};
  if (!all_stageable(vel, adv)) {
    products_to_k(vel, adv, nullptr);
    advection_of_products(vel, adv, update, true);
    for (int d = 0; d < 3; ++d) vel[d][0] = mean[d];
    for (int c = 0; c < 3; ++c) A_k2a_cut(vel[c]);
    return;
  }
  // The products and the slab stage of their transforms slab by slab; the term, the update, the new
  // velocity and the x stage of its inverse by blocks of planes; the rest of the inverse slab by slab.
  products_slabs_kept_conj(vel, adv, false);
  advection_planes(vel, adv, update, mean);
  inverse_slabs_conj(vel);
}

void U2advection_k(double** vel, double** adv) {
  products_to_k(vel, adv, nullptr);
  advection_of_products(vel, adv);
}

void Zeta_k2advection_k(double** zeta, double* uk_dc, double** adv) {
  advection_products_k(zeta, uk_dc, adv);
  advection_of_products(u, adv);
}

void Zeta_k2advection_k_slaved_euler(double** zeta, double* uk_dc, double** adv, double dt) {
  advection_products_k(zeta, uk_dc, adv);
  advection_of_products(u, adv, Kept_update{zeta, dt});
}

void Zeta_k2advection_k_slaved_euler_velocity(double** zeta, double* uk_dc, double** adv, double dt) {
  advection_products_k(zeta, uk_dc, adv);
  advection_of_products(u, adv, Kept_update{zeta, dt}, true);
  for (int d = 0; d < 3; ++d) u[d][0] = uk_dc[d];
}

namespace {

// The velocity of the truncated zeta with mean flow `mean` into u, and the x stage of its cut inverse
// in conjugate form, plane by plane.
void velocity_planes_conj(double** zeta, const double* mean) {
  const double scale = Fft_inverse_scale();
  const int block = Plane_block();
  for (int j0 = 0; j0 < NY; j0 += block) {
    const int j1 = std::min(NY, j0 + block);
    Truncate_zeta_k2u_k_kept_planes_conj(zeta, u, j0, j1);
    if (j0 == 0)
      for (int d = 0; d < 3; ++d) u[d][0] = mean[d] * scale;
    for (int c = 0; c < 3; ++c)
      for (int j = j0; j < j1; ++j) Fft_inverse_x_plane_cut_conj(u[c], j);
  }
}

}  // namespace

void Truncate_zeta_k2u_real(double** zeta, const double* mean) {
  bool stageable = true;
  for (const double* a : {u[0], u[1], u[2]}) stageable = stageable && Fft_stageable(a);
  if (!stageable) {
    double dc[3] = {mean[0], mean[1], mean[2]};
    Truncate_zeta_k2u_k_kept(zeta, dc, u);
    for (int c = 0; c < 3; ++c) A_k2a_cut(u[c]);
    return;
  }
  velocity_planes_conj(zeta, mean);
  inverse_slabs_conj(u);
}

void Zeta_k2advection_k_slaved_euler_real_velocity(double** zeta, double* uk_dc, double** adv, double dt,
                                                   const double* mean) {
  if (!all_stageable(u, adv)) {
    Zeta_k2advection_k_slaved_euler_velocity(zeta, uk_dc, adv, dt);
    for (int d = 0; d < 3; ++d) u[d][0] = mean[d];
    for (int c = 0; c < 3; ++c) A_k2a_cut(u[c]);
    return;
  }
  // The velocity of the truncated zeta and the x stage of its inverse, plane by plane; the rest of
  // the inverse, the products and the slab stage of their transforms (for a cut result), slab by
  // slab; then the advection planes; then the rest of the new velocity's inverse. The transforms run
  // in conjugate form, with the conjugation and scale folded into the passes.
  velocity_planes_conj(zeta, uk_dc);
  products_slabs_kept_conj(u, adv, true);
  advection_planes(u, adv, Kept_update{zeta, dt}, mean);
  inverse_slabs_conj(u);
}

namespace {

// Pairs p0..p1-1 of row r on the oblique grid: zeta cut by the 2/3 rule (with Cut_zeta; else its
// entries outside the kept region are left alone), and in vel and omega the velocity and the
// vorticity of the cut zeta (Truncate_zeta_k2u_k_OBL, Zeta_k2omega_k_OBL), zero outside the kept
// region. Entries at kz >= TRN_Z of vel and omega are left as they were (the cut inverse transforms
// do not read them); the k = 0 entries are the caller's. out multiplies the (re, im) entries
// written, as in velocity_of_stored_span: {s, s} writes the conjugates times s.
template <int Rule, bool Cut_zeta>
void velocity_vorticity_span_obl(const KRow& r, int p0, int p1, double** zeta, double** vel, double** omega,
                                 v2d out = v2d{1.0, -1.0}) {
  const int trn_z = TRN_Z;
  const bool row_kept = std::abs(r.kx) < TRN_X && std::abs(r.ky) < TRN_Y;
  const int cut = std::max(p0, std::min(p1, row_kept ? trn_z : 0));
  const int tail = std::max(cut, std::min(p1, trn_z));
  if constexpr (Cut_zeta) {
    velocity_of_stored_span<Rule, true, true, true>(r, p0, p1, zeta, vel, out);
  } else {
    velocity_of_stored_span<Rule, true, false, false>(r, p0, cut, zeta, vel, out);
    const std::size_t from = r.base + 2 * static_cast<std::size_t>(cut);
    const std::size_t to = r.base + 2 * static_cast<std::size_t>(tail);
    for (int c = 0; c < 3; ++c) Zero_span(vel[c] + from, to - from);
  }
  const double* __restrict z0 = zeta[0];
  const double* __restrict z1 = zeta[1];
  double* __restrict wx = omega[0];
  double* __restrict wy = omega[1];
  double* __restrict wz = omega[2];
  const v2d w_out = out * v2d{1.0, -1.0};  // vel's factor relative to the velocity itself
  for_pair_packs(p0, cut, [&]<typename V>(int p) {
    const std::size_t m = r.base + 2 * static_cast<std::size_t>(p);
    V w[3];
    restore_omega<Rule>(r.Kx, r.Ky, r.Kz_pack<V>(p), load_pairs<V>(z0 + m), load_pairs<V>(z1 + m), w);
    const V f = pair_pattern<V>(w_out);
    store_pairs(wx + m, w[0] * f);
    store_pairs(wy + m, w[1] * f);
    store_pairs(wz + m, w[2] * f);
  });
  const std::size_t from = r.base + 2 * static_cast<std::size_t>(cut);
  const std::size_t to = r.base + 2 * static_cast<std::size_t>(tail);
  for (double* f : {wx, wy, wz}) Zero_span(f + from, to - from);
}

// n cells of real-space rows: u <- u x w.
inline void cross_cells(double* __restrict ux, double* __restrict uy, double* __restrict uz,
                        const double* __restrict wx, const double* __restrict wy, const double* __restrict wz, int n) {
  for (int k = 0; k < n; ++k) {
    const double x = ux[k], y = uy[k], z = uz[k];
    ux[k] = y * wz[k] - z * wy[k];
    uy[k] = z * wx[k] - x * wz[k];
    uz[k] = x * wy[k] - y * wx[k];
  }
}

// Rows [first, last) of real-space fields: vel <- vel x omega.
ENGINE_VECTOR_CLONES void cross_rows(double** vel, double** omega, std::size_t first, std::size_t last) {
  const std::size_t row_len = static_cast<std::size_t>(NZ_);
  const int nz = NZ;
  for (std::size_t r = first; r < last; ++r) {
    const std::size_t m = r * row_len;
    cross_cells(vel[0] + m, vel[1] + m, vel[2] + m, omega[0] + m, omega[1] + m, omega[2] + m, nz);
  }
}

// Slab i of real-space vel <- vel x omega, with omega's slab in slab-sized buffers.
ENGINE_VECTOR_CLONES void cross_slab(double** vel, double* const* omega_slab, int i) {
  const std::size_t row_len = static_cast<std::size_t>(NZ_);
  const int ny = NY, nz = NZ;
  for (int j = 0; j < ny; ++j) {
    const std::size_t m = grid_index(i, j, 0), w = static_cast<std::size_t>(j) * row_len;
    cross_cells(vel[0] + m, vel[1] + m, vel[2] + m, omega_slab[0] + w, omega_slab[1] + w, omega_slab[2] + w, nz);
  }
}

// Three slab-sized buffers (NY*NZ_ doubles each, allocated like a field), made on first use and
// remade when the grid changes.
double* const* slab_buffers() {
  static double* buffers[3] = {nullptr, nullptr, nullptr};
  static std::size_t size = 0;
  const std::size_t slab = static_cast<std::size_t>(NY) * static_cast<std::size_t>(NZ_);
  if (size != slab) {
    for (double*& b : buffers) {
      free_1d_double(b);
      b = alloc_1d_double(slab);
    }
    size = slab;
  }
  return buffers;
}

// The oblique term at the pairs p0..p1-1 of row r, from u x omega in k-space in vel (its conjugate
// with Conj_input): the mean-shear correction with G = shear (2*Shear_rate_eff) and W the k-space y
// velocity of the cut zeta, the curl (left in vel) and its stored pair (in adv). W is formed here from zeta at the pairs below p_kept
// (the kept ones; at K = 0, where the curl vanishes whatever W, its mean-flow entry is not needed) and
// is zero from p_kept on.
template <int Rule, bool Conj_input = false>
void oblique_term_span(const KRow& r, int p0, int p1, int p_kept, double* const* zeta, double g, double shear,
                       double** vel, double** adv) {
  const v2d conj_sign = {1.0, -1.0};
  const v2d in = Conj_input ? conj_sign : v2d{1.0, 1.0};
  double* __restrict vx = vel[0];
  double* __restrict vy = vel[1];
  double* __restrict vz = vel[2];
  double* __restrict a0 = adv[0];
  double* __restrict a1 = adv[1];
  const double* __restrict z0 = zeta[0];
  const double* __restrict z1 = zeta[1];
  const double* __restrict ik2 = IK2;
  auto pairs = [&]<typename V, bool Kept>(int p) {
    const std::size_t m = r.base + 2 * static_cast<std::size_t>(p);
    const V Kz = r.Kz_pack<V>(p);
    V wk = {};
    if constexpr (Kept) {  // y component of velocity_of_stored_span's lowered -i K x W * IK2
      V w[3];
      restore_omega<Rule>(r.Kx, r.Ky, Kz, load_pairs<V>(z0 + m), load_pairs<V>(z1 + m), w);
      const V lowered_x = w[0] + g * w[1];
      const V c1 = Kz * lowered_x - r.Kx * w[2];
      // (IK2, -IK2): both entries of a pair hold the same IK2
      const V f = load_pairs<V>(ik2 + m) * pair_pattern<V>(conj_sign);
      wk = swap_pair(c1) * f;
    }
    const V vin = pair_pattern<V>(in), sign = pair_pattern<V>(conj_sign);
    const V v[3] = {load_pairs<V>(vx + m) * vin - shear * wk, load_pairs<V>(vy + m) * vin - g * wk * shear,
                    load_pairs<V>(vz + m) * vin};
    V c[3];
    cross(r.Kx, r.Ky, Kz, v, c);
    // -i (K x v): (re, im) = (Im(K x v), -Re(K x v))
    const V t[3] = {swap_pair(c[0]) * sign, swap_pair(c[1]) * sign, swap_pair(c[2]) * sign};
    store_pairs(vx + m, t[0]);
    store_pairs(vy + m, t[1]);
    store_pairs(vz + m, t[2]);
    V s0, s1;
    select_zeta<Rule>(t, s0, s1);
    store_pairs(a0 + m, s0);
    store_pairs(a1 + m, s1);
  };
  const int split = std::max(p0, std::min(p1, p_kept));
  for_pair_packs(p0, split, [&]<typename V>(int p) { pairs.template operator()<V, true>(p); });
  for_pair_packs(split, p1, [&]<typename V>(int p) { pairs.template operator()<V, false>(p); });
}

// Pairs of row r below which the 2/3 rule keeps modes (0 for a row it drops).
inline int kept_pairs(const KRow& r) {
  const bool row_kept = std::abs(r.kx) < TRN_X && std::abs(r.ky) < TRN_Y;
  return row_kept ? std::min(TRN_Z, HNZ_) : 0;
}

void advection_obl(double** zeta, double* uk_dc, double** adv, const Kept_update& update, bool new_velocity) {
  // u and omega of the truncated zeta (both vanish outside the kept region), then to real space.
  for_each_rule_span<true>([&]<int Rule>(const KRow& r, int p0, int p1) {
    velocity_vorticity_span_obl<Rule, true>(r, p0, p1, zeta, u, work_v3);
  });
  for (int d = 0; d < 3; ++d) {
    u[d][0] = uk_dc[d];
    work_v3[d][0] = work_v3[d][1] = 0.0;
  }
  double* fields[6] = {u[0], u[1], u[2], work_v3[0], work_v3[1], work_v3[2]};
  bool staged = true;
  for (double* f : fields) staged = staged && Fft_stageable(f);
  // u <- u x omega at every real-space point, and u back to k-space: slab by slab where the fields
  // allow, between the stages of the transforms.
  const std::size_t ny = static_cast<std::size_t>(NY);
  if (staged) {
    int width[6];
    for (int c = 0; c < 6; ++c) width[c] = Fft_inverse_x_stage_cut(fields[c]);
    for (int i = 0; i < NX; ++i) {
      for (int c = 0; c < 6; ++c) Fft_inverse_slab_stage(fields[c], i, width[c]);
      cross_rows(u, work_v3, static_cast<std::size_t>(i) * ny, static_cast<std::size_t>(i + 1) * ny);
      for (int c = 0; c < 3; ++c) Fft_forward_slab_stage(u[c], i);
    }
    for (int c = 0; c < 3; ++c) Fft_forward_x_stage(u[c]);
  } else {
    for (double* f : fields) A_k2a_cut(f);
    cross_rows(u, work_v3, 0, static_cast<std::size_t>(NX) * ny);
    for (int c = 0; c < 3; ++c) A2a_k(u[c]);
  }

  // In one pass per complex pair: the mean-shear correction, the curl (U_k2rotation_k, left in u)
  // and its stored pair (Omega_k2zeta_k_OBL); then the update and the new velocity of the row.
  const double shear = 2.0 * Shear_rate_eff;
  const double g = degree_oblique;
  for_each_rule_span<true>([&]<int Rule>(const KRow& r, int p0, int p1) {
    oblique_term_span<Rule>(r, p0, p1, kept_pairs(r), zeta, g, shear, u, adv);
    update.row(r, p0, p1, adv);
    if (new_velocity) velocity_of_stored_span<Rule, true, false, false>(r, p0, p1, update.zeta, u);
  });
  ENGINE_ASSERT_ZERO(adv[0][0]);
  ENGINE_ASSERT_ZERO(adv[1][0]);
}

}  // namespace

void Zeta_k2advection_k_OBL(double** zeta, double* uk_dc, double** adv) { advection_obl(zeta, uk_dc, adv, {}, false); }

void Zeta_k2advection_k_OBL_slaved_euler(double** zeta, double* uk_dc, double** adv, double dt) {
  advection_obl(zeta, uk_dc, adv, Kept_update{zeta, dt}, false);
}

void Zeta_k2advection_k_OBL_slaved_euler_velocity(double** zeta, double* uk_dc, double** adv, double dt) {
  advection_obl(zeta, uk_dc, adv, Kept_update{zeta, dt}, true);
  for (int d = 0; d < 3; ++d) u[d][0] = uk_dc[d];
}

void Zeta_k2advection_k_OBL_slaved_euler_real_velocity(double** zeta, double* uk_dc, double** adv, double dt,
                                                       const double* mean) {
  if (!Zeta_k2advection_k_OBL_slaved_euler_velocity_x_staged(zeta, uk_dc, adv, dt, mean, true)) return;
  inverse_slabs_conj(u);
}

ENGINE_VECTOR_CLONES bool Zeta_k2advection_k_OBL_slaved_euler_velocity_x_staged(double** zeta, double* uk_dc, double** adv, double dt,
                                                           const double* mean, bool cut_zeta) {
  double* fields[6] = {u[0], u[1], u[2], work_v3[0], work_v3[1], work_v3[2]};
  bool staged = true;
  for (double* f : fields) staged = staged && Fft_stageable(f);
  if (!staged) {
    Zeta_k2advection_k_OBL_slaved_euler_velocity(zeta, uk_dc, adv, dt);
    for (int d = 0; d < 3; ++d) u[d][0] = mean[d];
    for (int c = 0; c < 3; ++c) A_k2a_cut(u[c]);
    return false;
  }
  // The velocity and vorticity of the truncated zeta and the x stage of their inverse, plane by
  // plane; the rest of the inverse, u x omega and the slab stage of its transform (for a cut
  // result), slab by slab; then per plane the x stage, the term, the update, the new velocity and
  // the x stage of its inverse. The transforms run in conjugate form: the passes write conjugates
  // times the inverse's scale and read conjugates. Planes the rule cuts, and in the other planes
  // the rows it drops (|kx| >= TRN_X), are not read by the cut inverse and hold no kept term: only
  // zeta is cut there (with cut_zeta).
  const double scale = Fft_inverse_scale();
  const v2d out{scale, scale};
  const int trn_x = TRN_X, trn_y = TRN_Y;
  auto row_read = [&](const KRow& r) { return std::abs(r.kx) < trn_x && std::abs(r.ky) < trn_y; };
  auto first_pass = [&]<int Rule>(const KRow& r, int p0, int p1) {
    if (std::abs(r.ky) >= trn_y) {
      if (cut_zeta)
        for (double* f : {zeta[0], zeta[1]})
          zero_unless_zero(f + r.base + 2 * static_cast<std::size_t>(p0), 2 * static_cast<std::size_t>(p1 - p0));
    } else if (cut_zeta) {
      velocity_vorticity_span_obl<Rule, true>(r, p0, p1, zeta, u, work_v3, out);
    } else {
      velocity_vorticity_span_obl<Rule, false>(r, p0, p1, zeta, u, work_v3, out);
    }
  };
  // By blocks of adjacent planes, whose rows at one x index lie together in memory.
  const int block = Plane_block();
  for (int j0 = 0; j0 < NY; j0 += block) {
    const int j1 = std::min(NY, j0 + block);
    for_each_krow_in_planes(j0, j1, [&](const KRow& r) {
      if (cut_zeta || row_read(r)) for_rule_spans_of_row<true>(r, first_pass);
    });
    if (j0 == 0)
      for (int d = 0; d < 3; ++d) {
        u[d][0] = uk_dc[d] * scale;
        work_v3[d][0] = work_v3[d][1] = 0.0;
      }
    for (double* f : fields)
      for (int j = j0; j < j1; ++j) Fft_inverse_x_plane_cut_conj(f, j);
  }
  // The vorticity is needed in real space for u x omega alone: its slabs go to buffers, so that
  // work_v3 is only read here.
  double* const* omega = slab_buffers();
  bool buffered = true;
  for (int c = 0; c < 3; ++c) buffered = buffered && Fft_stageable(omega[c]);
  const std::size_t ny = static_cast<std::size_t>(NY);
  for (int i = 0; i < NX; ++i) {
    for (int c = 0; c < 3; ++c) Fft_inverse_slab_stage_cut_conj(u[c], i);
    if (buffered) {
      for (int c = 0; c < 3; ++c) Fft_inverse_slab_stage_cut_conj_to(work_v3[c], i, omega[c]);
      cross_slab(u, omega, i);
    } else {
      for (int c = 0; c < 3; ++c) Fft_inverse_slab_stage_cut_conj(work_v3[c], i);
      cross_rows(u, work_v3, static_cast<std::size_t>(i) * ny, static_cast<std::size_t>(i + 1) * ny);
    }
    for (int c = 0; c < 3; ++c) Fft_forward_slab_stage_kept_conj(u[c], i);
  }
  const Kept_update update{zeta, dt};
  const double shear = 2.0 * Shear_rate_eff;
  const double g = degree_oblique;
  // On the rows the cut inverse reads (row_read), whose kept pairs the rule keeps whole.
  auto last_pass = [&]<int Rule>(const KRow& r, int p0, int p1) {
    const int formed = std::max(p0, std::min(p1, kept_pairs(r)));
    oblique_term_span<Rule, true>(r, p0, formed, formed, zeta, g, shear, u, adv);
    update.row(r, p0, formed, adv);
    velocity_of_stored_span<Rule, true, false, false>(r, p0, formed, zeta, u, out);
  };
  for (int j0 = 0; j0 < NY; j0 += block) {
    const int j1 = std::min(NY, j0 + block);
    for (int c = 0; c < 3; ++c)
      for (int j = j0; j < j1; ++j)
        if (Fft_plane_kept(j)) Fft_forward_x_plane_kept_conj(u[c], j);
    for_each_krow_in_planes(j0, j1, [&](const KRow& r) {
      if (row_read(r)) for_rule_spans_of_row<true>(r, last_pass);
    });
    if (j0 == 0) {
      ENGINE_ASSERT_ZERO(adv[0][0]);
      ENGINE_ASSERT_ZERO(adv[1][0]);
      for (int d = 0; d < 3; ++d) u[d][0] = mean[d] * scale;
    }
    for (int c = 0; c < 3; ++c)
      for (int j = j0; j < j1; ++j)
        if (Fft_plane_kept(j)) Fft_inverse_x_plane_cut_conj(u[c], j);
  }
  return true;
}

void Add_zeta_viscous_term(double** zeta, double** rhs, const Index_range& range) {
  const double nu = NU;
  for (int i = range.istart; i <= range.iend; ++i) {
    for (int j = range.jstart; j <= range.jend; ++j) {
      for (int k = range.kstart; k <= range.kend; ++k) {
        const std::size_t m = grid_index(i, j, k);
        rhs[0][m] -= nu * K2[m] * zeta[0][m];
        rhs[1][m] -= nu * K2[m] * zeta[1][m];
      }
    }
  }
}

namespace {

// vel <- vel - P s with s = (K.vel) IK2 and P = M^-1 K = ((1+g^2)Kx - g Ky, Ky - g Kx, Kz);
// g = 0 gives the rectangular projection P = K exactly.
void project(double** vel, double g) {
  const int row_len = NZ_;
  for_each_krow([&](const KRow& r) {
    double* __restrict ux = vel[0] + r.base;
    double* __restrict uy = vel[1] + r.base;
    double* __restrict uz = vel[2] + r.base;
    const double* __restrict ik2 = IK2 + r.base;
    const double kx = r.Kx, ky = r.Ky;
    const double px = (1.0 + g * g) * kx - g * ky;
    const double py = ky - g * kx;
    for (int k = 0; k < row_len; ++k) {  // both entries of each pair, same factors
      const double kz = r.Kz(k >> 1);
      const double s = (kx * ux[k] + ky * uy[k] + kz * uz[k]) * ik2[k];
      ux[k] -= px * s;
      uy[k] -= py * s;
      uz[k] -= kz * s;
    }
  });
}

}  // namespace

void Solenoidal_uk(double** vel) { project(vel, 0.0); }

namespace {

// Truncate_solenoidal_uk on row r, the kept entries then multiplied by scale.
inline void truncate_solenoidal_row(const KRow& r, double** vel, bool keep_tails, double scale) {
  const int row_len = NZ_;
  const int kept = std::min(2 * TRN_Z, row_len);
  double* __restrict ux = vel[0] + r.base;
  double* __restrict uy = vel[1] + r.base;
  double* __restrict uz = vel[2] + r.base;
  const double* __restrict ik2 = IK2 + r.base;
  const bool row_kept = std::abs(r.kx) < TRN_X && std::abs(r.ky) < TRN_Y;
  const int end = row_kept ? kept : 0;
  const double kx = r.Kx, ky = r.Ky;
  for (int k = 0; k < end; ++k) {
    const double kz = r.Kz(k >> 1);
    const double s = (kx * ux[k] + ky * uy[k] + kz * uz[k]) * ik2[k];
    ux[k] = (ux[k] - kx * s) * scale;
    uy[k] = (uy[k] - ky * s) * scale;
    uz[k] = (uz[k] - kz * s) * scale;
  }
  const int fill_end = keep_tails ? std::max(end, kept) : row_len;
  for (double* a : {ux, uy, uz}) Zero_span(a + end, static_cast<std::size_t>(std::max(0, fill_end - end)));
}

}  // namespace

void Truncate_solenoidal_uk(double** vel, bool keep_tails) {
  for_each_krow([&](const KRow& r) { truncate_solenoidal_row(r, vel, keep_tails, 1.0); });
}

ENGINE_VECTOR_CLONES void Truncate_solenoidal_uk_kept_planes(double** vel, int j0, int j1, double scale) {
  const int trn_y = TRN_Y;
  for_each_krow_in_planes(j0, j1, [&](const KRow& r) {
    if (std::abs(r.ky) < trn_y) truncate_solenoidal_row(r, vel, true, scale);
  });
}

void Solenoidal_uk_OBL(double** vel) { project(vel, degree_oblique); }
