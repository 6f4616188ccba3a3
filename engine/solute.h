// Solute transport terms of the ion species: allocation of the solute fields, the amount of a
// species in the fluid, the rescaling that restores every species' amount, and the diffusive,
// migration and advective fluxes with the no-flux projection at the particle surfaces.
// Fluxes carry the sign of minus the physical flux, so a species' right-hand side is their divergence.
#pragma once

#include "engine/particle.h"

// Allocates Valency_e, Total_solute, Surface_normal, Concentration and Concentration_rhs0.
void Mem_alloc_solute();

// Amount of a species in the fluid: DX3 * sum over real cells of (1 - phi) c.
double Count_single_solute(double* c, double* phi);

// Scales every species so that its amount in the fluid is total[s] again; factor[s] receives the
// factor. On return phi_p holds the particles' profile and work the real-space concentration of the
// last species before scaling. A species with no amount left in the fluid is left unchanged (factor 1).
void Rescale_solute(double* factor, double* total, double** conc_k, Particle* p, double* phi_p, double* work);

// flux[d] = kBT * onsager * dc/dx_d in real space; work = kBT * onsager * c_k (k-space).
void Diffusion_flux_single(double** flux, double* c_k, double& onsager, double* work);

// flux[d] += c * a * b * F[d] over the real cells (the migration flux when F = grad psi - E).
// F, c and flux are distinct arrays.
void Solute_solver_rhs_nonlinear_x_single(double** F, double* c, double** flux, double& a, double& b);

// flux[d] -= u[d] * c over the real cells; flux, u and c are distinct arrays.
void Add_advection_flux(double** flux, double** u, double* c);

// Removes the component of flux along n in every domain cell of every particle.
void Solute_impermeability(Particle* p, double** flux, double** n);
