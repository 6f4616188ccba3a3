// Run driver: start-up in a fixed order, then for ts = first..MSTEP a snapshot every GTS steps, one
// time step, the shear bookkeeping and summary line, the restart state after the last step and, on
// the first pass of a resumed run, the restore of the saved state; finally the data files are saved.
#include "engine/run_driver.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "engine/alloc.h"
#include "engine/check.h"
#include "engine/charge.h"
#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/grid.h"
#include "engine/derivatives.h"
#include "engine/vorticity.h"
#include "engine/fluid_solver.h"
#include "engine/forces.h"
#include "engine/ion_init.h"
#include "engine/mt19937.h"
#include "engine/fluid_operators.h"
#include "engine/parameter_summary.h"
#include "engine/parameters.h"
#include "engine/placement.h"
#include "engine/profiles.h"
#include "engine/run_summary.h"
#include "engine/time_step.h"

namespace {

[[noreturn]] void refuse(const char* what) {
  std::fprintf(stderr, "%s is not available in this build.\n", what);
  std::exit(1);
}

// A run may only start when every routine its switches call is there.
void check_io(const Run_io& io) {
  if (SW_AVS == 1) {
    const bool fluid = (SW_EQ == 3) ? io.Output_avs_charge != nullptr : io.Output_avs != nullptr;
    const bool particles = Particle_Number == 0 || (io.Init_avs_p && io.Output_avs_p);
    if (!io.Set_avs_parameters || !io.Init_avs || !fluid || !particles) refuse("AVS output");
  }
  if (SW_ZEL == 1 && (!io.Output_zel || !io.Save_Restart_zel || !io.Write_data_file || !io.Delete_data_file)) {
    refuse("ZEL output");
  }
  if (RESUMED && (!io.Force_restore_parameters || !io.Delete_data_file)) refuse("Resuming a run");
}

void choose_step_function() {
  if (SW_EQ == 2) {
    std::printf("#Evolution type Shear_Navier_Stokes_Lees_Edwards\n");
    Time_evolution = Time_evolution_hydro_OBL;
  } else {
    std::printf("#Evolution type Shear_Navier_Stokes\n");
    Time_evolution = Time_evolution_hydro;
  }
  std::fflush(stdout);
}

// The fluid state of the run. Like every field it lives until the process ends.
double** run_zeta = nullptr;

}  // namespace

double** Mem_alloc_run_fields() {
  // The copy of the velocity serves the oblique step and oscillatory shear (its forcing and its
  // inertia stress, which keeps the momentum density of the step before); the hydrodynamic force
  // field only the oblique step and its summary. The work fields serve the oblique step and its
  // velocity output alone: no other run touches them, so no other run makes their pages.
  const bool oscillatory = SW_EQ == 1 && Shear_AC == 1;
  if (SW_EQ >= 0 && SW_EQ <= 3) Mem_alloc_NS_solver_of_run();
  if (SW_EQ == 3) Mem_alloc_charge();
  if (SW_EQ == 2 || oscillatory) ucp = alloc_fields(3);
  Mem_alloc_f_particle();
  run_zeta = alloc_fields(2);
  u = alloc_fields(3);
  up = alloc_fields(3);
  if (SW_EQ == 2) work_v3 = alloc_fields(3);
  phi = alloc_field();
  if (oscillatory) rhop = alloc_field();
  if (SW_EQ == 2) Hydro_force = alloc_field();
  Forget_hydro_force_cells();
  return run_zeta;
}

// Projects the placed particles onto the fluid at rest: u <- u + P[up - phi*u], then no mean flow.
void Project_particles_on_fluid(double** zeta, double* uk_dc, Particle* particles) {
  Reset_phi_u(phi, up);
  Make_phi_u_particle(phi, up, particles);
  Zeta_k2u_k(zeta, uk_dc, u);
  for (int c = 0; c < 3; ++c) A_k2a(u[c]);
  const std::size_t n = field_size();
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < NX; ++i) {
      for (int j = 0; j < NY; ++j) {
        const std::size_t row = grid_index(i, j, 0);
        for (int k = 0; k < NZ; ++k) f_particle[c][row + k] = up[c][row + k] - phi[row + k] * u[c][row + k];
      }
    }
  }
  for (int c = 0; c < 3; ++c) {
    A2a_k(f_particle[c]);
    Truncate_two_third_rule(f_particle[c]);
  }
  Solenoidal_uk(f_particle);
  for (int c = 0; c < 3; ++c) A_k2a(f_particle[c]);
  for (int c = 0; c < 3; ++c) {
    for (std::size_t m = 0; m < n; ++m) u[c][m] += f_particle[c][m];
    A2a_k(u[c]);
  }
  U_k2zeta_k(u, zeta, uk_dc);
  uk_dc[0] = uk_dc[1] = uk_dc[2] = 0.0;
}

