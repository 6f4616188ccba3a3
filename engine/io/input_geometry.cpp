// Particle size and interface thickness, gravity, Lennard-Jones strength and powers, the grid and
// the choice of time step.
#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/io/input_common.h"
#include "engine/io/input_reader.h"
#include "engine/parameters.h"

using input_io::echo;
using input_io::invalid;
using input_io::keyword;
using input_io::read;
using input_io::read_echo;
using input_io::read_or_zero;

// A_XI and A are lengths in grid spacings, so DX must already be known: A = 5 with DX = 0.5 gives
// RADIUS 2.5 and SIGMA 5.
void Read_particle_geometry() {
  read_echo(std::string("A_XI"), A_XI);
  XI = A_XI * DX;
  read_echo(std::string("A"), A);
  RADIUS = A * DX;
  SIGMA = RADIUS + RADIUS;

  const Location gravity("gravity");
  std::string direction;
  read_or_zero(gravity.sub("G"), G);
  read(gravity.sub("G_direction"), direction);
  // Stores the axis as 0, 1 or 2; the echo below writes the word itself, so the files stay
  // readable as input.
  G_direction = keyword(direction, {"-X", "-Y", "-Z"}, "invalid G_direction\n");
  echo(gravity.sub("G"), G);
  echo(gravity.sub("G_direction"), direction);

  read_echo(std::string("EPSILON"), EPSILON);

  std::string powers;
  read(std::string("LJ_powers"), powers);
  // The index 0, 1 or 2 enters Derive_parameters as the exponent 6 * (LJ_powers + 1), so the words
  // must stay in rising order.
  LJ_powers = keyword(powers, {"12:6", "24:12", "36:18"}, "invalid LJ_powers\n");
  echo(std::string("LJ_powers"), powers);
}

void Read_mesh() {
  const Location mesh("mesh");
  const char* const keys[3] = {"NPX", "NPY", "NPZ"};
  int exponent[3] = {0, 0, 0};
  for (int d = 0; d < 3; ++d) read_echo(mesh.sub(keys[d]), exponent[d]);
  // The transform takes sizes of at least 2; the grid's point count must fit an int.
  for (int d = 0; d < 3; ++d) {
    // Checked before the shift below, since 1 << 31 does not fit an int.
    if (exponent[d] < 1 || exponent[d] > 30) {
      input_io::invalid_integer(keys[d], exponent[d], "the grid exponent must lie in 1..30");
    }
  }
  // Adding exponents multiplies sizes: 10, 10 and 10 make 2^30 points and pass, 11, 10 and 10 are
  // refused.
  const long long total = static_cast<long long>(exponent[0]) + exponent[1] + exponent[2];
  if (total > 30) input_io::invalid_integer("NPX+NPY+NPZ", total, "the grid must have at most 2^30 points");
  for (int d = 0; d < 3; ++d) {
    Ns[d] = 1 << exponent[d];
    Ns_shear[d] = Ns[d];
  }
  Nmin = std::min({NX, NY, NZ});
}

// Only "manual" fixes DT here. With "auto" just the factor Axel is read, and Derive_parameters
// multiplies it by Tdump once the grid and fluid constants are known.
void Read_time_increment() {
  const Location increment("time_increment");
  std::string word;
  read_echo(increment.sub("type"), word);
  if (word == "auto") {
    SW_TIME = 0;
    read_echo(increment.sub("auto").sub("factor"), Axel);
  } else if (word == "manual") {
    SW_TIME = 1;
    read_echo(increment.sub("manual").sub("delta_t"), DT);
  } else {
    invalid("invalid time_increment\n");
  }
}
