// Smoothed profiles: the profile function, the particle-domain stencil, the grid mapping on the
// rectangular and the oblique grid, and the builders.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/fields.h"
#include "engine/parameters.h"
#include "engine/profiles.h"
#include "tests/engine/particle_setup.h"

namespace {

// Builds profile fields from one or two particles at chosen positions and compares them with the
// profile function, with shifted copies of themselves or with vectors worked out by hand. The
// fixture sets the grid before the particles, as do the tests that replace both, and the builders
// read the radius, the stencil Sekibun_cell and the strain from engine globals. With radius 5 and
// interface 2 a profile is 1 up to distance 4 and 0 from distance 6 on, which decides the grid
// points picked below. The oblique builders are checked against the rectangular one or against the
// offset mapping.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_grid(32, 32, 32);
    set_particles(5.0, 2.0, {{1}});
  }
};

TEST_F(ProfileTest, PhiIsOneInsideZeroOutsideAndHalfAtTheSurface) {
  const double R = RADIUS;
  EXPECT_DOUBLE_EQ(Phi(R, R), 0.5);
  EXPECT_EQ(Phi(R - HXI, R), 1.0);
  EXPECT_EQ(Phi(R + HXI, R), 0.0);
  for (double r : {0.0, 1.0, 3.9, R - HXI - 1e-9}) EXPECT_EQ(Phi(r, R), 1.0) << r;
  for (double r : {R + HXI + 1e-9, 6.5, 40.0}) EXPECT_EQ(Phi(r, R), 0.0) << r;
  // Across the interface the profile falls and is antisymmetric about 1/2.
  double previous = 1.0;
  for (double d = -0.95; d <= 0.95; d += 0.05) {
    const double value = Phi(R + d, R);
    EXPECT_LE(value, previous) << d;
    // The strict bounds are asked for only in the middle of the interface. Nearer its edges the
    // value may be exactly 0 or 1.
    if (std::fabs(d) < 0.6) {
      EXPECT_TRUE(value > 0.0 && value < 1.0) << d;
    }
    EXPECT_NEAR(value + Phi(R - d, R), 1.0, 1e-14) << d;
    previous = value;
  }
}

