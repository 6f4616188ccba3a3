// Switches (rotation, advection, Lennard-Jones cut-off, initial placement, fixed cell) and output
// settings (snapshot cadence, AVS files, ZEL output).
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/io/input_common.h"
#include "engine/io/input_reader.h"
#include "engine/parameters.h"

using input_io::echo;
using input_io::invalid;
using input_io::keyword;
using input_io::read;
using input_io::read_echo;

namespace {

const char* const kOffOn[2] = {"OFF", "ON"};

// Distance of the potential's minimum in diameters: 2^(1/6), 2^(1/12), 2^(1/18).
double lj_minimum(int powers) { return std::pow(2.0, 1.0 / (6.0 * (powers + 1))); }

// Copies a text into a 128-byte setting; a longer text cannot be kept whole and is rejected.
void copy_setting(char* target, const std::string& text, const char* line) {
  if (text.size() >= 128) invalid(line);
  std::memcpy(target, text.c_str(), text.size() + 1);
}

}  // namespace

void Read_switches() {
  const Location sw("switch");
  // One working text for ROTATION, Stokes, LJ_truncate and FIX_CELL.
  std::string word;

  read_echo(sw.sub("ROTATION"), word);
  ROTATION = keyword(word, kOffOn, "invalid ROTATION\n");
  read_echo(sw.sub("Stokes"), word);
  STOKES = keyword(word, {"with advection", "w/o advection"}, "invalid switch.Stokes\n");

  read_echo(sw.sub("LJ_truncate"), word);
  if (word == "ON") {
    LJ_truncate = 1;
    A_R_cutoff = lj_minimum(LJ_powers);
    if (LJ_powers == 1 || LJ_powers == 2) std::fprintf(stderr, "# A_R_cutoff %f\n", A_R_cutoff);
  } else if (word == "OFF") {
    LJ_truncate = 0;
    A_R_cutoff = std::min(0.5 * Nmin * DX / SIGMA, 2.5);
  } else if (word == "NONE") {
    LJ_truncate = -1;
    A_R_cutoff = 0.0;
  } else {
    invalid("invalid LJ_truncate\n");
  }

  std::string placement;
  Location init = sw.sub("INIT_distribution");
  read_echo(init.sub("type"), placement);
  static const char* const kPlacements[6] = {"NONE", "uniform_random", "random_walk", "FCC", "BCC", "user_specify"};
  const auto found = std::find_if(std::begin(kPlacements), std::end(kPlacements),
                                  [&](const char* name) { return placement == name; });
  if (found == std::end(kPlacements)) {
    std::fprintf(stderr, "invalid %s: \"%s\"\n", init.sub("type").str().c_str(), placement.c_str());
    std::exit(1);
  }
  DISTRIBUTION = static_cast<int>(found - std::begin(kPlacements));
  if (DISTRIBUTION == 2) read_echo(init.sub("random_walk").sub("iteration"), N_iteration_init_distribution);

  const Location fix = sw.sub("FIX_CELL");
  const char* const axes[3] = {"x", "y", "z"};
  for (int d = 0; d < 3; ++d) {
    read_echo(fix.sub(axes[d]), word);
    if (word == "OFF") {
      FIX_CELLxyz[d] = 0;
    } else if (word == "ON") {
      FIX_CELLxyz[d] = 1;
    } else {
      std::fprintf(stderr, "invalid FIX_CELL%s\n", axes[d]);
      std::exit(1);
    }
  }
  // Shear acts along y: the mean flow along y is always held.
  if (SW_EQ == 1 || SW_EQ == 2) FIX_CELLxyz[1] = 1;
  FIX_CELL = (FIX_CELLxyz[0] == 1 || FIX_CELLxyz[1] == 1 || FIX_CELLxyz[2] == 1) ? 1 : 0;
}

void Read_output() {
  const Location out("output");
  read_echo(out.sub("GTS"), GTS);
  read_echo(out.sub("Num_snap"), Num_snap);
  // Snapshots are taken at steps divisible by GTS, and the step after the last, GTS * Num_snap + 1,
  // must be an int.
  if (GTS < 1) input_io::invalid_integer("GTS", GTS, "must be at least 1");
  if (Num_snap < 0) input_io::invalid_integer("Num_snap", Num_snap, "must not be negative");
  if (static_cast<long long>(GTS) * Num_snap >= 0x7fffffffLL) {
    // The larger of the two is named; the reason gives both.
    char why[96];
    std::snprintf(why, sizeof why, "GTS*Num_snap = %d*%d steps are more than an int counts", GTS, Num_snap);
    if (GTS >= Num_snap) input_io::invalid_integer("GTS", GTS, why);
    input_io::invalid_integer("Num_snap", Num_snap, why);
  }

  // One working text for AVS, Out_dir, Out_name, FileType and ZEL.
  std::string word;
  read_echo(out.sub("AVS"), word);
  if (word == "ON") {
    SW_AVS = 1;
    const Location on = out.sub("ON");
    read_echo(on.sub("Out_dir"), word);
    copy_setting(Out_dir, word, "invalid Out_dir\n");
    if (Out_dir[0] == '\0') {
      // The files would be named from the root folder on.
      std::fprintf(stderr, "\tdirectory \"\" can not be used: an empty name is no folder (write \".\" for the "
                           "working folder).\n");
      std::exit(1);
    }
    if (DIR* dir = opendir(Out_dir)) {
      closedir(dir);
    } else if (errno != ENOENT) {
      // The folder is there but is no folder, or can not be opened: say why.
      std::fprintf(stderr, "\tdirectory \"%s\" can not be used: %s.\n", Out_dir, std::strerror(errno));
      std::exit(1);
    } else {
      std::fprintf(stderr, "\tdirectory \"%s\",\"%s/avs\" does not seemed to exist.\n", Out_dir, Out_dir);
      std::fprintf(stderr, "\texecute \"mkdir %s;mkdir %s/avs\" before run.\n", Out_dir, Out_dir);
      std::exit(1);
    }
    read_echo(on.sub("Out_name"), word);
    copy_setting(Out_name, word, "invalid Out_name\n");
    read_echo(on.sub("FileType"), word);
    if (word == "BINARY") {
      BINARY = 1;
    } else if (word == "ASCII") {
      BINARY = 0;
    } else {
      std::fprintf(stderr, "invalid FileType %s\n", word.c_str());
      std::exit(1);
    }
  } else if (word == "OFF") {
    SW_AVS = 0;
  } else {
    invalid("invalid switch for AVS\n");
  }

  read_echo(out.sub("ZEL"), word);
  SW_ZEL = keyword(word, kOffOn, "invalid switch for ZEL\n");
}
