// The run driver: every kind of run starts and steps with its stated output lines, snapshots and
// the restart state come at their steps, a run refuses switches whose routines are missing, and a
// resumed run continues exactly where the saved run stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "engine/fields.h"
#include "engine/grid.h"
#include "engine/parameters.h"
#include "engine/run_driver.h"
#include "tests/engine/run_setup.h"

namespace {

// The numbers of a line that holds only numbers; empty otherwise.
std::vector<double> numbers_of(const std::string& line) {
  std::vector<double> values;
  const char* p = line.c_str();
  while (*p != '\0') {
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) return {};
    values.push_back(v);
    p = end;
    while (*p == ' ') ++p;
  }
  return values;
}

Run_setup small_run(int sw_eq, int particles) {
  Run_setup s;
  s.sw_eq = sw_eq;
  s.shear_rate = (sw_eq == 1 || sw_eq == 2) ? 0.05 : 0.0;
  s.shear_frequency = 0.5;
  if (particles > 0) s.species = {{particles, 2.0, 10.0}};
  s.a = 2.0;
  s.distribution = 4;  // body-centred lattice
  s.kbt = 0.001;
  s.dt = 0.05;
  s.gts = 2;
  s.num_snap = 2;
  return s;
}

struct Run_kind {
  const char* name;
  int sw_eq, shear_ac, n_spec, particles;
  const char* evolution;
  int columns;  // of a summary data line; 0 for none
};

void PrintTo(const Run_kind& kind, std::ostream* os) { *os << kind.name; }

class RunKinds : public testing::TestWithParam<Run_kind> {};

TEST_P(RunKinds, StartAndStepWithTheirOutputLines) {
  const Run_kind kind = GetParam();
  const Child_result child = Run_in_child([kind] {
    Run_setup s = small_run(kind.sw_eq, kind.particles);
    s.shear_ac = kind.shear_ac;
    s.n_spec = kind.n_spec;
    Apply_run_setup(s);
    return Run_simulation(Run_io{});
  });
  ASSERT_EQ(child.status, 0) << child.err;
  EXPECT_EQ(child.out, std::string(kind.evolution) + "\n");
  const std::vector<std::string> lines = Lines_of(child.err);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "# MT_seed= 0"), lines.end());
  EXPECT_EQ(child.err.find("nan"), std::string::npos) << child.err;

  std::vector<std::vector<double>> data;
  for (const std::string& line : lines) {
    std::vector<double> v = numbers_of(line);
    if (!v.empty() && static_cast<int>(v.size()) == kind.columns) data.push_back(v);
  }
  if (kind.sw_eq == 1 || kind.sw_eq == 2) {
    const std::string label = kind.shear_ac == 1
                                  ? "#1:time 2:shear_rate_temporal 3:shear_strain_temporal 4:shear_stress_temporal "
                                    "5:shear_inertia_stress_temporal 6:apparent_shear_stress "
                                  : "#1:time 2:shear_rate_temporal 3:shear_strain_temporal 4:shear_stress_temporal "
                                    "5:viscosity ";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), label), 1);
    ASSERT_EQ(data.size(), 5u) << child.err;  // one line after each of the steps 0..4
    for (std::size_t n = 0; n < data.size(); ++n) {
      EXPECT_NEAR(data[n][0], (n + 1) * 0.05, 1e-12);  // the time after the step
      for (double v : data[n]) EXPECT_TRUE(std::isfinite(v)) << lines.back();
    }
  } else if (kind.sw_eq == 3) {
    // A label line with the time column before the data line of every snapshot (steps 0, 2, 4).
    const std::string label = kind.n_spec == 1 ? "#1:time 2:total 3:ideal_gas 4:electrostatic 5:liquid_charge "
                                                 "6:total_counterion "
                                               : "#1:time 2:total 3:ideal_gas 4:electrostatic 5:liquid_charge "
                                                 "6:total_positive_ion 7:total_negative_ion ";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), label), 3);
    ASSERT_EQ(data.size(), 3u) << child.err;
    for (std::size_t n = 0; n < data.size(); ++n) {
      EXPECT_EQ(data[n][0], 2.0 * n);
      for (double v : data[n]) EXPECT_TRUE(std::isfinite(v));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Driver, RunKinds,
    testing::Values(Run_kind{"fluid", 0, 0, 1, 2, "#Evolution type Shear_Navier_Stokes", 0},
                    Run_kind{"fluid_alone", 0, 0, 1, 0, "#Evolution type Shear_Navier_Stokes", 0},
                    Run_kind{"steady_shear", 1, 0, 1, 2, "#Evolution type Shear_Navier_Stokes", 5},
                    Run_kind{"oscillatory_shear", 1, 1, 1, 2, "#Evolution type Shear_Navier_Stokes", 6},
                    Run_kind{"lees_edwards", 2, 0, 1, 2, "#Evolution type Shear_Navier_Stokes_Lees_Edwards", 5},
                    Run_kind{"counterions", 3, 0, 1, 2, "#Evolution type Shear_Navier_Stokes", 6},
                    Run_kind{"salt", 3, 0, 2, 2, "#Evolution type Shear_Navier_Stokes", 7}),
    [](const testing::TestParamInfo<Run_kind>& param) { return std::string(param.param.name); });

