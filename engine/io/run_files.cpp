// Checks of the files a run reads and writes, made before it writes anything: a wrong command line
// or an unusable target is refused at the start, with every file left as it was, instead of
// destroying a file or failing after the last step.
#include "engine/io/run_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/avs_parameters.h"
#include "engine/io/avs.h"
#include "engine/io/avs_files.h"
#include "engine/io/command_line.h"
#include "engine/io/input_reader.h"
#include "engine/io/run_lock.h"
#include "engine/parameters.h"
#include "zel/api/zel_manager.h"
#include "zel/binary/binary_read.h"
#include "zel/manager/core_library_exception.h"
#include "zel/util/durable_file.h"

namespace {

namespace fs = std::filesystem;

// A file as the system knows it: device and inode when it exists; otherwise the canonical path of
// its folder and its name, the file it will be once made (through a link, the file the link names).
// The place is known of an existing file too (but for a link), and tells where it lies.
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

// Fills in the device and inode of name when it exists.
bool exists_as(const char* name, Identity& id) {
  struct stat info {};
  if (stat(name, &info) != 0) return false;
  id.exists = true;
  id.device = info.st_dev;
  id.inode = info.st_ino;
  return true;
}

// fs::weakly_canonical of an absolute folder. The checks of a start resolve the same few folders
// dozens of times, each time with a readlink and a stat for every part of the path. A folder
// resolved before takes two stats: the path found then is still its canonical path when it names
// the same folder (device and inode) as the folder's own path does now, which a link on the way
// that leads elsewhere now, or a folder made anew, does not.
fs::path canonical_folder(const fs::path& folder, std::error_code& error) {
  static std::map<std::string, fs::path> resolved;
  struct stat now {};
  const bool there = stat(folder.c_str(), &now) == 0 && S_ISDIR(now.st_mode);
  if (there) {
    const auto known = resolved.find(folder.native());
    struct stat found {};
    if (known != resolved.end() && stat(known->second.c_str(), &found) == 0 && found.st_dev == now.st_dev &&
        found.st_ino == now.st_ino) {
      error.clear();
      return known->second;
    }
  }
  fs::path real = fs::weakly_canonical(folder, error);
  if (there && !error) resolved[folder.native()] = real;
  return real;
}

Identity identity_of(const char* name) {
  Identity id;
  exists_as(name, id);
  // A link that leads to no file yet: the file a write through it makes.
  const fs::path path(Real_file(name));
  std::error_code error;
  fs::path folder = fs::absolute(path, error).parent_path();
  // A folder whose links can't be followed (no permission) keeps its name as given.
  const fs::path real = canonical_folder(folder, error);
  if (!error) folder = real;
  id.place = (folder / path.filename()).lexically_normal().string();
  return id;
}

// The identity of path, a file in the folder whose canonical path is real_folder: the same as
// identity_of, without resolving the folder again for each of many files in it.
Identity identity_in(const std::string& real_folder, const char* path) {
  Identity id;
  struct stat link {};
  if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) return identity_of(path);
  exists_as(path, id);
  id.place = real_folder + "/" + fs::path(path).filename().string();
  return id;
}

// A file of the run in its role: how it is named in a message, and whether the run writes it.
struct Role {
  std::string label;
  Identity id;
  bool written;
};

// The files of the run checked so far: the four of the command line and the files they include.
std::vector<Role> run_roles;
// The AVS files of the run, each already checked against run_roles and the other AVS files.
std::vector<Role> avs_roles;

// The output and restart files as named on the command line.
std::vector<std::string> run_targets;

[[noreturn]] void same_file(const std::string& first, const std::string& second, const char* advice) {
  // Another run on the same files, met half-way through its saves, can look like two roles on one
  // file (its scratch entry a link of the file for a moment): that run is the reason.
  for (const std::string& target : run_targets) {
    if (Run_file_in_use(target.c_str())) Refuse_in_use(target.c_str());
  }
  std::fprintf(stderr, "%s and %s are the same file: %s\n", first.c_str(), second.c_str(), advice);
  std::fflush(stderr);
  std::exit(1);
}

// Ends the run when the file in role `role` is one of the run's files that it may not share with:
// a file the run writes may be no other file of the run, a file it reads no file it writes.
void check_against_run(const Role& role) {
  for (const Role& other : run_roles) {
    if ((role.written || other.written) && role.id == other.id) {
      same_file(other.label, role.label, "give each its own file");
    }
  }
}

// The output and restart files as named on the command line, whose scratch entries the data-file
// library makes beside them.
std::vector<std::pair<std::string, std::string>> scratch_bases;  // {label, name}

// Whether the end of a name, after its data file's name, is that of a scratch entry: "zeltmp<N>~",
// "zeltmp<N>~tmpdir<N>" or "tmpdir<N>".
bool scratch_form(const std::string& rest) {
  std::size_t at = 0;
  const auto word_and_number = [&](const char* word) {
    const std::size_t length = std::strlen(word);
    if (rest.compare(at, length, word) != 0) return false;
    at += length;
    const std::size_t digits = at;
    while (at < rest.size() && rest[at] >= '0' && rest[at] <= '9') ++at;
    return at > digits;
  };
  if (word_and_number("zeltmp")) {
    if (at == rest.size() || rest[at++] != '~') return false;
    return at == rest.size() || (word_and_number("tmpdir") && at == rest.size());
  }
  at = 0;
  return word_and_number("tmpdir") && at == rest.size();
}

