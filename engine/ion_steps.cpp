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

// One row of n cells: with Drift f += ab c e, then with Advect f -= v c. The fields are distinct
// arrays: restrict-qualified parameters let the loop vectorize (the arithmetic per entry is unchanged).
template <bool Drift, bool Advect>
void Drift_and_advection_row(int n, double ab, const double* __restrict c, double* __restrict f0,
                             double* __restrict f1, double* __restrict f2, const double* __restrict e0,
                             const double* __restrict e1, const double* __restrict e2, const double* __restrict v0,
                             const double* __restrict v1, const double* __restrict v2) {
  for (int k = 0; k < n; k++) {
    const double ck = c[k];
    double g0 = f0[k], g1 = f1[k], g2 = f2[k];
    if constexpr (Drift) {
      const double w = ck * ab;
      g0 = g0 + w * e0[k];
      g1 = g1 + w * e1[k];
      g2 = g2 + w * e2[k];
    }
    if constexpr (Advect) {
      g0 = g0 - v0[k] * ck;
      g1 = g1 - v1[k] * ck;
      g2 = g2 - v2[k] * ck;
    }
    f0[k] = g0;
    f1[k] = g1;
    f2[k] = g2;
  }
}

// Over the real cells of the rows [first, last): with Drift flux += ab c F, then with Advect
// flux -= u c.
template <bool Drift, bool Advect>
void Add_drift_and_advection_flux(double** F, const double* c, double** flux, double ab, double** vel,
                                  std::size_t first, std::size_t last) {
  const std::size_t row_len = static_cast<std::size_t>(NZ_);
  for (std::size_t r = first; r < last; r++) {
    const std::size_t m = r * row_len;
    Drift_and_advection_row<Drift, Advect>(NZ, ab, c + m, flux[0] + m, flux[1] + m, flux[2] + m, F[0] + m, F[1] + m,
                                           F[2] + m, vel[0] + m, vel[1] + m, vel[2] + m);
  }
}

// On row r of k-space, one pass: c_k cut by the 2/3 rule (as Truncate_two_third_rule), c = c_k,
// and the diffusive flux flux_d = -i K_d kBT G c_k (as Diffusion_flux_single, before its inverse
// transforms). c and the flux are written for cut inverse transforms in conjugate form (fft.h):
// conj(X) times the inverse's scale, nothing at kz >= TRN_Z nor in the planes those transforms do
// not read (|ky| >= TRN_Y).
void Truncated_diffusion_flux_row(const KRow& r, double* c_k, double onsager, double* c, double** flux) {
  const double a = kBT * onsager;
  const double scale = Fft_inverse_scale();
  const int row_len = NZ_;
  const int kz_end = std::min(2 * TRN_Z, row_len);
  const bool plane_kept = std::abs(r.ky) < TRN_Y;
  const bool row_kept = std::abs(r.kx) < TRN_X && plane_kept;
  const int k_end = row_kept ? kz_end : 0;
  double* __restrict ck = c_k + r.base;
  double* __restrict cr = c + r.base;
  double* __restrict fx = flux[0] + r.base;
  double* __restrict fy = flux[1] + r.base;
  double* __restrict fz = flux[2] + r.base;
  for (int k = 0; k < k_end; k += 2) {
    const double c_re = ck[k], c_im = ck[k + 1];
    cr[k] = c_re * scale;
    cr[k + 1] = -(c_im * scale);
    Store_minus_i_K<true>(r.Kx, r.Ky, r.Kz(k >> 1), a * c_re, a * c_im, fx + k, fy + k, fz + k, scale);
  }
  if (plane_kept)
    for (double* f : {cr, fx, fy, fz}) std::fill(f + k_end, f + kz_end, 0.0);
  // c_k keeps its cut to the end of the row; it mostly is clear already, and is only written where
  // it is not, so that clean memory stays clean.
  zero_unless_zero(ck + k_end, static_cast<std::size_t>(row_len - k_end));
}

