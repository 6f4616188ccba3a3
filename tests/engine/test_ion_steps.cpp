// Fluid-and-ion steps: exact decay of neutral ion modes, Debye relaxation of a charge mode, uniform
// ions under an applied field, the 2/3 rule on the concentrations and the amounts after an ion step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/charge.h"
#include "engine/fft.h"
#include "engine/ion_init.h"
#include "engine/ion_steps.h"
#include "engine/solute.h"
#include "engine/vorticity.h"
#include "tests/engine/ion_world.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct IonRun {
  std::vector<double> zeta0 = std::vector<double>(field_size(), 0.0);
  std::vector<double> zeta1 = std::vector<double>(field_size(), 0.0);
  double* zeta[2] = {zeta0.data(), zeta1.data()};
  double uk_dc[3] = {0.0, 0.0, 0.0};
  CTime jikan{};
  std::array<Index_range, 4> blocks = kept_blocks();
  explicit IonRun(double dt) {
    jikan.dt_fluid = dt;
    jikan.hdt_fluid = dt / 2;
    jikan.dt_md = dt;
    jikan.hdt_md = dt / 2;
  }
  void fluid_and_ions(Particle* p) { NSsolute_solver_Euler(zeta, jikan, uk_dc, Concentration, p, blocks.data(), 4); }
};

// Coefficient of cos (re) or sin (im) of the k-space entry at storage (i, j, 2 kz), per N/2.
double mode(const double* a, int i, int j, int kz, bool sine) {
  const double half_n = NX * NY * NZ / 2.0;
  const double v = a[grid_index(i, j, 2 * kz + (sine ? 1 : 0))];
  return v / half_n;
}

void salt(double g_plus, double g_minus) {
  Valency[0] = Valency_e[0] = 1.0;
  Valency[1] = Valency_e[1] = -1.0;
  Onsager_coeff[0] = g_plus;
  Onsager_coeff[1] = g_minus;
}

// Equal mobilities, equal perturbations of both ions: no charge, no field, so every mode decays by
// exactly 1 - dt kBT G K^2 per explicit Euler step. A shear wave u_x(y) in the fluid carries nothing
// across these modes (they do not vary along x) and itself decays by 1 - dt NU K^2.
TEST(IonSteps, NeutralPerturbationDecaysByTheExactEulerFactor) {
  IonModel m;
  IonWorld w(m);
  const double G = 0.7, dt = 0.05, c0 = 1.5, a = 0.2, b = 0.1;
  kBT = 1.2;
  NU = 0.9;
  salt(G, G);
  IonRun run(dt);
  const double Kz = kTwoPi / LZ, Ky = kTwoPi / LY;
  for (int s = 0; s < 2; ++s) {
    fill_real(Concentration[s], [&](int, int j, int k) { return c0 + a * std::cos(Kz * k) + b * std::sin(2 * Ky * j); });
    A2a_k(Concentration[s]);
  }
  fill_real(u[0], [&](int, int j, int) { return 0.3 * std::sin(Ky * j); });
  fill_real(u[1], [](int, int, int) { return 0.0; });
  fill_real(u[2], [](int, int, int) { return 0.0; });
  for (int d = 0; d < 3; ++d) A2a_k(u[d]);
  U_k2zeta_k(u, run.zeta, run.uk_dc);
  const double z_before = run.zeta[0][grid_index(0, 1, 0)] + run.zeta[1][grid_index(0, 1, 0)];
  const std::array<double, 3> mean_flow = {run.uk_dc[0], run.uk_dc[1], run.uk_dc[2]};

  const double fz = 1 - dt * kBT * G * Kz * Kz, fy = 1 - dt * kBT * G * 4 * Ky * Ky;
  const int steps = 3;
  for (int n = 0; n < steps; ++n) run.fluid_and_ions(w.particles());
  for (int s = 0; s < 2; ++s) {
    EXPECT_NEAR(mode(Concentration[s], 0, 0, 0, false), 2 * c0, 1e-12);
    EXPECT_NEAR(mode(Concentration[s], 0, 0, 1, false), a * std::pow(fz, steps), 1e-12);
    EXPECT_NEAR(mode(Concentration[s], 0, 2, 0, true), b * std::pow(fy, steps), 1e-12);
  }
  const double z_after = run.zeta[0][grid_index(0, 1, 0)] + run.zeta[1][grid_index(0, 1, 0)];
  EXPECT_NEAR(z_after, z_before * std::pow(1 - dt * NU * Ky * Ky, steps), 1e-9 * std::fabs(z_before));
  for (int d = 0; d < 3; ++d) EXPECT_EQ(run.uk_dc[d], mean_flow[d]);  // no mean-flow forcing
}