// The shear rate measured from the flow of a steady type-1 run settles at the imposed rate. It is
// reported as minus the mean slope of u_x over the middle half of the box, which is the slope of the
// outer half, and the stress with the same sign, so that the viscosity column comes out positive:
// close to ETA, the forcing rows thickening the flow a little.
TEST(Driver, SteadyShearRunMeasuresTheImposedRate) {
  const Child_result child = Run_in_child([] {
    Run_setup s = small_run(1, 0);
    s.kbt = 0.0;
    s.dt = 0.025;  // the rows the forcing holds diffuse by a share that grows with the step
    s.gts = 100;
    s.num_snap = 8;
    Apply_run_setup(s);
    return Run_simulation(Run_io{});
  });
  ASSERT_EQ(child.status, 0) << child.err;
  std::vector<std::vector<double>> rows;
  for (const std::string& line : Lines_of(child.err)) {
    std::vector<double> v = numbers_of(line);
    if (v.size() == 5) rows.push_back(v);
  }
  ASSERT_EQ(rows.size(), 801u);
  const std::vector<double>& last = rows.back();
  EXPECT_NEAR(last[1], 0.05, 0.0005) << "the rate of the imposed flow, with its sign";
  EXPECT_NEAR(last[1], rows[rows.size() - 50][1], 1e-6);  // settled
  double strain = 0.0;
  for (const std::vector<double>& row : rows) strain += 0.025 * row[1];
  EXPECT_NEAR(last[2], strain, 1e-5 * std::fabs(strain));  // printed with six digits
  EXPECT_NEAR(last[4], 1.0, 0.1);  // ETA
  EXPECT_GT(last[3], 0.0);
}

// Input/output routines that only report their calls on the standard output.
Run_io recording_io() {
  Run_io io;
  io.Set_avs_parameters = [](AVS_parameters&) { std::printf("set_avs\n"); };
  io.Init_avs = [](AVS_parameters) { std::printf("init_avs\n"); };
  io.Init_avs_p = [](AVS_parameters) { std::printf("init_avs_p\n"); };
  io.Output_avs = [](AVS_parameters&, double**, double*, Particle*, CTime t) { std::printf("avs %d\n", t.ts); };
  io.Output_avs_charge = [](AVS_parameters&, double**, double*, double**, Particle*, CTime t) {
    std::printf("avs_charge %d\n", t.ts);
  };
  io.Output_avs_p = [](AVS_parameters&, Particle*, CTime t) { std::printf("avs_p %d\n", t.ts); };
  io.Output_zel = [](ZELManager*, AVS_parameters&, double**, double*, Particle*, CTime t) {
    std::printf("zel %d\n", t.ts);
  };
  io.Save_Restart_zel = [](double**, double*, Particle*, CTime t, double**) { std::printf("save %d\n", t.ts); };
  io.Force_restore_parameters = [](double**, double*, Particle*, CTime& t, double**) {
    std::printf("restore %d\n", t.ts);
  };
  io.Write_data_file = [](ZELManager*) { std::printf("write\n"); };
  io.Delete_data_file = [](ZELManager*) { std::printf("delete\n"); };
  return io;
}

