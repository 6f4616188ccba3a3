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
// both lie in the working directory, and a name that still resolves when they do not. Both folders
// are taken with their symbolic links resolved, as the system resolves the name when it is read.
std::string definition_seen_from(const std::string& data_file, const char* definition) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path dir = fs::weakly_canonical(fs::absolute(data_file, error), error).parent_path();
  if (error) return definition;
  const fs::path def = fs::weakly_canonical(fs::absolute(definition, error), error);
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
  Check_included_files(in);
  ufin = new ZELManager(Real_file(in), 0);

  std::string calculation;
  ufin->get(std::string("resume.Calculation"), calculation, INDEX());
  RESUMED = input_io::keyword(calculation, {"NEW", "CONTINUE"}, "invalid Calculation\n");
  if (!RESUMED) Check_file_roles(in, out, def, res, false);

  file_check(def);
  Check_definition(def);
  // A resumed run reads the earlier run's output file, which must be there; a folder, pipe or device
  // is refused before a lock or scratch file is made beside it.
  if (RESUMED) file_check(out);
  Check_target_kind("output file", out);
  Check_target_kind("restart file", res);
  // A symbolic link stays: the file it leads to is replaced, in its own folder.
  const std::string out_file = Real_file(out);
  const std::string res_file = Real_file(res);
  // Nothing of the output and restart files changes while another run works on them.
  Lock_run_file(out);
  Lock_run_file(res);
  // Each data file makes its scratch file in its folder as it is opened.
  Check_target_folder("output file", out_file);
  if (RESUMED) {
    // The earlier run's output file receives the further records.
    Check_included_files(out);
    ufout = new ZELManager(out_file, 2);
  } else {
    ufout = new ZELManager(out_file, definition_seen_from(out_file, def), false);
  }
  file_check(def);
  Check_target_folder("restart file", res_file);
  ufres = new ZELManager(res_file, definition_seen_from(res_file, def), false);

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
  Check_run_targets(out_file.c_str(), res_file.c_str());
}
