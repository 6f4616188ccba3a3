// Output records and the restart state: what a snapshot record holds, and a save followed by a
// restore giving back every saved value (also from files written before the shear items existed).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/grid.h"
#include "engine/io/data_output.h"
#include "engine/parameters.h"
#include "tests/engine/engine_grid.h"
#include "tests/engine/run_setup.h"
#include "tests/scratch_folder.h"
#include "zel/api/zel_manager.h"

namespace {

namespace fs = std::filesystem;

class DataFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = testscratch::Make_folder("io_data");
    fs::copy_file(fs::path(EXAMPLES_DIR) / "definition.zel", dir_ / "definition.zel");
    // A new file includes its definition file by the name given, found beside the new file.
    cwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(cwd_);
    testscratch::Remove_folder(dir_);
  }
  std::string path(const std::string& name) const { return name; }

  // A definition file made of the shipped one without the lines that hold any of the words.
  std::string definition_without(const std::vector<std::string>& words) {
    std::ifstream in(path("definition.zel"));
    std::ofstream out(path("reduced.zel"));
    std::string line;
    while (std::getline(in, line)) {
      bool drop = false;
      for (const std::string& w : words) drop = drop || line.find(w) != std::string::npos;
      if (!drop) out << line << "\n";
    }
    return path("reduced.zel");
  }

  fs::path dir_, cwd_;
};

std::vector<Particle> numbered_particles(int n) {
  std::vector<Particle> p(static_cast<std::size_t>(n), Particle{});
  double value = 0.5;
  for (Particle& q : p) {
    auto* first = reinterpret_cast<double*>(&q.x);
    // Every double from x to fr_impulse gets its own value.
    for (double* d = first; d < reinterpret_cast<double*>(&q.fr_impulse) + 3; ++d) *d = (value += 1.25);
  }
  return p;
}

TEST_F(DataFiles, OutputRecordsHoldStepAndParticles) {
  Particle_Number = 2;
  std::vector<Particle> p = numbered_particles(2);
  {
    auto out = std::make_unique<ZELManager>(path("out.zel"), path("definition.zel"), false);
    AVS_parameters avs{};
    for (int ts : {0, 10, 20}) {
      CTime t{};
      t.ts = ts;
      p[1].v[2] = ts + 0.25;
      Output_zel(out.get(), avs, nullptr, nullptr, p.data(), t);
    }
    Write_data_file(out.get());
  }
  ZELManager file(path("out.zel"), 0);
  ASSERT_EQ(file.totalRecord(), 3u);
  ASSERT_TRUE(file.jump(2));
  int t = -1;
  double e = 0.0, vz = 0.0, rx = 0.0;
  EXPECT_TRUE(file.get(std::string("t"), t));
  EXPECT_TRUE(file.get(std::string("E"), e));
  EXPECT_TRUE(file.get(std::string("Particles[1].v.z"), vz));
  EXPECT_TRUE(file.get(std::string("Particles[0].R.x"), rx));
  EXPECT_EQ(t, 20);
  EXPECT_EQ(e, 1.0);
  EXPECT_EQ(vz, 20.25);
  EXPECT_EQ(rx, p[0].x[0]);
  EXPECT_EQ(file.size(std::string("Particles[]")), 2u);
  Particle_Number = 0;
}

TEST_F(DataFiles, RecordWithoutParticlesOrWithoutE) {
  Particle_Number = 0;
  const std::string def = definition_without({"E:double"});
  {
    auto out = std::make_unique<ZELManager>(path("out.zel"), def, false);
    AVS_parameters avs{};
    CTime t{};
    t.ts = 7;
    Output_zel(out.get(), avs, nullptr, nullptr, nullptr, t);
    Write_data_file(out.get());
  }
  ZELManager file(path("out.zel"), 0);
  ASSERT_EQ(file.totalRecord(), 1u);
  ASSERT_TRUE(file.jump(0));
  int t = -1;
  EXPECT_TRUE(file.get(std::string("t"), t));
  EXPECT_EQ(t, 7);
  EXPECT_EQ(file.size(std::string("Particles[]")), 0u);
}