namespace {

void write_snapshot(const Run_io& io, double** zeta, double* uk_dc, Particle* particles, CTime& jikan) {
  if (SW_AVS == 1) {
    if (Particle_Number > 0) io.Output_avs_p(Avs_parameters, particles, jikan);
    if (SW_EQ == 3) {
      io.Output_avs_charge(Avs_parameters, zeta, uk_dc, Concentration, particles, jikan);
    } else {
      io.Output_avs(Avs_parameters, zeta, uk_dc, particles, jikan);
    }
  }
  if (SW_ZEL == 1) io.Output_zel(ufout, Avs_parameters, zeta, uk_dc, particles, jikan);
  if (SW_EQ == 3) Electrolyte_free_energy(Count_SW_data, stderr, particles, Concentration, jikan);
}

void close_data_file(const Run_io& io, ZELManager*& file) {
  io.Write_data_file(file);
  io.Delete_data_file(file);
  file = nullptr;
}

// One pass of the time loop at jikan.ts: the step, the clock and the shear bookkeeping. The first
// pass of a resumed run is the saved step, which the run that saved it computed already: the saved
// state after it is restored instead of the step being computed again.
void advance(const Run_io& io, double** zeta, double* uk_dc, Particle* particles, CTime& jikan, bool restore_pass) {
  if (!restore_pass) Time_evolution(zeta, uk_dc, f_particle, particles, jikan);
  jikan.time += jikan.dt_fluid;
  if (!restore_pass && (SW_EQ == 1 || SW_EQ == 2)) {
    if (SW_EQ == 1) Calc_instantaneous_shear_rate(zeta, uk_dc);
    Shear_strain_realized += jikan.dt_fluid * Shear_rate_eff;
    Mean_shear_stress(Count_SW_data, stderr, &dev_shear_stress, particles, jikan, Shear_rate_eff);
  }
  if (restore_pass) {
    const auto restore = io.Restore_saved_state_again ? io.Restore_saved_state_again : io.Force_restore_parameters;
    restore(zeta, uk_dc, particles, jikan, Concentration);
    // The oblique solver's wave numbers must follow the restored strain, as after every step.
    if (SW_EQ == 2) Update_K2_OBL();
  }
}

// Whether every value of a field is finite: x*0 is 0 for finite x and NaN otherwise.
bool finite_field(const double* field, std::size_t n) {
  double sum = 0.0;
  for (std::size_t m = 0; m < n; ++m) sum += field[m] * 0.0;
  return sum == 0.0;
}

// The fluid state (and an electrolyte's ions) still finite: a state that is not is neither recorded
// nor saved. (Each step checks the particles, and the k = 0 entries of the vorticity and the
// advection term, which a non-finite value anywhere in the fluid spoils.)
void check_state_finite(double** zeta, double* uk_dc) {
  const std::size_t n = field_size();
  if (!finite_field(zeta[0], n) || !finite_field(zeta[1], n) || !finite_field(uk_dc, 3)) engine_diverged();
  if (SW_EQ != 3) return;
  for (int s = 0; s < N_spec; ++s) {
    if (!finite_field(Concentration[s], n)) engine_diverged("the ion concentration is no longer finite");
  }
}

}  // namespace

void Calc_instantaneous_shear_rate(double** zeta, double* uk_dc) {
  // The mean of d(u_x)/dy over [y0, y1] is (mean u_x on row y1 - mean u_x on row y0)/(y1 - y0).
  // (A derivative sampled at the rows, where the forcing puts a kink in the profile, would read
  // about zero there and bias the mean by 2/NY.)
  const int ny0 = NY / 4, ny1 = 3 * NY / 4;
  Zeta_k2u_k(zeta, uk_dc, u);
  A_k2a(u[0]);
  double sum = 0.0;
  for (int i = 0; i < NX; ++i) {
    const double* low = u[0] + grid_index(i, ny0, 0);
    const double* high = u[0] + grid_index(i, ny1, 0);
    for (int k = 0; k < NZ; ++k) sum += high[k] - low[k];
  }
  Shear_rate_eff = sum / (static_cast<double>(NX) * NZ * (ny1 - ny0) * DX);
}

