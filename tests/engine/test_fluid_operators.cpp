// Advection term, viscous term and projection of the fluid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/fft.h"
#include "engine/fluid_operators.h"
#include "engine/derivatives.h"
#include "engine/time_step.h"
#include "engine/vorticity.h"
#include "tests/engine/engine_grid.h"

namespace {

double kvec(std::size_t m, int d) {
  return d == 0 ? KX_int[m] * WAVE_X : d == 1 ? KY_int[m] * WAVE_Y : KZ_int[m] * WAVE_Z;
}

void random_field(double* a, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (std::size_t m = 0; m < field_size(); ++m) a[m] = dist(gen);
}

class Advection : public ::testing::Test {
 protected:
  void SetUp() override {
    set_grid_fft(16, 8, 8, 0.5);
    alloc_fluid_fields();
    degree_oblique = 0.0;
    Shear_rate_eff = 0.0;
  }
  void TearDown() override {
    degree_oblique = 0.0;
    Shear_rate_eff = 0.0;
  }
};

// v = (sin(Wy y), 0, sin(Wx x)): -curl(div(v v)) = (-Wx Wy cos(Wx x) cos(Wy y), -Wx^2 sin(Wx x) sin(Wy y), 0).
TEST_F(Advection, FiveProductFormMatchesAnalyticTerm) {
  TestFields vel(3), adv(2);
  for_each_point([&](int i, int j, int, std::size_t m) {
    vel[0][m] = std::sin(WAVE_Y * coord(j));
    vel[2][m] = std::sin(WAVE_X * coord(i));
  });
  U2advection_k(vel(), adv());
  for (int d = 0; d < 3; ++d) A_k2a(vel[d]);
  for_each_point([&](int i, int j, int, std::size_t m) {
    const double x = coord(i), y = coord(j);
    ASSERT_NEAR(vel[0][m], -WAVE_X * WAVE_Y * std::cos(WAVE_X * x) * std::cos(WAVE_Y * y), 1e-12);
    ASSERT_NEAR(vel[1][m], -WAVE_X * WAVE_X * std::sin(WAVE_X * x) * std::sin(WAVE_Y * y), 1e-12);
    ASSERT_NEAR(vel[2][m], 0.0, 1e-12);
  });
}

// Uniform flow and a single shear wave carry no advection; zeta is only truncated.
TEST_F(Advection, UniformFlowAndShearWaveGiveZero) {
  TestFields vel(3), zeta(2), adv(2);
  double uk_dc[3] = {0.3 * NX * NY * NZ, -0.1 * NX * NY * NZ, 0.2 * NX * NY * NZ};
  adv.data[0].assign(field_size(), 9.0);
  Zeta_k2advection_k(zeta(), uk_dc, adv());
  for (int c = 0; c < 2; ++c)
    for (std::size_t m = 0; m < field_size(); ++m) ASSERT_NEAR(adv[c][m], 0.0, 1e-9);

  for_each_point([&](int, int j, int, std::size_t m) { vel[0][m] = std::sin(WAVE_Y * coord(j)); });
  for (int d = 0; d < 3; ++d) A2a_k(vel[d]);
  U_k2zeta_k(vel(), zeta(), uk_dc);
  const std::vector<double> before = zeta.data[0];
  Zeta_k2advection_k(zeta(), uk_dc, adv());
  for (int c = 0; c < 2; ++c)
    for (std::size_t m = 0; m < field_size(); ++m) ASSERT_NEAR(adv[c][m], 0.0, 1e-9);
  for (std::size_t m = 0; m < field_size(); ++m) ASSERT_NEAR(zeta[0][m], before[m], 1e-12);  // low mode kept
}

// Without strain and shear, the oblique form curl(u x omega) gives the same term as the
// rectangular form, compared as full vorticity components.
TEST_F(Advection, ObliqueFormAgreesAtZeroStrain) {
  TestFields vel(3), zeta(2), zeta_obl(2), adv(2), adv_obl(2), rect_term(3), obl_term(3);
  for_each_point([&](int i, int j, int k, std::size_t m) {
    vel[0][m] = std::sin(WAVE_Y * coord(j)) + 0.3 * std::cos(WAVE_Z * coord(k));
    vel[1][m] = 0.5 * std::sin(WAVE_Z * coord(k));
    vel[2][m] = std::sin(WAVE_X * coord(i)) + 0.2 * std::cos(2 * WAVE_Y * coord(j));
  });
  for (int d = 0; d < 3; ++d) A2a_k(vel[d]);
  double uk_dc[3];
  U_k2zeta_k(vel(), zeta(), uk_dc);
  Zeta_k2advection_k(zeta(), uk_dc, adv());
  for (int d = 0; d < 3; ++d) rect_term.data[d].assign(u[d], u[d] + field_size());
  U_k2zeta_k_OBL(vel(), zeta_obl(), uk_dc);
  Zeta_k2advection_k_OBL(zeta_obl(), uk_dc, adv_obl());
  Zeta_k2omega_k_OBL(adv_obl(), obl_term());
  for (int d = 0; d < 3; ++d)
    for (std::size_t m = 2; m < field_size(); ++m) ASSERT_NEAR(obl_term[d][m], rect_term[d][m], 1e-9) << d << " " << m;
}

// The mean-shear correction: oblique velocity v = (0, f(z), 0), f = 0.5 sin(Wz z), whose own
// advection vanishes; with G = 2*Shear_rate_eff the term is
// curl(-G f, -g G f, 0) = (g s Wz cos(Wz z), -s Wz cos(Wz z), 0) with s = Shear_rate_eff.
TEST_F(Advection, ObliqueShearCorrection) {
  const double g = 0.25, s = 0.4;
  degree_oblique = g;
  Shear_rate_eff = s;
  for (std::size_t m = 0; m < field_size(); ++m) {
    const double kx = kvec(m, 0), ky = kvec(m, 1) - g * kvec(m, 0), kz = kvec(m, 2);
    K2[m] = kx * kx + ky * ky + kz * kz;
    IK2[m] = K2[m] > 0.0 ? 1.0 / K2[m] : 0.0;
  }
  TestFields w(3), zeta(2), adv(2), term(3);
  for_each_point([&](int, int, int k, std::size_t m) {
    const double f = 0.5 * std::sin(WAVE_Z * coord(k));
    w[0][m] = g * f;  // lowered components of v
    w[1][m] = (1 + g * g) * f;
  });
  for (int d = 0; d < 3; ++d) A2a_k(w[d]);
  double uk_dc[3];
  U_k2zeta_k_OBL(w(), zeta(), uk_dc);
  Zeta_k2advection_k_OBL(zeta(), uk_dc, adv());
  Zeta_k2omega_k_OBL(adv(), term());
  for (int d = 0; d < 3; ++d) A_k2a(term[d]);
  for_each_point([&](int, int, int k, std::size_t m) {
    const double c = std::cos(WAVE_Z * coord(k));
    ASSERT_NEAR(term[0][m], g * s * WAVE_Z * c, 1e-12);
    ASSERT_NEAR(term[1][m], -s * WAVE_Z * c, 1e-12);
    ASSERT_NEAR(term[2][m], 0.0, 1e-12);
  });
}

// The solver pass that also leaves the new velocity in u gives exactly the state, term and velocity
// of the slaved Euler step followed by the separate velocity pass, on both grids (zeta starts uncut,
// u with junk).
TEST_F(Advection, SlavedEulerWithVelocityEqualsTwoPasses) {
  NU = 0.3;
  for (const bool oblique : {false, true}) {
    if (oblique) {
      degree_oblique = 0.3;
      Shear_rate_eff = -0.7;
      Update_K2_OBL();
    }
    TestFields zeta(2), adv(2), ref_zeta(2), ref_adv(2), ref_u(3);
    for (int c = 0; c < 2; ++c) {
      random_field(zeta[c], 70 + c);
      zeta[c][0] = zeta[c][1] = 0.0;
      ref_zeta.data[c] = zeta.data[c];
    }
    double uk_dc[3] = {0.2, -0.1, 0.3}, ref_dc[3] = {0.2, -0.1, 0.3};
    for (int d = 0; d < 3; ++d) std::fill_n(u[d], field_size(), 7.0);
    if (oblique) {
      Zeta_k2advection_k_OBL_slaved_euler(ref_zeta(), ref_dc, ref_adv(), 0.05);
      Zeta_k2u_k_OBL(ref_zeta(), ref_dc, u);
    } else {
      Zeta_k2advection_k_slaved_euler(ref_zeta(), ref_dc, ref_adv(), 0.05);
      Truncate_zeta_k2u_k_kept(ref_zeta(), ref_dc, u);
    }
    for (int d = 0; d < 3; ++d) std::copy_n(u[d], field_size(), ref_u[d]);

    for (int d = 0; d < 3; ++d) std::fill_n(u[d], field_size(), 7.0);
    if (oblique) {
      Zeta_k2advection_k_OBL_slaved_euler_velocity(zeta(), uk_dc, adv(), 0.05);
    } else {
      Zeta_k2advection_k_slaved_euler_velocity(zeta(), uk_dc, adv(), 0.05);
    }
    for (int c = 0; c < 2; ++c)
      for (std::size_t m = 0; m < field_size(); ++m) {
        ASSERT_EQ(zeta[c][m], ref_zeta[c][m]) << oblique << " " << c << " " << m;
        ASSERT_EQ(adv[c][m], ref_adv[c][m]) << oblique << " " << c << " " << m;
      }
    for (int d = 0; d < 3; ++d)
      for (std::size_t m = 0; m < field_size(); ++m) ASSERT_EQ(u[d][m], ref_u[d][m]) << oblique << " " << d << " " << m;
  }
  Init_fft();  // rectangular wave tables again
}

// The plane-by-plane step that ends with the real-space velocity gives the state of the slaved Euler
// step, the real-space velocity of the advanced state with the given mean flow, and the term where the
// 2/3 rule keeps modes, on even and odd grids (zeta starts uncut, u with junk).
TEST_F(Advection, SlavedEulerToRealVelocityEqualsFieldAtATime) {
  NU = 0.3;
  const int grids[][3] = {{16, 8, 8}, {9, 10, 7}};
  for (const auto& n : grids) {
    SCOPED_TRACE(testing::Message() << n[0] << "x" << n[1] << "x" << n[2]);
    set_grid_fft(n[0], n[1], n[2], 0.5);
    alloc_fluid_fields();
    TestFields zeta(2), ref_zeta(2), ref_adv(2), ref_u(3);
    double** adv = alloc_fields(2);
    for (int c = 0; c < 2; ++c) {
      random_field(zeta[c], 80 + c);
      zeta[c][0] = zeta[c][1] = 0.0;
      ref_zeta.data[c] = zeta.data[c];
    }
    double uk_dc[3] = {0.2, -0.1, 0.3}, ref_dc[3] = {0.2, -0.1, 0.3};
    const double mean[3] = {0.0, -0.1, 0.5};
    Zeta_k2advection_k_slaved_euler_velocity(ref_zeta(), ref_dc, ref_adv(), 0.05);
    for (int d = 0; d < 3; ++d) {
      u[d][0] = mean[d];
      A_k2a_cut(u[d]);
      std::copy_n(u[d], field_size(), ref_u[d]);
      std::fill_n(u[d], field_size(), 7.0);
    }
    ASSERT_TRUE(Fft_stageable(u[0]) && Fft_stageable(adv[0]));
    Zeta_k2advection_k_slaved_euler_real_velocity(zeta(), uk_dc, adv, 0.05, mean);
    // The velocity alone, of a state the step left cut.
    TestFields vel_ref(3), cut_zeta(2);
    for (int c = 0; c < 2; ++c) cut_zeta.data[c] = zeta.data[c];
    double dc[3] = {mean[0], mean[1], mean[2]};
    Truncate_zeta_k2u_k_kept(cut_zeta(), dc, vel_ref());
    for (int d = 0; d < 3; ++d) A_k2a_cut(vel_ref[d]);
    std::vector<std::vector<double>> stepped(3);
    for (int d = 0; d < 3; ++d) stepped[d].assign(u[d], u[d] + field_size());
    Truncate_zeta_k2u_real(zeta(), mean);
    for_each_point([&](int, int, int, std::size_t m) {
      for (int d = 0; d < 3; ++d) ASSERT_NEAR(u[d][m], vel_ref[d][m], 1e-12) << d << " " << m;
    });
    for (int d = 0; d < 3; ++d) std::copy(stepped[d].begin(), stepped[d].end(), u[d]);
    for (int d = 0; d < 3; ++d) ASSERT_EQ(uk_dc[d], ref_dc[d]);
    for (int c = 0; c < 2; ++c)
      for (std::size_t m = 0; m < field_size(); ++m) {
        ASSERT_NEAR(zeta[c][m], ref_zeta[c][m], 1e-12) << c << " " << m;
        const std::size_t row = m / NZ_;
        const int i = static_cast<int>(row / NY), j = static_cast<int>(row % NY), k = static_cast<int>(m % NZ_);
        if (std::abs(Calc_KX(i, j, k)) < TRN_X && std::abs(Calc_KY(i, j, k)) < TRN_Y && Calc_KZ(i, j, k) < TRN_Z) {
          ASSERT_NEAR(adv[c][m], ref_adv[c][m], 1e-10) << c << " " << m;
        }
      }
    for_each_point([&](int, int, int, std::size_t m) {
      for (int d = 0; d < 3; ++d) ASSERT_NEAR(u[d][m], ref_u[d][m], 1e-12) << d << " " << m;
    });
    release_fields(adv, 2);
  }
}

// The oblique advection term of a random flow at a random strain equals its field-at-a-time form:
// velocity and vorticity to real space, u x omega, back, the mean-shear correction, the curl and the
// selection of the stored pair.
TEST_F(Advection, ObliqueTermEqualsFieldAtATime) {
  degree_oblique = 0.3;
  Shear_rate_eff = -0.7;
  Update_K2_OBL();
  TestFields zeta(2), adv(2), ref_zeta(2), ref_adv(2), ref_u(3), ref_w(3);
  for (int c = 0; c < 2; ++c) {
    random_field(zeta[c], 60 + c);
    zeta[c][0] = zeta[c][1] = 0.0;
    ref_zeta.data[c] = zeta.data[c];
  }
  double uk_dc[3] = {0.2, -0.1, 0.3}, ref_dc[3] = {0.2, -0.1, 0.3};
  Zeta_k2advection_k_OBL(zeta(), uk_dc, adv());

  Truncate_zeta_k2u_k_OBL(ref_zeta(), ref_dc, ref_u());
  const std::vector<double> wy = ref_u.data[1];
  Zeta_k2omega_k_OBL(ref_zeta(), ref_w());
  for (int d = 0; d < 3; ++d) {
    A_k2a(ref_u[d]);
    A_k2a(ref_w[d]);
  }
  for (std::size_t m = 0; m < field_size(); ++m) {
    const double x = ref_u[0][m], y = ref_u[1][m], z = ref_u[2][m];
    ref_u[0][m] = y * ref_w[2][m] - z * ref_w[1][m];
    ref_u[1][m] = z * ref_w[0][m] - x * ref_w[2][m];
    ref_u[2][m] = x * ref_w[1][m] - y * ref_w[0][m];
  }
  for (int d = 0; d < 3; ++d) A2a_k(ref_u[d]);
  for (std::size_t m = 0; m < field_size(); ++m) {
    ref_u[0][m] -= 2.0 * Shear_rate_eff * wy[m];
    ref_u[1][m] -= degree_oblique * wy[m] * (2.0 * Shear_rate_eff);
  }
  U_k2rotation_k(ref_u());
  Omega_k2zeta_k_OBL(ref_u(), ref_adv());
  for (int c = 0; c < 2; ++c)
    for (std::size_t m = 0; m < field_size(); ++m) {
      ASSERT_EQ(zeta[c][m], ref_zeta[c][m]) << m;
      ASSERT_NEAR(adv[c][m], ref_adv[c][m], 1e-12) << c << " " << m;
    }
  for (int d = 0; d < 3; ++d)
    for (std::size_t m = 0; m < field_size(); ++m) ASSERT_NEAR(u[d][m], ref_u[d][m], 1e-12) << d << " " << m;
  Init_fft();  // rectangular wave tables again
}

TEST(ViscousTerm, SubtractsOverTheBlockOnly) {
  set_grid_fft(8, 8, 8);
  NU = 0.7;
  TestFields zeta(2), rhs(2);
  random_field(zeta[0], 1);
  random_field(zeta[1], 2);
  random_field(rhs[0], 3);
  random_field(rhs[1], 4);
  const std::vector<double> r0 = rhs.data[0], r1 = rhs.data[1];
  const Index_range block{1, 2, 5, 7, 0, 3};
  Add_zeta_viscous_term(zeta(), rhs(), block);
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ_; ++k) {
        const std::size_t m = grid_index(i, j, k);
        const bool inside = i >= 1 && i <= 2 && j >= 5 && k <= 3;
        ASSERT_DOUBLE_EQ(rhs[0][m], inside ? r0[m] - NU * K2[m] * zeta[0][m] : r0[m]);
        ASSERT_DOUBLE_EQ(rhs[1][m], inside ? r1[m] - NU * K2[m] * zeta[1][m] : r1[m]);
      }
  // Empty blocks (a start past its end) change nothing.
  const std::vector<double> after = rhs.data[0];
  for (const Index_range& empty : {Index_range{3, 2, 0, 7, 0, 9}, Index_range{0, 7, 4, 3, 0, 9},
                                   Index_range{0, 7, 0, 7, 5, 4}})
    Add_zeta_viscous_term(zeta(), rhs(), empty);
  EXPECT_EQ(rhs.data[0], after);
}

