// Slaved Euler fluid steps and the steady and oscillatory mean-shear forcing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/fft.h"
#include "engine/fluid_operators.h"
#include "engine/fluid_solver.h"
#include "engine/time_step.h"
#include "engine/vorticity.h"
#include "tests/engine/engine_grid.h"

namespace {

CTime clock_at(int ts, double dt) {
  CTime c{};
  c.ts = ts;
  c.time = ts * dt;
  c.dt_fluid = c.dt_md = dt;
  c.hdt_fluid = c.hdt_md = dt / 2;
  return c;
}

class FluidSolver : public ::testing::Test {
 protected:
  void SetUp() override {
    set_grid_fft(8, 16, 8, 0.5);
    alloc_fluid_fields();
    NU = 0.3;
    Shear_rate = 0.2;
    Shear_AC = 0;
    Shear_frequency = 0.0;
    blocks = kept_blocks();
  }
  // zeta and uk_dc of the real-space velocity vel (destroyed).
  void store(TestFields& vel, TestFields& zeta, double* uk_dc) {
    for (int d = 0; d < 3; ++d) A2a_k(vel[d]);
    U_k2zeta_k(vel(), zeta(), uk_dc);
  }
  // zeta and uk_dc of a random real-space velocity.
  void random_state(unsigned seed, TestFields& zeta, double* uk_dc) {
    TestFields vel(3);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (int d = 0; d < 3; ++d)
      for (std::size_t m = 0; m < field_size(); ++m) vel[d][m] = dist(gen);
    store(vel, zeta, uk_dc);
  }
  // Real-space velocity of (zeta, uk_dc) into out.
  void velocity(TestFields& zeta, double* uk_dc, TestFields& out) {
    Zeta_k2u_k(zeta(), uk_dc, out());
    for (int d = 0; d < 3; ++d) A_k2a(out[d]);
  }
  std::array<Index_range, 4> blocks;
};

// A shear wave has no advection, so each step multiplies it by exactly exp(-NU*K^2*dt), whatever dt.
TEST_F(FluidSolver, ShearWaveDecaysExactlyPerStep) {
  for (double dt : {0.01, 5.0}) {
    TestFields vel(3), zeta(2), out(3);
    const double mean = 0.1 * NX * NY * NZ;
    for_each_point([&](int, int j, int k, std::size_t m) {
      // x velocity depending on y and z only, plus a mean flow along x: no advection
      vel[0][m] = 0.1 + std::sin(WAVE_Y * coord(j)) + 0.5 * std::cos(2 * WAVE_Z * coord(k));
    });
    double uk_dc[3];
    store(vel, zeta, uk_dc);
    const double dc_before = uk_dc[0];
    const CTime c = clock_at(0, dt);
    const int steps = 3;
    for (int s = 0; s < steps; ++s) NS_solver_slavedEuler(zeta(), c, uk_dc, blocks.data(), 4, nullptr);
    EXPECT_EQ(uk_dc[0], dc_before);  // the solver leaves the mean flow alone
    EXPECT_NEAR(uk_dc[0], mean, 1e-12 * mean);  // the mean flow is untouched by the solver
    const double ey = std::exp(-NU * WAVE_Y * WAVE_Y * dt * steps);
    const double ez = std::exp(-NU * 4 * WAVE_Z * WAVE_Z * dt * steps);
    velocity(zeta, uk_dc, out);
    for_each_point([&](int, int j, int k, std::size_t m) {
      ASSERT_NEAR(out[0][m], 0.1 + ey * std::sin(WAVE_Y * coord(j)) + 0.5 * ez * std::cos(2 * WAVE_Z * coord(k)),
                  1e-13);
    });
  }
}

// With no blocks the step only truncates zeta (2/3 rule); the k = 0 entries never change.
TEST_F(FluidSolver, ZeroBlocksOnlyTruncate) {
  TestFields zeta(2), expect(2);
  std::mt19937 gen(4);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (int c = 0; c < 2; ++c) {
    for (std::size_t m = 2; m < field_size(); ++m) zeta[c][m] = dist(gen);
    expect.data[c] = zeta.data[c];
    Truncate_two_third_rule(expect[c]);
  }
  double uk_dc[3] = {1.0, 2.0, 3.0};
  NS_solver_slavedEuler(zeta(), clock_at(0, 0.1), uk_dc, blocks.data(), 0, nullptr);
  for (int c = 0; c < 2; ++c) EXPECT_EQ(zeta.data[c], expect.data[c]);
  NS_solver_slavedEuler(zeta(), clock_at(0, 0.1), uk_dc, blocks.data(), 4, nullptr);
  EXPECT_EQ(zeta[0][0], 0.0);
  EXPECT_EQ(zeta[1][0], 0.0);
  EXPECT_EQ(uk_dc[0], 1.0);
}

// A flow with advection: the exponential update against the formula with the nonlinear term.
TEST_F(FluidSolver, UpdateUsesNonlinearTerm) {
  TestFields vel(3), zeta(2), expect(2);
  for_each_point([&](int i, int j, int, std::size_t m) {
    vel[0][m] = std::sin(WAVE_Y * coord(j));
    vel[2][m] = std::sin(WAVE_X * coord(i));
  });
  double uk_dc[3];
  store(vel, zeta, uk_dc);
  for (int c = 0; c < 2; ++c) expect.data[c] = zeta.data[c];
  Zeta_k2advection_k(expect(), uk_dc, f_ns0);  // N of the same state
  const double dt = 0.2;
  for (int c = 0; c < 2; ++c)
    for (std::size_t m = 0; m < field_size(); ++m) {
      const double e = std::exp(-NU * K2[m] * dt);
      expect[c][m] = K2[m] > 0 ? e * expect[c][m] + (1 - e) * f_ns0[c][m] / (NU * K2[m]) : expect[c][m];
    }
  NS_solver_slavedEuler(zeta(), clock_at(0, dt), uk_dc, blocks.data(), 4, nullptr);
  double largest = 0;
  for (int c = 0; c < 2; ++c)
    for (std::size_t m = 0; m < field_size(); ++m) {
      ASSERT_NEAR(zeta[c][m], expect[c][m], 1e-10);
      largest = std::max(largest, std::abs(f_ns0[c][m]));
    }
  EXPECT_GT(largest, 1.0);  // the case really has a nonlinear term
}

// The kept blocks take the one-pass advection and update; the same modes given as other blocks take
// the term first and the update after: both give the same state and term, entry for entry.
TEST_F(FluidSolver, OnePassUpdateEqualsTermThenUpdate) {
  for (const bool oblique : {false, true}) {
    SCOPED_TRACE(oblique ? "oblique" : "rectangular");
    degree_oblique = oblique ? 0.3 : 0.0;
    Shear_rate_eff = oblique ? 0.4 : 0.0;
    if (oblique) Update_K2_OBL();
    auto solve = [&](double** zeta, double* uk_dc, const Index_range* ranges, int count) {
      if (oblique) {
        NS_solver_slavedEuler_Shear_OBL(zeta, clock_at(0, 0.2), uk_dc, ranges, count, nullptr, nullptr);
      } else {
        NS_solver_slavedEuler(zeta, clock_at(0, 0.2), uk_dc, ranges, count, nullptr);
      }
    };
    TestFields vel(3), zeta(2), apart(2);
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (int d = 0; d < 3; ++d)
      for (std::size_t m = 0; m < field_size(); ++m) vel[d][m] = dist(gen);
    double uk_dc[3], uk_dc_apart[3];
    store(vel, zeta, uk_dc);
    for (int c = 0; c < 2; ++c) apart.data[c] = zeta.data[c];
    std::copy(uk_dc, uk_dc + 3, uk_dc_apart);
    const TestFields start = zeta;

    solve(zeta(), uk_dc, blocks.data(), 4);
    const std::vector<double> term0(f_ns0[0], f_ns0[0] + field_size()), term1(f_ns0[1], f_ns0[1] + field_size());
    // The same modes, each block split along k at an even index (a pair boundary).
    std::vector<Index_range> split;
    for (const Index_range& b : blocks) {
      Index_range low = b, high = b;
      low.kend = 1;
      high.kstart = 2;
      split.push_back(low);
      split.push_back(high);
    }
    solve(apart(), uk_dc_apart, split.data(), static_cast<int>(split.size()));
    bool changed = false;
    for (std::size_t m = 0; m < field_size(); ++m) {
      for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(zeta[c][m], apart[c][m]) << c << " " << m;
        changed = changed || zeta[c][m] != start.data[c][m];
      }
      ASSERT_EQ(term0[m], f_ns0[0][m]) << m;
      ASSERT_EQ(term1[m], f_ns0[1][m]) << m;
    }
    EXPECT_TRUE(changed);
  }
  degree_oblique = 0.0;
  Shear_rate_eff = 0.0;
  Init_fft();
}

