// Time step on the oblique grid of the Lees-Edwards shear. Row j of the grid is displaced in x by
// g*d cells, d = j - NY/2, g = degree_oblique; the fluid velocity is the deviation from the mean
// shear flow. Each step advances g by Shear_rate*dt and, whenever g leaves [0, 1), re-indexes every
// row by a whole number of strains (exact, since a strain of 1 shifts row d by d cells), for
// negative as for positive strain, keeping the Cartesian velocity continuous. The
// particles see the velocity interpolated onto the rectangular grid with the mean flow d*rate
// added; their body force is interpolated back onto the oblique grid.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/grid.h"
#include "engine/spectral.h"
#include "engine/vorticity.h"
#include "engine/fluid_solver.h"
#include "engine/forces.h"
#include "engine/integrators.h"
#include "engine/noise.h"
#include "engine/fluid_operators.h"
#include "engine/parameters.h"
#include "engine/profiles.h"
#include "engine/time_step.h"

namespace {

// Copies the real-space cells of the three components of `from` into `to`.
void copy_real(double** to, double** from) {
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < NX; ++i) {
      for (int j = 0; j < NY; ++j) {
        const std::size_t row = grid_index(i, j, 0);
        std::copy_n(from[c] + row, NZ, to[c] + row);
      }
    }
  }
}

// Takes whole strains out of degree_oblique so that it lies in [0, 1); returns the number taken
// (negative when the strain had fallen below 0).
int take_whole_strains() {
  int whole = 0;
  while (degree_oblique >= 1.0) {
    degree_oblique -= 1.0;
    ++whole;
  }
  while (degree_oblique < 0.0) {
    degree_oblique += 1.0;
    --whole;
    if (degree_oblique >= 1.0) {  // a strain within rounding of 0
      degree_oblique = 0.0;
      ++whole;
    }
  }
  return whole;
}

// The grid of strain g - n is the grid of strain g with row d shifted by n*d cells:
// to(i + n*d, j) = from(i, j). The Cartesian velocity (w_x + g*w_y, w_y, w_z) is kept, so the
// component along x takes up the strain removed: w_x' = w_x + n*w_y.
void remap_rows(double** to, double** from, int n) {
  for (int i = 0; i < NX; ++i) {
    for (int j = 0; j < NY; ++j) {
      const std::size_t at = grid_index(i, j, 0);
      const std::size_t shifted = grid_index(Positive_mod(i + n * (j - NY / 2), NX), j, 0);
      for (int k = 0; k < NZ; ++k) {
        to[0][shifted + k] = from[0][at + k] + n * from[1][at + k];
        to[1][shifted + k] = from[1][at + k];
        to[2][shifted + k] = from[2][at + k];
      }
    }
  }
}

// Oblique velocity w (contravariant components) to the Cartesian velocity on the rectangular grid,
// mean shear flow included. Rectangular column t of row d lies between the oblique points i and
// i + s (s = sign d), at weight b from point i.
void oblique_to_cartesian(double** cart, double** w, double g, double rate) {
  for (int i = 0; i < NX; ++i) {
    for (int j = 0; j < NY; ++j) {
      const int d = j - NY / 2;
      const int s = (d > 0) - (d < 0);
      const int m = (s == 0) ? 0 : s * (static_cast<int>(s * d * g) + 1);
      const double b = (m - d * g) * s;
      const double a = 1.0 - b;
      const std::size_t at = grid_index(i, j, 0);
      const std::size_t next = grid_index(Positive_mod(i + s, NX), j, 0);
      const std::size_t target = grid_index(Positive_mod(i + m, NX), j, 0);
      const double mean_flow = d * rate;
      const double* __restrict wx = w[0] + at;
      const double* __restrict wy = w[1] + at;
      const double* __restrict wz = w[2] + at;
      const double* __restrict nx = w[0] + next;
      const double* __restrict ny = w[1] + next;
      const double* __restrict nz = w[2] + next;
      double* __restrict cx = cart[0] + target;
      double* __restrict cy = cart[1] + target;
      double* __restrict cz = cart[2] + target;
      for (int k = 0; k < NZ; ++k) {
        const double vy = a * wy[k] + b * ny[k];
        cx[k] = mean_flow + (a * wx[k] + b * nx[k]) + g * vy;
        cy[k] = vy;
        cz[k] = a * wz[k] + b * nz[k];
      }
    }
  }
}