// The entries of a folder where scratch entries may lie. One that is there but can not be listed
// ends the run with "<role> <file> can not be written: <folder> can not be read (<reason>)": a
// scratch entry in it could not be told. Listed with the system's calls: the standard library's
// folder iterator ends the process when memory runs out as it steps on, where this throws
// std::bad_alloc, which the run reports.
std::vector<fs::path> entries_of(const fs::path& folder, const std::string& role, const std::string& file,
                                 const std::string& named) {
  std::vector<fs::path> entries;
  DIR* listing = opendir(folder.c_str());
  int failure = listing == nullptr ? errno : 0;
  try {
    while (listing != nullptr) {
      errno = 0;
      const dirent* entry = readdir(listing);
      if (entry == nullptr) {
        failure = errno;
        break;
      }
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") entries.push_back(folder / name);
    }
  } catch (...) {
    closedir(listing);
    throw;
  }
  if (listing != nullptr) closedir(listing);
  if (failure == 0 || failure == ENOENT || failure == ENOTDIR) return entries;
  std::fprintf(stderr, "%s %s can not be written: %s can not be read (%s)\n", role.c_str(), file.c_str(),
               named.c_str(), std::strerror(failure));
  std::fflush(stderr);
  std::exit(1);
}

// Ends the run when a file of the run lies where the data-file library keeps the scratch entries of
// the output or restart file: "<file>zeltmp<N>~" files and "<file>tmpdir<N>" folders beside it,
// which a run takes over from a killed one (a file emptied, a folder's files removed). Compared by
// name, and by device and inode for what is there (a hard link under such a name).
void check_scratch_names() {
  for (const auto& [label, name] : scratch_bases) {
    const std::string shown = Real_file(name.c_str());
    const fs::path base = fs::absolute(shown).lexically_normal();
    const std::string stem = base.filename().string();
    const auto scratch_suffix = [&](const std::string& entry) -> std::string {
      if (entry.size() <= stem.size() || entry.compare(0, stem.size(), stem) != 0) return {};
      const std::string rest = entry.substr(stem.size());
      return scratch_form(rest) ? rest : std::string();
    };
    const auto refuse_role = [&](const Role& role, const std::string& suffix) {
      same_file(role.label, shown + suffix + " (a scratch entry of " + label + ")", "give each its own file");
    };
    const auto check_place = [&](const Role& role) {
      const fs::path place(role.id.place);
      // The place itself, or a file in a folder of that name.
      for (fs::path at = place; at.has_parent_path() && at != at.parent_path(); at = at.parent_path()) {
        if (at.parent_path() != base.parent_path()) continue;
        std::string suffix = scratch_suffix(at.filename().string());
        if (suffix.empty()) continue;
        if (at != place) suffix.append("/").append(place.lexically_relative(at).string());
        refuse_role(role, suffix);
      }
    };
    for (const Role& role : run_roles) check_place(role);
    for (const Role& role : avs_roles) check_place(role);
    const std::string kind = label.compare(0, 2, "-O") == 0 ? "output file" : "restart file";
    std::string shown_folder = fs::path(shown).parent_path().string();
    if (shown_folder.empty()) shown_folder = ".";
    std::error_code error;
    for (const fs::path& entry : entries_of(base.parent_path(), kind, shown, "its folder " + shown_folder)) {
      const std::string suffix = scratch_suffix(entry.filename().string());
      if (suffix.empty() || fs::is_symlink(fs::symlink_status(entry, error))) continue;  // no entry the library takes
      std::vector<fs::path> held{entry};
      if (fs::is_directory(fs::status(entry, error))) {
        const std::string folder = "its scratch folder " + (fs::path(shown_folder) / entry.filename()).string();
        for (const fs::path& inner : entries_of(entry, kind, shown, folder)) held.push_back(inner);
      }
      for (const fs::path& path : held) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        for (const std::vector<Role>* roles : {&run_roles, &avs_roles}) {
          for (const Role& role : *roles) {
            if (role.id.exists && role.id.device == info.st_dev && role.id.inode == info.st_ino) {
              refuse_role(role, path.lexically_relative(base.parent_path()).string().substr(stem.size()));
            }
          }
        }
      }
    }
  }
}

bool regular_file(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The part of the file that the line begins: "data", "record" or "binary" for "\begin{data}",
// "\begin{record}" or "\begin{binary}", blanks allowed around the braces' word; empty for any other.
std::string_view values_begun(const std::string& line) {
  const std::string begin = "\\begin";
  if (line.compare(0, begin.size(), begin) != 0) return {};
  std::size_t at = line.find_first_not_of(" \t", begin.size());
  if (at == std::string::npos || line[at] != '{') return {};
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos) return {};
  for (const std::string_view word : {"data", "record", "binary"}) {
    if (line.compare(at, word.size(), word) != 0) continue;
    const std::size_t end = line.find_first_not_of(" \t", at + word.size());
    if (end != std::string::npos && line[end] == '}') return word;
  }
  return {};
}

// Whether the line begins a data section, a record or the binary part.
bool begins_values(const std::string& line) { return !values_begun(line).empty(); }

