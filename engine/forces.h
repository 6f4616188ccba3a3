// Forces and torques on the particles: Lennard-Jones repulsion between pairs (all pairs, or a cell
// list on the rectangular grid), gravity less buoyancy, and the hydrodynamic force and torque that the
// fluid inside each smoothed profile exerts.
#pragma once

#include "engine/parameters.h"
#include "engine/particle.h"

// Minimum-image distance function: r12 = x2 - x1 reduced to the nearest image, r = |r12|.
using Distance_function = void (*)(const double* x1, const double* x2, double& r, double* r12);

// Force per unit distance F/r of one pair at distance r of the potential
//   4*EPSILON*((dia/r)^(2n) - (dia/r)^n),  n = 6, 12, 18 for LJ_powers 0, 1, 2:
//   F/r = (2*q^2 - q)*c/r^2,  q = (dia/r)^n,  c = 24, 48, 72 times EPSILON.
inline double Lennard_Jones_f(const double& r, const double dia) {
  const double s2 = (dia / r) * (dia / r);
  const double s6 = s2 * s2 * s2;
  double q;
  double coeff;
  switch (LJ_powers) {
    case 1:
      q = s6 * s6;
      coeff = 48.0;
      break;
    case 2:
      q = s6 * s6 * s6;
      coeff = 72.0;
      break;
    default:
      q = s6;
      coeff = 24.0;
      break;
  }
  return (2.0 * q * q - q) * (coeff * EPSILON) / (r * r);
}

// Adds the Lennard-Jones force of every pair closer than A_R_cutoff*LJ_dia to fr, visiting all pairs;
// returns the sum over interacting pairs of r_x*r_y*(F/r). cap bounds the force of one pair.
double Calc_f_Lennard_Jones_shear_cap_primitive(Particle* p, Distance_function distance, const double cap);
// The same through a cell list (rectangular grid), each pair within the cut-off found exactly once.
double Calc_f_Lennard_Jones_shear_cap_primitive_lnk(Particle* p, Distance_function distance, const double cap);

// fr[G_direction] -= (MASS_RATIO - 1)*(4/3)*pi*G*RHO*RADIUS^3 for every particle.
void Add_f_gravity(Particle* p);

// f_hydro = (RHO*DX3/dt_fluid)*sum over the profile of w*(u - u_particle); torque_hydro likewise
// with the lever arm r_rel (rotation on only). u holds three real-space velocity fields.
void Calc_f_hydro_correct_precision(Particle* p, double** u, const CTime& jikan);
// The same on the oblique grid from the Cartesian velocity; also fills Hydro_force with the
// particles' share of the shear stress. Hydro_force is written by this routine alone: the next call
// clears, and Sum_hydro_force reads, only the cells this one wrote, unless Hydro_force has since
// become another field or the grid another size (then the whole field).
void Calc_f_hydro_correct_precision_OBL(Particle* p, double** u, const CTime& jikan);
// Whoever gives Hydro_force a new field calls this: a new field may take the old one's address, so
// the address alone can not tell that the cells the last force wrote are no longer known.
void Forget_hydro_force_cells();
// The sum of Hydro_force over the real-space cells, x slowest and z fastest, rows holding only
// zeros left out (adding zeros leaves a sum as it is).
double Sum_hydro_force();
