// Parameter reader: the input file, the resume block, the fresh output and restart files that
// include the definition file, then the parameter blocks in their fixed order.
#include "engine/io/input_reader.h"

#include <filesystem>
#include <string>

#include "engine/io/command_line.h"
#include "engine/io/data_output.h"
#include "engine/io/input_common.h"
#include "engine/io/run_files.h"
#include "engine/io/run_lock.h"
#include "engine/parameters.h"

namespace {

// A new data file includes its definition file by a name that the reader looks up beside the new
// file. The definition file is named on the command line relative to the working directory (or
// absolutely), so the include names it relative to the new file's directory: the same name when
// both lie in the working directory, and a name that still resolves when they do not.
std::string definition_seen_from(const char* data_file, const char* definition) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path dir = fs::absolute(data_file, error).lexically_normal().parent_path();
  const fs::path def = fs::absolute(definition, error).lexically_normal();
  if (error) return definition;
  const fs::path relative = def.lexically_relative(dir);
  return relative.empty() ? std::string(definition) : relative.string();
}

}  // namespace

void Corvane_file_io(const char* in, const char* out, const char* /*sum*/, const char* def, const char* /*ctrl*/,
                     const char* res) {
  // Nothing is written before the command line is known to name four files in their roles; whether
  // the input may be the restart file (an in-place resume) the input itself tells.
  Check_file_roles(in, out, def, res, true);
  file_check(in);
  ufin = new ZELManager(std::string(in), 0);

  std::string calculation;
  ufin->get(std::string("resume.Calculation"), calculation, INDEX());
  RESUMED = input_io::keyword(calculation, {"NEW", "CONTINUE"}, "invalid Calculation\n");
  if (!RESUMED) Check_file_roles(in, out, def, res, false);

  file_check(def);
  // Nothing of the output and restart files changes while another run works on them.
  Lock_run_file(out);
  Lock_run_file(res);
  // Each data file makes its scratch file in its folder as it is opened.
  Check_target_folder("output file", out);
  if (RESUMED) {
    // The earlier run's output file receives the further records; it must be there.
    file_check(out);
    ufout = new ZELManager(std::string(out), 2);
  } else {
    ufout = new ZELManager(std::string(out), definition_seen_from(out, def), false);
  }
  file_check(def);
  Check_target_folder("restart file", res);
  ufres = new ZELManager(std::string(res), definition_seen_from(res, def), false);

  ufin->get(std::string("resume.CONTINUE.Saved_Data.jikan.ts"), last_ts, INDEX());

  Read_constitutive_eq();
  Read_object_type();
  Read_particle_geometry();
  Read_mesh();
  Read_time_increment();
  Read_switches();
  Read_output();
  Derive_parameters();
  if (RESUMED) Check_saved_state();
  // Before the first step: a file the run could not write would be found only when it saves.
  Check_run_targets(out, res);
}
