// Parameter reader: files and resume block, keyword checks with their messages, the printed species
// table and shear lines, derived quantities, and the echo of every value into the output and
// restart files. Each case runs the reader in a child process on an input made from a sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/io/input_reader.h"
#include "engine/parameters.h"
#include "tests/engine/run_setup.h"
#include "tests/scratch_folder.h"
#include "zel/api/zel_manager.h"

namespace {

namespace fs = std::filesystem;

// Takes the whole file in one go, line ends included. A file that can not be opened gives an empty
// string, the same as an empty file, so a caller that must tell the two apart checks that the file
// exists first.
std::string slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// key:value lines of a sample input's data section, in order.
using Entries = std::vector<std::pair<std::string, std::string>>;

// Cuts each line at its first colon only, so a value with colons of its own stays whole:
// LJ_powers:"24:12" gives the key LJ_powers and the value "24:12", quotes kept. Each item must
// stand on one line of the sample, since lines are taken one by one and never joined.
Entries sample_entries(const char* sample) {
  Entries entries;
  std::istringstream in(slurp(fs::path(EXAMPLES_DIR) / sample));
  std::string line;
  while (std::getline(in, line)) {
    // The include, begin and end lines are dropped here because write_input puts its own around
    // the entries.
    if (line.empty() || line[0] == '\\') continue;
    const std::size_t colon = line.find(':');
    // Every line that gets here needs a colon. Without one, find gives npos and npos + 1 wraps to
    // 0, so the whole line would become both the key and the value.
    entries.emplace_back(line.substr(0, colon), line.substr(colon + 1));
  }
  return entries;
}

// Replaces (or adds) entries; a value "-" removes the key.
Entries with(Entries entries, const Entries& changes) {
  // Works on a copy, so the list passed in stays as it was. Changes apply in their order, and a
  // later one sees what an earlier one did to the same key. Keys are compared as text, so an array
  // must be written with its brackets, as in "Particle_spec[]".
  for (const auto& [key, value] : changes) {
    // Finds the first entry with the key; a second one of the same key would be left alone.
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
    if (value == "-") {
      // Removing a key that the list does not hold does nothing, so a misspelt key here goes
      // unnoticed and the test runs on the unchanged sample.
      if (it != entries.end()) entries.erase(it);
    } else if (it != entries.end()) {
      it->second = value;
    } else {
      // A key that is new to the list goes to its end, so the lines of the sample keep their
      // order.
      entries.emplace_back(key, value);
    }
  }
  return entries;
}

// Gives every test a scratch folder of its own with the definition file in it. A test makes its
// list of entries from a sample, and read() writes it as in.zel, runs the reader there in a child
// and hands back its status and both output streams. The reader sets globals and may end its
// process, and the child keeps both away from the test program.
class InputReader : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = testscratch::Make_folder("io_input");
    // The input made by write_input includes "definition.zel" without a folder, so the copy has to
    // lie beside it.
    fs::copy_file(fs::path(EXAMPLES_DIR) / "definition.zel", dir_ / "definition.zel");
  }
  void TearDown() override { testscratch::Remove_folder(dir_); }

  std::string path(const char* name) const { return (dir_ / name).string(); }

  // Replaces in.zel as a whole on each call. NewRunFilesAndGlobalsOfTheSample builds the same text
  // by itself to compare the bytes, so a change of the layout here has to be made there too.
  void write_input(const Entries& entries) {
    std::ofstream out(path("in.zel"));
    out << "\\include{\"definition.zel\"}\n\\begin{data}\n";
    for (const auto& [key, value] : entries) out << key << ":" << value << "\n";
    out << "\\end{data}\n";
  }

  // Runs the reader; on return the child prints the globals below on standard output and, when
  // save is set, writes the output and restart files.
  Child_result read(const Entries& entries, bool save = false) {
    // Only in.zel is made anew. Files left by an earlier read in the same test are still there,
    // and a test that needs them gone removes them itself.
    write_input(entries);
    const fs::path cwd = fs::current_path();
    // The folder is changed before the child starts, so that the plain file names given to the
    // reader lead into the scratch folder.
    fs::current_path(dir_);
    Child_result r = Run_in_child([save] {
      // The names carry no folder, so messages such as "File <out.zel> does not exist." are the
      // same on every run and can be compared whole.
      Corvane_file_io("in.zel", "out.zel", nullptr, "definition.zel", nullptr, "res.zel");
      Open_run_files();
      std::printf("SW_EQ=%d SW_PT=%d Component_Number=%d Particle_Number=%d\n", SW_EQ, SW_PT, Component_Number,
                  Particle_Number);
      std::printf("Ns=%d,%d,%d NZ_=%d HNZ_=%d TRNs=%d,%d,%d HNs=%d,%d,%d Nmin=%d\n", NX, NY, NZ, NZ_, HNZ_, TRN_X,
                  TRN_Y, TRN_Z, HNs[0], HNs[1], HNs[2], Nmin);
      // The pointer ufin is printed as a word because its address would differ from run to run. It
      // shows whether the input is still open after Open_run_files.
      std::printf("RADIUS=%g SIGMA=%g XI=%g HXI=%g DT=%g MSTEP=%d ufin=%s RESUMED=%d last_ts=%d\n", RADIUS, SIGMA, XI,
                  HXI, DT, MSTEP, ufin ? "open" : "closed", RESUMED, last_ts);
      std::printf("Shear_AC=%d Shear_rate=%g Shear_frequency=%g FIX_CELLxyz=%d,%d,%d FIX_CELL=%d\n", Shear_AC,
                  Shear_rate, Shear_frequency, FIX_CELLxyz[0], FIX_CELLxyz[1], FIX_CELLxyz[2], FIX_CELL);
      std::printf("LJ_truncate=%d A_R_cutoff=%.6f LJ_dia=%g DISTRIBUTION=%d R_cutoff=%.6f\n", LJ_truncate, A_R_cutoff,
                  LJ_dia, DISTRIBUTION, R_cutoff);
      std::printf("N_spec=%d E_ext=%g,%g,%g External_field=%d Tdump=%.9g\n", N_spec, E_ext[0], E_ext[1], E_ext[2],
                  External_field, Tdump);
      // With no species there is no entry 0 to print. SpeciesTables runs such inputs, and their
      // output simply lacks this line.
      if (Component_Number > 0) {
        std::printf("MASS0=%.9g MOI0=%.9g IMASS0=%.9g\n", MASS[0], MOI[0], IMASS[0]);
      }
      std::printf("VF=%g VF_LJ=%g\n", VF, VF_LJ);
      // Without save, a new restart file keeps only its include line, and tests rely on finding no
      // data section in it.
      if (save) {
        ufout->write();
        ufres->write();
      }
      return 0;
    });
    // Goes back before the test ends, since TearDown removes the folder and later tests in the
    // same program expect the folder they were started in.
    fs::current_path(cwd);
    return r;
  }

  fs::path dir_;
};

