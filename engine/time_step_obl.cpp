// Time step on the oblique grid of the Lees-Edwards shear. Row j of the grid is displaced in x by
// g*d cells, d = j - NY/2, g = degree_oblique; the fluid velocity is the deviation from the mean
// shear flow. Each step advances g by Shear_rate*dt and, whenever g leaves [0, 1), re-indexes every
// row by a whole number of strains (exact, since a strain of 1 shifts row d by d cells), for
// negative as for positive strain, keeping the Cartesian velocity continuous. The
// particles see the velocity interpolated onto the rectangular grid with the mean flow d*rate
// added; their body force is interpolated back onto the oblique grid.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/grid.h"
#include "engine/derivatives.h"
#include "engine/vorticity.h"
#include "engine/fluid_solver.h"
#include "engine/forces.h"
#include "engine/integrators.h"
#include "engine/kspace.h"
#include "engine/check.h"
#include "engine/noise.h"
#include "engine/fluid_operators.h"
#include "engine/parameters.h"
#include "engine/profiles.h"
#include "engine/time_step.h"
#include "engine/vector_clones.h"

namespace {

// Copies the real-space cells of the three components of `from` into `to`.
void copy_real(double** to, double** from) {
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < NX; ++i) {
      for (int j = 0; j < NY; ++j) {
        const std::size_t row = grid_index(i, j, 0);
        std::copy_n(from[c] + row, NZ, to[c] + row);
      }
    }
  }
}

// Takes whole strains out of degree_oblique so that it lies in [0, 1), at once however large the
// strain; returns the number taken (negative when the strain had fallen below 0).
double take_whole_strains() {
  double whole = std::floor(degree_oblique);
  degree_oblique -= whole;
  if (degree_oblique >= 1.0) {  // a strain within rounding below a whole number
    degree_oblique = 0.0;
    whole += 1.0;
  }
  return whole;
}

// The grid of strain g - n is the grid of strain g with row d shifted by n*d cells:
// to(i + n*d, j) = from(i, j). The Cartesian velocity (w_x + g*w_y, w_y, w_z) is kept, so the
// component along x takes up the strain removed: w_x' = w_x + n*w_y.
void remap_rows(double** to, double** from, double n) {
  // Shifts repeat every NX strains.
  const int shift = static_cast<int>(std::fmod(n, static_cast<double>(NX)));
  for (int i = 0; i < NX; ++i) {
    for (int j = 0; j < NY; ++j) {
      const std::size_t at = grid_index(i, j, 0);
      const int d = j - NY / 2;
      const std::size_t shifted = grid_index(Positive_mod(i + Positive_mod(shift * d, NX), NX), j, 0);
      for (int k = 0; k < NZ; ++k) {
        to[0][shifted + k] = from[0][at + k] + n * from[1][at + k];
        to[1][shifted + k] = from[1][at + k];
        to[2][shifted + k] = from[2][at + k];
      }
    }
  }
}

// i mod n for i in [-n, 2n).
inline int wrap(int i, int n) { return i < 0 ? i + n : (i >= n ? i - n : i); }

// Row of the Cartesian velocity from the oblique rows w (point i) and n (point i + s), weights a, b.
inline void cartesian_row(double* __restrict cx, double* __restrict cy, double* __restrict cz,
                          const double* __restrict wx, const double* __restrict wy, const double* __restrict wz,
                          const double* __restrict nx, const double* __restrict ny, const double* __restrict nz,
                          int len, double a, double b, double g, double mean_flow) {
  for (int k = 0; k < len; ++k) {
    const double vy = a * wy[k] + b * ny[k];
    cx[k] = mean_flow + (a * wx[k] + b * nx[k]) + g * vy;
    cy[k] = vy;
    cz[k] = a * wz[k] + b * nz[k];
  }
}

// Interpolation of one row offset d = j - NY/2 at the strain g: the rectangular column
// t = i + m of the row lies between the oblique points i and i + s (s = sign d), at weight b
// from point i.
struct Row_weights {
  int s, m, e;  // sign of d; shift of the scatter (target) and of the gather (first column)
  double a, b;  // scatter weights
  double ga, gb;  // gather weights
};

Row_weights row_weights(int d, double g) {
  Row_weights w;
  w.s = (d > 0) - (d < 0);
  w.m = (w.s == 0) ? 0 : w.s * (static_cast<int>(w.s * d * g) + 1);
  w.b = (w.m - d * g) * w.s;
  w.a = 1.0 - w.b;
  w.e = w.s * static_cast<int>(w.s * d * g);
  w.gb = (d * g - w.e) * w.s;
  w.ga = 1.0 - w.gb;
  return w;
}

