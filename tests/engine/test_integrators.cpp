// Particle integrators: minimum-image distances, position wrapping (with the Lees-Edwards image on the
// oblique grid), the Euler and Adams-Bashforth velocity updates, and the bead-chain bonds.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "engine/forces.h"
#include "engine/integrators.h"
#include "engine/parameters.h"
#include "tests/engine/particle_setup.h"

namespace {

class IntegratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_grid(32, 32, 32);
    set_particles(2.0, 1.0, {{1}});
    LJ_truncate = -1;
    jikan.dt_md = 0.1;
    jikan.hdt_md = 0.05;
    p = make_particles();
  }
  CTime jikan{};
  std::vector<Particle> p;
};

TEST_F(IntegratorTest, NearestImageRoundsHalfWayAwayFromZero) {
  const double a[3] = {1.0, 2.0, 3.0};
  const double b[3] = {1.0 + 16.0, 2.0 - 16.0, 3.0 + 10.0};
  double r, r12[3];
  Distance0(a, b, r, r12);
  EXPECT_EQ(r12[0], -16.0);
  EXPECT_EQ(r12[1], 16.0);
  EXPECT_EQ(r12[2], 10.0);
  EXPECT_DOUBLE_EQ(r, std::sqrt(16.0 * 16 * 2 + 100));
  // With no strain the oblique distance is the rectangular one.
  const double c[3] = {30.5, 31.0, 0.5}, e[3] = {0.5, 1.0, 31.0};
  double ro, r12o[3];
  Distance0(c, e, r, r12);
  Distance0_OBL(c, e, ro, r12o);
  EXPECT_EQ(ro, r);
  for (int d = 0; d < 3; d++) EXPECT_EQ(r12o[d], r12[d]);
  // Across the y faces the image is shifted by degree_oblique*LY in x.
  degree_oblique = 0.25;
  Distance0_OBL(c, e, ro, r12o);  // the image of e above the upper y face sits 8 further in x
  EXPECT_DOUBLE_EQ(r12o[0], (0.5 + 8.0) - 30.5 + 32.0);
  EXPECT_DOUBLE_EQ(r12o[1], 2.0);
}

TEST_F(IntegratorTest, PositionsWrapIntoTheBox) {
  set_particles(2.0, 1.0, {{2}});
  p = make_particles();
  set_position(p[0], LX - 0.1, 5.0, 5.0);
  set_position(p[1], 0.1, 5.0, 5.0);
  p[0].v[0] = 3.0;   // moves by +0.3
  p[1].v[0] = -3.0;  // moves by -0.3
  MD_solver_position_Euler(p.data(), jikan);
  EXPECT_NEAR(p[0].x[0], 0.2, 1e-12);
  EXPECT_NEAR(p[1].x[0], LX - 0.2, 1e-12);
  // Adams-Bashforth: dt/2*(3v - v_old).
  p[0].v[1] = 2.0;
  p[0].v_old[1] = 1.0;
  MD_solver_position_AB2(p.data(), jikan);
  EXPECT_DOUBLE_EQ(p[0].x[1], 5.0 + 0.05 * (3 * 2.0 - 1.0));
}

