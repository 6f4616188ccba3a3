// Placement from the input file: positions and velocities of every particle read from a small data
// file, echoed into the output file, velocities at rest afterwards, and the input file closed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/alloc.h"
#include "engine/parameters.h"
#include "engine/placement.h"
#include "tests/engine/particle_setup.h"
#include "tests/scratch_folder.h"
#include "zel/api/zel_location.h"
#include "zel/api/zel_manager.h"

namespace fs = std::filesystem;

namespace {

struct Given {
  double r[3];
  double v[3];
};

class UserPlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testscratch::Make_folder("user_placement");
    fs::copy_file(fs::path(EXAMPLES_DIR) / "definition.zel", dir_ / "definition.zel");
    set_grid(32, 32, 32);
    set_particles(1.0, 1.0, {{3}});
    VF = 0.1;
    VF_LJ = 0.2;
    DISTRIBUTION = 5;
    RESUMED = 0;
  }
  void TearDown() override {
    delete ufin;
    delete ufout;
    ufin = ufout = nullptr;
    testscratch::Remove_folder(dir_);
  }

  std::string path(const char* name) const { return (dir_ / name).string(); }

  // Writes an input file holding the given particles and opens it with a fresh output file.
  void open_files(const std::vector<Given>& given) {
    std::ofstream in(path("in.zel"));
    in << "\\include{\"definition.zel\"}\n\\begin{data}\n";
    in << "switch.INIT_distribution.type:\"user_specify\"\n";
    in << "switch.INIT_distribution.user_specify.Particles[]:[";
    for (const Given& g : given) {
      in << "{{" << g.r[0] << " " << g.r[1] << " " << g.r[2] << "}{" << g.v[0] << " " << g.v[1] << " " << g.v[2]
         << "}}";
    }
    in << "]\n\\end{data}\n";
    in.close();
    ufin = new ZELManager(path("in.zel"), 0);
    ufout = new ZELManager(path("out.zel"), "definition.zel", false);  // as the output file names it
  }

  // Init_Particle builds its own stencil: release the one the setup made.
  static void place(std::vector<Particle>& p) {
    free_2d_int(Sekibun_cell);
    Sekibun_cell = nullptr;
    Init_Particle(p.data());
  }
  static std::string place_capturing(std::vector<Particle>& p) {
    testing::internal::CaptureStderr();
    place(p);
    return testing::internal::GetCapturedStderr();
  }

  static double out_value(int j, const char* member) {
    const Location base("switch.INIT_distribution.user_specify.Particles[" + std::to_string(j) + "]");
    double value = -12345.0;
    EXPECT_TRUE(ufout->get(base.sub(member), value)) << j << " " << member;
    return value;
  }

  fs::path dir_;
};

const std::vector<Given> kThree = {
    {{1.5, 2.0, 3.25}, {0.1, -0.2, 0.3}},
    {{31.5, 0.0, 16.0}, {0.0, 0.0, -1.0}},
    {{8.0, 24.0, 0.5}, {2.0, 0.0, 0.0}},
};

TEST_F(UserPlacement, FreshRunTakesPositionsEchoesThemAndClosesTheInput) {
  open_files(kThree);
  std::vector<Particle> p = make_particles();
  const std::string err = place_capturing(p);

  EXPECT_EQ(ufin, nullptr);
  static const char* const kR[3] = {"R.x", "R.y", "R.z"};
  static const char* const kV[3] = {"v.x", "v.y", "v.z"};
  for (int j = 0; j < 3; j++) {
    EXPECT_EQ(p[j].species, 0);
    for (int d = 0; d < 3; d++) {
      EXPECT_DOUBLE_EQ(p[j].x[d], kThree[j].r[d]) << j << " " << d;
      EXPECT_EQ(p[j].v[d], 0.0);
      EXPECT_EQ(p[j].omega[d], 0.0);
      EXPECT_DOUBLE_EQ(out_value(j, kR[d]), kThree[j].r[d]);
      EXPECT_DOUBLE_EQ(out_value(j, kV[d]), kThree[j].v[d]);
    }
  }
  EXPECT_EQ(err,
            "############################\n"
            "# init_particle: configuration and velocity specified by user: (VF, VF_LJ) = 0.1 0.2\n"
            "# 0-th particle position (p_x, p_y, p_z)=(1.5, 2, 3.25)\n"
            "# 0-th particle velocity (p_vx, p_vy, p_vz)=(0.1, -0.2, 0.3)\n"
            "# 1-th particle position (p_x, p_y, p_z)=(31.5, 0, 16)\n"
            "# 1-th particle velocity (p_vx, p_vy, p_vz)=(0, 0, -1)\n"
            "# 2-th particle position (p_x, p_y, p_z)=(8, 24, 0.5)\n"
            "# 2-th particle velocity (p_vx, p_vy, p_vz)=(2, 0, 0)\n"
            "############################\n"
            "# rand_seed= 10\n");
}

