// The run driver: from parameters already read to the end of the run. It orders the start-up
// (step function, random seed, transforms, fields, particles, fluid at rest, initial projection,
// ions, parameter summary) and the time loop with its snapshots, summaries, restart and resume.
#pragma once

#include "engine/avs_parameters.h"
#include "engine/particle.h"

class ZELManager;

// The routines of the input/output layer that the driver calls at fixed places of the run. A null
// member is a routine that this build does not have: the driver then makes no such call, and it
// refuses to start a run whose switches need a missing routine (AVS or ZEL output, resuming).
struct Run_io {
  void (*Set_avs_parameters)(AVS_parameters& avs) = nullptr;
  void (*Init_avs)(AVS_parameters avs) = nullptr;
  void (*Init_avs_p)(AVS_parameters avs) = nullptr;
  void (*Output_avs)(AVS_parameters& avs, double** zeta, double* uk_dc, Particle* particles, CTime jikan) = nullptr;
  void (*Output_avs_charge)(AVS_parameters& avs, double** zeta, double* uk_dc, double** concentration,
                            Particle* particles, CTime jikan) = nullptr;
  void (*Output_avs_p)(AVS_parameters& avs, Particle* particles, CTime jikan) = nullptr;
  void (*Output_zel)(ZELManager* out, AVS_parameters& avs, double** zeta, double* uk_dc, Particle* particles,
                     CTime jikan) = nullptr;
  void (*Save_Restart_zel)(double** zeta, double* uk_dc, Particle* particles, CTime jikan,
                           double** concentration) = nullptr;
  void (*Force_restore_parameters)(double** zeta, double* uk_dc, Particle* particles, CTime& jikan,
                                   double** concentration) = nullptr;
  // The restore pass's restore: as Force_restore_parameters, the last of the run, after which what
  // the restores shared goes. When null the pass calls Force_restore_parameters.
  void (*Restore_saved_state_again)(double** zeta, double* uk_dc, Particle* particles, CTime& jikan,
                                    double** concentration) = nullptr;
  // Saves a data file to disk.
  void (*Write_data_file)(ZELManager* file) = nullptr;
  // Closes a data file without saving and frees its manager.
  void (*Delete_data_file)(ZELManager* file) = nullptr;
  // Checks the particles as placed (or restored) before any file is made; ends the run when the
  // steps could not follow them.
  void (*Check_placed_particles)(Particle* particles) = nullptr;
  // Opens the output and restart files once the start-up has passed, before the first step.
  void (*Open_run_files)() = nullptr;
  // Puts the files of a run that diverged as it leaves them: a resumed run's output as it was
  // before the run; a new run's output keeps the records written so far.
  void (*Restore_on_divergence)() = nullptr;
};

// Runs the simulation whose parameters the input reader has set, calling `io` for the data files.
// Returns 0 at the end of the run; a configuration that `io` cannot serve ends the process with a
// message and status 1 before anything is allocated.
int Run_simulation(const Run_io& io);

// Start-up phases of the run, in the driver's order; tests call them to prepare single steps.
// Allocates the fields that a run of the current switches uses (zero-filled; work_v1, and the fields
// of other kinds of run, stay null) and returns the fluid state.
double** Mem_alloc_run_fields();
// Projects the placed particles onto the fluid: u <- u + P[up - phi*u], and no mean flow.
void Project_particles_on_fluid(double** zeta, double* uk_dc, Particle* particles);

// Shear rate of a type-1 run measured from the fluid state: the mean of d(u_x)/dy over the
// middle half of the box in y (between the rows the steady forcing holds), stored in
// Shear_rate_eff. Uses u as scratch.
void Calc_instantaneous_shear_rate(double** zeta, double* uk_dc);