// The weights of every row j.
std::vector<Row_weights> row_weights_of_rows(double g) {
  std::vector<Row_weights> weights(static_cast<std::size_t>(NY));
  for (int j = 0; j < NY; ++j) weights[static_cast<std::size_t>(j)] = row_weights(j - NY / 2, g);
  return weights;
}

// Oblique velocity w (contravariant components) to the Cartesian velocity on the rectangular grid,
// mean shear flow included. Rectangular column t of row d lies between the oblique points i and
// i + s (s = sign d), at weight b from point i. The mean flow of row d is the rate times its height
// d*DX above the middle row.
class Oblique_to_cartesian {
 public:
  Oblique_to_cartesian(double** cart, double** w, double g, double rate)
      : cart_(cart), w_(w), g_(g), rate_(rate), nx_(NX), ny_(NY), nz_(NZ), weights_(row_weights_of_rows(g)) {}

  // Every point of the rows j.
  void rows_of(int j) const {
    for (int i = 0; i < nx_; ++i) span(i, j, 0, nz_);
  }
  // The points of the cover.
  void on_cover(const Oblique_stencil_cover& cover) const {
    for (int t = 0; t < nx_; ++t) {
      for (int j = 0; j < ny_; ++j) {
        const std::uint64_t bits = cover.Row(t, j);
        if (bits == 0) continue;
        const int i = Positive_mod(t - weights_[static_cast<std::size_t>(j)].m, nx_);
        cover.For_each_run(bits, [&](int k0, int k1) { span(i, j, k0, k1); });
      }
    }
  }

 private:
  // Cells [k0, k1) of row (i, j) of w, which land in row (i + m, j) of cart.
  void span(int i, int j, int k0, int k1) const {
    const Row_weights& rw = weights_[static_cast<std::size_t>(j)];
    const std::size_t at = grid_index(i, j, k0);
    const std::size_t next = grid_index(wrap(i + rw.s, nx_), j, k0);
    const std::size_t target = grid_index(Positive_mod(i + rw.m, nx_), j, k0);
    double* const* c = cart_;
    double* const* w = w_;
    cartesian_row(c[0] + target, c[1] + target, c[2] + target, w[0] + at, w[1] + at, w[2] + at, w[0] + next,
                  w[1] + next, w[2] + next, k1 - k0, rw.a, rw.b, g_, (j - ny_ / 2) * DX * rate_);
  }

  double** cart_;
  double** w_;
  double g_, rate_;
  int nx_, ny_, nz_;
  std::vector<Row_weights> weights_;
};

// Adds to the oblique velocity the body force F = up - phi*ucp at the z cells [k0, k1) of the
// rectangular rows P and Q (weights a and b), in contravariant components. A row that the profiles
// do not reach there (With_P or With_Q false) adds no force and is not read.
template <bool With_P, bool With_Q>
inline void add_force_span(double* const* vel, std::size_t at, std::size_t P, std::size_t Q, int k0, int k1, double a,
                           double b, double g) {
  double* __restrict vx = vel[0] + at;
  double* __restrict vy = vel[1] + at;
  double* __restrict vz = vel[2] + at;
  // Row Q is read at offset dq from row P.
  const std::ptrdiff_t dq = static_cast<std::ptrdiff_t>(Q) - static_cast<std::ptrdiff_t>(P);
  const double* __restrict ph = phi + P;
  const double* __restrict upx = up[0] + P;
  const double* __restrict upy = up[1] + P;
  const double* __restrict upz = up[2] + P;
  const double* __restrict cx = ucp[0] + P;
  const double* __restrict cy = ucp[1] + P;
  const double* __restrict cz = ucp[2] + P;
  for (int k = k0; k < k1; ++k) {
    const std::ptrdiff_t q = k + dq;
    double Fx = 0.0, Fy = 0.0, Fz = 0.0;
    if constexpr (With_P) {
      Fx = a * (upx[k] - ph[k] * cx[k]);
      Fy = a * (upy[k] - ph[k] * cy[k]);
      Fz = a * (upz[k] - ph[k] * cz[k]);
    }
    if constexpr (With_Q) {
      Fx += b * (upx[q] - ph[q] * cx[q]);
      Fy += b * (upy[q] - ph[q] * cy[q]);
      Fz += b * (upz[q] - ph[q] * cz[q]);
    }
    vx[k] += Fx - g * Fy;
    vy[k] += Fy;
    vz[k] += Fz;
  }
}

}  // namespace

