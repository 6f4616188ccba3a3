// Initial placement: lattices, uniform random placement, reset, chain growth and the two relaxations.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/alloc.h"
#include "engine/integrators.h"
#include "engine/mt19937.h"
#include "engine/parameters.h"
#include "engine/placement.h"
#include "engine/profiles.h"
#include "tests/engine/particle_setup.h"

namespace {

// Checks where the particles start, by running Init_Particle or Init_Chain on a small box and
// comparing positions, log text and exit messages with values worked out here. The engine works on
// globals: the grid is set first, then the particles, then DISTRIBUTION picks the layout, and
// make_particles supplies the array that the placement fills. Placements that must succeed go
// through place_capturing or a direct call, while those that must end the run are started inside
// EXPECT_EXIT. The two relaxation steps are also called on their own, on positions chosen by hand.
class PlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_grid(32, 32, 32);
    set_particles(1.0, 1.0, {{4}});
    VF = 0.1;
    VF_LJ = 0.2;
    N_iteration_init_distribution = 0;
    // This seeds only the engine's own Mersenne Twister. The tests that count or repeat rand()
    // draws seed that generator separately with srandom.
    init_genrand(0);
  }
  // Init_Particle builds its own stencil: release the one the setup made.
  void place(std::vector<Particle>& p) {
    // Inside EXPECT_EXIT this runs in a child process, so the parent keeps its stencil and a test
    // can call place again on the same particles.
    free_2d_int(Sekibun_cell);
    Sekibun_cell = nullptr;
    Init_Particle(p.data());
  }
  std::string place_capturing(std::vector<Particle>& p) {
    testing::internal::CaptureStderr();
    place(p);
    return testing::internal::GetCapturedStderr();
  }
  static double distance(const Particle& a, const Particle& b) {
    double r, r12[3];
    // The checks on moves near a face need the distance to the nearest periodic image: a step from
    // 0.01 back over the face to 31.9 is 0.11 long, not 31.89.
    Distance0(a.x, b.x, r, r12);
    return r;
  }
  static void expect_in_box(const std::vector<Particle>& p) {
    for (const Particle& q : p)
      for (int d = 0; d < 3; d++) {
        EXPECT_GE(q.x[d], 0.0);
        // The upper face is excluded because it is the same place as 0. The profile builders stop
        // on a position that equals the box length.
        EXPECT_LT(q.x[d], L_particle[d]);
      }
  }
};

TEST_F(PlacementTest, VolumeFractionAboveOneEndsTheRun) {
  // The stop looks at VF itself and not at the particles: the four small spheres of the setup
  // would fit the box easily.
  VF = 1.2;
  DISTRIBUTION = 3;
  std::vector<Particle> p = make_particles();
  EXPECT_EXIT(place(p), testing::ExitedWithCode(1), "^volume fraction = 1.2 > 1\ntoo many particles\n$");
}

TEST_F(PlacementTest, NonePlacementKeepsPositionsAndResetsEverything) {
  set_particles(1.0, 1.0, {{3}, {5}});
  DISTRIBUTION = 0;
  ROTATION = 0;
  std::vector<Particle> p = make_particles();
  for (int n = 0; n < 8; n++) {
    set_position(p[n], n + 0.5, 1.0, 2.0);
    p[n].species = 9;
    p[n].hydro_factor = 0.25;
    // Every vector that the placement must clear starts with junk, so a field left out of the
    // reset shows up as 5.
    for (double* f : {p[n].v, p[n].v_old, p[n].f_hydro, p[n].f_hydro1, p[n].fr, p[n].fr_previous, p[n].fv,
                      p[n].fv_previous, p[n].f_collison, p[n].f_collison_previous, p[n].omega, p[n].omega_old,
                      p[n].torque_hydro, p[n].torque_hydro1, p[n].torquer, p[n].torquer_previous, p[n].torquev,
                      p[n].torquev_previous})
      f[0] = f[1] = f[2] = 5.0;
  }
  // Works out the expected generator state beforehand: 48 draws from seed 10, then the next value
  // is kept. Init_Particle seeds with 10 itself, so after six draws for each of the 8 particles
  // the first rand() must return that same value. In glibc srandom and rand share one state.
  srandom(10);
  for (int k = 0; k < 6 * 8; k++) (void)rand();
  const int next_draw = rand();

  EXPECT_EQ(place_capturing(p),
            "#init_particle: configuration directly specified in main().: (VF, VF_LJ) = 0.1 0.2\n# rand_seed= 10\n");
  EXPECT_EQ(rand(), next_draw);  // six draws per particle
  EXPECT_EQ(Angular2v, &Angular2v_rot_off);
  EXPECT_GT(NP_domain, 0);
  for (int n = 0; n < 8; n++) {
    EXPECT_EQ(p[n].species, n < 3 ? 0 : 1);
    EXPECT_EQ(p[n].x[0], n + 0.5);
    EXPECT_EQ(p[n].hydro_factor, 0.25);
    for (const double* f : {p[n].v, p[n].v_old, p[n].f_hydro, p[n].f_hydro1, p[n].fr, p[n].fr_previous, p[n].fv,
                            p[n].fv_previous, p[n].f_collison, p[n].f_collison_previous, p[n].omega, p[n].omega_old,
                            p[n].torque_hydro, p[n].torque_hydro1, p[n].torquer, p[n].torquer_previous,
                            p[n].torquev, p[n].torquev_previous})
      for (int d = 0; d < 3; d++) ASSERT_EQ(f[d], 0.0) << n;
  }
}