// A plain search for a part of the text. A part that ends in the middle of a number also matches a
// longer one: "Nmin=16" is found in "Nmin=160". The parts given by the tests therefore run on to
// the next space or line end where that matters.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A new run makes both files with the include line only; they keep nothing else when a keyword is
// rejected, and the input file is never changed.
TEST_F(InputReader, NewRunFilesAndGlobalsOfTheSample) {
  const Entries entries = sample_entries("no_flow.zel");
  const Child_result r = read(entries, true);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_TRUE(has(r.out, "SW_EQ=0 SW_PT=0 Component_Number=1 Particle_Number=2\n")) << r.out;
  // The mesh items are exponents of two: NPX 4 gives 2^4 = 16 points a side. NZ_ is two more than
  // NZ, 18, and HNZ_ is half of that, 9.
  EXPECT_TRUE(has(r.out, "Ns=16,16,16 NZ_=18 HNZ_=9 TRNs=6,6,6 HNs=8,8,8 Nmin=16\n")) << r.out;
  EXPECT_TRUE(has(r.out, "RADIUS=2 SIGMA=4 XI=2 HXI=1 DT=0.05 MSTEP=10 ufin=closed RESUMED=0 last_ts=0\n")) << r.out;
  // The cut-off 1.122462 is 2^(1/6), where the 12:6 Lennard-Jones potential has its minimum, in
  // units of the diameter. With LJ_dia 4 it gives R_cutoff = 4 * 1.122462 = 4.489848.
  EXPECT_TRUE(has(r.out, "LJ_truncate=1 A_R_cutoff=1.122462 LJ_dia=4 DISTRIBUTION=4 R_cutoff=4.489848\n")) << r.out;
  // The text is compared whole, so one more line on standard error, even a harmless notice, fails
  // the test.
  EXPECT_EQ(r.err,
            "#\n# Navier_Stokes eq. selected.\n#\n#1:species 2:number_of_particle[i] 3:mass_density_ratio[i]\n"
            "#0 2 2.000000\n#\n# Spherical Particles selected.\n#\n");

  // Both files hold the parameters as read; the input is unchanged.
  for (const char* name : {"out.zel", "res.zel"}) {
    // Read back through the library and not as text, so the check does not depend on how the
    // values are laid out in the file.
    ZELManager file(path(name), 0);
    std::string word;
    int npx = 0;
    double ratio = 0.0;
    EXPECT_TRUE(file.get(std::string("switch.Stokes"), word));
    EXPECT_EQ(word, "with advection");
    EXPECT_TRUE(file.get(std::string("mesh.NPX"), npx));
    EXPECT_EQ(npx, 4);
    EXPECT_TRUE(file.get(std::string("object_type.spherical_particle.Particle_spec[0].MASS_RATIO"), ratio));
    EXPECT_EQ(ratio, 2.0);
    // A new run must not leave a word that would make its files look like a resumed run. An item
    // that is absent and one that is there but empty both pass. The result of get is tested as
    // well because word still holds the text read for switch.Stokes.
    EXPECT_FALSE(file.get(std::string("resume.Calculation"), word) && !word.empty()) << name;
  }
  std::string input;
  {
    // Builds the text that write_input wrote, to show that the reader left the input as it was,
    // byte for byte.
    std::ostringstream s;
    s << "\\include{\"definition.zel\"}\n\\begin{data}\n";
    for (const auto& [key, value] : entries) s << key << ":" << value << "\n";
    s << "\\end{data}\n";
    input = s.str();
  }
  EXPECT_EQ(slurp(path("in.zel")), input);
}

