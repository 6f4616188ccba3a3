// Test and benchmark support: sets the engine parameters in code as the input reader derives them
// from an input file, and runs code in a child process with its output captured, so that a whole
// run (which allocates process-wide fields and may end the process) leaves the caller untouched.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/parameters.h"
#include "tests/engine/engine_grid.h"

// Turns a plain description of a run into the engine's global state, and collects what such a run
// prints. A caller fills a Run_setup with its species, and Apply_run_setup copies it into the
// globals, deriving masses, cutoffs and flags on the way; Prepare_run does this before it sets up
// transforms, fields and particles. The per-species globals are pointers into static vectors that
// each call refills. Run_in_child gives its body a forked copy of those globals, so changes made
// there never reach the caller, and results come back only as exit status and text, which Lines_of
// splits for parsing.
struct Run_species {
  int count = 0;
  double mass_ratio = 1.0;
  double surface_charge = 0.0;
  int beads = 1;  // chains: beads per chain (count is then beads * chains)
};

struct Run_setup {
  int n[3] = {16, 16, 16};
  double dx = 1.0;
  double rho = 1.0;
  double eta = 1.0;
  double kbt = 0.0;
  double alpha_v = 1.0, alpha_o = 1.0;
  int sw_eq = 0;
  double shear_rate = 0.0;
  int shear_ac = 0;
  double shear_frequency = 0.0;
  int fix_cell[3] = {0, 0, 0};
  int sw_pt = 0;
  std::vector<Run_species> species;
  // Both lengths are in grid cells; Apply_run_setup multiplies them by dx, so a = 2 with dx = 0.5
  // gives RADIUS 1.
  double a = 2.0, a_xi = 2.0;
  double g = 0.0;
  int g_direction = 2;
  double epsilon = 1.0;
  int lj_powers = 0;
  int lj_truncate = 1;
  int rotation = 1;
  int distribution = 0;
  double dt = 0.01;
  int gts = 1, num_snap = 1;
  int stokes = 0;
  // Electrolyte.
  int n_spec = 1;
  double valency_counterion = -1.0, onsager_counterion = 0.1;
  double valency_positive = 1.0, valency_negative = -1.0;
  double onsager_positive = 0.1, onsager_negative = 0.1;
  double dielectric = 1.0, debye_length = 4.0;
};