// Projection: divergence-free result, idempotent, gradients removed, mean flow kept; the oblique
// form at zero strain is the rectangular one, and with strain it leaves K . u = 0.
TEST(Projection, RemovesLongitudinalPart) {
  set_grid_fft(8, 16, 8, 0.5);
  TestFields vel(3), div(1);
  for (int d = 0; d < 3; ++d) random_field(vel[d], 10 + d);
  const double mean[3] = {vel[0][0], vel[1][0], vel[2][0]};
  Solenoidal_uk(vel());
  U_k2divergence_k(vel(), div[0]);
  for (std::size_t m = 0; m < field_size(); ++m) ASSERT_NEAR(div[0][m], 0.0, 1e-12);
  for (int d = 0; d < 3; ++d) EXPECT_EQ(vel[d][0], mean[d]);
  TestFields again = vel;
  again.ptr = {again.data[0].data(), again.data[1].data(), again.data[2].data()};
  Solenoidal_uk(again());
  for (int d = 0; d < 3; ++d)
    for (std::size_t m = 0; m < field_size(); ++m) ASSERT_NEAR(again[d][m], vel[d][m], 1e-14);

  // Gradient K f vanishes except at k = 0.
  TestFields grad(3);
  std::vector<double> f(field_size());
  random_field(f.data(), 20);
  for (std::size_t m = 0; m < field_size(); ++m)
    for (int d = 0; d < 3; ++d) grad[d][m] = kvec(m, d) * f[m] + (m == 0 ? 1.0 + d : 0.0);
  Solenoidal_uk(grad());
  for (int d = 0; d < 3; ++d)
    for (std::size_t m = 0; m < field_size(); ++m) ASSERT_NEAR(grad[d][m], m == 0 ? 1.0 + d : 0.0, 1e-13);
}

