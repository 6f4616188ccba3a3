// Particle forces: Lennard-Jones pairs (all pairs or a cell list), gravity less buoyancy, and the
// hydrodynamic force and torque from the fluid inside each profile.
#include "engine/forces.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/alloc.h"
#include "engine/fields.h"
#include "engine/profiles.h"
#include "engine/zero_span.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Pair (a, b) with r12 = x_b - x_a: fr_a -= r12*c, fr_b += r12*c, c = min(F/r, cap/r), r below the
// cut-off. A pair at zero distance has no direction and exerts no force. Returns r12_x*r12_y*c.
inline double Pair_update(Particle* p, int a, int b, Distance_function distance, double r_cut, double cap) {
  double r, r12[3];
  distance(p[a].x, p[b].x, r, r12);
  if (!(r < r_cut) || r <= 0.0) return 0.0;
  const double c = std::min(Lennard_Jones_f(r, LJ_dia), cap / r);
  for (int d = 0; d < 3; d++) {
    p[a].fr[d] -= r12[d] * c;
    p[b].fr[d] += r12[d] * c;
  }
  return r12[0] * r12[1] * c;
}

// Cell grid of the cell list along one axis: count, edge and, per home cell, the distinct neighbour
// cells in the order of the offsets -1, 0, +1.
struct Cell_axis {
  int count;
  double edge;
  int neighbours(int home, int* out) const {
    int n = 0;
    for (int o = -1; o <= 1; o++) {
      int c = home + o;
      if (c == -1) c = count - 1;
      if (c == count) c = 0;
      if (std::find(out, out + n, c) == out + n) out[n++] = c;
    }
    return n;
  }
};

// Cells are cubes of edge 16*DX when the cut-off fits in one (every pair within reach then lies in
// the same or an adjacent cell); otherwise, or on an axis shorter than 16 points, the axis is cut into
// as many cells as the cut-off allows. Axes with fewer than three cells list each neighbour once.
Cell_axis Make_cell_axis(int d, double r_cut) {
  const double box = L_particle[d];
  const double standard_edge = 16.0 * DX;
  if (Ns[d] >= 16 && r_cut <= standard_edge) return {Ns[d] / 16, standard_edge};
  int count = r_cut > 0.0 ? static_cast<int>(box / r_cut) : Ns[d];
  count = std::clamp(count, 1, std::max(1, Ns[d]));
  return {count, box / count};
}

}  // namespace

double Calc_f_Lennard_Jones_shear_cap_primitive(Particle* p, Distance_function distance, const double cap) {
  const double r_cut = A_R_cutoff * LJ_dia;
  double stress = 0.0;
  for (int a = 0; a < Particle_Number - 1; a++) {
    for (int b = a + 1; b < Particle_Number; b++) stress += Pair_update(p, a, b, distance, r_cut, cap);
  }
  return stress;
}

double Calc_f_Lennard_Jones_shear_cap_primitive_lnk(Particle* p, Distance_function distance, const double cap) {
  const double r_cut = A_R_cutoff * LJ_dia;
  const Cell_axis axis[3] = {Make_cell_axis(0, r_cut), Make_cell_axis(1, r_cut), Make_cell_axis(2, r_cut)};
  const int mx = axis[0].count, my = axis[1].count, mz = axis[2].count;
  const int n_cells = mx * my * mz;

  // Linked lists: every particle becomes the head of its cell, so a cell lists its particles from
  // the highest index down.
  int* head = alloc_1d_int(n_cells);
  int* link = alloc_1d_int(std::max(1, Particle_Number));
  for (int c = 0; c < n_cells; c++) head[c] = -1;
  for (int n = 0; n < Particle_Number; n++) {
    int cell[3];
    for (int d = 0; d < 3; d++) {
      cell[d] = std::min(static_cast<int>(p[n].x[d] / axis[d].edge), axis[d].count - 1);
    }
    const int id = cell[0] * my * mz + cell[1] * mz + cell[2];
    link[n] = head[id];
    head[id] = n;
  }

  double stress = 0.0;
  int nbx[3], nby[3], nbz[3];
  for (int cx = 0; cx < mx; cx++) {
    const int kx = axis[0].neighbours(cx, nbx);
    for (int cy = 0; cy < my; cy++) {
      const int ky = axis[1].neighbours(cy, nby);
      for (int cz = 0; cz < mz; cz++) {
        const int kz = axis[2].neighbours(cz, nbz);
        const int home = cx * my * mz + cy * mz + cz;
        for (int ix = 0; ix < kx; ix++) {
          for (int iy = 0; iy < ky; iy++) {
            for (int iz = 0; iz < kz; iz++) {
              const int other = nbx[ix] * my * mz + nby[iy] * mz + nbz[iz];
              for (int a = head[home]; a != -1; a = link[a]) {
                for (int b = head[other]; b != -1; b = link[b]) {
                  if (b < a) stress += Pair_update(p, a, b, distance, r_cut, cap);
                }
              }
            }
          }
        }
      }
    }
  }
  free_1d_int(head);
  free_1d_int(link);
  return stress;
}