// Grid 2x2x2 (NZ_ 4), two ion species and two particles: every saved value comes back.
class RestartState : public DataFiles {
 protected:
  void SetUp() override {
    DataFiles::SetUp();
    set_grid(2, 2, 2);
    N_spec = 2;
    Particle_Number = 2;
    Total_solute = totals_;
  }
  void TearDown() override {
    Total_solute = nullptr;
    N_spec = 0;
    Particle_Number = 0;
    DataFiles::TearDown();
  }

  struct State {
    TestFields zeta{2}, conc{2};
    double uk_dc[3] = {0, 0, 0};
    std::vector<Particle> particles = std::vector<Particle>(2, Particle{});
    CTime clock{};
  };

  void fill(State& s) {
    double v = 0.1;
    for (int c = 0; c < 2; ++c)
      for (std::size_t m = 0; m < field_size(); ++m) {
        s.zeta[c][m] = (v += 0.5);
        s.conc[c][m] = -(v += 0.25);
      }
    s.uk_dc[0] = 1.5;
    s.uk_dc[1] = -2.5;
    s.uk_dc[2] = 3.5;
    s.particles = numbered_particles(2);
    // Positions inside the 2x2x2 box (one outside it is refused on restore), each its own value.
    for (int n = 0; n < 2; ++n)
      for (int d = 0; d < 3; ++d) s.particles[n].x[d] = 0.125 + 0.25 * (3 * n + d);
    s.clock.ts = 40;
    s.clock.time = 2.0;
    degree_oblique = 0.375;
    Shear_rate_eff = 0.0487;
    Shear_strain_realized = 1.9375;
    totals_[0] = 12.5;
    totals_[1] = 0.0625;
  }

  void save(State& s, const std::string& def) {
    ufres = new ZELManager(path("res.zel"), def, false);
    Save_Restart_zel(s.zeta(), s.uk_dc, s.particles.data(), s.clock, s.conc());
    Write_data_file(ufres);
    delete ufres;
    ufres = nullptr;
  }

  void restore(State& s) {
    ufin = new ZELManager(path("res.zel"), 0);
    degree_oblique = Shear_rate_eff = Shear_strain_realized = 0.0;
    totals_[0] = totals_[1] = 0.0;
    Force_restore_parameters(s.zeta(), s.uk_dc, s.particles.data(), s.clock, s.conc());
    delete ufin;
    ufin = nullptr;
  }

  // A restore that may end the process, in a child.
  Child_result restore_in_child() {
    return Run_in_child([this] {
      State back;
      restore(back);
      return 0;
    });
  }

  double totals_[2] = {0.0, 0.0};  // the ion amounts
};

TEST_F(RestartState, SaveThenRestoreGivesBackEveryValue) {
  State saved;
  fill(saved);
  save(saved, path("definition.zel"));
  {
    ZELManager file(path("res.zel"), 0);
    std::string calculation;
    EXPECT_TRUE(file.get(std::string("resume.Calculation"), calculation));
    EXPECT_EQ(calculation, "CONTINUE");
    int ts = 0;
    EXPECT_TRUE(file.get(std::string("resume.CONTINUE.Saved_Data.jikan.ts"), ts));
    EXPECT_EQ(ts, 40);
  }
  State back;
  testing::internal::CaptureStderr();
  restore(back);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  for (int c = 0; c < 2; ++c)
    for (std::size_t m = 0; m < field_size(); ++m) {
      ASSERT_EQ(back.zeta[c][m], saved.zeta[c][m]) << c << " " << m;
      ASSERT_EQ(back.conc[c][m], saved.conc[c][m]) << c << " " << m;
    }
  for (int d = 0; d < 3; ++d) EXPECT_EQ(back.uk_dc[d], saved.uk_dc[d]);
  for (int n = 0; n < 2; ++n) {
    const auto* a = reinterpret_cast<const double*>(&back.particles[n].x);
    const auto* b = reinterpret_cast<const double*>(&saved.particles[n].x);
    // x_previous is a working field and is not saved.
    for (int k = 0; k < 3 * 21; ++k) {
      if (k >= 3 && k < 6) continue;
      ASSERT_EQ(a[k], b[k]) << "particle " << n << " double " << k;
    }
  }
  EXPECT_EQ(back.clock.ts, 40);
  EXPECT_EQ(back.clock.time, 2.0);
  EXPECT_EQ(degree_oblique, 0.375);
  EXPECT_EQ(Shear_rate_eff, 0.0487);
  EXPECT_EQ(Shear_strain_realized, 1.9375);
  EXPECT_EQ(Total_solute[0], 12.5);
  EXPECT_EQ(Total_solute[1], 0.0625);
}

