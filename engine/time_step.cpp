// Time step on the rectangular grid: the fluid alone, then the particles in the new flow (positions,
// hydrodynamic force, velocities, thermal kicks), then the body force f = phi*(u_p - u) that makes
// the fluid inside the profiles follow the particles, projected to a divergence-free field:
//   u <- u + P[up - phi*u],  P the solenoidal projection with the 2/3 rule.
#include "engine/time_step.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstddef>

#include "engine/alloc.h"
#include "engine/check.h"
#include "engine/coulomb.h"
#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/grid.h"
#include "engine/derivatives.h"
#include "engine/vector_clones.h"
#include "engine/vorticity.h"
#include "engine/zero_span.h"
#include "engine/fluid_solver.h"
#include "engine/forces.h"
#include "engine/integrators.h"
#include "engine/kspace.h"
#include "engine/ion_steps.h"
#include "engine/noise.h"
#include "engine/fluid_operators.h"
#include "engine/parameters.h"
#include "engine/profiles.h"
#include "engine/solute.h"

namespace {

void to_k_space(double** a) {
  for (int c = 0; c < 3; ++c) A2a_k(a[c]);
}

// Calls f(index) for every real-space cell.
template <class F>
void for_real_cells(F&& f) {
  for (int i = 0; i < NX; ++i) {
    for (int j = 0; j < NY; ++j) {
      const std::size_t row = grid_index(i, j, 0);
      for (int k = 0; k < NZ; ++k) f(row + k);
    }
  }
}

// Electrolyte: restores the ion amounts at the new particle positions, takes the particles' share
// of the electric force as their saved hydrodynamic force, and adds the Coulomb body force to the
// fluid velocity u (real space in and out).
void add_coulomb_force(double** f, Particle* particles, CTime& jikan) {
  double* factor = alloc_1d_double(static_cast<std::size_t>(N_spec));
  Rescale_solute(factor, Total_solute, Concentration, particles, phi, up[0]);
  free_1d_double(factor);

  // f holds grad psi - E(t), left there by the fluid-and-ion step. phi and up are scratch here:
  // nothing reads them before the profiles are rebuilt.
  Calc_f_hydro_correct_precision(particles, f, jikan);
  for (int n = 0; n < Particle_Number; ++n) {
    std::copy(particles[n].f_hydro, particles[n].f_hydro + 3, particles[n].f_hydro1);
    std::copy(particles[n].torque_hydro, particles[n].torque_hydro + 3, particles[n].torque_hydro1);
  }

  // u += dt/rho * the Coulomb force, cut by the 2/3 rule and made solenoidal
  Add_Coulomb_force_to_velocity(u, f, particles, Concentration, up[0], up[1], jikan, IRHO * jikan.dt_fluid);
}

}  // namespace

