// Checks of the files a run reads and writes, made before it writes anything: a wrong command line
// or an unusable target is refused at the start, with every file left as it was, instead of
// destroying a file or failing after the last step.
#include "engine/io/run_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/avs_parameters.h"
#include "engine/io/avs.h"
#include "engine/io/avs_files.h"
#include "engine/parameters.h"

namespace {

namespace fs = std::filesystem;

// A file as the system knows it: device and inode when it exists; otherwise the canonical path of
// its folder and its name, the file it will be once made.
struct Identity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string place;

  bool operator==(const Identity& other) const {
    if (exists != other.exists) return false;
    return exists ? device == other.device && inode == other.inode : place == other.place;
  }
};

Identity identity_of(const char* name) {
  Identity id;
  struct stat info {};
  if (stat(name, &info) == 0) {
    id.exists = true;
    id.device = info.st_dev;
    id.inode = info.st_ino;
    return id;
  }
  const fs::path path(name);
  std::error_code error;
  fs::path folder = fs::absolute(path, error).parent_path();
  // A folder whose links can't be followed (no permission) keeps its name as given.
  const fs::path real = fs::weakly_canonical(folder, error);
  if (!error) folder = real;
  id.place = (folder / path.filename()).lexically_normal().string();
  return id;
}

std::string reason_of(int error) { return std::strerror(error); }

// The folder that holds path ("." for a bare name).
std::string folder_of(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// Why no file can be made or renamed in path's folder, or empty.
std::string folder_problem(const std::string& path) {
  const std::string folder = folder_of(path);
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) {
    if (errno == ENOENT) return "its folder " + folder + " does not exist";
    return "its folder " + folder + " can not be looked at (" + reason_of(errno) + ")";
  }
  if (!S_ISDIR(info.st_mode)) return "its folder " + folder + " is not a directory";
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return "its folder " + folder + " is not writable (" + reason_of(errno) + ")";
  }
  return {};
}

[[noreturn]] void refuse(const char* role, const std::string& path, const std::string& why) {
  std::fprintf(stderr, "%s %s can not be written: %s\n", role, path.c_str(), why.c_str());
  std::fflush(stderr);
  std::exit(1);
}

// The steps at which the run writes a snapshot: the multiples of GTS up to MSTEP, from the first
// step on (a resumed run's first pass writes nothing).
template <class Visit>
void for_each_snapshot(Visit visit) {
  const long long first = RESUMED ? last_ts : 0;
  long long ts = first <= 0 ? 0 : (first + GTS - 1) / GTS * GTS;
  for (; ts <= MSTEP; ts += GTS) {
    if (RESUMED && ts == first) continue;
    visit(static_cast<int>(ts));
  }
}

void check_avs_targets() {
  AVS_parameters avs{};
  Set_avs_parameters(avs);
  const bool particles = Particle_Number > 0;
  Check_target("AVS file", avs.fld_path, kWrittenInPlace);
  Check_target("AVS file", avs.cod_path, kWrittenInPlace);
  if (particles) Check_target("AVS file", avs.particle_fld_path, kWrittenInPlace);
  // The per-snapshot files share one folder: it is checked once, and then each file only where
  // something is already there (a file not yet made needs nothing but its folder).
  char path[128];
  bool folder_checked = false;
  const auto check_step_file = [&](const char* prefix, int ts, const char* ext) {
    avs_io::step_file(path, Out_dir, prefix, ts, ext);
    if (!folder_checked) {
      Check_target_folder("AVS file", path);
      folder_checked = true;
    }
    struct stat info {};
    if (stat(path, &info) == 0 || errno != ENOENT) Check_target("AVS file", path, kWrittenInPlace);
  };
  for_each_snapshot([&](int ts) {
    check_step_file(avs.data_prefix, ts, ".dat");
    if (!particles) return;
    for (const char* ext : {".cod", ".dat"}) check_step_file(avs.particle_data_prefix, ts, ext);
  });
}

}  // namespace

void Check_file_roles(const char* in, const char* out, const char* def, const char* res, bool resumed) {
  struct Role {
    char letter;
    const char* name;
    const char* file;
    Identity id;
  };
  Role roles[4] = {{'I', "input", in, {}}, {'O', "output", out, {}}, {'D', "definition", def, {}},
                   {'R', "restart", res, {}}};
  for (Role& r : roles) r.id = identity_of(r.file);
  for (int a = 0; a < 4; ++a) {
    for (int b = a + 1; b < 4; ++b) {
      const Role& first = roles[a];
      const Role& second = roles[b];
      if (!(first.id == second.id)) continue;
      const bool in_place = first.letter == 'I' && second.letter == 'R';
      if (in_place && resumed) continue;
      std::fprintf(stderr, "-%c%s (%s) and -%c%s (%s) are the same file: %s\n", first.letter, first.file, first.name,
                   second.letter, second.file, second.name,
                   in_place ? "only a restart file is resumed in place; give the restart its own file"
                            : "give each its own file");
      std::fflush(stderr);
      std::exit(1);
    }
  }
}

std::string Target_problem(const std::string& path, unsigned how) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return "it is a directory";
    // A rename would put the new file in place of a device or pipe.
    if ((how & kReplaced) && !S_ISREG(info.st_mode)) return "it is not a regular file";
    if ((how & kWrittenInPlace) && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      return "it is not writable (" + reason_of(errno) + ")";
    }
    // A file written where it is needs nothing of its folder.
    if (!(how & kReplaced)) return {};
  } else if (errno != ENOENT) {
    const int error = errno;
    const std::string folder = folder_problem(path);
    return folder.empty() ? "it can not be looked at (" + reason_of(error) + ")" : folder;
  }
  return folder_problem(path);
}

void Check_target(const char* role, const std::string& path, unsigned how) {
  const std::string why = Target_problem(path, how);
  if (!why.empty()) refuse(role, path, why);
}

void Check_target_folder(const char* role, const std::string& path) {
  const std::string why = folder_problem(path);
  if (!why.empty()) refuse(role, path, why);
}

void Check_run_targets(const char* out, const char* res) {
  if (SW_ZEL == 1) {
    Check_target("output file", out, kReplaced | kWrittenInPlace);
    Check_target("restart file", res, kReplaced);
  }
  if (SW_AVS == 1) check_avs_targets();
}