// Steady forcing with NY = 64: rows 16 and 48 pinned to -/+ Shear_rate*LY/4, force = the change.
TEST_F(FluidSolver, SteadyForcingPinsQuarterRows) {
  set_grid_fft(4, 64, 4, 0.5);
  alloc_fluid_fields();
  TestFields vel(3), zeta(2), out(3);
  auto initial = [](int j) { return 0.05 * std::sin(WAVE_Y * coord(j)); };
  for_each_point([&](int, int j, int, std::size_t m) { vel[0][m] = initial(j); });
  double uk_dc[3];
  store(vel, zeta, uk_dc);
  Mean_shear_sustaining_yforce_PBC(zeta(), uk_dc, Shear_force, clock_at(3, 0.1));
  const double V = Shear_rate * LY / 4;
  velocity(zeta, uk_dc, out);
  for_each_point([&](int, int j, int, std::size_t m) {
    const double target = j == 16 ? -V : j == 48 ? V : initial(j);
    ASSERT_NEAR(out[0][m], target, 1e-13) << j;
    ASSERT_NEAR(Shear_force[0][m], target - initial(j), 1e-13) << j;
    ASSERT_EQ(Shear_force[1][m], 0.0);
    ASSERT_EQ(Shear_force[2][m], 0.0);
  });
}