// A list longer than the particles places the first of its entries and keeps them all, as given, in
// the files the run writes.
TEST_F(UserPlacement, EntriesPastTheParticlesAreKept) {
  std::vector<Given> given = kThree;
  given.push_back({{4.0, 5.0, 6.0}, {0.5, 0.25, -0.125}});
  given.push_back({{30.0, 31.0, 0.0}, {0.0, -2.0, 1.0}});
  open_files(given);
  std::vector<Particle> p = make_particles();
  place_capturing(p);
  const std::size_t entries = given.size();
  EXPECT_EQ(ufout->size(std::string("switch.INIT_distribution.user_specify.Particles[]")), entries);
  static const char* const kMembers[6] = {"R.x", "R.y", "R.z", "v.x", "v.y", "v.z"};
  for (std::size_t j = 0; j < entries; j++) {
    for (int m = 0; m < 6; m++) {
      const double want = m < 3 ? given[j].r[m] : given[j].v[m - 3];
      EXPECT_EQ(out_value(static_cast<int>(j), kMembers[m]), want) << j << " " << kMembers[m];
    }
  }
}

// Under another placement the list places nothing and is kept as given; a bare nan or inf in it is
// that value alone, the number after it left as written.
TEST_F(UserPlacement, ListUnderAnotherPlacementIsKeptAsGiven) {
  DISTRIBUTION = 4;
  const std::vector<Given> given = {{{NAN, 1.0, 1.0}, {INFINITY, 2.0, 3.0}}, {{5.0, 6.0, 7.0}, {NAN, 5.0, 6.0}}};
  open_files(given);
  Carry_user_list(0);
  static const char* const kMembers[6] = {"R.x", "R.y", "R.z", "v.x", "v.y", "v.z"};
  for (int j = 0; j < 2; j++) {
    for (int m = 0; m < 6; m++) {
      const double want = m < 3 ? given[j].r[m] : given[j].v[m - 3];
      const double got = out_value(j, kMembers[m]);
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << j << " " << kMembers[m];
      } else {
        EXPECT_EQ(got, want) << j << " " << kMembers[m];
      }
    }
  }
}

// A resumed run places nothing (the restore sets the saved positions) and puts nothing of the list,
// even one shorter than the particles, which its parameters' carry keeps: the input stays open for
// the restore.
TEST_F(UserPlacement, ResumedRunPlacesNothingAndLeavesTheListToItsParameters) {
  RESUMED = 1;
  open_files({kThree[0], kThree[1]});
  std::vector<Particle> p = make_particles();
  set_position(p[1], 5.0, 6.0, 7.0);
  const std::string err = place_capturing(p);
  ASSERT_NE(ufin, nullptr);
  EXPECT_EQ(err, "# rand_seed= 10\n");
  EXPECT_EQ(p[1].x[0], 5.0);
  EXPECT_EQ(p[1].x[2], 7.0);
  EXPECT_EQ(ufout->size(std::string("switch.INIT_distribution.user_specify.Particles[]")), 0u);
}

// Chain beads are placed one by one like spheres, and each keeps its species.
TEST_F(UserPlacement, ChainBeadsOfTwoSpecies) {
  set_particles(1.0, 1.0, {{0, 1.0, 2, 1}, {0, 1.0, 3, 1}});
  std::vector<Given> given;
  for (int j = 0; j < 5; j++) given.push_back({{4.0 + 1.92 * j, 16.0, 16.0}, {1.0, 1.0, 1.0}});
  open_files(given);
  std::vector<Particle> p = make_particles();
  place_capturing(p);
  for (int j = 0; j < 5; j++) {
    EXPECT_EQ(p[j].species, j < 2 ? 0 : 1);
    EXPECT_DOUBLE_EQ(p[j].x[0], 4.0 + 1.92 * j);
    EXPECT_EQ(p[j].v[0], 0.0);
  }
}

// An item the input lacks is reported by the reader and leaves the component as it was.
TEST_F(UserPlacement, MissingParticleKeepsItsValuesAndThePlacementGoesOn) {
  open_files({kThree[0], kThree[1]});
  std::vector<Particle> p = make_particles();
  set_position(p[2], 5.0, 6.0, 7.0);
  const std::string err = place_capturing(p);
  EXPECT_NE(err.find("Location Error:switch.INIT_distribution.user_specify.Particles[2].R.x\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find("# 2-th particle position (p_x, p_y, p_z)=(5, 6, 7)\n"), std::string::npos) << err;
  EXPECT_DOUBLE_EQ(p[1].x[0], 31.5);
  EXPECT_DOUBLE_EQ(p[2].x[2], 7.0);
}

TEST_F(UserPlacement, PositionOutsideTheBoxEndsTheRun) {
  struct Case {
    int axis;
    double value;
    const char* message;
  };
  const Case cases[] = {
      {0, -0.5, "particle 1 R.x = -0.5 lies outside the box \\[0, 32\\)"},
      {1, 32.0, "particle 1 R.y = 32 lies outside the box \\[0, 32\\)"},
      {2, 100.0, "particle 1 R.z = 100 lies outside the box \\[0, 32\\)"},
  };
  for (const Case& c : cases) {
    std::vector<Given> given = kThree;
    given[1].r[c.axis] = c.value;
    open_files(given);
    std::vector<Particle> p = make_particles();
    EXPECT_EXIT(place(p), testing::ExitedWithCode(1), c.message);
    delete ufin;
    delete ufout;
    ufin = ufout = nullptr;
  }
}

}  // namespace
