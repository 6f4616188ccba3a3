// Solute transport terms: amounts, rescaling, diffusive, migration and advective fluxes and the
// no-flux projection at the particle surfaces.
#include "engine/solute.h"

#include <algorithm>
#include <cstddef>

#include "engine/alloc.h"
#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/grid.h"
#include "engine/kspace.h"
#include "engine/parameters.h"
#include "engine/profiles.h"
#include "engine/derivatives.h"

void Mem_alloc_solute() {
  Valency_e = alloc_1d_double(N_spec);
  Total_solute = alloc_1d_double(N_spec);
  Surface_normal = alloc_fields(3);
  Concentration = alloc_fields(N_spec);
  Concentration_rhs0 = alloc_fields(N_spec);
}

namespace {

// sum += (1 - phi) c over the real cells of slab i, in storage order.
void Add_solute_slab(double& sum, const double* c, const double* profile, int i) {
  for (int j = 0; j < NY; j++) {
    const std::size_t row = grid_index(i, j, 0);
    for (int k = 0; k < NZ; k++) sum += (1.0 - profile[row + k]) * c[row + k];
  }
}

}  // namespace

double Count_single_solute(double* c, double* profile) {
  // amount = DX3 * sum (1 - phi) c over the real cells
  double sum = 0.0;
  for (int i = 0; i < NX; i++) Add_solute_slab(sum, c, profile, i);
  return sum * DX3;
}

void Rescale_solute(double* factor, double* total, double** conc_k, Particle* p, double* phi_p, double* work) {
  const std::size_t n = field_size();
  std::fill(phi_p, phi_p + n, 0.0);
  Make_phi_particle(phi_p, p, RADIUS);
  for (int s = 0; s < N_spec; s++) {
    Copy_field(conc_k[s], work);
    double amount;
    if (Fft_stageable(work)) {
      // The rest of the inverse transform and the count x-slab by x-slab, while the slab is in cache
      // (the sum runs in the order of Count_single_solute).
      const int y_width = Fft_inverse_x_stage(work);
      double sum = 0.0;
      for (int i = 0; i < NX; i++) {
        Fft_inverse_slab_stage(work, i, y_width);
        Add_solute_slab(sum, work, phi_p, i);
      }
      amount = sum * DX3;
    } else {
      A_k2a(work);
      amount = Count_single_solute(work, phi_p);
    }
    // Nothing in the fluid cannot be scaled back to an amount: keep the field as it is.
    factor[s] = amount != 0.0 ? total[s] / amount : 1.0;
    // Scaling the coefficients scales the real-space field alike.
    double* c = conc_k[s];
    const double f = factor[s];
    for (std::size_t m = 0; m < n; m++) c[m] *= f;
  }
}

void Diffusion_flux_single(double** flux, double* c_k, double& onsager, double* work) {
  // work = kBT G c_k and flux_d = -i K_d work in one pass over the coefficients (the fields are
  // large: every pass costs memory traffic), then the three fluxes back to real space.
  const std::size_t n = field_size();
  const double a = kBT * onsager;
  double* fx = flux[0];
  double* fy = flux[1];
  double* fz = flux[2];
  for (std::size_t m = 0; m < n; m += 2) {
    const WaveVector k = wave_vector(m);
    const double re = a * c_k[m];
    const double im = a * c_k[m + 1];
    work[m] = re;
    work[m + 1] = im;
    fx[m] = k.x * im;
    fx[m + 1] = -k.x * re;
    fy[m] = k.y * im;
    fy[m + 1] = -k.y * re;
    fz[m] = k.z * im;
    fz[m + 1] = -k.z * re;
  }
  for (int d = 0; d < 3; d++) A_k2a(flux[d]);
}

namespace {

// flux += (c*s)*G, row by row. Distinct fields: restrict-qualified rows let the loop vectorize.
void add_scaled_product(double** flux, double* const* G, const double* c, double s) {
  for (int i = 0; i < NX; i++) {
    for (int j = 0; j < NY; j++) {
      const std::size_t row = grid_index(i, j, 0);
      const double* __restrict cr = c + row;
      const double* __restrict g0 = G[0] + row;
      const double* __restrict g1 = G[1] + row;
      const double* __restrict g2 = G[2] + row;
      double* __restrict f0 = flux[0] + row;
      double* __restrict f1 = flux[1] + row;
      double* __restrict f2 = flux[2] + row;
      for (int k = 0; k < NZ; k++) {
        const double w = cr[k] * s;
        f0[k] += w * g0[k];
        f1[k] += w * g1[k];
        f2[k] += w * g2[k];
      }
    }
  }
}

}  // namespace

void Solute_solver_rhs_nonlinear_x_single(double** F, double* c, double** flux, double& a, double& b) {
  // flux += a b c F
  add_scaled_product(flux, F, c, a * b);
}

void Add_advection_flux(double** flux, double** vel, double* c) {
  // flux -= u c, as flux += (-c) u (the same values: negation and the product are exact)
  add_scaled_product(flux, vel, c, -1.0);
}

void Solute_impermeability(Particle* p, double** flux, double** n) {
  // flux -= n (flux . n) / (n . n) in the domain cells; cells with n = 0 are left alone.
  Stencil_walk walk(Stencil_metric::relative);
  for (int np = 0; np < Particle_Number; np++) {
    walk.particle(p[np].x, [&](const Stencil_point& pt) {
      const std::size_t m = pt.idx;
      const double nn = n[0][m] * n[0][m] + n[1][m] * n[1][m] + n[2][m] * n[2][m];
      if (nn > 0.0) {
        const double s = (flux[0][m] * n[0][m] + flux[1][m] * n[1][m] + flux[2][m] * n[2][m]) / nn;
        for (int d = 0; d < 3; d++) flux[d][m] -= n[d][m] * s;
      }
    });
  }
}
