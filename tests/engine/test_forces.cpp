// Particle forces: Lennard-Jones pairs by all pairs and by the cell list, gravity, and the
// hydrodynamic force and torque on the rectangular and the oblique grid.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "engine/fields.h"
#include "engine/forces.h"
#include "engine/integrators.h"
#include "engine/parameters.h"
#include "engine/profiles.h"
#include "tests/engine/particle_setup.h"

namespace {

// Particle forces are checked against closed formulas, or by running two implementations on equal
// input and comparing results. The fixtures fix the global grid first and the particle parameters
// second, and particles are built from those globals, so a test that wants another grid or cut-off
// changes it before make_particles. The force routines take the particle array, write forces and
// torques into it and, for the pair loops, return a stress. The hydrodynamic tests share one
// particle centred on a grid point, a velocity field filled by hand and the sum of the profile
// weights, from which the expected forces follow.
class ForceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_grid(32, 32, 32);
    set_particles(2.0, 1.0, {{2}});
  }
};

TEST_F(ForceTest, LennardJonesVanishesAtTheMinimumAndScalesWithThePower) {
  const double dia = 1.7;
  struct Case {
    int powers;
    int n;
    double coeff;
  };
  // The coefficient is 4*n, the slope of 4*EPSILON*(x^2n - x^n) at contact: 4*(12 - 6) = 24 for
  // power 0. The test distance 1.2*dia lies beyond the widest minimum, 2^(1/6) = 1.122.
  for (const Case& c : {Case{0, 6, 24.0}, Case{1, 12, 48.0}, Case{2, 18, 72.0}}) {
    LJ_powers = c.powers;
    EPSILON = 0.5;
    EXPECT_NEAR(Lennard_Jones_f(std::pow(2.0, 1.0 / c.n) * dia, dia), 0.0, 1e-12) << c.n;
    EXPECT_DOUBLE_EQ(Lennard_Jones_f(dia, dia), c.coeff * EPSILON / (dia * dia)) << c.n;
    EXPECT_LT(Lennard_Jones_f(1.2 * dia, dia), 0.0) << c.n;  // attractive beyond the minimum
  }
}

TEST_F(ForceTest, PairForceIsEqualOppositeAndStopsAtTheCutOff) {
  std::vector<Particle> p = make_particles();
  const double rc = A_R_cutoff * LJ_dia;
  struct Case {
    double r;
    double expected;  // F/r
  };
  // Contact, cut-off and coincident centres. The contact value is the coefficient 24 of power 0
  // with EPSILON 1; at r = 0 the pair has no direction, so the force must be zero and finite.
  for (const Case& c : {Case{LJ_dia, 24.0 / (LJ_dia * LJ_dia)}, Case{rc, 0.0}, Case{0.0, 0.0}}) {
    for (Particle& q : p) q.fr[0] = q.fr[1] = q.fr[2] = 0.0;
    set_position(p[0], 10.0, 10.0, 10.0);
    // The pair lies on the xy diagonal so that both components of r12 are r/sqrt(2) and the xy
    // stress does not vanish. At contact the stress is LJ_dia^2/2 * 24/LJ_dia^2 = 12.
    set_position(p[1], 10.0 + c.r / std::sqrt(2.0), 10.0 + c.r / std::sqrt(2.0), 10.0);
    // DBL_MAX as the cap leaves the pair force unlimited.
    const double stress = Calc_f_Lennard_Jones_shear_cap_primitive(p.data(), Distance0, DBL_MAX);
    // r12 = x1 - x0 points from 0 to 1: particle 1 is pushed along it.
    const double r12 = c.r / std::sqrt(2.0);
    EXPECT_NEAR(p[1].fr[0], r12 * c.expected, 1e-12) << c.r;
    EXPECT_NEAR(p[0].fr[0], -r12 * c.expected, 1e-12) << c.r;
    EXPECT_EQ(p[0].fr[2], 0.0);
    EXPECT_NEAR(stress, r12 * r12 * c.expected, 1e-12) << c.r;
    EXPECT_TRUE(std::isfinite(p[0].fr[0]));
  }
}

