// Identities between the spectral operators on random fields of an uneven grid: the strain rate of a
// stored vorticity is the symmetric gradient of its velocity (each stored-pair rule, zero mean), and
// the divergence of a curl vanishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/fft.h"
#include "engine/derivatives.h"
#include "engine/vorticity.h"
#include "tests/engine/engine_grid.h"

namespace {

void random_k_field(double** a, int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (int c = 0; c < n; ++c) {
    for_each_point([&](int, int, int, std::size_t m) { a[c][m] = dist(gen); });
    A2a_k(a[c]);
  }
}

TEST(SpectralIdentities, StrainIsSymmetricGradientOfVelocity) {
  set_grid_fft(8, 16, 4, 0.5);
  TestFields vel(3), zeta(2), v(3), strain(5), d(9);
  random_k_field(vel(), 3, 21);
  double uk_dc[3];
  U_k2zeta_k(vel(), zeta(), uk_dc);
  Zeta_k2Strain_k(zeta(), strain());
  Zeta_k2u_k(zeta(), uk_dc, v());
  // d[3*a + b] = D_a v_b
  for (int b = 0; b < 3; ++b) {
    A_k2dxa_k(v[b], d[b]);
    A_k2dya_k(v[b], d[3 + b]);
    A_k2dza_k(v[b], d[6 + b]);
  }
  const int a_of[5] = {0, 1, 2, 1, 2}, b_of[5] = {0, 0, 0, 1, 1};  // xx, xy, xz, yy, yz
  double largest = 0.0;
  for (int s = 0; s < 5; ++s) {
    const int a = a_of[s], b = b_of[s];
    for (std::size_t m = 2; m < field_size(); ++m) {
      const double expect = 0.5 * (d[3 * a + b][m] + d[3 * b + a][m]);
      ASSERT_NEAR(strain[s][m], expect, 1e-12 * (1.0 + std::fabs(expect))) << s << " " << m;
      largest = std::max(largest, std::fabs(expect));
    }
    EXPECT_EQ(strain[s][0], 0.0) << s;
    EXPECT_EQ(strain[s][1], 0.0) << s;
  }
  EXPECT_GT(largest, 1.0);
}

TEST(SpectralIdentities, DivergenceOfCurlVanishes) {
  set_grid_fft(16, 4, 8, 0.7);
  TestFields vel(3), div(1);
  random_k_field(vel(), 3, 4);
  U_k2rotation_k(vel());
  U_k2divergence_k(vel(), div[0]);
  double largest = 0.0;
  for (std::size_t m = 0; m < field_size(); ++m) largest = std::max(largest, std::fabs(vel[0][m]));
  EXPECT_GT(largest, 1.0);
  for (std::size_t m = 0; m < field_size(); ++m) ASSERT_NEAR(div[0][m], 0.0, 1e-12 * largest) << m;
}

}  // namespace
