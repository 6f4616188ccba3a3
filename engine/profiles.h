// Smoothed particle profiles on the fluid grid: the profile function, the stencil of grid-cell offsets
// that covers one particle (the particle domain), the mapping of a particle and an offset to a grid
// point on the rectangular and the oblique grid, and the builders that add all particles' profiles
// (and profile-weighted velocities, densities or surface normals) into grid fields.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/check.h"
#include "engine/fields.h"
#include "engine/particle.h"

// Profile value in [0, 1] at distance x from the centre of a sphere of radius R:
//   Phi = h(HXI - x + R) / (h(HXI - x + R) + h(HXI + x - R)),  h(s) = exp(-(DX/s)^2) for s > 0, else 0.
double Phi(const double& x, const double radius);

// Fills the stencil: every integer offset within the search cube of half-width (int)A + (int)A_XI + 1
// whose distance gives profile(d, RADIUS + DX) > 0, in i, j, k order (k fastest). The table is made
// with alloc_2d_int (np_domain rows of 3).
void Particle_domain(double (*profile)(const double&, const double), int& np_domain, int**& sekibun_cell);

// Angular-to-linear velocity rules: v = omega x r, or no rotational velocity at all.
void Angular2v_rot_on(const double* omega, const double* r, double* v);
void Angular2v_rot_off(const double* omega, const double* r, double* v);

// Builders; all but Make_surface_normal add into fields the caller has cleared.
void Make_phi_particle(double* phi, Particle* p, const double radius);
void Make_phi_particle_OBL(double* phi, Particle* p, const double radius);
void Make_phi_u_particle(double* phi, double** up, Particle* p);
void Make_phi_u_particle_OBL(double* phi, double** up, Particle* p);
void Make_phi_u_advection(double* phi, double** up, Particle* p);
void Make_rho_field(double* rho, Particle* p);
void Make_surface_normal(double** surface_normal, Particle* p);

// Remainder of a by n in [0, n) for positive n, whatever the sign of a.
inline int Positive_mod(int a, int n) {
  const int r = a % n;
  return r < 0 ? r + n : r;
}

// A grid index outside the lattice is a violated invariant.
inline void Check_mesh_index(const int* r_mesh, const int* Nlattice) {
  for (int d = 0; d < 3; d++) {
    ENGINE_ASSERT(r_mesh[d] < Nlattice[d]);
    ENGINE_ASSERT(r_mesh[d] >= 0);
  }
}

// Cell that holds the particle centre and the offset of the centre from the cell's corner.
inline void Particle_cell(const double* xp, const double& dx, int* x_int, double* residue) {
  ENGINE_ASSERT(xp[0] >= 0);
  ENGINE_ASSERT(xp[0] < L_particle[0]);
  ENGINE_ASSERT(xp[1] >= 0);
  ENGINE_ASSERT(xp[1] < L_particle[1]);
  ENGINE_ASSERT(xp[2] >= 0);
  ENGINE_ASSERT(xp[2] < L_particle[2]);
  const double idx = 1.0 / dx;
  for (int d = 0; d < 3; d++) {
    x_int[d] = static_cast<int>(xp[d] * idx);
    residue[d] = (xp[d] * idx - x_int[d]) * dx;
  }
}

// Grid point r_mesh that the stencil offset `cell` maps to (periodic), and the vector r_rel from the
// particle centre to that point, taken without wrapping.
inline void Relative_coord(const int* cell, const int* x_int, const double* residue, const int* Nlattice,
                           const double dx, int* r_mesh, double* r_rel) {
  for (int d = 0; d < 3; d++) {
    r_mesh[d] = Positive_mod(x_int[d] + Nlattice[d] + cell[d], Nlattice[d]);
    r_rel[d] = cell[d] * dx - residue[d];
  }
  Check_mesh_index(r_mesh, Nlattice);
}