// One input the reader must refuse: the sample it starts from, the entries changed in it and the
// message expected. Only the end of the message is kept here, because the reader prints lines on
// the equation and the species before it reaches a bad value that comes later.
struct Bad_value {
  const char* name;
  const char* sample;
  Entries changes;
  std::string err;  // the end of the standard error text
};

// GoogleTest finds this by the type of its argument and uses it to print the case by name in place
// of its members.
void PrintTo(const Bad_value& c, std::ostream* os) { *os << c.name; }

// Takes the parameter through WithParamInterface, because InputReader is already a testing::Test
// and TestWithParam would bring in a second one. Both lists of cases below run through the one
// test body.
class InputReaderRejects : public InputReader, public testing::WithParamInterface<Bad_value> {};

TEST_P(InputReaderRejects, WithItsLineAndStatus1) {
  const Bad_value& c = GetParam();
  const Child_result r = read(with(sample_entries(c.sample), c.changes));
  EXPECT_EQ(r.status, 1);
  // Must stop the test here. On a shorter text the unsigned subtraction in the next line would
  // wrap to a huge position and substr would throw.
  ASSERT_GE(r.err.size(), c.err.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - c.err.size()), c.err);
  // Nothing was saved: the fresh files hold their include line only.
  for (const char* name : {"out.zel", "res.zel"}) {
    // The reader may stop before it makes these files, so a missing file passes as well as one
    // without a data section.
    if (fs::exists(path(name))) {
      EXPECT_EQ(slurp(path(name)).find("begin{data}"), std::string::npos) << name;
    }
  }
}

const char* const kNs = "no_flow.zel";
const char* const kEl = "electrolyte.zel";

