// Smoothed profiles: the profile function, the particle-domain stencil and the builders that add
// every particle's profile (and profile-weighted velocity, density or surface normal) into grid fields.
#include "engine/profiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/alloc.h"
#include "engine/integrators.h"
#include "engine/zero_span.h"
#include "engine/vector_clones.h"

namespace {

// h(s) = exp(-(DX/s)^2) for s > 0, else 0.
inline double Profile_h(double s) {
  // This branch also keeps s = 0 away from the division. Without it a negative s would lose its
  // sign in the square and give a positive value.
  if (s <= 0.0) return 0.0;
  const double q = DX / s;
  return std::exp(-q * q);
}

// Visits every real-space grid point (k = 0..NZ-1) of a padded field.
template <class Visit>
inline void For_each_real_point(Visit&& visit) {
  for (int i = 0; i < NX; i++) {
    for (int j = 0; j < NY; j++) {
      const std::size_t row = grid_index(i, j, 0);
      // The loop stops at NZ, so the padding cells at the end of a row are left untouched.
      for (int k = 0; k < NZ; k++) visit(row + k);
    }
  }
}

// Where overlapping profiles sum to more than 1 in row cells [k0, k1): phi = 1 and up becomes the
// profile-weighted mean. Overlaps are rare: the cells are first scanned in one vectorizable pass,
// and visited one by one only when one has an overlap.
inline void Cap_overlaps_in_row(double* phi_field, double** up_field, std::size_t row, int k0, int k1) {
  const double* __restrict ph = phi_field + row;
  int over = 0;
  for (int k = k0; k < k1; k++) over |= ph[k] > 1.0;
  if (!over) return;
  for (int k = k0; k < k1; k++) {
    const std::size_t idx = row + k;
    if (phi_field[idx] > 1.0) {
      // The factor is taken before phi is overwritten, since up needs the uncapped sum. Weights
      // 0.8 and 0.6 with velocities 1 and 3 give phi = 1.4 and up = 2.6, which become 1 and
      // 2.6/1.4 = 1.86.
      const double iphi = 1.0 / phi_field[idx];
      for (int c = 0; c < 3; c++) up_field[c][idx] *= iphi;
      phi_field[idx] = 1.0;
    }
  }
}

// Cap_overlaps_in_row on every row, or on the covered runs only.
ENGINE_VECTOR_CLONES void Cap_overlaps(double* phi_field, double** up_field, const Oblique_stencil_cover* cover) {
  // With a cover, cells outside its runs are not even read, so they may hold stale values.
  if (cover != nullptr) {
    cover->For_each_span(
        [&](std::size_t row, int k0, int k1) { Cap_overlaps_in_row(phi_field, up_field, row, k0, k1); });
    return;
  }
  const int nz = NZ;
  for (int i = 0; i < NX; i++) {
    for (int j = 0; j < NY; j++) Cap_overlaps_in_row(phi_field, up_field, grid_index(i, j, 0), 0, nz);
  }
}

// Sums are not capped here: where two profiles overlap, phi can exceed 1.
void Add_phi(double* phi_field, Particle* p, const double radius, Stencil_metric metric) {
  Stencil_walk walk(metric);
  for (int n = 0; n < Particle_Number; n++) {
    walk.particle(p[n].x, [&](const Stencil_point& pt) { phi_field[pt.idx] += Phi(pt.dist, radius); });
    p[n].hydro_factor = 1.0;
  }
}

// phi += w; up += (v + omega x r_rel - shear image velocity)*w, for every particle.
void Add_phi_u(double* phi_field, double** up_field, Particle* p, Stencil_metric metric,
               const Oblique_stencil_cover* cover = nullptr) {
  // Velocity difference between a particle and its image one box height away in y.
  const double shear_image = Shear_rate_eff * L_particle[1];
  Stencil_walk walk(metric);
  for (int n = 0; n < Particle_Number; n++) {
    const Particle& pn = p[n];
    walk.particle(pn.x, [&](const Stencil_point& pt) {
      const double w = Phi(pt.dist, RADIUS);
      double u_rot[3];
      Angular2v(pn.omega, pt.r_rel, u_rot);
      phi_field[pt.idx] += w;
      // The sign pt.s is nonzero just for points reached across a y face. With a shear rate of 0.1
      // and a height of 64, a point with s = +1 sees the particle's x velocity lowered by 6.4.
      if (metric == Stencil_metric::oblique) {
        up_field[0][pt.idx] += (pn.v[0] + u_rot[0] - shear_image * pt.s) * w;
      } else {
        up_field[0][pt.idx] += (pn.v[0] + u_rot[0]) * w;
      }
      up_field[1][pt.idx] += (pn.v[1] + u_rot[1]) * w;
      up_field[2][pt.idx] += (pn.v[2] + u_rot[2]) * w;
    });
    p[n].hydro_factor = 1.0;
  }
  // Capping has to wait until all particles are added: rescaling a partial sum would give later
  // particles too much weight in the mean.
  Cap_overlaps(phi_field, up_field, cover);
}

}  // namespace