int Run_simulation(const Run_io& io) {
  check_io(io);
  choose_step_function();
  init_genrand(0);
  std::fprintf(stderr, "# MT_seed= %lu\n", 0UL);
  Init_fft();

  double** zeta = Mem_alloc_run_fields();
  double uk_dc[3] = {0.0, 0.0, 0.0};

  static CTime jikan;
  jikan = CTime{};
  jikan.dt_fluid = DT;
  jikan.hdt_fluid = DT / 2.0;
  jikan.dt_md = DT;
  jikan.hdt_md = DT / 2.0;

  if (io.Set_avs_parameters) io.Set_avs_parameters(Avs_parameters);

  // One zero-filled allocation, also for no particles; a failure ends the run naming the table.
  static_assert(std::is_trivial_v<Particle>, "a zero-filled block is a value-initialised Particle");
  const auto free_particles = [](Particle* p) { free_records(p); };
  std::unique_ptr<Particle[], decltype(free_particles)> particle_array(
      static_cast<Particle*>(alloc_records_for(static_cast<std::size_t>(Particle_Number), sizeof(Particle),
                                               "the particle table", "particles")),
      free_particles);
  Particle* particles = particle_array.get();
  if (Particle_Number > 0) {
    Init_Particle(particles);
    if (SW_PT == 1 && DISTRIBUTION != 5 && !RESUMED) Init_Chain(particles);
  }
  // A resumed run places nothing: its particles start from the saved state, which the restore after
  // the first pass then sets again whole.
  if (RESUMED) {
    io.Force_restore_parameters(zeta, uk_dc, particles, jikan, Concentration);
    if (SW_EQ == 2) Update_K2_OBL();
  }

  Init_zeta_k(zeta, uk_dc);
  Project_particles_on_fluid(zeta, uk_dc, particles);
  if (SW_EQ == 3) Init_rho_ion(Concentration, particles, jikan);
  Show_parameter(Avs_parameters, particles);
  if (SW_EQ == 1 || SW_EQ == 2) {
    Mean_shear_stress(Count_SW_labels, stderr, nullptr, particles, jikan, Shear_rate_eff);
  } else if (SW_EQ == 3) {
    Electrolyte_free_energy(Count_SW_labels, stderr, particles, Concentration, jikan);
  }

  if (io.Check_placed_particles && Particle_Number > 0) io.Check_placed_particles(particles);
  // The start-up has passed: the run goes on, and only now makes or takes over data files. A run
  // that diverges from here on leaves them as io.Restore_on_divergence puts them.
  if (io.Open_run_files) io.Open_run_files();
  engine_on_divergence(io.Restore_on_divergence);

  const int first = RESUMED ? last_ts : 0;

  bool avs_started = SW_AVS != 1;
  for (jikan.ts = first; jikan.ts <= MSTEP; ++jikan.ts) {
    engine_at_step(jikan.ts);
    // The first pass of a resumed run only prepares the state that the restore replaces: it
    // writes nothing, so the output continues exactly where the saved run stopped.
    const bool restore_pass = RESUMED && jikan.ts == first;
    // The AVS files are begun anew only once every check of the run has passed (the placement, the
    // charges, a resume's restore): a refused run leaves those of the earlier run as they were.
    if (!restore_pass && !avs_started) {
      io.Init_avs(Avs_parameters);
      if (Particle_Number > 0) io.Init_avs_p(Avs_parameters);
      avs_started = true;
    }
    if (!restore_pass && GTS > 0 && jikan.ts % GTS == 0) {
      check_state_finite(zeta, uk_dc);
      write_snapshot(io, zeta, uk_dc, particles, jikan);
    }

    advance(io, zeta, uk_dc, particles, jikan, restore_pass);
    if (restore_pass) {
      io.Delete_data_file(ufin);
      ufin = nullptr;
      std::fprintf(stderr, "############################ Parameters are restored.\n");
    }
    // After the restore, so that a run resumed at its last step saves the restored state again
    // rather than the state of the preparing pass.
    if (jikan.ts == MSTEP && io.Save_Restart_zel) {
      check_state_finite(zeta, uk_dc);
      io.Save_Restart_zel(zeta, uk_dc, particles, jikan, Concentration);
    }
  }

  if (SW_ZEL == 1) {
    close_data_file(io, ufout);
    close_data_file(io, ufres);
    // Told only once both are in place: a failed save of the restart puts the output back.
    for (const char* name : {Out_zel, Res_zel}) std::fprintf(stderr, "#%s end.\n", name ? name : "");
  }
  particle_array.reset();
  return 0;
}
