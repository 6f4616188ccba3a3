// Spectral derivatives and the velocity / vorticity / strain conversions on both grids.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/fft.h"
#include "engine/grid.h"
#include "engine/derivatives.h"
#include "engine/vorticity.h"
#include "tests/engine/engine_grid.h"

namespace {

double kvec(std::size_t m, int d) {
  return d == 0 ? KX_int[m] * WAVE_X : d == 1 ? KY_int[m] * WAVE_Y : KZ_int[m] * WAVE_Z;
}

// Random k-space velocity with K . u = 0 at every pair (K.u taken with the given lowering
// matrix applied to K: M = identity on the rectangular grid); real mean flow at k = 0.
void random_solenoidal(double** u, double g, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (std::size_t m = 0; m < field_size(); ++m)
    for (int d = 0; d < 3; ++d) u[d][m] = dist(gen);
  for (int d = 0; d < 3; ++d) u[d][1] = 0.0;
  for (std::size_t m = 2; m < field_size(); ++m) {
    const double K[3] = {kvec(m, 0), kvec(m, 1), kvec(m, 2)};
    // Remove the component along P = M^-1 K, so that K . u = 0 afterwards.
    const double P[3] = {(1 + g * g) * K[0] - g * K[1], K[1] - g * K[0], K[2]};
    const double kp = K[0] * P[0] + K[1] * P[1] + K[2] * P[2];
    const double s = (K[0] * u[0][m] + K[1] * u[1][m] + K[2] * u[2][m]) / kp;
    for (int d = 0; d < 3; ++d) u[d][m] -= P[d] * s;
  }
}

// omega = -i K x u computed directly, for one pair.
void omega_of(double** u, std::size_t m, double wre[3], double wim[3]) {
  const double K[3] = {kvec(m, 0), kvec(m, 1), kvec(m, 2)};
  for (int d = 0; d < 3; ++d) {
    const int a = (d + 1) % 3, b = (d + 2) % 3;
    wre[d] = K[a] * u[b][m + 1] - K[b] * u[a][m + 1];
    wim[d] = -(K[a] * u[b][m] - K[b] * u[a][m]);
  }
}

void set_oblique_k2(double g) {
  for (std::size_t m = 0; m < field_size(); ++m) {
    const double kx = kvec(m, 0), ky = kvec(m, 1) - g * kvec(m, 0), kz = kvec(m, 2);
    K2[m] = kx * kx + ky * ky + kz * kz;
    IK2[m] = K2[m] > 0.0 ? 1.0 / K2[m] : 0.0;
  }
}

TEST(Spectral, DerivativeRuleAndDivergence) {
  set_grid_fft(8, 16, 4, 0.5);
  const double wave[3] = {WAVE_X, WAVE_Y, WAVE_Z};
  TestFields a(1), da(1), v(3);
  for (int d = 0; d < 3; ++d) {
    for (int i = 0; i < NX; ++i)
      for (int j = 0; j < NY; ++j)
        for (int k = 0; k < NZ; ++k) {
          const int idx[3] = {i, j, k};
          a[0][grid_index(i, j, k)] = std::sin(wave[d] * coord(idx[d]));
          v[d][grid_index(i, j, k)] = 2.0 * std::sin(wave[d] * coord(idx[d]));
        }
    A2a_k(a[0]);
    void (*deriv[3])(double*, double*) = {A_k2dxa_k, A_k2dya_k, A_k2dza_k};
    deriv[d](a[0], da[0]);
    A_k2a(da[0]);
    for (int i = 0; i < NX; ++i)
      for (int j = 0; j < NY; ++j)
        for (int k = 0; k < NZ; ++k) {
          const int idx[3] = {i, j, k};
          ASSERT_NEAR(da[0][grid_index(i, j, k)], wave[d] * std::cos(wave[d] * coord(idx[d])), 1e-12)
              << "direction " << d;
        }
  }
  // div of (2 sin(Wx x), 2 sin(Wy y), 2 sin(Wz z)) = sum of 2 W_d cos(W_d x_d)
  for (int d = 0; d < 3; ++d) A2a_k(v[d]);
  U_k2divergence_k(v(), a[0]);
  A_k2a(a[0]);
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k) {
        const double expect = 2 * WAVE_X * std::cos(WAVE_X * coord(i)) +
                              2 * WAVE_Y * std::cos(WAVE_Y * coord(j)) + 2 * WAVE_Z * std::cos(WAVE_Z * coord(k));
        ASSERT_NEAR(a[0][grid_index(i, j, k)], expect, 1e-12);
      }
}

struct PairCase {
  int i, j, kz;        // storage position (pair at 2*kz)
  int first, second;   // components of omega stored in zeta[0], zeta[1]
};