// Expected site of particle j of a face-centred lattice with nx x ny cells per layer.
std::array<double, 3> fcc_site(int j, int nx, int ny, const double* a) {
  // A layer holds 2*nx*ny sites in rows of nx, and rows and layers lie half a lattice constant
  // apart. For j = 37 on 4 x 4 cells of size 8: layer 1, rest 5, row 1, column 1, parity 0, which
  // gives the site (10, 6, 6).
  const int layer = j / (2 * nx * ny), rest = j % (2 * nx * ny), row = rest / nx, col = j % nx;
  const int parity = (row + layer) % 2;
  return {(col + 0.5 * parity) * a[0] + a[0] / 4, row * a[1] / 2 + a[1] / 4, layer * a[2] / 2 + a[2] / 4};
}

TEST_F(PlacementTest, FaceCentredLatticesStartFromTheirSitesAndRelaxSlightly) {
  struct Case {
    int distribution;
    int count;
    int n;         // cells per axis
    double az;     // lattice constant along z
    const char* header;
  };
  const Case cases[] = {
      {3, 256, 4, 8.0, "#init_particle: distributed on FCC latice: (VF, VF_LJ) = 0.1 0.2\n"},
      // 100 particles: k = 3, 108 sites do not fit exactly, so 6 layers spaced L/6.
      {3, 100, 3, 32.0 / 3.0, "#init_particle: distributed on FCC latice: (VF, VF_LJ) = 0.1 0.2\n"},
      // A random walk of no steps still builds and relaxes the lattice.
      {2, 256, 4, 8.0, "#init_particle: random walk (0 steps): (VF, VF_LJ) = 0.1 0.2\n"},
  };
  for (const Case& c : cases) {
    // 256 = 4*4^3 fills its lattice. 100 leaves the last layer short: five layers of 18 hold 90
    // and the sixth gets 10.
    set_particles(1.0, 1.0, {{c.count}});
    DISTRIBUTION = c.distribution;
    std::vector<Particle> p = make_particles();
    const std::string log = place_capturing(p);
    EXPECT_NE(log.find(c.header), std::string::npos) << log;
    const double a[3] = {32.0 / c.n, 32.0 / c.n, c.az};
    // The relaxation walks every particle by 0.001*RADIUS; no neighbour is within the cut-off.
    for (int j = 0; j < c.count; j++) {
      Particle site{};
      const std::array<double, 3> s = fcc_site(j, c.n, c.n, a);
      set_position(site, s[0], s[1], s[2]);
      ASSERT_NEAR(distance(site, p[j]), 0.001 * RADIUS, 1e-9) << c.count << " " << j;
    }
    expect_in_box(p);
  }
}

