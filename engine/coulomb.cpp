// Coulomb force density on the fluid and the free energy of an electrolyte run.
#include "engine/coulomb.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/charge.h"
#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/grid.h"
#include "engine/parameters.h"
#include "engine/profiles.h"
#include "engine/derivatives.h"

void External_field_at(double t, double E[3]) {
  const double s = (External_field == 1 && AC == 1) ? std::sin(Angular_Frequency * t) : 1.0;
  for (int d = 0; d < 3; d++) E[d] = External_field == 1 ? E_ext[d] * s : 0.0;
}

namespace {

// dst = src over the real cells.
void Copy_real_cells(const double* src, double* dst) {
  for (int i = 0; i < NX; i++) {
    for (int j = 0; j < NY; j++) {
      const std::size_t row = grid_index(i, j, 0);
      std::copy(src + row, src + row + NZ, dst + row);
    }
  }
}

}  // namespace

void Make_Coulomb_force_x_on_fluid(double** force, Particle* p, double** conc_k, double* rho_e, double* psi,
                                   const CTime& jikan) {
  Conc_k2charge_field(p, conc_k, rho_e, force[0], force[1]);
  Copy_real_cells(rho_e, psi);
  A2a_k(psi);
  Charge_field_k2Coulomb_potential_k_PBC(psi);

  // psi is not truncated by the 2/3 rule: the force acts on the full charge density, and cutting its
  // potential would leave the short-wave part of the charge without a field. The derivatives of such
  // a spectrum are not Hermitian on the Nyquist planes (the wave number +N/2 has no negative
  // partner); the inverse transform keeps the Hermitian part of that data, so the force comes back
  // real and the Nyquist derivative, which the grid cannot represent, drops out.
  A_k2dxa_k(psi, force[0]);
  A_k2dya_k(psi, force[1]);
  A_k2dza_k(psi, force[2]);
  for (int d = 0; d < 3; d++) A_k2a(force[d]);

  double E[3];
  External_field_at(jikan.time, E);
  // force = rho_e (E - grad psi)
  for (int i = 0; i < NX; i++) {
    for (int j = 0; j < NY; j++) {
      const std::size_t row = grid_index(i, j, 0);
      for (int k = 0; k < NZ; k++) {
        const std::size_t m = row + k;
        for (int d = 0; d < 3; d++) force[d][m] = (E[d] - force[d][m]) * rho_e[m];
      }
    }
  }
}

void Calc_free_energy_PB(double** conc_k, Particle* p, double* F, double* phi_p, double* rho_e, double* work,
                         const CTime& jikan) {
  const std::size_t n = field_size();
  std::fill(phi_p, phi_p + n, 0.0);
  Make_phi_particle(phi_p, p, RADIUS);

  // S1 = sum_s sum_cells c (ln c - 1) (1 - phi). c ln c tends to 0 as c -> 0+, so a cell without
  // ions (or with a slightly negative value left by spectral ringing) contributes nothing.
  double S1 = 0.0;
  for (int s = 0; s < N_spec; s++) {
    std::copy(conc_k[s], conc_k[s] + n, work);
    A_k2a(work);
    for (int i = 0; i < NX; i++) {
      for (int j = 0; j < NY; j++) {
        const std::size_t row = grid_index(i, j, 0);
        for (int k = 0; k < NZ; k++) {
          const double c = work[row + k];
          if (c > 0.0) S1 += c * (std::log(c) - 1.0) * (1.0 - phi_p[row + k]);
        }
      }
    }
  }

  Conc_k2charge_field(p, conc_k, rho_e, phi_p, work);
  Copy_real_cells(rho_e, work);
  A2a_k(work);
  Charge_field_k2Coulomb_potential_k_PBC(work);
  A_k2a(work);

  // work = psi/2 - E.r with r measured from the grid origin (not wrapped); S2 = sum rho_e work
  double E[3];
  External_field_at(jikan.time, E);
  const bool field = External_field == 1;
  double S2 = 0.0;
  for (int i = 0; i < NX; i++) {
    for (int j = 0; j < NY; j++) {
      const std::size_t row = grid_index(i, j, 0);
      for (int k = 0; k < NZ; k++) {
        const std::size_t m = row + k;
        work[m] *= 0.5;
        if (field) work[m] -= (E[0] * i + E[1] * j + E[2] * k) * DX;
        S2 += rho_e[m] * work[m];
      }
    }
  }
  F[1] = kBT * DX3 * S1;
  F[2] = DX3 * S2;
  F[0] = F[1] + F[2];
}