// Oblique-grid form of Relative_coord. Returns the step-over sign s: +1 when the offset crosses the
// upper y face, -1 the lower, 0 inside. Across a y face the x part is measured from the particle's
// Lees-Edwards image, shifted by s*NY*degree_oblique cells.
inline int Relative_coord_check_stepover_Y(const int* cell, const int* x_int, const double* residue,
                                           const int* Nlattice, const double dx, int* r_mesh, double* r_rel) {
  const int nx = Nlattice[0], ny = Nlattice[1], nz = Nlattice[2];
  r_mesh[1] = Positive_mod(x_int[1] + ny + cell[1], ny);
  const int crossed = x_int[1] + cell[1] - r_mesh[1];
  const int s = (crossed > 0) - (crossed < 0);

  // X may be negative on tall boxes (NY*degree_oblique > 4*NX): wrap it into [0, NX).
  const double X = residue[0] / dx + (x_int[0] + 4 * nx) - s * ny * degree_oblique + cell[0];
  double F = std::fmod(X, static_cast<double>(nx));
  if (F < 0) {
    F += nx;
    if (F >= nx) F = 0.0;
  }
  r_mesh[0] = static_cast<int>(F);
  r_mesh[2] = Positive_mod(x_int[2] + nz + cell[2], nz);

  Check_mesh_index(r_mesh, Nlattice);

  r_rel[0] = (cell[0] - (F - r_mesh[0])) * dx;
  r_rel[1] = cell[1] * dx - residue[1];
  r_rel[2] = cell[2] * dx - residue[2];
  return s;
}

// One stencil point of one particle, as the builders and the hydrodynamic force see it.
struct Stencil_point {
  std::size_t idx;  // flat index of the grid point in a padded field
  int r_mesh[3];    // lattice indices of the grid point
  double r_rel[3];  // from the particle centre to the grid point, unwrapped
  double dist;      // distance used for the profile weight
  int s;            // oblique grid: step-over sign in y; 0 on the rectangular grid
};

// How the distance of a stencil point is measured.
enum class Stencil_metric {
  minimum_image,  // rectangular grid: nearest periodic image of the grid point
  relative,       // rectangular grid: |r_rel|
  oblique         // oblique grid: |r_rel| from the Lees-Edwards image
};

// Walks the stencil of one particle after another. On the rectangular grid each axis of a grid point
// depends only on that axis's offset, so the grid index, r_rel and the minimum-image component are
// tabulated per axis for every particle (with exactly the arithmetic of Relative_coord and Distance0)
// and each stencil point only combines three table entries.
class Stencil_walk {
 public:
  explicit Stencil_walk(Stencil_metric metric);

  // Calls visit(point) for every stencil offset of the particle at xp, in stencil order.
  template <class Visit>
  void particle(const double* xp, Visit&& visit) {
    int x_int[3];
    double residue[3];
    Particle_cell(xp, DX, x_int, residue);
    Stencil_point pt;
    if (metric_ == Stencil_metric::oblique) {
      Tabulate_oblique(x_int, residue);
      for (int m = 0; m < NP_domain; m++) {
        const int* cell = Sekibun_cell[m];
        const std::size_t ey = Entry(1, cell[1]);
        pt.s = step_[ey];
        const std::size_t ex = Entry(pt.s == 0 ? 0 : (pt.s < 0 ? 3 : 4), cell[0]);
        const std::size_t ez = Entry(2, cell[2]);
        pt.r_mesh[0] = mesh_[ex];
        pt.r_mesh[1] = mesh_[ey];
        pt.r_mesh[2] = mesh_[ez];
        pt.r_rel[0] = rel_[ex];
        pt.r_rel[1] = rel_[ey];
        pt.r_rel[2] = rel_[ez];
        pt.dist = std::sqrt(pt.r_rel[0] * pt.r_rel[0] + pt.r_rel[1] * pt.r_rel[1] + pt.r_rel[2] * pt.r_rel[2]);
        pt.idx = grid_index(pt.r_mesh[0], pt.r_mesh[1], pt.r_mesh[2]);
        visit(static_cast<const Stencil_point&>(pt));
      }
      return;
    }
    Tabulate(xp, x_int, residue);
    const bool minimum_image = metric_ == Stencil_metric::minimum_image;
    pt.s = 0;
    for (int m = 0; m < NP_domain; m++) {
      const int* cell = Sekibun_cell[m];
      double comp[3];
      for (int d = 0; d < 3; d++) {
        const std::size_t e = Entry(d, cell[d]);
        pt.r_mesh[d] = mesh_[e];
        pt.r_rel[d] = rel_[e];
        comp[d] = minimum_image ? image_[e] : rel_[e];
      }
      pt.dist = std::sqrt(comp[0] * comp[0] + comp[1] * comp[1] + comp[2] * comp[2]);
      pt.idx = grid_index(pt.r_mesh[0], pt.r_mesh[1], pt.r_mesh[2]);
      visit(static_cast<const Stencil_point&>(pt));
    }
  }

