// Whole time steps on the rectangular and the oblique grid: the particle-free step is the fluid
// solver's, a particle at rest stays at rest, positions use Euler on the first step and
// Adams-Bashforth afterwards, a sphere under gravity reaches a steady velocity, and on the oblique
// grid the mean shear is exact, the strain remaps at 1 (and below 0) with a continuous velocity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/alloc.h"
#include "engine/fluid_solver.h"
#include "engine/forces.h"
#include "engine/profiles.h"
#include "engine/time_step.h"
#include "engine/fields.h"
#include "engine/fluid_operators.h"
#include "engine/fft.h"
#include "engine/ion_init.h"
#include "engine/mt19937.h"
#include "engine/vorticity.h"
#include "tests/engine/engine_grid.h"
#include "tests/engine/step_harness.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Sets the fluid state from a real-space velocity given per grid point (rectangular grid).
template <class F>
void set_velocity(Prepared_run& r, F&& velocity) {
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k) {
        double v[3];
        velocity(i, j, k, v);
        for (int c = 0; c < 3; ++c) u[c][grid_index(i, j, k)] = v[c];
      }
  for (int c = 0; c < 3; ++c) A2a_k(u[c]);
  U_k2zeta_k(u, r.zeta, r.uk_dc);
}

double max_abs_difference(const double* a, const double* b) {
  double m = 0.0;
  for (std::size_t n = 0; n < field_size(); ++n) m = std::max(m, std::fabs(a[n] - b[n]));
  return m;
}

Run_setup sphere_setup(int sw_eq) {
  Run_setup s;
  s.sw_eq = sw_eq;
  s.species = {{1, 1.5}};
  s.a = 2.0;
  s.a_xi = 2.0;
  s.lj_truncate = -1;
  s.dt = 0.05;
  return s;
}

TEST(TimeStep, WithoutParticlesItIsTheTruncatedFluidStepWithFixedMeanFlow) {
  const Child_result child = Run_in_child([] {
    Run_setup s;
    s.fix_cell[0] = 1;
    Prepared_run r = Prepare_run(s);
    set_velocity(r, [](int i, int j, int k, double* v) {
      v[0] = 0.1 * std::sin(kTwoPi * j / NY) + 0.01;
      v[1] = 0.1 * std::cos(kTwoPi * k / NZ) + 0.02;
      v[2] = 0.1 * std::sin(kTwoPi * 2 * i / NX) + 0.03;
    });
    double* ref[2] = {alloc_field(), alloc_field()};
    for (int c = 0; c < 2; ++c) std::copy_n(r.zeta[c], field_size(), ref[c]);
    double ref_dc[3] = {r.uk_dc[0], r.uk_dc[1], r.uk_dc[2]};
    const CTime clock = r.jikan;

    Step(r);

    Index_range blocks[4];
    Two_third_rule_blocks(blocks);
    NS_solver_slavedEuler(ref, clock, ref_dc, blocks, 4, nullptr);
    for (int c = 0; c < 2; ++c) Truncate_two_third_rule(ref[c]);
    double scale = 0.0;
    for (std::size_t n = 0; n < field_size(); ++n) scale = std::max(scale, std::fabs(ref[0][n]));
    std::printf("scale=%.17g\n", scale);
    std::printf("zeta_error=%.17g\n", std::max(max_abs_difference(r.zeta[0], ref[0]),
                                               max_abs_difference(r.zeta[1], ref[1])));
    std::printf("uk_x=%.17g\nuk_y_error=%.17g\nuk_z_error=%.17g\n", r.uk_dc[0], r.uk_dc[1] - ref_dc[1],
                r.uk_dc[2] - ref_dc[2]);
    std::printf("uk_y=%.17g\n", r.uk_dc[1]);
    return 0;
  });
  ASSERT_EQ(child.status, 0) << child.err;
  const double cells = 16.0 * 16 * 16;
  EXPECT_GT(Value_of(child.out, "scale"), 1e-3);
  EXPECT_LT(Value_of(child.out, "zeta_error"), 1e-12 * Value_of(child.out, "scale") * cells);
  EXPECT_NEAR(Value_of(child.out, "uk_x"), 0.0, 1e-9);  // the fixed direction only
  EXPECT_NEAR(Value_of(child.out, "uk_y"), 0.02 * cells, 1e-9);
  EXPECT_NEAR(Value_of(child.out, "uk_y_error"), 0.0, 1e-9);
  EXPECT_NEAR(Value_of(child.out, "uk_z_error"), 0.0, 1e-9);
}