// The files that the data file `file` includes by "\include{name}" at the start of a line, as the
// reader finds them: an absolute name as it is, a relative one beside the including file, then
// along ZEL_DEF_PATH. Included files of included files follow. A file found nowhere is named
// beside the including file; one that is not there, or not a regular file (reading a pipe would
// wait), includes nothing. The scan ends where the file's values begin (its data, records or binary
// part), which make up nearly all of a restart or output file: a file is read once, by the reader.
// (The reader takes no include after the first record; one after a data section it does take, and
// refuses one that is no regular file, so that such an include can not make the run wait either.)
// With top_folder given, relative names are looked up there instead, at every level: so the reader
// finds the includes of included files, beside the data file it reads (the one that includes
// `file`, or `file` itself); `written` then gets each found file's name as its include wrote it.
void add_included_files(const std::string& file, std::vector<std::string>& found, const std::string* top_folder = nullptr,
                        std::vector<std::string>* written = nullptr) {
  if (!regular_file(file) || found.size() > 64) return;
  // A small buffer: the lines before the values are all that is read of a large file.
  char buffer[1024];
  std::ifstream in;
  in.rdbuf()->pubsetbuf(buffer, sizeof buffer);
  in.open(file, std::ios::binary);
  const std::string folder = top_folder ? *top_folder : fs::path(Real_file(file.c_str())).parent_path().string();
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // A byte-order mark that opens the file is no text, as the reader takes it.
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    if (begins_values(line)) break;
    const std::string word = "\\include";
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line.compare(first, word.size(), word) != 0) continue;
    std::size_t at = line.find_first_not_of(" \t", first + word.size());
    // Cut lines: the reader would skip a bare word, and take the name, or the lines up to a closing
    // brace, on into the lines after it.
    const auto cut = [&](const char* why) {
      std::fprintf(stderr, "%s:%d: %s: %s\n", file.c_str(), number, line.substr(first).c_str(), why);
      std::fflush(stderr);
      std::exit(1);
    };
    if (at == std::string::npos) cut("the include line ends before its file name");
    if (line[at] != '{') continue;
    // The reader passes over blanks inside the braces.
    at = std::min(line.find_first_not_of(" \t", at + 1), line.size());
    const bool quoted = at < line.size() && line[at] == '"';
    if (quoted) ++at;
    const std::size_t end = line.find(quoted ? '"' : '}', at);
    if (end == std::string::npos) cut("the included file's name does not end on its line");
    if (quoted && line.find('}', end + 1) == std::string::npos) cut("the include line ends before its closing brace");
    const std::string name = line.substr(at, end - at);
    if (name.empty()) continue;
    std::vector<std::string> candidates;
    if (name[0] == '/') {
      candidates.push_back(name);
    } else {
      candidates.push_back(folder.empty() ? name : folder + "/" + name);
      if (const char* env = std::getenv("ZEL_DEF_PATH")) {
        std::string list = env;
        for (std::size_t start = 0;;) {
          const std::size_t colon = list.find(':', start);
          const std::string piece = list.substr(start, colon == std::string::npos ? colon : colon - start);
          candidates.push_back(piece.empty() ? name : piece + "/" + name);
          if (colon == std::string::npos) break;
          start = colon + 1;
        }
      }
    }
    // An include found nowhere is named beside the including file, where its check finds it missing.
    std::string chosen = candidates.front();
    for (const std::string& candidate : candidates) {
      // A name that is there but can not be followed (a link loop) is the reader's file too: its
      // check tells why it can not be read.
      if (access(candidate.c_str(), F_OK) != 0 && (errno == ENOENT || errno == ENOTDIR)) continue;
      chosen = candidate;
      break;
    }
    if (std::find(found.begin(), found.end(), chosen) == found.end()) {
      found.push_back(chosen);
      if (written) written->push_back(name);
      add_included_files(chosen, found, top_folder, written);
    }
  }
}

// A file's includes are asked for more than once at the start (as a file of the run, and before it
// is read), and an included definition file holds no values to stop the scan early: a file is
// scanned again only when it changed.
std::vector<std::string> included_files(const std::string& file) {
  struct Scan {
    struct stat seen;
    std::vector<std::string> found;
  };
  static std::map<std::string, Scan> scanned;
  struct stat now {};
  const bool there = stat(file.c_str(), &now) == 0;
  const auto same = [&now](const struct stat& seen) {
    return seen.st_dev == now.st_dev && seen.st_ino == now.st_ino && seen.st_size == now.st_size &&
           seen.st_mtim.tv_sec == now.st_mtim.tv_sec && seen.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
  };
  const auto known = scanned.find(file);
  if (there && known != scanned.end() && same(known->second.seen)) return known->second.found;
  std::vector<std::string> found;
  add_included_files(file, found);
  if (there) scanned[file] = Scan{now, found};
  return found;
}

// Adds the files that `file` includes to the run's files as files it reads, each checked against
// the files the run writes.
void add_included_roles(const char* file, const char* by) {
  for (const std::string& name : included_files(file)) {
    Role role{name + " (included by " + by + ")", identity_of(name.c_str()), false};
    check_against_run(role);
    run_roles.push_back(std::move(role));
  }
}

std::string reason_of(int error) { return std::strerror(error); }

// The folder that holds path ("." for a bare name).
std::string folder_of(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// stat of path (its type, mode and owner), with the immutable and append-only marks (chattr +i, +a)
// that no mode shows, in one call: a file so marked can not be renamed over, and an append-only
// folder lets no entry of it be renamed or removed. The marks are 0 where the file system keeps none.
int look_at(const char* path, struct stat* info, std::uint64_t* marks) {
  struct statx found {};
  if (statx(AT_FDCWD, path, 0, STATX_TYPE | STATX_MODE | STATX_UID, &found) != 0) return -1;
  *info = {};
  info->st_mode = found.stx_mode;
  info->st_uid = found.stx_uid;
  *marks = found.stx_attributes & found.stx_attributes_mask & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND);
  return 0;
}

