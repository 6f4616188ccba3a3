// AVS field files: the settings record built from the output directory and base name, the fluid
// field description with one coordinate file and one data file per snapshot, and the particle field
// (one point per particle) with a coordinate and a data file per snapshot.
#pragma once

#include "engine/avs_parameters.h"
#include "engine/particle.h"

// Fills every field of the record but step_path from the grid, Out_dir, Out_name and Num_snap.
// With AVS output on, a composed name that does not fit its buffer ends the run with status 1.
void Set_avs_parameters(AVS_parameters& avs);

// Fluid: the description header and the coordinate file.
void Init_avs(AVS_parameters avs);
// One snapshot of a flow run: u, phi, pressure and the viscous stress (ten columns).
void Output_avs(AVS_parameters& avs, double** zeta, double* uk_dc, Particle* particles, CTime jikan);
// One snapshot of an electrolyte run: u, phi, surface charge, charge density, potential (seven columns).
// The concentration fields are back in k-space on return.
void Output_avs_charge(AVS_parameters& avs, double** zeta, double* uk_dc, double** concentration,
                       Particle* particles, CTime jikan);
// Real-space velocity on the oblique grid -> Cartesian velocity with the mean shear profile, in place.
void U_oblique2u(double** u);

// Particles: the description header, and one snapshot (positions and radius).
void Init_avs_p(AVS_parameters avs);
void Output_avs_p(AVS_parameters& avs, Particle* particles, CTime jikan);