// The value is 1 up to radius - HXI, 0 from radius + HXI on, and 0.5 at x = radius, where a = b.
double Phi(const double& x, const double radius) {
  const double a = HXI - x + radius;  // grows towards the centre
  const double b = HXI + x - radius;  // grows away from the centre; a + b = XI
  // As a + b = XI, both can be non-positive only for an interface of zero width, exactly at x =
  // radius. This test must precede the next one, which would return 0 there.
  if (a <= 0.0 && b <= 0.0) return 0.5;
  if (a <= 0.0) return 0.0;
  if (b <= 0.0) return 1.0;
  const double ha = Profile_h(a);
  const double hb = Profile_h(b);
  // The sum is tested because 0/0 would give NaN.
  if (ha + hb > 0.0) return ha / (ha + hb);
  // Both exponentials underflow for a very thin interface: use the ratio form
  //   Phi = 1 / (1 + h(b)/h(a)) = 1 / (1 + exp((DX/a)^2 - (DX/b)^2)).
  const double qa = DX / a, qb = DX / b;
  // If the exponent overflows, exp gives infinity and the result is 0; for a very negative
  // exponent it tends to 1.
  return 1.0 / (1.0 + std::exp(qa * qa - qb * qb));
}

void Particle_domain(double (*profile)(const double&, const double), int& np_domain, int**& sekibun_cell) {
  const int m = static_cast<int>(A) + static_cast<int>(A_XI);
  const int reach = m + 1;
  std::vector<int> kept;
  // The cube holds (2m + 3)^3 offsets, fewer than the (2m + 4)^3 reserved, so push_back does not
  // reallocate. For m = 6 that is 3375 offsets in room for 4096.
  kept.reserve(static_cast<std::size_t>(8) * (m + 2) * (m + 2) * (m + 2) * 3);
  // Keep this loop order: Oblique_stencil_cover::Build relies on offsets with equal (i, j) being
  // adjacent.
  for (int i = -reach; i <= reach; i++) {
    for (int j = -reach; j <= reach; j++) {
      for (int k = -reach; k <= reach; k++) {
        const double di = i * DX, dj = j * DX, dk = k * DX;
        const double d = std::sqrt(di * di + dj * dj + dk * dk);
        // The distance is measured from the cell corner, while a particle's centre may lie
        // anywhere in the cell. Some offsets kept with the wider radius therefore get weight 0 for
        // a given particle.
        if (profile(d, RADIUS + DX) > 0.0) {
          kept.push_back(i);
          kept.push_back(j);
          kept.push_back(k);
        }
      }
    }
  }
  np_domain = static_cast<int>(kept.size() / 3);
  // An empty stencil still gets a table of one row, but np_domain stays 0, so loops over it read
  // nothing. The pointer passed in is overwritten without being freed.
  sekibun_cell = alloc_2d_int(np_domain > 0 ? np_domain : 1, 3);
  for (int n = 0; n < np_domain; n++) {
    for (int d = 0; d < 3; d++) sekibun_cell[n][d] = kept[static_cast<std::size_t>(n) * 3 + d];
  }
}

