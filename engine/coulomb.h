// Electrostatics of an electrolyte run built on the charge density: the applied field E(t), the
// Coulomb body force on the fluid and the free energy of the ions and charged particles.
#pragma once

#include "engine/particle.h"

// Applied field at time t: E_ext (constant), E_ext sin(Angular_Frequency t) (AC = 1), or zero when
// no field is applied.
void External_field_at(double t, double E[3]);

// force[d] = rho_e (E(t) - grad psi)_d in real space; rho_e receives the real-space charge density,
// psi the k-space potential (not truncated by the 2/3 rule). conc_k is unchanged.
void Make_Coulomb_force_x_on_fluid(double** force, Particle* p, double** conc_k, double* rho_e, double* psi,
                                   const CTime& jikan);

// Make_Coulomb_force_x_on_fluid, then vel += scale * force over the real cells and vel (real space
// in and out) is cut by the 2/3 rule and made solenoidal, x-slab by x-slab between the transform
// stages where the fields allow (the same values as field at a time). psi is scratch.
void Add_Coulomb_force_to_velocity(double** vel, double** force, Particle* p, double** conc_k, double* rho_e,
                                   double* psi, const CTime& jikan, double scale);

// F[0] total, F[1] entropic part kBT int c (ln c - 1) over the fluid, F[2] electrostatic part
// int rho_e (psi/2 - E.r). phi_p receives the profile, rho_e the charge density, work psi/2 - E.r.
void Calc_free_energy_PB(double** conc_k, Particle* p, double* F, double* phi_p, double* rho_e, double* work,
                         const CTime& jikan);