// Oblique point i of row d lies between the rectangular columns p = i + e and p + s, at weight b
// from the first. The force vanishes where no profile reaches: only the z blocks that the cover
// marks in either column are visited.
ENGINE_VECTOR_CLONES bool Add_body_force_OBL(double** vel, double g, const Oblique_stencil_cover& cover, bool stage) {
  const bool staged = stage && Fft_stageable(vel[0]) && Fft_stageable(vel[1]) && Fft_stageable(vel[2]);
  const int nx = NX, ny = NY;
  const std::vector<Row_weights> weights = row_weights_of_rows(g);
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j) {
      const Row_weights& rw = weights[static_cast<std::size_t>(j)];
      const int p = Positive_mod(i + rw.e, nx);
      const int q = wrap(p + rw.s, nx);
      const std::size_t at = grid_index(i, j, 0), P = grid_index(p, j, 0), Q = grid_index(q, j, 0);
      const std::uint64_t on_p = cover.Row(p, j), on_q = cover.Row(q, j);
      auto runs = [&]<bool With_P, bool With_Q>(std::uint64_t bits) {
        cover.For_each_run(bits, [&](int k0, int k1) {
          add_force_span<With_P, With_Q>(vel, at, P, Q, k0, k1, rw.ga, rw.gb, g);
        });
      };
      runs.template operator()<true, true>(on_p & on_q);
      runs.template operator()<true, false>(on_p & ~on_q);
      runs.template operator()<false, true>(on_q & ~on_p);
    }
    if (staged)
      for (int c = 0; c < 3; ++c) Fft_forward_slab_stage(vel[c], i);
  }
  return staged;
}

namespace {

// Mean of the finite-difference d(u_x)/dy over all row pairs but the one across the y boundary.
// The differences of a column telescope: their sum is its last row less its first, so only those
// two rows are read.
double realised_shear_rate(const double* cart_x) {
  const double c = Ivolume * DX * DX * DX;
  double sum = 0.0;
  for (int i = 0; i < NX; ++i) {
    const double* first = cart_x + grid_index(i, 0, 0);
    const double* last = cart_x + grid_index(i, NY - 1, 0);
    for (int k = 0; k < NZ; ++k) sum += (last[k] - first[k]) / DX;
  }
  return sum * NY * c / (NY - 1);
}

}  // namespace

