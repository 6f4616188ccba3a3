// Nernst-Planck right-hand sides of the ion species coupled with the fluid, and the explicit Euler
// fluid-and-ion and ion-only steps.
#include "engine/ion_steps.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/charge.h"
#include "engine/coulomb.h"
#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/grid.h"
#include "engine/kspace.h"
#include "engine/fluid_solver.h"
#include "engine/fluid_operators.h"
#include "engine/parameters.h"
#include "engine/profiles.h"
#include "engine/solute.h"
#include "engine/spectral.h"
#include "engine/vorticity.h"

namespace {

// flux += ab c F, then flux -= u c, over the real cells.
void Add_drift_and_advection_flux(double** F, const double* c, double** flux, double ab, double** vel) {
  for (int i = 0; i < NX; i++) {
    for (int j = 0; j < NY; j++) {
      const std::size_t row = grid_index(i, j, 0);
      for (int k = 0; k < NZ; k++) {
        const std::size_t m = row + k;
        const double w = c[m] * ab;
        for (int d = 0; d < 3; d++) {
          const double drifted = flux[d][m] + w * F[d][m];
          flux[d][m] = drifted - vel[d][m] * c[m];
        }
      }
    }
  }
}

// E_d = -i K_d psi_k with psi_k = rho_k IK2 / Dielectric_cst inside the region kept by the 2/3
// rule and zero outside: the Poisson solve, the truncation and the three derivatives in one pass
// over the coefficients, with the arithmetic of the separate operations. The potential itself is
// not kept.
void Truncated_potential_gradient_k(const double* rho_k, double** E) {
  const double ieps = 1.0 / Dielectric_cst;
  const int kz_end = 2 * TRN_Z;
  for (int i = 0; i < NX; i++) {
    const bool i_kept = i < TRN_X || i > NX - TRN_X;
    for (int j = 0; j < NY; j++) {
      const bool row_kept = i_kept && (j < TRN_Y || j > NY - TRN_Y);
      const std::size_t row = grid_index(i, j, 0);
      const int k_end = row_kept ? kz_end : 0;
      for (int k = 0; k < k_end; k += 2) {
        const std::size_t m = row + k;
        const WaveVector K = wave_vector(m);
        const double re = rho_k[m] * (IK2[m] * ieps);
        const double im = rho_k[m + 1] * (IK2[m + 1] * ieps);
        E[0][m] = K.x * im;
        E[0][m + 1] = -K.x * re;
        E[1][m] = K.y * im;
        E[1][m + 1] = -K.y * re;
        E[2][m] = K.z * im;
        E[2][m + 1] = -K.z * re;
      }
      for (int d = 0; d < 3; d++) std::fill(E[d] + row + k_end, E[d] + row + NZ_, 0.0);
    }
  }
}

}  // namespace

void Add_constant_field_k(double** E, const CTime& jikan) {
  // The forward transform is unscaled and the inverse divides by N, so lowering the k = 0 real
  // entry by E_d N lowers the real-space field by exactly E_d.
  const double n_points = static_cast<double>(NX) * NY * NZ;
  double Et[3];
  External_field_at(jikan.time, Et);
  for (int d = 0; d < 3; d++) E[d][0] -= Et[d] * n_points;
}

void Rhs_NS_Nernst_Planck(Particle* p, double** zeta, double* uk_dc, double** vel, double** conc_k, double** f_ns,
                          double** conc_rhs, const Index_range* ranges, const int& n_ranges, double** work,
                          double** E, double** n, double* uk_dc_rhs, const CTime& jikan) {
  // psi from the charge density, truncated by the 2/3 rule; E = grad psi - E(t)
  Conc_k2charge_field(p, conc_k, vel[0], vel[1], vel[2]);
  A2a_k(vel[0]);
  Truncated_potential_gradient_k(vel[0], E);
  Add_constant_field_k(E, jikan);
  for (int d = 0; d < 3; d++) A_k2a(E[d]);

  Rhs_NS_solute(p, zeta, uk_dc, vel, conc_k, f_ns, conc_rhs, ranges, n_ranges, work, E, n, uk_dc_rhs);
}