// Sets every parameter global from `s` and derives the dependent ones.
inline void Apply_run_setup(const Run_setup& s) {
  // Static because the globals set below point into these vectors after the function returns. A
  // later call may reallocate them, so pointers copied from the globals earlier must not be kept
  // across calls.
  static std::vector<int> particle_numbers, beads_numbers, chain_numbers;
  static std::vector<double> mass_ratios, rho_particle, mass, imass, moi, imoi, surface_charge, surface_charge_e;
  constexpr double pi = 3.14159265358979323846;

  // Comes first because the code below reads the grid's globals: DX for lengths, Ivolume for VF,
  // TRN_X and WAVE_X for Tdump.
  set_grid(s.n[0], s.n[1], s.n[2], s.dx);

  RHO = s.rho;
  IRHO = 1.0 / RHO;
  ETA = s.eta;
  NU = ETA / RHO;
  kBT = s.kbt;
  alpha_v = s.alpha_v;
  alpha_o = s.alpha_o;

  SW_PT = s.sw_pt;
  Component_Number = static_cast<int>(s.species.size());
  const std::size_t nc = s.species.size() + 1;  // never an empty table
  particle_numbers.assign(nc, 0);
  beads_numbers.assign(nc, 0);
  chain_numbers.assign(nc, 0);
  mass_ratios.assign(nc, 0.0);
  rho_particle.assign(nc, 0.0);
  mass.assign(nc, 0.0);
  imass.assign(nc, 0.0);
  moi.assign(nc, 0.0);
  imoi.assign(nc, 0.0);
  surface_charge.assign(nc, 0.0);
  surface_charge_e.assign(nc, 0.0);
  A = s.a;
  A_XI = s.a_xi;
  RADIUS = A * DX;
  SIGMA = 2.0 * RADIUS;
  XI = A_XI * DX;
  HXI = XI / 2.0;
  Particle_Number = 0;
  double volume = 0.0;
  for (std::size_t k = 0; k < s.species.size(); ++k) {
    const Run_species& sp = s.species[k];
    particle_numbers[k] = sp.count;
    beads_numbers[k] = sp.beads;
    // Integer division drops a remainder: 12 particles with 4 beads give 3 chains, and so would
    // 14. Zero beads give no chains instead of a division by zero.
    chain_numbers[k] = sp.beads > 0 ? sp.count / sp.beads : 0;
    mass_ratios[k] = sp.mass_ratio;
    rho_particle[k] = RHO * sp.mass_ratio;
    mass[k] = 4.0 / 3.0 * pi * rho_particle[k] * RADIUS * RADIUS * RADIUS;
    imass[k] = 1.0 / mass[k];
    // Solid sphere, 2/5 m r^2: radius 2 and density 1 give mass 33.51 and moment 53.62.
    moi[k] = 0.4 * mass[k] * RADIUS * RADIUS;
    imoi[k] = 1.0 / moi[k];
    surface_charge[k] = sp.surface_charge;
    Particle_Number += sp.count;
    volume += sp.count * 4.0 / 3.0 * pi * RADIUS * RADIUS * RADIUS;
  }
  Particle_Numbers = particle_numbers.data();
  Beads_Numbers = beads_numbers.data();
  Chain_Numbers = chain_numbers.data();
  MASS_RATIOS = mass_ratios.data();
  RHO_particle = rho_particle.data();
  MASS = mass.data();
  IMASS = imass.data();
  MOI = moi.data();
  IMOI = imoi.data();
  Surface_charge = surface_charge.data();
  Surface_charge_e = surface_charge_e.data();
  VF = volume * Ivolume;
  VF_LJ = VF;

  G = s.g;
  G_direction = s.g_direction;
  EPSILON = s.epsilon;
  LJ_powers = s.lj_powers;
  LJ_truncate = s.lj_truncate;
  LJ_dia = SIGMA;
  if (LJ_truncate == 1) {
    // The cutoff, in units of LJ_dia, sits at the potential's minimum: LJ_powers 0 gives 2^(1/6) =
    // 1.122, and 1 gives 2^(1/12) = 1.059.
    A_R_cutoff = std::pow(2.0, 1.0 / (6.0 * (LJ_powers + 1)));
  } else if (LJ_truncate == 0) {
    // Half the shortest box edge in diameters, at most 2.5, so the range never passes half the
    // periodic box. A 16-cell box with a = 2 gives 0.5 * 16 / 4 = 2.0.
    A_R_cutoff = std::fmin(0.5 * std::fmin(NX, std::fmin(NY, NZ)) * DX / SIGMA, 2.5);
  } else {
    A_R_cutoff = 0.0;
  }
  R_cutoff = A_R_cutoff * LJ_dia;
  ROTATION = s.rotation;
  DISTRIBUTION = s.distribution;
  N_iteration_init_distribution = 0;

  DT = s.dt;
  GTS = s.gts;
  Num_snap = s.num_snap;
  MSTEP = GTS * Num_snap;
  RESUMED = 0;
  last_ts = 0;
  SW_TIME = 1;
  // Viscous decay time 1 / (nu k^2) at the wave number k = TRN_X * WAVE_X.
  Tdump = 1.0 / (NU * (TRN_X * WAVE_X) * (TRN_X * WAVE_X));

  SW_EQ = s.sw_eq;
  FIX_CELL = 0;
  for (int d = 0; d < 3; ++d) {
    FIX_CELLxyz[d] = s.fix_cell[d];
    // These two equation types force the y entry on, whatever the setup says: sw_eq = 2 with {0,
    // 0, 0} ends as {0, 1, 0} and FIX_CELL 1.
    if (d == 1 && (SW_EQ == 1 || SW_EQ == 2)) FIX_CELLxyz[d] = 1;
    FIX_CELL |= FIX_CELLxyz[d];
  }
  STOKES = s.stokes;

  Shear_rate = s.shear_rate;
  Shear_AC = s.shear_ac;
  Shear_frequency = s.shear_frequency;
  Shear_rate_eff = Shear_rate;
  Shear_strain_realized = 0.0;
  degree_oblique = 0.0;
  dev_shear_stress = 0.0;
  Inertia_stress = 0.0;
  Srate_depend_LJ_cap = 1.7976931348623157e308;

  N_spec = s.n_spec;
  Valency_counterion = s.valency_counterion;
  Onsager_coeff_counterion = s.onsager_counterion;
  Valency_positive_ion = s.valency_positive;
  Valency_negative_ion = s.valency_negative;
  Onsager_coeff_positive_ion = s.onsager_positive;
  Onsager_coeff_negative_ion = s.onsager_negative;
  Dielectric_cst = s.dielectric;
  Debye_length = s.debye_length;
  Poisson_Boltzmann = 0;
  External_field = 0;
  AC = 0;

  SW_AVS = 0;
  SW_ZEL = 0;
}

struct Child_result {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs body() in a child process with its standard output and error captured; the child ends with
// body's result (or with the status of its own exit()).
inline Child_result Run_in_child(const std::function<int()>& body) {
  // Text still buffered at the fork would be copied into the child and flushed into its captured
  // output.
  std::fflush(stdout);
  std::fflush(stderr);
  // Files rather than pipes: the parent reads only after the child has ended, and a full pipe
  // would block the child forever.
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  Child_result result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    const int rc = body();
    // _exit skips the stdio flush, so buffered output would be lost without these calls. It also
    // skips exit handlers and static destructors inherited from the caller.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(rc);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // An abort (signal 6) reads as 134. Only the low 8 bits of an exit status survive, so a body
  // returning 256 reports 0.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto slurp = [](FILE* f) {
    std::string text;
    // The child shares the file offset and leaves it at the end of its output; reading from there
    // would yield nothing.
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
  };
  result.out = slurp(out);
  result.err = slurp(err);
  return result;
}

// The lines of a text, without their line breaks.
inline std::vector<std::string> Lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Keeps a last line that has no line break. With npos left in place, end + 1 would wrap to 0
    // and the loop would never finish.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}