TEST_F(IntegratorTest, ObliqueWrapReentersAsTheShearedImage) {
  // degree_oblique 0.5, LY 32, Shear_rate_eff 0.01: leaving through the upper y face moves x by -16
  // and lowers v_x and v_old_x by 0.32.
  degree_oblique = 0.5;
  Shear_rate_eff = 0.01;
  set_position(p[0], 10.0, 31.95, 7.0);
  p[0].v[0] = 0.5;
  p[0].v[1] = 1.0;
  p[0].v_old[0] = 0.25;
  MD_solver_position_Euler_OBL(p.data(), jikan);
  EXPECT_EQ(p[0].x_previous[1], 31.95);
  EXPECT_NEAR(p[0].x[1], 0.05, 1e-12);
  EXPECT_NEAR(p[0].x[0], 10.05 - 16.0 + 32.0, 1e-12);
  EXPECT_NEAR(p[0].v[0], 0.5 - 0.32, 1e-15);
  EXPECT_NEAR(p[0].v_old[0], 0.25 - 0.32, 1e-15);
  EXPECT_EQ(p[0].x[2], 7.0);
  // Through the lower face the shift is the other way.
  set_position(p[0], 10.0, 0.05, 7.0);
  p[0].v[0] = 0.0;
  p[0].v[1] = -1.0;
  MD_solver_position_Euler_OBL(p.data(), jikan);
  EXPECT_NEAR(p[0].x[0], 26.0, 1e-12);
  EXPECT_NEAR(p[0].v[0], 0.32, 1e-15);
  // Inside the box y + LY wrapped back differs from y by rounding only: no image shift.
  for (double y : {0.1, 5.01, 17.3, 31.9}) {
    for (double vy : {0.0, 0.1, -0.1}) {
      set_position(p[0], 10.0, y, 7.0);
      p[0].v[0] = 0.5;
      p[0].v[1] = vy;
      p[0].v_old[0] = 0.25;
      MD_solver_position_Euler_OBL(p.data(), jikan);
      EXPECT_NEAR(p[0].x[0], 10.05, 1e-12) << y << " " << vy;
      EXPECT_EQ(p[0].v[0], 0.5) << y << " " << vy;
      EXPECT_EQ(p[0].v_old[0], 0.25) << y << " " << vy;
    }
  }
}

TEST_F(IntegratorTest, ObliqueWrapOnATallBoxStaysInTheBox) {
  set_grid(4, 64, 8);
  set_particles(0.5, 1.0, {{1}});
  p = make_particles();
  degree_oblique = 0.9;  // image shift 57.6, more than four box lengths in x
  set_position(p[0], 0.5, 63.99, 1.0);
  p[0].v[1] = 1.0;
  MD_solver_position_AB2_OBL(p.data(), jikan);
  EXPECT_GE(p[0].x[0], 0.0);
  EXPECT_LT(p[0].x[0], LX);
  EXPECT_NEAR(p[0].x[0], std::fmod(0.5 - 57.6 + 16 * 4.0, 4.0), 1e-9);
}

TEST_F(IntegratorTest, VelocityRulesUseEveryForceSlotAndShiftTheHistory) {
  auto load = [](Particle& q) {
    const double base[] = {1.0, -2.0, 0.5};
    for (int d = 0; d < 3; d++) {
      const double s = base[d];
      q.v[d] = 0.1 * s;
      q.omega[d] = 0.2 * s;
      q.f_hydro[d] = 1.0 * s;
      q.fr[d] = 2.0 * s;
      q.fr_previous[d] = 3.0 * s;
      q.fv[d] = 4.0 * s;
      q.fv_previous[d] = 5.0 * s;
      q.torque_hydro[d] = 6.0 * s;
      q.torquer[d] = 7.0 * s;
      q.torquer_previous[d] = 8.0 * s;
      q.torquev[d] = 9.0 * s;
      q.torquev_previous[d] = 10.0 * s;
    }
  };
  const double m = IMASS[0], I = IMOI[0], dt = jikan.dt_md, h = jikan.hdt_md;
  struct Case {
    void (*solver)(Particle*, const CTime&);
    double dv, domega;  // change per unit of the base vector
  };
  const Case cases[] = {
      {MD_solver_velocity_Euler, dt * m * (1 + 2 + 4), dt * I * (6 + 7 + 9)},
      {MD_solver_velocity_Euler_hydro, dt * m * (1 + 4 + (2 + 3) / 2.0), dt * I * (6 + 9 + (7 + 8) / 2.0)},
      {MD_solver_velocity_AB2_hydro, h * m * (2 * 1 + 3 * 4 - 5 + 2 + 3), h * I * (2 * 6 + 3 * 9 - 10 + 7 + 8)},
  };
  for (const Case& c : cases) {
    load(p[0]);
    const Particle before = p[0];
    c.solver(p.data(), jikan);
    for (int d = 0; d < 3; d++) {
      const double s = before.v[d] / 0.1;
      EXPECT_NEAR(p[0].v[d], before.v[d] + c.dv * s, 1e-12);
      EXPECT_NEAR(p[0].omega[d], before.omega[d] + c.domega * s, 1e-12);
      EXPECT_EQ(p[0].v_old[d], before.v[d]);
      EXPECT_EQ(p[0].omega_old[d], before.omega[d]);
      EXPECT_EQ(p[0].fr_previous[d], before.fr[d]);
      EXPECT_EQ(p[0].fv_previous[d], before.fv[d]);
      EXPECT_EQ(p[0].torquer_previous[d], before.torquer[d]);
      EXPECT_EQ(p[0].torquev_previous[d], before.torquev[d]);
      for (double slot : {p[0].f_hydro[d], p[0].fr[d], p[0].fv[d], p[0].torque_hydro[d], p[0].torquer[d],
                          p[0].torquev[d]})
        EXPECT_EQ(slot, 0.0);
    }
  }
}

