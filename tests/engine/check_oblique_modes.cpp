// A flow along x that depends on y and z only has no advection in a mean shear along x, also on the
// oblique grid: through steps that cross the strain boundary in either direction its modes decay by
// exactly exp(-NU*K^2*dt) per step, the Cartesian velocity is the mean shear plus that flow on the
// first and the last row (the rows a step without particles writes), the strain advances by
// Shear_rate*dt and is brought back into [0, 1), and the realised rate is the row-difference mean
// of that Cartesian velocity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/profiles.h"
#include "engine/time_step.h"
#include "engine/vorticity.h"
#include "tests/engine/engine_grid.h"
#include "tests/engine/step_harness.h"

namespace {

TEST(ObliqueModes, XFlowDecaysExactlyThroughRemaps) {
  struct Case {
    double rate;
    double degrees[5];  // strain after each step
  };
  const Case cases[] = {{2.5, {0.25, 0.5, 0.75, 0.0, 0.25}}, {-2.5, {0.75, 0.5, 0.25, 0.0, 0.75}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const Child_result child = Run_in_child([c] {
      Run_setup s;
      s.sw_eq = 2;
      s.n[0] = 8;
      s.n[1] = 16;
      s.n[2] = 8;
      s.shear_rate = c.rate;
      s.dt = 0.1;
      s.eta = 0.2;
      Prepared_run r = Prepare_run(s);
      const double A = 0.3, C = 0.2;
      const double ky = WAVE_Y, kz = 2 * WAVE_Z;
      auto profile = [&](int j, int k, double ey, double ez) {
        return A * ey * std::cos(ky * coord(j)) + C * ez * std::sin(kz * coord(k));
      };
      // At zero strain the stored (lowered) velocity is the oblique velocity itself.
      for_each_point([&](int, int j, int k, std::size_t m) {
        u[0][m] = profile(j, k, 1.0, 1.0);
        u[1][m] = u[2][m] = 0.0;
      });
      for (int d = 0; d < 3; ++d) A2a_k(u[d]);
      U_k2zeta_k_OBL(u, r.zeta, r.uk_dc);
      double worst_degree = 0.0, worst_u = 0.0, worst_rate = 0.0;
      for (int step = 1; step <= 5; ++step) {
        Step(r);
        worst_degree = std::max(worst_degree, std::fabs(degree_oblique - c.degrees[step - 1]));
        const double ey = std::exp(-NU * ky * ky * s.dt * step), ez = std::exp(-NU * kz * kz * s.dt * step);
        for_each_point([&](int, int j, int k, std::size_t m) {
          if (j != 0 && j != NY - 1) return;
          const double expect = (j - NY / 2) * c.rate + profile(j, k, ey, ez);
          worst_u = std::max({worst_u, std::fabs(ucp[0][m] - expect), std::fabs(ucp[1][m]), std::fabs(ucp[2][m])});
        });
        // Rows 0..NY-1 differ by the shear plus the cos profile's drop from the last row to the first.
        const double rate = c.rate + A * ey * (std::cos(ky * coord(NY - 1)) - 1.0) / ((NY - 1) * DX);
        worst_rate = std::max(worst_rate, std::fabs(Shear_rate_eff - rate));
      }
      std::printf("degree=%.17g\nvelocity=%.17g\nrate=%.17g\n", worst_degree, worst_u, worst_rate);
      return 0;
    });
    ASSERT_EQ(child.status, 0) << child.err;
    EXPECT_LT(Value_of(child.out, "degree"), 1e-15);
    EXPECT_LT(Value_of(child.out, "velocity"), 1e-12);
    EXPECT_LT(Value_of(child.out, "rate"), 1e-12);
  }
}

// The oblique point (i, j) lies at Cartesian x = i + g*(j - NY/2): a z flow that varies along the
// oblique x is seen on the Cartesian grid shifted row by row by that offset, interpolated linearly
// (error below (2*pi/NX)^2/8 of its amplitude), with the mean shear in x: on the first and the last
// row and wherever the stencil of a resting sphere reaches, here across the lower y face (the points
// the step writes).
TEST(ObliqueModes, CartesianVelocityFollowsTheRowOffsets) {
  const Child_result child = Run_in_child([] {
    Run_setup s;
    s.sw_eq = 2;
    s.n[0] = 32;
    s.n[1] = 16;
    s.n[2] = 4;
    s.shear_rate = 1.0;
    s.dt = 0.1;
    s.eta = 1e-9;  // no decay to speak of
    s.species = {{1}};
    s.a = 2.0;
    s.a_xi = 1.0;
    Prepared_run r = Prepare_run(s);
    Particle& p = r.particles[0];
    const double at[3] = {20.3, 1.6, 2.5};
    for (int d = 0; d < 3; ++d) {
      p.x[d] = at[d];
      p.v[d] = p.omega[d] = 0.0;
    }
    degree_oblique = 0.3;
    Update_K2_OBL();
    const double kx = 2 * 6.283185307179586 / NX;
    for_each_point([&](int i, int, int, std::size_t m) {
      u[0][m] = u[1][m] = 0.0;
      u[2][m] = std::sin(kx * i);  // lowered form of (0, 0, v_z): v_z itself
    });
    for (int d = 0; d < 3; ++d) A2a_k(u[d]);
    U_k2zeta_k_OBL(u, r.zeta, r.uk_dc);
    Step(r);
    const double g = degree_oblique;
    Oblique_stencil_cover cover;
    cover.Build(r.particles.data());
    double worst_z = 0.0, worst_x = 0.0;
    int covered = 0, rows[2] = {0, 0};
    for_each_point([&](int i, int j, int k, std::size_t m) {
      const bool edge = (j == 0 || j == NY - 1);
      if (!edge && !((cover.Row(i, j) >> (k / cover.Block())) & 1u)) return;
      if (!edge) {
        ++covered;
        ++rows[j < NY / 2 ? 0 : 1];
      }
      const int d = j - NY / 2;
      worst_z = std::max(worst_z, std::fabs(ucp[2][m] - std::sin(kx * (i - g * d))));
      worst_x = std::max({worst_x, std::fabs(ucp[0][m] - d * 1.0), std::fabs(ucp[1][m])});
    });
    std::printf("g=%.17g\nz=%.17g\nx=%.17g\nbound=%.17g\nbelow=%d\nabove=%d\n", g, worst_z, worst_x, kx * kx / 8,
                rows[0], rows[1]);
    return 0;
  });
  ASSERT_EQ(child.status, 0) << child.err;
  EXPECT_NEAR(Value_of(child.out, "g"), 0.4, 1e-15);
  EXPECT_LT(Value_of(child.out, "z"), Value_of(child.out, "bound")) << child.out;
  EXPECT_LT(Value_of(child.out, "x"), 1e-12) << child.out;
  // The stencil reaches rows on both sides of the middle (through the lower face).
  EXPECT_GT(Value_of(child.out, "below"), 20);
  EXPECT_GT(Value_of(child.out, "above"), 4);
}

}  // namespace
