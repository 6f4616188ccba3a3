// Coulomb force density on the fluid and the free energy of an electrolyte run.
#include "engine/coulomb.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/charge.h"
#include "engine/fft.h"
#include "engine/kspace.h"
#include "engine/fields.h"
#include "engine/fluid_operators.h"
#include "engine/grid.h"
#include "engine/ion_kspace.h"
#include "engine/parameters.h"
#include "engine/profiles.h"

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

namespace {

// The charge density rho_e (real space; phi_p and work are scratch), its k-space potential psi and
// the gradient in force (k-space), the potential and the gradient in one pass. With keep_psi false
// the potential is not stored (psi then holds the charge density's coefficients).
void Charge_potential_and_gradient_k(Particle* p, double** conc_k, double* rho_e, double* phi_p, double* work,
                                     double* psi, double** force, bool keep_psi) {
  Conc_k2charge_field_k(p, conc_k, rho_e, phi_p, work, psi, false);
  const double* rho_k = psi;
  // psi is not truncated by the 2/3 rule: the force acts on the full charge density, and cutting its
  // potential would leave the short-wave part of the charge without a field. Its Nyquist modes get
  // no slope (Derivative_K): the grid cannot represent one, and a slope of +N/2 would survive the
  // inverse transform along x and y but not along z, pushing a sphere on a node sideways.
  Potential_gradient_k<false>(
      [&](std::size_t m, double& re, double& im) {
        re = rho_k[m];
        im = rho_k[m + 1];
      },
      force, keep_psi ? psi : nullptr);
}

// force = rho_e (E - force) over the real cells of rows [first, last); force holds grad psi on entry.
void Coulomb_force_rows(double** force, const double* rho_e, const double E[3], std::size_t first,
                        std::size_t last) {
  const std::size_t row_len = static_cast<std::size_t>(NZ_);
  const int nz = NZ;
  for (std::size_t r = first; r < last; r++) {
    const std::size_t row = r * row_len;
    const double* __restrict q = rho_e + row;
    for (int d = 0; d < 3; d++) {
      double* __restrict f = force[d] + row;
      const double e = E[d];
      for (int k = 0; k < nz; k++) f[k] = (e - f[k]) * q[k];
    }
  }
}

}  // namespace

void Make_Coulomb_force_x_on_fluid(double** force, Particle* p, double** conc_k, double* rho_e, double* psi,
                                   const CTime& jikan) {
  Charge_potential_and_gradient_k(p, conc_k, rho_e, force[0], force[1], psi, force, true);
  for (int d = 0; d < 3; d++) A_k2a(force[d]);

  double E[3];
  External_field_at(jikan.time, E);
  Coulomb_force_rows(force, rho_e, E, 0, static_cast<std::size_t>(NX) * static_cast<std::size_t>(NY));
}

void Add_Coulomb_force_to_velocity(double** vel, double** force, Particle* p, double** conc_k, double* rho_e,
                                   double* psi, const CTime& jikan, double scale) {
  bool stageable = true;
  for (int d = 0; d < 3; d++) stageable = stageable && Fft_stageable(force[d]) && Fft_stageable(vel[d]);
  if (!stageable) {
    Make_Coulomb_force_x_on_fluid(force, p, conc_k, rho_e, psi, jikan);
    for (int d = 0; d < 3; d++) {
      double* v = vel[d];
      const double* f = force[d];
      for (int i = 0; i < NX; i++) {
        for (int j = 0; j < NY; j++) {
          const std::size_t row = grid_index(i, j, 0);
          for (int k = 0; k < NZ; k++) v[row + k] += scale * f[row + k];
        }
      }
      A2a_k(v);
    }
    // cut by the 2/3 rule and made solenoidal, then back to real space
    Truncate_solenoidal_uk(vel, true);
    for (int d = 0; d < 3; d++) A_k2a_cut(vel[d]);
    return;
  }
  Charge_potential_and_gradient_k(p, conc_k, rho_e, force[0], force[1], psi, force, false);
  double E[3];
  External_field_at(jikan.time, E);
  int y_width[3];
  for (int d = 0; d < 3; d++) y_width[d] = Fft_inverse_x_stage(force[d]);
  // The rest of the inverse of grad psi, the force, vel += scale * force and the first stage of the
  // transform of vel (whose spectrum is cut right after), x-slab by x-slab while the slab is in cache.
  const std::size_t ny = static_cast<std::size_t>(NY);
  for (int i = 0; i < NX; i++) {
    for (int d = 0; d < 3; d++) Fft_inverse_slab_stage(force[d], i, y_width[d]);
    Coulomb_force_rows(force, rho_e, E, i * ny, (i + 1) * ny);
    for (int j = 0; j < NY; j++) {
      const std::size_t row = grid_index(i, j, 0);
      for (int d = 0; d < 3; d++) {
        double* __restrict v = vel[d] + row;
        const double* __restrict f = force[d] + row;
        for (int k = 0; k < NZ; k++) v[k] += scale * f[k];
      }
    }
    for (int d = 0; d < 3; d++) Fft_forward_slab_stage_kept_conj(vel[d], i);
  }
  // By blocks of planes while they are in cache: the x stage, the 2/3 rule with the projection and the
  // x stage of the inverse; then the rest of the inverse. The transforms run in conjugate form, with
  // the inverse's scale folded into the projection (a real operation: it commutes with conjugation).
  const double inverse_scale = Fft_inverse_scale();
  const int block = Plane_block();
  for (int j0 = 0; j0 < NY; j0 += block) {
    const int j1 = std::min(NY, j0 + block);
    for (int d = 0; d < 3; d++)
      for (int j = j0; j < j1; j++) Fft_forward_x_plane_kept_conj(vel[d], j);
    Truncate_solenoidal_uk_kept_planes(vel, j0, j1, inverse_scale);  // the inverse reads no other planes
    for (int d = 0; d < 3; d++)
      for (int j = j0; j < j1; j++) Fft_inverse_x_plane_cut_conj(vel[d], j);
  }
  for (int i = 0; i < NX; i++)
    for (int d = 0; d < 3; d++) Fft_inverse_slab_stage_cut_conj(vel[d], i);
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