// Opposite perturbations of a 1:1 salt make a charge mode; linearised, it relaxes as
// 1 - dt G kBT (K^2 + kappa^2) per step, kappa = 1/Debye_length for the bulk densities that the
// uniform start derives from the requested Debye length.
TEST(IonSteps, ChargeModeRelaxesAtTheDebyeRate) {
  IonModel m;
  IonWorld w(m);
  const double G = 0.4, dt = 0.02;
  kBT = 0.8;
  Dielectric_cst = 1.7;
  Debye_length = 2.5;
  salt(G, G);
  Set_uniform_ion_charge_density_salt(Concentration, Total_solute, w.particles());
  const double c0 = mode(Concentration[0], 0, 0, 0, false) / 2;
  EXPECT_NEAR(c0, kBT * Dielectric_cst / (Debye_length * Debye_length) / 2, 1e-14);
  const double K = kTwoPi / LX, a = 1e-7 * c0;
  for (int s = 0; s < 2; ++s) {
    A_k2a(Concentration[s]);
    const double sign = s == 0 ? 1.0 : -1.0;
    fill_real(Concentration[s], [&](int i, int, int) { return c0 + sign * a * std::cos(K * i); });
    A2a_k(Concentration[s]);
  }
  IonRun run(dt);
  run.fluid_and_ions(w.particles());
  const double rate = 1 - dt * G * kBT * (K * K + 1 / (Debye_length * Debye_length));
  EXPECT_NEAR(mode(Concentration[0], 1, 0, 0, false) / a, rate, 1e-6);
  EXPECT_NEAR(mode(Concentration[1], 1, 0, 0, false) / a, -rate, 1e-6);
}

struct AppliedField {
  const char* name;
  int ac;
  double time;
};
void PrintTo(const AppliedField& c, std::ostream* os) { *os << c.name; }

class UniformIons : public ::testing::TestWithParam<AppliedField> {};

