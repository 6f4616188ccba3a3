// AVS files: settings record, fluid and particle description files, data files in both forms, the
// oblique-to-Cartesian velocity, and the stop on a missing output directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/grid.h"
#include "engine/io/avs.h"
#include "engine/vorticity.h"
#include "engine/parameters.h"
#include "tests/engine/ion_world.h"
#include "tests/engine/run_setup.h"
#include "tests/scratch_folder.h"

namespace {

// Reads in binary mode so that the bytes compare unchanged. A file that cannot be opened gives an
// empty string, so its absence shows in the caller's comparison and not here.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reinterprets the bytes as floats in the machine's own byte order. The integer division drops a
// tail shorter than four bytes, so tests that care about the length check the element count.
std::vector<float> floats_of(const std::string& bytes) {
  std::vector<float> v(bytes.size() / 4);
  std::memcpy(v.data(), bytes.data(), v.size() * 4);
  return v;
}

// An output directory with its avs subdirectory, the grid and fields of a 16^3 run, removed after.
class AvsFiles : public testing::Test {
 protected:
  void SetUp() override { make_world(1); }
  // Resets the world first because plain assignment would build the new one while the old one
  // still existed, and destroy the old one only afterwards.
  void make_world(int n_spec) {
    world_.reset();
    IonModel m;
    m.n_spec = n_spec;
    m.charges = {10.0};
    world_ = std::make_unique<IonWorld>(m);
    pressure_ = std::make_unique<FieldSet>(1);
    work_ = std::make_unique<FieldSet>(3);
    // Pressure and work_v3 are globals that only borrow the fixture's storage here; TearDown
    // clears them before that storage is freed with the fixture.
    Pressure = pressure_->get()[0];
    work_v3 = work_->get();
    Valency[0] = 2.0;
    dir_ = testscratch::Make_folder("io_avs").string();
    // The data files go under the prefix avs/run_, so this subdirectory has to exist before any
    // snapshot is written.
    mkdir((dir_ + "/avs").c_str(), 0755);
    std::snprintf(Out_dir, sizeof Out_dir, "%s", dir_.c_str());
    std::snprintf(Out_name, sizeof Out_name, "run");
    SW_AVS = 1;
    SW_EQ = 0;
    BINARY = 1;
    Num_snap = 3;
    ETA = 1.0;
    // Comes after Out_dir and Out_name are filled, since the names and paths held in avs_ are
    // formed from them.
    Set_avs_parameters(avs_);
  }
  void TearDown() override {
    testscratch::Remove_folder(dir_);
    Pressure = nullptr;
    work_v3 = nullptr;
    world_.reset();
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::unique_ptr<IonWorld> world_;
  std::unique_ptr<FieldSet> pressure_, work_;
  std::string dir_;
  AVS_parameters avs_{};
};

TEST_F(AvsFiles, SettingsHeaderAndCoordinates) {
  EXPECT_STREQ(avs_.fld_name, "run.fld");
  EXPECT_STREQ(avs_.cod_name, "run.cod");
  EXPECT_STREQ(avs_.data_prefix, "avs/run_");
  EXPECT_EQ(std::string(avs_.fld_path), path("run.fld"));
  EXPECT_EQ(std::string(avs_.cod_path), path("run.cod"));
  EXPECT_STREQ(avs_.particle_fld_name, "runp.fld");
  EXPECT_STREQ(avs_.particle_data_prefix, "avs/runp_");
  EXPECT_EQ(std::string(avs_.particle_fld_path), path("runp.fld"));
  EXPECT_EQ(avs_.iend, 15);
  EXPECT_EQ(avs_.nstep, 4);

  // Changed only after SetUp has filled avs_, so the header and coordinates below come from
  // Init_avs with the new spacing: the last of 16 points lies at 15 * 0.5 = 7.5.
  DX = 0.5;
  // With this equation choice the header announces seven columns, the electrolyte set, where the
  // plain fluid snapshot has ten.
  SW_EQ = 3;
  Init_avs(avs_);
  EXPECT_EQ(slurp(path("run.fld")),
            "# AVS field file\nndim=3\ndim1=16\ndim2=16\ndim3=16\nnspace=3\nveclen=7\ndata=float\n"
            "field=uniform\nnstep=4\nlabel = ux uy uz phi surface_charge rho e_potential\n");
  EXPECT_EQ(slurp(path("run.cod")), "0\n7.5\n0\n7.5\n0\n7.5\n");
  // DX is a global that outlives the test, so the unit spacing is put back.
  DX = 1.0;
}

TEST_F(AvsFiles, NamesThatDoNotFitStopTheRun) {
  // The stop ends the process with status 1, so it is provoked in a child, whose exit status and
  // error text can then be examined.
  const Child_result r = Run_in_child([&] {
    std::memset(Out_name, 'n', 125);
    Out_name[125] = '\0';
    AVS_parameters avs{};
    Set_avs_parameters(avs);
    return 0;
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("too long"), std::string::npos);
}

// Real-space value that tells the grid point apart.
double marker(int i, int j, int k) { return i + 100.0 * j + 10000.0 * k; }

TEST_F(AvsFiles, FlowSnapshotBinary) {
  Init_avs(avs_);
  for_each_point([](int i, int j, int k, std::size_t m) { Pressure[m] = marker(i, j, k); });
  // The output takes the pressure as k-space coefficients and transforms it back itself, which is
  // why the real-space markers are expected in the file.
  A2a_k(Pressure);
  // A zero vorticity leaves only the mean flow from uk_dc; each entry is the wanted velocity times
  // the 16^3 = 4096 grid points, as in 8192 / 4096 = 2.
  FieldSet zeta(2);
  // Mean flow (1, 2, 3): uk_dc holds the unscaled k = 0 coefficients.
  double uk_dc[3] = {4096.0, 8192.0, 12288.0};
  CTime t{};
  t.ts = 20;
  t.time = 0.5;
  Output_avs(avs_, zeta.get(), uk_dc, world_->particles(), t);

  const std::string fld = slurp(path("run.fld"));
  const std::string block = fld.substr(fld.find("time value"));
  std::string expected =
      "time value = \"step20time0.5\"\ncoord 1 file = run.cod filetype = ascii skip = 0\n"
      "coord 2 file = run.cod filetype = ascii skip = 2\ncoord 3 file = run.cod filetype = ascii skip = 4\n";
  // A column holds 4096 floats of 4 bytes, 16384 bytes in all, so variable 1 starts at 0 and
  // variable 10 at 9 * 16384 = 147456. The binary file has no header to skip.
  for (int v = 1; v <= 10; ++v) {
    expected += "variable " + std::to_string(v) + " file = avs/run_20.dat filetype = binary skip = " +
                std::to_string((v - 1) * 16384) + "\n";
  }
  EXPECT_EQ(block, expected + "EOT\n");

  const std::vector<float> data = floats_of(slurp(path("avs/run_20.dat")));
  ASSERT_EQ(data.size(), 10u * 4096u);
  EXPECT_FLOAT_EQ(data[0], 1.0f);          // ux = mean flow
  EXPECT_FLOAT_EQ(data[4096 + 17], 2.0f);  // uy
  EXPECT_FLOAT_EQ(data[2 * 4096], 3.0f);   // uz
  EXPECT_FLOAT_EQ(data[3 * 4096], 0.0f);   // no particles
  // Pressure column, x innermost and z outermost.
  for (const int n : {0, 1, 16, 256, 4095}) {
    // Undoes the file's point order: n = 256 is (0, 0, 1) with marker 10000, and n = 4095 is (15,
    // 15, 15) with marker 151515.
    const int i = n % 16, j = (n / 16) % 16, k = n / 256;
    EXPECT_NEAR(data[4 * 4096 + n], marker(i, j, k), 1e-3) << n;
  }
  for (int v = 5; v < 10; ++v) EXPECT_NEAR(data[v * 4096 + 123], 0.0, 1e-12);  // uniform flow: no stress
}

TEST_F(AvsFiles, ShearStressColumnsOfAShearFlow) {
  // u_x = sin(2 pi y / LY): tau_xy = ETA/2 du_x/dy, every other stress zero.
  ETA = 2.0;
  FieldSet uf(3), zeta(2);
  double uk_dc[3] = {0.0, 0.0, 0.0};
  const double w = 2.0 * M_PI / LY;
  for_each_point([&](int, int j, int, std::size_t m) { uf.get()[0][m] = std::sin(w * j); });
  for (int c = 0; c < 3; ++c) A2a_k(uf.get()[c]);
  U_k2zeta_k(uf.get(), zeta.get(), uk_dc);
  BINARY = 0;
  CTime t{};
  Output_avs(avs_, zeta.get(), uk_dc, world_->particles(), t);

  // The text form has two header lines and then one line per grid point, with the columns side by
  // side.
  const std::vector<std::string> lines = Lines_of(slurp(path("avs/run_0.dat")));
  ASSERT_EQ(lines.size(), 2u + 4096u);
  EXPECT_EQ(lines[0], "timesteps=0 time=0.000000");
  EXPECT_EQ(lines[1], Label);
  const int j = 3;
  // Picks the point (0, j, 0): x runs fastest, so row j = 3 starts 48 lines after the header, at
  // index 50.
  std::istringstream row(lines[2 + 16 * j]);
  std::vector<double> v(10);
  for (double& x : v) row >> x;
  EXPECT_NEAR(v[0], std::sin(w * j), 1e-3);
  // Column 5 is the xy stress. With ETA = 2 and w = 2 pi / 16, about 0.393, the value at j = 3 is
  // about 0.393 * 0.383 = 0.150.
  EXPECT_NEAR(v[5], ETA * 0.5 * w * std::cos(w * j), 1e-3);
  for (int c : {6, 7, 8, 9}) EXPECT_NEAR(v[c], 0.0, 1e-3) << c;
  ETA = 1.0;
}

TEST_F(AvsFiles, ElectrolyteSnapshotKeepsConcentrationsInKSpace) {
  SW_EQ = 3;
  for_each_point([](int i, int, int, std::size_t m) { Concentration[0][m] = 1.0 + 0.1 * i; });
  A2a_k(Concentration[0]);
  // Copied after the forward transform, so it holds the k-space coefficients. The output needs
  // real-space values for rho and must hand the array back in k space, equal up to the rounding of
  // the round trip.
  const std::vector<double> before(Concentration[0], Concentration[0] + field_size());
  FieldSet zeta(2);
  double uk_dc[3] = {0.0, 0.0, 0.0};
  CTime t{};
  t.ts = 4;
  Output_avs_charge(avs_, zeta.get(), uk_dc, Concentration, world_->particles(), t);

  const std::vector<float> data = floats_of(slurp(path("avs/run_4.dat")));
  ASSERT_EQ(data.size(), 7u * 4096u);
  // Entry 3 of the column is the point i = 3, where the concentration is 1 + 0.1 * 3 = 1.3; the
  // valency 2 makes it 2.6.
  EXPECT_NEAR(data[5 * 4096 + 3], 2.0 * 1.3, 1e-5);  // rho = Valency c (no particle)
  for (std::size_t m = 0; m < field_size(); ++m) ASSERT_NEAR(Concentration[0][m], before[m], 1e-9) << m;
  const std::string fld = slurp(path("run.fld"));
  // Seven columns put the last one at 6 * 16384 = 98304, and EOT right after it shows that no
  // further variable is described.
  EXPECT_NE(fld.find("variable 7 file = avs/run_4.dat filetype = binary skip = 98304\nEOT\n"), std::string::npos);
  EXPECT_EQ(fld.find("variable 8"), std::string::npos);
}

TEST_F(AvsFiles, ObliqueVelocityBecomesCartesian) {
  Shear_rate_eff = 0.1;
  for (const double degree : {0.0, 0.3}) {
    degree_oblique = degree;
    // Uniform along x, so interpolation along the sheared rows returns the same values.
    for_each_point([](int, int j, int k, std::size_t m) {
      u[0][m] = 1.0 + j;
      u[1][m] = 2.0 + k;
      u[2][m] = 3.0 * j;
    });
    U_oblique2u(u);
    for_each_point([&](int i, int j, int k, std::size_t m) {
      ASSERT_NEAR(u[1][m], 2.0 + k, 1e-12) << i;
      ASSERT_NEAR(u[2][m], 3.0 * j, 1e-12) << i;
      // The x component gains the mean shear and degree times the y component. For j = 10, k = 1
      // and degree 0.3 this is 0.2 + 11 + 0.3 * 3 = 12.1.
      ASSERT_NEAR(u[0][m], (j - 8) * 0.1 + 1.0 + j + degree * (2.0 + k), 1e-12) << i << " " << j;
    });
  }
  // The mean flow is the rate times the row's height (j - 8)*DX above the middle.
  const double dx = DX;
  DX = 0.25;
  degree_oblique = 0.0;
  for_each_point([](int, int j, int, std::size_t m) { u[0][m] = 1.0 + j; });
  U_oblique2u(u);
  // Restored before the check, which therefore spells out 0.25: row 12 gains 4 * 0.25 * 0.1 = 0.1
  // and should read 13.1.
  DX = dx;
  for_each_point([](int i, int j, int, std::size_t m) { ASSERT_NEAR(u[0][m], (j - 8) * 0.25 * 0.1 + 1.0 + j, 1e-12) << i; });
  // Varying along x: row j = 3 (offset -1.5) takes at x the value half way between x + 1 and x + 2,
  // row j = 12 (offset 1.2) takes 0.2 of x - 2 and 0.8 of x - 1; the middle row is not moved.
  degree_oblique = 0.3;
  Shear_rate_eff = 0.0;
  const auto wave = [](int i) { return std::cos(2.0 * M_PI * i / 16.0); };
  for_each_point([&](int i, int, int, std::size_t m) {
    u[0][m] = 0.0;
    u[1][m] = wave(i);
    u[2][m] = 0.0;
  });
  U_oblique2u(u);
  struct Row {
    int j;
    int near;      // neighbour of x + shift along the interpolation
    int shift;     // grid points between the Cartesian x and the oblique point it starts from
    double share;  // weight of the neighbour
  };
  for (const Row& r : {Row{3, 1, 2, 0.5}, Row{12, 1, -2, 0.8}, Row{8, 0, 0, 0.0}}) {
    for (int i = 0; i < 16; ++i) {
      // The neighbour lies towards the unshifted x, hence the sign change at the middle row: row 3
      // mixes i + 2 with i + 1, row 12 mixes i - 2 with i - 1. The cosine has period 16, so
      // indices beyond the grid need no wrapping.
      const double want = (1.0 - r.share) * wave(i + r.shift) + r.share * wave(i + r.shift + (r.j < 8 ? -r.near : r.near));
      EXPECT_NEAR(u[1][grid_index(i, r.j, 5)], want, 1e-12) << r.j << " " << i;
      // The oblique x component was zero and the shear rate is zero, so all of the Cartesian x
      // velocity comes from degree times the interpolated y component.
      EXPECT_NEAR(u[0][grid_index(i, r.j, 5)], 0.3 * want, 1e-12) << r.j << " " << i;
    }
  }
  degree_oblique = 0.0;
}

TEST_F(AvsFiles, ParticleFilesInBothForms) {
  world_->add_particle(0, 1.0, 2.0, 3.0);
  world_->add_particle(0, 4.5, 5.0, 6.0);
  RADIUS = 2.5;
  CTime t{};
  t.ts = 10;
  t.time = 1.25;
  Init_avs_p(avs_);
  Output_avs_p(avs_, world_->particles(), t);
  EXPECT_EQ(slurp(path("runp.fld")),
            "# AVS field file\nndim=1\ndim1=2\nnspace=3\nveclen=1\ndata=float\nfield=irregular\nnstep=4\n"
            "time value = \"step10time1.25\"\n"
            "coord 3 file = avs/runp_10.cod filetype = binary skip = 0\n"
            "coord 2 file = avs/runp_10.cod filetype = binary skip = 8\n"
            "coord 1 file = avs/runp_10.cod filetype = binary skip = 16\n"
            "variable 1 file = avs/runp_10.dat filetype = binary skip = 0\nEOT\n");
  // The binary coordinates are stored axis by axis, all x, then all y, then all z. Two particles
  // take 8 bytes per axis, which gives the skips 0, 8 and 16 above, with x described as coord 3.
  EXPECT_EQ(floats_of(slurp(path("avs/runp_10.cod"))), (std::vector<float>{1, 4.5, 2, 5, 3, 6}));
  EXPECT_EQ(floats_of(slurp(path("avs/runp_10.dat"))), (std::vector<float>{2.5, 2.5}));

  BINARY = 0;
  t.ts = 11;
  Output_avs_p(avs_, world_->particles(), t);
  const std::string fld = slurp(path("runp.fld"));
  // In text form each line holds one particle's x, y and z, so the axes are told apart by offsets
  // 0, 1 and 2 at stride 3. Only the .dat file has a header line, hence its skip of 1.
  EXPECT_NE(fld.find("coord 3 file = avs/runp_11.cod filetype = ascii skip = 0 offset = 0 stride =3\n"
                     "coord 2 file = avs/runp_11.cod filetype = ascii skip = 0 offset = 1 stride =3\n"
                     "coord 1 file = avs/runp_11.cod filetype = ascii skip = 0 offset = 2 stride =3\n"
                     "variable 1 file = avs/runp_11.dat filetype = ascii skip = 1 offset = 0 stride = 1\nEOT\n"),
            std::string::npos);
  EXPECT_EQ(slurp(path("avs/runp_11.cod")), "1 2 3\n4.5 5 6\n");
  EXPECT_EQ(slurp(path("avs/runp_11.dat")), "timesteps=11 time=1.250000\n2.5\n2.5\n");
}

TEST_F(AvsFiles, MissingAvsDirectoryStopsAtTheDataFile) {
  // This remove takes a directory only when it is empty, which holds here because no snapshot has
  // been written yet. Init_avs still works, as run.fld and run.cod lie one level up.
  std::filesystem::remove(path("avs"));
  Init_avs(avs_);
  FieldSet zeta(2);
  double uk_dc[3] = {0.0, 0.0, 0.0};
  CTime t{};
  // Stays empty if nothing is thrown, so a run that does not stop fails the comparison below.
  std::string line;
  try {
    Output_avs(avs_, zeta.get(), uk_dc, world_->particles(), t);
  } catch (const std::runtime_error& e) {
    line = e.what();
  }
  EXPECT_EQ(line, "file open " + path("avs/run_0.dat") + " not succeeded: No such file or directory");
  // The description does not name the snapshot it could not write.
  EXPECT_EQ(slurp(path("run.fld")).find("run_0.dat"), std::string::npos);
}

}  // namespace