TEST_F(PlacementTest, RandomWalkPlacementKeepsParticlesInTheBoxAndRestoresTheCutOff) {
  set_particles(1.0, 1.0, {{108}});
  DISTRIBUTION = 2;
  N_iteration_init_distribution = 20;
  LJ_powers = 1;
  // An arbitrary value that the walk must put back. While it runs, the cut-off is 2^(1/12) =
  // 1.059463, the minimum of the 24:12 potential, so only repulsion acts.
  A_R_cutoff = 1.7;
  std::vector<Particle> p = make_particles();
  const std::string log = place_capturing(p);
  EXPECT_NE(log.find("# A_R_cutoff 1.059463\n#init_particle: random walk (20 steps): "), std::string::npos) << log;
  EXPECT_EQ(A_R_cutoff, 1.7);
  expect_in_box(p);
  // Twenty walks of 0.025*RADIUS each move no particle further than 0.5*RADIUS plus the descents.
  const double a[3] = {32.0 / 3, 32.0 / 3, 32.0 / 3};  // 108 = 4*3^3 sites fill the box exactly
  for (int j = 0; j < 108; j++) {
    Particle site{};
    const std::array<double, 3> s = fcc_site(j, 3, 3, a);
    set_position(site, s[0], s[1], s[2]);
    // The bound adds up the step lengths as if all pointed the same way: 0.001 + 20*0.075 = 1.501
    // radii.
    EXPECT_LE(distance(site, p[j]), 0.001 * RADIUS + 20 * (0.025 + 0.05) * RADIUS + 1e-9) << j;
  }
}

TEST_F(PlacementTest, FaceCentredLatticeBeyondClosePackingEndsTheRun) {
  set_grid(16, 16, 16);
  set_particles(2.0, 1.0, {{64}});  // k = 3: lattice 16/3 < sqrt(2)*SIGMA
  VF = 0.8;
  DISTRIBUTION = 3;
  std::vector<Particle> p = make_particles();
  // 32 sites are too few for 64 particles, so the lattice has 3 cells per axis. Spheres of
  // diameter 4 need a constant of at least 4*sqrt(2) = 5.65685, and 16/3 allows a radius of at
  // most 5.33333/(2*sqrt(2)) = 1.88562.
  EXPECT_EXIT(place(p), testing::ExitedWithCode(1),
              "beyond closed packing in x0-direction. lattice\\[0\\]=5.33333 < 5.65685\n"
              "set the value of A <= 1.88562\n\\(closely packed VF = 0.74048\\) < \\(VF=0.8\\)\n$");
  // Below close packing the spheres would fit the box: the lattice for their count is what fails.
  VF = 0.5;
  EXPECT_EXIT(place(p), testing::ExitedWithCode(1),
              "invalid Particle_number: 64 \\(the FCC lattice of 64 particles in the box of 16x16x16 has the "
              "constant 5.33333 along x0, below 5.65685, the least that keeps spheres of radius 2 apart\\)\n$");
}

TEST_F(PlacementTest, BodyCentredLatticeShiftsOddLayers) {
  struct Case {
    int ny;
  };
  for (const Case& c : {Case{32}, Case{16}}) {
    set_grid(32, c.ny, 32);
    // Two cells per axis give 2*2^3 = 16 sites, so the last of the four layers is only half full.
    set_particles(1.0, 1.0, {{14}});  // n = 2
    DISTRIBUTION = 4;
    std::vector<Particle> p = make_particles();
    EXPECT_NE(place_capturing(p).find("#init_particle: distributed on BCC latice: "), std::string::npos);
    const double ax = 16.0, ay = c.ny / 2.0, az = 16.0;
    for (int j = 0; j < 14; j++) {
      const int layer = j / 4, row = (j % 4) / 2, col = j % 2;
      const double shift = layer % 2;
      // For j = 5 in the cubic box: layer 1, row 0, column 1, so x = 1.25*16 + 8 = 28, y = 4 + 8 =
      // 12 and z = 8 + 4 = 12. The match is to rounding, as this lattice is not relaxed
      // afterwards.
      EXPECT_DOUBLE_EQ(p[j].x[0], (col + 0.25) * ax + shift * ax / 2) << j;
      EXPECT_DOUBLE_EQ(p[j].x[1], (row + 0.25) * ay + shift * ay / 2) << j;
      EXPECT_DOUBLE_EQ(p[j].x[2], layer * az / 2 + az / 4) << j;
    }
  }
}

TEST_F(PlacementTest, UniformPlacementIsRepeatableAndKeepsItsSpacing) {
  set_particles(2.0, 1.0, {{40}});
  DISTRIBUTION = 1;
  std::vector<Particle> first = make_particles(), second = make_particles();
  srandom(1);  // the generator's initial state
  EXPECT_NE(place_capturing(first).find("#init_particle: uniformly distributed: (VF, VF_LJ) = 0.1 0.2\n"),
            std::string::npos);
  srandom(1);
  place_capturing(second);
  for (int i = 0; i < 40; i++) {
    for (int d = 0; d < 3; d++) EXPECT_EQ(first[i].x[d], second[i].x[d]);
    for (int j = 0; j < i; j++) EXPECT_GT(distance(first[i], first[j]), 1.05 * SIGMA);
  }
  expect_in_box(first);
}