// Why no file can be made or renamed in path's folder, or empty. A file replaced by a rename
// (replaced) also needs the folder open for reading: the rename is made durable through it.
std::string folder_problem(const std::string& path, bool replaced) {
  const std::string folder = folder_of(path);
  struct stat info {};
  std::uint64_t marks = 0;
  if (look_at(folder.c_str(), &info, &marks) != 0) {
    if (errno == ENOENT) return "its folder " + folder + " does not exist";
    return "its folder " + folder + " can not be looked at (" + reason_of(errno) + ")";
  }
  if (!S_ISDIR(info.st_mode)) return "its folder " + folder + " is not a directory";
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return "its folder " + folder + " is not writable (" + reason_of(errno) + ")";
  }
  if (replaced && faccessat(AT_FDCWD, folder.c_str(), R_OK, AT_EACCESS) != 0) {
    return "its folder " + folder + " can not be read (" + reason_of(errno) + ")";
  }
  if (replaced && (marks & STATX_ATTR_APPEND)) {
    return "its folder " + folder + " is append-only (chattr +a), where no file can be replaced";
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

// The name under which a file is checked: as it is where it is there; through a symbolic link that
// leads to no file yet, the file the write makes, in its own folder.
std::string link_target(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 ? std::string(path) : Real_file(path);
}

// Every AVS file of the run: a target it can write, and none of the run's other files.
// A resumed run that fails puts each file it writes back as it was: one larger than the file-size
// limit (ulimit -f) could not be written back whole, so such a run is refused before it writes.
void check_put_back_size(const char* role, const char* path) {
  if (!RESUMED || last_ts == MSTEP) return;
  struct rlimit limit {};
  struct stat info {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || stat(path, &info) != 0 ||
      static_cast<rlim_t>(info.st_size) <= limit.rlim_cur) {
    return;
  }
  char why[200];
  std::snprintf(why, sizeof why,
                "it holds %lld bytes, more than the file-size limit (ulimit -f) of %llu bytes: a failed run could "
                "not put it back as it was",
                static_cast<long long>(info.st_size), static_cast<unsigned long long>(limit.rlim_cur));
  refuse(role, path, why);
}

void check_avs_targets() {
  AVS_parameters avs{};
  Set_avs_parameters(avs);
  const bool particles = Particle_Number > 0;
  std::set<std::pair<dev_t, ino_t>> avs_files;
  const auto check_role = [&](const char* path, const Identity& id) {
    Role role{std::string(path) + " (AVS file)", id, true};
    check_against_run(role);
    // Two AVS files of the run that are one file (hard links): the later would replace the earlier.
    if (id.exists && !avs_files.emplace(id.device, id.inode).second) {
      same_file(role.label, "another AVS file of the run", "give each its own file");
    }
    avs_roles.push_back(std::move(role));
  };
  for (const char* path : {avs.fld_path, avs.cod_path, avs.particle_fld_path}) {
    if (path == avs.particle_fld_path && !particles) continue;
    Check_target("AVS file", link_target(path), kWrittenInPlace);
    check_put_back_size("AVS file", path);
    check_role(path, identity_of(path));
  }
  // The per-snapshot files share one folder: it is checked and resolved once, and then each file
  // only where something is already there (a file not yet made needs nothing but its folder).
  char path[128];
  bool folder_checked = false;
  std::string real_folder;
  const auto check_step_file = [&](const char* prefix, int ts, const char* ext) {
    avs_io::step_file(path, Out_dir, prefix, ts, ext);
    if (!folder_checked) {
      Check_target_folder("AVS file", path, kWrittenInPlace);
      std::error_code error;
      real_folder = fs::canonical(folder_of(path), error).string();
      folder_checked = true;
    }
    struct stat info {};
    if (lstat(path, &info) == 0 || errno != ENOENT) {
      Check_target("AVS file", link_target(path), kWrittenInPlace);
      check_put_back_size("AVS file", path);
    }
    check_role(path, identity_in(real_folder, path));
  };
  for_each_snapshot([&](int ts) {
    check_step_file(avs.data_prefix, ts, ".dat");
    if (!particles) return;
    for (const char* ext : {".cod", ".dat"}) check_step_file(avs.particle_data_prefix, ts, ext);
  });
}

[[noreturn]] void refuse_name(char letter, const char* file, const std::string& why) {
  std::string shown = file;
  for (const auto& [character, escaped] : {std::pair{'\n', "\\n"}, std::pair{'\t', "\\t"}}) {
    for (std::size_t at; (at = shown.find(character)) != std::string::npos;) shown.replace(at, 1, escaped);
  }
  std::fprintf(stderr, "-%c%s: %s; choose another name\n", letter, shown.c_str(), why.c_str());
  std::fflush(stderr);
  std::exit(1);
}

// The data-file library takes a backslash or a newline in a file's name for the end of its
// folder: the include of a file so named would not read back. It takes a blank or a tab in the last
// part of a name for that end too: the input, output and restart files, which it reads back, and
// the files they lead to, may hold none there. The definition file is included by a quoted name,
// which can not hold a double quote.
void check_name(char letter, const char* file) {
  for (const auto& [character, said] : {std::pair{'\\', "a backslash"}, std::pair{'\n', "a newline"}}) {
    if (std::strchr(file, character) != nullptr) refuse_name(letter, file, std::string("a data file name can not hold ") + said);
  }
  if (letter == 'D') {
    std::error_code error;
    const std::string real = fs::weakly_canonical(fs::absolute(file, error), error).string();
    if (std::strchr(file, '"') != nullptr || real.find('"') != std::string::npos) {
      refuse_name(letter, file, "a definition file name can not hold a double quote (the data files include it by a "
                                "quoted name)");
    }
    return;
  }
  for (const std::string& name : {std::string(file), Real_file(file)}) {
    if (fs::path(name).filename().string().find_first_of(" \t") == std::string::npos) continue;
    const std::string shown = name == file ? name : std::string(file) + " (a link to " + name + ")";
    refuse_name(letter, shown.c_str(), "a data file name can not hold a blank or a tab after its last '/' (the data "
                                       "files take it for the end of a folder name)");
  }
}

}  // namespace

