// The parameter summary: every line in its order and format for a shear run of spheres and a chain
// run, the electrolyte block, and the stop on an unknown Lennard-Jones power selector.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/parameter_summary.h"
#include "engine/parameters.h"
#include "tests/engine/run_setup.h"

namespace {

// Captures what Show_parameter writes to stderr and compares it, whole or by search, with text
// worked out by hand. A test fills a Run_setup, hands it to Apply_run_setup, sets further engine
// globals directly where it needs them, and only then asks for the summary, because the report
// reads those globals. The globals outlive a test, so several are put back at the end, the stencil
// size by a scope guard. The unknown power selector is tried in a child process, since the engine
// exits there.
std::string summary_of(AVS_parameters avs, Particle* particles) {
  testing::internal::CaptureStderr();
  Show_parameter(avs, particles);
  return testing::internal::GetCapturedStderr();
}

// Sets the stencil size the summary reports and puts the run's own back when the test ends: the
// later tests of this program walk the stencil with it.
struct Reported_stencil_size {
  // The initialiser copies the old NP_domain before the body overwrites it. The object needs a
  // name in the test: an unnamed temporary would be destroyed, and the old size restored, before
  // the summary is written.
  explicit Reported_stencil_size(int n) : saved(NP_domain) { NP_domain = n; }
  ~Reported_stencil_size() { NP_domain = saved; }
  int saved;
};

// The braces zero the fields that get no name here. strcpy checks no length, so a longer name must
// still fit its array together with the terminator.
AVS_parameters named_avs() {
  AVS_parameters avs{};
  std::strcpy(avs.fld_name, "run.fld");
  std::strcpy(avs.cod_name, "run.cod");
  std::strcpy(avs.data_prefix, "avs/run_");
  std::strcpy(avs.particle_fld_name, "runp.fld");
  std::strcpy(avs.particle_data_prefix, "avs/runp_");
  return avs;
}

TEST(ParameterSummary, SteadyShearRunOfSpheres) {
  Run_setup s;
  s.n[0] = s.n[1] = s.n[2] = 64;
  s.sw_eq = 1;
  s.shear_rate = 0.5;
  s.species = {{2, 1.0}};
  s.a = 4.0;
  s.a_xi = 2.0;
  s.rotation = 0;
  s.gts = 10;
  s.num_snap = 3;
  Apply_run_setup(s);
  const Reported_stencil_size stencil(123);

  std::vector<Particle> particles(2);
  for (Particle& p : particles) {
    // 0.3 marks the components that a shear run must clear and 0.7 those it must keep, so clearing
    // too much fails as well as clearing too little.
    p.v[0] = p.v_old[0] = p.omega[2] = p.omega_old[2] = 0.3;
    p.v[1] = p.omega[0] = 0.7;
  }
  // The derived numbers follow from the setup. 10 steps times 3 intervals are 30 steps, and the
  // starting state is the fourth snapshot. The strain is 0.5*0.01*30 = 0.15, which times the box
  // length 64 gives 9.6. A sphere has the mass 4/3*pi*4^3 = 268.08, so the LJ time is
  // sqrt(268.08)*8 = 130.98 and 0.01/130.98 = 7.634e-05. The LJ cap is the largest double:
  // 1.798e308*0.01/268.08 = 6.706e303.
  const std::string expected =
      "#mesh = 64 * 64 * 64 (= 262144 >= 2^18)\n"
      "#DX = 1: (L_x,L_y,L_z) = 64 64 64\n"
      "#\n"
      "#(eta, rho, nu) = 1 1 1\n"
      "# kBT = 0\n"
      "# alpha_v = 1\n"
      "# alpha_o = 1\n"
      "#\n"
      "#(number of particles) = 2\n"
      "#(Radius, xi) = 4 2\n"
      "# gravitational acceleration= 0\n"
      "# total 30 steps, sample at every 10 steps (4 snapshots)\n"
      "# total strain = 9.6 (0.15 Lx)\n"
      "#\n"
      "# Hydrodynamic interaction -> on\n"
      "# w/o rotation of particle\n"
      "# with fluid advection.\n"
      "# time-dependent average pressure gradient ASSIGNED in y-direction\n"
      "# shear rate = 0.5\n"
      "# repulsive part of LJ LJ(12:6), EPSILON_LJ= 1\n"
      "#\n"
      "#dt= 0.01 (fixed by user)\n"
      "#  = 7.63441e-05 (LJ time[ (M_{min}/EPSILON)^{0.5} SIGMA])\n"
      "#(shear rate * dt) = 0.005\n"
      "#(LJcap * dt/M_{min}) = 6.70574e+303\n"
      "#sekibun_mesh= 123\n"
      "#\n"
      "#k_max * min(RADIUS,xi) = 4.31969 (must be >3.14159)\n"
      "#\n"
      "#output files\n"
      "#AVS output is suppressed.\n"
      "#ZEL output is supressed.\n";
  EXPECT_EQ(summary_of(AVS_parameters{}, particles.data()), expected);
  // A shear run starts every particle without x velocity and z spin; the rest is kept.
  for (const Particle& p : particles) {
    EXPECT_EQ(p.v[0], 0.0);
    EXPECT_EQ(p.v_old[0], 0.0);
    EXPECT_EQ(p.omega[2], 0.0);
    EXPECT_EQ(p.omega_old[2], 0.0);
    EXPECT_EQ(p.v[1], 0.7);
    EXPECT_EQ(p.omega[0], 0.7);
  }
}

TEST(ParameterSummary, ChainRunWithGravityNoiseAndOutputs) {
  Run_setup s;
  s.n[0] = s.n[1] = s.n[2] = 32;
  s.sw_eq = 0;
  s.sw_pt = 1;
  // The counts 20 and 5 give the 25 particles. The densities 2 and 3 exceed the fluid's 1 by 1 and
  // 2, so the Stokes times are 2/((2/9)*9*0.001*1) = 1000 and, for twice the excess, 500.
  s.species = {{20, 2.0, 0.0, 10}, {5, 3.0, 0.0, 5}};
  s.a = 3.0;
  s.a_xi = 2.0;
  s.kbt = 0.5;
  s.g = 0.001;
  s.g_direction = 1;
  s.lj_powers = 1;
  s.lj_truncate = 0;
  s.stokes = 1;
  s.fix_cell[0] = s.fix_cell[2] = 1;
  s.gts = 5;
  s.num_snap = 2;
  Apply_run_setup(s);
  const Reported_stencil_size stencil(57);
  SW_TIME = 0;
  Axel = 0.04;
  // The t_min line prints this value as it stands. The formula in its label would give 1/2.16^2 =
  // 0.214 for k_max = 4.31969/2, but the expected text has 0.25.
  Tdump = 0.25;
  DT_noise = 0.125;
  SW_AVS = 1;
  BINARY = 0;
  std::strcpy(Out_dir, "data");
  SW_ZEL = 1;
  char out_name[] = "out.zel";
  Out_zel = out_name;

  std::vector<Particle> particles(25);
  particles[0].v[0] = 0.3;
  // Half the box is 0.5*32/6 = 2.67 sigma, yet the line shows 2.5, so the half box does not set
  // the cut-off here. The LJ time uses the lighter beads: sqrt(2*4/3*pi*27)*6 = 90.24, and
  // 0.01/90.24 = 1.108e-04.
  const std::string expected =
      "#mesh = 32 * 32 * 32 (= 32768 >= 2^15)\n"
      "#DX = 1: (L_x,L_y,L_z) = 32 32 32\n"
      "#\n"
      "#(eta, rho, nu) = 1 1 1\n"
      "# kBT = 0.5\n"
      "# alpha_v = 1\n"
      "# alpha_o = 1\n"
      "#\n"
      "#(number of particles) = 25\n"
      "#(Radius, xi) = 3 2\n"
      "# gravitational acceleration= 0.001\tin -Y-direction\n"
      "# total 10 steps, sample at every 5 steps (3 snapshots)\n"
      "#\n"
      "# Hydrodynamic interaction -> on\n"
      "# with rotation of particle\n"
      "# fluid advection is OMITTED.\n"
      "# time-dependent average pressure gradient ASSIGNED in x- z-direction\n"
      "# attractive LJ (2.5 sigma) LJ(24:12), EPSILON_LJ= 1\n"
      "#\n"
      "#t_min=1/nu*k_max^2= 0.25\n"
      "#dt_noise= 0.125\n"
      "#interface Stokes time (XI/((2/9)*SQ(RADIUS)/ETA*G* DeltaRHO))= 1000\n"
      "#interface Stokes time (XI/((2/9)*SQ(RADIUS)/ETA*G* DeltaRHO))= 500\n"
      "#dt= 0.01 (acceleration= 0.04)\n"
      "#  = 0.000110817 (LJ time[ (M_{min}/EPSILON)^{0.5} SIGMA])\n"
      "#sekibun_mesh= 57\n"
      "#\n"
      "#k_max * min(RADIUS,xi) = 4.31969 (must be >3.14159)\n"
      "#\n"
      "#output files\n"
      "#for AVS (filetype is ascii)\n"
      "#directory:data\n"
      "# (mesh data)->\t{run.fld, run.cod, avs/run_*.dat}\n"
      "# (particle data)->\t{runp.fld, avs/runp_*.cod, avs/runp_*.dat}\n"
      "#for ZEL ->\tout.zel\n";
  EXPECT_EQ(summary_of(named_avs(), particles.data()), expected);
  EXPECT_EQ(particles[0].v[0], 0.3);  // only the shear runs stop the particles
  // Out_zel points into an array local to this test, so it must be cleared before the array goes
  // out of scope.
  SW_AVS = SW_ZEL = 0;
  Out_zel = nullptr;
}

TEST(ParameterSummary, ElectrolyteBlockReplacesTheFluidLines) {
  Run_setup s;
  s.sw_eq = 3;
  s.species = {{10, 1.0, 100.0}, {5, 1.0, 20.0}};
  s.a = 5.0;
  s.kbt = 1.0;
  s.n_spec = 2;
  s.valency_positive = 1.0;
  s.valency_negative = -1.0;
  s.onsager_positive = 0.25;
  s.onsager_negative = 0.5;
  s.dielectric = 0.1;
  s.debye_length = 2.0;
  Apply_run_setup(s);
  External_field = 1;
  AC = 1;
  E_ext[0] = 0.5;
  Frequency = 0.01;
  Tdump = 0.2;

  const std::string text = summary_of(AVS_parameters{}, nullptr);
  // The electrolyte block has its own line for these three values, with a space after the #, so a
  // search for the form without the space must find nothing.
  EXPECT_EQ(text.find("#(eta, rho, nu)"), std::string::npos);
  // sigma = 100/(4 pi 25) = 0.3183, linear potential = sigma*(5/3.5)/0.1 = 4.547 > kBT/Ze = 1;
  // for the second species 0.9095 < 1.
  const std::string block =
      "#(Radius, xi) = 5 2\n"
      "############################ electrolyte solution\n"
      "# (eta, rho, nu) = 1 1 1\n"
      "# Bjerrum length = 0.795775\n"
      "# (Dielectric_cst, kBT, Elementary_charge)=(0.1, 1, 1)\n"
      "#\n"
      "# particle species = 0, number of particles = 10, surface charge = 100\n"
      "# particle species = 1, number of particles = 5, surface charge = 20\n"
      "# total charge in solvent = -1100\n"
      "# Add salt ion\n"
      "# Valency of positive ion = 1\n"
      "# Valency of negative ion = -1\n"
      "# kinetic coefficient of positive ion = 0.25\n"
      "# kinetic coefficient of negative ion = 0.5\n"
      "# Debye length = 2\n"
      "# nonlinear electrostatics regime (for isolated sphere)\n"
      "#  for particle species 0\n"
      "#  (linear_potential,kBT/Ze)=(4.54728,1)\n"
      "# linear electrostatics regime (for isolated sphere)\n"
      "#  for particle species 1\n"
      "#  (linear_potential,kBT/Ze)=(0.909457,1)\n"
      "# AC External electric field Ex= 0.5, Ey= 0, Ez= 0, Frequency= 0.01\n"
      "#\n"
      "############################\n"
      "# gravitational acceleration= 0\n";
  // The 3.5 above is 1 + 5/2, one plus the radius over the Debye length. The Bjerrum length is
  // 1/(4*pi*0.1*1) = 0.795775, and the solvent carries -(10*100 + 5*20) = -1100 to balance the
  // particles.
  EXPECT_NE(text.find(block), std::string::npos) << text;
  EXPECT_NE(text.find("#t_min=MIN(1/nu*k_max^2, 1/kBT*Onsager_coeff*k_max^2, 1/100*Frequency) 0.2\n"),
            std::string::npos);
  EXPECT_EQ(text.find("#dt_noise"), std::string::npos);  // no thermostat in electrolytes

  // A steady field writes its own line and no t_min line at all.
  AC = 0;
  const std::string dc = summary_of(AVS_parameters{}, nullptr);
  EXPECT_NE(dc.find("# DC External electric field Ex= 0.5, Ey= 0, Ez= 0\n"), std::string::npos);
  EXPECT_EQ(dc.find("#t_min"), std::string::npos);
  External_field = 0;
  E_ext[0] = 0.0;
}

TEST(ParameterSummary, LennardJonesLineVariants) {
  struct Case {
    int truncate, powers;
    const char* line;
  };
  // The selector 7 in the first case must not stop the run: without a Lennard-Jones force it is
  // not acted on. With the force switched on, an unknown selector ends the run, as the death test
  // below shows with 3.
  const Case cases[] = {
      {-1, 7, "# no Lennard-Jones force.\n"},
      {1, 2, "# repulsive part of LJ LJ(36:18), EPSILON_LJ= 1\n"},
      {0, 0, "# attractive LJ (2 sigma) LJ(12:6), EPSILON_LJ= 1\n"},
  };
  for (const Case& c : cases) {
    Run_setup s;
    s.lj_truncate = c.truncate;
    s.lj_powers = c.powers;
    Apply_run_setup(s);  // 16 cells, SIGMA 4: the "OFF" cut-off is 0.5*16/4 = 2
    EXPECT_NE(summary_of(AVS_parameters{}, nullptr).find(c.line), std::string::npos) << c.line;
  }
}

TEST(ParameterSummaryDeathTest, UnknownPowerSelectorStopsAfterTheShearRate) {
  Run_setup s;
  s.sw_eq = 1;
  s.shear_rate = 0.5;
  s.lj_powers = 3;
  s.lj_truncate = 1;
  Apply_run_setup(s);
  // The $ makes the error message the last output. There is no ^ in front, so the summary lines
  // before the shear rate are left open.
  EXPECT_EXIT(Show_parameter(AVS_parameters{}, nullptr), testing::ExitedWithCode(1),
              "# shear rate = 0.5\ninvalid LJ_powers\n$");
}

}  // namespace
