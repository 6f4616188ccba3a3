// Object type block: spheres or bead chains and the per-species table (particle count, density
// ratio, surface charge), with the species table printed on the standard error stream.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/alloc.h"
#include "engine/io/input_common.h"
#include "engine/io/input_reader.h"
#include "engine/parameters.h"

using input_io::echo;
using input_io::invalid;
using input_io::read;
using input_io::read_echo;

namespace {

void allocate_species_tables(bool chains) {
  const std::size_t n = static_cast<std::size_t>(Component_Number);
  MASS_RATIOS = alloc_1d_double(n);
  Particle_Numbers = alloc_1d_int(n);
  RHO_particle = alloc_1d_double(n);
  MASS = alloc_1d_double(n);
  IMASS = alloc_1d_double(n);
  MOI = alloc_1d_double(n);
  IMOI = alloc_1d_double(n);
  Surface_charge = alloc_1d_double(n);
  Surface_charge_e = alloc_1d_double(n);
  if (chains) {
    Beads_Numbers = alloc_1d_int(n);
    Chain_Numbers = alloc_1d_int(n);
  }
}

void print_head() {
  std::fprintf(stderr, "#\n");
  if (SW_PT == 1) {
    std::fprintf(stderr, "#%d:species", 1);
    std::fprintf(stderr, " %d:total_number_of_particle[i]", 2);
    std::fprintf(stderr, " %d:number_of_beads[i]", 3);
    std::fprintf(stderr, " %d:number_of_chain[i]", 4);
    std::fprintf(stderr, " %d:mass_density_ratio[i]", 5);
    if (SW_EQ == 3) std::fprintf(stderr, " %d:Surface_charge[i]", 6);
  } else {
    std::fprintf(stderr, "#%d:species", 1);
    std::fprintf(stderr, " %d:number_of_particle[i]", 2);
    std::fprintf(stderr, " %d:mass_density_ratio[i]", 3);
    if (SW_EQ == 3) std::fprintf(stderr, " %d:Surface_charge[i]", 4);
  }
  std::fprintf(stderr, "\n");
}

// A species count must be usable as a table size and a particle count.
void check_count(int value, const char* name) {
  if (value < 0) input_io::invalid_integer(name, value, "must not be negative");
}

// Reads a member of a species row. A row or member given emptied ("{}") holds no value, which would
// run as 0 (a species of no particles, or of no mass): it is refused naming the member.
template <class T>
void read_member(const Location& at, T& target) {
  float probe = 0.0f;  // asks quietly: the double get of a missing value prints a line
  T value{};
  const bool held = std::is_same_v<T, double> ? ufin->get(at, probe) : ufin->get(at, value);
  if (!held) {
    std::fprintf(stderr, "invalid %s: no value (a species gives every member of its row)\n", at.str().c_str());
    std::exit(1);
  }
  read(at, target);
}

// The species table's echoes of a new run, held packed until the files are opened and put then in
// their order: a long table costs its values' bytes rather than a deferred echo a value.
struct Species_echoes {
  std::vector<int> counts, chains;  // Particle_number (Beads_number for chains); Chain_number
  std::vector<double> ratios, charges;
};

void echo_species(const Species_echoes& rows) {
  for (std::size_t i = 0; i < rows.ratios.size(); ++i) {
    char path[96];
    if (SW_PT == 0) {
      std::snprintf(path, sizeof path, "object_type.spherical_particle.Particle_spec[%zu]", i);
      const Location spec(path);
      echo(spec.sub("Particle_number"), rows.counts[i]);
    } else {
      std::snprintf(path, sizeof path, "object_type.chain.Chain_spec[%zu]", i);
      const Location spec(path);
      echo(spec.sub("Beads_number"), rows.counts[i]);
      echo(spec.sub("Chain_number"), rows.chains[i]);
    }
    const Location spec(path);
    echo(spec.sub("MASS_RATIO"), rows.ratios[i]);
    echo(spec.sub("Surface_charge"), rows.charges[i]);
  }
}

}  // namespace