// A file written before the shear items, and before the constants that every later file holds.
TEST_F(RestartState, FileWithoutTheShearItemsRestoresQuietly) {
  State saved;
  fill(saved);
  save(saved, definition_without({"fr_impulse", "shear:{", "resume_constants:{"}));
  State back;
  back.particles[0].fr_impulse[1] = 9.0;
  testing::internal::CaptureStderr();
  restore(back);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(back.zeta[1][5], saved.zeta[1][5]);
  EXPECT_EQ(back.particles[0].fr_impulse[1], 9.0);
  EXPECT_EQ(Shear_rate_eff, 0.0);
}

// A file that holds the constants was written with every item: one it lacks was deleted from it.
TEST_F(RestartState, FileWithTheConstantsAndWithoutTheShearItemsIsRefused) {
  State saved;
  fill(saved);
  save(saved, definition_without({"fr_impulse", "shear:{"}));
  const Child_result restored = restore_in_child();
  EXPECT_EQ(restored.status, 1);
  EXPECT_EQ(restored.err,
            "invalid resume: the saved state has no value at resume.CONTINUE.Saved_Data.shear.Shear_rate_eff\n");
}

// A file made on a smaller grid is refused: before the run by the check of the saved state's shape,
// with one line naming both grids, and by the restore itself at the first value it lacks.
TEST_F(RestartState, SmallerGridIsRefused) {
  State saved;
  fill(saved);
  N_spec = 0;
  Particle_Number = 0;
  save(saved, path("definition.zel"));
  set_grid(4, 2, 2);  // grid points with i = 2, 3 are missing from the file
  const Child_result checked = Run_in_child([this] {
    ufin = new ZELManager(path("res.zel"), 0);
    Check_saved_state();
    return 0;
  });
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.err, "invalid resume: the saved fluid holds 2x2x2 points, mesh asks for 4x2x2\n");
  const Child_result restored = restore_in_child();
  EXPECT_EQ(restored.status, 1);
  EXPECT_EQ(restored.err,
            "invalid resume: the saved state has no value at resume.CONTINUE.Saved_Data.Zeta[2][0][0].zeta0\n");
}

// A restart read once under the caps stands for the read under the parameters' limits only where
// every saved array holds no more than that read keeps, one entry past each limit: then both hold the
// same; past it the file must be read again.
TEST_F(RestartState, StateHeldUnderTheCapsStandsForTheLimitedReadWithinOnePastEachLimit) {
  struct Case {
    int saved_nx, nx, saved_particles, particles, saved_species, species;
    bool as_limited;
  };
  const Case cases[] = {
      {2, 2, 2, 2, 2, 2, true},   // the run's own shape
      {3, 2, 2, 2, 2, 2, true},   // one plane past the mesh: kept by the limited read too
      {4, 2, 2, 2, 2, 2, false},  // two planes past it
      {2, 4, 2, 2, 2, 2, true},   // fewer planes: both reads hold them all
      {2, 2, 2, 1, 2, 2, true},   // one particle past
      {2, 2, 2, 0, 2, 2, false},  // two particles past
      {2, 2, 2, 2, 2, 0, false},  // two ion species past
  };
  for (const Case& c : cases) {
    set_grid(c.saved_nx, 2, 2);
    Particle_Number = c.saved_particles;
    N_spec = c.saved_species;
    {
      State saved;
      fill(saved);
      save(saved, path("definition.zel"));
    }
    set_grid(c.nx, 2, 2);
    Particle_Number = c.particles;
    N_spec = c.species;
    ufin = new ZELManager(path("res.zel"), 0, Saved_state_caps());
    EXPECT_EQ(Saved_state_as_limited(), c.as_limited) << c.saved_nx << " " << c.nx << " " << c.particles << " "
                                                      << c.species;
    delete ufin;
    ufin = nullptr;
  }
}

}  // namespace