// Random suspension: the cell list must find exactly the pairs of the all-pairs loop, whatever the
// grid and the cut-off (fewer than three cells per axis, no 16-point cell at all, cut-off longer
// than a cell).
TEST_F(ForceTest, CellListFindsEveryPairWithinTheCutOffOnce) {
  struct Case {
    int n;
    double a;
    int truncate;  // 1 cut at the minimum, 0 cut at min(2.5, half box)
    int count;
  };
  for (const Case& c : {Case{64, 2.0, 1, 300}, Case{64, 4.0, 0, 200}, Case{32, 2.0, 0, 100}, Case{16, 1.0, 0, 60},
                        Case{8, 0.5, 0, 40}, Case{48, 2.0, 1, 150}}) {
    set_grid(c.n, c.n, c.n);
    set_particles(c.a, 1.0, {{c.count}});
    LJ_truncate = c.truncate;
    // Beyond half the box a particle could meet a second periodic image of its partner, which a
    // nearest-image distance cannot represent.
    if (c.truncate == 0) A_R_cutoff = std::min(0.5 * c.n * DX / SIGMA, 2.5);
    std::vector<Particle> p = make_particles();
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < c.count; i++) {
      bool clash;
      // Redraws a position until it is at least 0.9*SIGMA from the particles already placed. A
      // closer pair would give a huge repulsion, which would inflate scale and hide errors on the
      // other particles.
      do {
        for (int d = 0; d < 3; d++) p[i].x[d] = unit(gen) * L_particle[d];
        clash = false;
        for (int j = 0; j < i && !clash; j++) {
          double r, r12[3];
          Distance0(p[j].x, p[i].x, r, r12);
          clash = r < 0.9 * SIGMA;
        }
      } while (clash);
    }
    // Copied before either loop runs, so both start from the same positions and forces.
    std::vector<Particle> q = p;
    const double s_all = Calc_f_Lennard_Jones_shear_cap_primitive(p.data(), Distance0, DBL_MAX);
    const double s_lnk = Calc_f_Lennard_Jones_shear_cap_primitive_lnk(q.data(), Distance0, DBL_MAX);
    double scale = 0.0, total[3] = {0, 0, 0};
    for (const Particle& x : p) scale = std::max(scale, std::fabs(x.fr[0]));
    // With no interacting pair the comparisons below would pass on zeros.
    ASSERT_GT(scale, 0.0) << c.n;
    for (int i = 0; i < c.count; i++) {
      for (int d = 0; d < 3; d++) {
        ASSERT_NEAR(q[i].fr[d], p[i].fr[d], 1e-9 * scale) << "grid " << c.n << " particle " << i;
        total[d] += q[i].fr[d];
      }
    }
    EXPECT_NEAR(s_lnk, s_all, 1e-9 * std::max(1.0, std::fabs(s_all))) << c.n;
    // Opposite pair forces cancel in the sum, so a pair applied to one partner alone would show
    // here.
    for (double t : total) EXPECT_NEAR(t, 0.0, 1e-9 * scale) << c.n;
  }
}

TEST_F(ForceTest, GravityActsOnTheExcessMassOnly) {
  set_particles(2.0, 1.0, {{1, 1.0}, {1, 2.0}});
  std::vector<Particle> p = make_particles();
  G = 1.0;
  G_direction = 2;
  p[1].fr[2] = 0.25;
  Add_f_gravity(p.data());
  EXPECT_EQ(p[0].fr[2], 0.0);
  // Mass ratio 2 leaves an excess of one displaced fluid mass, and G is 1. The starting 0.25 shows
  // that gravity is added to fr, along the negative axis.
  EXPECT_DOUBLE_EQ(p[1].fr[2], 0.25 - 4.0 / 3.0 * M_PI * RHO * std::pow(RADIUS, 3));
  EXPECT_EQ(p[1].fr[0], 0.0);
  EXPECT_EQ(p[1].fr[1], 0.0);
}

class HydroForceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_grid(32, 32, 32);
    set_particles(4.0, 2.0, {{1}});
    jikan.dt_fluid = 0.05;
    u_holder.emplace();
    p = make_particles();
    set_position(p[0], 16, 16, 16);
    Hydro_force = alloc_field();
    // The particle sits on a grid point, so the integer cell offsets give exact distances from its
    // centre.
    for (int n = 0; n < NP_domain; n++) {
      const int* c = Sekibun_cell[n];
      weight_sum += Phi(std::sqrt(double(c[0] * c[0] + c[1] * c[1] + c[2] * c[2])), RADIUS);
    }
  }
  void TearDown() override {
    free_1d_double(Hydro_force);
    Hydro_force = nullptr;
  }
  void fill(double ux, double uy, double uz) {
    for (std::size_t m = 0; m < field_size(); m++) {
      u_holder->c[0][m] = ux;
      u_holder->c[1][m] = uy;
      u_holder->c[2][m] = uz;
    }
  }
  CTime jikan{};
  std::vector<Particle> p;
  std::optional<Vector_field> u_holder;  // made once the grid is set
  double weight_sum = 0.0;
};