TEST(Projection, ObliqueForm) {
  set_grid_fft(8, 8, 8);
  TestFields a(3), b(3);
  for (int d = 0; d < 3; ++d) {
    random_field(a[d], 30 + d);
    b.data[d] = a.data[d];
  }
  degree_oblique = 0.0;
  Solenoidal_uk(a());
  Solenoidal_uk_OBL(b());
  for (int d = 0; d < 3; ++d) EXPECT_EQ(a.data[d], b.data[d]);

  const double g = 0.6;
  degree_oblique = g;
  for (std::size_t m = 0; m < field_size(); ++m) {
    const double kx = kvec(m, 0), ky = kvec(m, 1) - g * kvec(m, 0), kz = kvec(m, 2);
    K2[m] = kx * kx + ky * ky + kz * kz;
    IK2[m] = K2[m] > 0.0 ? 1.0 / K2[m] : 0.0;
  }
  for (int d = 0; d < 3; ++d) random_field(b[d], 40 + d);
  Solenoidal_uk_OBL(b());
  for (std::size_t m = 1; m < field_size(); ++m)
    ASSERT_NEAR(kvec(m, 0) * b[0][m] + kvec(m, 1) * b[1][m] + kvec(m, 2) * b[2][m], 0.0, 1e-12) << m;
  const std::vector<double> once = b.data[1];
  Solenoidal_uk_OBL(b());
  for (std::size_t m = 0; m < field_size(); ++m) ASSERT_NEAR(b[1][m], once[m], 1e-13);
  degree_oblique = 0.0;
}

}  // namespace

// The one-pass truncation and projection equals the 2/3 rule on each component, then the
// projection, entry for entry, on even and odd grids.
TEST(Projection, TruncatedProjectionEqualsTruncateThenProject) {
  const int grids[][3] = {{8, 16, 8}, {9, 6, 11}, {12, 10, 5}};
  for (const auto& n : grids) {
    SCOPED_TRACE(testing::Message() << n[0] << "x" << n[1] << "x" << n[2]);
    set_grid_fft(n[0], n[1], n[2]);
    TestFields one(3), apart(3);
    for (int d = 0; d < 3; ++d) {
      random_field(one[d], 40 + d);
      apart.data[d] = one.data[d];
    }
    Truncate_solenoidal_uk(one());
    for (int d = 0; d < 3; ++d) Truncate_two_third_rule(apart[d]);
    Solenoidal_uk(apart());
    for (int d = 0; d < 3; ++d)
      for (std::size_t m = 0; m < field_size(); ++m) ASSERT_EQ(one[d][m], apart[d][m]) << d << " " << m;
  }
}