// Values go into the input as they stand, so a text needs its own quotes and a number none.
// Keywords must match in case too: "continue" is refused where "CONTINUE" resumes a run. Two
// limits come from int, whose largest value is 2147483647: 2^31 points do not fit, so 30 is the
// last exponent, and neither do 100000*100000 = 10^10 steps.
INSTANTIATE_TEST_SUITE_P(
    Keywords, InputReaderRejects,
    testing::Values(
        Bad_value{"lower_case_continue", kNs, {{"resume.Calculation", "\"continue\""}}, "invalid Calculation\n"},
        Bad_value{"equation_name", kNs, {{"constitutive_eq.type", "\"Shear_navier_stokes\""}},
                  "invalid constitutive_eq\n"},
        Bad_value{"g_direction_lower", kNs, {{"gravity.G_direction", "\"-x\""}}, "invalid G_direction\n"},
        Bad_value{"g_direction_plus", kNs, {{"gravity.G_direction", "\"+Z\""}}, "invalid G_direction\n"},
        Bad_value{"lj_powers", kNs, {{"LJ_powers", "\"12-6\""}}, "invalid LJ_powers\n"},
        Bad_value{"mesh_exponent", kNs, {{"mesh.NPY", "31"}}, "invalid NPY: 31 (the grid exponent must lie in 1..30)\n"},
        Bad_value{"time_increment", kNs, {{"time_increment.type", "\"Auto\""}}, "invalid time_increment\n"},
        Bad_value{"rotation", kNs, {{"switch.ROTATION", "\"on\""}}, "invalid ROTATION\n"},
        Bad_value{"stokes", kNs, {{"switch.Stokes", "\"advection\""}}, "invalid switch.Stokes\n"},
        Bad_value{"lj_truncate", kNs, {{"switch.LJ_truncate", "\"YES\""}}, "invalid LJ_truncate\n"},
        Bad_value{"distribution_echoes_the_word", kNs, {{"switch.INIT_distribution.type", "\"fcc\""}},
                  "invalid switch.INIT_distribution.type: \"fcc\"\n"},
        Bad_value{"fix_cell_axis_named", kNs, {{"switch.FIX_CELL.y", "\"Off\""}}, "invalid FIX_CELLy\n"},
        Bad_value{"no_snapshot_interval", kNs, {{"output.GTS", "0"}}, "invalid GTS: 0 (must be at least 1)\n"},
        Bad_value{"negative_snapshots", kNs, {{"output.Num_snap", "-1"}}, "invalid Num_snap: -1 (must not be negative)\n"},
        Bad_value{"last_step_beyond_int", kNs, {{"output.GTS", "100000"}, {"output.Num_snap", "100000"}},
                  "invalid GTS: 100000 (GTS*Num_snap = 100000*100000 steps are more than an int counts)\n"},
        Bad_value{"avs", kNs, {{"output.AVS", "\"on\""}}, "invalid switch for AVS\n"},
        Bad_value{"zel", kNs, {{"output.ZEL", "\"YES\""}}, "invalid switch for ZEL\n"},
        Bad_value{"avs_directory_missing", kNs,
                  {{"output.AVS", "\"ON\""}, {"output.ON.Out_dir", "\"/nonexistent/x\""}},
                  "\tdirectory \"/nonexistent/x\",\"/nonexistent/x/avs\" does not seemed to exist.\n"
                  "\texecute \"mkdir /nonexistent/x;mkdir /nonexistent/x/avs\" before run.\n"},
        Bad_value{"file_type", kNs,
                  {{"output.AVS", "\"ON\""},
                   {"output.ON.Out_dir", "\"/tmp\""},
                   {"output.ON.Out_name", "\"n\""},
                   {"output.ON.FileType", "\"TEXT\""}},
                  "invalid FileType TEXT\n"},
        Bad_value{"out_name_too_long", kNs,
                  {{"output.AVS", "\"ON\""},
                   {"output.ON.Out_dir", "\"/tmp\""},
                   {"output.ON.Out_name", "\"" + std::string(128, 'n') + "\""}},
                  "invalid Out_name\n"},
        Bad_value{"object_type", kNs, {{"object_type.type", "\"sphere\""}}, "invalid object_type\n"},
        Bad_value{"negative_count", kNs, {{"object_type.spherical_particle.Particle_spec[]", "[{-3 1.0 0.0}]"}},
                  "invalid Particle_number: -3 (must not be negative)\n"},
        Bad_value{"shear_kind",
                  "shear.zel",
                  {{"constitutive_eq.Shear_Navier_Stokes.External_field.type", "\"steady\""}},
                  "invalid External_field\n"},
        Bad_value{"init_profile", kEl, {{"constitutive_eq.Electrolyte.INIT_profile", "\"uniform\""}},
                  "invalid INIT_profile\n"},
        Bad_value{"add_salt", kEl, {{"constitutive_eq.Electrolyte.Add_salt.type", "\"Salt\""}}, "invalid Add_salt\n"},
        Bad_value{"electric_field", kEl, {{"constitutive_eq.Electrolyte.Electric_field.type", "\"on\""}},
                  "invalid Electric_field\n"},
        Bad_value{"electric_field_kind", kEl,
                  {{"constitutive_eq.Electrolyte.Electric_field.type", "\"ON\""},
                   {"constitutive_eq.Electrolyte.Electric_field.ON.type", "\"ac\""}},
                  "invalid switch for DC or AC\n"}));