struct OscCase {
  int ts;
  double dt, frequency;
};

class OscillatoryForcing : public FluidSolver, public ::testing::WithParamInterface<OscCase> {};

// The x velocity becomes the zigzag times cos(frequency * ts * dt); the force is the change that
// acts: the zigzag less the modes the 2/3 rule removes from the state again, less the old velocity.
TEST_P(OscillatoryForcing, SetsZigzagProfile) {
  const OscCase c = GetParam();
  Shear_AC = 1;
  Shear_frequency = c.frequency;
  TestFields vel(3), zeta(2), out(3), kept(1);
  auto initial = [](int j, int k) { return 0.05 * std::sin(WAVE_Y * coord(j)) + 0.02 * std::cos(WAVE_Z * coord(k)); };
  for_each_point([&](int, int j, int k, std::size_t m) { vel[0][m] = initial(j, k); });
  double uk_dc[3];
  store(vel, zeta, uk_dc);
  // The whole type-1 step: zero blocks, so only the forcing changes the flow (initial modes are kept).
  NS_solver_slavedEuler_Shear_PBC(zeta(), clock_at(c.ts, c.dt), uk_dc, blocks.data(), 0, nullptr, Shear_force);
  const double amp = std::cos(c.frequency * c.ts * c.dt);
  auto zigzag = [&](int j) {
    const double y = coord(j);
    return Shear_rate * amp * (y < LY / 4 ? -y : y < 3 * LY / 4 ? y - LY / 2 : LY - y);
  };
  for_each_point([&](int, int j, int, std::size_t m) { kept[0][m] = zigzag(j); });
  A2a_k(kept[0]);
  Truncate_two_third_rule(kept[0]);
  A_k2a(kept[0]);
  velocity(zeta, uk_dc, out);
  double cut_part = 0.0;  // the largest part of the zigzag the rule removes
  for_each_point([&](int, int j, int k, std::size_t m) {
    ASSERT_NEAR(out[0][m], zigzag(j), 1e-13) << j;
    ASSERT_NEAR(Shear_force[0][m], kept[0][m] - initial(j, k), 1e-13) << j;
    ASSERT_EQ(Shear_force[1][m], 0.0);
    ASSERT_EQ(Shear_force[2][m], 0.0);
    cut_part = std::max(cut_part, std::abs(zigzag(j) - kept[0][m]));
  });
  EXPECT_GT(cut_part, 1e-3 * Shear_rate * LY * std::abs(amp));  // the kinks do carry cut modes
  // Zigzag peaks: -Shear_rate*LY/4 at LY/4, +Shear_rate*LY/4 at 3LY/4.
  EXPECT_NEAR(out[0][grid_index(0, NY / 4, 0)], -Shear_rate * LY / 4 * amp, 1e-13);
  EXPECT_NEAR(out[0][grid_index(0, 3 * NY / 4, 0)], Shear_rate * LY / 4 * amp, 1e-13);
}

