// Time step on the oblique grid of the Lees-Edwards shear. Row j of the grid is displaced in x by
// g*d cells, d = j - NY/2, g = degree_oblique; the fluid velocity is the deviation from the mean
// shear flow. Each step advances g by Shear_rate*dt and, whenever g leaves [0, 1), re-indexes every
// row by a whole number of strains (exact, since a strain of 1 shifts row d by d cells), for
// negative as for positive strain, keeping the Cartesian velocity continuous. The
// particles see the velocity interpolated onto the rectangular grid with the mean flow d*rate
// added; their body force is interpolated back onto the oblique grid.
#include <algorithm>
#include <array>
#include <bit>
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

// Takes whole strains out of degree_oblique so that it lies in [0, 1); returns the number taken
// (negative when the strain had fallen below 0).
int take_whole_strains() {
  int whole = 0;
  while (degree_oblique >= 1.0) {
    degree_oblique -= 1.0;
    ++whole;
  }
  while (degree_oblique < 0.0) {
    degree_oblique += 1.0;
    --whole;
    if (degree_oblique >= 1.0) {  // a strain within rounding of 0
      degree_oblique = 0.0;
      ++whole;
    }
  }
  return whole;
}

// The grid of strain g - n is the grid of strain g with row d shifted by n*d cells:
// to(i + n*d, j) = from(i, j). The Cartesian velocity (w_x + g*w_y, w_y, w_z) is kept, so the
// component along x takes up the strain removed: w_x' = w_x + n*w_y.
void remap_rows(double** to, double** from, int n) {
  for (int i = 0; i < NX; ++i) {
    for (int j = 0; j < NY; ++j) {
      const std::size_t at = grid_index(i, j, 0);
      const std::size_t shifted = grid_index(Positive_mod(i + n * (j - NY / 2), NX), j, 0);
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
// i + s (s = sign d), at weight b from point i.
class Oblique_to_cartesian {
 public:
  Oblique_to_cartesian(double** cart, double** w, double g, double rate)
      : cart_(cart), w_(w), g_(g), rate_(rate), nx_(NX), ny_(NY), nz_(NZ), weights_(row_weights_of_rows(g)) {}

  // Every row.
  void all() const {
    for (int i = 0; i < nx_; ++i)
      for (int j = 0; j < ny_; ++j) row(i, j);
  }
  // While w comes to real space slab by slab: the rows whose points i and i + s are both there
  // once slab i (>= 1) is, slabs 0..i-1 being there already.
  void after_slab(int i) const {
    for (int j = 0; j < ny_; ++j) row(j < ny_ / 2 ? i : i - 1, j);
  }
  // The rows left once every slab is there.
  void after_last_slab() const {
    for (int j = 0; j < ny_; ++j) row(j < ny_ / 2 ? 0 : nx_ - 1, j);
  }

 private:
  // Row (i, j) of w, which lands in row (i + m, j) of cart.
  void row(int i, int j) const {
    const Row_weights& rw = weights_[static_cast<std::size_t>(j)];
    const std::size_t at = grid_index(i, j, 0);
    const std::size_t next = grid_index(wrap(i + rw.s, nx_), j, 0);
    const std::size_t target = grid_index(Positive_mod(i + rw.m, nx_), j, 0);
    double* const* c = cart_;
    double* const* w = w_;
    cartesian_row(c[0] + target, c[1] + target, c[2] + target, w[0] + at, w[1] + at, w[2] + at, w[0] + next,
                  w[1] + next, w[2] + next, nz_, rw.a, rw.b, g_, (j - ny_ / 2) * rate_);
  }

  double** cart_;
  double** w_;
  double g_, rate_;
  int nx_, ny_, nz_;
  std::vector<Row_weights> weights_;
};

// Whether the row of len entries from p holds only zeros (of either sign).
inline bool zero_row(const double* __restrict p, int len) {
  std::uint64_t bits = 0;
  for (int k = 0; k < len; ++k) bits |= std::bit_cast<std::uint64_t>(p[k]) << 1;
  return bits == 0;
}

// Three component rows of the body force.
using Force_rows = std::array<const double*, 3>;

// Row of the body force F = up - phi*ucp at the rectangular storage index `at`. Away from the
// particles, where phi vanishes, F is up's own row (ucp is not read there), or `zero` where up
// vanishes too; else F is formed into `buf`.
inline Force_rows force_row(double* const* buf, const Force_rows& zero, std::size_t at, int len) {
  const double* __restrict ph = phi + at;
  const double* __restrict upx = up[0] + at;
  const double* __restrict upy = up[1] + at;
  const double* __restrict upz = up[2] + at;
  if (zero_row(ph, len)) {
    if (zero_row(upx, len) && zero_row(upy, len) && zero_row(upz, len)) return zero;
    return {upx, upy, upz};
  }
  double* __restrict fx = buf[0];
  double* __restrict fy = buf[1];
  double* __restrict fz = buf[2];
  const double* __restrict cx = ucp[0] + at;
  const double* __restrict cy = ucp[1] + at;
  const double* __restrict cz = ucp[2] + at;
  for (int k = 0; k < len; ++k) {
    fx[k] = upx[k] - ph[k] * cx[k];
    fy[k] = upy[k] - ph[k] * cy[k];
    fz[k] = upz[k] - ph[k] * cz[k];
  }
  return {buf[0], buf[1], buf[2]};
}

// Row of the force interpolated between the rectangular force rows A (weight a) and B (weight b),
// in contravariant components into f and added to vel.
inline void oblique_force_row(double* __restrict fx, double* __restrict fy, double* __restrict fz,
                              double* __restrict vx, double* __restrict vy, double* __restrict vz,
                              const Force_rows& A, const Force_rows& B, int len, double a, double b, double g) {
  const double* __restrict ax = A[0];
  const double* __restrict ay = A[1];
  const double* __restrict az = A[2];
  const double* __restrict bx = B[0];
  const double* __restrict by = B[1];
  const double* __restrict bz = B[2];
  for (int k = 0; k < len; ++k) {
    const double Fx = a * ax[k] + b * bx[k];
    const double Fy = a * ay[k] + b * by[k];
    const double Fz = a * az[k] + b * bz[k];
    fx[k] = Fx - g * Fy;
    fy[k] = Fy;
    fz[k] = Fz;
    vx[k] += Fx - g * Fy;
    vy[k] += Fy;
    vz[k] += Fz;
  }
}

// Zeroes the row of len entries from p unless it holds only zeros already (reading is cheaper
// than writing back).
inline void clear_row(double* p, int len) {
  if (!zero_row(p, len)) std::fill_n(p, len, 0.0);
}

// Body force towards the particle motion on the rectangular grid, F = up - phi*ucp, carried over to
// contravariant components on the oblique grid into f and added to the oblique velocity u. Oblique
// point i of row d lies between the rectangular columns p = i + e and p + s, at weight b from the
// first. Going up in i, the column one point shares with the next is formed once and carried per
// row. Rows between two zero force rows only clear f's row and leave vel's. Where the fields allow,
// the slab stages of vel's forward transform follow slab by slab (each slab i is complete once its
// rows are done, the force reading only the unchanged phi, up and ucp), and true is returned.
bool add_body_force_oblique_slabs(double** f, double** vel, double g) {
  const bool staged = Fft_stageable(vel[0]) && Fft_stageable(vel[1]) && Fft_stageable(vel[2]);
  const int nx = NX, ny = NY, nz = NZ;
  const std::vector<Row_weights> weights = row_weights_of_rows(g);
  // Rows of three components: a buffer per row j for the carried force, one for the force formed
  // afresh, and one of zeros (the storage is kept from step to step; the zero row is cleared anew,
  // as a grid of another shape may have written there).
  static std::vector<double> pool;
  const std::size_t pool_size = static_cast<std::size_t>(ny + 2) * 3 * static_cast<std::size_t>(nz);
  if (pool.size() != pool_size) pool.assign(pool_size, 0.0);
  auto rows_at = [&](int n) {
    std::array<double*, 3> r;
    for (int c = 0; c < 3; ++c) r[c] = pool.data() + (static_cast<std::size_t>(n) * 3 + c) * nz;
    return r;
  };
  const std::array<double*, 3> zero_buf = rows_at(ny + 1);
  std::fill(zero_buf[0], zero_buf[0] + 3 * static_cast<std::size_t>(nz), 0.0);
  const Force_rows zero = {zero_buf[0], zero_buf[1], zero_buf[2]};
  std::vector<std::array<double*, 3>> carried_buf(static_cast<std::size_t>(ny));
  std::vector<Force_rows> carried(static_cast<std::size_t>(ny), zero);
  for (int j = 0; j < ny; ++j) {
    carried_buf[static_cast<std::size_t>(j)] = rows_at(j);
    const Row_weights& rw = weights[static_cast<std::size_t>(j)];
    if (rw.s == 0) continue;
    // What point 0 takes from the carried row: its column p for s > 0, p - 1 for s < 0.
    const int p = Positive_mod(rw.e, nx);
    carried[static_cast<std::size_t>(j)] = force_row(carried_buf[static_cast<std::size_t>(j)].data(), zero,
                                                     grid_index(rw.s > 0 ? p : wrap(p - 1, nx), j, 0), nz);
  }
  std::array<double*, 3> fresh_buf = rows_at(ny);
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j) {
      const Row_weights& rw = weights[static_cast<std::size_t>(j)];
      const int p = Positive_mod(i + rw.e, nx);
      const std::size_t at = grid_index(i, j, 0);
      Force_rows& carry = carried[static_cast<std::size_t>(j)];
      // s > 0: p from the point before (its p + 1), p + 1 formed and carried on; s < 0: p - 1 from
      // the point before (its p), p formed and carried on; s = 0 (the middle row): p alone, weights
      // 1 and 0.
      const Force_rows fresh = force_row(fresh_buf.data(), zero, grid_index(rw.s > 0 ? wrap(p + 1, nx) : p, j, 0), nz);
      const Force_rows& A = rw.s > 0 ? carry : fresh;
      const Force_rows& B = rw.s < 0 ? carry : fresh;
      if (A == zero && B == zero) {
        for (int c = 0; c < 3; ++c) clear_row(f[c] + at, nz);
      } else {
        oblique_force_row(f[0] + at, f[1] + at, f[2] + at, vel[0] + at, vel[1] + at, vel[2] + at, A, B, nz, rw.ga,
                          rw.gb, g);
      }
      if (rw.s != 0) {
        // The fresh row is carried on; its buffer, if it was formed there, becomes the row's.
        if (fresh[0] == fresh_buf[0]) std::swap(carried_buf[static_cast<std::size_t>(j)], fresh_buf);
        carry = fresh;
      }
    }
    if (staged)
      for (int c = 0; c < 3; ++c) Fft_forward_slab_stage(vel[c], i);
  }
  return staged;
}

// Mean of the finite-difference d(u_x)/dy over all row pairs but the one across the y boundary.
double realised_shear_rate(const double* cart_x) {
  const double c = Ivolume * DX * DX * DX;
  double sum = 0.0;
  for (int i = 0; i < NX; ++i) {
    for (int j = 0; j + 1 < NY; ++j) {
      const double* lower = cart_x + grid_index(i, j, 0);
      const double* upper = cart_x + grid_index(i, j + 1, 0);
      for (int k = 0; k < NZ; ++k) sum += (upper[k] - lower[k]) / DX;
    }
  }
  return sum * NY * c / (NY - 1);
}

}  // namespace