// A value given emptied ("{}") is no value: a species row or member, or an entry, position or
// velocity of the user's placement, is refused naming it, as a missing one is.
const std::string kSpheres = "object_type.spherical_particle.Particle_spec[]";
// An entry is written {{x y z}{x y z}}, first the position R and then the velocity v. An emptied
// entry is therefore refused at R.x and an emptied velocity at v.x.
const std::string kUserList = "switch.INIT_distribution.user_specify.Particles[]";
// A list of changes to start from: with(kPlaced, ...) adds the user's list to it, and the test
// then applies the result to the sample.
const Entries kPlaced = {{"switch.INIT_distribution.type", "\"user_specify\""}};
// The emptied row stands first, in the middle, last and alone, and the message must give its own
// index. In "[{1 2.0 0.0}{}{1 2.0 0.0}]" that is Particle_spec[1]: the row is counted and not
// skipped. The member named is the first of the row, Particle_number for spheres and Beads_number
// for chains.
INSTANTIATE_TEST_SUITE_P(
    EmptiedValues, InputReaderRejects,
    testing::Values(
        Bad_value{"species_row", kNs, {{kSpheres, "[{1 2.0 0.0}{}{1 2.0 0.0}]"}},
                  "invalid object_type.spherical_particle.Particle_spec[1].Particle_number: no value (a species gives "
                  "every member of its row)\n"},
        Bad_value{"last_species_row", kNs, {{kSpheres, "[{2 2.0 0.0}{}]"}},
                  "invalid object_type.spherical_particle.Particle_spec[1].Particle_number: no value (a species gives "
                  "every member of its row)\n"},
        Bad_value{"only_species_row", kNs, {{kSpheres, "[{}]"}},
                  "invalid object_type.spherical_particle.Particle_spec[0].Particle_number: no value (a species gives "
                  "every member of its row)\n"},
        Bad_value{"placed_last_entry", kNs, with(kPlaced, {{kUserList, "[{{2.0 8.0 8.0}{0.1 0.0 0.0}} {}]"}}),
                  "invalid switch.INIT_distribution.user_specify.Particles[1].R.x: no value (object_type places 2 "
                  "particles)\n"},
        Bad_value{"first_species_row", kNs, {{kSpheres, "[{}{2 2.0 0.0}]"}},
                  "invalid object_type.spherical_particle.Particle_spec[0].Particle_number: no value (a species gives "
                  "every member of its row)\n"},
        Bad_value{"chain_row", "chain.zel", {{"object_type.chain.Chain_spec[]", "[{}{4 1 2.0 0.0}]"}},
                  "invalid object_type.chain.Chain_spec[0].Beads_number: no value (a species gives every member of "
                  "its row)\n"},
        Bad_value{"placed_entry", kNs,
                  with(kPlaced, {{kUserList, "[{{2.0 8.0 8.0}{0.1 0.0 0.0}} {} {{9.0 8.0 8.0}{0.0 0.0 0.0}}]"}}),
                  "invalid switch.INIT_distribution.user_specify.Particles[1].R.x: no value (object_type places 2 "
                  "particles)\n"},
        Bad_value{"placed_velocity", kNs,
                  with(kPlaced, {{kUserList, "[{{2.0 8.0 8.0}{}} {{9.0 8.0 8.0}{0.0 0.0 0.0}}]"}}),
                  "invalid switch.INIT_distribution.user_specify.Particles[0].v.x: no value (object_type places 2 "
                  "particles)\n"},
        Bad_value{"placed_position", kNs,
                  with(kPlaced, {{kUserList, "[{{2.0 8.0 8.0}{0.1 0.0 0.0}} {{}{0.0 0.0 0.0}}]"}}),
                  "invalid switch.INIT_distribution.user_specify.Particles[1].R.x: no value (object_type places 2 "
                  "particles)\n"}));

// Calls the reader directly, as read() would write an input file first.
TEST_F(InputReader, MissingInputFile) {
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  const Child_result r = Run_in_child([] {
    Corvane_file_io("none.zel", "out.zel", nullptr, "definition.zel", nullptr, "res.zel");
    return 0;
  });
  fs::current_path(cwd);
  EXPECT_EQ(r.status, 1);
  // This message goes to standard output, while the refusals of single values go to standard
  // error.
  EXPECT_EQ(r.out, "File <none.zel> does not exist.\nProgram terminated\n");
  // The input is looked for before anything is made, so a mistyped name leaves no new output file
  // behind.
  EXPECT_FALSE(fs::exists(path("out.zel")));
}