void Check_file_roles(const char* in, const char* out, const char* def, const char* res, bool resumed) {
  struct Named {
    char letter;
    const char* name;
    const char* file;
    Identity id;
  };
  Named roles[4] = {{'I', "input", in, {}}, {'O', "output", out, {}}, {'D', "definition", def, {}},
                    {'R', "restart", res, {}}};
  const auto label = [](const Named& r) { return std::string("-") + r.letter + r.file + " (" + r.name + ")"; };
  // A fresh run is checked twice: before its input is read, when it may yet resume in place, and
  // once it is known not to. Every check but that of the input and restart pair passed the first
  // time for the same files, so the second makes only that one.
  static std::vector<std::string> passed_resumable;
  static Identity passed_in, passed_res;
  const std::vector<std::string> names = {in, out, def, res};
  if (!resumed && names == passed_resumable) {
    passed_resumable.clear();
    if (passed_in == passed_res) {
      same_file(label(roles[0]), label(roles[3]), "only a restart file is resumed in place; give the restart its own file");
    }
    return;
  }
  passed_resumable.clear();
  run_targets = {out, res};
  for (const Named& r : roles) check_name(r.letter, r.file);
  for (Named& r : roles) r.id = identity_of(r.file);
  for (int a = 0; a < 4; ++a) {
    for (int b = a + 1; b < 4; ++b) {
      const Named& first = roles[a];
      const Named& second = roles[b];
      if (!(first.id == second.id)) continue;
      const bool in_place = first.letter == 'I' && second.letter == 'R';
      if (in_place && resumed) continue;
      same_file(label(first), label(second),
                in_place ? "only a restart file is resumed in place; give the restart its own file"
                         : "give each its own file");
    }
  }
  run_roles.clear();
  avs_roles.clear();
  for (const Named& r : roles) run_roles.push_back({label(r), r.id, r.letter == 'O' || r.letter == 'R'});
  // The lock files of the output and restart are made at the start and removed at the end.
  for (const Named& r : {roles[1], roles[3]}) {
    Role lock{"the lock file of " + label(r).substr(0, label(r).find(' ')), identity_of(Run_lock_file(r.file).c_str()),
              true};
    check_against_run(lock);
    run_roles.push_back(std::move(lock));
  }
  // The input is read through the files it includes, which may be other files than -D.
  add_included_roles(in, "the input");
  scratch_bases = {{label(roles[1]).substr(0, label(roles[1]).find(' ')), out},
                   {label(roles[3]).substr(0, label(roles[3]).find(' ')), res}};
  check_scratch_names();
  if (resumed) {
    passed_resumable = names;
    passed_in = roles[0].id;
    passed_res = roles[3].id;
  }
}

namespace {

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why a file that replaces the one at path (kReplaced) would be one the run can not use, or empty.
// The run writes it as a scratch file (and folder) beside it, under the user's umask, and the new
// file takes the permission bits of the file it replaces, or those the umask leaves a new file; the
// run reads it back, and an output it appends to. The superuser may use any of them.
std::string umask_problem() {
  if (geteuid() == 0) return {};
  const mode_t mask = umask(0);
  umask(mask);
  if (!(mask & S_IRWXU)) return {};
  return "the umask " + octal(mask) + " denies the run its own files and folders beside it (a umask such as 0022 "
         "leaves their owner all access)";
}

std::string replaced_problem(const struct stat* existing, const std::string& folder, unsigned how) {
  if (geteuid() == 0) return {};
  if (std::string why = umask_problem(); !why.empty()) return why;
  if (existing == nullptr) return {};
  const mode_t needed = (how & kWrittenInPlace) ? S_IRUSR | S_IWUSR : S_IRUSR;
  if ((existing->st_mode & needed) != needed) {
    return std::string("the file that replaces it keeps its mode ") + octal(existing->st_mode) +
           ", under which the run could not " +
           ((how & kWrittenInPlace) ? "read and write it" : "read it back");
  }
  // A folder with the sticky bit lets only a file's owner (or the folder's) rename over it.
  struct stat place {};
  if (existing->st_uid != geteuid() && stat(folder.c_str(), &place) == 0 && (place.st_mode & S_ISVTX) &&
      place.st_uid != geteuid()) {
    return "it is another user's, in a folder with the sticky bit (" + folder + "), where only its owner may replace it";
  }
  return {};
}

}  // namespace