INSTANTIATE_TEST_SUITE_P(Times, OscillatoryForcing,
                         ::testing::Values(OscCase{0, 0.1, 2.0}, OscCase{5, 0.1, 2.0}, OscCase{7, 0.05, 0.3}));

// Type 1 with Shear_AC = 0 dispatches to the steady forcing.
TEST_F(FluidSolver, ShearStepDispatchesSteadyForcing) {
  TestFields zeta(2);
  double uk_dc[3] = {0, 0, 0};
  NS_solver_slavedEuler_Shear_PBC(zeta(), clock_at(0, 0.1), uk_dc, blocks.data(), 4, nullptr, Shear_force);
  const double V = Shear_rate * LY / 4;
  EXPECT_NEAR(Shear_force[0][grid_index(1, NY / 4, 2)], -V, 1e-14);
  EXPECT_EQ(Shear_force[0][grid_index(1, NY / 4 + 1, 2)], 0.0);
}

// The type-1 step that leaves the new velocity in u gives exactly the state, force and velocity of
// the step followed by the separate velocity pass, for the steady and the oscillatory forcing.
TEST_F(FluidSolver, ShearStepWithVelocityEqualsTwoPasses) {
  for (const int ac : {0, 1}) {
    SCOPED_TRACE(ac);
    Shear_AC = ac;
    Shear_frequency = ac ? 0.7 : 0.0;
    TestFields zeta(2), ref_zeta(2), ref_force(3), ref_u(3);
    double uk_dc[3], ref_dc[3];
    random_state(9, zeta, uk_dc);
    for (int c = 0; c < 2; ++c) ref_zeta.data[c] = zeta.data[c];
    std::copy(uk_dc, uk_dc + 3, ref_dc);
    const CTime clock = clock_at(3, 0.1);

    NS_solver_slavedEuler_Shear_PBC(ref_zeta(), clock, ref_dc, blocks.data(), 4, nullptr, Shear_force);
    Truncate_zeta_k2u_k_kept(ref_zeta(), ref_dc, u);
    for (int d = 0; d < 3; ++d) {
      std::copy_n(u[d], field_size(), ref_u[d]);
      std::copy_n(Shear_force[d], field_size(), ref_force[d]);
      std::fill_n(u[d], field_size(), 7.0);
    }
    NS_solver_slavedEuler_Shear_PBC_velocity(zeta(), clock, uk_dc, blocks.data(), 4, nullptr, Shear_force);
    for (int d = 0; d < 3; ++d) EXPECT_EQ(uk_dc[d], ref_dc[d]);
    for (std::size_t m = 0; m < field_size(); ++m) {
      for (int c = 0; c < 2; ++c) ASSERT_EQ(zeta[c][m], ref_zeta[c][m]) << c << " " << m;
      for (int d = 0; d < 3; ++d) {
        ASSERT_EQ(u[d][m], ref_u[d][m]) << d << " " << m;
        ASSERT_EQ(Shear_force[d][m], ref_force[d][m]) << d << " " << m;
      }
    }
  }
}