// A resumed run needs the earlier output file, which it reopens without changing; the restart file
// is made afresh and the input stays open for the restore. (The saved state: a fluid at rest on a
// 2x2x2 grid, no particles.)
TEST_F(InputReader, ResumedRunKeepsTheOutputFileAndTheInput) {
  // One row along z. A side of 2 points is stored with 2 + 2 = 4 entries, each a pair of numbers.
  // Two rows make a plane and two planes the field, 2*2*4 = 16 pairs in all.
  const std::string row = "[{0.0,0.0}{0.0,0.0}{0.0,0.0}{0.0,0.0}]";
  const std::string plane = "[" + row + row + "]";
  const std::string saved = "resume.CONTINUE.Saved_Data.";
  // The saved state has to fit the run: the exponents 1 give 2^1 = 2 points a side, the shape of
  // the saved field, and the empty species list means that no saved particles are needed.
  const Entries resumed = with(sample_entries(kNs), {{"resume.Calculation", "\"CONTINUE\""},
                                                     {"mesh.NPX", "1"},
                                                     {"mesh.NPY", "1"},
                                                     {"mesh.NPZ", "1"},
                                                     {"object_type.spherical_particle.Particle_spec[]", "[]"},
                                                     {saved + "Zeta[][][]", "[" + plane + plane + "]"},
                                                     {saved + "jikan.ts", "10"},
                                                     {saved + "uk_dc.x", "0.0"},
                                                     {saved + "uk_dc.y", "0.0"},
                                                     {saved + "uk_dc.z", "0.0"},
                                                     {saved + "jikan.time", "0.5"},
                                                     {saved + "oblique.degree_oblique", "0.0"}});
  // The first try has no earlier output file and must be refused; the same input is used again
  // once the file is there.
  Child_result r = read(resumed);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "File <out.zel> does not exist.\nProgram terminated\n");

  const std::string earlier = "\\include{\"definition.zel\"}\n\\begin{record}{\"#0\"}\n\\begin{data}\nt:0\n\\end{data}\n"
                              "\\end{record}\n";
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before the child starts.
  std::ofstream(path("out.zel")) << earlier;
  r = read(resumed);
  ASSERT_EQ(r.status, 0) << r.err;
  // last_ts is the saved jikan.ts, 10.
  EXPECT_TRUE(has(r.out, "ufin=open RESUMED=1 last_ts=10\n")) << r.out;
  EXPECT_EQ(slurp(path("out.zel")), earlier);
  EXPECT_EQ(slurp(path("res.zel")).find("begin{data}"), std::string::npos);

  // Particles placed from the input file keep it open for the placement.
  fs::remove(path("out.zel"));
  // Starts from the sample again and not from the resumed entries, so its two particles are back,
  // with one list entry for each.
  r = read(with(sample_entries(kNs), {{"switch.INIT_distribution.type", "\"user_specify\""},
                                      {"switch.INIT_distribution.user_specify.Particles[]",
                                       "[{{1.0 1.0 1.0}{0.0 0.0 0.0}} {{1.0 1.0 9.0}{0.0 0.0 0.0}}]"}}));
  ASSERT_EQ(r.status, 0) << r.err;
  // An open ufin alone does not mean a resumed run; RESUMED tells the two apart.
  EXPECT_TRUE(has(r.out, "ufin=open RESUMED=0 last_ts=0\n")) << r.out;
}

// The new files find the definition file wherever they are made and however it was named.
TEST_F(InputReader, FilesInAnotherDirectoryIncludeTheDefinition) {
  write_input(sample_entries(kNs));
  // The folder is made here, before the reader is asked to put its files in it.
  fs::create_directory(dir_ / "run");
  const std::string absolute_def = path("definition.zel");
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  // The second round meets the files of the first in the same folder and has to make them anew.
  for (const std::string& def : {std::string("definition.zel"), absolute_def}) {
    const Child_result r = Run_in_child([&def] {
      Corvane_file_io("in.zel", "run/out.zel", nullptr, def.c_str(), nullptr, "run/res.zel");
      Open_run_files();
      ufout->write();
      ufres->write();
      return 0;
    });
    EXPECT_EQ(r.status, 0) << def << "\n" << r.err;
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the file begins with the include line. Both ways of naming the definition file must give the
    // same path, seen from the folder of the new file.
    EXPECT_EQ(slurp(dir_ / "run" / "res.zel").rfind("\\include{\"../definition.zel\"}\n", 0), 0u) << def;
    // Opened by the test program itself through a relative name, so the folder may be restored
    // only after the loop.
    ZELManager out("run/out.zel", 0);
    int npx = 0;
    EXPECT_TRUE(out.get(std::string("mesh.NPX"), npx));
    EXPECT_EQ(npx, 4);
  }
  fs::current_path(cwd);
}