TEST(Driver, SnapshotsEveryGtsStepsAndTheRestartStateAfterTheLast) {
  const Child_result child = Run_in_child([] {
    Run_setup s = small_run(0, 1);
    s.n[0] = s.n[1] = s.n[2] = 8;
    s.gts = 10;
    s.num_snap = 3;
    Apply_run_setup(s);
    SW_AVS = 1;
    SW_ZEL = 1;
    static char out_name[] = "out.zel", res_name[] = "res.zel";
    Out_zel = out_name;
    Res_zel = res_name;
    return Run_simulation(recording_io());
  });
  ASSERT_EQ(child.status, 0) << child.err;
  std::string expected = "#Evolution type Shear_Navier_Stokes\nset_avs\ninit_avs\ninit_avs_p\n";
  for (int ts : {0, 10, 20, 30}) {
    expected += "avs_p " + std::to_string(ts) + "\navs " + std::to_string(ts) + "\nzel " + std::to_string(ts) + "\n";
  }
  expected += "save 30\nwrite\ndelete\nwrite\ndelete\n";
  EXPECT_EQ(child.out, expected);
  const std::string err = child.err;
  EXPECT_NE(err.find("#out.zel end.\n#res.zel end.\n"), std::string::npos) << err;
}

// The end lines tell that the run's files are in place: a failed save of the restart, which puts the
// output back, leaves neither.
TEST(Driver, TellsTheFilesEndOnlyOnceBothAreSaved) {
  const Child_result child = Run_in_child([] {
    Run_setup s = small_run(0, 1);
    s.n[0] = s.n[1] = s.n[2] = 8;
    Apply_run_setup(s);
    SW_ZEL = 1;
    static char out_name[] = "out.zel", res_name[] = "res.zel";
    Out_zel = out_name;
    Res_zel = res_name;
    Run_io io = recording_io();
    io.Write_data_file = [](ZELManager*) {
      static int writes = 0;
      if (++writes == 2) {
        std::fprintf(stderr, "data file not saved: res.zel: No space left on device\n");
        std::fflush(stderr);
        _exit(1);
      }
    };
    return Run_simulation(io);
  });
  EXPECT_EQ(child.status, 1);
  EXPECT_EQ(child.err.find(" end."), std::string::npos) << child.err;
}

TEST(Driver, RefusesSwitchesWhoseRoutinesAreMissing) {
  struct Case {
    int avs, zel, resumed;
    const char* message;
  };
  const Case cases[] = {{1, 0, 0, "AVS output is not available in this build.\n"},
                        {0, 1, 0, "ZEL output is not available in this build.\n"},
                        {0, 0, 1, "Resuming a run is not available in this build.\n"}};
  for (const Case& c : cases) {
    const Child_result child = Run_in_child([c] {
      Apply_run_setup(small_run(0, 0));
      SW_AVS = c.avs;
      SW_ZEL = c.zel;
      RESUMED = c.resumed;
      last_ts = 2;
      return Run_simulation(Run_io{});
    });
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, c.message);
    EXPECT_EQ(child.out, "");  // refused before anything started
  }
}

// The state that the restart file keeps, held in memory. On the oblique grid the step starts from
// the shear rate realised by the step before, so that is kept too.
struct Saved_state {
  std::vector<double> zeta[2];
  double uk_dc[3];
  std::vector<Particle> particles;
  int ts;
  double time, degree, rate;
};
Saved_state saved;

