// Fluid-and-ion steps of an electrolyte run. For each ion species s the Nernst-Planck right-hand side
//   dc/dt = div( kBT G_s grad c + G_s z_s c (grad psi - E(t)) - u c )
// (diffusion plus drift made tangential at the particle surfaces, then advection), coupled with the
// vorticity right-hand side of the fluid, and the explicit Euler steps built on it.
#pragma once

#include "engine/particle.h"

// Shifts the k = 0 entries of the field components E[0..2] so that their real-space values move
// by -E(t) (the applied field at jikan's time).
void Add_constant_field_k(double** E, const CTime& jikan);

// E = grad psi - E(t) in real space, then Rhs_NS_solute.
void Rhs_NS_Nernst_Planck(Particle* p, double** zeta, double* uk_dc, double** u, double** conc_k, double** f_ns,
                          double** conc_rhs, const Index_range* ranges, const int& n_ranges, double** work,
                          double** E, double** n, double* uk_dc_rhs, const CTime& jikan);

// conc_rhs[s] (k-space) for every species, f_ns and uk_dc_rhs for the fluid, given E in real space.
void Rhs_NS_solute(Particle* p, double** zeta, double* uk_dc, double** u, double** conc_k, double** f_ns,
                   double** conc_rhs, const Index_range* ranges, const int& n_ranges, double** work, double** E,
                   double** n, double* uk_dc_rhs);

// One explicit Euler step of zeta, uk_dc and every concentration over the given blocks.
void NSsolute_solver_Euler(double** zeta, const CTime& jikan, double* uk_dc, double** conc_k, Particle* p,
                           const Index_range* ranges, const int& n_ranges);
// NSsolute_solver_Euler, then fix_mean(uk_dc) and the global u set to the real-space velocity of the
// new state (cut by the 2/3 rule) with mean flow uk_dc. Over the kept blocks, the zeta update and the
// new velocity take one pass with the solvent's advection term (the same values up to rounding).
void NSsolute_solver_Euler_real_velocity(double** zeta, const CTime& jikan, double* uk_dc, double** conc_k,
                                         Particle* p, const Index_range* ranges, const int& n_ranges,
                                         void (*fix_mean)(double*));

// One explicit Euler step of the concentrations alone, then the amounts restored. zeta may share
// storage with up.
void Ion_diffusion_solver_Euler(double** zeta, const CTime& jikan, double* uk_dc, double** conc_k, Particle* p,
                                const Index_range* ranges, const int& n_ranges);