TEST_F(InputReader, ShearLinesAndFixedCell) {
  const char* const key = "constitutive_eq.Shear_Navier_Stokes.External_field.";
  Child_result r = read(with(sample_entries("shear.zel"), {{std::string(key) + "type", "\"AC\""},
                                                           {std::string(key) + "AC.Shear_rate", "0.1"},
                                                           {std::string(key) + "AC.Frequency", "0.01"}}));
  ASSERT_EQ(r.status, 0) << r.err;
  // The largest strain is the shear rate over the frequency: 0.1 / 0.01 = 10.
  EXPECT_TRUE(has(r.err, "# AC oscillatory shear: (shear rate, frequency, the maximum amp of strain)= "
                         "0.100000 0.010000 10.000000\n"));
  // One fixed axis, here y, is enough to set FIX_CELL.
  EXPECT_TRUE(has(r.out, "Shear_AC=1 Shear_rate=0.1 Shear_frequency=0.01 FIX_CELLxyz=0,1,0 FIX_CELL=1\n")) << r.out;
  // The reference time scales come after every other line of the reader.
  const std::vector<std::string> lines = Lines_of(r.err);
  // Stops the test before the index below, which would wrap on a text of fewer than two lines.
  ASSERT_GE(lines.size(), 2u);
  // The head of the table is the last line but one, as a single line follows it.
  EXPECT_EQ(lines[lines.size() - 2], "# aaaaa :vis_time 2:shearCFLtime 3:shearstokestime 4:LJstokestime");

  // On the oblique grid "AC" runs steady shear at the AC rate and never reads a frequency.
  const char* const le = "constitutive_eq.Shear_Navier_Stokes_Lees_Edwards.External_field.";
  r = read(with(sample_entries("oblique_shear.zel"), {{std::string(le) + "type", "\"AC\""},
                                                      {std::string(le) + "AC.Shear_rate", "0.2"},
                                                      {std::string(le) + "AC.Frequency", "0.01"}}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.err, "# DC steady shear: shear rate 0.200000 \n")) << r.err;
  // The space at the end matters: without it "Shear_frequency=0" would also match the 0.01 given
  // in the input.
  EXPECT_TRUE(has(r.out, "Shear_AC=0 Shear_rate=0.2 Shear_frequency=0 ")) << r.out;
}

TEST_F(InputReader, SpeciesTables) {
  const std::string spheres = "object_type.spherical_particle.Particle_spec[]";
  Child_result r = read(with(sample_entries(kNs), {{spheres, "[{10 1.0 0.0} {20 2.0 0.0}]"}}));
  ASSERT_EQ(r.status, 0) << r.err;
  // The closing lines come after each species and not once for the table, so two species print
  // them twice.
  EXPECT_TRUE(has(r.err, "#\n#1:species 2:number_of_particle[i] 3:mass_density_ratio[i]\n#0 10 1.000000\n#\n"
                         "# Spherical Particles selected.\n#1 20 2.000000\n#\n# Spherical Particles selected.\n#\n"))
      << r.err;
  EXPECT_TRUE(has(r.out, "Component_Number=2 Particle_Number=30\n")) << r.out;
  // Mass 4/3 pi r^3 for density 1 and radius 2.
  EXPECT_TRUE(has(r.out, "MASS0=33.5103216 MOI0=53.6165146 ")) << r.out;

  // A chain row starts with the beads in a chain and the number of chains: 5 beads in 4 chains are
  // 20 particles, the first count in the printed row. The sphere species are removed from the
  // input.
  r = read(with(sample_entries(kNs),
                {{"object_type.type", "\"chain\""}, {spheres, "-"}, {"object_type.chain.Chain_spec[]", "[{5 4 1.5 0.0}]"}}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.err, "#\n#1:species 2:total_number_of_particle[i] 3:number_of_beads[i] 4:number_of_chain[i] "
                         "5:mass_density_ratio[i]\n#0 20 5 4 1.500000\n#\n# Flexible chains selected.\n#\n"))
      << r.err;
  EXPECT_TRUE(has(r.out, "SW_PT=1 Component_Number=1 Particle_Number=20\n")) << r.out;

  // No species: the head alone for spheres, the closing chain lines for chains, and no particles.
  r = read(with(sample_entries(kNs), {{spheres, "[]"}}));
  ASSERT_EQ(r.status, 0) << r.err;
  // Compared whole to show that "Spherical Particles selected" is missing: it belongs to a
  // species, and there is none.
  EXPECT_EQ(r.err, "#\n# Navier_Stokes eq. selected.\n#\n#1:species 2:number_of_particle[i] 3:mass_density_ratio[i]\n#\n");
  EXPECT_TRUE(has(r.out, "Component_Number=0 Particle_Number=0\n")) << r.out;
  EXPECT_TRUE(has(r.out, "VF=0 VF_LJ=0\n")) << r.out;
  r = read(with(sample_entries(kNs), {{"object_type.type", "\"chain\""}, {spheres, "-"}}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.err, "5:mass_density_ratio[i]\n#\n# Flexible chains selected.\n#\n")) << r.err;
  EXPECT_TRUE(has(r.out, "SW_PT=1 Component_Number=0 Particle_Number=0\n")) << r.out;
}