// Body force towards the particle motion on the rectangular grid, F = up - phi*ucp, carried over to
// contravariant components on the oblique grid into f and added to the oblique velocity u. Oblique
// point i of row d lies between the rectangular columns i + e and i + e + s, at weight b from the
// first.
void add_body_force_oblique(double** f, double** vel, double g) {
  for (int i = 0; i < NX; ++i) {
    for (int j = 0; j < NY; ++j) {
      const int d = j - NY / 2;
      const int s = (d > 0) - (d < 0);
      const int e = s * static_cast<int>(s * d * g);
      const double b = (d * g - e) * s;
      const double a = 1.0 - b;
      const int p = Positive_mod(i + e, NX);
      const std::size_t first = grid_index(p, j, 0);
      const std::size_t second = grid_index(Positive_mod(p + s, NX), j, 0);
      const std::size_t at = grid_index(i, j, 0);
      const double* __restrict phi1 = phi + first;
      const double* __restrict phi2 = phi + second;
      const double* __restrict upx1 = up[0] + first;
      const double* __restrict upy1 = up[1] + first;
      const double* __restrict upz1 = up[2] + first;
      const double* __restrict upx2 = up[0] + second;
      const double* __restrict upy2 = up[1] + second;
      const double* __restrict upz2 = up[2] + second;
      const double* __restrict cx1 = ucp[0] + first;
      const double* __restrict cy1 = ucp[1] + first;
      const double* __restrict cz1 = ucp[2] + first;
      const double* __restrict cx2 = ucp[0] + second;
      const double* __restrict cy2 = ucp[1] + second;
      const double* __restrict cz2 = ucp[2] + second;
      double* __restrict fx = f[0] + at;
      double* __restrict fy = f[1] + at;
      double* __restrict fz = f[2] + at;
      double* __restrict vx = vel[0] + at;
      double* __restrict vy = vel[1] + at;
      double* __restrict vz = vel[2] + at;
      for (int k = 0; k < NZ; ++k) {
        const double Fx = a * (upx1[k] - phi1[k] * cx1[k]) + b * (upx2[k] - phi2[k] * cx2[k]);
        const double Fy = a * (upy1[k] - phi1[k] * cy1[k]) + b * (upy2[k] - phi2[k] * cy2[k]);
        const double Fz = a * (upz1[k] - phi1[k] * cz1[k]) + b * (upz2[k] - phi2[k] * cz2[k]);
        fx[k] = Fx - g * Fy;
        fy[k] = Fy;
        fz[k] = Fz;
        vx[k] += Fx - g * Fy;
        vy[k] += Fy;
        vz[k] += Fz;
      }
    }
  }
}

// Mean of the finite-difference d(u_x)/dy over all row pairs but the one across the y boundary.
double realised_shear_rate(const double* cart_x) {
  const double c = Ivolume * DX * DX * DX;
  double sum = 0.0;
  for (int i = 0; i < NX; ++i) {
    for (int j = 0; j + 1 < NY; ++j) {
      const double* lower = cart_x + grid_index(i, j, 0);
      const double* upper = cart_x + grid_index(i, j + 1, 0);
      for (int k = 0; k < NZ; ++k) sum += (upper[k] - lower[k]) / DX;
    }
  }
  return sum * NY * c / (NY - 1);
}

}  // namespace

void Update_K2_OBL() {
  const double g = degree_oblique;
  const std::size_t n = field_size();
  for (std::size_t m = 0; m < n; m += 2) {  // both entries of a complex pair share one wave vector
    const double kx = KX_int[m] * WAVE_X;
    const double ky = KY_int[m] * WAVE_Y - g * WAVE_X * KX_int[m];
    const double kz = KZ_int[m] * WAVE_Z;
    const double k2 = kx * kx + ky * ky + kz * kz;
    const double ik2 = k2 > 0.0 ? 1.0 / k2 : 0.0;
    K2[m] = K2[m + 1] = k2;
    IK2[m] = IK2[m + 1] = ik2;
  }
}

void Time_evolution_hydro_OBL(double** zeta, double* uk_dc, double** f, Particle* particles, CTime& jikan) {
  Index_range blocks[4];
  Two_third_rule_blocks(blocks);
  NS_solver_slavedEuler_Shear_OBL(zeta, jikan, uk_dc, blocks, 4, particles, Shear_force);
  Fix_mean_flow(uk_dc);

  // Oblique velocity in real space (no 2/3 rule in this step beyond the solver's).
  Zeta_k2u_k_OBL(zeta, uk_dc, u);
  for (int c = 0; c < 3; ++c) A_k2a(u[c]);

  Shear_rate_eff = Shear_rate;
  degree_oblique += Shear_rate_eff * jikan.dt_fluid;
  const int whole = take_whole_strains();
  if (whole != 0) {
    remap_rows(work_v3, u, whole);
    copy_real(u, work_v3);
  }
  const double g = degree_oblique;

  // The velocity the particles see, on the rectangular grid; then the wave numbers of the new strain.
  oblique_to_cartesian(ucp, u, g, Shear_rate_eff);
  Update_K2_OBL();
  Shear_rate_eff = realised_shear_rate(ucp[0]);

  const bool first_step = (jikan.ts == 0);
  if (first_step) {
    MD_solver_position_Euler_OBL(particles, jikan);
  } else {
    MD_solver_position_AB2_OBL(particles, jikan);
  }
  // phi and up are cleared where the profiles are rebuilt below; nothing reads them before.
  Calc_f_hydro_correct_precision_OBL(particles, ucp, jikan);
  if (first_step) {
    MD_solver_velocity_Euler_OBL(particles, jikan);
  } else {
    MD_solver_velocity_AB2_hydro_OBL(particles, jikan);
  }
  if (kBT > 0.0) Add_random_force_thermostat(particles, jikan);

  // Body force on the rectangular grid, carried over to the oblique grid, added to its velocity.
  Reset_phi_u(phi, up);
  Make_phi_u_particle_OBL(phi, up, particles);
  add_body_force_oblique(f, u, g);

  for (int c = 0; c < 3; ++c) A2a_k(u[c]);
  Solenoidal_uk_OBL(u);
  // Lower the components: W = (u_x + g*u_y, g*u_x + (1+g^2)*u_y, u_z), the form the state is kept in.
  const std::size_t n = field_size();
  for (std::size_t m = 0; m < n; ++m) {
    const double ux = u[0][m], uy = u[1][m];
    u[0][m] = ux + g * uy;
    u[1][m] = g * ux + (1.0 + g * g) * uy;
  }
  U_k2zeta_k_OBL(u, zeta, uk_dc);
}
