// The shear step forces the state the solver leaves (through its cut inverse
// transforms) exactly as the forcing routines do when called on their own after
// a plain solver step. For a flow along x that does not vary along x
// (divergence-free before and after the forcing) the forced state holds the
// target profile exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/fft.h"
#include "engine/fluid_solver.h"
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

struct ForcingCase {
  int shear_ac;
  double frequency;
  int ts;
};

class ShearStepForcing : public ::testing::TestWithParam<ForcingCase> {};

TEST_P(ShearStepForcing, MatchesSolverThenForcing) {
  const ForcingCase fc = GetParam();
  for (const bool x_flow : {false, true}) {
    SCOPED_TRACE(x_flow ? "x flow" : "random flow");
    set_grid_fft(8, 16, 8, 0.5);
    alloc_fluid_fields();
    NU = 0.3;
    Shear_rate = 0.2;
    Shear_AC = fc.shear_ac;
    Shear_frequency = fc.frequency;
    const auto blocks = kept_blocks();
    const CTime clock = clock_at(fc.ts, 0.1);

    TestFields vel(3), zeta(2), apart(2), force_apart(3), out(3);
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (int d = 0; d < 3; ++d)
      for_each_point([&](int, int j, int k, std::size_t m) {
        if (!x_flow) {
          vel[d][m] = dist(gen);
        } else if (d == 0) {
          vel[d][m] =
              0.1 + std::sin(WAVE_Y * coord(j)) * std::cos(WAVE_Z * coord(k)) + 0.3 * std::cos(3 * WAVE_Y * coord(j));
        }
      });
    for (int d = 0; d < 3; ++d) A2a_k(vel[d]);
    double uk_dc[3];
    U_k2zeta_k(vel(), zeta(), uk_dc);
    for (int c = 0; c < 2; ++c) apart.data[c] = zeta.data[c];
    double uk_dc_apart[3] = {uk_dc[0], uk_dc[1], uk_dc[2]};

    NS_solver_slavedEuler_Shear_PBC(zeta(), clock, uk_dc, blocks.data(), 4, nullptr, Shear_force);
    NS_solver_slavedEuler(apart(), clock, uk_dc_apart, blocks.data(), 4, nullptr);
    if (fc.shear_ac == 0) {
      Mean_shear_sustaining_yforce_PBC(apart(), uk_dc_apart, force_apart(), clock);
    } else {
      Mean_shear_sustaining_kforce_PBC(apart(), uk_dc_apart, force_apart(), clock);
    }
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(uk_dc[d], uk_dc_apart[d], 1e-10);
    for (int c = 0; c < 2; ++c)
      for (std::size_t m = 0; m < field_size(); ++m) ASSERT_NEAR(zeta[c][m], apart[c][m], 1e-10) << c << " " << m;
    for (int d = 0; d < 3; ++d)
      for_each_point([&](int, int, int, std::size_t m) {
        ASSERT_NEAR(Shear_force[d][m], force_apart[d][m], 1e-12) << d << " " << m;
      });

    if (!x_flow) continue;
    // The new state carries the imposed x velocity where it was imposed: every
    // row for the oscillatory forcing, the quarter rows for the steady one.
    Zeta_k2u_k(zeta(), uk_dc, out());
    for (int d = 0; d < 3; ++d) A_k2a(out[d]);
    const double amp = std::cos(Shear_frequency * clock.ts * clock.dt_fluid);
    for_each_point([&](int, int j, int, std::size_t m) {
      const double y = j * DX;
      double target;
      if (fc.shear_ac == 0) {
        if (j != NY / 4 && j != 3 * NY / 4) return;
        target = (j == NY / 4 ? -1 : 1) * Shear_rate * LY / 4;
      } else {
        target = amp * (y < LY / 4        ? -Shear_rate * y
                        : y >= 3 * LY / 4 ? Shear_rate * (LY - y)
                                          : Shear_rate * (y - LY / 2));
      }
      ASSERT_NEAR(out[0][m], target, 1e-12) << j;
    });
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShearStepForcing,
                         ::testing::Values(ForcingCase{0, 0.0, 3}, ForcingCase{1, 0.7, 0}, ForcingCase{1, 0.7, 5}));

}  // namespace