std::string Target_problem(const std::string& path, unsigned how) {
  struct stat info {};
  std::uint64_t marks = 0;
  if (look_at(path.c_str(), &info, &marks) == 0) {
    if (S_ISDIR(info.st_mode)) return "it is a directory";
    // A rename would put the new file in place of a device or pipe, and writing to a pipe waits
    // for a reader.
    if (!S_ISREG(info.st_mode)) return "it is not a regular file";
    // Marks that bind the superuser too.
    const char* can_not = (how & kReplaced) ? "can not be replaced" : "can not be written";
    if (marks & STATX_ATTR_IMMUTABLE) return std::string("it is immutable (chattr +i), and ") + can_not;
    if (marks & STATX_ATTR_APPEND) return std::string("it is append-only (chattr +a), and ") + can_not;
    if ((how & kWrittenInPlace) && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      return "it is not writable (" + reason_of(errno) + ")";
    }
    // A file written where it is needs nothing of its folder.
    if (!(how & kReplaced)) return {};
    const std::string folder = folder_problem(path, true);
    return folder.empty() ? replaced_problem(&info, folder_of(path), how) : folder;
  } else if (errno != ENOENT) {
    const int error = errno;
    const std::string folder = folder_problem(path, how & kReplaced);
    return folder.empty() ? "it can not be looked at (" + reason_of(error) + ")" : folder;
  }
  const std::string folder = folder_problem(path, how & kReplaced);
  return folder.empty() && (how & kReplaced) ? replaced_problem(nullptr, folder_of(path), how) : folder;
}

void Check_target(const char* role, const std::string& path, unsigned how) {
  const std::string why = Target_problem(path, how);
  if (!why.empty()) refuse(role, path, why);
}

void Check_target_kind(const char* role, const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0 || S_ISREG(info.st_mode)) return;
  refuse(role, path, S_ISDIR(info.st_mode) ? "it is a directory" : "it is not a regular file");
}

void Check_target_folder(const char* role, const std::string& path, unsigned how) {
  const std::string why = folder_problem(path, how & kReplaced);
  if (!why.empty()) refuse(role, path, why);
}

namespace {

// The fewest bytes a data file named path takes for `values` numbers: a binary one 8 bytes each, a
// text one at least a digit, its point, a digit and a separator ("0.0,").
double least_bytes(const char* path, double values) {
  const std::string name = path;
  const bool binary = name.size() >= 4 && name.compare(name.size() - 4, 4, ".zlb") == 0;
  return values * (binary ? 8.0 : 4.0);
}

// A file-size limit (ulimit -f) below what a file of the run takes would stop its save after every
// step is computed: the restart file's saved fields and particles, the output's records of this run.
void check_size_limit(const char* out, const char* res) {
  // A resume with nothing left to run writes no file.
  if (RESUMED && last_ts == MSTEP) return;
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  const double points = static_cast<double>(NX) * NY * NZ_;
  const double restart = points * (2.0 + N_spec) + 57.0 * Particle_Number;
  const double records = GTS > 0 ? std::floor(static_cast<double>(MSTEP) / GTS) - std::floor(static_cast<double>(last_ts) / GTS) +
                                       (RESUMED ? 0.0 : 1.0)
                                 : 0.0;
  const double output = std::max(records, 0.0) * (1.0 + 6.0 * Particle_Number);
  const double allowed = static_cast<double>(limit.rlim_cur);
  for (const auto& [role, path, values] : {std::tuple{"restart file", res, restart}, std::tuple{"output file", out, output}}) {
    const double needed = least_bytes(path, values);
    if (needed <= allowed) continue;
    char why[200];
    std::snprintf(why, sizeof why, "it takes at least %.0f bytes, more than the file-size limit (ulimit -f) of %.0f bytes",
                  needed, allowed);
    refuse(role, path, why);
  }
  check_put_back_size("output file", out);
}

}  // namespace

void Check_run_targets(const char* out, const char* res) {
  // A resumed run goes on writing the output file, which reads its definition through its include.
  if (RESUMED) add_included_roles(out, "the output");
  if (SW_ZEL == 1) {
    Check_target("output file", out, kReplaced | kWrittenInPlace);
    Check_target("restart file", res, kReplaced);
    check_size_limit(out, res);
  } else {
    // Unwritten, each is still opened as a data file that keeps its scratch entries beside it.
    for (const auto& [role, path] : {std::pair{"output file", out}, std::pair{"restart file", res}}) {
      struct stat info {};
      if (stat(path, &info) == 0 && S_ISDIR(info.st_mode)) refuse(role, path, "it is a directory");
      if (const std::string why = umask_problem(); !why.empty()) refuse(role, path, why);
    }
  }
  if (SW_AVS == 1) check_avs_targets();
  check_scratch_names();
}

void Check_included_files(const char* file) {
  for (const std::string& name : included_files(file)) file_check(name.c_str());
}

bool Includes_a_file(const char* file) { return !included_files(file).empty(); }

std::vector<std::string> Included_files(const char* file) { return included_files(file); }

namespace {

// The innermost cause nested in a failure, past the library's own exceptions on the way in: the
// handle's (no std::exception) and the cache manager's, which name the operation that failed, not why.
std::string cause_within(const std::nested_exception* nested) {
  if (nested == nullptr || nested->nested_ptr() == nullptr) return "";
  try {
    nested->rethrow_nested();
  } catch (const std::bad_alloc&) {
    return std::strerror(ENOMEM);
  } catch (const CoreLibraryException& inner) {
    return cause_within(dynamic_cast<const std::nested_exception*>(&inner));
  } catch (const std::exception& inner) {
    const std::string deeper = cause_within(dynamic_cast<const std::nested_exception*>(&inner));
    return deeper.empty() ? inner.what() : deeper;
  } catch (const std::nested_exception& inner) {
    return cause_within(&inner);
  } catch (...) {
  }
  return "";
}

}  // namespace

std::string Nested_cause(const std::exception& failure) {
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return std::strerror(ENOMEM);
  return cause_within(dynamic_cast<const std::nested_exception*>(&failure));
}