namespace {

// K2 and IK2 of row r at the strain g (g_wave_x = g*WAVE_X); both entries of a complex pair share
// one wave vector.
inline void k2_row(const KRow& r, double g_wave_x, int pairs) {
  const double kx = r.Kx;
  const double ky = r.Ky - g_wave_x * r.kx;
  const double kxy = kx * kx + ky * ky;
  double* __restrict k2 = K2 + r.base;
  double* __restrict ik2 = IK2 + r.base;
  for (int p = 0; p < pairs; ++p) {
    const double kz = r.Kz(p);
    const double k2p = kxy + kz * kz;
    const double ik2p = k2p > 0.0 ? 1.0 / k2p : 0.0;
    k2[2 * p] = k2[2 * p + 1] = k2p;
    ik2[2 * p] = ik2[2 * p + 1] = ik2p;
  }
}

// Solenoidal_lowered_zeta_k_OBL at the pairs p0..p1-1 of row r, strain g.
template <int Rule>
void solenoidal_lowered_span(const KRow& r, int p0, int p1, double** vel, double** zeta, double g) {
  const v2d conj_sign = {1.0, -1.0};
  const double kx = r.Kx, ky = r.Ky;
  const double px = (1.0 + g * g) * kx - g * ky;
  const double py = ky - g * kx;
  double* __restrict vx = vel[0];
  double* __restrict vy = vel[1];
  double* __restrict vz = vel[2];
  double* __restrict z0 = zeta[0];
  double* __restrict z1 = zeta[1];
  const double* __restrict ik2 = IK2;
  for (int p = p0; p < p1; ++p) {
    const std::size_t m = r.base + 2 * static_cast<std::size_t>(p);
    const double kz = r.Kz(p);
    // Projection (Solenoidal_uk_OBL), then the lowering W = (u_x + g*u_y, g*u_x + (1+g^2)*u_y, u_z).
    v2d ux = load_pair(vx + m), uy = load_pair(vy + m), uz = load_pair(vz + m);
    const v2d s = (kx * ux + ky * uy + kz * uz) * load_pair(ik2 + m);
    ux -= px * s;
    uy -= py * s;
    uz -= kz * s;
    const v2d v[3] = {ux + g * uy, g * ux + (1.0 + g * g) * uy, uz};
    store_pair(vx + m, v[0]);
    store_pair(vy + m, v[1]);
    store_pair(vz + m, v[2]);
    // The stored pair of omega = -i K x W (U_k2zeta_k_OBL).
    v2d c[3];
    cross(kx, ky, kz, v, c);
    const v2d w[3] = {swap_pair(c[0]) * conj_sign, swap_pair(c[1]) * conj_sign, swap_pair(c[2]) * conj_sign};
    v2d s0, s1;
    select_zeta<Rule>(w, s0, s1);
    store_pair(z0 + m, s0);
    store_pair(z1 + m, s1);
  }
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
  for_each_rule_span<true>([&]<int Rule>(const KRow& r, int p0, int p1) {
    solenoidal_lowered_span<Rule>(r, p0, p1, vel, zeta, g);
  });
  ENGINE_ASSERT(zeta[0][0] == 0.0);
  ENGINE_ASSERT(zeta[1][0] == 0.0);
  mean_flow_of_lowered(vel, g, uk_dc);
}

ENGINE_VECTOR_CLONES void Forward_x_stage_K2_solenoidal_lowered_zeta_k_OBL(double** vel, double** zeta, double* uk_dc) {
  const double g = degree_oblique;
  const double g_wave_x = g * WAVE_X;
  const int pairs = HNZ_;
  auto span = [&]<int Rule>(const KRow& r, int p0, int p1) { solenoidal_lowered_span<Rule>(r, p0, p1, vel, zeta, g); };
  // By blocks of adjacent planes, whose rows at one x index lie together in memory.
  const int block = Plane_block();
  for (int j0 = 0; j0 < NY; j0 += block) {
    const int j1 = std::min(NY, j0 + block);
    for (int c = 0; c < 3; ++c)
      for (int j = j0; j < j1; ++j) Fft_forward_x_plane(vel[c], j);
    for_each_krow_in_planes(j0, j1, [&](const KRow& r) {
      k2_row(r, g_wave_x, pairs);
      for_rule_spans_of_row<true>(r, span);
    });
  }
  ENGINE_ASSERT(zeta[0][0] == 0.0);
  ENGINE_ASSERT(zeta[1][0] == 0.0);
  mean_flow_of_lowered(vel, g, uk_dc);
}

ENGINE_VECTOR_CLONES void Time_evolution_hydro_OBL(double** zeta, double* uk_dc, double** f, Particle* particles,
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
  const int whole = take_whole_strains();
  const double g = degree_oblique;

  // The velocity the particles see, on the rectangular grid (the wave numbers of the new strain
  // follow in the last pass, nothing reading them before): row by row as soon as the slabs of the
  // oblique velocity it needs have come to real space, when no remapping intervenes.
  const Oblique_to_cartesian to_cartesian(ucp, u, g, Shear_rate_eff);
  if (staged && whole == 0) {
    for (int i = 0; i < NX; ++i) {
      for (int c = 0; c < 3; ++c) Fft_inverse_slab_stage_cut_conj(u[c], i);
      if (i > 0) to_cartesian.after_slab(i);
    }
    to_cartesian.after_last_slab();
  } else {
    if (staged)
      for (int i = 0; i < NX; ++i)
        for (int c = 0; c < 3; ++c) Fft_inverse_slab_stage_cut_conj(u[c], i);
    if (whole != 0) {
      remap_rows(work_v3, u, whole);
      copy_real(u, work_v3);
    }
    to_cartesian.all();
  }
  Shear_rate_eff = realised_shear_rate(ucp[0]);

  const bool first_step = (jikan.ts == 0);
  if (first_step) {
    MD_solver_position_Euler_OBL(particles, jikan);
  } else {
    MD_solver_position_AB2_OBL(particles, jikan);
  }
  // phi and up are cleared where the profiles are rebuilt below; nothing reads them before.
  Calc_f_hydro_correct_precision_OBL(particles, ucp, jikan);
  if (first_step) {
    MD_solver_velocity_Euler_OBL(particles, jikan);
  } else {
    MD_solver_velocity_AB2_hydro_OBL(particles, jikan);
  }
  if (kBT > 0.0) Add_random_force_thermostat(particles, jikan);

  // Body force on the rectangular grid, carried over to the oblique grid, added to its velocity,
  // which then goes to k-space; the wave numbers of the new strain; the projection, the lowering
  // to the form the state is kept in and the stored vorticity, in one pass (plane by plane with the
  // x stage of the transform where the fields allow).
  Reset_phi_u(phi, up);
  Make_phi_u_particle_OBL(phi, up, particles);
  if (add_body_force_oblique_slabs(f, u, g)) {
    Forward_x_stage_K2_solenoidal_lowered_zeta_k_OBL(u, zeta, uk_dc);
  } else {
    for (int c = 0; c < 3; ++c) A2a_k(u[c]);
    Update_K2_OBL();
    Solenoidal_lowered_zeta_k_OBL(u, zeta, uk_dc);
  }
}