// The output v must not overlap omega or r, whose components are still read after v[0] is written.
// For omega = (0, 0, 2) and r = (1, 0, 0) the result is (0, 2, 0).
void Angular2v_rot_on(const double* omega, const double* r, double* v) {
  v[0] = omega[1] * r[2] - omega[2] * r[1];
  v[1] = omega[2] * r[0] - omega[0] * r[2];
  v[2] = omega[0] * r[1] - omega[1] * r[0];
}

// Takes the same parameters as Angular2v_rot_on, so callers need no separate case for particles
// without rotation.
void Angular2v_rot_off(const double*, const double*, double* v) {
  v[0] = 0.0;
  v[1] = 0.0;
  v[2] = 0.0;
}

// Sizes the tables from the global stencil, so Particle_domain must have filled Sekibun_cell
// first. A walk made before the stencil changes must not be used afterwards, because its reach
// would be out of date.
Stencil_walk::Stencil_walk(Stencil_metric metric) : metric_(metric) {
  for (int m = 0; m < NP_domain; m++) {
    for (int d = 0; d < 3; d++) reach_ = std::max(reach_, std::abs(Sekibun_cell[m][d]));
  }
  width_ = static_cast<std::size_t>(2 * reach_ + 1);
  // The oblique metric needs three x tables, one per step-over sign, besides those for y and z.
  const std::size_t axes = (metric_ == Stencil_metric::oblique) ? 5 : 3;
  mesh_.resize(axes * width_);
  rel_.resize(axes * width_);
  if (metric_ == Stencil_metric::oblique) {
    step_.resize(axes * width_);
  } else {
    image_.resize(axes * width_);
  }
}

void Stencil_walk::Tabulate_oblique(const int* x_int, const double* residue) {
  const int nx = Ns[0], ny = Ns[1], nz = Ns[2];
  const double dx = DX;
  for (int c = -reach_; c <= reach_; c++) {
    const std::size_t ey = Entry(1, c), ez = Entry(2, c);
    mesh_[ey] = Positive_mod(x_int[1] + ny + c, ny);
    // The difference is zero or a multiple of ny. With ny = 64, cell 62 and offset 3 give 65,
    // wrapped to 1, so crossed = 64 and the sign is +1.
    const int crossed = x_int[1] + c - mesh_[ey];
    step_[ey] = (crossed > 0) - (crossed < 0);
    rel_[ey] = c * dx - residue[1];
    mesh_[ez] = Positive_mod(x_int[2] + nz + c, nz);
    rel_[ez] = c * dx - residue[2];
    ENGINE_ASSERT(mesh_[ey] >= 0 && mesh_[ey] < ny);
    ENGINE_ASSERT(mesh_[ez] >= 0 && mesh_[ez] < nz);
    // An x offset can be paired with y offsets of any sign, so all three shifts are tabulated
    // before the stencil is walked.
    for (int s = -1; s <= 1; s++) {
      const std::size_t ex = Entry(s == 0 ? 0 : (s < 0 ? 3 : 4), c);
      // X may be negative on tall boxes (NY*degree_oblique > 4*NX): wrap it into [0, NX).
      const double X = residue[0] / dx + (x_int[0] + 4 * nx) - s * ny * degree_oblique + c;
      // With nx = ny = 64, degree_oblique = 0.25, x cell 10, half a cell of residue, s = +1 and c
      // = 2, X is 252.5 and F is 60.5. The grid point is 60 and its x distance is 1.5 dx.
      double F = std::fmod(X, static_cast<double>(nx));
      if (F < 0) {
        F += nx;
        // Adding nx to a tiny negative F can round to nx itself, which would be an index outside
        // the lattice.
        if (F >= nx) F = 0.0;
      }
      mesh_[ex] = static_cast<int>(F);
      ENGINE_ASSERT(mesh_[ex] >= 0 && mesh_[ex] < nx);
      rel_[ex] = (c - (F - mesh_[ex])) * dx;
    }
  }
}