void Read_data_file(const std::string& file, const std::function<void()>& read) {
  // The reader's warnings are told once the file is read; a file refused is told in its one line.
  const bool held = std::exchange(binaryio::BinaryReadWarnings::held, true);
  std::string told = std::exchange(binaryio::BinaryReadWarnings::text, std::string());
  const auto restore = [&](bool read_well) {
    if (read_well) told += binaryio::BinaryReadWarnings::text;
    binaryio::BinaryReadWarnings::held = held;
    binaryio::BinaryReadWarnings::text.clear();
    if (held) {
      binaryio::BinaryReadWarnings::text = std::move(told);
    } else if (!told.empty()) {
      std::fputs(told.c_str(), stderr);
    }
  };
  try {
    read();
    restore(true);
  } catch (const std::exception& e) {
    restore(false);
    static const std::string kUnread = "data file could not be read: ";
    const std::string cause = Nested_cause(e);
    if (!cause.empty()) throw ZELManager::ZELManagerException(kUnread + file + ": " + cause);
    // The library names the file by its full path: it is named as given; a text about another file
    // (an include it could not read) follows the file's name.
    const std::string text = Failure_text(e.what());
    std::error_code error;
    for (const std::string& named : {fs::absolute(file, error).lexically_normal().string(), file}) {
      const std::string lead = kUnread + named + ": ";
      if (text.rfind(lead, 0) == 0) throw ZELManager::ZELManagerException(kUnread + file + ": " + text.substr(lead.size()));
    }
    if (text.rfind(kUnread, 0) == 0 && text.compare(kUnread.size(), 1, "/") != 0) {
      throw ZELManager::ZELManagerException(kUnread + file + ": " + text.substr(kUnread.size()));
    }
    throw;
  }
}

ZELManager* Open_data_file(const std::string& file, const std::function<ZELManager*()>& open) {
  ZELManager* opened = nullptr;
  Read_data_file(file, [&] { opened = open(); });
  return opened;
}