// The slab-by-slab velocity correction equals the field-at-a-time way: f = up - phi*u, transform,
// 2/3 rule, projection, inverse, u += f, transform; for a field the transform stages can run on and
// for one they cannot (shifted off the planning alignment), with and without the copy of u_x, and
// ending with the stored vorticity cut by the 2/3 rule; with rows outside every profile among them.
TEST(TimeStep, SlabwiseCorrectionEqualsFieldAtATime) {
  Run_setup s;
  s.n[0] = 12, s.n[1] = 10, s.n[2] = 9;
  Prepared_run r = Prepare_run(s);
  const std::size_t n = field_size();
  std::vector<double> shifted(3 * n + 1);
  double* f_shifted[3] = {shifted.data() + 1, shifted.data() + 1 + n, shifted.data() + 1 + 2 * n};
  struct Case {
    double** f;
    bool copy, vorticity;
  } cases[] = {{f_particle, true, false}, {f_particle, false, true}, {f_shifted, true, false}, {f_shifted, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stageable " << Fft_stageable(c.f[0]) << " copy " << c.copy << " vorticity "
                                    << c.vorticity);
    // Rows that no profile reaches (j % 3 == 0, and all of slab i = 1), and rows with phi = 0 but a
    // nonzero up in one component (j % 3 == 1, even i).
    init_genrand(11);
    for (std::size_t m = 0; m < n; ++m) {
      const std::size_t row = m / NZ_;
      const int i = static_cast<int>(row / NY), j = static_cast<int>(row % NY);
      phi[m] = i == 1 || j % 3 == 0 || (j % 3 == 1 && i % 2 == 0) ? 0.0 : genrand_real3();
      for (int d = 0; d < 3; ++d) {
        u[d][m] = genrand_real3() - 0.5;
        up[d][m] = phi[m] * (genrand_real3() - 0.5);
      }
      if (j % 3 == 1 && i % 2 == 0) up[i % 3][m] = genrand_real3() - 0.5;
    }
    // Field at a time, on copies.
    std::vector<std::vector<double>> fu(3, std::vector<double>(n)), uu(3);
    double* fa[3];
    double* ua[3];
    for (int d = 0; d < 3; ++d) {
      uu[d].assign(u[d], u[d] + n);
      fa[d] = fu[d].data();
      ua[d] = uu[d].data();
      for (std::size_t m = 0; m < n; ++m) fa[d][m] = up[d][m] - phi[m] * ua[d][m];
      A2a_k(fa[d]);
      Truncate_two_third_rule(fa[d]);
    }
    Solenoidal_uk(fa);
    for (int d = 0; d < 3; ++d) {
      A_k2a(fa[d]);
      for (std::size_t m = 0; m < n; ++m) ua[d][m] += fa[d][m];
    }
    const std::vector<double> ux_real = uu[0];
    for (int d = 0; d < 3; ++d) A2a_k(ua[d]);

    // A run of this kind makes no copy of the velocity: the test gives its own.
    std::vector<double> copy(n, 7.0);
    double uk_dc[3] = {7.0, 7.0, 7.0};
    // A cut state to start from (as the fluid step leaves it) with junk in the kept entries.
    for (int d = 0; d < 2; ++d) {
      std::fill_n(r.zeta[d], n, 7.0);
      Truncate_two_third_rule(r.zeta[d]);
    }
    if (c.vorticity) {
      Correct_velocity_to_particles_cut_zeta(c.f, c.copy ? copy.data() : nullptr, r.zeta, uk_dc);
    } else {
      Correct_velocity_to_particles(c.f, c.copy ? copy.data() : nullptr);
    }
    for (int i = 0; i < NX; ++i)
      for (int j = 0; j < NY; ++j)
        for (int k = 0; k < NZ; ++k) {
          const std::size_t m = grid_index(i, j, k);
          for (int d = 0; d < 3; ++d) ASSERT_NEAR(c.f[d][m], fa[d][m], 1e-13) << d << " " << m;
          if (c.copy) {
            ASSERT_NEAR(copy[m], ux_real[m], 1e-13) << m;
          } else {
            ASSERT_EQ(copy[m], 7.0) << m;
          }
        }
    if (!c.vorticity) {
      for (int d = 0; d < 3; ++d)
        for (std::size_t m = 0; m < n; ++m) ASSERT_NEAR(u[d][m], ua[d][m], 1e-11) << d << " " << m;
      continue;
    }
    std::vector<double> z(2 * n);
    double* za[2] = {z.data(), z.data() + n};
    double dc[3];
    U_k2zeta_k(ua, za, dc);
    for (int d = 0; d < 2; ++d) Truncate_two_third_rule(za[d]);
    for (int d = 0; d < 3; ++d) ASSERT_NEAR(uk_dc[d], dc[d], 1e-11) << d;
    for (int d = 0; d < 2; ++d)
      for (std::size_t m = 0; m < n; ++m) ASSERT_NEAR(r.zeta[d][m], za[d][m], 1e-10) << d << " " << m;
  }
}