void Rhs_NS_solute(Particle* p, double** zeta, double* uk_dc, double** vel, double** conc_k, double** f_ns,
                   double** conc_rhs, const Index_range* ranges, const int& n_ranges, double** work, double** E,
                   double** n, double* uk_dc_rhs) {
  const std::size_t size = field_size();
  Truncate_two_third_rule_tavik(zeta[0]);
  Truncate_two_third_rule_tavik(zeta[1]);
  Zeta_k2u_k(zeta, uk_dc, vel);
  for (int d = 0; d < 3; d++) A_k2a(vel[d]);

  // Without particles the normal field is zero (as allocated) and nothing reads it.
  if (Particle_Number > 0) Make_surface_normal(n, p);

  for (int s = 0; s < N_spec; s++) {
    Truncate_two_third_rule_tavik(conc_k[s]);
    Diffusion_flux_single(work, conc_k[s], Onsager_coeff[s], f_ns[0]);  // work = kBT G grad c
    std::copy(conc_k[s], conc_k[s] + size, conc_rhs[s]);
    A_k2a(conc_rhs[s]);                                                         // c in real space
    if (Particle_Number > 0) {
      Solute_solver_rhs_nonlinear_x_single(E, conc_rhs[s], work, Valency_e[s], Onsager_coeff[s]);  // + G z c E
      Solute_impermeability(p, work, n);
      Add_advection_flux(work, vel, conc_rhs[s]);  // - u c
    } else {
      // Nothing to make tangential: drift and advection in one pass, with the same arithmetic.
      Add_drift_and_advection_flux(E, conc_rhs[s], work, Valency_e[s] * Onsager_coeff[s], vel);
    }
    for (int d = 0; d < 3; d++) A2a_k(work[d]);
    U_k2divergence_k(work, conc_rhs[s]);
  }

  Rhs_solvent(vel, f_ns, zeta, uk_dc, uk_dc_rhs);
  for (int b = 0; b < n_ranges; b++) Add_zeta_viscous_term(zeta, f_ns, ranges[b]);
}

namespace {

// a += dt * rhs over every storage entry of the blocks.
void Euler_update_blocks(double* a, const double* rhs, double dt, const Index_range* ranges, int n_ranges) {
  for (int b = 0; b < n_ranges; b++) {
    const Index_range& r = ranges[b];
    for (int i = r.istart; i <= r.iend; i++) {
      for (int j = r.jstart; j <= r.jend; j++) {
        const std::size_t row = grid_index(i, j, 0);
        for (int k = r.kstart; k <= r.kend; k++) a[row + k] += dt * rhs[row + k];
      }
    }
  }
}

}  // namespace

void NSsolute_solver_Euler(double** zeta, const CTime& jikan, double* uk_dc, double** conc_k, Particle* p,
                           const Index_range* ranges, const int& n_ranges) {
  double uk_dc_rhs[3];
  Rhs_NS_Nernst_Planck(p, zeta, uk_dc, u, conc_k, f_ns4, Concentration_rhs0, ranges, n_ranges, up, f_particle,
                       Surface_normal, uk_dc_rhs, jikan);
  const double dt = jikan.dt_fluid;
  Euler_update_blocks(zeta[0], f_ns4[0], dt, ranges, n_ranges);
  Euler_update_blocks(zeta[1], f_ns4[1], dt, ranges, n_ranges);
  for (int s = 0; s < N_spec; s++) Euler_update_blocks(conc_k[s], Concentration_rhs0[s], dt, ranges, n_ranges);
  for (int d = 0; d < 3; d++) uk_dc[d] += dt * uk_dc_rhs[d];
}

void Ion_diffusion_solver_Euler(double** zeta, const CTime& jikan, double* uk_dc, double** conc_k, Particle* p,
                                const Index_range* ranges, const int& n_ranges) {
  double uk_dc_rhs[3];
  Rhs_NS_Nernst_Planck(p, zeta, uk_dc, u, conc_k, f_ns0, Concentration_rhs0, ranges, n_ranges, up, f_particle,
                       Surface_normal, uk_dc_rhs, jikan);
  const double dt = jikan.dt_fluid;
  for (int s = 0; s < N_spec; s++) Euler_update_blocks(conc_k[s], Concentration_rhs0[s], dt, ranges, n_ranges);
  std::vector<double> factors(N_spec);
  Rescale_solute(factors.data(), Total_solute, conc_k, p, up[0], up[1]);
}