void Read_object_type() {
  std::string word;
  read_echo(Location("object_type.type"), word);
  if (word == "spherical_particle") {
    SW_PT = 0;
    Component_Number = static_cast<int>(ufin->size(std::string("object_type.spherical_particle.Particle_spec[]")));
    allocate_species_tables(false);
  } else if (word == "chain") {
    SW_PT = 1;
    Component_Number = static_cast<int>(ufin->size(std::string("object_type.chain.Chain_spec[]")));
    allocate_species_tables(true);
  } else {
    // Anything else would run on with no particles at all.
    invalid("invalid object_type\n");
  }
  print_head();

  // A resumed run notes each echo for its output's check; a new run's wait packed.
  const auto packed = RESUMED || ufres != nullptr ? nullptr : std::make_shared<Species_echoes>();
  const auto echo_row = [&packed](const Location& spec, const char* count, int counted, int chains, int i) {
    if (packed == nullptr) {
      echo(spec.sub(count), counted);
      if (SW_PT == 1) echo(spec.sub("Chain_number"), chains);
      echo(spec.sub("MASS_RATIO"), MASS_RATIOS[i]);
      echo(spec.sub("Surface_charge"), Surface_charge[i]);
      return;
    }
    packed->counts.push_back(counted);
    if (SW_PT == 1) packed->chains.push_back(chains);
    packed->ratios.push_back(MASS_RATIOS[i]);
    packed->charges.push_back(Surface_charge[i]);
  };
  for (int i = 0; i < Component_Number; ++i) {
    char path[96];
    if (SW_PT == 0) {
      std::snprintf(path, sizeof path, "object_type.spherical_particle.Particle_spec[%d]", i);
      const Location spec(path);
      read_member(spec.sub("Particle_number"), Particle_Numbers[i]);
      read_member(spec.sub("MASS_RATIO"), MASS_RATIOS[i]);
      read_member(spec.sub("Surface_charge"), Surface_charge[i]);
      echo_row(spec, "Particle_number", Particle_Numbers[i], 0, i);
      check_count(Particle_Numbers[i], "Particle_number");
      if (SW_EQ == 3) {
        std::fprintf(stderr, "#%d %d %g %g\n", i, Particle_Numbers[i], MASS_RATIOS[i], Surface_charge[i]);
      } else {
        std::fprintf(stderr, "#%d %d %f\n", i, Particle_Numbers[i], MASS_RATIOS[i]);
      }
      std::fprintf(stderr, "#\n");
      std::fprintf(stderr, "# Spherical Particles selected.\n");
    } else {
      std::snprintf(path, sizeof path, "object_type.chain.Chain_spec[%d]", i);
      const Location spec(path);
      read_member(spec.sub("Beads_number"), Beads_Numbers[i]);
      read_member(spec.sub("Chain_number"), Chain_Numbers[i]);
      read_member(spec.sub("MASS_RATIO"), MASS_RATIOS[i]);
      read_member(spec.sub("Surface_charge"), Surface_charge[i]);
      echo_row(spec, "Beads_number", Beads_Numbers[i], Chain_Numbers[i], i);
      check_count(Beads_Numbers[i], "Beads_number");
      check_count(Chain_Numbers[i], "Chain_number");
      const long total = static_cast<long>(Beads_Numbers[i]) * Chain_Numbers[i];
      if (total > 0x7fffffffL) input_io::invalid_integer("Chain_number", Chain_Numbers[i], "more beads than an int counts");
      Particle_Numbers[i] = static_cast<int>(total);
      if (SW_EQ == 3) {
        std::fprintf(stderr, "#%d %d %d %d %g %g\n", i, Particle_Numbers[i], Beads_Numbers[i], Chain_Numbers[i],
                     MASS_RATIOS[i], Surface_charge[i]);
      } else {
        std::fprintf(stderr, "#%d %d %d %d %f\n", i, Particle_Numbers[i], Beads_Numbers[i], Chain_Numbers[i],
                     MASS_RATIOS[i]);
      }
    }
  }
  if (packed != nullptr && !packed->ratios.empty()) input_io::defer_echo([packed] { echo_species(*packed); });
  if (SW_PT == 1) {
    std::fprintf(stderr, "#\n");
    std::fprintf(stderr, "# Flexible chains selected.\n");
  }
  std::fprintf(stderr, "#\n");
}