// The divergence -i (Kx F0 + Ky F1 + Kz F2) of a flux is linear and Ky, Kz do not vary along x,
// so Ky F1 + Kz F2 can be formed after the (y, z) stage of slab i, while the slab is in cache, and
// then needs one x stage instead of two. g <- Ky g + Kz h over the pairs of slab i (h is left as is);
// with Kept only where the 2/3 rule keeps them.
template <bool Kept>
void Fold_yz_divergence_slab(double* g, const double* h, int i) {
  const int ny = NY, pairs = Kept ? std::min(TRN_Z, HNZ_) : HNZ_, trn_y = TRN_Y;
  const double wave_y = WAVE_Y, wave_z = WAVE_Z;
  for (int j = 0; j < ny; j++) {
    const std::size_t row = grid_index(i, j, 0);
    const int ky = KY_int[row];
    if (Kept && std::abs(ky) >= trn_y) continue;
    const double Ky = ky * wave_y;
    double* __restrict gr = g + row;
    const double* __restrict hr = h + row;
    for (int p = 0; p < pairs; p++) {
      const double Kz = p * wave_z;
      gr[2 * p] = Ky * gr[2 * p] + Kz * hr[2 * p];
      gr[2 * p + 1] = Ky * gr[2 * p + 1] + Kz * hr[2 * p + 1];
    }
  }
}

