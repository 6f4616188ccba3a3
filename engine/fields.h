// Grid fields of the engine on the padded grid: NX*NY*NZ_ doubles each, x slowest, z fastest,
// value of (i, j, k) at (i*NY + j)*NZ_ + k. Real space uses k < NZ; in k-space the pair
// (2*kz, 2*kz+1) holds the real and imaginary part of z mode kz. Vector fields are arrays of three
// such blocks, two-component fields arrays of two.
#pragma once

#include "engine/grid.h"

// One zero-filled field of field_size() doubles.
double* alloc_field();
// A heap array of `components` zero-filled fields.
double** alloc_fields(int components);

extern double** u;           // velocity
extern double** up;          // particle velocity field phi*u_p
extern double* phi;          // particle profile
extern double** f_particle;  // body force towards the particle velocity
extern double** ucp;         // saved copy of the velocity
extern double** work_v3;     // scratch vector field
extern double* work_v1;      // scratch scalar field
extern double* rhop;         // scratch of the shear-stress summary
extern double* Hydro_force;  // scratch of the oblique hydrodynamic force and the summary
extern double* Pressure;     // pressure for the AVS output
extern double** f_ns0;       // nonlinear term of the fluid solvers
extern double** f_ns4;       // nonlinear term of the solute solver
extern double** Shear_force; // mean-shear force of the steady/oscillatory shear forcing

// to = from over a whole field, slab by slab: for a copy read right after, since the C library
// writes a copy of a whole field past the caches (streaming stores), to be fetched again from memory.
void Copy_field(const double* from, double* to);

// Allocates the vector field f_particle.
void Mem_alloc_f_particle();
