// Initial ion distributions of an electrolyte run: checks of the ion model, derived quantities,
// uniform or Poisson-Boltzmann concentrations of counterions or of a salt, the relaxation under the
// ion steps, and the amount of every species that the rescaling keeps for the rest of the run.
#pragma once

#include "engine/particle.h"

// Fills conc_k (Concentration) with the initial concentrations in k-space and sets Total_solute.
// Progress lines go to the standard error stream; an invalid ion model ends the run (status 1).
void Init_rho_ion(double** conc_k, Particle* p, CTime& jikan);

// Uniform counterions in the fluid (N_spec = 1).
void Set_uniform_ion_charge_density_nosalt(double* c0, double* total, Particle* p);
// Uniform salt ions plus the particles' counterions (N_spec = 2).
void Set_uniform_ion_charge_density_salt(double** conc, double* total, Particle* p);
// Counterions relaxed from the k-space field conc[0] to their Poisson-Boltzmann distribution.
void Set_Poisson_Boltzmann_ion_charge_density_nosalt(double** conc, double* total, Particle* p);
// Salt ions in their Poisson-Boltzmann distribution (symmetric valences only).
void Set_Poisson_Boltzmann_ion_charge_density_salt(double** conc, double* total, Particle* p);