void Stencil_walk::Tabulate(const double* xp, const int* x_int, const double* residue) {
  const int* Nlattice = Ns;
  int r_mesh[3];
  for (int d = 0; d < 3; d++) {
    for (int c = -reach_; c <= reach_; c++) {
      const std::size_t e = Entry(d, c);
      // Relative_coord, one axis at a time.
      r_mesh[d] = Positive_mod(x_int[d] + Nlattice[d] + c, Nlattice[d]);
      ENGINE_ASSERT(r_mesh[d] < Nlattice[d]);
      ENGINE_ASSERT(r_mesh[d] >= 0);
      mesh_[e] = r_mesh[d];
      rel_[e] = c * DX - residue[d];
      // Distance0(xp, grid point), one axis at a time.
      const double dd = r_mesh[d] * DX - xp[d];
      // For a box of length 64, a particle at 63 and a grid point at 1, dd = -62 becomes 2.
      image_[e] = dd - L_particle[d] * Nint_half_away(dd / L_particle[d]);
    }
  }
}

void Make_phi_particle(double* phi_field, Particle* p, const double radius) {
  Add_phi(phi_field, p, radius, Stencil_metric::minimum_image);
}

void Make_phi_particle_OBL(double* phi_field, Particle* p, const double radius) {
  Add_phi(phi_field, p, radius, Stencil_metric::oblique);
}

void Make_phi_u_particle(double* phi_field, double** up_field, Particle* p) {
  Add_phi_u(phi_field, up_field, p, Stencil_metric::minimum_image);
}

void Make_phi_u_particle_OBL(double* phi_field, double** up_field, Particle* p) {
  Add_phi_u(phi_field, up_field, p, Stencil_metric::oblique);
}

void Make_phi_u_particle_OBL(double* phi_field, double** up_field, Particle* p, const Oblique_stencil_cover& cover) {
  // The cover must match the present positions: a profile landing outside it would be added to
  // uncleared cells.
  cover.For_each_span([&](std::size_t row, int k0, int k1) {
    for (double* a : {phi_field, up_field[0], up_field[1], up_field[2]})
      Zero_span(a + row + k0, static_cast<std::size_t>(k1 - k0));
  });
  Add_phi_u(phi_field, up_field, p, Stencil_metric::oblique, &cover);
}

// Unlike Add_phi_u, this adds translational velocity alone and leaves overlapping sums uncapped.
void Make_phi_u_advection(double* phi_field, double** up_field, Particle* p) {
  Stencil_walk walk(Stencil_metric::minimum_image);
  for (int n = 0; n < Particle_Number; n++) {
    const Particle& pn = p[n];
    for (int d = 0; d < 3; d++) {
      ENGINE_ASSERT(p[n].x[d] >= 0);
      ENGINE_ASSERT(p[n].x[d] < L[d]);
    }
    walk.particle(pn.x, [&](const Stencil_point& pt) {
      const double w = Phi(pt.dist, RADIUS);
      phi_field[pt.idx] += w;
      for (int c = 0; c < 3; c++) up_field[c][pt.idx] += pn.v[c] * w;
    });
    p[n].hydro_factor = 1.0;
  }
}

