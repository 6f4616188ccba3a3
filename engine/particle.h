// Per-particle record, run clock and k-space block bounds shared by every engine routine.
#pragma once

// One particle. Vectors are x, y, z. Field order is the record layout the whole engine relies on.
struct Particle {
  double hydro_factor;
  int species;
  double x[3];
  double x_previous[3];
  double v[3];
  double v_old[3];
  double f_hydro[3];
  double f_hydro1[3];
  double fr[3];
  double fr_previous[3];
  double fv[3];
  double fv_previous[3];
  double f_collison[3];
  double f_collison_previous[3];
  double omega[3];
  double omega_old[3];
  double torque_hydro[3];
  double torque_hydro1[3];
  double torquer[3];
  double torquer_previous[3];
  double torquev[3];
  double torquev_previous[3];
  double fr_impulse[3];
};

// The run clock: step number, simulated time, fluid and particle time steps with their halves.
struct CTime {
  int ts;
  double time;
  double dt_fluid;
  double hdt_fluid;
  double dt_md;
  double hdt_md;
};

// Inclusive bounds of a block of k-space storage positions: i, j and the storage index k
// (two storage entries per complex z mode).
struct Index_range {
  int istart, iend;
  int jstart, jend;
  int kstart, kend;
};