namespace {

// True when the NZ entries of the row are +0.0 or -0.0.
inline bool zero_row(const double* __restrict a) {
  std::uint64_t bits = 0;
  const int nz = NZ;
  for (int k = 0; k < nz; ++k) bits |= std::bit_cast<std::uint64_t>(a[k]) << 1;
  return bits == 0;
}

// Correct_velocity_to_particles; with `cut`, the transform of u at the end is only right where the
// 2/3 rule keeps modes, and when the fields allow the staged transforms (the result is true) it
// leaves the complex conjugates of those entries (the conjugate form of the kept forward transform).
ENGINE_VECTOR_CLONES bool correct_velocity(double** f, double* u_x_copy, bool cut) {
  bool stageable = true;
  for (int c = 0; c < 3; ++c) stageable = stageable && Fft_stageable(f[c]) && Fft_stageable(u[c]);
  if (!stageable) {
    for (int c = 0; c < 3; ++c) {
      double* fc = f[c];
      const double* uc = u[c];
      const double* upc = up[c];
      for_real_cells([&](std::size_t m) { fc[m] = upc[m] - phi[m] * uc[m]; });
    }
    to_k_space(f);
    Truncate_solenoidal_uk(f, true);
    for (int c = 0; c < 3; ++c) A_k2a_cut(f[c]);
    for (int c = 0; c < 3; ++c) {
      double* uc = u[c];
      const double* fc = f[c];
      for_real_cells([&](std::size_t m) { uc[m] += fc[m]; });
    }
    if (u_x_copy != nullptr) {
      const double* ux = u[0];
      for_real_cells([&](std::size_t m) { u_x_copy[m] = ux[m]; });
    }
    to_k_space(u);
    return false;
  }
  // f = up - phi*u and the slab stage of its transform (for a result cut right after), slab by slab
  // while the slab is in cache. Rows that no profile reaches (phi and up zero) give f = 0 without
  // reading u; a slab of such rows only is its own transform (zero), which is not run.
  for (int i = 0; i < NX; ++i) {
    bool slab_zero = true;
    for (int j = 0; j < NY; ++j) {
      const std::size_t row = grid_index(i, j, 0);
      const double* __restrict ph = phi + row;
      if (zero_row(ph) && zero_row(up[0] + row) && zero_row(up[1] + row) && zero_row(up[2] + row)) {
        for (int c = 0; c < 3; ++c) zero_unless_zero(f[c] + row, static_cast<std::size_t>(NZ_));
        continue;
      }
      slab_zero = false;
      for (int c = 0; c < 3; ++c) {
        double* __restrict fc = f[c] + row;
        const double* __restrict uc = u[c] + row;
        const double* __restrict upc = up[c] + row;
        for (int k = 0; k < NZ; ++k) fc[k] = upc[k] - ph[k] * uc[k];
      }
    }
    if (!slab_zero)
      for (int c = 0; c < 3; ++c) Fft_forward_slab_stage_kept_conj(f[c], i);
  }
  // By blocks of planes: the x stage, the truncated projection and the x stage of the inverse. The
  // transforms of f run in conjugate form, with the inverse's scale folded into the projection.
  const double scale = Fft_inverse_scale();
  const int block = Plane_block();
  for (int j0 = 0; j0 < NY; j0 += block) {
    const int j1 = std::min(NY, j0 + block);
    for (int c = 0; c < 3; ++c)
      for (int j = j0; j < j1; ++j) Fft_forward_x_plane_kept_conj(f[c], j);
    Truncate_solenoidal_uk_kept_planes(f, j0, j1, scale);
    for (int c = 0; c < 3; ++c)
      for (int j = j0; j < j1; ++j) Fft_inverse_x_plane_cut_conj(f[c], j);
  }
  // The rest of the inverse of f, u += f, and the slab stage of the transform of u, slab by slab.
  for (int i = 0; i < NX; ++i) {
    for (int c = 0; c < 3; ++c) Fft_inverse_slab_stage_cut_conj(f[c], i);
    for (int j = 0; j < NY; ++j) {
      const std::size_t row = grid_index(i, j, 0);
      for (int c = 0; c < 3; ++c) {
        double* __restrict uc = u[c] + row;
        const double* __restrict fc = f[c] + row;
        for (int k = 0; k < NZ; ++k) uc[k] += fc[k];
      }
      if (u_x_copy != nullptr) std::copy(u[0] + row, u[0] + row + NZ, u_x_copy + row);
    }
    for (int c = 0; c < 3; ++c) {
      if (cut) {
        Fft_forward_slab_stage_kept_conj(u[c], i);
      } else {
        Fft_forward_slab_stage(u[c], i);
      }
    }
  }
  for (int c = 0; c < 3; ++c) {
    if (cut) {
      for (int j = 0; j < NY; ++j) Fft_forward_x_plane_kept_conj(u[c], j);
    } else {
      Fft_forward_x_stage(u[c]);
    }
  }
  return cut;
}

}  // namespace

void Correct_velocity_to_particles(double** f, double* u_x_copy) { correct_velocity(f, u_x_copy, false); }

void Correct_velocity_to_particles_cut_zeta(double** f, double* u_x_copy, double** zeta, double* uk_dc) {
  if (correct_velocity(f, u_x_copy, true)) {
    U_k2zeta_k_kept_of_conjugate(u, zeta, uk_dc);
  } else {
    U_k2zeta_k_cut(u, zeta, uk_dc);
  }
}

void Two_third_rule_blocks(Index_range blocks[4]) {
  const int i_hi = NX - TRN_X + 1, j_hi = NY - TRN_Y + 1, k_end = 2 * TRN_Z - 1;
  blocks[0] = {0, TRN_X - 1, 0, TRN_Y - 1, 0, k_end};
  blocks[1] = {0, TRN_X - 1, j_hi, NY - 1, 0, k_end};
  blocks[2] = {i_hi, NX - 1, 0, TRN_Y - 1, 0, k_end};
  blocks[3] = {i_hi, NX - 1, j_hi, NY - 1, 0, k_end};
}

