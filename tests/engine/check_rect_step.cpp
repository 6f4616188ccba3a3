// Sheared rectangular steps with a moving sphere: under oscillatory shear the step leaves in ucp[0]
// the corrected x velocity that the new fluid state holds; steady shear makes no ucp, and leaves one
// given alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/time_step.h"
#include "engine/vorticity.h"
#include "tests/engine/engine_grid.h"
#include "tests/engine/step_harness.h"

namespace {

TEST(ShearedStep, OscillatoryShearKeepsCorrectedXVelocity) {
  for (const int shear_ac : {0, 1}) {
    SCOPED_TRACE(shear_ac);
    const Child_result child = Run_in_child([shear_ac] {
      Run_setup s;
      s.sw_eq = 1;
      s.shear_rate = 0.1;
      s.shear_ac = shear_ac;
      s.shear_frequency = 0.5;
      s.species = {{1, 1.5}};
      s.a = 2.0;
      s.a_xi = 2.0;
      s.lj_truncate = -1;
      s.dt = 0.05;
      Prepared_run r = Prepare_run(s);
      Particle& p = r.particles[0];
      p.x[0] = 8.3;
      p.x[1] = 5.1;
      p.x[2] = 7.9;
      p.v[1] = 0.2;
      const bool made = ucp != nullptr;
      if (!made) ucp = alloc_fields(3);
      std::fill_n(ucp[0], field_size(), 7.0);
      double worst = 0.0, sentinel = 0.0;
      for (int n = 0; n < 3; ++n) {
        Step(r);
        TestFields v(3);
        Zeta_k2u_k(r.zeta, r.uk_dc, v());
        for (int d = 0; d < 3; ++d) A_k2a(v[d]);
        for_each_point([&](int, int, int, std::size_t m) {
          worst = std::max(worst, std::fabs(ucp[0][m] - v[0][m]));
          sentinel = std::max(sentinel, std::fabs(ucp[0][m] - 7.0));
        });
      }
      std::printf("difference=%.17g\nchanged=%.17g\nvy=%.17g\nmade=%d\n", worst, sentinel, p.v[1], made ? 1 : 0);
      return 0;
    });
    ASSERT_EQ(child.status, 0) << child.err;
    EXPECT_GT(Value_of(child.out, "vy"), 0.0);  // the sphere still moves
    EXPECT_EQ(Value_of(child.out, "made"), shear_ac);
    if (shear_ac == 1) {
      EXPECT_LT(Value_of(child.out, "difference"), 1e-12);
    } else {
      EXPECT_EQ(Value_of(child.out, "changed"), 0.0);
    }
  }
}

}  // namespace
