// Coulomb force density on the fluid and the free energy.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "engine/coulomb.h"
#include "engine/fft.h"
#include "tests/engine/ion_world.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct FieldCase {
  const char* name;
  int external_field;
  int ac;
  double time;      // clock time of the call
  double applied;   // E_x that the force must see
};
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class CoulombForce : public ::testing::TestWithParam<FieldCase> {};

// With c+ = c0 + a cos(Kx), c- = c0 the charge is rho = a cos(Kx) and psi = rho/(eps K^2), so
// f_x = rho (E_x + a sin(Kx)/(eps K)) and f_y = f_z = rho E_y, rho E_z. The applied field counts only
// when switched on; an AC field at sin(wt) = 1 acts as the constant one.
TEST_P(CoulombForce, MatchesTheAnalyticForceDensity) {
  const FieldCase fc = GetParam();
  IonModel m;
  IonWorld w(m);
  Dielectric_cst = 0.5;
  Valency_e[0] = 1.0;
  Valency_e[1] = -1.0;
  External_field = fc.external_field;
  AC = fc.ac;
  Frequency = 0.25;
  Angular_Frequency = kTwoPi * Frequency;
  E_ext[0] = 0.2;
  E_ext[1] = -0.1;
  E_ext[2] = 0.05;
  const double K = kTwoPi / LX, a = 0.3;
  fill_real(Concentration[0], [&](int i, int, int) { return 1.0 + a * std::cos(K * i * DX); });
  fill_real(Concentration[1], [](int, int, int) { return 1.0; });
  A2a_k(Concentration[0]);
  A2a_k(Concentration[1]);
  CTime jikan{};
  jikan.time = fc.time;
  double* rho = w.scratch(0);
  double* psi = w.scratch(1);
  Make_Coulomb_force_x_on_fluid(f_particle, w.particles(), Concentration, rho, psi, jikan);
  const double scale = fc.applied / E_ext[0];
  const double err = sum_real([&](int i, int, int, std::size_t idx) {
    const double r = a * std::cos(K * i * DX);
    const double fx = r * (fc.applied + a * std::sin(K * i * DX) / (Dielectric_cst * K));
    return std::fabs(rho[idx] - r) + std::fabs(f_particle[0][idx] - fx) +
           std::fabs(f_particle[1][idx] - r * E_ext[1] * scale) + std::fabs(f_particle[2][idx] - r * E_ext[2] * scale);
  });
  EXPECT_LT(err, 1e-9);
  // psi is left in k-space: cos(Kx) at (kx = 1, k = 0) with weight N/2
  EXPECT_NEAR(psi[grid_index(1, 0, 0)], a / (Dielectric_cst * K * K) * NX * NY * NZ / 2, 1e-8);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CoulombForce,
    ::testing::Values(FieldCase{"none", 0, 0, 0.0, 0.0}, FieldCase{"switched_off_ac", 0, 1, 1.0, 0.0},
                      FieldCase{"constant", 1, 0, 3.0, 0.2}, FieldCase{"ac_at_peak", 1, 1, 1.0, 0.2},
                      FieldCase{"ac_at_zero", 1, 1, 2.0, 0.0}),
    [](const ::testing::TestParamInfo<FieldCase>& c) { return std::string(c.param.name); });

// A uniform neutral salt: the entropic part is kBT V sum c (ln c - 1), the electrostatic part zero.
// A uniform counterion cloud (no particles) has psi = 0 but feels the applied field's potential,
// measured from the grid origin without wrapping: F2 = -z c0 DX3 sum_cells E_x i DX.
TEST(FreeEnergy, UniformStatesGiveTheClosedForms) {
  CTime jikan{};
  double F[3];
  double V = 0.0;
  {
  IonModel m;
  IonWorld w(m);
  V = NX * NY * NZ * DX3;
  kBT = 1.3;
  Valency_e[0] = 2.0;
  Valency_e[1] = -1.0;
  fill_real(Concentration[0], [](int, int, int) { return 0.25; });
  fill_real(Concentration[1], [](int, int, int) { return 0.5; });
  A2a_k(Concentration[0]);
  A2a_k(Concentration[1]);
  Calc_free_energy_PB(Concentration, w.particles(), F, up[0], up[1], up[2], jikan);
  const double ideal = kBT * V * (0.25 * (std::log(0.25) - 1) + 0.5 * (std::log(0.5) - 1));
  EXPECT_NEAR(F[1], ideal, 1e-9 * std::fabs(ideal));
  EXPECT_NEAR(F[2], 0.0, 1e-10);
  EXPECT_DOUBLE_EQ(F[0], F[1] + F[2]);
  }

  IonModel m1;
  m1.n_spec = 1;
  IonWorld w1(m1);
  Valency_e[0] = -1.0;
  External_field = 1;
  E_ext[0] = 0.1;
  const double c0 = 0.4;
  fill_real(Concentration[0], [&](int, int, int) { return c0; });
  A2a_k(Concentration[0]);
  Calc_free_energy_PB(Concentration, w1.particles(), F, up[0], up[1], up[2], jikan);
  const double sum_i = NY * NZ * NX * (NX - 1) / 2.0;
  EXPECT_NEAR(F[2], -(-1.0) * c0 * DX3 * 0.1 * DX * sum_i, 1e-9);
  EXPECT_NEAR(F[1], kBT * V * c0 * (std::log(c0) - 1), 1e-9);
}

// Cells without ions (or with a small negative value from spectral ringing) add nothing to the
// entropic part, the limit of c (ln c - 1) as c -> 0, instead of a NaN.
TEST(FreeEnergy, EmptyAndNegativeCellsContributeNothing) {
  IonModel m;
  m.n_spec = 1;
  IonWorld w(m);
  Valency_e[0] = 1.0;
  fill_real(Concentration[0], [](int i, int, int) { return i == 0 ? 0.5 : (i == 1 ? -1e-3 : 0.0); });
  A2a_k(Concentration[0]);
  CTime jikan{};
  double F[3];
  Calc_free_energy_PB(Concentration, w.particles(), F, up[0], up[1], up[2], jikan);
  EXPECT_TRUE(std::isfinite(F[0]));
  EXPECT_NEAR(F[1], kBT * NY * NZ * DX3 * 0.5 * (std::log(0.5) - 1), 1e-9);
}

// Inside a particle (phi = 1) neither the entropic sum nor the ion charge counts.
TEST(FreeEnergy, ParticleInteriorAddsNoEntropy) {
  IonModel m;
  m.n_spec = 1;
  IonWorld w(m);
  Surface_charge_e[0] = 0.0;
  w.add_particle(0, 8.0, 8.0, 8.0);
  Valency_e[0] = 0.0;
  fill_real(Concentration[0], [](int, int, int) { return 2.0; });
  A2a_k(Concentration[0]);
  CTime jikan{};
  double F[3];
  Calc_free_energy_PB(Concentration, w.particles(), F, up[0], up[1], up[2], jikan);
  const double fluid = sum_real([&](int, int, int, std::size_t idx) { return 1.0 - up[0][idx]; }) * DX3;
  EXPECT_NEAR(F[1], kBT * fluid * 2.0 * (std::log(2.0) - 1), 1e-9);
  EXPECT_LT(fluid, NX * NY * NZ * DX3 - 100.0);
}

}  // namespace