namespace {

// Kx^2 + Ky^2 of row r on the oblique grid at the strain g (g_wave_x = g*WAVE_X): Ky = ky*WAVE_Y - g*Kx.
inline double kxy2_of_row(const KRow& r, double g_wave_x) {
  const double kx = r.Kx;
  const double ky = r.Ky - g_wave_x * r.kx;
  return kx * kx + ky * ky;
}

// K2 = kxy2 + Kz^2 and IK2 = 1/K2 (0 where K2 = 0) of pair p; both entries of a complex pair share
// one wave vector.
inline double k2_of_pair(const KRow& r, double kxy2, int p) {
  const double kz = r.Kz(p);
  return kxy2 + kz * kz;
}
inline double ik2_of_k2(double k2) { return k2 > 0.0 ? 1.0 / k2 : 0.0; }

// K2 and IK2 of row r at the strain g.
inline void k2_row(const KRow& r, double g_wave_x, int pairs) {
  const double kxy = kxy2_of_row(r, g_wave_x);
  double* __restrict k2 = K2 + r.base;
  double* __restrict ik2 = IK2 + r.base;
  for (int p = 0; p < pairs; ++p) {
    const double k2p = k2_of_pair(r, kxy, p);
    const double ik2p = ik2_of_k2(k2p);
    k2[2 * p] = k2[2 * p + 1] = k2p;
    ik2[2 * p] = ik2[2 * p + 1] = ik2p;
  }
}

// Stores the pairs of a pack at p (16-byte aligned) without fetching their lines.
template <typename V>
inline void stream_pairs(double* p, V v) {
  for (std::size_t e = 0; e < sizeof(V) / sizeof(double); e += 2) _mm_stream_pd(p + e, _mm_set_pd(v[e + 1], v[e]));
}

// Solenoidal_lowered_zeta_k_OBL at the pairs p0..p1-1 of row r, strain g, with IK2 formed from
// kxy2 = kxy2_of_row(r, g*WAVE_X) as k2_row forms it. With Tables, the K2 and IK2 formed are also
// stored in the tables, with non-temporal stores: the tables are only written in the step (for the
// passes of the next one), so their lines are not fetched first nor kept in cache.
template <int Rule, bool Tables = false>
void solenoidal_lowered_span(const KRow& r, int p0, int p1, double** vel, double** zeta, double g, double kxy2) {
  const v2d conj_sign = {1.0, -1.0};
  const double kx = r.Kx, ky = r.Ky;
  const double px = (1.0 + g * g) * kx - g * ky;
  const double py = ky - g * kx;
  double* __restrict vx = vel[0];
  double* __restrict vy = vel[1];
  double* __restrict vz = vel[2];
  double* __restrict z0 = zeta[0];
  double* __restrict z1 = zeta[1];
  for_pair_packs(p0, p1, [&]<typename V>(int p) {
    const std::size_t m = r.base + 2 * static_cast<std::size_t>(p);
    const V kz = r.Kz_pack<V>(p);
    const V k2 = kxy2 + kz * kz;
    const V ik2 = k2 > 0.0 ? 1.0 / k2 : V{};
    if constexpr (Tables) {
      stream_pairs(K2 + m, k2);
      stream_pairs(IK2 + m, ik2);
    }
    // Projection (Solenoidal_uk_OBL), then the lowering W = (u_x + g*u_y, g*u_x + (1+g^2)*u_y, u_z).
    V ux = load_pairs<V>(vx + m), uy = load_pairs<V>(vy + m), uz = load_pairs<V>(vz + m);
    const V s = (kx * ux + ky * uy + kz * uz) * ik2;
    ux -= px * s;
    uy -= py * s;
    uz -= kz * s;
    const V v[3] = {ux + g * uy, g * ux + (1.0 + g * g) * uy, uz};
    store_pairs(vx + m, v[0]);
    store_pairs(vy + m, v[1]);
    store_pairs(vz + m, v[2]);
    // The stored pair of omega = -i K x W (U_k2zeta_k_OBL).
    V c[3];
    cross(kx, ky, kz, v, c);
    const V sign = pair_pattern<V>(conj_sign);
    const V w[3] = {swap_pair(c[0]) * sign, swap_pair(c[1]) * sign, swap_pair(c[2]) * sign};
    V s0, s1;
    select_zeta<Rule>(w, s0, s1);
    store_pairs(z0 + m, s0);
    store_pairs(z1 + m, s1);
  });
}

// The mean flow of the lowered k = 0 entries of vel.
void mean_flow_of_lowered(double** vel, double g, double* uk_dc) {
  const double a = vel[0][0], b = vel[1][0], c = vel[2][0];
  uk_dc[0] = (1.0 + g * g) * a - g * b;
  uk_dc[1] = -g * a + b;
  uk_dc[2] = c;
}

}  // namespace

void Update_K2_OBL() {
  const double g_wave_x = degree_oblique * WAVE_X;
  const int pairs = HNZ_;
  for_each_krow([&](const KRow& r) { k2_row(r, g_wave_x, pairs); });
}

void Solenoidal_lowered_zeta_k_OBL(double** vel, double** zeta, double* uk_dc) {
  const double g = degree_oblique;
  const double g_wave_x = g * WAVE_X;
  for_each_rule_span<true>([&]<int Rule>(const KRow& r, int p0, int p1) {
    solenoidal_lowered_span<Rule>(r, p0, p1, vel, zeta, g, kxy2_of_row(r, g_wave_x));
  });
  ENGINE_ASSERT_ZERO(zeta[0][0]);
  ENGINE_ASSERT_ZERO(zeta[1][0]);
  mean_flow_of_lowered(vel, g, uk_dc);
}

ENGINE_VECTOR_CLONES void Forward_x_stage_K2_solenoidal_lowered_zeta_k_OBL(double** vel, double** zeta, double* uk_dc) {
  const double g = degree_oblique;
  const double g_wave_x = g * WAVE_X;
  double kxy2 = 0.0;
  auto span = [&]<int Rule>(const KRow& r, int p0, int p1) {
    solenoidal_lowered_span<Rule, true>(r, p0, p1, vel, zeta, g, kxy2);
  };
  // By blocks of adjacent planes, whose rows at one x index lie together in memory. The pass forms
  // K2 and IK2 once and stores them in the tables as it uses them.
  const int block = Plane_block();
  for (int j0 = 0; j0 < NY; j0 += block) {
    const int j1 = std::min(NY, j0 + block);
    for (int c = 0; c < 3; ++c)
      for (int j = j0; j < j1; ++j) Fft_forward_x_plane(vel[c], j);
    for_each_krow_in_planes(j0, j1, [&](const KRow& r) {
      kxy2 = kxy2_of_row(r, g_wave_x);
      for_rule_spans_of_row<true>(r, span);
    });
  }
  _mm_sfence();
  ENGINE_ASSERT_ZERO(zeta[0][0]);
  ENGINE_ASSERT_ZERO(zeta[1][0]);
  mean_flow_of_lowered(vel, g, uk_dc);
}

