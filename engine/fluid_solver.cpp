// Slaved Euler fluid steps and mean-shear forcing.
// Per mode: zeta <- E*zeta + (1 - E)*N/(NU*K^2), E = exp(-NU*K^2*dt), written as
// zeta + (zeta - IK2*N/NU)*(E - 1) so that K = 0 (E = 1, IK2 = 0) keeps its value.
#include "engine/fluid_solver.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/fft.h"
#include "engine/vector_clones.h"
#include "engine/zero_span.h"
#include "engine/kspace.h"
#include "engine/check.h"
#include "engine/fields.h"
#include "engine/fluid_operators.h"
#include "engine/vorticity.h"

namespace {

// Exponential update of both zeta components over the blocks, with the nonlinear term in f_ns0.
void slaved_euler_update(double** zeta, double dt, const Index_range* ranges, int count) {
  const double nu = NU;
  const double inu = 1.0 / nu;
  double* z0 = zeta[0];
  double* z1 = zeta[1];
  const double* n0 = f_ns0[0];
  const double* n1 = f_ns0[1];
  for (int b = 0; b < count; ++b) {
    const Index_range& r = ranges[b];
    for (int i = r.istart; i <= r.iend; ++i) {
      for (int j = r.jstart; j <= r.jend; ++j) {
        const std::size_t row = grid_index(i, j, 0);
        double em1 = 0.0;
        for (int k = r.kstart; k <= r.kend; ++k) {
          const std::size_t m = row + static_cast<std::size_t>(k);
          // E - 1 (accurate for small K2*dt), once per complex pair: both entries share K2.
          if (k == r.kstart || (k & 1) == 0) em1 = std::expm1(-nu * K2[m] * dt);
          z0[m] += (z0[m] - IK2[m] * n0[m] * inu) * em1;
          z1[m] += (z1[m] - IK2[m] * n1[m] * inu) * em1;
        }
      }
    }
  }
}

// The force is zero but for a few rows.
void clear_force(double** force) {
  for (int d = 0; d < 3; ++d) Clear_mostly_zero(force[d], field_size());
}

// u = velocity of (zeta, uk_dc) in real space; cut: zeta is known to be cut by the 2/3 rule.
void velocity_to_real_space(double** zeta, double* uk_dc, bool cut) {
  Zeta_k2u_k(zeta, uk_dc, u);
  for (int c = 0; c < 3; ++c) {
    if (cut) {
      A_k2a_cut(u[c]);
    } else {
      A_k2a(u[c]);
    }
  }
}

// The forced real-space velocity u becomes the fluid state, mean flow included; with
// leave_velocity, u is left holding the velocity of the truncated state (U_k2zeta_k_velocity_kept).
void store_velocity(double** zeta, double* uk_dc, bool leave_velocity) {
  A2a_k(u[0]);
  A2a_k(u[1]);
  A2a_k(u[2]);
  if (leave_velocity) {
    U_k2zeta_k_velocity_kept(u, zeta, uk_dc);
  } else {
    U_k2zeta_k(u, zeta, uk_dc);
  }
}

// The steady forcing of the real-space velocity u, and the force it takes, into force.
void force_steady(double** force) {
  clear_force(force);
  // Rows at a quarter and three quarters of the box; the target is the zigzag amplitude
  // Shear_rate*LY/4 (the same profile as the oscillatory forcing at its peak).
  const int j1 = NY / 4;
  const int j2 = 3 * NY / 4;
  const double V = Shear_rate * (LY / 4.0);
  for (int i = 0; i < NX; ++i) {
    for (int k = 0; k < NZ; ++k) {
      const std::size_t m1 = grid_index(i, j1, k);
      const std::size_t m2 = grid_index(i, j2, k);
      const double a = u[0][m1];
      const double b = u[0][m2];
      u[0][m1] = -V;
      u[0][m2] = V;
      force[0][m1] = -V - a;
      force[0][m2] = V - b;
    }
  }
}

void steady_forcing(double** zeta, double* uk_dc, double** force, bool cut, bool leave_velocity) {
  velocity_to_real_space(zeta, uk_dc, cut);
  force_steady(force);
  store_velocity(zeta, uk_dc, leave_velocity);
}

// The zigzag target of the oscillatory forcing on row j, at its peak (cosine 1).
double zigzag_row(int j) { return Shear_rate * Zigzag_unit_row(j); }

// The oscillatory forcing of the real-space velocity u, and the force it takes, into force.
// The zigzag's kinks carry modes that the 2/3 rule removes from the state again before they act;
// the force kept is the part that acts, the change to the fluid's band-limited velocity:
// force_x = cut(target) - u_x. (u_x itself is set to the whole target, as the state takes it.)
void force_oscillatory(double** force, const CTime& jikan) {
  clear_force(force);
  const double t = jikan.ts * jikan.dt_fluid;
  const double amplitude = std::cos(Shear_frequency * t);
  std::vector<double> target(NY);
  for (int j = 0; j < NY; ++j) target[j] = amplitude * zigzag_row(j);
  const std::vector<double> acting = Kept_y_modes(target, {});
  for (int j = 0; j < NY; ++j) {
    for (int i = 0; i < NX; ++i) {
      for (int k = 0; k < NZ; ++k) {
        const std::size_t m = grid_index(i, j, k);
        force[0][m] = acting[j] - u[0][m];
        u[0][m] = target[j];
      }
    }
  }
}

void oscillatory_forcing(double** zeta, double* uk_dc, double** force, const CTime& jikan, bool cut,
                         bool leave_velocity) {
  velocity_to_real_space(zeta, uk_dc, cut);
  force_oscillatory(force, jikan);
  store_velocity(zeta, uk_dc, leave_velocity);
}

// The forced real-space velocity u becomes the fluid state (U_k2zeta_k_velocity_kept after the
// transform), uk_dc its mean flow after fix_mean, and u the real-space velocity of that state with
// mean flow uk_dc. Stage by stage in conjugate form: the transform for the kept modes (all the state
// keeps), the state and the velocity by blocks of planes, the inverse slab by slab.
ENGINE_VECTOR_CLONES void store_velocity_real(double** zeta, double* uk_dc, void (*fix_mean)(double*)) {
  for (int i = 0; i < NX; ++i)
    for (int c = 0; c < 3; ++c) Fft_forward_slab_stage_kept_conj(u[c], i);
  const double scale = Fft_inverse_scale();
  const int block = Plane_block();
  for (int j0 = 0; j0 < NY; j0 += block) {
    const int j1 = std::min(NY, j0 + block);
    for (int c = 0; c < 3; ++c)
      for (int j = j0; j < j1; ++j) Fft_forward_x_plane_kept_conj(u[c], j);
    if (j0 == 0) {
      for (int d = 0; d < 3; ++d) uk_dc[d] = u[d][0];  // real: the same in conjugate form
      fix_mean(uk_dc);
    }
    U_k2zeta_k_velocity_kept_planes_conj(u, zeta, j0, j1);
    if (j0 == 0)
      for (int d = 0; d < 3; ++d) u[d][0] = uk_dc[d] * scale;
    for (int c = 0; c < 3; ++c)
      for (int j = j0; j < j1; ++j) Fft_inverse_x_plane_cut_conj(u[c], j);
  }
  ENGINE_ASSERT_ZERO(zeta[0][0]);
  ENGINE_ASSERT_ZERO(zeta[1][0]);
  for (int i = 0; i < NX; ++i)
    for (int c = 0; c < 3; ++c) Fft_inverse_slab_stage_cut_conj(u[c], i);
}

}  // namespace