// An item whose default is 0 may be left out: the run reads it as 0 and says nothing of it.
TEST_F(InputReader, ItemsOfDefaultZeroMayBeLeftOut) {
  const std::string sh = "constitutive_eq.Shear_Navier_Stokes.";
  const std::string rate = sh + "External_field.DC.Shear_rate";
  // The last element is made a std::string because the loop deduces one type from the whole list.
  for (const std::string& item : {sh + "kBT", sh + "alpha_v", rate, std::string("gravity.G")}) {
    const Child_result r = read(with(sample_entries("shear.zel"), {{item, "-"}}));
    EXPECT_EQ(r.status, 0) << item << "\n" << r.err;
    // The status alone would not show a complaint, as a run can print one and still go on.
    EXPECT_FALSE(has(r.err, "Location Error")) << item << "\n" << r.err;
    // Of the four items only the shear rate is among the globals the child prints. For the others
    // the test shows that the run goes on quietly, not which value it used.
    if (item == rate) {
      EXPECT_TRUE(has(r.out, " Shear_rate=0 ")) << r.out;
    }
  }
}

TEST_F(InputReader, CutOffAndTimeStep) {
  // LJ_truncate OFF: the smaller of half the shortest side in diameters and 2.5.
  Child_result r = read(with(sample_entries(kNs), {{"switch.LJ_truncate", "\"OFF\""}, {"A", "5.0"}, {"mesh.NPX", "5"},
                                                   {"mesh.NPY", "6"}, {"mesh.NPZ", "5"}}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "LJ_truncate=0 A_R_cutoff=1.600000 ")) << r.out;
  r = read(with(sample_entries(kNs), {{"switch.LJ_truncate", "\"ON\""}, {"LJ_powers", "\"24:12\""}}));
  ASSERT_EQ(r.status, 0) << r.err;
  // For the powers 24:12 the minimum lies at 2^(1/12) = 1.059463.
  EXPECT_TRUE(has(r.err, "# A_R_cutoff 1.059463\n")) << r.err;

  // Electrolyte: OFF zeroes the field whatever the ON branch holds; salt takes the larger Onsager
  // coefficient for the time scale.
  const std::string el = "constitutive_eq.Electrolyte.";
  // The field Ex 3.0 is given on purpose although the type is OFF, so that a reader taking it
  // anyway would show it in E_ext. The two ions of the salt make N_spec 2.
  r = read(with(sample_entries(kEl), {{el + "Electric_field.type", "\"OFF\""},
                                      {el + "Electric_field.ON.DC.Ex", "3.0"},
                                      {el + "Add_salt.type", "\"salt\""},
                                      {el + "Add_salt.salt.Valency_positive_ion", "1.0"},
                                      {el + "Add_salt.salt.Valency_negative_ion", "-1.0"},
                                      {el + "Add_salt.salt.Onsager_coeff_positive_ion", "0.5"},
                                      {el + "Add_salt.salt.Onsager_coeff_negative_ion", "2.0"},
                                      {el + "Add_salt.salt.Debye_length", "2.0"},
                                      {"time_increment.type", "\"auto\""},
                                      {"time_increment.auto.factor", "0.5"}}));
  ASSERT_EQ(r.status, 0) << r.err;
  // KMAX2 = 3 (6 * 2 pi / 16)^2; kBT 1, D 2, NU 1: Tdump = 1/(2 KMAX2).
  const double kmax2 = 3.0 * std::pow(6.0 * 2.0 * M_PI / 16.0, 2);
  char expected[96];
  // Uses the same %.9g as the child, so that equal values give equal text. The whole line fits
  // well within the 96 characters.
  std::snprintf(expected, sizeof expected, "N_spec=2 E_ext=0,0,0 External_field=0 Tdump=%.9g\n", 1.0 / (2.0 * kmax2));
  EXPECT_TRUE(has(r.out, expected)) << r.out;
}

}  // namespace