// The type-1 step that ends with the real-space velocity gives the state, force, fixed mean flow and
// real-space velocity of the step with the velocity pass, the fix and the cut inverse transform.
TEST_F(FluidSolver, ShearStepToRealVelocityEqualsFieldAtATime) {
  auto fix = [](double* dc) { dc[1] = 0.0; };
  for (const int ac : {0, 1}) {
    SCOPED_TRACE(ac);
    Shear_AC = ac;
    Shear_frequency = ac ? 0.7 : 0.0;
    TestFields zeta(2), ref_zeta(2), ref_force(3), ref_u(3);
    double uk_dc[3], ref_dc[3];
    random_state(19, zeta, uk_dc);
    for (int c = 0; c < 2; ++c) ref_zeta.data[c] = zeta.data[c];
    std::copy(uk_dc, uk_dc + 3, ref_dc);
    const CTime clock = clock_at(3, 0.1);

    NS_solver_slavedEuler_Shear_PBC_velocity(ref_zeta(), clock, ref_dc, blocks.data(), 4, nullptr, Shear_force);
    fix(ref_dc);
    for (int d = 0; d < 3; ++d) {
      u[d][0] = ref_dc[d];
      A_k2a_cut(u[d]);
      std::copy_n(u[d], field_size(), ref_u[d]);
      std::copy_n(Shear_force[d], field_size(), ref_force[d]);
      std::fill_n(u[d], field_size(), 7.0);
    }
    NS_solver_slavedEuler_Shear_PBC_real_velocity(zeta(), clock, uk_dc, blocks.data(), 4, nullptr, Shear_force, fix);
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(uk_dc[d], ref_dc[d], 1e-13);
    for (std::size_t m = 0; m < field_size(); ++m)
      for (int c = 0; c < 2; ++c) ASSERT_NEAR(zeta[c][m], ref_zeta[c][m], 1e-12) << c << " " << m;
    for_each_point([&](int, int, int, std::size_t m) {
      for (int d = 0; d < 3; ++d) {
        ASSERT_NEAR(u[d][m], ref_u[d][m], 1e-12) << d << " " << m;
        ASSERT_NEAR(Shear_force[d][m], ref_force[d][m], 1e-12) << d << " " << m;
      }
    });
  }
}

TEST_F(FluidSolver, SolventRhsIsAdvectionWithZeroMeanRate) {
  TestFields a(3), b(3), rhs_a(2), rhs_b(2);
  for_each_point([&](int i, int j, int k, std::size_t m) {
    a[0][m] = b[0][m] = std::sin(WAVE_Y * coord(j)) * std::cos(WAVE_Z * coord(k));
    a[2][m] = b[2][m] = std::sin(WAVE_X * coord(i));
  });
  double mean_rate[3] = {5, 5, 5};
  Rhs_solvent(a(), rhs_a(), nullptr, nullptr, mean_rate);
  U2advection_k(b(), rhs_b());
  for (int c = 0; c < 2; ++c) EXPECT_EQ(rhs_a.data[c], rhs_b.data[c]);
  EXPECT_EQ(mean_rate[0], 0.0);
  EXPECT_EQ(mean_rate[1], 0.0);
  EXPECT_EQ(mean_rate[2], 0.0);
}

// Oblique step at zero strain and shear: the same exact decay of a shear wave.
TEST_F(FluidSolver, ObliqueStepDecaysShearWave) {
  degree_oblique = 0.0;
  Shear_rate_eff = 0.0;
  TestFields vel(3), zeta(2), out(3);
  for_each_point([&](int, int, int k, std::size_t m) { vel[1][m] = std::sin(WAVE_Z * coord(k)); });
  for (int d = 0; d < 3; ++d) A2a_k(vel[d]);
  double uk_dc[3];
  U_k2zeta_k_OBL(vel(), zeta(), uk_dc);
  const double dt = 0.5;
  NS_solver_slavedEuler_Shear_OBL(zeta(), clock_at(0, dt), uk_dc, blocks.data(), 4, nullptr, Shear_force);
  Zeta_k2u_k_OBL(zeta(), uk_dc, out());
  for (int d = 0; d < 3; ++d) A_k2a(out[d]);
  const double e = std::exp(-NU * WAVE_Z * WAVE_Z * dt);
  for_each_point([&](int, int, int k, std::size_t m) { ASSERT_NEAR(out[1][m], e * std::sin(WAVE_Z * coord(k)), 1e-13); });
}

}  // namespace