// div = -i (Kx f0 + g) on row r, g the folded y and z part (Fold_yz_divergence_slab). With Step,
// f0 and g hold the complex conjugates of their kept entries (the conjugate form of the kept forward
// transform) and out += dt * div over the modes kept by the 2/3 rule only: the explicit Euler step
// over the kept blocks, without storing the right-hand side. Else out = div on the whole row.
template <bool Step>
void Divergence_row(const KRow& r, const double* f0, const double* g, double* out, double dt) {
  if (Step && (std::abs(r.kx) >= TRN_X || std::abs(r.ky) >= TRN_Y)) return;
  const int pairs = Step ? std::min(TRN_Z, HNZ_) : HNZ_;
  const double* __restrict fr = f0 + r.base;
  const double* __restrict gr = g + r.base;
  double* __restrict dr = out + r.base;
  for (int p = 0; p < pairs; p++) {
    const double im = -(r.Kx * fr[2 * p] + gr[2 * p]);
    if constexpr (Step) {
      // the imaginary parts are the negated stored ones: the same values as from the plain form
      const double re = -(r.Kx * fr[2 * p + 1] + gr[2 * p + 1]);
      dr[2 * p] += dt * re;
      dr[2 * p + 1] += dt * im;
    } else {
      const double re = r.Kx * fr[2 * p + 1] + gr[2 * p + 1];
      dr[2 * p] = re;
      dr[2 * p + 1] = im;
    }
  }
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

// zeta += dt * (rhs - NU K^2 zeta) over every storage entry of the blocks: Add_zeta_viscous_term and
// the Euler step in one pass, with their arithmetic (rhs is left as it was).
void Viscous_euler_update_blocks(double** zeta, double* const* rhs, double dt, const Index_range* ranges,
                                 int n_ranges) {
  const double nu = NU;
  const double* __restrict k2 = K2;
  for (int b = 0; b < n_ranges; b++) {
    const Index_range& r = ranges[b];
    for (int i = r.istart; i <= r.iend; i++) {
      for (int j = r.jstart; j <= r.jend; j++) {
        const std::size_t row = grid_index(i, j, 0);
        double* __restrict z0 = zeta[0] + row;
        double* __restrict z1 = zeta[1] + row;
        const double* __restrict f0 = rhs[0] + row;
        const double* __restrict f1 = rhs[1] + row;
        for (int k = r.kstart; k <= r.kend; k++) {
          const double r0 = f0[k] - nu * k2[row + k] * z0[k];
          const double r1 = f1[k] - nu * k2[row + k] * z1[k];
          z0[k] += dt * r0;
          z1[k] += dt * r1;
        }
      }
    }
  }
}


// Everything the ion right-hand side works on (the arguments of Rhs_NS_Nernst_Planck), and how:
// with jikan, E = grad psi - E(t) is formed first (else E is given in real space); with dt, each
// species' right-hand side goes at once into an explicit Euler step of conc_k over the blocks (no
// later species reads it) and conc_rhs is scratch; without fluid, f_ns and uk_dc_rhs are not formed.
struct Ion_pass {
  Particle* p;
  double** zeta;
  double* uk_dc;
  double** vel;
  double** conc_k;
  double** f_ns;
  double** conc_rhs;
  const Index_range* ranges;
  int n_ranges;
  double** work;
  double** E;
  double** n;
  double* uk_dc_rhs;
  const CTime* jikan;
  const double* dt;
  bool fluid;
};

// E on row r, cut by the 2/3 rule (the mean field is added later), with Conj in the conjugate form
// of the cut inverse transform: from the charge density's coefficients in vel[0] with particles;
// without them rho_e = sum_s z_s c_s, and the transform is linear, so its coefficients are
// sum_s z_s c_s,k (to rounding), with no transform at all.
template <bool Conj>
void Ion_potential_gradient_row(const KRow& r, const Ion_pass& a) {
  if (Particle_Number > 0) {
    const double* rho_k = a.vel[0];
    Potential_gradient_row<true, Conj>(
        r,
        [&](std::size_t m, double& re, double& im) {
          re = rho_k[m];
          im = rho_k[m + 1];
        },
        a.E);
  } else {
    const int n_spec = N_spec;
    const double* z = Valency_e;
    double** conc_k = a.conc_k;
    Potential_gradient_row<true, Conj>(
        r,
        [&](std::size_t m, double& re, double& im) {
          re = 0.0;
          im = 0.0;
          for (int s = 0; s < n_spec; s++) {
            re += z[s] * conc_k[s][m];
            im += z[s] * conc_k[s][m + 1];
          }
        },
        a.E);
  }
}

// The k = 0 entries of E in the conjugate form of the cut inverse: the gradient vanishes there
// (K = 0), so they are those of Add_constant_field_k alone, scaled (real: their own conjugates).
void Set_constant_field_k_conj(double** E, const CTime& jikan) {
  const double n_points = static_cast<double>(NX) * NY * NZ;
  const double scale = Fft_inverse_scale();
  double Et[3];
  External_field_at(jikan.time, Et);
  for (int d = 0; d < 3; d++) E[d][0] = -(Et[d] * n_points) * scale;
}

// E = grad psi - E(t) in real space, psi of the charge density cut by the 2/3 rule, field at a
// time; vel is scratch.
void Ion_field_fields(const Ion_pass& a) {
  if (Particle_Number > 0) {
    Conc_k2charge_field(a.p, a.conc_k, a.vel[0], a.vel[1], a.vel[2]);
    A2a_k(a.vel[0]);
  }
  for_each_krow([&](const KRow& r) { Ion_potential_gradient_row<false>(r, a); });
  Add_constant_field_k(a.E, *a.jikan);
  for (int d = 0; d < 3; d++) A_k2a_cut(a.E[d]);  // cut by the 2/3 rule (the mean is kept)
}

// The ion right-hand sides and the solvent's, one field at a time, for fields the transform stages
// cannot take.
void Ion_pass_fields(const Ion_pass& a) {
  if (a.jikan != nullptr) Ion_field_fields(a);
  const std::size_t size = field_size();
  Truncate_zeta_k2u_k_kept(a.zeta, a.uk_dc, a.vel);
  for (int d = 0; d < 3; d++) A_k2a_cut(a.vel[d]);  // cut with zeta
  // Without particles the normal field is zero (as allocated) and nothing reads it.
  if (Particle_Number > 0) Make_surface_normal(a.n, a.p);
  const std::size_t rows = static_cast<std::size_t>(NX) * static_cast<std::size_t>(NY);
  for (int s = 0; s < N_spec; s++) {
    double* c = a.conc_rhs[s];
    double** work = a.work;
    Truncate_two_third_rule_tavik(a.conc_k[s]);
    Diffusion_flux_single(work, a.conc_k[s], Onsager_coeff[s], a.f_ns[0]);  // work = kBT G grad c
    std::copy(a.conc_k[s], a.conc_k[s] + size, c);
    A_k2a(c);  // c in real space
    if (Particle_Number > 0) {
      Solute_solver_rhs_nonlinear_x_single(a.E, c, work, Valency_e[s], Onsager_coeff[s]);  // + G z c E
      Solute_impermeability(a.p, work, a.n);
      Add_advection_flux(work, a.vel, c);  // - u c
    } else {
      Add_drift_and_advection_flux<true, true>(a.E, c, work, Valency_e[s] * Onsager_coeff[s], a.vel, 0, rows);
    }
    for (int d = 0; d < 3; d++) A2a_k(work[d]);
    U_k2divergence_k(work, c);
    if (a.dt != nullptr) Euler_update_blocks(a.conc_k[s], c, *a.dt, a.ranges, a.n_ranges);
  }
}

// The ion right-hand sides through the transform stages. The field E (from the concentrations, or
// from the forward transform of the charge density), the velocity and the first species' diffusive
// flux and concentration are formed in k-space and go through the x stage of their inverse
// transforms. Then per species, slab by slab: the rest of the inverses, drift and advection (around
// the no-flux projection at the particles, which walks the particles between two sweeps) and the
// (y, z) stage of the flux's transform with the y and z parts of its divergence; and plane by plane
// its x stage and the divergence (or the Euler step) while the plane is in cache. The k-space passes
// of E and the flux, which only read their input from memory, run over whole fields: row by row
// through a plane they would meet every row in a different part of memory.
void Ion_pass_staged(const Ion_pass& a) {
  const bool particles = Particle_Number > 0;
  const bool field = a.jikan != nullptr;
  const bool fused = a.dt != nullptr && Kept_mode_blocks(a.ranges, a.n_ranges);
  double** work = a.work;
  double** vel = a.vel;
  // The inverse transforms run in conjugate form (fft.h): the k-space passes write conj(X) times the
  // inverse's scale, so that no separate sweep conjugates and scales.
  // Without particles E comes straight from the concentrations, in the pass of the first species'
  // flux below, which reads the same coefficients (E only where the 2/3 rule keeps them, so the cut
  // of c_k there does not matter to it). With particles it comes from rho_e, put in vel[0] before
  // the velocity takes its place; only the coefficients that the 2/3 rule keeps are read.
  const bool field_with_flux = field && !particles && N_spec > 0;
  if (field && !field_with_flux) {
    if (particles) Conc_k2charge_field_k(a.p, a.conc_k, vel[0], vel[1], vel[2], vel[0], true);
    for_each_krow([&](const KRow& r) { Ion_potential_gradient_row<true>(r, a); });
  }
  if (particles) Make_surface_normal(a.n, a.p);
  // The velocity before the flux: in the ion-only step zeta may share storage with the flux scratch.
  const double scale = Fft_inverse_scale();
  const int block = Plane_block();
  for (int j0 = 0; j0 < NY; j0 += block) {
    const int j1 = std::min(NY, j0 + block);
    Truncate_zeta_k2u_k_kept_planes_conj(a.zeta, vel, j0, j1);
    if (j0 == 0)
      for (int d = 0; d < 3; d++) vel[d][0] = a.uk_dc[d] * scale;
    for (int d = 0; d < 3; d++)
      for (int j = j0; j < j1; j++) Fft_inverse_x_plane_cut_conj(vel[d], j);
  }
  // The species' diffusive flux and c in k-space, through the x stage.
  auto flux_k = [&](int s, bool with_field) {
    double* c = a.conc_rhs[s];
    const double onsager = Onsager_coeff[s];
    for_each_krow([&](const KRow& r) {
      if (with_field) Ion_potential_gradient_row<true>(r, a);
      Truncated_diffusion_flux_row(r, a.conc_k[s], onsager, c, work);
    });
    for (double* f : {work[0], work[1], work[2], c})
      for (int j = 0; j < NY; j++) Fft_inverse_x_plane_cut_conj(f, j);
  };
  if (N_spec > 0) flux_k(0, field_with_flux);
  if (field) {
    Set_constant_field_k_conj(a.E, *a.jikan);
    for (int d = 0; d < 3; d++)
      for (int j = 0; j < NY; j++) Fft_inverse_x_plane_cut_conj(a.E[d], j);
  }

  const std::size_t ny = static_cast<std::size_t>(NY);
  // The flux's forward transform: with the Euler step in place only its kept modes are read, in
  // conjugate form.
  auto forward_slab = [&](int i) {
    for (int d = 0; d < 3; d++) {
      if (fused) {
        Fft_forward_slab_stage_kept_conj(work[d], i);
      } else {
        Fft_forward_slab_stage(work[d], i);
      }
    }
    if (fused) {
      Fold_yz_divergence_slab<true>(work[1], work[2], i);
    } else {
      Fold_yz_divergence_slab<false>(work[1], work[2], i);
    }
  };
  for (int s = 0; s < N_spec; s++) {
    double* c = a.conc_rhs[s];
    const double ab = Valency_e[s] * Onsager_coeff[s];
    for (int i = 0; i < NX; i++) {
      if (s == 0) {
        if (field)
          for (int d = 0; d < 3; d++) Fft_inverse_slab_stage_cut_conj(a.E[d], i);
        for (int d = 0; d < 3; d++) Fft_inverse_slab_stage_cut_conj(vel[d], i);
      }
      for (double* f : {work[0], work[1], work[2], c}) Fft_inverse_slab_stage_cut_conj(f, i);
      if (particles) {
        Add_drift_and_advection_flux<true, false>(a.E, c, work, ab, vel, i * ny, (i + 1) * ny);
      } else {
        Add_drift_and_advection_flux<true, true>(a.E, c, work, ab, vel, i * ny, (i + 1) * ny);
        forward_slab(i);
      }
    }
    if (particles) {
      Solute_impermeability(a.p, work, a.n);
      for (int i = 0; i < NX; i++) {
        Add_drift_and_advection_flux<false, true>(a.E, c, work, ab, vel, i * ny, (i + 1) * ny);
        forward_slab(i);
      }
    }
    for (int j = 0; j < NY; j++) {
      if (fused) {
        Fft_forward_x_plane_kept_conj(work[0], j);
        Fft_forward_x_plane_kept_conj(work[1], j);
        for_each_krow_in_plane(
            j, [&](const KRow& r) { Divergence_row<true>(r, work[0], work[1], a.conc_k[s], *a.dt); });
      } else {
        Fft_forward_x_plane(work[0], j);
        Fft_forward_x_plane(work[1], j);
        for_each_krow_in_plane(j, [&](const KRow& r) { Divergence_row<false>(r, work[0], work[1], c, 0.0); });
      }
    }
    if (s + 1 < N_spec) flux_k(s + 1, false);
    if (a.dt != nullptr && !fused) Euler_update_blocks(a.conc_k[s], c, *a.dt, a.ranges, a.n_ranges);
  }
}

bool Stageable(double* const* fields, int count) {
  return std::all_of(fields, fields + count, [](const double* f) { return Fft_stageable(f); });
}

void Run_ion_pass(const Ion_pass& a) {
  const bool staged = Stageable(a.vel, 3) && Stageable(a.work, 3) && Stageable(a.E, 3) && Stageable(a.conc_rhs, N_spec);
  if (staged) {
    Ion_pass_staged(a);
  } else {
    Ion_pass_fields(a);
  }
  if (!a.fluid) return;
  Rhs_solvent(a.vel, a.f_ns, a.zeta, a.uk_dc, a.uk_dc_rhs);
  for (int b = 0; b < a.n_ranges; b++) Add_zeta_viscous_term(a.zeta, a.f_ns, a.ranges[b]);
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
  Run_ion_pass({p, zeta, uk_dc, vel, conc_k, f_ns, conc_rhs, ranges, n_ranges, work, E, n, uk_dc_rhs, &jikan,
                nullptr, true});
}

void Rhs_NS_solute(Particle* p, double** zeta, double* uk_dc, double** vel, double** conc_k, double** f_ns,
                   double** conc_rhs, const Index_range* ranges, const int& n_ranges, double** work, double** E,
                   double** n, double* uk_dc_rhs) {
  Run_ion_pass({p, zeta, uk_dc, vel, conc_k, f_ns, conc_rhs, ranges, n_ranges, work, E, n, uk_dc_rhs, nullptr,
                nullptr, true});
}

void NSsolute_solver_Euler(double** zeta, const CTime& jikan, double* uk_dc, double** conc_k, Particle* p,
                           const Index_range* ranges, const int& n_ranges) {
  double uk_dc_rhs[3];
  const double dt = jikan.dt_fluid;
  // The concentrations take their Euler step inside the right-hand side pass, zeta with its
  // viscous term.
  Run_ion_pass({p, zeta, uk_dc, u, conc_k, f_ns4, Concentration_rhs0, ranges, n_ranges, up, f_particle,
                Surface_normal, uk_dc_rhs, &jikan, &dt, false});
  if (Kept_mode_blocks(ranges, n_ranges)) {
    // The update reads the term only where the 2/3 rule keeps modes: it is formed only there.
    U2advection_k_kept(u, f_ns4);
    for (double& r : uk_dc_rhs) r = 0.0;  // as Rhs_solvent leaves it
  } else {
    Rhs_solvent(u, f_ns4, zeta, uk_dc, uk_dc_rhs);
  }
  Viscous_euler_update_blocks(zeta, f_ns4, dt, ranges, n_ranges);
  for (int d = 0; d < 3; d++) uk_dc[d] += dt * uk_dc_rhs[d];
}

void NSsolute_solver_Euler_real_velocity(double** zeta, const CTime& jikan, double* uk_dc, double** conc_k,
                                         Particle* p, const Index_range* ranges, const int& n_ranges,
                                         void (*fix_mean)(double*)) {
  if (!Kept_mode_blocks(ranges, n_ranges)) {
    NSsolute_solver_Euler(zeta, jikan, uk_dc, conc_k, p, ranges, n_ranges);
    fix_mean(uk_dc);
    Truncate_zeta_k2u_real(zeta, uk_dc);
    return;
  }
  double uk_dc_rhs[3];
  const double dt = jikan.dt_fluid;
  Run_ion_pass({p, zeta, uk_dc, u, conc_k, f_ns4, Concentration_rhs0, ranges, n_ranges, up, f_particle,
                Surface_normal, uk_dc_rhs, &jikan, &dt, false});
  // The solvent's term has no mean part (as Rhs_solvent leaves it): the mean flow only takes the fix,
  // which the new velocity takes in the pass of the zeta update.
  fix_mean(uk_dc);
  U2advection_k_euler_real_velocity(u, f_ns4, zeta, dt, uk_dc);
}

void Ion_diffusion_solver_Euler(double** zeta, const CTime& jikan, double* uk_dc, double** conc_k, Particle* p,
                                const Index_range* ranges, const int& n_ranges) {
  // The fluid does not move here: its right-hand side is not formed.
  double uk_dc_rhs[3];
  Run_ion_pass({p, zeta, uk_dc, u, conc_k, f_ns0, Concentration_rhs0, ranges, n_ranges, up, f_particle,
                Surface_normal, uk_dc_rhs, &jikan, &jikan.dt_fluid, false});
  std::vector<double> factors(N_spec);
  Rescale_solute(factors.data(), Total_solute, conc_k, p, up[0], up[1]);
}