TEST_F(IntegratorTest, ObliqueUpdateRecordsTheImpulseAndTheShearStress) {
  set_particles(2.0, 1.0, {{2}});
  LJ_truncate = 1;
  p = make_particles();
  const double r = 0.95 * LJ_dia / std::sqrt(2.0);
  set_position(p[0], 10.0, 10.0, 10.0);
  set_position(p[1], 10.0 + r, 10.0 + r, 10.0);
  p[0].fr_previous[0] = 1.0;
  const double c = Lennard_Jones_f(0.95 * LJ_dia, LJ_dia);
  dev_shear_stress = 99.0;
  MD_solver_velocity_AB2_hydro_OBL(p.data(), jikan);
  EXPECT_NEAR(dev_shear_stress, r * r * c * Ivolume, 1e-12);
  // fr_impulse = dt/2*(fr + fr_previous), fr being the Lennard-Jones force -r12*c on particle 0.
  EXPECT_NEAR(p[0].fr_impulse[0], jikan.hdt_md * (-r * c + 1.0), 1e-12);
  EXPECT_NEAR(p[1].fr_impulse[1], jikan.hdt_md * (r * c), 1e-12);
  MD_solver_velocity_Euler_OBL(p.data(), jikan);  // fr is empty again after the update
  EXPECT_NEAR(p[1].fr_impulse[1], jikan.dt_md * (r * c), 1e-12);
}

TEST_F(IntegratorTest, ChainBondsFollowThePassOrderAcrossSpecies) {
  // Two chain species of 3 and 5 beads, two chains each: bonded runs 0-2, 3-7, 8-10, 11-15.
  set_grid(64, 64, 64);
  set_particles(1.0, 1.0, {{0, 1.0, 3, 2}, {0, 1.0, 5, 2}});
  LJ_truncate = -1;
  p = make_particles();
  ASSERT_EQ(Particle_Number, 16);
  for (int n = 0; n < 16; n++) set_position(p[n], 1.0 + n * SIGMA, 10.0, 10.0);
  MD_solver_velocity_Euler(p.data(), jikan);
  // Beads SIGMA apart: J = 1/(1 - 1/2.25) = 1.8, each bond pulls with 1.8*K*SIGMA.
  const double pull = 1.8 * 30.0 * EPSILON / (SIGMA * SIGMA) * SIGMA;
  const std::vector<int> starts = {0, 3, 8, 11}, ends = {2, 7, 10, 15};
  for (int n = 0; n < 16; n++) {
    double expected = 0.0;
    for (int s : starts) expected += n == s ? pull : 0.0;
    for (int e : ends) expected -= n == e ? pull : 0.0;
    EXPECT_NEAR(p[n].fr_previous[0], expected, 1e-9) << n;
  }
}

TEST_F(IntegratorTest, OverstretchedBondWarnsAndPushesApart) {
  set_particles(1.0, 1.0, {{0, 1.0, 2, 1}});
  LJ_truncate = -1;
  p = make_particles();
  set_position(p[0], 10.0, 10.0, 10.0);
  set_position(p[1], 10.0 + 2 * SIGMA, 10.0, 10.0);
  testing::internal::CaptureStderr();
  MD_solver_velocity_Euler(p.data(), jikan);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "### anharmonic error\n");
  EXPECT_LT(p[0].fr_previous[0], 0.0);
  EXPECT_GT(p[1].fr_previous[0], 0.0);
}

}  // namespace

