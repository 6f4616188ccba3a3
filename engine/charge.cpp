// Surface-charge shells, charge density and the periodic Poisson solve.
#include "engine/charge.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "engine/alloc.h"
#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/grid.h"
#include "engine/parameters.h"
#include "engine/profiles.h"
#include "engine/solute.h"

void Mem_alloc_charge() {
  Valency = alloc_1d_double(N_spec);
  Onsager_coeff = alloc_1d_double(N_spec);
  Mem_alloc_solute();
}

void Make_phi_qq_particle(double* profile, double* q, Particle* p) {
  const double pi = 3.141592653589793;
  const double shell_norm = pi / (2.0 * XI);  // the cosine bump across the surface integrates to 1
  double total = 0.0;                         // sum of the particles' |charge|
  Stencil_walk walk(Stencil_metric::minimum_image);
  for (int n = 0; n < Particle_Number; n++) {
    const double h = Surface_charge_e[p[n].species];
    walk.particle(p[n].x, [&](const Stencil_point& pt) {
      const double Q = RADIUS - pt.dist;  // positive inside the particle
      profile[pt.idx] += Phi(pt.dist, RADIUS);
      if (std::fabs(Q) < HXI) q[pt.idx] += h * shell_norm * std::cos(pi * Q / XI);
    });
    total += std::fabs(h);
  }
  if (total == 0.0) return;  // no charged particle: the shell field stays zero

  // q *= T / (S DX3), S = sum |q| over every real cell
  double S = 0.0;
  for (int i = 0; i < NX; i++) {
    for (int j = 0; j < NY; j++) {
      const std::size_t row = grid_index(i, j, 0);
      for (int k = 0; k < NZ; k++) S += std::fabs(q[row + k]);
    }
  }
  if (S == 0.0) {
    // Charge on the particles but no grid cell inside any shell: the charge cannot be placed.
    std::fprintf(stderr, "invalid (XI) = %g: the surface-charge shell holds no grid cell\n", XI);
    std::exit(1);
  }
  const double scale = total / (S * DX3);
  for (int i = 0; i < NX; i++) {
    for (int j = 0; j < NY; j++) {
      const std::size_t row = grid_index(i, j, 0);
      for (int k = 0; k < NZ; k++) q[row + k] *= scale;
    }
  }
}

namespace {

// rho_e += z c (1 - phi_p) over the real cells of slab i: ions count only in the fluid.
void Add_ion_charge_slab(double* rho_e, const double* c, const double* phi_p, double z, int i) {
  for (int j = 0; j < NY; j++) {
    const std::size_t row = grid_index(i, j, 0);
    double* __restrict q = rho_e + row;
    const double* __restrict cr = c + row;
    const double* __restrict ph = phi_p + row;
    for (int k = 0; k < NZ; k++) q[k] += z * cr[k] * (1.0 - ph[k]);
  }
}

}  // namespace

void Conc_k2charge_field(Particle* p, double** conc_k, double* rho_e, double* phi_p, double* work) {
  const std::size_t n = field_size();
  std::fill(phi_p, phi_p + n, 0.0);
  std::fill(rho_e, rho_e + n, 0.0);
  Make_phi_qq_particle(phi_p, rho_e, p);
  for (int s = 0; s < N_spec; s++) {
    std::copy(conc_k[s], conc_k[s] + n, work);
    A_k2a(work);
    for (int i = 0; i < NX; i++) Add_ion_charge_slab(rho_e, work, phi_p, Valency_e[s], i);
  }
}

void Conc_k2charge_field_k(Particle* p, double** conc_k, double* rho_e, double* phi_p, double* work, double* rho_k,
                           bool kept) {
  if (!Fft_stageable(work) || !Fft_stageable(rho_k)) {
    Conc_k2charge_field(p, conc_k, rho_e, phi_p, work);
    if (rho_k != rho_e) std::copy(rho_e, rho_e + field_size(), rho_k);
    if (kept) {
      A2a_k_kept(rho_k);
    } else {
      A2a_k(rho_k);
    }
    return;
  }
  const std::size_t n = field_size();
  std::fill(phi_p, phi_p + n, 0.0);
  std::fill(rho_e, rho_e + n, 0.0);
  Make_phi_qq_particle(phi_p, rho_e, p);
  const std::size_t slab = static_cast<std::size_t>(NY) * static_cast<std::size_t>(NZ_);
  // Each species' concentration comes to real space and adds its charge x-slab by x-slab while the
  // slab is in cache; with the last one, the slab of rho_e goes to rho_k and its first transform stage.
  for (int s = 0; s < std::max(N_spec, 1); s++) {
    const bool ions = s < N_spec;
    const bool last = s == std::max(N_spec, 1) - 1;
    int y_width = 0;
    if (ions) {
      std::copy(conc_k[s], conc_k[s] + n, work);
      y_width = Fft_inverse_x_stage(work);
    }
    for (int i = 0; i < NX; i++) {
      if (ions) {
        Fft_inverse_slab_stage(work, i, y_width);
        Add_ion_charge_slab(rho_e, work, phi_p, Valency_e[s], i);
      }
      if (!last) continue;
      if (rho_k != rho_e) std::copy(rho_e + i * slab, rho_e + (i + 1) * slab, rho_k + i * slab);
      if (kept) {
        Fft_forward_slab_stage_kept(rho_k, i);
      } else {
        Fft_forward_slab_stage(rho_k, i);
      }
    }
  }
  if (kept) {
    for (int j = 0; j < NY; j++) Fft_forward_x_plane_kept(rho_k, j);
  } else {
    Fft_forward_x_stage(rho_k);
  }
}

void Charge_field_k2Coulomb_potential_k_PBC(double* field) {
  // Dielectric_cst lap psi = -rho  <=>  psi_k = rho_k / (Dielectric_cst k^2); IK2 is 0 at k = 0
  const std::size_t n = field_size();
  const double ieps = 1.0 / Dielectric_cst;
  for (std::size_t m = 0; m < n; m++) field[m] *= IK2[m] * ieps;
}