// Rectangular grid: the stored pair per wave-vector class, the curl operator agreeing with the
// conversion, and the way back reproducing the velocity with its mean flow.
TEST(Vorticity, RectangularPairChoiceAndRoundTrip) {
  set_grid_fft(8, 8, 16, 0.7);
  TestFields u(3), zeta(2), back(3), omega(3), zeta2(2);
  random_solenoidal(u(), 0.0, 11);
  double uk_dc[3];
  U_k2zeta_k(u(), zeta(), uk_dc);
  for (int d = 0; d < 3; ++d) EXPECT_EQ(uk_dc[d], u[d][0]);

  const PairCase cases[] = {{3, 2, 1, 1, 2}, {5, 0, 0, 1, 2}, {0, 6, 3, 2, 0}, {0, 1, 0, 2, 0},
                            {0, 0, 4, 0, 1}};
  for (const PairCase& c : cases) {
    const std::size_t m = grid_index(c.i, c.j, 2 * c.kz);
    double wre[3], wim[3];
    omega_of(u(), m, wre, wim);
    EXPECT_NEAR(zeta[0][m], wre[c.first], 1e-12) << c.i << c.j << c.kz;
    EXPECT_NEAR(zeta[0][m + 1], wim[c.first], 1e-12);
    EXPECT_NEAR(zeta[1][m], wre[c.second], 1e-12);
    EXPECT_NEAR(zeta[1][m + 1], wim[c.second], 1e-12);
  }

  // Curl then selection gives the same stored pair.
  for (int d = 0; d < 3; ++d) omega.data[d] = u.data[d];
  U_k2rotation_k(omega());
  Omega_k2zeta_k(omega(), zeta2());
  for (int c = 0; c < 2; ++c)
    for (std::size_t m = 0; m < field_size(); ++m) ASSERT_NEAR(zeta2[c][m], zeta[c][m], 1e-12);

  Zeta_k2u_k(zeta(), uk_dc, back());
  for (int d = 0; d < 3; ++d)
    for (std::size_t m = 0; m < field_size(); ++m) ASSERT_NEAR(back[d][m], u[d][m], 1e-12) << d << " " << m;
}

// Oblique grid: stored pair per class, and from the lowered components W = M v of a velocity v
// with K . v = 0, Zeta_k2u_k_OBL gives v back (mean flow included) with the oblique K2.
TEST(Vorticity, ObliquePairChoiceAndRoundTrip) {
  set_grid_fft(8, 8, 8);
  const double g = 0.3;
  degree_oblique = g;
  set_oblique_k2(g);
  TestFields v(3), w(3), zeta(2), back(3), omega(3), zeta2(2);
  random_solenoidal(v(), g, 5);
  for (std::size_t m = 0; m < field_size(); ++m) {
    w[0][m] = v[0][m] + g * v[1][m];
    w[1][m] = g * v[0][m] + (1 + g * g) * v[1][m];
    w[2][m] = v[2][m];
  }
  double uk_dc[3];
  U_k2zeta_k_OBL(w(), zeta(), uk_dc);
  for (int d = 0; d < 3; ++d) EXPECT_NEAR(uk_dc[d], v[d][0], 1e-14);

  const PairCase cases[] = {{3, 2, 1, 1, 2}, {0, 5, 2, 1, 0}, {0, 3, 0, 0, 2}};
  for (const PairCase& c : cases) {
    const std::size_t m = grid_index(c.i, c.j, 2 * c.kz);
    double wre[3], wim[3];
    omega_of(w(), m, wre, wim);
    EXPECT_NEAR(zeta[0][m], wre[c.first], 1e-12);
    EXPECT_NEAR(zeta[1][m + 1], wim[c.second], 1e-12);
  }

  Zeta_k2u_k_OBL(zeta(), uk_dc, back());
  for (int d = 0; d < 3; ++d)
    for (std::size_t m = 0; m < field_size(); ++m) ASSERT_NEAR(back[d][m], v[d][m], 1e-12) << d << " " << m;

  // Full restoration gives omega of W (zero at k = 0), and selecting from it gives zeta again.
  Zeta_k2omega_k_OBL(zeta(), omega());
  for (std::size_t m = 2; m < field_size(); m += 2) {
    double wre[3], wim[3];
    omega_of(w(), m, wre, wim);
    for (int d = 0; d < 3; ++d) {
      ASSERT_NEAR(omega[d][m], wre[d], 1e-11);
      ASSERT_NEAR(omega[d][m + 1], wim[d], 1e-11);
    }
  }
  for (int d = 0; d < 3; ++d) EXPECT_EQ(omega[d][0], 0.0);
  Omega_k2zeta_k_OBL(omega(), zeta2());
  for (int c = 0; c < 2; ++c)
    for (std::size_t m = 0; m < field_size(); ++m) ASSERT_NEAR(zeta2[c][m], zeta[c][m], 1e-11);
  degree_oblique = 0.0;
}

// With no strain the oblique conversions are the rectangular ones.
TEST(Vorticity, ObliqueFormsReduceToRectangularAtZeroStrain) {
  set_grid_fft(8, 8, 8);
  degree_oblique = 0.0;
  TestFields u(3), zeta(2), a(3), b(3);
  random_solenoidal(u(), 0.0, 3);
  double dc[3], dc_obl[3];
  U_k2zeta_k_OBL(u(), zeta(), dc_obl);
  Zeta_k2u_k_OBL(zeta(), dc_obl, a());
  U_k2zeta_k(u(), zeta(), dc);
  Zeta_k2u_k(zeta(), dc, b());
  for (int d = 0; d < 3; ++d) {
    EXPECT_EQ(dc[d], dc_obl[d]);
    for (std::size_t m = 0; m < field_size(); ++m) ASSERT_NEAR(a[d][m], b[d][m], 1e-12);
  }
}