std::vector<double> Kept_y_modes(const std::vector<double>& a, const std::function<double(int)>& gain) {
  const int ny = NY;
  std::vector<double> c(ny), s(ny);
  for (int n = 0; n < ny; ++n) {
    c[n] = std::cos(2.0 * M_PI * n / ny);
    s[n] = std::sin(2.0 * M_PI * n / ny);
  }
  std::vector<double> kept(ny, 0.0);
  for (int ky = 0; ky < ny; ++ky) {
    if (!(ky < TRN_Y || ky > ny - TRN_Y)) continue;
    double re = 0.0, im = 0.0;
    for (int j = 0; j < ny; ++j) {
      const int n = static_cast<int>((static_cast<long>(ky) * j) % ny);
      re += a[j] * c[n];
      im -= a[j] * s[n];
    }
    if (gain) {
      const double g = gain(ky < TRN_Y ? ky : ky - ny);
      re *= g;
      im *= g;
    }
    for (int j = 0; j < ny; ++j) {
      const int n = static_cast<int>((static_cast<long>(ky) * j) % ny);
      kept[j] += (re * c[n] - im * s[n]) / ny;
    }
  }
  return kept;
}

double Zigzag_unit_row(int j) {
  const double qLY = LY / 4.0;
  const double HLY = LY / 2.0;
  const double y = j * DX;
  const int q = static_cast<int>(y / qLY);
  if (q == 0) return -y;
  if (q == 3) return LY - y;
  return y - HLY;
}

// True when the blocks are the four blocks of modes kept by the 2/3 rule, in any order.
bool Kept_mode_blocks(const Index_range* ranges, int count) {
  if (count != 4) return false;
  const int i_hi = NX - TRN_X + 1, j_hi = NY - TRN_Y + 1, k_end = 2 * TRN_Z - 1;
  const Index_range kept[4] = {{0, TRN_X - 1, 0, TRN_Y - 1, 0, k_end},
                               {0, TRN_X - 1, j_hi, NY - 1, 0, k_end},
                               {i_hi, NX - 1, 0, TRN_Y - 1, 0, k_end},
                               {i_hi, NX - 1, j_hi, NY - 1, 0, k_end}};
  auto same = [](const Index_range& a, const Index_range& b) {
    return a.istart == b.istart && a.iend == b.iend && a.jstart == b.jstart && a.jend == b.jend &&
           a.kstart == b.kstart && a.kend == b.kend;
  };
  for (const Index_range& k : kept) {
    int found = 0;
    for (int b = 0; b < count; ++b) found += same(ranges[b], k);
    if (found != 1) return false;
  }
  return true;
}