void Make_rho_field(double* rho, Particle* p) {
  Stencil_walk walk(Stencil_metric::minimum_image);
  for (int n = 0; n < Particle_Number; n++) {
    const double excess = RHO_particle[p[n].species] - RHO;
    walk.particle(p[n].x, [&](const Stencil_point& pt) { rho[pt.idx] += Phi(pt.dist, RADIUS) * excess; });
  }
  // The background is added last, giving RHO + sum of Phi*excess. With RHO = 1, a particle density
  // of 3 and Phi = 0.5, the cell holds 2.
  For_each_real_point([&](std::size_t idx) { rho[idx] += RHO; });
}

void Make_surface_normal(double** surface_normal, Particle* p) {
  for (int c = 0; c < 3; c++) Clear_mostly_zero(surface_normal[c], field_size());
  Stencil_walk walk(Stencil_metric::relative);
  for (int n = 0; n < Particle_Number; n++) {
    const double* xp = p[n].x;
    for (int d = 0; d < 3; d++) {
      ENGINE_ASSERT(xp[d] >= 0);
      ENGINE_ASSERT(xp[d] < L[d]);
    }
    walk.particle(xp, [&](const Stencil_point& pt) {
      // Only points strictly within HXI of the surface count, and dist > 0 guards the division.
      // Each particle adds an outward unit vector; where shells overlap the sum is not normalised
      // again.
      if (std::fabs(pt.dist - RADIUS) < HXI && pt.dist > 0.0) {
        for (int c = 0; c < 3; c++) surface_normal[c][pt.idx] += pt.r_rel[c] / pt.dist;
      }
    });
  }
}

void Oblique_stencil_cover::Build(const Particle* p) {
  ny_ = NY;
  nz_ = NZ;
  // Rounding up keeps the blocks of a row within 64 bits: nz = 100 gives blocks of 2 cells and 50
  // bits.
  block_ = (nz_ + 63) / 64;
  // Assigning zeros drops the marks of an earlier Build, so one cover can be rebuilt after
  // particles move.
  bits_.assign(static_cast<std::size_t>(NX) * static_cast<std::size_t>(ny_), 0);
  for (int n = 0; n < Particle_Number; n++) {
    int x_int[3];
    double residue[3];
    Particle_cell(p[n].x, DX, x_int, residue);
    // The stencil lists its offsets in i, j, k order: the offsets of one (i, j) follow each other,
    // and their grid points share one row (the x index does not depend on the z offset).
    for (int m = 0; m < NP_domain;) {
      const int* first = Sekibun_cell[m];
      int k_min = first[2], k_max = first[2];
      int e = m + 1;
      for (; e < NP_domain && Sekibun_cell[e][0] == first[0] && Sekibun_cell[e][1] == first[1]; e++) {
        k_min = std::min(k_min, Sekibun_cell[e][2]);
        k_max = std::max(k_max, Sekibun_cell[e][2]);
      }
      // One lookup at the lowest z offset serves the whole group; Mark then covers the z range,
      // including any gaps in it.
      const int cell[3] = {first[0], first[1], k_min};
      int r_mesh[3];
      double r_rel[3];
      Relative_coord_check_stepover_Y(cell, x_int, residue, Ns, DX, r_mesh, r_rel);
      Mark(static_cast<std::size_t>(r_mesh[0]) * static_cast<std::size_t>(ny_) + static_cast<std::size_t>(r_mesh[1]),
           r_mesh[2], k_max - k_min + 1);
      m = e;
    }
  }
}

void Oblique_stencil_cover::Mark(std::size_t row, int z0, int count) {
  std::uint64_t& bits = bits_[row];
  // Limiting count to nz_ means a single subtraction is enough to wrap z below. With nz_ = 100, z0
  // = 98 and count = 4, cells 98, 99, 0 and 1 set bits 49 and 0.
  if (count >= nz_) count = nz_;
  for (int t = 0; t < count; t++) {
    const int z = z0 + t < nz_ ? z0 + t : z0 + t - nz_;
    bits |= std::uint64_t{1} << (z / block_);
  }
}
