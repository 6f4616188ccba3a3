// Particle integrators: minimum-image distances, position updates (Euler on the first step, then
// second-order Adams-Bashforth, with the Lees-Edwards wrap on the oblique grid), velocity updates from
// all forces and torques, and the bond forces that hold bead chains together.
#pragma once

#include "engine/particle.h"

// r12 = x2 - x1 reduced to the nearest periodic image; r = |r12|.
void Distance0(const double* x1, const double* x2, double& r, double* r12);
// The same with the Lees-Edwards image across the y faces of the sheared box.
void Distance0_OBL(const double* x1, const double* x2, double& r, double* r12);

void MD_solver_position_Euler(Particle* p, const CTime& jikan);
void MD_solver_position_AB2(Particle* p, const CTime& jikan);
void MD_solver_position_Euler_OBL(Particle* p, const CTime& jikan);
void MD_solver_position_AB2_OBL(Particle* p, const CTime& jikan);

void MD_solver_velocity_Euler(Particle* p, const CTime& jikan);
void MD_solver_velocity_Euler_hydro(Particle* p, const CTime& jikan);
void MD_solver_velocity_AB2_hydro(Particle* p, const CTime& jikan);
void MD_solver_velocity_Euler_OBL(Particle* p, const CTime& jikan);
void MD_solver_velocity_AB2_hydro_OBL(Particle* p, const CTime& jikan);

// Nearest integer of q with halves rounded away from zero.
inline int Nint_half_away(double q) { return q >= 0 ? static_cast<int>(q + 0.5) : static_cast<int>(q - 0.5); }

// Adds the non-hydrodynamic forces of a step (Lennard-Jones, gravity, chain bonds) to fr, as the
// velocity updates gather them; returns the oblique grid's shear stress of them.
double Gather_particle_forces(Particle* p, bool oblique);

// Adds the finitely extensible bond forces of every bead chain to fr. On the oblique grid
// (oblique = true) distances take the Lees-Edwards image and every bond adds its shear stress,
// -K*J*r_x*r_y, to shear_stress; on the rectangular grid shear_stress is left alone.
void Add_f_chain_bonds(Particle* p, bool oblique, double& shear_stress);

// Refers to dev_shear_stress: the oblique velocity integrators write the step's Lennard-Jones and
// bond shear stress through it.
extern double* dev_shear_stress_lj;
