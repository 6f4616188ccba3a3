// The dealiased advection term moves energy between modes without creating any: for a random flow
// the energy rate sum(W* . dv/dt) of the term (v the velocity along the grid axes, W its lowered
// form, so that W . v = |u|^2) vanishes on the rectangular grid and, without mean shear, on an
// oblique grid of any strain. With the mean-shear correction the term's rate is -2*rate*sum(W_x* v_y)
// (W_x = u_x): twice that, plus the metric's own change rate*sum(2 u_x u_y), makes the perturbation
// energy |u|^2/2 change by -rate*<u_x u_y> per unit volume, as in a shear flow. The sums run over the whole spectrum
// (each stored kz > 0 pair stands for itself and its conjugate).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/fft.h"
#include "engine/fluid_operators.h"
#include "engine/time_step.h"
#include "engine/vorticity.h"
#include "tests/engine/engine_grid.h"

namespace {

struct EnergyCase {
  bool oblique;
  double g;
  double rate;
  double mean[3];
};

class AdvectionEnergy : public ::testing::TestWithParam<EnergyCase> {};

TEST_P(AdvectionEnergy, RateIsTheShearProductionOnly) {
  const EnergyCase c = GetParam();
  set_grid_fft(16, 16, 16, 0.5);
  alloc_fluid_fields();
  degree_oblique = c.g;
  Shear_rate_eff = c.rate;
  if (c.oblique) Update_K2_OBL();

  TestFields omega(3), zeta(2), adv(2), v(3), dv(3);
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (int d = 0; d < 3; ++d) {
    for_each_point([&](int, int, int, std::size_t m) { omega[d][m] = dist(gen); });
    A2a_k(omega[d]);
    omega[d][0] = omega[d][1] = 0.0;
  }
  double uk_dc[3] = {c.mean[0], c.mean[1], c.mean[2]};
  double zero[3] = {0.0, 0.0, 0.0};
  if (c.oblique) {
    Omega_k2zeta_k_OBL(omega(), zeta());
    Zeta_k2advection_k_OBL(zeta(), uk_dc, adv());  // leaves zeta cut by the 2/3 rule
    Zeta_k2u_k_OBL(zeta(), uk_dc, v());
    Zeta_k2u_k_OBL(adv(), zero, dv());
  } else {
    Omega_k2zeta_k(omega(), zeta());
    Zeta_k2advection_k(zeta(), uk_dc, adv());
    Zeta_k2u_k(zeta(), uk_dc, v());
    Zeta_k2u_k(adv(), zero, dv());
  }
  const double g = c.g;
  double rate = 0.0, scale = 0.0, production = 0.0;
  for (std::size_t m = 0; m < field_size(); ++m) {
    const double weight = KZ_int[m] == 0 ? 1.0 : 2.0;
    const double W[3] = {v[0][m] + g * v[1][m], g * v[0][m] + (1 + g * g) * v[1][m], v[2][m]};
    for (int d = 0; d < 3; ++d) {
      rate += weight * W[d] * dv[d][m];
      scale += weight * std::fabs(W[d] * dv[d][m]);
    }
    if (m > 1) production += weight * W[0] * v[1][m];  // the uniform part of the correction has no curl
  }
  ASSERT_GT(scale, 1.0);
  EXPECT_NEAR(rate, -2.0 * c.rate * production, 1e-10 * scale) << "scale " << scale;
  if (c.rate != 0.0) {
    EXPECT_GT(std::fabs(production), 1e-3 * scale);  // the case has a production
  }
  degree_oblique = 0.0;
  Shear_rate_eff = 0.0;
}

INSTANTIATE_TEST_SUITE_P(
    Grids, AdvectionEnergy,
    ::testing::Values(EnergyCase{false, 0.0, 0.0, {0.3, -0.2, 0.1}}, EnergyCase{true, 0.0, 0.0, {0.3, -0.2, 0.1}},
                      EnergyCase{true, 0.35, 0.0, {0.3, -0.2, 0.1}}, EnergyCase{true, 0.8, 0.0, {0.0, 0.0, 0.0}},
                      EnergyCase{true, 0.35, 0.7, {0.3, -0.2, 0.1}}, EnergyCase{true, 0.0, -0.4, {0.0, 0.0, 0.0}}));

}  // namespace