// vx = s sin(WAVE_Y y): strain_xy = (s WAVE_Y / 2) cos(WAVE_Y y), all other components zero.
TEST(Spectral, StrainOfShearWave) {
  set_grid_fft(8, 16, 8, 0.5);
  const double s = 0.8;
  TestFields u(3), zeta(2), strain(5);
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k) u[0][grid_index(i, j, k)] = s * std::sin(WAVE_Y * coord(j));
  for (int d = 0; d < 3; ++d) A2a_k(u[d]);
  double dc[3];
  U_k2zeta_k(u(), zeta(), dc);
  Zeta_k2Strain_k(zeta(), strain());
  for (int c = 0; c < 5; ++c) A_k2a(strain[c]);
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k) {
        const std::size_t m = grid_index(i, j, k);
        ASSERT_NEAR(strain[1][m], 0.5 * s * WAVE_Y * std::cos(WAVE_Y * coord(j)), 1e-12);
        for (int c : {0, 2, 3, 4}) ASSERT_NEAR(strain[c][m], 0.0, 1e-12) << c;
      }
}

TEST(VorticityDeath, NonZeroMeanVorticityIsRefused) {
  set_grid_fft(4, 4, 4);
  TestFields omega(3), zeta(2);
  omega[0][0] = 1.0;
  EXPECT_DEATH(Omega_k2zeta_k(omega(), zeta()), "Assertion `zetak\\[0\\]\\[0\\] == 0.0' failed");
  EXPECT_DEATH(Omega_k2zeta_k_OBL(omega(), zeta()), "zetak\\[0\\]\\[0\\] == 0.0");
}

}  // namespace

namespace {

// The fused truncation + velocity equals the 2/3 rule followed by the velocity, on both grids.
TEST(Vorticity, FusedTruncationMatchesSeparateSteps) {
  set_grid_fft(16, 8, 16);
  degree_oblique = 0.35;
  for (bool oblique : {false, true}) {
    TestFields zeta(2), zeta_ref(2), u_fused(3), u_ref(3);
    std::mt19937 gen(oblique ? 9 : 8);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (int c = 0; c < 2; ++c) {
      for (std::size_t m = 2; m < field_size(); ++m) zeta[c][m] = dist(gen);
      zeta_ref.data[c] = zeta.data[c];
    }
    double dc[3] = {0.5, -0.25, 2.0};
    Truncate_two_third_rule(zeta_ref[0]);
    Truncate_two_third_rule(zeta_ref[1]);
    if (oblique) {
      Zeta_k2u_k_OBL(zeta_ref(), dc, u_ref());
      Truncate_zeta_k2u_k_OBL(zeta(), dc, u_fused());
    } else {
      Zeta_k2u_k(zeta_ref(), dc, u_ref());
      Truncate_zeta_k2u_k(zeta(), dc, u_fused());
    }
    for (int c = 0; c < 2; ++c)
      for (std::size_t m = 0; m < field_size(); ++m) ASSERT_EQ(zeta[c][m], zeta_ref[c][m]) << oblique << " " << m;
    for (int d = 0; d < 3; ++d)
      for (std::size_t m = 0; m < field_size(); ++m) ASSERT_EQ(u_fused[d][m], u_ref[d][m]) << oblique << " " << m;
  }
  degree_oblique = 0.0;
}

// The variant for a cut inverse gives the same zeta and the same u below TRN_Z, and leaves u's
// entries from TRN_Z on as they were.
TEST(Vorticity, TruncationForCutInverseLeavesTheTails) {
  set_grid_fft(16, 8, 15);
  TestFields zeta(2), zeta_ref(2), u_kept(3), u_ref(3);
  std::mt19937 gen(12);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (int c = 0; c < 2; ++c) {
    for (std::size_t m = 2; m < field_size(); ++m) zeta[c][m] = dist(gen);
    zeta_ref.data[c] = zeta.data[c];
  }
  for (int d = 0; d < 3; ++d) u_kept.data[d].assign(field_size(), 5.0);
  double dc[3] = {0.5, -0.25, 2.0};
  Truncate_zeta_k2u_k(zeta_ref(), dc, u_ref());
  Truncate_zeta_k2u_k_kept(zeta(), dc, u_kept());
  for (int c = 0; c < 2; ++c)
    for (std::size_t m = 0; m < field_size(); ++m) ASSERT_EQ(zeta[c][m], zeta_ref[c][m]) << m;
  for (int d = 0; d < 3; ++d)
    for (std::size_t m = 0; m < field_size(); ++m) {
      const bool tail = static_cast<int>(m % NZ_) >= 2 * TRN_Z;
      ASSERT_EQ(u_kept[d][m], tail ? 5.0 : u_ref[d][m]) << d << " " << m;
    }
}

}  // namespace