void Mem_alloc_NS_solver() {
  Pressure = alloc_field();
  f_ns0 = alloc_fields(2);
  f_ns4 = alloc_fields(2);
  Shear_force = alloc_fields(3);
}

void Mem_alloc_NS_solver_of_run() {
  if (SW_AVS == 1) Pressure = alloc_field();
  f_ns0 = alloc_fields(2);
  if (SW_EQ == 3) f_ns4 = alloc_fields(2);
  if (SW_EQ == 1) Shear_force = alloc_fields(3);
}

void NS_solver_slavedEuler(double** zeta, const CTime& jikan, double* uk_dc, const Index_range* ranges,
                           const int& count, Particle* /*particles*/) {
  if (Kept_mode_blocks(ranges, count)) {
    Zeta_k2advection_k_slaved_euler(zeta, uk_dc, f_ns0, jikan.dt_fluid);
    return;
  }
  Zeta_k2advection_k(zeta, uk_dc, f_ns0);
  slaved_euler_update(zeta, jikan.dt_fluid, ranges, count);
}

namespace {

void shear_pbc(double** zeta, const CTime& jikan, double* uk_dc, const Index_range* ranges, int count,
               Particle* particles, double** force, bool leave_velocity) {
  NS_solver_slavedEuler(zeta, jikan, uk_dc, ranges, count, particles);
  // The solver leaves zeta cut by the 2/3 rule when it advances the kept blocks.
  const bool cut = Kept_mode_blocks(ranges, count);
  if (Shear_AC == 0) {
    steady_forcing(zeta, uk_dc, force, cut, leave_velocity);
  } else {
    oscillatory_forcing(zeta, uk_dc, force, jikan, cut, leave_velocity);
  }
}

}  // namespace

void NS_solver_slavedEuler_Shear_PBC(double** zeta, const CTime& jikan, double* uk_dc, const Index_range* ranges,
                                     const int& count, Particle* particles, double** force) {
  shear_pbc(zeta, jikan, uk_dc, ranges, count, particles, force, false);
}

void NS_solver_slavedEuler_Shear_PBC_velocity(double** zeta, const CTime& jikan, double* uk_dc,
                                              const Index_range* ranges, const int& count, Particle* particles,
                                              double** force) {
  shear_pbc(zeta, jikan, uk_dc, ranges, count, particles, force, true);
}

void NS_solver_slavedEuler_Shear_PBC_real_velocity(double** zeta, const CTime& jikan, double* uk_dc,
                                                   const Index_range* ranges, const int& count,
                                                   Particle* particles, double** force,
                                                   void (*fix_mean)(double*)) {
  bool stageable = true;
  for (const double* a : {u[0], u[1], u[2], f_ns0[0], f_ns0[1]}) stageable = stageable && Fft_stageable(a);
  if (!stageable || !Kept_mode_blocks(ranges, count)) {
    shear_pbc(zeta, jikan, uk_dc, ranges, count, particles, force, true);
    fix_mean(uk_dc);
    for (int d = 0; d < 3; ++d) u[d][0] = uk_dc[d];
    for (int c = 0; c < 3; ++c) A_k2a_cut(u[c]);
    return;
  }
  // The step leaves u holding the real-space velocity of the new state, as the forcing takes it.
  Zeta_k2advection_k_slaved_euler_real_velocity(zeta, uk_dc, f_ns0, jikan.dt_fluid, uk_dc);
  if (Shear_AC == 0) {
    force_steady(force);
  } else {
    force_oscillatory(force, jikan);
  }
  store_velocity_real(zeta, uk_dc, fix_mean);
}

void NS_solver_slavedEuler_Shear_OBL(double** zeta, const CTime& jikan, double* uk_dc, const Index_range* ranges,
                                     const int& count, Particle* /*particles*/, double** /*force*/) {
  if (Kept_mode_blocks(ranges, count)) {
    Zeta_k2advection_k_OBL_slaved_euler(zeta, uk_dc, f_ns0, jikan.dt_fluid);
    return;
  }
  Zeta_k2advection_k_OBL(zeta, uk_dc, f_ns0);
  slaved_euler_update(zeta, jikan.dt_fluid, ranges, count);
}

void Mean_shear_sustaining_yforce_PBC(double** zeta, double* uk_dc, double** force, const CTime& /*jikan*/) {
  steady_forcing(zeta, uk_dc, force, false, false);
}

void Mean_shear_sustaining_kforce_PBC(double** zeta, double* uk_dc, double** force, const CTime& jikan) {
  oscillatory_forcing(zeta, uk_dc, force, jikan, false, false);
}

void Rhs_solvent(double** vel, double** rhs, double** /*zeta*/, double* /*uk_dc*/, double* mean_rate) {
  U2advection_k(vel, rhs);
  mean_rate[0] = mean_rate[1] = mean_rate[2] = 0.0;
}
