// One coupled time step of fluid and particles by the smoothed-profile method, on the rectangular
// grid (equation types 0, 1 and 3) and on the oblique grid of the Lees-Edwards shear (type 2).
#pragma once

#include "engine/particle.h"
#include "engine/profiles.h"

// One full step on the rectangular grid. On entry zeta and uk_dc hold the fluid state at the start
// of the step (k-space), on return the state at its end; f (the driver passes f_particle) is left
// holding the projected body force in real space. jikan is only read.
void Time_evolution_hydro(double** zeta, double* uk_dc, double** f, Particle* particles, CTime& jikan);

// One full step on the oblique grid; same contract. Also advances and remaps the grid strain
// degree_oblique, rewrites K2/IK2 for the new strain, and leaves the realised shear rate in
// Shear_rate_eff. ucp receives the Cartesian velocity the particles saw where the step reads it: at
// the cells the particles' stencils reach (Oblique_stencil_cover) and on the first and the last row
// (the realised rate); phi and up hold the profiles at those cells. Elsewhere none of them is
// written. The body force goes straight into the velocity: f is not written.
void Time_evolution_hydro_OBL(double** zeta, double* uk_dc, double** f, Particle* particles, CTime& jikan);

// Adds to the real-space oblique velocity vel the body force F = up - phi*ucp of the rectangular
// grid, interpolated onto the oblique grid of strain g in contravariant components (F_x - g*F_y,
// F_y, F_z), where the cover (built for the particles' present positions) reaches: phi and up
// must hold the profiles there, and are not read elsewhere. With stage, and where the fields allow, the slab stages of vel's forward
// transform follow slab by slab, and true is returned.
bool Add_body_force_OBL(double** vel, double g, const Oblique_stencil_cover& cover, bool stage);

// The fluid solver of the equation type, over the four blocks of modes kept by the 2/3 rule.
void Time_evolution_noparticle(double** zeta, double* uk_dc, double** f, Particle* particles, CTime& jikan);

// The correction of the real-space velocity u towards the particle motion: f = P[up - phi*u] (P the
// solenoidal projection with the 2/3 rule, f left in real space), u <- u + f, then u is transformed
// to k-space. With u_x_copy, the corrected real-space x velocity is also copied there. Slab by slab
// between the transform stages where the fields allow; the same values as field at a time.
void Correct_velocity_to_particles(double** f, double* u_x_copy);
// Correct_velocity_to_particles, then U_k2zeta_k_cut(u, zeta, uk_dc) (U_k2zeta_k with zeta cut by the
// 2/3 rule). For a u band-limited by the rule, as in a step, the cut modes would only hold rounding
// residue. zeta must be cut already, as the fluid part of a step leaves it: its cut entries are not
// looked at. u is left in k-space right only where the rule keeps modes.
void Correct_velocity_to_particles_cut_zeta(double** f, double* u_x_copy, double** zeta, double* uk_dc);

// Sets every entry of phi and of the three up fields to 0.
void Reset_phi_u(double* phi, double** up);

// Fluid at rest: zeta and uk_dc all zero, through the conversion every step uses.
void Init_zeta_k(double** zeta, double* uk_dc);

// The four blocks of storage indices that survive the 2/3 rule, in the order the solvers visit them.
void Two_third_rule_blocks(Index_range blocks[4]);

// Zeroes uk_dc in every direction whose mean flow the run holds fixed.
void Fix_mean_flow(double* uk_dc);

// Oblique grid, k-space: Solenoidal_uk_OBL(vel), then the lowering of vel to
// W = (u_x + g*u_y, g*u_x + (1+g^2)*u_y, u_z) with g = degree_oblique (left in vel), then
// U_k2zeta_k_OBL(vel, zeta, uk_dc), in one pass (the same values).
void Solenoidal_lowered_zeta_k_OBL(double** vel, double** zeta, double* uk_dc);

// Oblique grid: K2 = Kx^2 + (Ky - g*Kx)^2 + Kz^2 and IK2 = 1/K2 (0 at K = 0) for the strain
// g = degree_oblique, at every storage position.
void Update_K2_OBL();

// Oblique grid: for vel whose forward transforms have run their slab stages, the x stages
// (Fft_forward_x_stage on vel[0..2]), Update_K2_OBL() and Solenoidal_lowered_zeta_k_OBL(vel, zeta,
// uk_dc), plane by plane while each plane is in cache.
void Forward_x_stage_K2_solenoidal_lowered_zeta_k_OBL(double** vel, double** zeta, double* uk_dc);