TEST_F(ProfileTest, PhiStaysFiniteForAVeryThinInterface) {
  set_particles(5.0, 0.01, {{1}});  // both exponentials underflow near the surface
  const double R = RADIUS;
  // The half interface is 0.005 here, so both points lie inside the shell where the exponentials
  // are evaluated. A quotient of two underflowed exponentials would be 0/0, which is NaN.
  const double inside = Phi(R - 0.001, R), outside = Phi(R + 0.001, R);
  ASSERT_TRUE(std::isfinite(inside));
  ASSERT_TRUE(std::isfinite(outside));
  EXPECT_GT(inside, 0.5);
  EXPECT_LT(outside, 0.5);
  EXPECT_NEAR(inside + outside, 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(Phi(R, R), 0.5);
}

TEST_F(ProfileTest, StencilHoldsTheOffsetsWithinRadiusPlusOneCellPlusHalfInterface) {
  // A = 5, A_XI = 2, DX = 1: the search covers -8..8 and keeps distances below 7.
  std::vector<std::array<int, 3>> expected;
  // The nesting matches the order of the stencil table, which is compared entry by entry. The
  // limit is strict: (6, 3, 1) with length 6.78 is kept, while (6, 3, 2) with length exactly 7 is
  // not.
  for (int i = -8; i <= 8; i++)
    for (int j = -8; j <= 8; j++)
      for (int k = -8; k <= 8; k++)
        if (std::sqrt(double(i * i + j * j + k * k)) < 7.0) expected.push_back({i, j, k});
  ASSERT_EQ(NP_domain, static_cast<int>(expected.size()));
  for (int n = 0; n < NP_domain; n++) {
    EXPECT_EQ(Sekibun_cell[n][0], expected[n][0]) << n;
    EXPECT_EQ(Sekibun_cell[n][1], expected[n][1]) << n;
    EXPECT_EQ(Sekibun_cell[n][2], expected[n][2]) << n;
  }
}

TEST_F(ProfileTest, CentredParticleGivesASymmetricProfileOfTheSphereVolume) {
  std::vector<Particle> p = make_particles();
  set_position(p[0], 16, 16, 16);
  // Starts at a wrong value to show that the builder itself sets the factor to 1.
  p[0].hydro_factor = 0.0;
  Scalar_field phi_field;
  Make_phi_particle(phi_field.data(), p.data(), RADIUS);
  EXPECT_EQ(p[0].hydro_factor, 1.0);
  double total = 0.0;
  for (int i = 0; i < NX; i++)
    for (int j = 0; j < NY; j++)
      for (int k = 0; k < NZ; k++) total += phi_field.at(i, j, k);
  // The cells have volume 1, so the plain sum is the volume, near 523.6. The grid only
  // approximates the sphere, hence the tolerance of 2 percent.
  EXPECT_NEAR(total, 4.0 / 3.0 * M_PI * std::pow(RADIUS, 3), 0.02 * total);
  // Offsets up to 7 go one cell past the end of the profile, so the zeros outside are compared
  // too. The last check swaps the axes, which catches a builder that treats z differently from x.
  for (int a = 0; a <= 7; a++) {
    for (int b = 0; b <= 7; b++) {
      const double v = phi_field.at(16 + a, 16 + b, 16);
      EXPECT_EQ(v, phi_field.at(16 - a, 16 + b, 16));
      EXPECT_EQ(v, phi_field.at(16 + a, 16 - b, 16));
      EXPECT_EQ(v, phi_field.at(16 + b, 16, 16 + a));
    }
  }
}

TEST_F(ProfileTest, ProfileWrapsAcrossThePeriodicFaces) {
  std::vector<Particle> p = make_particles();
  set_position(p[0], 0.0, 0.0, 0.0);
  Scalar_field at_corner;
  Make_phi_particle(at_corner.data(), p.data(), RADIUS);
  // Both positions lie exactly on grid points, so the distances to the stencil points are the same
  // numbers and the fields can be compared without a tolerance.
  set_position(p[0], 16, 16, 16);
  Scalar_field at_centre;
  Make_phi_particle(at_centre.data(), p.data(), RADIUS);
  for (int i = 0; i < NX; i++)
    for (int j = 0; j < NY; j++)
      for (int k = 0; k < NZ; k++)
        ASSERT_EQ(at_corner.at(i, j, k), at_centre.at((i + 16) % 32, (j + 16) % 32, (k + 16) % 32));
}

TEST_F(ProfileTest, OverlapsAreCappedToTheWeightedMeanVelocity) {
  ROTATION = 0;
  Angular2v = Angular2v_rot_off;
  set_particles(5.0, 2.0, {{2}});
  Angular2v = Angular2v_rot_off;
  std::vector<Particle> p = make_particles();
  set_position(p[0], 13.3, 16, 16);
  set_position(p[1], 18.7, 16, 16);
  p[0].v[0] = 1.0;
  p[0].v[2] = -2.0;
  p[1].v[0] = 3.0;
  Scalar_field phi_sum, phi_capped;
  Vector_field up_field;
  Make_phi_particle(phi_sum.data(), p.data(), RADIUS);
  Make_phi_u_particle(phi_capped.data(), up_field.data(), p.data());
  // Both centres are 2.7 from the middle point, inside the distance 4 where the profile is 1. The
  // sum is 2, the capped value 1, and the mean velocity (1 + 3)/2 = 2 along x and -2/2 = -1 along
  // z.
  const double w1 = Phi(16.0 - 13.3, RADIUS), w2 = Phi(18.7 - 16.0, RADIUS);
  ASSERT_GT(w1 + w2, 1.0);
  const std::size_t mid = grid_index(16, 16, 16);
  EXPECT_DOUBLE_EQ(phi_sum.v[mid], w1 + w2);
  EXPECT_EQ(phi_capped.v[mid], 1.0);
  EXPECT_NEAR(up_field.c[0][mid], (w1 * 1.0 + w2 * 3.0) / (w1 + w2), 1e-14);
  EXPECT_NEAR(up_field.c[2][mid], (w1 * -2.0) / (w1 + w2), 1e-14);
  // Where only one profile reaches, up is phi times that particle's velocity.
  const std::size_t left = grid_index(9, 16, 16);
  EXPECT_GT(phi_capped.v[left], 0.0);
  EXPECT_DOUBLE_EQ(up_field.c[0][left], phi_capped.v[left] * 1.0);
}

TEST_F(ProfileTest, RotationAddsOmegaCrossR) {
  std::vector<Particle> p = make_particles();
  set_position(p[0], 16, 16, 16);
  p[0].omega[2] = 0.5;
  Scalar_field phi_field;
  Vector_field up_field;
  Make_phi_u_particle(phi_field.data(), up_field.data(), p.data());
  // Grid point (18, 17, 16): r = (2, 1, 0), omega x r = (-0.5, 1, 0).
  const std::size_t idx = grid_index(18, 17, 16);
  EXPECT_DOUBLE_EQ(up_field.c[0][idx], -0.5 * phi_field.v[idx]);
  EXPECT_DOUBLE_EQ(up_field.c[1][idx], 1.0 * phi_field.v[idx]);
  EXPECT_EQ(up_field.c[2][idx], 0.0);
  Scalar_field phi_adv;
  Vector_field up_adv;
  // The particle has spin but no velocity, so a spin term in the advection field would show up as
  // a nonzero value.
  Make_phi_u_advection(phi_adv.data(), up_adv.data(), p.data());
  EXPECT_EQ(up_adv.c[0][idx], 0.0);  // no rotation term
  EXPECT_EQ(phi_adv.v[idx], phi_field.v[idx]);
}

TEST_F(ProfileTest, ObliqueGridShiftsCellsAcrossTheUpperYFace) {
  // degree_oblique 0.25, NY 32: cells past the upper y face land 8 cells to the -x side.
  std::vector<Particle> p = make_particles();
  set_position(p[0], 16, 30, 16);
  p[0].v[0] = 0.2;
  p[0].v[1] = 0.1;
  Scalar_field rect;
  Make_phi_particle(rect.data(), p.data(), RADIUS);
  degree_oblique = 0.25;
  Shear_rate_eff = 0.01;
  Scalar_field obl;
  Make_phi_particle_OBL(obl.data(), p.data(), RADIUS);
  Scalar_field phi_u;
  Vector_field up_field;
  Make_phi_u_particle_OBL(phi_u.data(), up_field.data(), p.data());
  // A point that crossed the upper face belongs to the image one box higher, so it gets the x
  // velocity less the shear over the box height: 0.2 - 0.01*32 = -0.12.
  const double lowered = 0.2 - Shear_rate_eff * LY;
  int crossed = 0;
  for (int i = 0; i < NX; i++)
    for (int j = 0; j < NY; j++)
      for (int k = 0; k < NZ; k++) {
        const double w = rect.at(i, j, k);
        // The particle at y = 30 reaches from 24 to 36, so points in the lower half can only come
        // from wrapping over the upper face.
        if (j < 16) {
          ASSERT_EQ(obl.at((i + 32 - 8) % 32, j, k), w);
          const std::size_t idx = grid_index((i + 32 - 8) % 32, j, k);
          if (w > 0) crossed++;
          ASSERT_NEAR(up_field.c[0][idx], lowered * w, 1e-15);
          ASSERT_NEAR(up_field.c[1][idx], 0.1 * w, 1e-15);
        } else {
          ASSERT_EQ(obl.at(i, j, k), w);
        }
      }
  // Without this the test would also pass if every crossed weight were zero.
  EXPECT_GT(crossed, 0);
}

TEST_F(ProfileTest, ObliqueGridOnATallBoxKeepsIndicesInRange) {
  // NY > 8*NX: the image shift exceeds the 4*NX offset that keeps the x coordinate positive.
  set_grid(4, 64, 8);
  set_particles(1.5, 1.0, {{1}});
  std::vector<Particle> p = make_particles();
  set_position(p[0], 1.25, 63.5, 4.0);
  degree_oblique = 0.9;  // shift 57.6 cells, 1.6 cells modulo NX
  Scalar_field tall;
  Make_phi_particle_OBL(tall.data(), p.data(), RADIUS);
  degree_oblique = 0.025;  // shift 1.6 cells
  Scalar_field small;
  Make_phi_particle_OBL(small.data(), p.data(), RADIUS);
  // The two shifts differ by 56 cells, 14 box lengths in x, so the fields describe the same state.
  // The tolerance covers the rounding of 57.6 reduced modulo 4.
  for (std::size_t n = 0; n < tall.v.size(); n++) ASSERT_NEAR(tall.v[n], small.v[n], 1e-9) << n;
}

// The oblique stencil walk gives every offset the grid point, step-over sign and vector of the
// offset mapping itself, bit for bit; the cover of the particles holds every such point. Near
// both y faces, at strains that shift across x, on a cubic box and on a tall narrow one.
TEST_F(ProfileTest, ObliqueWalkAndCoverFollowTheOffsetMapping) {
  struct Case {
    int n[3];
    double a, xi;
    double at[3];
    double strain;
  };
  for (const Case& c : {Case{{32, 32, 32}, 5.0, 2.0, {0.3, 31.2, 16.5}, 0.37},
                        Case{{32, 32, 32}, 5.0, 2.0, {31.9, 0.4, 0.2}, 0.81},
                        Case{{4, 64, 8}, 1.5, 1.0, {1.25, 63.5, 4.0}, 0.9}}) {
    SCOPED_TRACE(testing::Message() << c.n[0] << "x" << c.n[1] << "x" << c.n[2] << " strain " << c.strain);
    set_grid(c.n[0], c.n[1], c.n[2]);
    set_particles(c.a, c.xi, {{1}});
    std::vector<Particle> p = make_particles();
    set_position(p[0], c.at[0], c.at[1], c.at[2]);
    degree_oblique = c.strain;
    Oblique_stencil_cover cover;
    cover.Build(p.data());
    int x_int[3];
    double residue[3];
    Particle_cell(p[0].x, DX, x_int, residue);
    Stencil_walk walk(Stencil_metric::oblique);
    int m = 0;
    // The walk must visit the offsets in the order of Sekibun_cell, because m pairs the points
    // with the table. A failed ASSERT leaves only the lambda and skips m++, so the count after the
    // walk fails as well.
    walk.particle(p[0].x, [&](const Stencil_point& pt) {
      int r_mesh[3];
      double r_rel[3];
      const int s = Relative_coord_check_stepover_Y(Sekibun_cell[m], x_int, residue, Ns, DX, r_mesh, r_rel);
      ASSERT_EQ(pt.s, s) << m;
      for (int d = 0; d < 3; d++) {
        ASSERT_EQ(pt.r_mesh[d], r_mesh[d]) << m;
        ASSERT_EQ(pt.r_rel[d], r_rel[d]) << m;
      }
      ASSERT_EQ(pt.idx, grid_index(r_mesh[0], r_mesh[1], r_mesh[2]));
      // A cover row is a bit mask over z with one bit for each block of Block() cells. The point's
      // block must have its bit set.
      ASSERT_TRUE((cover.Row(r_mesh[0], r_mesh[1]) >> (r_mesh[2] / cover.Block())) & 1u) << m;
      m++;
    });
    EXPECT_EQ(m, NP_domain);
    // The strain is a global, so it is cleared before the next case and the tests that follow.
    degree_oblique = 0.0;
  }
}

TEST_F(ProfileTest, DensityFieldAddsTheExcessOverTheFluid) {
  set_particles(5.0, 2.0, {{1, 3.0}});
  std::vector<Particle> p = make_particles();
  Scalar_field rho;
  // With no particles the builder must still fill the physical points with the fluid density. The
  // array is made beforehand, while the count is still 1.
  Particle_Number = 0;
  Make_rho_field(rho.data(), p.data());
  for (int i = 0; i < NX; i++) ASSERT_EQ(rho.at(i, 5, 7), RHO);
  EXPECT_EQ(rho.v[grid_index(0, 0, NZ)], 0.0);  // padding untouched
  Particle_Number = 1;
  set_position(p[0], 10.5, 16, 16);
  Scalar_field rho1, phi_field;
  Make_rho_field(rho1.data(), p.data());
  Make_phi_particle(phi_field.data(), p.data(), RADIUS);
  // The points lie 0.5, 3.5 and 5.5 from the centre and far outside: two in the core, one in the
  // interface, one in pure fluid. The factor 2 is the particle density 3 less the fluid's 1.
  for (std::size_t n : {grid_index(10, 16, 16), grid_index(14, 16, 16), grid_index(16, 16, 16), grid_index(0, 0, 0)})
    EXPECT_DOUBLE_EQ(rho1.v[n], RHO + 2.0 * phi_field.v[n]);
}

TEST_F(ProfileTest, SurfaceNormalIsTheUnitRadialVectorInTheShell) {
  std::vector<Particle> p = make_particles();
  set_position(p[0], 16, 16, 16);
  Vector_field n;
  for (double* f : n.c)
    for (std::size_t m = 0; m < field_size(); m++) f[m] = 7.0;  // cleared by the builder
  Make_surface_normal(n.data(), p.data());
  // The point lies exactly on the surface, so the unit vector is (4/5, 3/5, 0).
  const std::size_t shell = grid_index(20, 19, 16);  // r = (4, 3, 0), |r| = 5
  EXPECT_DOUBLE_EQ(n.c[0][shell], 0.8);
  EXPECT_DOUBLE_EQ(n.c[1][shell], 0.6);
  EXPECT_EQ(n.c[2][shell], 0.0);
  // No normal is set in the core, in the far fluid, or at distance 7, just past the interface.
  for (std::size_t m : {grid_index(16, 16, 16), grid_index(0, 0, 0), grid_index(16, 16, 23)})
    for (int c = 0; c < 3; c++) EXPECT_EQ(n.c[c][m], 0.0);
}

TEST_F(ProfileTest, PositionOnTheUpperFaceIsAViolatedInvariant) {
  std::vector<Particle> p = make_particles();
  set_position(p[0], LX, 1.0, 1.0);
  Scalar_field phi_field;
  // Positions must be wrapped into the half-open box before a builder sees them. A particle on the
  // upper face has to be stored at 0.
  EXPECT_DEATH(Make_phi_particle(phi_field.data(), p.data(), RADIUS), "xp\\[0\\] < L_particle\\[0\\]");
}

}  // namespace