void Add_f_gravity(Particle* p) {
  const double gravity_on_fluid = ((4.0 * G * RHO) / 3.0) * kPi * RADIUS * RADIUS * RADIUS;
  for (int n = 0; n < Particle_Number; n++) {
    p[n].fr[G_direction] -= (MASS_RATIOS[p[n].species] - 1.0) * gravity_on_fluid;
  }
}

void Calc_f_hydro_correct_precision(Particle* p, double** u_fluid, const CTime& jikan) {
  const double dmy0 = -DX3 * RHO;
  const double c = dmy0 / jikan.dt_fluid;
  Stencil_walk walk(Stencil_metric::minimum_image);
  for (int n = 0; n < Particle_Number; n++) {
    Particle& q = p[n];
    double F[3] = {0.0, 0.0, 0.0};
    double T[3] = {0.0, 0.0, 0.0};
    walk.particle(q.x, [&](const Stencil_point& pt) {
      const double w = Phi(pt.dist, RADIUS);
      double u_rot[3];
      Angular2v(q.omega, pt.r_rel, u_rot);
      double dv[3];
      for (int d = 0; d < 3; d++) {
        dv[d] = (q.v[d] + u_rot[d] - u_fluid[d][pt.idx]) * w;
        F[d] += dv[d];
      }
      const double* r = pt.r_rel;
      T[0] += r[1] * dv[2] - r[2] * dv[1];
      T[1] += r[2] * dv[0] - r[0] * dv[2];
      T[2] += r[0] * dv[1] - r[1] * dv[0];
    });
    for (int d = 0; d < 3; d++) q.f_hydro[d] = q.hydro_factor * c * F[d];
    if (ROTATION) {
      for (int d = 0; d < 3; d++) q.torque_hydro[d] = q.hydro_factor * c * T[d];
    }
  }
}

namespace {

// The stencil points of every particle of the last oblique hydrodynamic force, with their weights
// and y arms, for the spreading of the impulse and the removal of the mean (walked and weighed
// once). They are the only cells of Hydro_force that it wrote: the field and size they index are
// kept with them, so that the next call and the sum clear and read those cells alone instead of the
// whole field.
struct Spread_point {
  std::size_t idx;
  double w, y_arm;
};
std::vector<Spread_point> spread;
const double* spread_field = nullptr;
std::size_t spread_size = 0;

bool spread_indexes_hydro_force() { return spread_field == Hydro_force && spread_size == field_size(); }

}  // namespace

void Forget_hydro_force_cells() {
  spread.clear();
  spread_field = nullptr;
  spread_size = 0;
}