// The one-pass oblique projection, lowering and stored vorticity equal the three done in turn.
TEST(ObliqueStep, OnePassProjectionLoweringAndVorticityEqualFieldAtATime) {
  set_grid_fft(12, 10, 9);
  degree_oblique = 0.45;
  Update_K2_OBL();
  const std::size_t n = field_size();
  std::vector<std::vector<double>> one(3, std::vector<double>(n)), apart;
  init_genrand(3);
  for (auto& f : one)
    for (double& v : f) v = genrand_real3() - 0.5;
  for (auto& f : one) f[1] = 0.0;  // a real mean flow
  apart = one;
  double* a[3] = {one[0].data(), one[1].data(), one[2].data()};
  double* b[3] = {apart[0].data(), apart[1].data(), apart[2].data()};
  std::vector<double> z1(2 * n), z2(2 * n);
  double* zeta_one[2] = {z1.data(), z1.data() + n};
  double* zeta_apart[2] = {z2.data(), z2.data() + n};
  double dc_one[3], dc_apart[3];
  Solenoidal_lowered_zeta_k_OBL(a, zeta_one, dc_one);
  Solenoidal_uk_OBL(b);
  const double g = degree_oblique;
  for (std::size_t m = 0; m < n; ++m) {
    const double ux = b[0][m], uy = b[1][m];
    b[0][m] = ux + g * uy;
    b[1][m] = g * ux + (1.0 + g * g) * uy;
  }
  U_k2zeta_k_OBL(b, zeta_apart, dc_apart);
  for (int d = 0; d < 3; ++d) EXPECT_EQ(dc_one[d], dc_apart[d]);
  EXPECT_EQ(one, apart);
  EXPECT_EQ(z1, z2);
  degree_oblique = 0.0;
  Init_fft();
}

TEST(TimeStep, ParticleAtRestInFluidAtRestStaysAtRest) {
  for (int sw_eq : {0, 2}) {
    const Child_result child = Run_in_child([sw_eq] {
      Prepared_run r = Prepare_run(sphere_setup(sw_eq));
      Particle& p = r.particles[0];
      p.x[0] = 8.3;
      p.x[1] = 8.1;
      p.x[2] = 7.9;
      for (int n = 0; n < 4; ++n) Step(r);
      double motion = 0.0, fluid = 0.0;
      for (int d = 0; d < 3; ++d) motion = std::max({motion, std::fabs(p.v[d]), std::fabs(p.omega[d])});
      for (int c = 0; c < 2; ++c)
        for (std::size_t n = 0; n < field_size(); ++n) fluid = std::max(fluid, std::fabs(r.zeta[c][n]));
      std::printf("motion=%.17g\nfluid=%.17g\nx=%.17g\n", motion, fluid, p.x[0]);
      return 0;
    });
    ASSERT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(Value_of(child.out, "motion"), 0.0) << "type " << sw_eq;
    EXPECT_EQ(Value_of(child.out, "fluid"), 0.0) << "type " << sw_eq;
    EXPECT_EQ(Value_of(child.out, "x"), 8.3) << "type " << sw_eq;
  }
}

