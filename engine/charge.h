// Charge of an electrolyte run on the fluid grid: the particles' surface-charge shells, the total
// real-space charge density (surface charge plus mobile ions in the fluid) and the Coulomb potential
// of a charge density under periodic boundaries.
#pragma once

#include "engine/particle.h"

// Allocates Valency and Onsager_coeff (N_spec doubles each), then the solute fields.
void Mem_alloc_charge();

// Ends the run, as Make_phi_qq_particle would at the first step, when no grid cell lies inside the
// surface-charge shell of any of the placed particles p: checked before the run writes a file.
void Check_charge_shells(const Particle* p);

// Adds every particle's profile into phi and its surface-charge shell into q, then rescales q so
// that DX3 * sum |q| equals the sum of the particles' |charge|. Both fields must be zero on entry.
void Make_phi_qq_particle(double* phi, double* q, Particle* p);

// rho_e = surface charge + sum_s Valency_e[s] c_s (1 - phi_p), real space. phi_p receives the
// profile, work the real-space concentration of the last species; conc_k is unchanged.
void Conc_k2charge_field(Particle* p, double** conc_k, double* rho_e, double* phi_p, double* work);

// Conc_k2charge_field, then rho_k = the forward transform of rho_e (rho_k may be rho_e, which then
// holds the transform only). With kept, only the coefficients that the 2/3 rule keeps come out right
// (as A2a_k_kept). x-slab by x-slab between the transform stages where the fields allow.
void Conc_k2charge_field_k(Particle* p, double** conc_k, double* rho_e, double* phi_p, double* work, double* rho_k,
                           bool kept);

// In place: k-space charge density -> k-space potential, psi_k = rho_k / (Dielectric_cst k^2),
// zero at k = 0.
void Charge_field_k2Coulomb_potential_k_PBC(double* field);