// A constant or oscillating applied field drives a uniform flux, which has no divergence: uniform
// ions stay uniform. Whatever lay outside the blocks of the 2/3 rule is gone after the step.
TEST_P(UniformIons, StayUniformUnderAnAppliedField) {
  IonModel m;
  m.n_spec = 1;
  IonWorld w(m);
  Valency[0] = Valency_e[0] = -2.0;
  Onsager_coeff[0] = 0.5;
  External_field = 1;
  AC = GetParam().ac;
  Angular_Frequency = 1.3;
  E_ext[0] = 0.4;
  E_ext[1] = -0.2;
  E_ext[2] = 0.1;
  fill_real(Concentration[0], [](int, int, int) { return 0.6; });
  A2a_k(Concentration[0]);
  Concentration[0][grid_index(TRN_X, 0, 0)] = 5.0;  // modes the 2/3 rule removes
  Concentration[0][grid_index(0, NY - TRN_Y, 3)] = -2.0;
  Concentration[0][grid_index(1, 1, 2 * TRN_Z)] = 1.0;
  IonRun run(0.1);
  run.jikan.time = GetParam().time;
  run.fluid_and_ions(w.particles());
  const double n = NX * NY * NZ;
  for (std::size_t idx = 0; idx < field_size(); ++idx) {
    ASSERT_NEAR(Concentration[0][idx], idx == 0 ? 0.6 * n : 0.0, 1e-9) << idx;
  }
  // f_particle is left holding grad psi - E(t): here just -E(t)
  const double s = GetParam().ac ? std::sin(1.3 * GetParam().time) : 1.0;
  EXPECT_NEAR(f_particle[0][grid_index(3, 4, 5)], -0.4 * s, 1e-12);
  EXPECT_NEAR(f_particle[1][grid_index(3, 4, 5)], 0.2 * s, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Fields, UniformIons,
                         ::testing::Values(AppliedField{"constant", 0, 2.0}, AppliedField{"ac", 1, 0.7}),
                         [](const ::testing::TestParamInfo<AppliedField>& c) { return std::string(c.param.name); });

// The particles are closed to the ions: an applied field drives a uniform flux against an uncharged
// particle, the ions pile up on its upstream face and thin out behind it.
TEST(IonSteps, AppliedFieldPilesIonsAgainstAParticle) {
  IonModel m;
  m.n_spec = 1;
  IonWorld w(m);
  Surface_charge_e[0] = 0.0;
  w.add_particle(0, 8.0, 8.0, 8.0);
  Valency[0] = Valency_e[0] = -1.0;  // drift along -E
  Onsager_coeff[0] = 1.0;
  External_field = 1;
  E_ext[0] = 0.5;
  fill_real(Concentration[0], [](int, int, int) { return 1.0; });
  A2a_k(Concentration[0]);
  IonRun run(0.05);
  run.fluid_and_ions(w.particles());
  double* c = w.scratch(0);
  std::copy(Concentration[0], Concentration[0] + field_size(), c);
  A_k2a(c);
  const double upstream = c[grid_index(12, 8, 8)], downstream = c[grid_index(4, 8, 8)];
  EXPECT_GT(upstream - downstream, 1e-3);
}

// Without particles the charge density and the ion fluxes run x-slab by x-slab through the transform
// stages; scratch fields the stages cannot take (other alignment) go the field-at-a-time way. Both
// give the same step, with every term at work: a ripple in both species beyond the 2/3 rule, a flow,
// a charge and a field.
TEST(IonSteps, SlabwiseFluxesMatchTheFieldAtATimeWay) {
  IonModel m;
  IonWorld w(m);
  salt(0.8, 0.5);
  External_field = 1;
  E_ext[0] = 0.3;
  E_ext[2] = -0.2;
  const double K = kTwoPi / LX;
  for (int s = 0; s < 2; ++s) {
    fill_real(Concentration[s], [&](int i, int j, int k) {
      return 1.0 + 0.1 * std::cos(K * (i + 2 * s * j)) + 0.05 * std::sin(K * (7 * k + j));
    });
    A2a_k(Concentration[s]);
  }
  fill_real(u[0], [&](int, int j, int k) { return 0.2 * std::sin(K * j) * std::cos(K * k); });
  fill_real(u[1], [&](int i, int, int k) { return 0.1 * std::cos(K * (i + k)); });
  fill_real(u[2], [](int, int, int) { return 0.0; });
  for (int d = 0; d < 3; ++d) A2a_k(u[d]);
  IonRun start(0.02);
  U_k2zeta_k(u, start.zeta, start.uk_dc);
  const std::vector<double> c0(Concentration[0], Concentration[0] + field_size());
  const std::vector<double> c1(Concentration[1], Concentration[1] + field_size());

  std::vector<std::vector<double>> result;
  std::vector<double> shifted(9 * field_size() + 1, 0.0);
  double* const aligned[9] = {up[0], up[1], up[2], f_particle[0], f_particle[1], f_particle[2], u[0], u[1], u[2]};
  double* unaligned[9];
  for (int f = 0; f < 9; ++f) unaligned[f] = shifted.data() + 1 + f * field_size();
  double* const* const runs[2] = {aligned, unaligned};
  for (double* const* work : runs) {
    std::copy(c0.begin(), c0.end(), Concentration[0]);
    std::copy(c1.begin(), c1.end(), Concentration[1]);
    IonRun run = start;
    run.zeta[0] = run.zeta0.data();
    run.zeta[1] = run.zeta1.data();
    for (int d = 0; d < 3; ++d) {
      up[d] = work[d];  // the flux scratch
      f_particle[d] = work[3 + d];  // the field E, scratch of the charge density
      u[d] = work[6 + d];           // the velocity, scratch of the charge density
    }
    run.fluid_and_ions(w.particles());
    result.emplace_back(Concentration[0], Concentration[0] + field_size());
    result.emplace_back(Concentration[1], Concentration[1] + field_size());
    result.push_back(run.zeta0);
    result.push_back(run.zeta1);
  }
  for (int d = 0; d < 3; ++d) {
    up[d] = aligned[d];
    f_particle[d] = aligned[3 + d];
    u[d] = aligned[6 + d];
  }
  double scale = 0.0;
  for (double v : result[0]) scale = std::max(scale, std::fabs(v));
  for (std::size_t f = 0; f < 4; ++f)
    for (std::size_t e = 0; e < field_size(); ++e) ASSERT_NEAR(result[f][e], result[f + 4][e], 1e-12 * scale) << f;
  EXPECT_NE(result[0], c0);  // the step did move the ions
}

// The slab-wise flux forms the y and z parts of its divergence before the x stage. A flux along all
// three axes (ripples in x, y and z inside the 2/3 rule, a flow with every component, a field with
// every component) must change the ions as the field-at-a-time way does, to rounding.
TEST(IonSteps, SlabwiseDivergenceMatchesInEveryDirection) {
  IonModel m;
  IonWorld w(m);
  salt(0.7, 0.4);
  External_field = 1;
  E_ext[0] = 0.1;
  E_ext[1] = -0.3;
  E_ext[2] = 0.2;
  const double K = kTwoPi / LX;
  std::vector<double> c0[2];
  for (int s = 0; s < 2; ++s) {
    fill_real(Concentration[s], [&](int i, int j, int k) {
      return 1.0 + 0.1 * std::cos(K * (i + j - 2 * k + s)) + 0.05 * std::sin(K * (k + s * i));
    });
    A2a_k(Concentration[s]);
    c0[s].assign(Concentration[s], Concentration[s] + field_size());
  }
  fill_real(u[0], [&](int, int j, int k) { return 0.2 * std::sin(K * (j + k)); });
  fill_real(u[1], [&](int i, int, int k) { return 0.1 * std::cos(K * (i - k)); });
  fill_real(u[2], [&](int i, int j, int) { return 0.15 * std::sin(K * (i + 2 * j)); });
  for (int d = 0; d < 3; ++d) A2a_k(u[d]);
  IonRun start(0.02);
  U_k2zeta_k(u, start.zeta, start.uk_dc);

  std::vector<double> shifted(3 * field_size() + 1, 0.0);
  double* const aligned[3] = {up[0], up[1], up[2]};
  std::vector<double> change[2][2];  // [route][species], c after the step minus c before
  for (int route = 0; route < 2; ++route) {
    for (int s = 0; s < 2; ++s) std::copy(c0[s].begin(), c0[s].end(), Concentration[s]);
    for (int d = 0; d < 3; ++d) up[d] = route == 0 ? aligned[d] : shifted.data() + 1 + d * field_size();
    IonRun run = start;
    run.zeta[0] = run.zeta0.data();
    run.zeta[1] = run.zeta1.data();
    run.fluid_and_ions(w.particles());
    for (int s = 0; s < 2; ++s)
      for (std::size_t e = 0; e < field_size(); ++e) change[route][s].push_back(Concentration[s][e] - c0[s][e]);
  }
  for (int d = 0; d < 3; ++d) up[d] = aligned[d];
  for (int s = 0; s < 2; ++s) {
    double scale = 0.0;
    for (double v : change[1][s]) scale = std::max(scale, std::fabs(v));
    ASSERT_GT(scale, 1e-6);
    for (std::size_t e = 0; e < field_size(); ++e)
      ASSERT_NEAR(change[0][s][e], change[1][s][e], 1e-12 * scale) << s << " " << e;
  }
}

// Ions around a charged particle: every ion step ends with each species' amount exactly restored.
TEST(IonSteps, IonStepRestoresTheAmounts) {
  IonModel m;
  m.charges = {-6.0};
  IonWorld w(m);
  Surface_charge_e[0] = -6.0;
  Debye_length = 3.0;
  w.add_particle(0, 7.6, 8.2, 8.9);
  salt(1.0, 0.5);
  Set_uniform_ion_charge_density_salt(Concentration, Total_solute, w.particles());
  IonRun run(0.05);
  for (int n = 0; n < 5; ++n) {
    Ion_diffusion_solver_Euler(up, run.jikan, run.uk_dc, Concentration, w.particles(), run.blocks.data(), 4);
    for (int s = 0; s < 2; ++s) {
      std::copy(Concentration[s], Concentration[s] + field_size(), w.scratch(0));
      A_k2a(w.scratch(0));
      ASSERT_NEAR(Count_single_solute(w.scratch(0), up[0]), Total_solute[s], 1e-10 * Total_solute[s]) << n;
    }
  }
  // the positive ions gather at the negative particle
  std::copy(Concentration[0], Concentration[0] + field_size(), w.scratch(0));
  A_k2a(w.scratch(0));
  EXPECT_GT(w.scratch(0)[grid_index(7, 8, 13)], w.scratch(0)[grid_index(15, 0, 0)]);
}

}  // namespace