namespace {

// The number of the line of file that begins its values (a data section, a record or a binary
// part), and the line; 0 when none does. The scan reads lines up to it: a data file's values begin
// near its top, a definition file has none.
int values_line(const char* file, std::string& line) {
  std::ifstream in(file, std::ios::binary);
  for (int number = 1; std::getline(in, line); ++number) {
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    line.erase(0, std::min(line.find_first_not_of(" \t"), line.size()));
    if (begins_values(line)) return number;
  }
  return 0;
}

// The number of the line of file that begins its first record when file is a run's output, and the
// line; 0 when it is not. An output's parameters hold no resume block, as an input's and a restart's
// do, and its records follow them, as text or as the binary part after its parameters: the scan ends
// at the first record, the binary part or a resume item among the values, so that it reads the
// parameters of an output and the first lines of a restart. The binary marker is given without the
// bytes that follow it on its line.
int record_line(const char* file, std::string& line) {
  std::ifstream in(file, std::ios::binary);
  bool values = false;
  for (int number = 1; std::getline(in, line); ++number) {
    line.erase(0, std::min(line.find_first_not_of(" \t"), line.size()));
    const std::string_view begun = values_begun(line);
    if (begun == "record") return number;
    if (begun == "binary") {
      if (!values) return 0;
      line.erase(line.find('}') + 1);
      return number;
    }
    if (begun == "data") values = true;
    const std::string_view resume = "resume";
    if (values && line.compare(0, resume.size(), resume) == 0 &&
        (line.size() == resume.size() || std::strchr(".:{[ \t\r", line[resume.size()]) != nullptr)) {
      return 0;
    }
  }
  return 0;
}

void drop_line_end(std::string& line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
}

// Refuses file, when it holds values, as a data file named by `what`; with `output_named` (the file in
// its role), a run's output is named as one.
void refuse_data_file(const std::string& file, const std::string& what, const std::string* output_named = nullptr) {
  std::string begun;
  const int line = values_line(file.c_str(), begun);
  if (line == 0) return;
  std::string record;
  const int record_at = output_named != nullptr ? record_line(file.c_str(), record) : 0;
  drop_line_end(begun);
  drop_line_end(record);
  if (record_at > 0) {
    std::fprintf(stderr, "%sit is the output of a run, not a definition file: its records begin on line %d (%s)\n",
                 output_named->c_str(), record_at, record.c_str());
  } else {
    std::fprintf(stderr, "%s, not a definition file: its values begin on line %d (%s)\n", what.c_str(), line,
                 begun.c_str());
  }
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace

void Check_input_includes(const char* in) {
  for (const std::string& name : included_files(in)) {
    refuse_data_file(name, std::string("-I") + in + " (input): it includes " + name + ", a data file");
  }
}

void Check_definition(const char* def, const char* in) {
  // A data file given as the definition (an earlier run's output or restart file, an input), or
  // included by it, would be included by the new output and restart files, values and all: they
  // would carry another run's values, or not read back. The input's includes are its definitions:
  // one that holds values would bring another run's into this one.
  const std::string given = std::string("-D") + def + " (definition): ";
  refuse_data_file(def, given + "it is a data file", &given);
  for (const std::string& name : included_files(def)) refuse_data_file(name, given + "it includes " + name + ", a data file");
  Check_input_includes(in);
  // Read on its own, a definition file that is no data file (empty, or other text) is named;
  // read through the output's include, the output file would be blamed. The input, already read,
  // has read it well where it includes it.
  const Identity id = identity_of(def);
  for (const std::string& name : included_files(in)) {
    if (id.exists && identity_of(name.c_str()) == id) return;
  }
  try {
    const ZELManager probe(std::string(def), 0);
  } catch (const std::exception& e) {
    const std::string cause = Nested_cause(e);
    std::string why = cause.empty() ? Failure_text(e.what()) : cause;
    // The line names the file already.
    std::error_code error;
    for (const std::string& named : {fs::absolute(def, error).lexically_normal().string(), std::string(def)}) {
      const std::string lead = "data file could not be read: " + named + ": ";
      if (why.rfind(lead, 0) == 0) why.erase(0, lead.size());
    }
    const std::string none = "It is not a ZEL data file";
    if (why.find(none) != std::string::npos) why = none + ".";
    std::fprintf(stderr, "-D%s (definition): %s\n", def, Named_as_given(why).c_str());
    std::fflush(stderr);
    std::exit(1);
  }
}

void Check_definition_seen_from(const char* def, const char* out, const char* res, bool resumed) {
  // The scan that Check_definition made tells most definition files apart, which include nothing.
  if (included_files(def).empty()) return;
  const std::string own = fs::path(Real_file(def)).parent_path().string();
  std::vector<std::string> names, alone;
  add_included_files(def, alone, &own, &names);
  if (alone.empty()) return;
  for (const auto& [role, file] : {std::pair{"output file", out}, std::pair{"restart file", res}}) {
    // A resumed output keeps the include it has.
    if (resumed && file == out) continue;
    const std::string folder = fs::path(Real_file(file)).parent_path().string();
    std::vector<std::string> there;
    add_included_files(def, there, &folder);
    for (std::size_t n = 0; n < alone.size(); ++n) {
      if (n < there.size() && identity_of(alone[n].c_str()) == identity_of(there[n].c_str())) continue;
      const bool found = n < there.size() && access(there[n].c_str(), F_OK) == 0;
      const std::string where = n < there.size() ? there[n] : names[n];
      std::fprintf(stderr,
                   "-D%s (definition): its include of \"%s\" reads %s, but through the include of -D in the %s %s it "
                   "would read %s (an included file's includes are looked up beside the data file being read)\n",
                   def, names[n].c_str(), alone[n].c_str(), role, file,
                   found ? where.c_str() : (where + ", where there is none").c_str());
      std::fflush(stderr);
      std::exit(1);
    }
  }
}

bool Defines_only_by(const char* in, const char* def) {
  // A small text file (an input, not a restart file) is read whole; anything else is read again.
  constexpr std::uintmax_t kLargest = 1 << 16;
  std::error_code error;
  const std::uintmax_t size = fs::file_size(in, error);
  if (error || size > kLargest) return false;
  std::ifstream file(in, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!file.read(text.data(), static_cast<std::streamsize>(text.size())) || file.peek() != EOF) return false;
  // A binary form holds NUL bytes. Any word that may open definitions, wherever it stands, and any
  // second include make the definitions other than def's (or possibly so).
  if (text.find('\0') != std::string::npos) return false;
  for (const char* word : {"\\def", "\\begin{def", "\\begin{global_def", "\\begin{unit", "\\link"}) {
    if (text.find(word) != std::string::npos) return false;
  }
  const std::size_t include = text.find("\\include");
  if (include == std::string::npos || text.find("\\include", include + 1) != std::string::npos) return false;
  const std::vector<std::string> included = included_files(in);
  const Identity id = identity_of(def);
  return !included.empty() && id.exists && identity_of(included.front().c_str()) == id;
}

std::string Real_file(const char* path) {
  fs::path file = path;
  // A name that ends in a slash names a folder, as it is given: no file of that name can be made.
  if (file.filename().empty()) return file.string();
  std::error_code error;
  for (int links = 0; links < 40 && fs::is_symlink(fs::symlink_status(file, error)); ++links) {
    const fs::path target = fs::read_symlink(file, error);
    if (error) break;
    file = target.is_absolute() ? target : (file.parent_path() / target).lexically_normal();
  }
  // The data-file library takes "a/.." lexically; the system goes where the link a leads. The
  // folder is named as the system finds it: relative to the working directory where it lies below.
  const fs::path folder = canonical_folder(fs::absolute(file, error).parent_path(), error);
  if (error) return file.string();
  const fs::path real = folder / file.filename();
  const fs::path here = fs::current_path(error);
  const fs::path below = error ? fs::path() : real.lexically_relative(here);
  if (below.empty() || *below.begin() == "..") return real.string();
  return below.string();
}

void Remove_scratch_leftovers(const char* role, const char* file) {
  const fs::path base = fs::absolute(file).lexically_normal();
  const std::string stem = base.filename().string();
  std::vector<std::pair<std::string, bool>> found;  // {path, folder}
  std::string shown_folder = fs::path(file).parent_path().string();
  if (shown_folder.empty()) shown_folder = ".";
  for (const fs::path& entry : entries_of(base.parent_path(), role, file, "its folder " + shown_folder)) {
    const std::string name = entry.filename().string();
    if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
    if (!scratch_form(name.substr(stem.size()))) continue;
    struct stat info {};
    if (lstat(entry.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)) {
      found.emplace_back(entry.string(), S_ISDIR(info.st_mode));
    }
  }
  // The files before the folders: a scratch file's own work folder is named after it.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  for (const auto& [path, folder] : found) {
    // Taken over only when no live process holds it, and it is this user's; a folder taken over
    // has lost its files.
    if (fzel_scratch_claim(path, folder) != 1) continue;
    if (!folder) {
      fzel_scratch_remove(path);
    } else if (rmdir(path.c_str()) == 0) {
      fzel_scratch_forget(path);
    }
    // One that can not be removed now stays registered: the exit tries again, and names it when
    // that fails too.
  }
}