TEST_F(PlacementTest, CrowdedUniformPlacementEndsTheRun) {
  set_grid(16, 16, 16);
  set_particles(2.0, 1.0, {{200}});  // far more than fit at 1.05*SIGMA spacing
  // Keeps the volume fraction stop from firing first, so the run gets as far as the limit on
  // draws. Even close packing at the spacing 4.2 holds only about 78 spheres in this box.
  VF = 0.5;
  DISTRIBUTION = 1;
  std::vector<Particle> p = make_particles();
  EXPECT_EXIT(place(p), testing::ExitedWithCode(1), "uniform_random: no room for particle [0-9]+ after 100000 draws");
}

TEST_F(PlacementTest, UserSpecifiedPlacementWithoutDataFilesEndsTheRun) {
  DISTRIBUTION = 5;
  ASSERT_EQ(ufin, nullptr);
  std::vector<Particle> p = make_particles();
  EXPECT_EXIT(place(p), testing::ExitedWithCode(1), "user_specify placement: the input data file must be open");
}

TEST_F(PlacementTest, ChainIsAWalkOfTouchingBeadsFromTheCentre) {
  set_particles(1.0, 1.0, {{0, 1.0, 10, 4}});
  std::vector<Particle> p = make_particles();
  srandom(10);
  testing::internal::CaptureStderr();
  Init_Chain(p.data());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "#init_particle: Chain distributed randomly (VF, VF_LJ) = 0.1 0.2\n");
  for (int d = 0; d < 3; d++) EXPECT_EQ(p[0].x[d], HL_particle[d]);
  for (int i = 1; i < Particle_Number; i++) {
    // The bond of 0.96*SIGMA is shorter than a diameter, so linked beads overlap slightly. The
    // limit of 0.9*SIGMA below holds for linked and unlinked pairs alike.
    EXPECT_NEAR(distance(p[i - 1], p[i]), 0.96 * SIGMA, 1e-12) << i;
    for (int j = 0; j < i; j++) EXPECT_GT(distance(p[i], p[j]), 0.9 * SIGMA) << i << " " << j;
  }
  expect_in_box(p);
}

TEST_F(PlacementTest, CrowdedChainEndsTheRun) {
  set_grid(16, 16, 16);
  // Close packing at the smallest spacing, 0.9*4 = 3.6, holds about 124 beads in this box, so 400
  // cannot be placed.
  set_particles(2.0, 1.0, {{0, 1.0, 400, 1}});
  std::vector<Particle> p = make_particles();
  EXPECT_EXIT(Init_Chain(p.data()), testing::ExitedWithCode(1), "Init_Chain: no room for bead [0-9]+ after 100000 tries");
}

TEST_F(PlacementTest, RelaxationsMoveByTheStepAndStayInTheBox) {
  set_particles(2.0, 1.0, {{4}});
  std::vector<Particle> p = make_particles();
  // The first two particles sit next to faces, so a walk of 3 can carry them across and the
  // wrapping is exercised. The last two overlap and give the descent its only force.
  set_position(p[0], 0.01, 31.99, 5.0);
  set_position(p[1], 31.9, 0.05, 20.0);
  set_position(p[2], 10.0, 10.0, 10.0);
  set_position(p[3], 10.0 + 0.9 * LJ_dia, 10.0, 10.0);
  std::vector<Particle> before = p;
  Random_Walk(p.data(), 1.5);
  for (int n = 0; n < 4; n++) EXPECT_NEAR(distance(before[n], p[n]), 1.5 * RADIUS, 1e-9) << n;
  expect_in_box(p);

  // Descent: only the close pair feels a force; each of them steps 0.05*RADIUS apart.
  p = before;
  Steepest_descent(p.data(), 0.05);
  // The step has a fixed length of 0.05*2 = 0.1 along the force, however strong the repulsion is.
  EXPECT_NEAR(p[2].x[0], 10.0 - 0.05 * RADIUS, 1e-12);
  EXPECT_NEAR(p[3].x[0], 10.0 + 0.9 * LJ_dia + 0.05 * RADIUS, 1e-12);
  EXPECT_EQ(p[2].x[1], 10.0);
  // Without a force there is no direction to step in, and the particle must stay exactly where it
  // was.
  for (int d = 0; d < 3; d++) EXPECT_EQ(p[0].x[d], before[0].x[d]);
  expect_in_box(p);
}

}  // namespace