TEST_F(HydroForceTest, ForceIsTheMomentumTheProfileMustGiveUp) {
  // Fluid mass of one cell over the time step; times the weighted relative velocity it gives a
  // force.
  const double c = RHO * DX3 / jikan.dt_fluid;
  Calc_f_hydro_correct_precision(p.data(), u_holder->data(), jikan);
  for (int d = 0; d < 3; d++) EXPECT_EQ(p[0].f_hydro[d], 0.0);  // at rest in fluid at rest

  fill(0.3, 0.0, -0.1);
  Calc_f_hydro_correct_precision(p.data(), u_holder->data(), jikan);
  EXPECT_NEAR(p[0].f_hydro[0], c * 0.3 * weight_sum, 1e-10);
  EXPECT_NEAR(p[0].f_hydro[1], 0.0, 1e-12);
  EXPECT_NEAR(p[0].f_hydro[2], -c * 0.1 * weight_sum, 1e-10);
  for (int d = 0; d < 3; d++) EXPECT_NEAR(p[0].torque_hydro[d], 0.0, 1e-10);

  p[0].hydro_factor = 0.5;
  p[0].v[0] = 0.3;
  p[0].v[2] = 0.1;  // relative velocity (0, 0, -0.2)
  // f_hydro is overwritten: the x component drops from the previous call's value to zero.
  Calc_f_hydro_correct_precision(p.data(), u_holder->data(), jikan);
  EXPECT_NEAR(p[0].f_hydro[0], 0.0, 1e-12);
  EXPECT_NEAR(p[0].f_hydro[2], -0.5 * c * 0.2 * weight_sum, 1e-10);
}

TEST_F(HydroForceTest, SpinningParticleFeelsATorqueOnlyWithRotationOn) {
  const double c = RHO * DX3 / jikan.dt_fluid;
  p[0].omega[2] = 0.2;
  Calc_f_hydro_correct_precision(p.data(), u_holder->data(), jikan);
  // T_z = -c * omega_z * sum of w*(x^2 + y^2) over the profile.
  double moment = 0.0;
  for (int n = 0; n < NP_domain; n++) {
    const int* s = Sekibun_cell[n];
    moment += Phi(std::sqrt(double(s[0] * s[0] + s[1] * s[1] + s[2] * s[2])), RADIUS) * (s[0] * s[0] + s[1] * s[1]);
  }
  // Spin moves the point (x, y) at omega_z*(-y, x), and the fluid at rest opposes it. The net
  // force cancels between opposite offsets.
  EXPECT_NEAR(p[0].torque_hydro[2], -c * 0.2 * moment, 1e-9);
  EXPECT_NEAR(p[0].torque_hydro[0], 0.0, 1e-10);
  for (int d = 0; d < 3; d++) EXPECT_NEAR(p[0].f_hydro[d], 0.0, 1e-10);

  ROTATION = 0;
  Angular2v = Angular2v_rot_off;
  p[0].torque_hydro[2] = 42.0;
  fill(0.3, 0.0, 0.0);
  Calc_f_hydro_correct_precision(p.data(), u_holder->data(), jikan);
  EXPECT_EQ(p[0].torque_hydro[2], 42.0);  // not written with rotation off
  EXPECT_NEAR(p[0].f_hydro[0], c * 0.3 * weight_sum, 1e-10);
}

TEST_F(HydroForceTest, ObliqueForceMatchesTheRectangularOneAwayFromTheFaces) {
  fill(0.3, -0.2, 0.1);
  p[0].omega[0] = 0.1;
  Calc_f_hydro_correct_precision(p.data(), u_holder->data(), jikan);
  // Kept as a copy because the oblique call writes to the same particle.
  const Particle rect = p[0];
  Calc_f_hydro_correct_precision_OBL(p.data(), u_holder->data(), jikan);
  for (int d = 0; d < 3; d++) {
    EXPECT_NEAR(p[0].f_hydro[d], rect.f_hydro[d], 1e-12);
    EXPECT_NEAR(p[0].torque_hydro[d], rect.torque_hydro[d], 1e-12);
  }
}

TEST_F(HydroForceTest, ObliqueStressFieldHoldsTheImpulseWithTheMeanRemoved) {
  // A nonzero start shows that the field is cleared even when there are no particles.
  for (std::size_t m = 0; m < field_size(); m++) Hydro_force[m] = 3.0;
  Particle_Number = 0;
  Calc_f_hydro_correct_precision_OBL(p.data(), u_holder->data(), jikan);
  for (std::size_t m = 0; m < field_size(); m++) ASSERT_EQ(Hydro_force[m], 0.0);

  // Uniform relative flow: the mean-removal pass cancels the first pass exactly, leaving only the
  // spread fr impulse, -fr_impulse_x*w*j/W.
  Particle_Number = 1;
  fill(0.3, 0.0, 0.0);
  p[0].fr_impulse[0] = 0.7;
  Calc_f_hydro_correct_precision_OBL(p.data(), u_holder->data(), jikan);
  // On this line through the centre the distance is |j - 16|. The factor j is the height y: at j =
  // 16 the expected value is -0.7*16*w/W = -11.2*w/W.
  for (int j = 8; j <= 24; j++) {
    const double w = Phi(std::abs(j - 16.0), RADIUS);
    EXPECT_NEAR(Hydro_force[grid_index(16, j, 16)], -0.7 * w * j / weight_sum, 1e-9) << j;
  }
}

}  // namespace