TEST(TimeStep, PositionsUseEulerOnTheFirstStepAndAdamsBashforthAfter) {
  struct Case {
    int sw_eq, ts;
    double displacement;  // in units of dt: v = 0.1, v_old = 0.5
  };
  const Case cases[] = {{0, 0, 0.1}, {0, 1, 0.5 * (3 * 0.1 - 0.5)}, {2, 0, 0.1}, {2, 7, 0.5 * (3 * 0.1 - 0.5)}};
  for (const Case& c : cases) {
    const Child_result child = Run_in_child([c] {
      Prepared_run r = Prepare_run(sphere_setup(c.sw_eq));
      Particle& p = r.particles[0];
      p.x[0] = p.x[1] = p.x[2] = 8.0;
      p.v[0] = 0.1;
      p.v_old[0] = 0.5;
      r.jikan.ts = c.ts;
      Step(r);
      std::printf("moved=%.17g\n", (p.x[0] - 8.0) / DT);
      return 0;
    });
    ASSERT_EQ(child.status, 0) << child.err;
    EXPECT_NEAR(Value_of(child.out, "moved"), c.displacement, 1e-12) << "type " << c.sw_eq << " ts " << c.ts;
  }
}

TEST(TimeStep, SphereUnderGravityReachesASteadySettlingVelocity) {
  const Child_result child = Run_in_child([] {
    Run_setup s = sphere_setup(0);
    s.g = 0.01;
    s.g_direction = 2;
    s.fix_cell[2] = 1;  // the mean flow is held at rest, as a pressure gradient would
    s.dt = 0.2;         // the flow around the sphere settles in about L^2/(4 pi^2 nu) = 6.5
    Prepared_run r = Prepare_run(s);
    Particle& p = r.particles[0];
    p.x[0] = p.x[1] = p.x[2] = 8.0;
    double v_mid = 0.0;
    for (int n = 1; n <= 800; ++n) {  // up to t = 160
      Step(r);
      if (n == 600) v_mid = p.v[2];
    }
    std::printf("v_mid=%.17g\nv_end=%.17g\nv_side=%.17g\n", v_mid, p.v[2], std::max(std::fabs(p.v[0]), std::fabs(p.v[1])));
    return 0;
  });
  ASSERT_EQ(child.status, 0) << child.err;
  const double v_mid = Value_of(child.out, "v_mid"), v_end = Value_of(child.out, "v_end");
  // Stokes drag of a sphere of radius 2 under the net weight 0.5*0.01*(4/3)pi*8 is 0.0044; the
  // periodic images slow it down.
  EXPECT_LT(v_end, -0.001);
  EXPECT_GT(v_end, -0.0044);
  EXPECT_NEAR(v_end, v_mid, 1e-3 * std::fabs(v_end));
  EXPECT_LT(Value_of(child.out, "v_side"), 1e-6 * std::fabs(v_end));
}

// At positive temperature the particles get thermal kicks, drawn from the run's generator, in
// every kind of run but the electrolyte.
TEST(TimeStep, ThermalKicksOutsideElectrolytesOnly) {
  for (int sw_eq : {0, 2, 3}) {
    const Child_result child = Run_in_child([sw_eq] {
      Run_setup s = sphere_setup(sw_eq);
      s.species[0].surface_charge = 5.0;
      s.kbt = 0.01;
      Prepared_run r = Prepare_run(s);
      r.particles[0].x[0] = r.particles[0].x[1] = r.particles[0].x[2] = 8.0;
      if (sw_eq == 3) Init_rho_ion(Concentration, r.particles.data(), r.jikan);
      init_genrand(0);
      Step(r);
      const double after_step = genrand_real3();
      init_genrand(0);
      std::printf("untouched=%d\n", after_step == genrand_real3() ? 1 : 0);
      return 0;
    });
    ASSERT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(Value_of(child.out, "untouched"), sw_eq == 3 ? 1.0 : 0.0) << "type " << sw_eq;
  }
}

// Oblique grid: the contravariant velocity (0, amp*sin(2 pi i/NX), 0) at strain g as the state.
void set_oblique_wave(Prepared_run& r, double g, double amp) {
  degree_oblique = g;
  Update_K2_OBL();
  for (int c = 0; c < 3; ++c) std::fill_n(u[c], field_size(), 0.0);
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k) u[1][grid_index(i, j, k)] = amp * std::sin(kTwoPi * i / NX);
  for (int c = 0; c < 3; ++c) A2a_k(u[c]);
  for (std::size_t m = 0; m < field_size(); ++m) {
    const double ux = u[0][m], uy = u[1][m];
    u[0][m] = ux + g * uy;
    u[1][m] = g * ux + (1.0 + g * g) * uy;
  }
  r.uk_dc[0] = r.uk_dc[1] = r.uk_dc[2] = 0.0;
  U_k2zeta_k_OBL(u, r.zeta, r.uk_dc);
  Shear_rate_eff = Shear_rate;
  r.jikan.ts = 0;
}

