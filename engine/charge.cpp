// Surface-charge shells, charge density and the periodic Poisson solve.
#include "engine/charge.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

namespace {

constexpr double kPi = 3.141592653589793;

// The profile weight of a stencil point of a particle with surface charge h, and its surface-charge
// shell value before the rescaling (only where the point lies within XI/2 of the surface: the
// result is then true).
inline bool shell_point(const Stencil_point& pt, double h, double& phi, double& q) {
  const double shell_norm = kPi / (2.0 * XI);  // the cosine bump across the surface integrates to 1
  const double Q = RADIUS - pt.dist;           // positive inside the particle
  phi = Phi(pt.dist, RADIUS);
  if (!(std::fabs(Q) < HXI)) return false;
  q = h * shell_norm * std::cos(kPi * Q / XI);
  return true;
}

// Charge on the particles but no grid cell inside any shell: the charge cannot be placed.
[[noreturn]] void shell_holds_no_cell() {
  std::fprintf(stderr, "invalid (XI) = %g: the surface-charge shell holds no grid cell\n", XI);
  std::exit(1);
}

// The factor T / (S DX3) that makes DX3 * sum |q| the particles' total |charge| T, S = sum |q|.
double shell_scale(double total, double S) {
  if (S == 0.0) shell_holds_no_cell();
  return total / (S * DX3);
}

}  // namespace

void Check_charge_shells(const Particle* p) {
  bool held = Particle_Number == 0;
  Stencil_walk walk(Stencil_metric::minimum_image);
  for (int n = 0; n < Particle_Number && !held; n++) {
    walk.particle(p[n].x, [&](const Stencil_point& pt) {
      if (std::fabs(RADIUS - pt.dist) < HXI) held = true;
    });
  }
  if (!held) shell_holds_no_cell();
}

void Make_phi_qq_particle(double* profile, double* q, Particle* p) {
  double total = 0.0;  // sum of the particles' |charge|
  Stencil_walk walk(Stencil_metric::minimum_image);
  for (int n = 0; n < Particle_Number; n++) {
    const double h = Surface_charge_e[p[n].species];
    walk.particle(p[n].x, [&](const Stencil_point& pt) {
      double phi_w, q_w;
      const bool shell = shell_point(pt, h, phi_w, q_w);
      profile[pt.idx] += phi_w;
      if (shell) q[pt.idx] += q_w;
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
  const double scale = shell_scale(total, S);
  for (int i = 0; i < NX; i++) {
    for (int j = 0; j < NY; j++) {
      const std::size_t row = grid_index(i, j, 0);
      for (int k = 0; k < NZ; k++) q[row + k] *= scale;
    }
  }
}

namespace {

// What Make_phi_qq_particle adds into zeroed fields, listed x-slab by x-slab, so that the fields are
// built slab by slab in cache (Apply) instead of cleared, filled and swept whole: each grid point
// gets the contributions in the order the stencils visit it, and the rescaling factor is summed over
// the points in the same order as the whole-field sweep (cells outside the stencils are zero and
// add nothing).
class Slab_charge_cells {
 public:
  void Build(Particle* p) {
    const std::size_t slab = static_cast<std::size_t>(NY) * static_cast<std::size_t>(NZ_);
    raw_.clear();
    double total = 0.0;
    Stencil_walk walk(Stencil_metric::minimum_image);
    for (int n = 0; n < Particle_Number; n++) {
      const double h = Surface_charge_e[p[n].species];
      walk.particle(p[n].x, [&](const Stencil_point& pt) {
        Contribution c{pt.idx, 0.0, 0.0, false};
        c.shell = shell_point(pt, h, c.phi, c.q);
        raw_.push_back(c);
      });
      total += std::fabs(h);
    }
    // Stable counting sort by slab.
    first_.assign(static_cast<std::size_t>(NX) + 1, 0);
    for (const Contribution& c : raw_) first_[c.idx / slab + 1]++;
    for (int i = 0; i < NX; i++) first_[i + 1] += first_[i];
    list_.resize(raw_.size());
    std::vector<std::size_t> next(first_.begin(), first_.end() - 1);
    for (const Contribution& c : raw_) list_[next[c.idx / slab]++] = c;
    scaled_ = total != 0.0;  // no charged particle: the shell field stays zero
    if (!scaled_) return;
    // S = sum |q| over every real cell, in grid order: row by row over the rows the stencils reach.
    q_slab_.assign(slab, 0.0);
    rows_.assign(static_cast<std::size_t>(NY), 0);
    double S = 0.0;
    for (int i = 0; i < NX; i++) {
      const std::size_t base = static_cast<std::size_t>(i) * slab;
      for (std::size_t e = first_[i]; e < first_[i + 1]; e++) {
        const Contribution& c = list_[e];
        if (c.shell) q_slab_[c.idx - base] += c.q;
        rows_[(c.idx - base) / static_cast<std::size_t>(NZ_)] = 1;
      }
      for (int j = 0; j < NY; j++) {
        if (!rows_[static_cast<std::size_t>(j)]) continue;
        const double* row = q_slab_.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(NZ_);
        for (int k = 0; k < NZ; k++) S += std::fabs(row[k]);
      }
      for (std::size_t e = first_[i]; e < first_[i + 1]; e++) q_slab_[list_[e].idx - base] = 0.0;
      std::fill(rows_.begin(), rows_.end(), 0);
    }
    scale_ = shell_scale(total, S);
  }

  // Slab i of phi and q as Make_phi_qq_particle leaves them (the whole slab is written).
  void Apply(double* phi, double* q, int i) const {
    const std::size_t slab = static_cast<std::size_t>(NY) * static_cast<std::size_t>(NZ_);
    const std::size_t base = static_cast<std::size_t>(i) * slab;
    std::fill(phi + base, phi + base + slab, 0.0);
    std::fill(q + base, q + base + slab, 0.0);
    for (std::size_t e = first_[i]; e < first_[i + 1]; e++) {
      const Contribution& c = list_[e];
      phi[c.idx] += c.phi;
      if (c.shell) q[c.idx] += c.q;
    }
    if (!scaled_) return;
    for (int j = 0; j < NY; j++) {
      double* __restrict row = q + grid_index(i, j, 0);
      for (int k = 0; k < NZ; k++) row[k] *= scale_;
    }
  }

 private:
  struct Contribution {
    std::size_t idx;
    double phi, q;
    bool shell;
  };
  std::vector<Contribution> raw_, list_;  // in visiting order; sorted by slab
  std::vector<std::size_t> first_;        // slab i holds list_[first_[i], first_[i + 1])
  std::vector<double> q_slab_;
  std::vector<char> rows_;
  bool scaled_ = false;
  double scale_ = 1.0;
};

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
  static Slab_charge_cells cells;
  cells.Build(p);
  const std::size_t slab = static_cast<std::size_t>(NY) * static_cast<std::size_t>(NZ_);
  // The particles' profile and surface charge are built x-slab by x-slab with the first species;
  // each species' concentration comes to real space and adds its charge while the slab is in cache;
  // with the last one, the slab of rho_e goes to rho_k and its first transform stage.
  for (int s = 0; s < std::max(N_spec, 1); s++) {
    const bool ions = s < N_spec;
    const bool last = s == std::max(N_spec, 1) - 1;
    int y_width = 0;
    if (ions) {
      Copy_field(conc_k[s], work);
      y_width = Fft_inverse_x_stage(work);
    }
    for (int i = 0; i < NX; i++) {
      if (s == 0) cells.Apply(phi_p, rho_e, i);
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
