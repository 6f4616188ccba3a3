// Nernst-Planck right-hand sides of the ion species coupled with the fluid, and the explicit Euler
// fluid-and-ion and ion-only steps.
#include "engine/ion_steps.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "engine/charge.h"
#include "engine/coulomb.h"
#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/grid.h"
#include "engine/ion_kspace.h"
#include "engine/kspace.h"
#include "engine/fluid_solver.h"
#include "engine/fluid_operators.h"
#include "engine/parameters.h"
#include "engine/profiles.h"
#include "engine/solute.h"
#include "engine/derivatives.h"
#include "engine/time_step.h"
#include "engine/vorticity.h"

namespace {

// flux += ab c F, then flux -= u c, over the real cells of the rows [first, last).
void Add_drift_and_advection_flux(double** F, const double* c, double** flux, double ab, double** vel,
                                  std::size_t first, std::size_t last) {
  // The fields are distinct arrays: restrict-qualified row pointers let the loop vectorize (the
  // arithmetic per entry is unchanged).
  const std::size_t row_len = static_cast<std::size_t>(NZ_);
  const int nz = NZ;
  for (std::size_t r = first; r < last; r++) {
    const std::size_t row = r * row_len;
    const double* __restrict cr = c + row;
    double* __restrict f0 = flux[0] + row;
    double* __restrict f1 = flux[1] + row;
    double* __restrict f2 = flux[2] + row;
    const double* __restrict e0 = F[0] + row;
    const double* __restrict e1 = F[1] + row;
    const double* __restrict e2 = F[2] + row;
    const double* __restrict v0 = vel[0] + row;
    const double* __restrict v1 = vel[1] + row;
    const double* __restrict v2 = vel[2] + row;
    for (int k = 0; k < nz; k++) {
      const double ck = cr[k];
      const double w = ck * ab;
      f0[k] = (f0[k] + w * e0[k]) - v0[k] * ck;
      f1[k] = (f1[k] + w * e1[k]) - v1[k] * ck;
      f2[k] = (f2[k] + w * e2[k]) - v2[k] * ck;
    }
  }
}

// In k-space, one pass: c_k cut by the 2/3 rule (as Truncate_two_third_rule), c = c_k, and the
// diffusive flux flux_d = -i K_d kBT G c_k (as Diffusion_flux_single, before its inverse transforms).
void Truncated_diffusion_flux_k(double* c_k, double onsager, double* c, double** flux) {
  const double a = kBT * onsager;
  const int kz_end = 2 * TRN_Z;
  const int trn_x = TRN_X, trn_y = TRN_Y, row_len = NZ_;
  for_each_krow([&](const KRow& r) {
    const bool row_kept = std::abs(r.kx) < trn_x && std::abs(r.ky) < trn_y;
    const int k_end = row_kept ? std::min(kz_end, row_len) : 0;
    double* __restrict ck = c_k + r.base;
    double* __restrict cr = c + r.base;
    double* __restrict fx = flux[0] + r.base;
    double* __restrict fy = flux[1] + r.base;
    double* __restrict fz = flux[2] + r.base;
    for (int k = 0; k < k_end; k += 2) {
      const double kz = r.Kz(k >> 1);
      const double c_re = ck[k], c_im = ck[k + 1];
      const double re = a * c_re;
      const double im = a * c_im;
      cr[k] = c_re;
      cr[k + 1] = c_im;
      Store_minus_i_K(r.Kx, r.Ky, kz, re, im, fx + k, fy + k, fz + k);
    }
    // The cut inverse transforms read nothing from kz >= TRN_Z: the scratch fields are cleared up
    // to there. c_k keeps its cut to the end of the row; it mostly is clear already, and is only
    // written where it is not, so that clean memory stays clean.
    const int tail_end = std::min(kz_end, row_len);
    for (double* f : {cr, fx, fy, fz}) std::fill(f + k_end, f + std::max(k_end, tail_end), 0.0);
    zero_unless_zero(ck + k_end, static_cast<std::size_t>(row_len - k_end));
  });
}

// The divergence -i (Kx F0 + Ky F1 + Kz F2) of a flux is linear and Ky, Kz do not vary along x,
// so Ky F1 + Kz F2 can be formed after the (y, z) stage of slab i, while the slab is in cache, and
// then needs one x stage instead of two. g <- Ky g + Kz h over the pairs of slab i (h is left as is).
void Fold_yz_divergence_slab(double* g, const double* h, int i) {
  const int ny = NY, pairs = HNZ_;
  const double wave_y = WAVE_Y, wave_z = WAVE_Z;
  for (int j = 0; j < ny; j++) {
    const std::size_t row = grid_index(i, j, 0);
    const double Ky = KY_int[row] * wave_y;
    double* __restrict gr = g + row;
    const double* __restrict hr = h + row;
    for (int p = 0; p < pairs; p++) {
      const double Kz = p * wave_z;
      gr[2 * p] = Ky * gr[2 * p] + Kz * hr[2 * p];
      gr[2 * p + 1] = Ky * gr[2 * p + 1] + Kz * hr[2 * p + 1];
    }
  }
}

// div = -i (Kx f0 + g) in k-space, g the folded y and z part (Fold_yz_divergence_slab). With Step,
// out += dt * div over the modes kept by the 2/3 rule only: the explicit Euler step over the kept
// blocks, without storing the right-hand side. Else out = div everywhere.
template <bool Step>
void Divergence_from_x_and_yz_k(const double* f0, const double* g, double* out, double dt = 0.0) {
  const int pairs = Step ? std::min(TRN_Z, HNZ_) : HNZ_;
  const int trn_x = TRN_X, trn_y = TRN_Y;
  for_each_krow([&](const KRow& r) {
    if (Step && (std::abs(r.kx) >= trn_x || std::abs(r.ky) >= trn_y)) return;
    const double* __restrict fr = f0 + r.base;
    const double* __restrict gr = g + r.base;
    double* __restrict dr = out + r.base;
    for (int p = 0; p < pairs; p++) {
      const double re = r.Kx * fr[2 * p + 1] + gr[2 * p + 1];
      const double im = -(r.Kx * fr[2 * p] + gr[2 * p]);
      if constexpr (Step) {
        dr[2 * p] += dt * re;
        dr[2 * p + 1] += dt * im;
      } else {
        dr[2 * p] = re;
        dr[2 * p + 1] = im;
      }
    }
  });
}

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

// True when the blocks are those of the modes kept by the 2/3 rule (in any order).
bool Kept_mode_blocks(const Index_range* ranges, int n_ranges) {
  if (n_ranges != 4) return false;
  Index_range kept[4];
  Two_third_rule_blocks(kept);
  auto same = [](const Index_range& a, const Index_range& b) {
    return a.istart == b.istart && a.iend == b.iend && a.jstart == b.jstart && a.jend == b.jend &&
           a.kstart == b.kstart && a.kend == b.kend;
  };
  for (const Index_range& k : kept)
    if (std::none_of(ranges, ranges + n_ranges, [&](const Index_range& r) { return same(r, k); })) return false;
  return true;
}

// E = grad psi - E(t) in real space, psi of the charge density cut by the 2/3 rule; vel is scratch.
void Ion_field(Particle* p, double** conc_k, double** vel, double** E, const CTime& jikan) {
  if (Particle_Number == 0) {
    // Without particles rho_e = sum_s z_s c_s, and the transform is linear: its coefficients are
    // sum_s z_s c_s,k (to rounding), with no transform at all.
    const int n_spec = N_spec;
    const double* z = Valency_e;
    Potential_gradient_k<true>(
        [&](std::size_t m, double& re, double& im) {
          re = 0.0;
          im = 0.0;
          for (int s = 0; s < n_spec; s++) {
            re += z[s] * conc_k[s][m];
            im += z[s] * conc_k[s][m + 1];
          }
        },
        E);
  } else {
    Conc_k2charge_field(p, conc_k, vel[0], vel[1], vel[2]);
    A2a_k(vel[0]);
    const double* rho_k = vel[0];
    Potential_gradient_k<true>(
        [&](std::size_t m, double& re, double& im) {
          re = rho_k[m];
          im = rho_k[m + 1];
        },
        E);
  }
  Add_constant_field_k(E, jikan);
  for (int d = 0; d < 3; d++) A_k2a_cut(E[d]);  // cut by the 2/3 rule (the mean is kept)
}

// Rhs_NS_solute, where with a time step dt each species' right-hand side goes at once into an
// explicit Euler step of conc_k over the blocks (no later species reads it), and conc_rhs is
// scratch. Without
// `fluid` the solvent's right-hand side (f_ns, uk_dc_rhs) is not formed.
void Solute_rhs(Particle* p, double** zeta, double* uk_dc, double** vel, double** conc_k, double** f_ns,
                double** conc_rhs, const Index_range* ranges, int n_ranges, double** work, double** E, double** n,
                double* uk_dc_rhs, const double* dt, bool fluid) {
  const std::size_t size = field_size();
  // The cut inverse transforms do not read the velocity's entries at kz >= TRN_Z.
  Truncate_zeta_k2u_k_kept(zeta, uk_dc, vel);
  for (int d = 0; d < 3; d++) A_k2a_cut(vel[d]);  // cut with zeta

  // Without particles the normal field is zero (as allocated) and nothing reads it.
  if (Particle_Number > 0) Make_surface_normal(n, p);

  const bool fused_step = dt != nullptr && Kept_mode_blocks(ranges, n_ranges);
  const std::size_t ny = static_cast<std::size_t>(NY);
  for (int s = 0; s < N_spec; s++) {
    double* c = conc_rhs[s];
    const bool staged = Particle_Number == 0 && Fft_stageable(c) && Fft_stageable(work[0]) &&
                        Fft_stageable(work[1]) && Fft_stageable(work[2]);
    if (staged) {
      // Nothing to make tangential: the diffusive flux and c go to real space, drift and advection
      // are added and the flux comes back, x-slab by x-slab while each slab is in cache.
      Truncated_diffusion_flux_k(conc_k[s], Onsager_coeff[s], c, work);
      double* fields[4] = {work[0], work[1], work[2], c};
      int y_width[4];
      for (int f = 0; f < 4; f++) y_width[f] = Fft_inverse_x_stage_cut(fields[f]);  // cut with c
      const double ab = Valency_e[s] * Onsager_coeff[s];
      for (int i = 0; i < NX; i++) {
        for (int f = 0; f < 4; f++) Fft_inverse_slab_stage(fields[f], i, y_width[f]);
        Add_drift_and_advection_flux(E, c, work, ab, vel, i * ny, (i + 1) * ny);
        for (int d = 0; d < 3; d++) Fft_forward_slab_stage(work[d], i);
        Fold_yz_divergence_slab(work[1], work[2], i);
      }
      Fft_forward_x_stage(work[0]);
      Fft_forward_x_stage(work[1]);
      if (fused_step) {
        Divergence_from_x_and_yz_k<true>(work[0], work[1], conc_k[s], *dt);
        continue;
      }
      Divergence_from_x_and_yz_k<false>(work[0], work[1], c);
    } else {
      Truncate_two_third_rule_tavik(conc_k[s]);
      Diffusion_flux_single(work, conc_k[s], Onsager_coeff[s], f_ns[0]);  // work = kBT G grad c
      std::copy(conc_k[s], conc_k[s] + size, c);
      A_k2a(c);  // c in real space
      if (Particle_Number > 0) {
        Solute_solver_rhs_nonlinear_x_single(E, c, work, Valency_e[s], Onsager_coeff[s]);  // + G z c E
        Solute_impermeability(p, work, n);
        Add_advection_flux(work, vel, c);  // - u c
      } else {
        Add_drift_and_advection_flux(E, c, work, Valency_e[s] * Onsager_coeff[s], vel, 0, NX * ny);
      }
      for (int d = 0; d < 3; d++) A2a_k(work[d]);
      U_k2divergence_k(work, c);
    }
    if (dt != nullptr) Euler_update_blocks(conc_k[s], c, *dt, ranges, n_ranges);
  }

  if (!fluid) return;
  Rhs_solvent(vel, f_ns, zeta, uk_dc, uk_dc_rhs);
  for (int b = 0; b < n_ranges; b++) Add_zeta_viscous_term(zeta, f_ns, ranges[b]);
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
  Ion_field(p, conc_k, vel, E, jikan);
  Rhs_NS_solute(p, zeta, uk_dc, vel, conc_k, f_ns, conc_rhs, ranges, n_ranges, work, E, n, uk_dc_rhs);
}

void Rhs_NS_solute(Particle* p, double** zeta, double* uk_dc, double** vel, double** conc_k, double** f_ns,
                   double** conc_rhs, const Index_range* ranges, const int& n_ranges, double** work, double** E,
                   double** n, double* uk_dc_rhs) {
  Solute_rhs(p, zeta, uk_dc, vel, conc_k, f_ns, conc_rhs, ranges, n_ranges, work, E, n, uk_dc_rhs, nullptr, true);
}

void NSsolute_solver_Euler(double** zeta, const CTime& jikan, double* uk_dc, double** conc_k, Particle* p,
                           const Index_range* ranges, const int& n_ranges) {
  double uk_dc_rhs[3];
  const double dt = jikan.dt_fluid;
  // The concentrations take their Euler step inside the right-hand side pass.
  Ion_field(p, conc_k, u, f_particle, jikan);
  Solute_rhs(p, zeta, uk_dc, u, conc_k, f_ns4, Concentration_rhs0, ranges, n_ranges, up, f_particle,
             Surface_normal, uk_dc_rhs, &dt, true);
  Euler_update_blocks(zeta[0], f_ns4[0], dt, ranges, n_ranges);
  Euler_update_blocks(zeta[1], f_ns4[1], dt, ranges, n_ranges);
  for (int d = 0; d < 3; d++) uk_dc[d] += dt * uk_dc_rhs[d];
}

void Ion_diffusion_solver_Euler(double** zeta, const CTime& jikan, double* uk_dc, double** conc_k, Particle* p,
                                const Index_range* ranges, const int& n_ranges) {
  // The fluid does not move here: its right-hand side is not formed.
  double uk_dc_rhs[3];
  Ion_field(p, conc_k, u, f_particle, jikan);
  Solute_rhs(p, zeta, uk_dc, u, conc_k, f_ns0, Concentration_rhs0, ranges, n_ranges, up, f_particle,
             Surface_normal, uk_dc_rhs, &jikan.dt_fluid, false);
  std::vector<double> factors(N_spec);
  Rescale_solute(factors.data(), Total_solute, conc_k, p, up[0], up[1]);
}