// The Cartesian velocity of a fluid at rest on the oblique grid is the mean shear, exactly, on the
// first and the last row and wherever the stencil of a resting sphere reaches (the points the step
// writes); so is the realised rate.
TEST(ObliqueStep, ZeroObliqueVelocityGivesTheExactMeanShear) {
  const Child_result child = Run_in_child([] {
    Run_setup s;
    s.sw_eq = 2;
    s.shear_rate = 0.25;
    s.dt = 0.1;
    s.species = {{1}};
    Prepared_run r = Prepare_run(s);
    Particle& p = r.particles[0];
    for (int d = 0; d < 3; ++d) {
      p.x[d] = 0.5 * L[d] + 0.3;
      p.v[d] = p.omega[d] = 0.0;
    }
    degree_oblique = 0.3;
    Step(r);
    Oblique_stencil_cover cover;
    cover.Build(r.particles.data());
    double error = 0.0;
    int visited = 0;
    for (int i = 0; i < NX; ++i)
      for (int j = 0; j < NY; ++j)
        for (int k = 0; k < NZ; ++k) {
          if (j != 0 && j != NY - 1 && !((cover.Row(i, j) >> (k / cover.Block())) & 1u)) continue;
          const std::size_t m = grid_index(i, j, k);
          error = std::max(
              {error, std::fabs(ucp[0][m] - (j - NY / 2) * 0.25), std::fabs(ucp[1][m]), std::fabs(ucp[2][m])});
          ++visited;
        }
    std::printf("error=%.17g\nrate=%.17g\ndegree=%.17g\nvisited=%d\n", error, Shear_rate_eff, degree_oblique,
                visited);
    return 0;
  });
  ASSERT_EQ(child.status, 0) << child.err;
  EXPECT_EQ(Value_of(child.out, "error"), 0.0);
  EXPECT_GT(Value_of(child.out, "visited"), 2 * 16 * 16 + 100);
  EXPECT_EQ(Value_of(child.out, "rate"), 0.25);
  EXPECT_NEAR(Value_of(child.out, "degree"), 0.325, 1e-15);
}

// The Cartesian velocity after a step that crosses a strain boundary (`crossing`, remapped) must
// equal, up to the tiny strain difference, that of a step that stops just short of it, on the first
// and the last row (the rows a step without particles writes, and those the remapping shifts most).
TEST(ObliqueStep, VelocityIsContinuousAcrossTheRemap) {
  struct Case {
    double rate, start_remapped, start_plain;
  };
  // rate*dt = +0.25: 0.75 reaches exactly 1 and remaps to 0. rate*dt = -0.25: 0.25 - 1e-9 falls
  // below 0 and remaps to just under 1, while 0.25 reaches exactly 0.
  const Case cases[] = {{2.5, 0.75, 0.75 - 1e-9}, {-2.5, 0.25 - 1e-9, 0.25}};
  for (const Case& c : cases) {
    const Child_result child = Run_in_child([c] {
      Run_setup s;
      s.sw_eq = 2;
      s.shear_rate = c.rate;
      s.dt = 0.1;
      s.eta = 0.1;
      Prepared_run r = Prepare_run(s);
      std::vector<double> first[3];
      double degrees[2];
      const double starts[2] = {c.start_remapped, c.start_plain};
      double difference = 0.0, scale = 0.0;
      for (int run = 0; run < 2; ++run) {
        set_oblique_wave(r, starts[run], 0.05);
        Step(r);
        degrees[run] = degree_oblique;
        for (int comp = 0; comp < 3; ++comp) {
          if (run == 0) {
            first[comp].assign(ucp[comp], ucp[comp] + field_size());
            continue;
          }
          for (int i = 0; i < NX; ++i)
            for (const int j : {0, NY - 1})
              for (int k = 0; k < NZ; ++k) {
                const std::size_t m = grid_index(i, j, k);
                difference = std::max(difference, std::fabs(ucp[comp][m] - first[comp][m]));
                if (comp == 1) scale = std::max(scale, std::fabs(ucp[comp][m]));
              }
        }
      }
      std::printf("degree_remapped=%.17g\ndegree_plain=%.17g\n", degrees[0], degrees[1]);
      std::printf("difference=%.17g\nscale=%.17g\n", difference, scale);
      return 0;
    });
    ASSERT_EQ(child.status, 0) << child.err;
    const double d0 = Value_of(child.out, "degree_remapped"), d1 = Value_of(child.out, "degree_plain");
    if (c.rate > 0) {
      EXPECT_EQ(d0, 0.0);
      EXPECT_NEAR(d1, 1.0 - 1e-9, 1e-15);
    } else {
      EXPECT_NEAR(d0, 1.0 - 1e-9, 1e-15);
      EXPECT_EQ(d1, 0.0);
    }
    EXPECT_GT(Value_of(child.out, "scale"), 0.02);
    EXPECT_LT(Value_of(child.out, "difference"), 1e-6) << "rate " << c.rate << child.out;
  }
}