ENGINE_VECTOR_CLONES void Time_evolution_hydro_OBL(double** zeta, double* uk_dc, double** /*f*/, Particle* particles,
                                                   CTime& jikan) {
  // The fluid alone (the slaved Euler step of the kept blocks, as NS_solver_slavedEuler_Shear_OBL
  // does it), whose last pass leaves the real-space oblique velocity of the new state in u (zeta
  // was cut to the 2/3 rule by the solver, and so is u; no 2/3 rule in this step beyond the
  // solver's). The solver leaves uk_dc alone: the new velocity takes the mean flow as fixed here.
  double mean[3] = {uk_dc[0], uk_dc[1], uk_dc[2]};
  Fix_mean_flow(mean);
  // Where the fields allow, the slab stages of u's inverse transform are left for below, and zeta
  // is not cut outside the kept region: the last pass of the step writes all of it anew, nothing
  // reading it before.
  const bool staged =
      Zeta_k2advection_k_OBL_slaved_euler_velocity_x_staged(zeta, uk_dc, f_ns0, jikan.dt_fluid, mean, false);
  Fix_mean_flow(uk_dc);

  Shear_rate_eff = Shear_rate;
  degree_oblique += Shear_rate_eff * jikan.dt_fluid;
  const double whole = take_whole_strains();
  const double g = degree_oblique;

  // The velocity the particles see, on the rectangular grid, where the step reads it: on the first
  // and the last row, whose difference gives the realised shear rate, and, once the particles have
  // moved, wherever their stencils reach. (The wave numbers of the new strain follow in the last
  // pass, nothing reading them before.)
  if (staged)
    for (int i = 0; i < NX; ++i)
      for (int c = 0; c < 3; ++c) Fft_inverse_slab_stage_cut_conj(u[c], i);
  if (whole != 0.0) {
    remap_rows(work_v3, u, whole);
    copy_real(u, work_v3);
  }
  const Oblique_to_cartesian to_cartesian(ucp, u, g, Shear_rate_eff);
  to_cartesian.rows_of(0);
  to_cartesian.rows_of(NY - 1);
  Shear_rate_eff = realised_shear_rate(ucp[0]);

  const bool first_step = (jikan.ts == 0);
  if (first_step) {
    MD_solver_position_Euler_OBL(particles, jikan);
  } else {
    MD_solver_position_AB2_OBL(particles, jikan);
  }
  // Where the particles' stencils reach at their new positions: the Cartesian velocity, the
  // profiles and the body force are needed there alone.
  static Oblique_stencil_cover cover;
  cover.Build(particles);
  to_cartesian.on_cover(cover);
  // phi and up are cleared where the profiles are built below; nothing reads them before.
  Calc_f_hydro_correct_precision_OBL(particles, ucp, jikan);
  if (first_step) {
    MD_solver_velocity_Euler_OBL(particles, jikan);
  } else {
    MD_solver_velocity_AB2_hydro_OBL(particles, jikan);
  }
  if (kBT > 0.0) Add_random_force_thermostat(particles, jikan);

  // Body force on the rectangular grid, carried over to the oblique grid and added to its velocity,
  // which then goes to k-space; the wave numbers of the new strain; the projection, the lowering
  // to the form the state is kept in and the stored vorticity, in one pass (plane by plane with the
  // x stage of the transform where the fields allow). The profiles and the force live on the cover
  // alone: phi and up, scratch that nothing reads after the step, are built there only, and the
  // force goes straight into the velocity (f, scratch too, is not written).
  Make_phi_u_particle_OBL(phi, up, particles, cover);
  if (Add_body_force_OBL(u, g, cover, true)) {
    Forward_x_stage_K2_solenoidal_lowered_zeta_k_OBL(u, zeta, uk_dc);
  } else {
    for (int c = 0; c < 3; ++c) A2a_k(u[c]);
    Update_K2_OBL();
    Solenoidal_lowered_zeta_k_OBL(u, zeta, uk_dc);
  }
}
