// Parameter reader: the input file, the resume block, the fresh output and restart files that
// include the definition file, then the parameter blocks in their fixed order.
#include "engine/io/input_reader.h"

#include <string>

#include "engine/io/command_line.h"
#include "engine/io/input_common.h"
#include "engine/parameters.h"

void Corvane_file_io(const char* in, const char* out, const char* /*sum*/, const char* def, const char* /*ctrl*/,
                     const char* res) {
  file_check(in);
  ufin = new ZELManager(std::string(in), 0);

  std::string calculation;
  ufin->get(std::string("resume.Calculation"), calculation, INDEX());
  RESUMED = input_io::keyword(calculation, {"NEW", "CONTINUE"}, "invalid Calculation\n");

  file_check(def);
  if (RESUMED) {
    // The earlier run's output file receives the further records; it must be there.
    file_check(out);
    ufout = new ZELManager(std::string(out), 2);
  } else {
    ufout = new ZELManager(std::string(out), std::string(def), false);
  }
  file_check(def);
  ufres = new ZELManager(std::string(res), std::string(def), false);

  ufin->get(std::string("resume.CONTINUE.Saved_Data.jikan.ts"), last_ts, INDEX());

  Read_constitutive_eq();
  Read_object_type();
  Read_particle_geometry();
  Read_mesh();
  Read_time_increment();
  Read_switches();
  Read_output();
  Derive_parameters();
}
