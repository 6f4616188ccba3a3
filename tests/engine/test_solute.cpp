// Amounts, rescaling, diffusive flux and the no-flux projection of the solutes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/fft.h"
#include "engine/solute.h"
#include "tests/engine/ion_world.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The amount counts only the fluid part of every cell; the rescaling restores a target amount by
// one factor per species and is the identity when the amount is already right.
TEST(Solute, RescaleRestoresTheAmountInTheFluid) {
  IonModel m;
  IonWorld w(m);
  w.add_particle(0, 8.0, 8.0, 8.0);
  fill_real(Concentration[0], [](int, int, int) { return 0.5; });
  fill_real(Concentration[1], [](int i, int, int) { return 1.0 + 0.1 * std::sin(kTwoPi * i / NX); });
  std::fill(phi, phi + field_size(), 0.0);
  Make_phi_particle(phi, w.particles(), RADIUS);
  const double fluid = sum_real([&](int, int, int, std::size_t idx) { return 1.0 - phi[idx]; }) * DX3;
  EXPECT_NEAR(Count_single_solute(Concentration[0], phi), 0.5 * fluid, 1e-10);
  EXPECT_LT(fluid, NX * NY * NZ * DX3 - 100.0);  // the particle's volume does not count

  const double amount1 = Count_single_solute(Concentration[1], phi);
  A2a_k(Concentration[0]);
  A2a_k(Concentration[1]);
  double total[2] = {0.5 * fluid, 3.0 * amount1};
  double factor[2];
  Rescale_solute(factor, total, Concentration, w.particles(), w.scratch(0), w.scratch(1));
  EXPECT_NEAR(factor[0], 1.0, 1e-12);
  EXPECT_NEAR(factor[1], 3.0, 1e-12);
  A_k2a(Concentration[1]);
  EXPECT_NEAR(Count_single_solute(Concentration[1], w.scratch(0)), total[1], 1e-9);
  EXPECT_NEAR(Concentration[1][grid_index(0, 0, 0)], 3.0, 1e-12);
}

// A species with nothing left in the fluid cannot be scaled back: it is left as it is.
TEST(Solute, RescaleOfAnEmptySpeciesKeepsTheField) {
  IonModel m;
  m.n_spec = 1;
  IonWorld w(m);
  double total[1] = {2.0};
  double factor[1] = {0.0};
  Rescale_solute(factor, total, Concentration, w.particles(), w.scratch(0), w.scratch(1));
  EXPECT_EQ(factor[0], 1.0);
  for (std::size_t i = 0; i < field_size(); ++i) ASSERT_EQ(Concentration[0][i], 0.0);
}

// flux = kBT G grad c, exactly for a resolved mode; a uniform field gives no flux at all.
TEST(Solute, DiffusionFluxIsTheScaledGradient) {
  IonModel m;
  IonWorld w(m);
  kBT = 0.8;
  double G = 1.5;
  const double K = kTwoPi / LY;
  double* c = w.scratch(0);
  fill_real(c, [&](int, int j, int) { return 2.0 + std::cos(K * j * DX); });
  A2a_k(c);
  Diffusion_flux_single(up, c, G, w.scratch(1));
  const double err = sum_real([&](int, int j, int, std::size_t idx) {
    return std::fabs(up[0][idx]) + std::fabs(up[2][idx]) +
           std::fabs(up[1][idx] + kBT * G * K * std::sin(K * j * DX));
  });
  EXPECT_LT(err, 1e-10);
}

// The projection removes the normal part of the flux in the particle's shell only: a tangential
// flux passes, a normal one vanishes, and cells away from the surface keep theirs.
TEST(Solute, ImpermeabilityRemovesOnlyTheNormalFlux) {
  IonModel m;
  IonWorld w(m);
  w.add_particle(0, 8.0, 8.0, 8.0);
  Make_surface_normal(Surface_normal, w.particles());
  double** n = Surface_normal;
  // flux = normal + a tangential part (n x e_z) + the same uniform vector everywhere
  fill_real(up[0], [&](int i, int j, int k) { const std::size_t q = grid_index(i, j, k); return n[0][q] + n[1][q] + 0.3; });
  fill_real(up[1], [&](int i, int j, int k) { const std::size_t q = grid_index(i, j, k); return n[1][q] - n[0][q] + 0.3; });
  fill_real(up[2], [&](int i, int j, int k) { const std::size_t q = grid_index(i, j, k); return n[2][q] + 0.3; });
  Solute_impermeability(w.particles(), up, n);
  int shell_cells = 0;
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k) {
        const std::size_t idx = grid_index(i, j, k);
        const double nn = n[0][idx] * n[0][idx] + n[1][idx] * n[1][idx] + n[2][idx] * n[2][idx];
        if (nn == 0.0) {
          ASSERT_DOUBLE_EQ(up[0][idx], 0.3);
          ASSERT_DOUBLE_EQ(up[2][idx], 0.3);
          continue;
        }
        ++shell_cells;
        // n + t + c with t = n x e_z tangential and c uniform becomes t + c - n (c.n)/nn
        const double cn = 0.3 * (n[0][idx] + n[1][idx] + n[2][idx]) / nn;
        ASSERT_NEAR(up[0][idx], n[1][idx] + 0.3 - n[0][idx] * cn, 1e-12);
        ASSERT_NEAR(up[1][idx], -n[0][idx] + 0.3 - n[1][idx] * cn, 1e-12);
        ASSERT_NEAR(up[2][idx], 0.3 - n[2][idx] * cn, 1e-12);
      }
  EXPECT_GT(shell_cells, 100);
}

}  // namespace