 private:
  std::size_t Entry(int d, int offset) const {
    return static_cast<std::size_t>(d) * width_ + static_cast<std::size_t>(offset + reach_);
  }
  void Tabulate(const double* xp, const int* x_int, const double* residue);
  // Oblique metric, with exactly the arithmetic of Relative_coord_check_stepover_Y: axes 1 and 2
  // are y and z; the x entries depend on the step-over sign s of the y offset as well, and are
  // axis 0 for s = 0, 3 for s = -1 and 4 for s = +1.
  void Tabulate_oblique(const int* x_int, const double* residue);

  Stencil_metric metric_;
  int reach_ = 0;          // largest |offset| of the stencil
  std::size_t width_ = 1;  // 2*reach_ + 1 entries per axis
  std::vector<int> mesh_;
  std::vector<double> rel_, image_;
  std::vector<int> step_;  // oblique metric: step-over sign of each y offset
};

// The rectangular-grid cells that the stencils of all particles reach on the oblique grid (through
// their Lees-Edwards images across the y faces): every point that Make_phi_u_particle_OBL and
// Calc_f_hydro_correct_precision_OBL visit for the particles' present positions, and perhaps a few
// more. Row (i, j) holds one bit per block of Block() cells in z.
class Oblique_stencil_cover {
 public:
  void Build(const Particle* p);
  std::uint64_t Row(int i, int j) const {
    return bits_[static_cast<std::size_t>(i) * static_cast<std::size_t>(ny_) + static_cast<std::size_t>(j)];
  }
  int Block() const { return block_; }

  // Calls f(k0, k1) for every run [k0, k1) of z cells that the blocks set in `bits` make.
  template <class F>
  void For_each_run(std::uint64_t bits, F&& f) const {
    while (bits != 0) {
      const int b0 = std::countr_zero(bits);
      const std::uint64_t from_b0 = bits >> b0;
      const int run = (~from_b0 == 0) ? 64 - b0 : std::countr_zero(~from_b0);
      f(b0 * block_, std::min(nz_, (b0 + run) * block_));
      bits = (b0 + run >= 64) ? 0 : bits & (~std::uint64_t{0} << (b0 + run));
    }
  }
  // Calls f(row_start, k0, k1) for every covered run of every row, row_start the storage index
  // of the row's first cell.
  template <class F>
  void For_each_span(F&& f) const {
    for (std::size_t row = 0; row < bits_.size(); row++) {
      if (bits_[row] == 0) continue;
      const std::size_t start = row * static_cast<std::size_t>(NZ_);
      For_each_run(bits_[row], [&](int k0, int k1) { f(start, k0, k1); });
    }
  }

 private:
  void Mark(std::size_t row, int z0, int count);

  std::vector<std::uint64_t> bits_;
  int ny_ = 0, nz_ = 0, block_ = 1;
};

// Make_phi_u_particle_OBL for fields that need to hold the profiles only over the cover (built for
// the particles' present positions): phi and up are cleared over the cover and the profiles added;
// outside the cover the fields are neither read nor written.
void Make_phi_u_particle_OBL(double* phi, double** up, Particle* p, const Oblique_stencil_cover& cover);