Run_io in_memory_restart_io() {
  Run_io io;
  io.Save_Restart_zel = [](double** zeta, double* uk_dc, Particle* particles, CTime t, double**) {
    for (int c = 0; c < 2; ++c) saved.zeta[c].assign(zeta[c], zeta[c] + field_size());
    std::copy_n(uk_dc, 3, saved.uk_dc);
    saved.particles.assign(particles, particles + Particle_Number);
    saved.ts = t.ts;
    saved.time = t.time;
    saved.degree = degree_oblique;
    saved.rate = Shear_rate_eff;
  };
  io.Force_restore_parameters = [](double** zeta, double* uk_dc, Particle* particles, CTime& t, double**) {
    for (int c = 0; c < 2; ++c) std::copy(saved.zeta[c].begin(), saved.zeta[c].end(), zeta[c]);
    std::copy_n(saved.uk_dc, 3, uk_dc);
    std::copy(saved.particles.begin(), saved.particles.end(), particles);
    t.ts = saved.ts;
    t.time = saved.time;
    degree_oblique = saved.degree;
    Shear_rate_eff = saved.rate;
  };
  io.Delete_data_file = [](ZELManager*) {};
  return io;
}

// The summary data lines of one section of the standard error text.
std::vector<std::vector<double>> data_lines(const std::string& text) {
  std::vector<std::vector<double>> rows;
  for (const std::string& line : Lines_of(text)) {
    std::vector<double> v = numbers_of(line);
    if (v.size() == 5) rows.push_back(v);
  }
  return rows;
}

class Resume : public testing::TestWithParam<int> {};

TEST_P(Resume, ContinuesExactlyWhereTheSavedRunStopped) {
  const int sw_eq = GetParam();
  const Child_result child = Run_in_child([sw_eq] {
    const Run_io io = in_memory_restart_io();
    Run_setup s = small_run(sw_eq, 2);
    s.kbt = 0.0;
    s.gts = 4;  // straight through steps 0..8
    Apply_run_setup(s);
    Run_simulation(io);
    std::fprintf(stderr, "=== saved\n");
    s.gts = 2;  // steps 0..4, then the state is saved
    Apply_run_setup(s);
    Run_simulation(io);
    std::fprintf(stderr, "=== resumed\n");
    s.gts = 4;
    Apply_run_setup(s);
    RESUMED = 1;
    last_ts = saved.ts;
    return Run_simulation(io);
  });
  ASSERT_EQ(child.status, 0) << child.err;
  const std::size_t saved_at = child.err.find("=== saved\n"), resumed_at = child.err.find("=== resumed\n");
  ASSERT_NE(resumed_at, std::string::npos);
  const auto straight = data_lines(child.err.substr(0, saved_at));
  const std::string resumed_text = child.err.substr(resumed_at);
  const auto resumed = data_lines(resumed_text);
  ASSERT_EQ(straight.size(), 9u);
  // No line for the pass that only prepares the restore: steps 5..8 follow the saved step 4.
  ASSERT_EQ(resumed.size(), 4u) << resumed_text;
  const std::string restored = "############################ Parameters are restored.\n";
  EXPECT_NE(resumed_text.find(restored), std::string::npos);
  EXPECT_EQ(resumed_text.find(restored), resumed_text.rfind(restored));
  for (std::size_t n = 0; n < 4; ++n) {
    // The realised strain is not part of the saved state, so column 3 starts again from 0.
    for (std::size_t col : {0u, 1u, 3u, 4u}) {
      EXPECT_EQ(resumed[n][col], straight[n + 5][col]) << "step " << n + 5 << " column " << col + 1;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Driver, Resume, testing::Values(1, 2));

// A run resumed at its last step has nothing left to compute: its restart state is the one it
// restored, not the state of the pass that prepared the restore.
TEST(Driver, ResumingAtTheLastStepSavesTheRestoredStateAgain) {
  const Child_result child = Run_in_child([] {
    const Run_io io = in_memory_restart_io();
    Run_setup s = small_run(1, 2);
    Apply_run_setup(s);
    Run_simulation(io);
    const Saved_state first = saved;
    Apply_run_setup(s);
    RESUMED = 1;
    last_ts = MSTEP;
    Run_simulation(io);
    const bool same = saved.ts == first.ts && saved.time == first.time && saved.zeta[0] == first.zeta[0] &&
                      saved.zeta[1] == first.zeta[1] && saved.particles[1].x[2] == first.particles[1].x[2];
    return same ? 0 : 3;
  });
  EXPECT_EQ(child.status, 0) << child.err;
}

}  // namespace