void Fix_mean_flow(double* uk_dc) {
  if (!FIX_CELL) return;
  for (int d = 0; d < 3; ++d) {
    if (FIX_CELLxyz[d] == 1) uk_dc[d] = 0.0;
  }
}

ENGINE_VECTOR_CLONES void Reset_phi_u(double* phi_field, double** up_field) {
  const std::size_t n = field_size();
  for (double* a : {phi_field, up_field[0], up_field[1], up_field[2]}) Clear_mostly_zero(a, n);
}

void Init_zeta_k(double** zeta, double* uk_dc) {
  const std::size_t n = field_size();
  for (int c = 0; c < 3; ++c) std::fill_n(u[c], n, 0.0);
  to_k_space(u);
  Solenoidal_uk(u);
  U_k2zeta_k(u, zeta, uk_dc);
}

void Time_evolution_noparticle(double** zeta, double* uk_dc, double** /*f*/, Particle* particles, CTime& jikan) {
  Index_range blocks[4];
  Two_third_rule_blocks(blocks);
  const int count = 4;
  switch (SW_EQ) {
    case 0:
      NS_solver_slavedEuler(zeta, jikan, uk_dc, blocks, count, particles);
      break;
    case 1:
      NS_solver_slavedEuler_Shear_PBC(zeta, jikan, uk_dc, blocks, count, particles, Shear_force);
      break;
    case 3:
      NSsolute_solver_Euler(zeta, jikan, uk_dc, Concentration, particles, blocks, count);
      break;
    default:
      break;
  }
}

void Time_evolution_hydro(double** zeta, double* uk_dc, double** f, Particle* particles, CTime& jikan) {
  // Fluid alone, with the fixed mean-flow directions clamped and the state truncated; then the
  // real-space velocity after the fluid step (zeta truncated in the same pass, so u is cut).
  if (SW_EQ == 0 || SW_EQ == 1) {
    // The solver's last pass leaves the k-space velocity of the new state in u.
    if (SW_EQ == 0) {
      // The solver leaves uk_dc alone: the new velocity takes the mean flow as fixed below.
      double mean[3] = {uk_dc[0], uk_dc[1], uk_dc[2]};
      Fix_mean_flow(mean);
      Zeta_k2advection_k_slaved_euler_real_velocity(zeta, uk_dc, f_ns0, jikan.dt_fluid, mean);
      Fix_mean_flow(uk_dc);
    } else {
      Index_range blocks[4];
      Two_third_rule_blocks(blocks);
      NS_solver_slavedEuler_Shear_PBC_real_velocity(zeta, jikan, uk_dc, blocks, 4, particles, Shear_force,
                                                    Fix_mean_flow);
    }
  } else if (SW_EQ == 3) {
    Index_range blocks[4];
    Two_third_rule_blocks(blocks);
    NSsolute_solver_Euler_real_velocity(zeta, jikan, uk_dc, Concentration, particles, blocks, 4, Fix_mean_flow);
  } else {
    Time_evolution_noparticle(zeta, uk_dc, f, particles, jikan);
    Fix_mean_flow(uk_dc);
    Truncate_zeta_k2u_real(zeta, uk_dc);
  }

  const bool first_step = (jikan.ts == 0);
  if (first_step) {
    MD_solver_position_Euler(particles, jikan);
  } else {
    MD_solver_position_AB2(particles, jikan);
  }

  if (SW_EQ == 3) add_coulomb_force(f, particles, jikan);

  // phi and up are scratch until the profiles are rebuilt below, where they are cleared; nothing
  // in between reads them, so they are cleared once per step.
  Calc_f_hydro_correct_precision(particles, u, jikan);
  if (first_step) {
    MD_solver_velocity_Euler(particles, jikan);
  } else {
    MD_solver_velocity_AB2_hydro(particles, jikan);
  }
  if (kBT > 0.0 && SW_EQ != 3) Add_random_force_thermostat(particles, jikan);

  // Body force towards the rigid particle motion, projected onto divergence-free fields; the
  // oscillatory shear summary reads the corrected x velocity.
  Reset_phi_u(phi, up);
  Make_phi_u_particle(phi, up, particles);
  // The corrected velocity is band-limited (the velocity of a cut state plus a cut correction): its
  // stored vorticity is formed where the 2/3 rule keeps modes, the rest of zeta is zero.
  Correct_velocity_to_particles_cut_zeta(f, (SW_EQ == 1 && Shear_AC == 1) ? ucp[0] : nullptr, zeta, uk_dc);
}