namespace {

// A move longer than the box side it crosses, but shorter than the longest side (an elongated box),
// wraps into the box in either direction, and on the oblique grid crosses the y faces as often as
// it moves box lengths, each crossing taking the next sheared image.
TEST_F(IntegratorTest, MovesLongerThanABoxSideWrapOnAnElongatedBox) {
  set_grid(4, 64, 8);
  set_particles(0.5, 1.0, {{2}});
  p = make_particles();
  set_position(p[0], 1.0, 10.0, 1.0);
  set_position(p[1], 1.0, 10.0, 1.0);
  p[0].v[0] = -95.0;  // -9.5 in x: more than twice LX = 4
  p[1].v[0] = 95.0;
  p[0].v[2] = -150.0;  // -15 in z: more than LZ = 8
  MD_solver_position_Euler(p.data(), jikan);
  EXPECT_NEAR(p[0].x[0], 3.5, 1e-12);
  EXPECT_NEAR(p[1].x[0], 2.5, 1e-12);
  EXPECT_NEAR(p[0].x[2], 2.0, 1e-12);
  // Oblique grid flatter in y than in x: y moves -20 of LY = 8, crossing the lower face three times.
  set_grid(64, 8, 4);
  p = make_particles();
  degree_oblique = 0.25;
  Shear_rate_eff = 0.01;
  set_position(p[0], 10.0, 2.0, 1.0);
  p[0].v[1] = -200.0;
  MD_solver_position_Euler_OBL(p.data(), jikan);
  EXPECT_NEAR(p[0].x[1], 6.0, 1e-12);                       // 2 - 20 + 3*8
  EXPECT_NEAR(p[0].x[0], 10.0 + 3 * 0.25 * 8.0, 1e-12);     // three images, each shifted by +2
  EXPECT_NEAR(p[0].v[0], 3 * 0.01 * 8.0, 1e-12);
}

using IntegratorDeathTest = IntegratorTest;

// A particle state that leaves the range the steps follow ends the run with one line naming the
// particle, what left the range and the axis, and status 1.
TEST_F(IntegratorDeathTest, RunawayParticlesEndTheRunAsDiverged) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    void (*step)(Particle*, const CTime&);
    double* (*slot)(Particle&);
    double value;
    const char* line;
  };
  const Case cases[] = {
      {MD_solver_position_Euler, [](Particle& q) { return &q.v[1]; }, -400.0,
       "the run diverged: particle 0 moved -40 in y in one step, more than the box's longest side 32 "},
      {MD_solver_position_AB2_OBL, [](Particle& q) { return &q.v[2]; }, 1e308,
       "the run diverged: the position of particle 0 is no longer finite in z "},
      {MD_solver_velocity_AB2_hydro, [](Particle& q) { return &q.fv[0]; }, 1e308,
       "the run diverged: the force on particle 0 is no longer finite in x "},
      {MD_solver_velocity_Euler, [](Particle& q) { return &q.v[2]; }, DBL_MAX,
       "the run diverged: the velocity of particle 0 is no longer finite in z "},
      {MD_solver_velocity_Euler_OBL, [](Particle& q) { return &q.torquer[1]; }, INFINITY,
       "the run diverged: the torque on particle 0 is no longer finite in y "},
      {MD_solver_velocity_AB2_hydro_OBL, [](Particle& q) { return &q.omega[0]; }, -DBL_MAX,
       "the run diverged: the angular velocity of particle 0 is no longer finite in x "},
  };
  for (const Case& c : cases) {
    p = make_particles();
    set_position(p[0], 5.0, 5.0, 5.0);
    *c.slot(p[0]) = c.value;
    // The velocity cases add a finite term that overflows only with the value.
    p[0].fr[2] = 1e308;
    p[0].torquer[0] = -1e308;
    EXPECT_EXIT(c.step(p.data(), jikan), ::testing::ExitedWithCode(1),
                std::string("^") + c.line + "\\(a time step too long, or forces too strong, for the input's numbers\\)")
        << c.line;
  }
}

}  // namespace