void Calc_f_hydro_correct_precision_OBL(Particle* p, double** u_fluid, const CTime& jikan) {
  const double dmy0 = -DX3 * RHO;
  const double c = dmy0 / jikan.dt_fluid;
  const double Ly = L_particle[1];
  const double shear_image = Shear_rate_eff * Ly;
  if (spread_indexes_hydro_force()) {
    for (const Spread_point& pt : spread) Hydro_force[pt.idx] = 0.0;
  } else {
    Clear_mostly_zero(Hydro_force, field_size());
  }
  spread_field = Hydro_force;
  spread_size = field_size();

  // y position of a stencil point, measured from the image when the offset crossed a y face.
  auto y_arm = [Ly](const Stencil_point& pt) { return pt.r_mesh[1] + pt.s * Ly; };

  Stencil_walk walk(Stencil_metric::oblique);
  spread.clear();
  spread.reserve(static_cast<std::size_t>(NP_domain) * static_cast<std::size_t>(std::max(Particle_Number, 0)));
  double F_total = 0.0, W_total = 0.0;
  for (int n = 0; n < Particle_Number; n++) {
    Particle& q = p[n];
    double F[3] = {0.0, 0.0, 0.0};
    double T[3] = {0.0, 0.0, 0.0};
    double W = 0.0;
    const std::size_t first = spread.size();
    walk.particle(q.x, [&](const Stencil_point& pt) {
      const double w = Phi(pt.dist, RADIUS);
      spread.push_back({pt.idx, w, y_arm(pt)});
      double u_rot[3];
      Angular2v(q.omega, pt.r_rel, u_rot);
      double dv[3];
      dv[0] = (q.v[0] + u_rot[0] - shear_image * pt.s - u_fluid[0][pt.idx]) * w;
      dv[1] = (q.v[1] + u_rot[1] - u_fluid[1][pt.idx]) * w;
      dv[2] = (q.v[2] + u_rot[2] - u_fluid[2][pt.idx]) * w;
      for (int d = 0; d < 3; d++) F[d] += dv[d];
      const double* r = pt.r_rel;
      T[0] += r[1] * dv[2] - r[2] * dv[1];
      T[1] += r[2] * dv[0] - r[0] * dv[2];
      T[2] += r[0] * dv[1] - r[1] * dv[0];
      Hydro_force[pt.idx] += y_arm(pt) * dv[0];
      W += w;
    });
    for (int d = 0; d < 3; d++) q.f_hydro[d] = q.hydro_factor * c * F[d];
    if (ROTATION) {
      for (int d = 0; d < 3; d++) q.torque_hydro[d] = q.hydro_factor * c * T[d];
    }
    // Spread the x impulse of the particle's last fr over its profile. A profile that covers no grid
    // point has nothing to spread it over.
    if (W > 0.0) {
      for (std::size_t m = first; m < spread.size(); m++) {
        const Spread_point& pt = spread[m];
        Hydro_force[pt.idx] -= q.fr_impulse[0] * pt.w * pt.y_arm / W;
      }
    }
    F_total += F[0];
    W_total += W;
  }
  // Remove the mean.
  if (W_total > 0.0) {
    for (const Spread_point& pt : spread) Hydro_force[pt.idx] -= pt.w * F_total * pt.y_arm / W_total;
  }
}

double Sum_hydro_force() {
  const int nz = NZ;
  const std::size_t rows = static_cast<std::size_t>(NX) * static_cast<std::size_t>(NY);
  // The rows to read: those holding a cell the last force wrote, or every row when it is not known
  // which cells those were.
  const bool known = spread_indexes_hydro_force();
  static std::vector<std::uint64_t> marked;
  if (known) {
    marked.assign((rows + 63) / 64, 0);
    for (const Spread_point& pt : spread) {
      const std::size_t row = pt.idx / static_cast<std::size_t>(NZ_);
      marked[row / 64] |= std::uint64_t{1} << (row % 64);
    }
  }
  double sum = 0.0;
  for (std::size_t row = 0; row < rows; ++row) {
    if (known && (marked[row / 64] >> (row % 64) & 1) == 0) continue;
    const double* __restrict cells = Hydro_force + row * static_cast<std::size_t>(NZ_);
    std::uint64_t bits = 0;
    for (int k = 0; k < nz; ++k) bits |= std::bit_cast<std::uint64_t>(cells[k]) << 1;
    if (bits == 0) continue;
    for (int k = 0; k < nz; ++k) sum += cells[k];
  }
  return sum;
}