TEST(ObliqueStep, NegativeShearKeepsTheStrainInRangeWithAParticleMoving) {
  const Child_result child = Run_in_child([] {
    Run_setup s = sphere_setup(2);
    s.shear_rate = -0.5;
    s.dt = 0.3;
    Prepared_run r = Prepare_run(s);
    Particle& p = r.particles[0];
    p.x[0] = 8.0;
    p.x[1] = 14.5;  // near the upper face, moving across it
    p.x[2] = 8.0;
    double low = 1.0, high = 0.0;
    bool finite = true;
    for (int n = 0; n < 30; ++n) {
      p.v[1] = 0.2;
      Step(r);
      low = std::min(low, degree_oblique);
      high = std::max(high, degree_oblique);
      finite = finite && std::isfinite(p.v[0]) && std::isfinite(r.zeta[0][grid_index(1, 1, 2)]);
    }
    std::printf("low=%.17g\nhigh=%.17g\nfinite=%d\n", low, high, finite ? 1 : 0);
    return 0;
  });
  ASSERT_EQ(child.status, 0) << child.err;
  EXPECT_GE(Value_of(child.out, "low"), 0.0);
  EXPECT_LT(Value_of(child.out, "high"), 1.0);
  EXPECT_EQ(Value_of(child.out, "finite"), 1.0);
}

// The stress sum reads only the rows the last force wrote: it must equal the sum over every cell
// (in storage order) while the particle crosses rows, the y face and a remap, and when the field is
// not the one the force last wrote, which the force must then clear whole.
TEST(ObliqueStep, StressSumOverTheForcedRowsEqualsTheSumOverEveryCell) {
  const Child_result child = Run_in_child([] {
    Run_setup s = sphere_setup(2);
    s.shear_rate = 0.5;
    s.dt = 0.3;
    Prepared_run r = Prepare_run(s);
    Particle& p = r.particles[0];
    const double start[3] = {3.0, 14.5, 8.0};  // near the upper y face, to cross it
    std::copy_n(start, 3, p.x);
    auto every_cell = [] {
      double sum = 0.0;
      for (int i = 0; i < NX; ++i)
        for (int j = 0; j < NY; ++j)
          for (int k = 0; k < NZ; ++k) sum += Hydro_force[grid_index(i, j, k)];
      return sum;
    };
    int unequal = 0;
    double largest = 0.0;
    for (int n = 0; n < 12; ++n) {
      p.v[0] = 1.0;
      p.v[1] = 0.3;
      if (n == 6) {
        // Another field in place of the one the force wrote, holding other values everywhere.
        free_1d_double(Hydro_force);
        Hydro_force = alloc_field();
        for (std::size_t m = 0; m < field_size(); ++m) Hydro_force[m] = 3.0;
        Forget_hydro_force_cells();
        unequal += Sum_hydro_force() != every_cell();
      }
      Step(r);
      unequal += Sum_hydro_force() != every_cell();
      largest = std::max(largest, std::abs(every_cell()));
    }
    std::printf("unequal=%d\nlargest=%.17g\n", unequal, largest);
    return 0;
  });
  ASSERT_EQ(child.status, 0) << child.err;
  EXPECT_EQ(Value_of(child.out, "unequal"), 0.0);
  EXPECT_GT(Value_of(child.out, "largest"), 0.0);
  EXPECT_LT(Value_of(child.out, "largest"), 1e3);  // no cell of the other field left
}

}  // namespace
