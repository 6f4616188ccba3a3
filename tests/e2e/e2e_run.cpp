// End-to-end runs of the engine binary on the shipped sample inputs, in a scratch directory.
//   e2e_run compare <engine> <examples> <sample> <reference dir> [update]
//     runs the sample and compares its standard error and output file with the references:
//     numbers to a relative tolerance, other words exactly, lines that vary between runs dropped.
//   e2e_run resume <engine> <examples> <sample> [path=value ...]
//     runs the sample (with the items changed) straight through, and again stopped half way and
//     resumed from its restart file; the two must print the same summary lines and write the same
//     output records, character for character, and the resumed run must find every saved item.
//   e2e_run signs <engine> <examples>
//     runs a pure fluid in steady shear and one sphere under Lees-Edwards shear and checks the
//     signs and sizes of the rate, stress and viscosity in their last summary lines.
//   e2e_run resume_old <engine> <examples> <reference dir>
//     resumes a restart file that an earlier version of the engine wrote.
//   e2e_run bad_numbers <engine> <examples>
//     runs samples with one bad number each (a table below), each under a time limit: every run
//     must end with status 1 and its one "invalid NAME: VALUE (why)" line.
//   e2e_run restart_edits <engine> <examples>
//     resumes samples' restart files edited as allowed (a table below): each resumed run uses the
//     edited values and keeps every parameter in its restart file, and undone edits that leave the
//     run's course alone end as one straight run.
//   e2e_run avs <engine> <examples> <sample> BINARY|ASCII
//     runs the sample with AVS output into a scratch directory and checks the files that appear,
//     their headers and sizes, and the particle positions against the run's output records.
//   e2e_run durable <engine> <examples> <sample>
//     resumes the sample's run in place (its restart file as input and restart file) under file-size
//     limits that stop the restart save and the output save: status 1, the file and the reason
//     named, both files as they were, no temporary entries left; then kills such a run part-way
//     and resumes it again from its restart file.
//   e2e_run leftovers <engine> <examples> <sample>
//     resumes the sample's run in place among more scratch entries of killed runs than there are
//     scratch names (all removed when it ends), and past its last step (refused, the files kept).
//   e2e_run files <engine> <examples>
//     runs command lines that name the run's files wrongly (a file in two roles, under another
//     name or a link; a target that can't be written; an input that can't be read; a name apart
//     from its letter) from a table: each must end with status 1 and its line, with every file of
//     the folder as it was; the in-place resume still runs.
//   e2e_run definition_types <engine> <examples>
//     runs with a definition file edited to give one of the engine's items another type or shape,
//     as -D or included by the input, a restart or a resumed output: status 1, one line, no file
//     changed.
//   e2e_run long_saved_row <engine> <examples>
//     resumes restart files with one saved grid row lengthened by a million values under an
//     address-space limit: refused naming the row, nothing written, little memory taken.
//   e2e_run links <engine> <examples>
//     writes and resumes the shear sample's files through a folder link, "link/.." and a link to
//     the restart file.
//   e2e_run avs_write_fails <engine> <examples>
//     the shear sample with AVS output under a file-size limit that stops a data file: status 1,
//     one line, no cut AVS file.
//   e2e_run avs_refused <engine> <examples>
//     runs refused after their input checks (a saved or a user-given particle outside the box)
//     leave the AVS files of the run before them as they were.
//   e2e_run size_limit|snapshot_kill|resume_kills|diverged <engine> <examples>
//     the shear sample under file-size limits with SIGXFSZ at its default; killed right after a
//     snapshot's step; resumed, killed and resumed again until it ends; resumed from restart files
//     edited so that a particle runs away.
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"
#include "zel/api/zel_location.h"
#include "zel/api/zel_manager.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string slurp_binary(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Starts the engine in dir with the four files; standard error goes to err_file. A file-size limit
// above 0 is set for the engine, which then gets an error instead of a signal at the limit; an
// address-space limit above 0 is set as `ulimit -v` does.
// Under a file-size limit, standard error goes through a pipe to a logger process without one (the
// limit would cut the messages short); wait_engine waits for it too.
std::map<pid_t, pid_t> loggers;

pid_t start_logger(const fs::path& file, int& write_end) {
  int ends[2];
  if (pipe(ends) != 0) std::exit(2);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[1]);
    std::FILE* out = std::fopen(file.c_str(), "w");
    char buffer[4096];
    ssize_t n;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0) {
      if (out != nullptr) std::fwrite(buffer, 1, static_cast<std::size_t>(n), out);
    }
    _exit(out != nullptr && std::fclose(out) == 0 ? 0 : 1);
  }
  close(ends[0]);
  write_end = ends[1];
  return pid;
}

pid_t start_engine(const std::string& engine_path, const fs::path& dir, const std::string& input,
                   const std::string& err_file, rlim_t size_limit = 0, rlim_t address_limit = 0) {
  const std::string engine = fs::absolute(engine_path).string();
  int err_pipe = -1;
  const pid_t logger = size_limit > 0 ? start_logger(dir / err_file, err_pipe) : 0;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (size_limit > 0) {
      const rlimit limit{size_limit, size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) _exit(127);
    }
    const rlimit address{address_limit, address_limit};
    if (address_limit > 0 && setrlimit(RLIMIT_AS, &address) != 0) _exit(127);
    std::FILE* err = err_pipe >= 0 ? fdopen(err_pipe, "w") : std::fopen(err_file.c_str(), "w");
    std::FILE* out = std::fopen("stdout.txt", "w");
    if (!err || !out) _exit(127);
    dup2(fileno(err), 2);
    dup2(fileno(out), 1);
    const std::string in = "-I" + input;
    execl(engine.c_str(), engine.c_str(), in.c_str(), "-Oout.zel", "-Ddefinition.zel", "-Rres.zel",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  if (logger > 0) {
    close(err_pipe);
    loggers[pid] = logger;
  }
  return pid;
}

// The peak resident memory of the last engine waited for, in kilobytes.
long last_peak_kb = 0;

// Waits for the engine and returns its status, or -1 when it is stopped after limit seconds (0: no
// limit).
int wait_engine(pid_t pid, int limit = 0) {
  int status = 0;
  rusage usage{};
  if (limit > 0) {
    for (int waited = 0; wait4(pid, &status, WNOHANG, &usage) == 0; waited += 10) {
      if (waited >= limit * 1000) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
        last_peak_kb = usage.ru_maxrss;
        return -1;
      }
      usleep(10000);
    }
  } else {
    wait4(pid, &status, 0, &usage);
  }
  last_peak_kb = usage.ru_maxrss;
  if (const auto logger = loggers.find(pid); logger != loggers.end()) {
    waitpid(logger->second, nullptr, 0);
    loggers.erase(logger);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the engine as start_engine does and returns its status.
int run_engine(const std::string& engine_path, const fs::path& dir, const std::string& input,
               const std::string& err_file, rlim_t size_limit = 0) {
  return wait_engine(start_engine(engine_path, dir, input, err_file, size_limit));
}

// Runs the engine as start_engine does, stopping it after limit seconds; returns its status or -1.
int run_engine_within(const std::string& engine_path, const fs::path& dir, const std::string& input,
                      const std::string& err_file, int limit) {
  return wait_engine(start_engine(engine_path, dir, input, err_file), limit);
}

bool number(const std::string& word, double& value) {
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  return !word.empty() && *end == '\0';
}

// Words of a line, with commas, braces, brackets and the colon after an item's name as separators
// (so a value is compared as a number whatever text the writer chose for it).
std::vector<std::string> words_of(std::string line) {
  for (char& c : line) {
    if (c == ',' || c == '{' || c == '}' || c == '[' || c == ']' || c == '=' || c == '(' || c == ')' || c == ':')
      c = ' ';
  }
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// Lines that differ between runs and machines.
bool varies(const std::string& line) {
  std::error_code error;
  const std::string scratch_base = fs::temp_directory_path(error).string();
  return line.find("/tmp") != std::string::npos || (!error && line.find(scratch_base) != std::string::npos);
}

bool same_text(const std::string& what, const std::string& got, const std::string& want) {
  std::vector<std::string> a, b;
  for (const std::string& l : lines_of(got))
    if (!varies(l)) a.push_back(l);
  for (const std::string& l : lines_of(want))
    if (!varies(l)) b.push_back(l);
  if (a.size() != b.size()) {
    std::cerr << what << ": " << a.size() << " lines, reference has " << b.size() << "\n";
    return false;
  }
  for (std::size_t n = 0; n < a.size(); ++n) {
    const std::vector<std::string> wa = words_of(a[n]), wb = words_of(b[n]);
    bool ok = wa.size() == wb.size();
    for (std::size_t k = 0; ok && k < wa.size(); ++k) {
      double x = 0, y = 0;
      if (number(wa[k], x) && number(wb[k], y)) {
        ok = std::fabs(x - y) <= 1e-6 * std::max(std::fabs(x), std::fabs(y)) + 1e-10;
      } else {
        ok = wa[k] == wb[k];
      }
    }
    if (!ok) {
      std::cerr << what << " line " << n + 1 << ":\n  got:  " << a[n] << "\n  want: " << b[n] << "\n";
      return false;
    }
  }
  return true;
}

fs::path scratch(const fs::path& examples, const std::string& sample) {
  const fs::path dir = testscratch::Make_folder("e2e_");
  fs::copy_file(examples / "definition.zel", dir / "definition.zel");
  fs::copy_file(examples / sample, dir / sample);
  return dir;
}

int compare(const std::string& engine, const fs::path& examples, const std::string& sample, const fs::path& refs,
            bool update) {
  const fs::path dir = scratch(examples, sample);
  const int status = run_engine(engine, dir, sample, "stderr.txt");
  if (status != 0) {
    std::cerr << "engine ended with status " << status << "\n" << slurp(dir / "stderr.txt");
    return 1;
  }
  const std::string stem = fs::path(sample).stem().string();
  const std::string err = slurp(dir / "stderr.txt"), out = slurp(dir / "out.zel");
  bool ok = true;
  if (update) {
    std::ofstream(refs / (stem + ".err")) << err;
    std::ofstream(refs / (stem + ".out.zel")) << out;
  } else {
    ok = same_text("standard error", err, slurp(refs / (stem + ".err"))) &&
         same_text("output file", out, slurp(refs / (stem + ".out.zel")));
  }
  testscratch::Remove_folder(dir);
  return ok ? 0 : 1;
}

// The per-step lines of a shear run's standard error: those made of numbers only.
std::vector<std::string> step_lines(const std::string& text) {
  std::vector<std::string> rows;
  for (const std::string& l : lines_of(text)) {
    double v = 0;
    const std::vector<std::string> w = words_of(l);
    if (!w.empty() && number(w[0], v) && l[0] != '#') rows.push_back(l);
  }
  return rows;
}

// Sets path=value items of a data file: a quoted value is a text, one with a '.' or an exponent (or
// nan, inf) a double, any other an int.
void set_items(const fs::path& file, const std::vector<std::string>& items) {
  if (items.empty()) return;
  ZELManager data(file.string(), 0);
  for (const std::string& item : items) {
    const std::size_t eq = item.find('=');
    const std::string path = item.substr(0, eq), value = item.substr(eq + 1);
    if (!value.empty() && value[0] == '"') {
      data.put(path, value.substr(1, value.size() - 2), INDEX());
    } else if (value.find_first_of(".eEn") != std::string::npos) {  // n: nan, inf
      data.put(path, std::strtod(value.c_str(), nullptr), INDEX());
    } else {
      data.put(path, std::atoi(value.c_str()), INDEX());
    }
  }
  data.write();
}

// Sets path=value items of a sample in its text: the line "path:..." becomes "path:value" (value in
// the text form), or the line is added at the end of the data; an item "path" alone removes the line.
// Returns the line number of the last.
std::size_t set_text(const fs::path& file, const std::vector<std::string>& items) {
  std::vector<std::string> lines = lines_of(slurp(file));
  std::size_t last = 0;
  for (const std::string& item : items) {
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) {
      std::erase_if(lines, [&](const std::string& l) { return l.rfind(item + ":", 0) == 0; });
      continue;
    }
    const std::string key = item.substr(0, eq) + ":";
    const std::string line = key + item.substr(eq + 1);
    auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(key, 0) == 0; });
    if (at == lines.end()) at = lines.insert(std::find(lines.begin(), lines.end(), "\\end{data}"), "");
    *at = line;
    last = static_cast<std::size_t>(at - lines.begin()) + 1;
  }
  std::ofstream out(file);
  for (const std::string& l : lines) out << l << "\n";
  return last;
}

// Every line of a text from the first that starts with `from`, each ended by a newline.
std::string text_from(const std::string& text, const std::string& from) {
  return text.substr(std::min(text.find(from), text.size()));
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// Compares two texts character for character; on a difference shows the first differing line.
bool identical(const std::string& what, const std::string& got, const std::string& want) {
  if (got == want) return true;
  const std::vector<std::string> a = lines_of(got), b = lines_of(want);
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  std::cerr << what << " differ at line " << n + 1 << ":\n  got:  " << (n < a.size() ? a[n] : "(end)")
            << "\n  want: " << (n < b.size() ? b[n] : "(end)") << "\n";
  return false;
}

// The sample, with the items changed, is run for all its snapshots, and again for half of them and
// resumed from its restart file for the rest: the summary lines and the output records of the two
// must be the same text.
int resume(const std::string& engine, const fs::path& examples, const std::string& sample,
           const std::vector<std::string>& all_items) {
  // Items "restart:path=value" edit only the restart file that is resumed.
  std::vector<std::string> items, restart_items;
  for (const std::string& item : all_items) {
    if (item.rfind("restart:", 0) == 0) {
      restart_items.push_back(item.substr(8));
    } else {
      items.push_back(item);
    }
  }
  const fs::path dir = scratch(examples, sample);
  set_items(dir / sample, items);
  if (run_engine(engine, dir, sample, "straight.txt") != 0) {
    std::cerr << slurp(dir / "straight.txt");
    return 1;
  }
  const std::vector<std::string> straight = step_lines(slurp(dir / "straight.txt"));
  fs::rename(dir / "out.zel", dir / "straight.zel");
  fs::rename(dir / "res.zel", dir / "straight_res.zel");

  // Half the snapshots, then the restart file is given more snapshots and resumed.
  int snaps = 0;
  {
    ZELManager in((dir / sample).string(), 0);
    in.get(std::string("output.Num_snap"), snaps);
  }
  set_items(dir / sample, {"output.Num_snap=" + std::to_string(snaps / 2)});
  if (run_engine(engine, dir, sample, "first.txt") != 0) return 1;
  fs::rename(dir / "res.zel", dir / "saved.zel");
  set_items(dir / "saved.zel", {"output.Num_snap=" + std::to_string(snaps)});
  set_items(dir / "saved.zel", restart_items);
  if (run_engine(engine, dir, "saved.zel", "resumed.txt") != 0) {
    std::cerr << slurp(dir / "resumed.txt");
    return 1;
  }
  const std::string resumed_text = slurp(dir / "resumed.txt");
  bool ok = resumed_text.find("############################ Parameters are restored.\n") != std::string::npos;
  if (!ok) std::cerr << "no restore line\n";
  if (resumed_text.find("Location Error") != std::string::npos) {
    std::cerr << "the resumed run missed saved items:\n" << resumed_text;
    ok = false;
  }
  std::vector<std::string> parts = step_lines(slurp(dir / "first.txt"));
  for (const std::string& l : step_lines(resumed_text)) parts.push_back(l);
  ok = identical("summary lines", joined(parts), joined(straight)) && ok;

  // The output file holds the first run's records and then the resumed run's, one per snapshot.
  ZELManager out((dir / "out.zel").string(), 0);
  int gts = 0;
  out.get(std::string("output.GTS"), gts);
  if (out.totalRecord() != static_cast<unsigned>(snaps + 1)) {
    std::cerr << "output records: " << out.totalRecord() << ", want " << snaps + 1 << "\n";
    ok = false;
  }
  for (int r = 0; ok && r <= snaps; ++r) {
    int t = -1;
    out.jump(r);
    out.get(std::string("t"), t);
    if (t != r * gts) {
      std::cerr << "record " << r << " has t " << t << "\n";
      ok = false;
    }
  }
  // The records of the stopped and resumed run are those of the straight run.
  const std::string straight_records = text_from(slurp(dir / "straight.zel"), "\\begin{record}");
  if (straight_records.empty()) {
    std::cerr << "straight run wrote no records\n";
    ok = false;
  }
  ok = ok && identical("output records", text_from(slurp(dir / "out.zel"), "\\begin{record}"), straight_records);
  // A resume that places nothing leaves the saved particles where they were, whatever placement
  // the restart file names.
  for (const char* placed : {"#init_particle", "# init_particle", "beyond closed packing"}) {
    if (resumed_text.find(placed) != std::string::npos) {
      std::cerr << "the resumed run placed particles:\n" << resumed_text;
      ok = false;
    }
  }
  // An edited restart file changes the output's parameters, and only them.
  if (!restart_items.empty()) {
    if (ok) fs::remove_all(dir);
    return ok ? 0 : 1;
  }
  // The extension rewrote the output's parameters and kept the file's layout: byte for byte the
  // straight run's file.
  const std::string whole = slurp_binary(dir / "straight.zel");
  ok = ok && identical("output file", slurp_binary(dir / "out.zel"), whole);
  // And its restart file the straight run's: every parameter, the whole user list, carried.
  ok = ok && identical("restart file", slurp_binary(dir / "res.zel"), slurp_binary(dir / "straight_res.zel"));

  // The extension killed before its end (its restart file not yet written) wherever it was in the
  // last record, and resumed again from the same restart file: the output, which holds the run's
  // parameters, is cut back in place (the same file, not a copy), and ends as the straight run's.
  const std::size_t last = whole.rfind("\n\\begin{record}");
  // The record after the restart step's: the resume appends from there.
  std::size_t resumed_from = 0;
  for (int r = 0; r <= snaps / 2 + 1 && resumed_from != std::string::npos; ++r) {
    resumed_from = whole.find("\n\\begin{record}", r == 0 ? 0 : resumed_from + 1);
  }
  if (resumed_from == std::string::npos) {
    std::cerr << "no record past the restart step\n";
    return 1;
  }
  struct Kill {
    const char* where;
    std::size_t size;  // of the output the killed extension leaves
  };
  const Kill kills[] = {{"after its last record", whole.size()},
                        {"after its last record's end mark, before its line break", whole.size() - 1},
                        {"after the restart step's record's end mark, before its line break", resumed_from - 1},
                        {"in the first byte of a record (its line break)", last + 1},
                        {"in the first byte of a record marker", last + 2},
                        {"inside a record marker", last + 10},
                        {"inside a record", last + (whole.size() - last) / 2}};
  for (const Kill& kill : kills) {
    if (!ok) break;
    std::ofstream(dir / "out.zel", std::ios::binary | std::ios::trunc) << whole.substr(0, kill.size);
    struct stat before {};
    stat((dir / "out.zel").c_str(), &before);
    if (run_engine(engine, dir, "saved.zel", "again.txt") != 0) {
      std::cerr << "killed " << kill.where << ": " << slurp(dir / "again.txt");
      ok = false;
      break;
    }
    struct stat after {};
    stat((dir / "out.zel").c_str(), &after);
    if (after.st_ino != before.st_ino) {
      std::cerr << "killed " << kill.where << ": the resume rewrote the output file\n";
      ok = false;
    }
    ok = identical(std::string("output file after a kill ") + kill.where, slurp_binary(dir / "out.zel"), whole) && ok;
  }
  if (ok) testscratch::Remove_folder(dir);
  return ok ? 0 : 1;
}

// A number the engine must refuse before its first step: the sample, the items changed and the one
// line that must end the run with status 1.
struct Bad_number {
  const char* sample;
  std::vector<std::string> items;
  std::string line;
  void (*edit)(std::string& text) = nullptr;  // of a restart file's text, after the items
};

const std::string kNs = "constitutive_eq.Navier_Stokes.";
const std::string kShear = "constitutive_eq.Shear_Navier_Stokes.";
const std::string kOblique = "constitutive_eq.Shear_Navier_Stokes_Lees_Edwards.";
const std::string kEl = "constitutive_eq.Electrolyte.";
const std::string kSalt = kEl + "Add_salt.salt.";
const std::string kSpec = "object_type.spherical_particle.Particle_spec[]=";

const std::vector<std::string> kSaltItems = {kEl + "Add_salt.type=\"salt\"", kSalt + "Valency_positive_ion=1.0",
                                             kSalt + "Valency_negative_ion=-1.0",
                                             kSalt + "Onsager_coeff_positive_ion=0.01",
                                             kSalt + "Onsager_coeff_negative_ion=0.01", kSalt + "Debye_length=2.0"};

// The salt items, then the given ones (a later item of the same path wins).
std::vector<std::string> salt_with(std::initializer_list<std::string> more) {
  std::vector<std::string> items = kSaltItems;
  items.insert(items.end(), more);
  return items;
}

// How the file reader ends its refusal of a number an int item can not hold.
const std::string kInts = ": the item takes whole numbers from -2147483648 to 2147483647.";

// A table of n copies of row, "[row row ...]".
std::string table_of(const std::string& row, int n) {
  std::string rows = "[";
  for (int k = 0; k < n; ++k) rows += row;
  return rows + "]";
}

const Bad_number kBadNumbers[] = {
    {"no_flow.zel", {kNs + "DX=0.0"}, "invalid DX: 0.0 (must be positive)"},
    {"no_flow.zel", {kNs + "DX=-1.0"}, "invalid DX: -1.0 (must be positive)"},
    {"no_flow.zel", {kNs + "DX=1e999"}, "near \"1e999\": " + kNs + "DX:1e999 is beyond the range of a double."},
    {"no_flow.zel", {kNs + "DX=1e-999"}, "near \"1e-999\": " + kNs + "DX:1e-999 is beyond the range of a double."},
    {"no_flow.zel", {kNs + "DX=nan"}, "invalid DX: nan (not a finite number)"},
    {"no_flow.zel", {kNs + "DX=1e200"},
     "invalid DX: 1e200 (what the run derives from it, the cell volume DX^3, lies beyond the range of a double)"},
    // A product of several inputs out of range names the one farthest from 1.
    {"electrolyte.zel", {kEl + "DX=1e-100"},
     "invalid DX: 1e-100 (what the run derives from it, the particle radius A*DX to the fifth power, lies beyond the "
     "range of a double)"},
    {"no_flow.zel", {kNs + "DX=1e-60", "A=1e-5"},
     "invalid DX: 1e-60 (what the run derives from it, the particle radius A*DX to the fifth power, lies beyond the "
     "range of a double)"},
    {"electrolyte.zel", {kEl + "DX=1e-60"},
     "invalid DX: 1e-60 (the ions would drift across the whole box in one step: "
     "Onsager_coeff_counterion*|Valency_counterion|*|Ex|*delta_t = 0.01*1*0.1*0.01 is not below the box length "
     "1.6e-59)"},
    {"shear.zel", {"time_increment.manual.delta_t=1e30"},
     "invalid delta_t: 1e30 (the strain per step |Shear_rate|*delta_t = 0.05*1e+30 must be below 1)"},
    {"no_flow.zel", {kNs + "RHO=0.0"}, "invalid RHO: 0.0 (must be positive)"},
    {"no_flow.zel", {kNs + "RHO=-1.0"}, "invalid RHO: -1.0 (must be positive)"},
    {"no_flow.zel", {kNs + "RHO=1e308"},
     "invalid RHO: 1e308 (what the run derives from it, the fluid mass RHO*(A*DX)^3 in a particle's volume, lies "
     "beyond the range of a double)"},
    {"no_flow.zel", {kSpec + "[{2 1e308 0.0}]"},
     "invalid MASS_RATIO: 1e308 (what the run derives from it, the particle mass MASS_RATIO*RHO*(A*DX)^3, lies beyond "
     "the range of a double)"},
    {"no_flow.zel", {kNs + "DX=-1.23456789"}, "invalid DX: -1.23456789 (must be positive)"},
    {"no_flow.zel", {kNs + "ETA=-1e999"}, "near \"-1e999\": " + kNs + "ETA:-1e999 is beyond the range of a double."},
    {"no_flow.zel", {kNs + "ETA=-inf"}, "invalid ETA: -inf (not a finite number)"},
    {"no_flow.zel", {kNs + "ETA=0.0"}, "invalid ETA: 0.0 (must be positive)"},
    {"no_flow.zel", {kNs + "kBT=-0.5"}, "invalid kBT: -0.5 (must not be negative)"},
    {"no_flow.zel", {"A=-2.0"}, "invalid A: -2.0 (must be positive)"},
    {"no_flow.zel", {"A=1e9"}, "invalid A: 1e9 (the particle profile spans more grid cells than an int counts)"},
    {"no_flow.zel", {"A=1e-300"},
     "invalid A: 1e-300 (what the run derives from it, the particle radius A*DX to the fifth power, lies beyond the "
     "range of a double)"},
    {"no_flow.zel", {"A_XI=0.0"}, "invalid A_XI: 0.0 (must be positive)"},
    {"no_flow.zel", {"A_XI=1e9"},
     "invalid A_XI: 1e9 (the particle profile spans more grid cells than an int counts)"},
    {"no_flow.zel", {"EPSILON=0.0"}, "invalid EPSILON: 0.0 (must be positive)"},
    // A number in a row is shown as the row writes it.
    {"no_flow.zel", {kSpec + "[{2 0.0 0.0}]"}, "invalid MASS_RATIO: 0.0 (must be positive)"},
    {"no_flow.zel", {kSpec + "[{2 1.0 0.0} {1 -2.0 0.0}]"}, "invalid MASS_RATIO: -2.0 (must be positive)"},
    {"no_flow.zel", {kSpec + "[{-3 1.0 0.0}]"}, "invalid Particle_number: -3 (must not be negative)"},
    // Counts the box cannot hold are refused before anything is allocated for them.
    {"no_flow.zel", {kSpec + "[{2147483647 1.0 0.0}]"},
     "invalid Particle_number: 2147483647 (the box of 16x16x16 holds at most 122 particles of radius 2)"},
    {"no_flow.zel", {kSpec + "[{40000000 1.0 0.0}]"},
     "invalid Particle_number: 40000000 (the box of 16x16x16 holds at most 122 particles of radius 2)"},
    {"no_flow.zel", {kSpec + "[{100 1.0 0.0} {23 2.0 0.0}]"},
     "invalid Particle_number: 123 (all species together: the box of 16x16x16 holds at most 122 particles of radius "
     "2)"},
    {"chain.zel", {"object_type.chain.Chain_spec[]=[{2147483647 1 2.0 0.0}]"},
     "invalid Beads_number*Chain_number: 2147483647 (the box of 16x16x16 holds at most 122 particles of radius 2)"},
    {"chain.zel", {"object_type.chain.Chain_spec[]=[{2 2147483647 2.0 0.0}]"},
     "invalid Chain_number: 2147483647 (more beads than an int counts)"},
    {"chain.zel", {"object_type.chain.Chain_spec[]=[{1073741824 1 2.0 0.0} {1073741824 1 2.0 0.0}]"},
     "invalid Beads_number*Chain_number: 2147483648 (all species together: more beads than an int counts)"},
    // The species table of the type a run does not use, longer than the reads hold of it.
    {"shear.zel", {"object_type.chain.Chain_spec[]=" + table_of("{1 0 1.0 0.0}", 65)},
     "invalid object_type.chain.Chain_spec holds 65 rows, more than the 64 a spherical_particle run reads of the table "
     "it does not use"},
    {"shear.zel", {"object_type.chain.Chain_spec[]=" + table_of("{1 0 1.0 0.0}", 1000000)},
     "invalid object_type.chain.Chain_spec holds 1000000 rows, more than the 64 a spherical_particle run reads of the "
     "table it does not use"},
    {"chain.zel", {"object_type.spherical_particle.Particle_spec[]=" + table_of("{0 1.0 0.0}", 100000)},
     "invalid object_type.spherical_particle.Particle_spec holds 100000 rows, more than the 64 a chain run reads of "
     "the table it does not use"},
    {"no_flow.zel", {kSpec + "[{2 nan 0.0}]"}, "invalid MASS_RATIO: nan (not a finite number)"},
    // Particles too light for the fluid their profile holds are refused naming what makes them so: the
    // mass ratio (of the lightest species that holds particles), or a profile whose interface is thick for
    // its radius.
    {"no_flow.zel", {kSpec + "[{2 0.20 0.0}]"},
     "invalid MASS_RATIO: 0.20 (a particle lighter than a third of the fluid its profile holds can not follow the "
     "fluid's pull: the fluid there weighs 35.6559, 5.32013 times the particle's mass 6.70206, and the steps diverge "
     "beyond 3 times)"},
    {"no_flow.zel", {kSpec + "[{2 2.0 0.0} {1 0.1 0.0}]"},
     "invalid MASS_RATIO: 0.1 (a particle lighter than a third of the fluid its profile holds can not follow the "
     "fluid's pull: the fluid there weighs 35.6559, 10.6403 times the particle's mass 3.35103, and the steps diverge "
     "beyond 3 times)"},
    {"no_flow.zel", {kSpec + "[{2 0.20 0.0} {0 0.1 0.0}]"},
     "invalid MASS_RATIO: 0.20 (a particle lighter than a third of the fluid its profile holds can not follow the "
     "fluid's pull: the fluid there weighs 35.6559, 5.32013 times the particle's mass 6.70206, and the steps diverge "
     "beyond 3 times)"},
    {"no_flow.zel", {"A_XI=9.0"},
     "invalid A_XI: 9.0 (a particle lighter than a third of the fluid its profile holds can not follow the fluid's "
     "pull: the fluid there weighs 330.646, 4.93349 times the particle's mass 67.0206, and the steps diverge beyond 3 "
     "times)"},
    // With rotation on, a particle whose spin the fluid in its interface outweighs: the thick interface
    // passes the mass line yet its spin flips and grows each step; on the shear sample a light second
    // species (A_XI:4.1 on the no-flow sample, and A_XI:6.0 without rotation, run: see tests.cmake).
    {"no_flow.zel", {"A_XI=6.0"},
     "invalid A_XI: 6.0 (the particle's spin, exchanged each step with the fluid in its profile's interface, flips "
     "and grows: that fluid's moment, weighted phi*(1-phi)/(2-phi), is 342.527, 3.19423 times the particle's moment "
     "of inertia 107.233, and the steps diverge beyond 1 time)"},
    // Neighbours share their interfaces' fluid and flip sooner: two spheres at contact, and the beads of
    // a chain at their bond length (A_XI:4.1 on the no-flow sample and A_XI:4.08 on the chain sample
    // run, see tests.cmake).
    {"no_flow.zel", {"A_XI=4.15"},
     "invalid A_XI: 4.15 (the spins of neighbouring particles, exchanged each step through the fluid their profiles "
     "share, flip and grow: for two particles at contact, a Lennard-Jones diameter apart, the coupled exchange's "
     "ratio, weighted as for one particle, is 1.00848, above 0.98, where the steps diverge)"},
    {"chain.zel", {"A_XI=4.1"},
     "invalid MASS_RATIO: 2.0 (the spins of neighbouring particles, exchanged each step through the fluid their "
     "profiles share, flip and grow: for the beads of a chain at their bonds' rest length the coupled exchange's "
     "ratio, weighted as for one particle, is 0.991824, above 0.98, where the steps diverge)"},
    {"shear.zel", {kSpec + "[{2 1.0 0.0} {1 0.5 0.0}]", "A_XI=3.0"},
     "invalid MASS_RATIO: 0.5 (the particle's spin, exchanged each step with the fluid in its profile's interface, "
     "flips and grows: that fluid's moment, weighted phi*(1-phi)/(2-phi), is 42.5288, 1.58641 times the particle's "
     "moment of inertia 26.8083, and the steps diverge beyond 1 time)"},
    // Texts that are no number, or a number the item's type can not hold, are refused by the file
    // reader at their line, as written, naming the item (and the element and member in a row).
    {"no_flow.zel", {"output.GTS=5abc"}, "near \"5abc\": output.GTS:5abc is a malformed number."},
    // A value of another kind, and a brace the item has no place for (the parse errors it causes on
    // the lines after it are not told).
    {"no_flow.zel", {"A=\"x\""}, "near \"\"\": A:\"x\" is a value of another kind than its item."},
    {"no_flow.zel", {"switch.ROTATION=-5"}, "near \"5\": switch.ROTATION:-5 is a value of another kind than its item."},
    {"no_flow.zel", {kSpec + "[{2 \"x\" 0.0}]"},
     "near \"\"\": object_type.spherical_particle.Particle_spec[0].MASS_RATIO:\"x\" is a value of another kind than its "
     "item."},
    {"no_flow.zel", {"mesh.NPX={"}, "near \"{\": mesh.NPX: bracket error."},
    {"no_flow.zel", {"mesh.NPZ=[4]"}, "near \"[\": mesh.NPZ: bracket error."},
    // An item of no default left out is refused naming it; a word outside its list is named as written.
    {"shear.zel", {"A"}, "invalid A: missing (the input does not give it, and it has no default)"},
    {"shear.zel", {"EPSILON"}, "invalid EPSILON: missing (the input does not give it, and it has no default)"},
    {"shear.zel", {kShear + "ETA"},
     "invalid " + kShear + "ETA: missing (the input does not give it, and it has no default)"},
    {"no_flow.zel", {"mesh.NPY"}, "invalid mesh.NPY: missing (the input does not give it, and it has no default)"},
    {"shear.zel", {"switch.FIX_CELL.y"},
     "invalid switch.FIX_CELL.y: missing (the input does not give it, and it has no default)"},
    {"shear.zel", {"switch.INIT_distribution.type=\"CCC\""}, "invalid switch.INIT_distribution.type: \"CCC\""},
    // A structure written emptied is given with no value, not left out: its members would run as 0.
    {"shear.zel", {kShear + "External_field.DC={}"},
     "invalid " + kShear + "External_field.DC: no value (written emptied, {}, it gives none of its members)"},
    {"shear.zel", {"switch.FIX_CELL.x=OFF"},
     "invalid switch.FIX_CELL.x: OFF (a word without its double quotes, which gives no value: write \"OFF\")"},
    {"no_flow.zel", {"object_type.spherical_particle={ }"},
     "invalid object_type.spherical_particle: no value (written emptied, {}, it gives none of its members)"},
    // An item left without a value is refused at its own line, whatever follows it: the next item's
    // path (a number item, a text item, one with a subscript), the end of the data, a ";".
    {"no_flow.zel", {kNs + "DX="}, "near \"" + kNs + "DX:\": " + kNs + "DX has no value."},
    {"no_flow.zel", {"output.AVS="}, "near \"output.AVS:\": output.AVS has no value."},
    {"no_flow.zel", {"A=\nobject_type.spherical_particle.Particle_spec[0].MASS_RATIO:2.0"}, "near \"A:\": A has no value."},
    {"no_flow.zel", {"output.ZEL="}, "near \"output.ZEL:\": output.ZEL has no value."},
    {"no_flow.zel", {"mesh.NPX=;"}, "near \"mesh.NPX:\": mesh.NPX has no value."},
    {"no_flow.zel", {"output.GTS=0x10"}, "near \"0x10\": output.GTS:0x10 is a malformed number."},
    {"no_flow.zel", {kNs + "DX=1abc"}, "near \"1abc\": " + kNs + "DX:1abc is a malformed number."},
    {"no_flow.zel", {"time_increment.manual.delta_t=0.05xyz"},
     "near \"0.05xyz\": time_increment.manual.delta_t:0.05xyz is a malformed number."},
    {"no_flow.zel", {"time_increment.manual.delta_t=-1.5e"},
     "near \"-1.5e\": time_increment.manual.delta_t:-1.5e is a malformed number."},
    {"no_flow.zel", {"time_increment.manual.delta_t=1e++5"},
     "near \"1e++5\": time_increment.manual.delta_t:1e++5 is a malformed number."},
    // A word is no number either, in a row as alone, nor a number with a second sign.
    {"no_flow.zel", {"output.Num_snap=inf2"}, "near \"inf2\": output.Num_snap:inf2 is a malformed number."},
    {"shear.zel", {kShear + "External_field.DC.Shear_rate=--0.05"},
     "near \"--0.05\": " + kShear + "External_field.DC.Shear_rate:--0.05 is a malformed number."},
    {"no_flow.zel", {kSpec + "[{2 nanx 0.0}]"},
     "near \"nanx\": object_type.spherical_particle.Particle_spec[0].MASS_RATIO:nanx is a malformed number."},
    {"no_flow.zel", {"output.Num_snap=nan"}, "near \"nan\": output.Num_snap:nan is not a finite number" + kInts},
    {"no_flow.zel", {"output.GTS=inf"}, "near \"inf\": output.GTS:inf is not a finite number" + kInts},
    {"no_flow.zel", {"output.GTS=1e308"}, "near \"1e308\": output.GTS:1e308 is out of range" + kInts},
    {"no_flow.zel", {"output.GTS=4294967301"}, "near \"4294967301\": output.GTS:4294967301 is out of range" + kInts},
    {"no_flow.zel", {"output.Num_snap=2147483648"},
     "near \"2147483648\": output.Num_snap:2147483648 is out of range" + kInts},
    {"no_flow.zel", {"output.GTS=5.7"}, "near \"5.7\": output.GTS:5.7 is a fraction" + kInts},
    {"no_flow.zel", {"output.GTS=5.0000000000000001"},
     "near \"5.0000000000000001\": output.GTS:5.0000000000000001 is a fraction" + kInts},
    {"no_flow.zel", {kSpec + "[{nan 2.0 0.0}]"},
     "near \"nan\": object_type.spherical_particle.Particle_spec[0].Particle_number:nan is not a finite number" + kInts},
    {"no_flow.zel", {kSpec + "[{2 2.0 0.0} {-inf 2.0 0.0}]"},
     "near \"inf\": object_type.spherical_particle.Particle_spec[1].Particle_number:-inf is not a finite number" +
         kInts},
    {"no_flow.zel", {kSpec + "[{2 2.0 0.0},{1,1.5e-2x,0.0}]"},
     "near \"1.5e-2x\": object_type.spherical_particle.Particle_spec[1].MASS_RATIO:1.5e-2x is a malformed number."},
    {"chain.zel", {"object_type.chain.Chain_spec[]=[{nan 1 2.0 0.0}]"},
     "near \"nan\": object_type.chain.Chain_spec[0].Beads_number:nan is not a finite number" + kInts},
    {"chain.zel", {"object_type.chain.Chain_spec[]=[{2 3e9 2.0 0.0}]"},
     "near \"3e9\": object_type.chain.Chain_spec[0].Chain_number:3e9 is out of range" + kInts},
    {"user_specify.zel",
     {"switch.INIT_distribution.user_specify.Particles[]=[{{2.0 8.0 8.0}{0.1 0.0 0.0}} {{5.84 8.0 8.0}{0.0 0.0 "
      "0.0}} {{9.68 8.0 8.0}{0.0 0.0 0.3}} {{13.52 8.0 8.0}{-0.1 1e400 0.0}}]"},
     "near \"1e400\": switch.INIT_distribution.user_specify.Particles[3].v.y:1e400 is beyond the range of a double."},
    {"no_flow.zel", {"time_increment.manual.delta_t=-0.05"}, "invalid delta_t: -0.05 (must be positive)"},
    // The number as written, not as a double prints it.
    {"no_flow.zel", {"time_increment.manual.delta_t=-0.00001"}, "invalid delta_t: -0.00001 (must be positive)"},
    {"no_flow.zel", {"time_increment.manual.delta_t=0.0"}, "invalid delta_t: 0.0 (must be positive)"},
    {"no_flow.zel", {"time_increment.type=\"auto\"", "time_increment.auto.factor=-1.0"},
     "invalid factor: -1.0 (must be positive)"},
    {"no_flow.zel", {"mesh.NPX=0"}, "invalid NPX: 0 (the grid exponent must lie in 1..30)"},
    // A whole number refused is shown as written, in whatever form the int item took it.
    {"no_flow.zel", {"mesh.NPX=1e3"}, "invalid NPX: 1e3 (the grid exponent must lie in 1..30)"},
    {"no_flow.zel", {"output.GTS=0.0e0"}, "invalid GTS: 0.0e0 (must be at least 1)"},
    {"no_flow.zel", {"mesh.NPZ=31"}, "invalid NPZ: 31 (the grid exponent must lie in 1..30)"},
    {"no_flow.zel", {"mesh.NPX=12", "mesh.NPY=12", "mesh.NPZ=12"},
     "invalid NPX+NPY+NPZ: 36 (the grid must have at most 2^30 points)"},
    {"no_flow.zel", {"output.GTS=65536", "output.Num_snap=32768"},
     "invalid GTS: 65536 (GTS*Num_snap = 65536*32768 steps are more than an int counts)"},
    {"no_flow.zel", {"output.GTS=2", "output.Num_snap=2147483647"},
     "invalid Num_snap: 2147483647 (GTS*Num_snap = 2*2147483647 steps are more than an int counts)"},
    {"shear.zel", {kShear + "External_field.DC.Shear_rate=1e20"},
     "invalid Shear_rate: 1e20 (the strain per step |Shear_rate|*delta_t = 1e+20*0.05 must be below 1)"},
    {"shear.zel", {kShear + "External_field.DC.Shear_rate=inf"}, "invalid Shear_rate: inf (not a finite number)"},
    {"oblique_shear.zel", {kOblique + "External_field.DC.Shear_rate=nan"},
     "invalid Shear_rate: nan (not a finite number)"},
    {"shear.zel",
     {kShear + "External_field.type=\"AC\"", kShear + "External_field.AC.Shear_rate=0.05",
      kShear + "External_field.AC.Frequency=1e9"},
     "invalid Frequency: 1e9 (the time step cannot follow the oscillation: |Frequency|*delta_t = 1e+09*0.05 above "
     "pi)"},
    {"oblique_shear.zel", {kOblique + "External_field.DC.Shear_rate=1e20"},
     "invalid Shear_rate: 1e20 (the strain per step |Shear_rate|*delta_t = 1e+20*0.05 must be below 1)"},
    {"oblique_shear.zel", {kOblique + "External_field.DC.Shear_rate=-20.0"},
     "invalid Shear_rate: -20.0 (the strain per step |Shear_rate|*delta_t = 20*0.05 must be below 1)"},
    {"electrolyte.zel", {kEl + "kBT=0.0"}, "invalid kBT: 0.0 (must be positive)"},
    {"electrolyte.zel", {kEl + "Dielectric_cst=-1.0"}, "invalid Dielectric_cst: -1.0 (must be positive)"},
    {"electrolyte.zel", {kEl + "Add_salt.saltfree.Onsager_coeff_counterion=-0.01"},
     "invalid Onsager_coeff_counterion: -0.01 (must not be negative)"},
    {"electrolyte.zel", salt_with({kSalt + "Onsager_coeff_negative_ion=-1.0"}),
     "invalid Onsager_coeff_negative_ion: -1.0 (must not be negative)"},
    {"electrolyte.zel", salt_with({kSalt + "Debye_length=0.0"}), "invalid Debye_length: 0.0 (must be positive)"},
    {"electrolyte.zel", salt_with({kSalt + "Debye_length=0.1"}),
     "invalid Debye_length: 0.1 (shorter than half the grid spacing DX)"},
    {"electrolyte.zel", {kEl + "Electric_field.ON.DC.Ex=inf"}, "invalid Ex: inf (not a finite number)"},
    // The drift check names the factor farthest from 1 and gives them all.
    {"electrolyte.zel", {kEl + "Electric_field.ON.DC.Ez=1e30"},
     "invalid Ez: 1e30 (the ions would drift across the whole box in one step: "
     "Onsager_coeff_counterion*|Valency_counterion|*|Ez|*delta_t = 0.01*1*1e+30*0.01 is not below the box length 16)"},
    {"electrolyte.zel", {kEl + "Add_salt.saltfree.Valency_counterion=1e10"},
     "invalid Valency_counterion: 1e10 (the ions would drift across the whole box in one step: "
     "Onsager_coeff_counterion*|Valency_counterion|*|Ex|*delta_t = 0.01*1e+10*0.1*0.01 is not below the box length "
     "16)"},
    {"electrolyte.zel", salt_with({kSalt + "Onsager_coeff_negative_ion=1e8"}),
     "invalid Onsager_coeff_negative_ion: 1e8 (the ions would drift across the whole box in one step: "
     "Onsager_coeff_negative_ion*|Valency_negative_ion|*|Ex|*delta_t = 1e+08*1*0.1*0.01 is not below the box length "
     "16)"},
    {"electrolyte.zel", {"time_increment.manual.delta_t=1e5"},
     "invalid delta_t: 1e5 (the ions would drift across the whole box in one step: "
     "Onsager_coeff_counterion*|Valency_counterion|*|Ex|*delta_t = 0.01*1*0.1*100000 is not below the box length "
     "16)"},
    {"electrolyte.zel",
     {kEl + "Electric_field.ON.type=\"AC\"", kEl + "Electric_field.ON.AC.Ex=0.1",
      kEl + "Electric_field.ON.AC.Frequency=1e6"},
     "invalid Frequency: 1e6 (the time step cannot follow the oscillation: |Frequency|*delta_t = 1e+06*0.01 above "
     "1/2)"},
    // Runs that could not work are refused before they start.
    {"shear.zel", {kShear + "kBT=0.001", kShear + "alpha_v=-1.0"},
     "invalid alpha_v: -1.0 (must not be negative at positive kBT: it scales the thermal kicks)"},
    {"oblique_shear.zel", {kOblique + "kBT=0.001", kOblique + "alpha_o=-0.5"},
     "invalid alpha_o: -0.5 (must not be negative at positive kBT: it scales the thermal kicks)"},
    {"no_flow.zel", {kNs + "kBT=1.0", kNs + "alpha_v=1e308"},
     "invalid alpha_v: 1e308 (the thermal kick ETA*A*DX*alpha_v*delta_t*kBT lies beyond the range of a double)"},
    {"no_flow.zel", {"time_increment.manual.delta_t=4.9e-324"},
     "invalid delta_t: 4.9e-324 (a time step below 1e-300 makes the forces, momenta divided by it, leave the "
     "range of a double)"},
    {"electrolyte.zel", {"A_XI=1e-12"},
     "invalid A_XI: 1e-12 (the surface-charge shell, A_XI*DX thick, must be at least one grid spacing thick to hold "
     "grid cells wherever a particle sits)"},
    // Shells one spacing thick around particles on grid points, of a uniform start that places no
    // charge before the first step (without rotation: with it, the spin of so small a sphere is
    // refused first, its interface outweighing it where its centre sits on a cell's corner).
    {"electrolyte.zel", {"switch.ROTATION=\"OFF\"", "A=0.5", "A_XI=1.0"},
     "invalid (XI) = 1: the surface-charge shell holds no grid cell"},
    {"electrolyte.zel", {"A=0.5", "A_XI=1.0"},
     "invalid A: 0.5 (the particle's spin, exchanged each step with the fluid in its profile's interface, flips and "
     "grows: that fluid's moment, weighted phi*(1-phi)/(2-phi), is 0.0833333, 1.59155 times the particle's moment of "
     "inertia 0.0523599, and the steps diverge beyond 1 time)"},
    {"user_specify.zel", {"switch.INIT_distribution.user_specify.Particles[]=[{{2.0 8.0 8.0}{0.1 0.0 0.0}}]"},
     "invalid switch.INIT_distribution.user_specify.Particles[]: 1 entry (object_type places 4 particles)"},
    // Entries past the particles, or a whole list under another placement, are kept as given: one
    // emptied, or with an emptied member, could not be written.
    {"user_specify.zel",
     {"switch.INIT_distribution.user_specify.Particles[]=[{{2.0 8.0 8.0}{0.1 0.0 0.0}} {{5.84 8.0 8.0}{0.0 0.0 0.0}} "
      "{{9.68 8.0 8.0}{0.0 0.0 0.3}} {{13.52 8.0 8.0}{-0.1 0.1 0.0}} {}]"},
     "invalid switch.INIT_distribution.user_specify.Particles[4]: no value (written emptied, {})"},
    {"user_specify.zel",
     {"switch.INIT_distribution.type=\"BCC\"",
      "switch.INIT_distribution.user_specify.Particles[]=[{{2.0 8.0 8.0}{0.1 0.0 0.0}} {{1 2 3}{}}]"},
     "invalid switch.INIT_distribution.user_specify.Particles[1].v.x: no value (an entry of the list gives all six "
     "numbers)"},
    {"user_specify.zel",
     {"switch.INIT_distribution.user_specify.Particles[]=[{{2.0 8.0 8.0}{0.1 0.0 0.0}} {{5.84 8.0 8.0}{0.0 0.0 0.0}} "
      "{{9.68 8.0 8.0}{0.0 0.0 0.3}} {{13.52 -1.0 8.0}{-0.1 0.1 0.0}}]"},
     "invalid switch.INIT_distribution.user_specify.Particles[3].R.y: -1.0 (a position lies in the box [0, 16))"},
    // Steps that can not follow what the numbers make of them: an explicit step's fastest mode, the
    // ions' charge relaxation, a thermal kick across the box, light particles, an imposed flow that
    // crosses a cell per step.
    {"electrolyte.zel", {kEl + "ETA=1e3"},
     "invalid ETA: 1e3 (the explicit fluid step of an electrolyte grows its finest modes: ETA/RHO*k_max^2*delta_t = "
     "1000*11.565942657526591*0.01 exceeds 2)"},
    {"electrolyte.zel", {kEl + "Add_salt.saltfree.Onsager_coeff_counterion=20.0"},
     "invalid delta_t: 0.01 (the explicit ion step grows its finest modes: kBT*Onsager_coeff_counterion*k_max^2*delta_t "
     "= 1*20*11.565942657526591*0.01 exceeds 2)"},
    {"electrolyte.zel", {kEl + "Dielectric_cst=1e-30"},
     "invalid Dielectric_cst: 1e-30 (the explicit ion step can not follow the relaxation of the counterions' charge: "
     "Onsager_coeff_counterion*(Valency_counterion*e)^2*c/Dielectric_cst*delta_t = "
     "0.01*1*0.0048828125*9.999999999999999e+29*0.01 exceeds 2 (c, the counterions per volume of the box))"},
    {"electrolyte.zel", {"object_type.spherical_particle.Particle_spec[]=[{2 1.0 1e30}]"},
     "invalid Surface_charge: 1e30 (the explicit ion step can not follow the relaxation of the counterions' charge: "
     "Onsager_coeff_counterion*(Valency_counterion*e)^2*c/Dielectric_cst*delta_t = 0.01*1*4.8828125e+26*1*0.01 "
     "exceeds 2 (c, the counterions per volume of the box))"},
    {"shear.zel", {kShear + "kBT=1e10"},
     "invalid kBT: 1e10 (a typical thermal kick, 1.439*sqrt(6*pi*ETA*A*DX*alpha_v*delta_t*kBT)/mass, carries a "
     "particle 294.783 in one step, more than the box's longest side 16)"},
    {"shear.zel", {kSpec + "[{2 1e-300 0.0}]"},
     "invalid MASS_RATIO: 1e-300 (a particle lighter than a third of the fluid its profile holds can not follow the "
     "fluid's pull: the fluid there weighs 35.6559, 1.06403e+300 times the particle's mass 3.35103e-299, and the "
     "steps diverge beyond 3 times)"},
    {"shear.zel", {kShear + "External_field.DC.Shear_rate=19.99"},
     "invalid delta_t: 0.05 (the imposed flow, up to |Shear_rate|*LY/4, crosses a grid cell DX per step: "
     "|Shear_rate|*LY/4*delta_t/DX = 19.99*4*0.05*1 is not below 1)"},
    // User positions so close (also across the box's edge) that the first push flings them apart.
    {"user_specify.zel",
     {"switch.INIT_distribution.user_specify.Particles[]=[{{2.0 8.0 8.0}{0.1 0.0 0.0}} {{4.0 8.0 8.0}{0.0 0.0 0.0}} "
      "{{9.68 8.0 8.0}{0.0 0.0 0.3}} {{13.52 8.0 8.0}{-0.1 0.1 0.0}}]"},
     "invalid switch.INIT_distribution.user_specify.Particles[1].R: {4 8 8} (2 from Particles[0]: particles that "
     "close overlap, the Lennard-Jones push carrying one 3.63828 in the first step)"},
    {"user_specify.zel",
     {"switch.INIT_distribution.user_specify.Particles[]=[{{0.5 8.0 8.0}{0.1 0.0 0.0}} {{5.84 8.0 8.0}{0.0 0.0 0.0}} "
      "{{9.68 8.0 8.0}{0.0 0.0 0.3}} {{15.5 8.0 8.0}{-0.1 0.1 0.0}}]"},
     "invalid switch.INIT_distribution.user_specify.Particles[3].R: {15.5 8 8} (1 from Particles[0]: particles that "
     "close overlap, the Lennard-Jones push carrying one 30035.8 in the first step)"},
    // Spheres that fit the box, but not on the lattice their count gives in it.
    {"no_flow.zel", {kSpec + "[{40 1.0 0.0}]", "switch.INIT_distribution.type=\"FCC\""},
     "invalid Particle_number: 40 (the FCC lattice of 40 particles in the box of 16x16x16 has the constant 5.33333 "
     "along x0, below 5.65685, the least that keeps spheres of radius 2 apart)"},
    // Steady forces that drag the particles past their profile's reach in a step, an angular kick
    // that spins them as far, and forces on the placed particles that push them as far at once.
    {"no_flow.zel", {"gravity.G=1e300"},
     "invalid G: 1e300 (gravity on the particles' excess mass, |MASS_RATIO-1|*G*RHO*volume = 3.35103e+301, drags "
     "them at up to 4.44444e+298 per step through the fluid, past the reach 3 of their profile)"},
    {"no_flow.zel", {"gravity.G=70.0"},
     "invalid G: 70.0 (gravity on the particles' excess mass, |MASS_RATIO-1|*G*RHO*volume = 2345.72, drags them at up "
     "to 3.11111 per step through the fluid, past the reach 3 of their profile)"},
    {"electrolyte.zel", {kEl + "Electric_field.ON.DC.Ex=1200.0"},
     "invalid Ex: 1200.0 (the field on the particles' charge, |Surface_charge*Ex| = 12000, drags them at up to 3.1831 "
     "per step through the fluid, past the reach 3 of their profile)"},
    // A thermal speed that carries the particles about a third of a grid cell a step, less for heavier
    // ones: past their reach they diverge within a few steps, from the line within a few hundred
    // (kBT:2.5e3 runs, and kBT:3300 on heavy spheres, see tests.cmake; a light species keeps the third).
    {"no_flow.zel", {"constitutive_eq.Navier_Stokes.kBT=3e5"},
     "invalid kBT: 3e5 (the thermal speed the kicks keep up against the drag, 1.439*sqrt(alpha_v*kBT/(2*mass)) or "
     "one kick, carries a particle a typical 3.40386 per step, 0.316333 or more: a third of the grid spacing 1 times "
     "0.949*(2/MASS_RATIO)^(3/8), heavier particles diverging sooner)"},
    {"no_flow.zel", {"constitutive_eq.Navier_Stokes.kBT=1e4"},
     "invalid kBT: 1e4 (the thermal speed the kicks keep up against the drag, 1.439*sqrt(alpha_v*kBT/(2*mass)) or "
     "one kick, carries a particle a typical 0.621458 per step, 0.316333 or more: a third of the grid spacing 1 times "
     "0.949*(2/MASS_RATIO)^(3/8), heavier particles diverging sooner)"},
    {"no_flow.zel", {"constitutive_eq.Navier_Stokes.kBT=6905", kSpec + "[{8 8.0 0.0}]"},
     "invalid kBT: 6905 (the thermal speed the kicks keep up against the drag, 1.439*sqrt(alpha_v*kBT/(2*mass)) or "
     "one kick, carries a particle a typical 0.258204 per step, 0.188093 or more: a third of the grid spacing 1 times "
     "0.949*(2/MASS_RATIO)^(3/8), heavier particles diverging sooner)"},
    {"no_flow.zel", {"constitutive_eq.Navier_Stokes.kBT=1500", kSpec + "[{2 2.0 0.0} {2 1.0 0.0}]"},
     "invalid kBT: 1500 (the thermal speed the kicks keep up against the drag, 1.439*sqrt(alpha_v*kBT/(2*mass)) or "
     "one kick, carries a particle a typical 0.340386 per step, 0.333333 or more: a third of the grid spacing 1)"},
    {"electrolyte.zel", {"object_type.spherical_particle.Particle_spec[]=[{2 1.0 1.5e4}]"},
     "invalid Surface_charge: 1.5e4 (the particles' charge pulls on their surface with the pressure "
     "sigma^2/(2*Dielectric_cst) = 44525.9 (sigma, the charge per area), which moves the fluid there by 4.45259 in a "
     "step, past the reach 3 of their profile)"},
    {"shear.zel", {kShear + "kBT=1.0", kShear + "alpha_o=1e30"},
     "invalid alpha_o: 1e30 (a typical angular thermal kick, 1.22*sqrt(8*pi*ETA*(A*DX)^3*alpha_o*delta_t*kBT)/moment "
     "of inertia, carries a particle's surface 7.21458e+12 in one step, more than the box's longest side 16)"},
    // Angular kicks that keep up a spin turning the surface past the line of the runs (the sample
    // diverges at step 107 with alpha_o:3e4; alpha_o:9e3 runs, see tests.cmake).
    {"no_flow.zel", {kNs + "kBT=1.0", kNs + "alpha_o=3e4"},
     "invalid alpha_o: 3e4 (the spin the angular kicks keep up against the drag, 1.22*sqrt(alpha_o*kBT/(2*moment of "
     "inertia)) or one kick, turns a particle's surface a typical 1.44292 per step, 0.832445 or more, "
     "1.4*DX*(DX/radius)^(3/4), where such runs diverge)"},
    {"chain.zel", {"EPSILON=1e6"},
     "invalid EPSILON: 1e6 (the bonds of a chain, of stiffness 6.13284e+07 at their rest length 3.84359, swing its "
     "beads at omega = sqrt(4*stiffness/mass) = 1913.18: an explicit step can not follow them, omega*delta_t = "
     "95.6592 exceeds 2)"},
    // The item named is the one farthest from 1 among those the refused quantity grows with (a radius
    // the grid does not resolve is named itself).
    {"no_flow.zel", {"A=0.001"},
     "invalid A: 0.001 (a particle lighter than a third of the fluid its profile holds can not follow the fluid's "
     "pull: the fluid there weighs 0.501 in the one grid cell its centre meets (the grid does not resolve its "
     "radius), 5.98025e+07 times the particle's mass 8.37758e-09, and the steps diverge beyond 3 times)"},
    {"no_flow.zel", {kNs + "RHO=1e3"},
     "invalid RHO: 1e3 (gravity on the particles' excess mass, |MASS_RATIO-1|*G*RHO*volume = 3351.03, drags them at "
     "up to 4.44444 per step through the fluid, past the reach 3 of their profile)"},
    {"no_flow.zel", {kNs + "DX=1e-12"},
     "invalid DX: 1e-12 (the Lennard-Jones, gravity and bond forces on the particles as placed push particle 0 by "
     "0.000125 in the first step, past the reach 3e-12 of its profile)"},
    // Particles lighter than the fluid their profile holds: a light species, and a radius the grid
    // does not resolve, whose whole profile holds less than the one grid cell its centre meets.
    {"no_flow.zel", {kSpec + "[{2 0.3 0.0}]"},
     "invalid MASS_RATIO: 0.3 (a particle lighter than a third of the fluid its profile holds can not follow the "
     "fluid's pull: the fluid there weighs 35.6559, 3.54676 times the particle's mass 10.0531, and the steps diverge "
     "beyond 3 times)"},
    {"no_flow.zel", {"A=0.3", "output.Num_snap=20"},
     "invalid A: 0.3 (a particle lighter than a third of the fluid its profile holds can not follow the fluid's pull: "
     "the fluid there weighs 0.80986 in the one grid cell its centre meets (the grid does not resolve its radius), "
     "3.58037 times the particle's mass 0.226195, and the steps diverge beyond 3 times)"},
    {"oblique_shear.zel", {"A=0.3"},
     "invalid A: 0.3 (a particle lighter than a third of the fluid its profile holds can not follow the fluid's pull: "
     "the fluid there weighs 0.80986 in the one grid cell its centre meets (the grid does not resolve its radius), "
     "7.16073 times the particle's mass 0.113097, and the steps diverge beyond 3 times)"},
    // Bonds of a chain that swing its beads faster than an explicit step follows: a time step, a
    // bond strength, a fluid density that makes the beads light.
    {"chain.zel", {"time_increment.manual.delta_t=1.5"},
     "invalid delta_t: 1.5 (the bonds of a chain, of stiffness 61.3284 at their rest length 3.84359, swing its beads "
     "at omega = sqrt(4*stiffness/mass) = 1.91318: an explicit step can not follow them, omega*delta_t = 2.86978 "
     "exceeds 2)"},
    {"chain.zel", {"EPSILON=1e3"},
     "invalid EPSILON: 1e3 (the bonds of a chain, of stiffness 61328.4 at their rest length 3.84359, swing its beads "
     "at omega = sqrt(4*stiffness/mass) = 60.5002: an explicit step can not follow them, omega*delta_t = 3.02501 "
     "exceeds 2)"},
    {"user_specify.zel", {kNs + "RHO=0.001"},
     "invalid RHO: 0.001 (the bonds of a chain, of stiffness 61.3284 at their rest length 3.84359, swing its beads at "
     "omega = sqrt(4*stiffness/mass) = 60.5002: an explicit step can not follow them, omega*delta_t = 3.02501 "
     "exceeds 2)"},
    // A Debye length the mesh resolves, but too short for the Poisson-Boltzmann relaxation over a
    // box 64 cells long: the start stops at its first diverging pass.
    {"electrolyte.zel",
     salt_with({kEl + "INIT_profile=\"Poisson_Boltzmann\"", kSpec + "[{1 1.0 10.0}]", "mesh.NPX=6",
                kSalt + "Debye_length=0.6"}),
     "Poisson-Boltzmann start diverges: Debye length 0.6 on the 64x16x16 mesh (DX 1)"},
};

// The last line of a text, newline included.
std::string last_line(const std::string& text) {
  const std::size_t from = text.size() < 2 ? std::string::npos : text.rfind('\n', text.size() - 2);
  return from == std::string::npos ? text : text.substr(from + 1);
}

// The lines of an engine's standard error stream that are no "#" information line.
int messages_of(const std::string& err) {
  int count = 0;
  for (const std::string& line : lines_of(err)) count += !line.empty() && line[0] != '#';
  return count;
}

std::vector<std::string> temporary_entries(const fs::path& dir);
void set_snapshots(const fs::path& file, int snaps);

const std::string kSaved = "resume.CONTINUE.Saved_Data.";
const std::string kChain0 = "object_type.chain.Chain_spec[0].";

// The line of the n-th row of the saved grid arrays in a restart file's text (the rows of the
// vorticity, then of each ion species, in their order), or npos.
std::size_t saved_row_at(const std::string& text, int n) {
  std::size_t at = 0;
  for (int found = -1; at < text.size(); at = text.find('\n', at) + 1) {
    const std::size_t first = text.find_first_not_of(' ', at);
    if (text.compare(first, 2, "[{") == 0 && text.compare(first, 3, "[{{") != 0 && ++found == n) return at;
    if (text.find('\n', at) == std::string::npos) break;
  }
  return std::string::npos;
}

// A saved grid row written one value short, emptied, or left out of its plane.
void shorten_row(std::string& text, int n) {
  const std::size_t row = saved_row_at(text, n), end = text.find('\n', row);
  text.replace(row, end - row, text.substr(row, text.rfind('{', end) - row) + "]");
}
void empty_row(std::string& text, int n) {
  const std::size_t row = saved_row_at(text, n);
  text.replace(row, text.find('\n', row) - row, "     []");
}
// Element k of a saved grid row written emptied ({}).
void empty_element(std::string& text, int n, int k) {
  std::size_t at = text.find('{', saved_row_at(text, n));
  for (int i = 0; i < k; ++i) at = text.find('{', at + 1);
  text.replace(at, text.find('}', at) - at + 1, "{}");
}
// A saved grid row lengthened by count elements (of the vorticity's two members, or as given).
void lengthen_row(std::string& text, int n, int count, const std::string& element = "{0.0,0.0}") {
  const std::size_t row = saved_row_at(text, n), end = text.rfind(']', text.find('\n', row));
  std::string more;
  more.reserve(static_cast<std::size_t>(count) * element.size());
  for (int i = 0; i < count; ++i) more += element;
  text.insert(end, more);
}
// The first saved particle written count more times after itself.
void repeat_particle(std::string& text, int count) {
  const std::size_t at = text.find("[{{", text.find("\nresume:{")) + 1, end = text.find("}{{", at) + 1;
  const std::string particle = text.substr(at, end - at);
  std::string more;
  more.reserve(particle.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) more += particle;
  text.insert(end, more);
}
// Row n of a saved grid written twice: its plane holds one row more.
void repeat_row(std::string& text, int n) {
  const std::size_t row = saved_row_at(text, n), end = text.find('\n', row) + 1;
  text.insert(end, text.substr(row, end - row));
}
void drop_row(std::string& text, int n) {
  const std::size_t row = saved_row_at(text, n);
  text.erase(row, text.find('\n', row) + 1 - row);
}

// The text of a random-generator state of all zeros, which no run has.
std::string zero_state() {
  std::string words;
  for (int n = 0; n < 624; ++n) words += "0 ";
  return words + "624";
}

// A generator state whose word 3 is written -1.
std::string negative_word_state() {
  const std::string zero = zero_state();
  return zero.substr(0, 6) + "-1" + zero.substr(7);
}

// The restart's resume_constants item, whole or its line `line` (0: DX, 1: the species' charges,
// 2: the ions' valencies), left out.
void drop_constants(std::string& text) {
  const std::size_t at = text.find("\nresume_constants:{");
  text.erase(at + 1, text.find("\n}\n", at) + 2 - at);
}
void empty_constants_line(std::string& text, int line) {
  std::size_t at = text.find("\nresume_constants:{\n") + 1;
  for (int n = 0; n <= line; ++n) at = text.find('\n', at) + 1;
  text.replace(at, text.find('\n', at) - at, line == 0 ? " 0.0," : " []");
}

// Values of a restart file's saved state emptied in its text ("{}"): the vector `vector` (in file
// order: 0 R, 1 v, 2 v_old, ...) of particle `particle`, the line `line` after the particles (0 uk_dc,
// 1 jikan, 2 oblique, 3 shear), or the line of resume_extra that begins with `begins` (the text
// `with` in its place).
std::size_t saved_particles_at(const std::string& text) { return text.find("[{{", text.find("\nresume:{")); }
void empty_particle_vector(std::string& text, int particle, int vector) {
  std::size_t at = saved_particles_at(text) + 1;
  for (int n = 0; n < particle; ++n) at = text.find("}{{", at) + 1;
  std::size_t v = at + 1;
  for (int n = 0; n < vector; ++n) v = text.find('{', v + 1);
  text.replace(v, text.find('}', v) + 1 - v, "{}");
}
void empty_saved_line(std::string& text, int line) {
  std::size_t at = text.find('\n', saved_particles_at(text)) + 1;
  for (int n = 0; n < line; ++n) at = text.find('\n', at) + 1;
  text.replace(at, text.find('\n', at) - at, "   {}");
}
void replace_extra_line(std::string& text, const std::string& begins, const std::string& with) {
  std::size_t at = text.find("\nresume_extra:{\n") + 1;
  while (text.compare(at, begins.size(), begins) != 0) at = text.find('\n', at) + 1;
  text.replace(at, text.find('\n', at) - at, with);
}

// The list on the line of resume_extra (or another block) that begins so, with more entries at its
// end.
void lengthen_extra_line(std::string& text, const std::string& begins, const std::string& more,
                         const std::string& block = "\nresume_extra:{\n") {
  std::size_t at = text.find(block) + 1;
  while (text.compare(at, begins.size(), begins) != 0) at = text.find('\n', at) + 1;
  text.insert(text.rfind(']', text.find('\n', at)), more);
}

// Restart files edited so that they no longer match their saved state, or holding saved numbers no
// run writes: each resumed run is refused, with its one line and status 1, before it writes anything.
// Each restart is given one more snapshot: a finished run would have nothing left to run.
const Bad_number kBadRestarts[] = {
    // The user's list, which a resume keeps as given, with an entry it could not write.
    {"user_specify.zel", {}, "invalid switch.INIT_distribution.user_specify.Particles[4].v.x: no value (an entry of "
     "the list gives all six numbers)",
     [](std::string& t) {
       const std::string last = "{{13.52,8.0,8.0}{-0.1,0.1,0.0}}]";
       const std::size_t at = t.find(last);
       if (at != std::string::npos) t.replace(at, last.size(), "{{13.52,8.0,8.0}{-0.1,0.1,0.0}}{{1,2,3}{}}]");
     }},
    // Rows of the saved grid that the mesh does not fill (the samples have 16x16 rows of 18 values).
    {"shear.zel", {}, "invalid resume: the saved fluid holds 17 values in its row "
     "resume.CONTINUE.Saved_Data.Zeta[0][0], the 16x16x16 mesh asks for 18", [](std::string& t) { shorten_row(t, 0); }},
    {"shear.zel", {}, "invalid resume: the saved fluid holds 0 values in its row "
     "resume.CONTINUE.Saved_Data.Zeta[3][1], the 16x16x16 mesh asks for 18", [](std::string& t) { empty_row(t, 49); }},
    // A row a million values long, or a million more particles, are refused as any other without
    // being held: read only as far as the mesh and the particles give them (the check of each run's
    // peak below).
    {"shear.zel", {}, "invalid resume: the saved fluid holds 1000018 values in its row "
     "resume.CONTINUE.Saved_Data.Zeta[0][0], the 16x16x16 mesh asks for 18",
     [](std::string& t) { lengthen_row(t, 0, 1000000); }},
    {"electrolyte.zel", {}, "invalid resume: the saved ion concentration 0 holds 1000018 values in its row "
     "resume.CONTINUE.Saved_Data.Concentration[0][15][15], the 16x16x16 mesh asks for 18",
     [](std::string& t) { lengthen_row(t, 256 + 255, 1000000, "{0.0}"); }},
    {"shear.zel", {}, "invalid resume: the saved state holds 25002 particles, object_type asks for 2",
     [](std::string& t) { repeat_particle(t, 25000); }},
    // Longer than the run's peak: refused by reading the row a block at a time.
    {"shear.zel", {}, "invalid resume: the saved state holds 80002 particles, object_type asks for 2",
     [](std::string& t) { repeat_particle(t, 80000); }},
    {"shear.zel", {"mesh.NPX=3"}, "invalid resume: the saved fluid holds 16x16x16 points, mesh asks for 8x16x16"},
    {"shear.zel", {}, "invalid resume: the saved fluid holds 0 values in its row "
     "resume.CONTINUE.Saved_Data.Zeta[0][15], the 16x16x16 mesh asks for 18", [](std::string& t) { drop_row(t, 15); }},
    {"shear.zel", {}, "invalid resume: the saved fluid holds 17 rows in its plane resume.CONTINUE.Saved_Data.Zeta[0], "
     "the 16x16x16 mesh asks for 16", [](std::string& t) { repeat_row(t, 1); }},
    // One element of a row emptied: the element is named, the first of the row too.
    {"shear.zel", {}, "invalid resume: the saved state has no value at resume.CONTINUE.Saved_Data.Zeta[0][1][2] "
     "(written emptied, {})", [](std::string& t) { empty_element(t, 1, 2); }},
    {"shear.zel", {}, "invalid resume: the saved state has no value at resume.CONTINUE.Saved_Data.Zeta[0][1][0] "
     "(written emptied, {})", [](std::string& t) { empty_element(t, 1, 0); }},
    // A value where every run holds 0 in an earlier row: the grid's shape and members are refused first.
    {"shear.zel", {kSaved + "Zeta[0][0][1].zeta0=0.5"}, "invalid resume: the saved state has no value at "
     "resume.CONTINUE.Saved_Data.Zeta[0][1][2] (written emptied, {})", [](std::string& t) { empty_element(t, 1, 2); }},
    {"electrolyte.zel", {}, "invalid resume: the saved ion concentration 0 holds 17 values in its row "
     "resume.CONTINUE.Saved_Data.Concentration[0][2][5], the 16x16x16 mesh asks for 18",
     [](std::string& t) { shorten_row(t, 256 + 2 * 16 + 5); }},
    // Entries every run saves as 0: waves the 2/3 rule drops (kz, |kx| or |ky| of 6 and more on the
    // 16x16x16 mesh), the vorticity of k = 0 and the imaginary part of a concentration's k = 0.
    // A saved momentum density that a steady shear run drops, of a shape no run saves on its mesh.
    {"shear.zel", {}, "invalid resume: the saved momentum density (resume_extra.Momentum_x) holds 1x1x1 points, mesh "
     "asks for 16x16x16",
     [](std::string& t) { t.replace(t.rfind("\\end{data}"), 0, "resume_extra.Momentum_x[][][]:[[[{7.5}]]]\n"); }},
    {"shear.zel", {}, "invalid resume: the saved momentum density (resume_extra.Momentum_x) holds 500000x1x1 points, "
     "mesh asks for 16x16x16",
     [](std::string& t) {
       std::string planes = "resume_extra.Momentum_x[][][]:[";
       for (int n = 0; n < 500000; ++n) planes += "[[{7.5}]]";
       t.replace(t.rfind("\\end{data}"), 0, planes + "]\n");
     }},
    // A long kept user list costs little more than its text: refused late, within the peak below.
    {"shear.zel", {kSaved + "Zeta[0][0][12].zeta1=1000000.0"},
     "invalid resume: the saved fluid holds 1e+06 at resume.CONTINUE.Saved_Data.Zeta[0][0][12].zeta1, where every run "
     "holds 0 (a wave the 2/3 rule drops)",
     [](std::string& t) {
       std::string list = "switch.INIT_distribution.user_specify.Particles[]:[";
       for (int n = 0; n < 20000; ++n) list += "{{1 1 1}{0 0 0}}";
       t.replace(t.rfind("\\end{data}"), 0, list + "]\n");
     }},
    {"shear.zel", {kSaved + "Zeta[0][0][12].zeta1=1000000.0"},
     "invalid resume: the saved fluid holds 1e+06 at resume.CONTINUE.Saved_Data.Zeta[0][0][12].zeta1, where every run "
     "holds 0 (a wave the 2/3 rule drops)"},
    {"shear.zel", {kSaved + "Zeta[10][0][3].zeta0=-1e-300"},
     "invalid resume: the saved fluid holds -1e-300 at resume.CONTINUE.Saved_Data.Zeta[10][0][3].zeta0, where every "
     "run holds 0 (a wave the 2/3 rule drops)"},
    {"shear.zel", {kSaved + "Zeta[5][6][11].zeta1=2.5"},
     "invalid resume: the saved fluid holds 2.5 at resume.CONTINUE.Saved_Data.Zeta[5][6][11].zeta1, where every run "
     "holds 0 (a wave the 2/3 rule drops)"},
    {"shear.zel", {kSaved + "Zeta[0][0][1].zeta0=0.5"},
     "invalid resume: the saved fluid holds 0.5 at resume.CONTINUE.Saved_Data.Zeta[0][0][1].zeta0, where every run "
     "holds 0 (the vorticity of k = 0)"},
    {"electrolyte.zel", {kSaved + "Concentration[0][0][0][17].ck=1000000.0"},
     "invalid resume: the saved ion concentration 0 holds 1e+06 at "
     "resume.CONTINUE.Saved_Data.Concentration[0][0][0][17].ck, where every run holds 0 (a wave the 2/3 rule drops)"},
    {"electrolyte.zel", {kSaved + "Concentration[0][6][4][2].ck=0.25"},
     "invalid resume: the saved ion concentration 0 holds 0.25 at "
     "resume.CONTINUE.Saved_Data.Concentration[0][6][4][2].ck, where every run holds 0 (a wave the 2/3 rule drops)"},
    {"electrolyte.zel", {kSaved + "Concentration[0][0][0][1].ck=0.25"},
     "invalid resume: the saved ion concentration 0 holds 0.25 at "
     "resume.CONTINUE.Saved_Data.Concentration[0][0][0][1].ck, where every run holds 0 (the imaginary part of k = 0)"},
    // The constants go with the items written since: a file that records its output but has lost
    // them (or a part) is no older restart.
    {"shear.zel", {}, "invalid resume: the saved state has no value at resume_constants.DX, which every restart that "
     "holds resume_extra.output has", drop_constants},
    // A parameter structure emptied, in the file's own form or by a line that gives it anew, is given
    // with no value, not missing: its members would resume as 0.
    {"shear.zel", {}, "invalid gravity: no value (written emptied, {}, it gives none of its members)",
     [](std::string& t) { t.replace(t.find("gravity:{0.0,\"-Y\"}"), 18, "gravity:{}"); }},
    {"shear.zel", {}, "invalid " + kShear + "External_field.DC: no value (written emptied, {}, it gives none of its members)",
     [](std::string& t) { t.insert(t.rfind("\\end{data}"), kShear + "External_field.DC:{}\n"); }},
    {"electrolyte.zel", {},
     "invalid resume: the saved state has no value at resume_constants.Species[0].Surface_charge, "
     "which every restart that holds resume_extra.output has", [](std::string& t) { empty_constants_line(t, 1); }},
    {"electrolyte.zel", {}, "invalid resume: the saved state has no value at resume_constants.Ions[0].Valency, which "
     "every restart that holds resume_extra.output has", [](std::string& t) { empty_constants_line(t, 2); }},
    // A charge or valency edited with its constant: the saved ions no longer neutralise the particles.
    {"electrolyte.zel",
     {"object_type.spherical_particle.Particle_spec[0].Surface_charge=20.0",
      "resume_constants.Species[0].Surface_charge=20.0"},
     "invalid resume: the saved amounts of ions (resume_extra.Total_solute) carry the charge -20, the particles of "
     "object_type 40: the resumed run would not be neutral"},
    {"electrolyte.zel",
     {kEl + "Add_salt.saltfree.Valency_counterion=-2.0", "resume_constants.Ions[0].Valency=-2.0"},
     "invalid resume: the saved amounts of ions (resume_extra.Total_solute) carry the charge -40, the particles of "
     "object_type 20: the resumed run would not be neutral"},
    {"electrolyte.zel", {"resume_extra.Total_solute[0].amount=-20.0"},
     "invalid resume_extra.Total_solute[0].amount: -20.0 (a saved amount of ions is positive)"},
    // The first bad grid value in the order of the points is named, whether a vorticity or a concentration.
    {"electrolyte.zel", {kSaved + "Zeta[0][0][3].zeta0=nan", kSaved + "Concentration[0][0][0][2].ck=-inf"},
     "invalid resume.CONTINUE.Saved_Data.Concentration[0][0][0][2].ck: -inf (not a finite number)"},
    // A generator state no run has, with the thermal noise that would draw on it switched on.
    {"oblique_shear.zel", {"resume_extra.random.MT_state=\"" + zero_state() + "\"", kOblique + "kBT=0.001"},
     "invalid resume_extra.random.MT_state (not a state of the random generator: words 1 to 623 all 0 and the top "
     "bit of word 0 clear: it gives 0 forever)"},
    {"oblique_shear.zel", {"resume_extra.random.MT_state=\"" + negative_word_state() + "\"", kOblique + "kBT=0.001"},
     "invalid resume_extra.random.MT_state (not a state of the random generator: word 3: -1, not a whole number "
     "from 0 to 4294967295)"},
    // Entries every run saves as 0 (the oblique grid's step alone keeps the waves the 2/3 rule drops).
    {"oblique_shear.zel", {kSaved + "Zeta[0][0][0].zeta0=1e-30"},
     "invalid resume: the saved fluid holds 1e-30 at resume.CONTINUE.Saved_Data.Zeta[0][0][0].zeta0, where every run "
     "holds 0 (the vorticity of k = 0)"},
    {"oblique_shear.zel", {kSaved + "oblique.degree_oblique=1e300"},
     "invalid degree_oblique: 1e+300 (a saved oblique strain lies in [0, 1))"},
    {"oblique_shear.zel", {kSaved + "oblique.degree_oblique=-0.5"},
     "invalid degree_oblique: -0.5 (a saved oblique strain lies in [0, 1))"},
    {"oblique_shear.zel", {kSaved + "uk_dc.x=nan"},
     "invalid resume.CONTINUE.Saved_Data.uk_dc.x: nan (not a finite number)"},
    {"oblique_shear.zel", {kSaved + "Particles[1].R.y=-1e9"},
     "invalid resume.CONTINUE.Saved_Data.Particles[1].R.y: -1e+09 (a saved position lies in the box [0, 16))"},
    {"oblique_shear.zel", {kSaved + "Particles[0].v.x=400.0"},
     "invalid resume.CONTINUE.Saved_Data.Particles[0].v.x: 400.0 (a saved velocity that carries the particle 20 per "
     "step of 0.05, more than the box's longest side 16)"},
    // Grid values are read a row at a time: a bad one inside a row still names its point.
    {"oblique_shear.zel", {kSaved + "Zeta[1][2][3].zeta1=inf"},
     "invalid resume.CONTINUE.Saved_Data.Zeta[1][2][3].zeta1: inf (not a finite number)"},
    // The first bad value in the order of the points is named, whichever part holds it.
    {"oblique_shear.zel", {kSaved + "Zeta[1][2][4].zeta0=nan", kSaved + "Zeta[1][2][3].zeta1=inf"},
     "invalid resume.CONTINUE.Saved_Data.Zeta[1][2][3].zeta1: inf (not a finite number)"},
    {"oblique_shear.zel", {kSaved + "shear.Shear_rate_eff=1e308"},
     "invalid resume.CONTINUE.Saved_Data.shear.Shear_rate_eff: 1e+308 (the strain per step "
     "|Shear_rate_eff|*delta_t must be below 1)"},
    {"oblique_shear.zel", {kSaved + "shear.Shear_strain_realized=1e308"},
     "invalid resume.CONTINUE.Saved_Data.shear.Shear_strain_realized: 1e+308 (each step adds less than 1, and the "
     "state saved at step 10 holds 11 steps: at most 11)"},
    {"oblique_shear.zel", {kSaved + "jikan.time=-0.5"},
     "invalid resume.CONTINUE.Saved_Data.jikan.time: -0.5 (must not be negative)"},
    {"oblique_shear.zel", {kSaved + "jikan.time=1e300"},
     "invalid resume.CONTINUE.Saved_Data.jikan.time: 1e+300 (so large that a step of delta_t no longer advances "
     "it)"},
    {"oblique_shear.zel", {kOblique + "DX=2.0"},
     "invalid resume: the saved state lies on a grid of spacing 1, constitutive_eq.Shear_Navier_Stokes_Lees_Edwards.DX "
     "asks for 2"},
    // A state text far longer than any state (48 MB) is refused as it is read, without being held,
    // not even by the scan (last of its sample's rows: the text it makes here leaves this process
    // larger for the rows after it).
    {"oblique_shear.zel", {},
     "saved.zel:line 311 near \"\"\": resume_extra.random.MT_state is a string longer than 68750 characters, the most "
     "its item takes.",
     [](std::string& t) {
       std::string words;
       for (int n = 0; n < 24000000; ++n) words += " 1";
       t.insert(t.find("{\"", t.find("\nresume_extra:{\n")) + 2, words);
     }},
    // An edit a resume allows, that the steps can not follow.
    {"chain.zel", {"time_increment.manual.delta_t=7"},
     "invalid delta_t: 7.0 (the bonds of a chain, of stiffness 61.3284 at their rest length 3.84359, swing its beads at "
     "omega = sqrt(4*stiffness/mass) = 1.91318: an explicit step can not follow them, omega*delta_t = 13.3923 exceeds "
     "2)"},
    // A saved value emptied is refused as a missing one, named as the file writes it (the entry
    // written emptied), the items added since the first restarts too: every restart that holds
    // resume_constants holds them.
    {"oblique_shear.zel", {},
     "invalid resume: the saved state has no value at " + kSaved + "Particles[0].R (written emptied, {})",
     [](std::string& t) { empty_particle_vector(t, 0, 0); }},
    {"oblique_shear.zel", {},
     "invalid resume: the saved state has no value at " + kSaved + "Particles[1].v (written emptied, {})",
     [](std::string& t) { empty_particle_vector(t, 1, 1); }},
    {"oblique_shear.zel", {},
     "invalid resume: the saved state has no value at " + kSaved + "Particles[0].v_old (written emptied, {})",
     [](std::string& t) { empty_particle_vector(t, 0, 2); }},
    {"oblique_shear.zel", {},
     "invalid resume: the saved state has no value at " + kSaved + "Particles[1].omega (written emptied, {})",
     [](std::string& t) { empty_particle_vector(t, 1, 11); }},
    {"oblique_shear.zel", {},
     "invalid resume: the saved state has no value at " + kSaved + "Particles[0].fr_impulse (written emptied, {})",
     [](std::string& t) { empty_particle_vector(t, 0, 19); }},
    {"oblique_shear.zel", {},
     "invalid resume: the saved state has no value at " + kSaved + "uk_dc (written emptied, {})",
     [](std::string& t) { empty_saved_line(t, 0); }},
    {"oblique_shear.zel", {},
     "invalid resume: the saved state has no value at " + kSaved + "jikan (written emptied, {})",
     [](std::string& t) { empty_saved_line(t, 1); }},
    {"oblique_shear.zel", {},
     "invalid resume: the saved state has no value at " + kSaved + "oblique (written emptied, {})",
     [](std::string& t) { empty_saved_line(t, 2); }},
    {"oblique_shear.zel", {},
     "invalid resume: the saved state has no value at " + kSaved + "shear (written emptied, {})",
     [](std::string& t) { empty_saved_line(t, 3); }},
    // The whole state, or the block that holds it, written emptied after it.
    {"shear.zel", {},
     "invalid resume: the saved state has no value at resume.CONTINUE.Saved_Data (written emptied, {})",
     [](std::string& t) { t.insert(t.rfind("\\end{data}"), "resume.CONTINUE.Saved_Data:{}\n"); }},
    {"shear.zel", {}, "invalid resume: the saved state has no value at resume.CONTINUE (written emptied, {})",
     [](std::string& t) { t.insert(t.rfind("\\end{data}"), "resume.CONTINUE:{}\n"); }},
    {"oblique_shear.zel", {},
     "invalid resume: the saved state has no value at resume_extra.random (written emptied, {})",
     [](std::string& t) { replace_extra_line(t, " {\"", " {}"); }},
    {"electrolyte.zel", {},
     "invalid resume: the saved state has no value at resume_extra.Total_solute[0] (written emptied, {})",
     [](std::string& t) { replace_extra_line(t, " [{", " [{}]"); }},
    {"oblique_shear.zel", {},
     "invalid resume: the saved state has no value at resume_extra.layout.Species[0] (written emptied, {})",
     [](std::string& t) { replace_extra_line(t, "  [{", "  [{}]"); }},
    {"oblique_shear.zel", {},
     "invalid resume: the saved state has no value at resume_extra.output (written emptied, {})",
     [](std::string& t) { replace_extra_line(t, " {\"out.zel\"", " {}"); }},
    {"electrolyte.zel", {}, "invalid resume: the saved state has no value at resume_extra.Total_solute[0].amount",
     [](std::string& t) { replace_extra_line(t, " [{", " []"); }},
    // Lists of the extras lengthened: refused by their lengths.
    {"electrolyte.zel", {},
     "invalid resume: the saved amounts of ions (resume_extra.Total_solute) number 4 entries, constitutive_eq asks "
     "for 1",
     [](std::string& t) { lengthen_extra_line(t, " [{", "{1.0}{1.0}{1.0}"); }},
    {"oblique_shear.zel", {}, "invalid resume: the saved state holds 2 species, object_type asks for 1",
     [](std::string& t) { lengthen_extra_line(t, "  [{", "{1,0}"); }},
    // The species table lengthened past the saved species.
    {"shear.zel", {}, "invalid resume: the saved state holds 1 species, object_type asks for 3",
     [](std::string& t) { t.replace(t.find("[{2,1.0,0.0}]"), 13, "[{2,1.0,0.0}{0,1.0,0.0}{0,1.0,0.0}]"); }},
    // The same where the first read, which holds the saved arrays to caps, fails on a saved value of
    // another kind and the read that passes them over is made: refused before the rows are built.
    {"shear.zel", {}, "invalid resume: the saved state holds 1 species, object_type asks for 100001",
     [](std::string& t) {
       std::string rows = "[{2,1.0,0.0}";
       for (int n = 0; n < 100000; ++n) rows += "{0,1.0,0.0}";
       t.replace(t.find("[{2,1.0,0.0}]"), 13, rows + "]");
       const std::size_t value = t.find("[{", t.find("\nresume:{")) + 2;
       t.replace(value, t.find(',', value) - value, "\"a\"");
     }},
    // Read whole: refused from the length the capped read counts, its rows not held.
    {"shear.zel", {}, "invalid resume: the saved state holds 1 species, object_type asks for 1000001",
     [](std::string& t) {
       std::string rows = "[{2,1.0,0.0}";
       for (int n = 0; n < 1000000; ++n) rows += "{0,1.0,0.0}";
       t.replace(t.find("[{2,1.0,0.0}]"), 13, rows + "]");
     }},
    {"chain.zel", {}, "invalid resume: the saved state holds 1 species, object_type asks for 2",
     [](std::string& t) { t.replace(t.find("[{4,1,2.0,0.0}]"), 15, "[{4,1,2.0,0.0}{4,1,2.0,0.0}]"); }},
    // The species table of the other particle type, which a run writes empty, given rows.
    {"shear.zel", {}, "invalid resume: object_type.chain.Chain_spec holds 2 rows, a spherical_particle run writes it empty",
     [](std::string& t) { t.replace(t.find("[]", t.find("\nobject_type:{")), 2, "[{1,0,1.0,0.0}{1,0,1.0,0.0}]"); }},
    {"shear.zel", {},
     "invalid resume: object_type.chain.Chain_spec holds 1000000 rows, a spherical_particle run writes it empty",
     [](std::string& t) {
       std::string rows = "[";
       for (int n = 0; n < 1000000; ++n) rows += "{1,0,1.0,0.0}";
       t.replace(t.find("[]", t.find("\nobject_type:{")), 2, rows + "]");
     }},
    {"chain.zel", {},
     "invalid resume: object_type.spherical_particle.Particle_spec holds 1 row, a chain run writes it empty",
     [](std::string& t) { t.replace(t.find("[]", t.find("\nobject_type:{")), 2, "[{0,1.0,0.0}]"); }},
    {"electrolyte.zel", {},
     "invalid resume: the saved charges of species (resume_constants.Species) number 2 entries, object_type asks "
     "for 1",
     [](std::string& t) { lengthen_extra_line(t, " [{10", "{999.0}", "\nresume_constants:{\n"); }},
    {"electrolyte.zel", {},
     "invalid resume: the saved valences of ion species (resume_constants.Ions) number 2 entries, constitutive_eq "
     "asks for 1",
     [](std::string& t) { lengthen_extra_line(t, " [{-1", "{3.0}", "\nresume_constants:{\n"); }},
    // A structure of several lines emptied, and the particles' list written empty.
    {"oblique_shear.zel", {},
     "invalid resume: the saved state has no value at resume_extra.layout (written emptied, {})",
     [](std::string& t) {
       const std::size_t at = t.find(" {\n  \"", t.find("\nresume_extra:{\n"));
       t.replace(at, t.find("\n }\n", at) + 3 - at, " {}");
     }},
    {"shear.zel", {}, "invalid resume: the saved state holds 0 particles, object_type asks for 2",
     [](std::string& t) {
       const std::size_t at = saved_particles_at(t);
       t.replace(at, t.find('\n', at) - at, "[]");
     }},
    // Items edited away from the saved state.
    {"shear.zel", {"mesh.NPX=5"}, "invalid resume: the saved fluid holds 16x16x16 points, mesh asks for 32x16x16"},
    {"shear.zel", {"mesh.NPZ=3"}, "invalid resume: the saved fluid holds 16x16x16 points, mesh asks for 16x16x8"},
    // Another grid spacing would stretch the saved box under the saved positions and fields: any
    // other number, to the last digit, is refused (a larger one keeps every position in the box).
    {"shear.zel", {kShear + "DX=0.5"},
     "invalid resume: the saved state lies on a grid of spacing 1, constitutive_eq.Shear_Navier_Stokes.DX asks for "
     "0.5"},
    {"shear.zel", {kShear + "DX=1.0000000000000002"},
     "invalid resume: the saved state lies on a grid of spacing 1, constitutive_eq.Shear_Navier_Stokes.DX asks for "
     "1.0000000000000002"},
    {"shear.zel", {"object_type.spherical_particle.Particle_spec[0].Particle_number=3"},
     "invalid resume: the saved species 0 holds 2 particles, object_type asks for 3"},
    {"shear.zel",
     {"object_type.spherical_particle.Particle_spec[1].Particle_number=1",
      "object_type.spherical_particle.Particle_spec[1].MASS_RATIO=1.0",
      "object_type.spherical_particle.Particle_spec[1].Surface_charge=0.0"},
     "invalid resume: the saved state holds 1 species, object_type asks for 2"},
    {"shear.zel",
     {"object_type.type=\"chain\"", kChain0 + "Beads_number=2", kChain0 + "Chain_number=1",
      kChain0 + "MASS_RATIO=1.0", kChain0 + "Surface_charge=0.0"},
     "invalid resume: the saved particles are spherical_particle, object_type.type asks for chain"},
    {"chain.zel", {kChain0 + "Beads_number=2", kChain0 + "Chain_number=2"},
     "invalid resume: the saved chains of species 0 have 4 beads, object_type asks for 2"},
    {"chain.zel", {kNs + "DX=1.5"},
     "invalid resume: the saved state lies on a grid of spacing 1, constitutive_eq.Navier_Stokes.DX asks for 1.5"},
    {"shear.zel",
     {"constitutive_eq.type=\"Shear_Navier_Stokes_Lees_Edwards\"", kOblique + "DX=1.0", kOblique + "RHO=1.0",
      kOblique + "ETA=1.0", kOblique + "External_field.type=\"DC\"", kOblique + "External_field.DC.Shear_rate=0.05"},
     "invalid resume: the saved state is of a Shear_Navier_Stokes run, constitutive_eq.type asks for "
     "Shear_Navier_Stokes_Lees_Edwards"},
    {"shear.zel",
     {kShear + "External_field.type=\"AC\"", kShear + "External_field.AC.Shear_rate=0.05",
      kShear + "External_field.AC.Frequency=0.5"},
     "invalid resume: the saved momentum density holds no points, oscillatory shear asks for 16x16x16"},
    {"electrolyte.zel", salt_with({}), "invalid resume: the saved state holds 1 ion species, constitutive_eq asks for 2"},
    {"electrolyte.zel", {kEl + "DX=2.0"},
     "invalid resume: the saved state lies on a grid of spacing 1, constitutive_eq.Electrolyte.DX asks for 2"},
    // The saved ions balance the particles' charge: neither charge nor valency may change under them.
    {"electrolyte.zel", {"object_type.spherical_particle.Particle_spec[0].Surface_charge=30.0"},
     "invalid resume: the saved particles of species 0 carry the charge 10, "
     "object_type.spherical_particle.Particle_spec[0].Surface_charge asks for 30"},
    {"electrolyte.zel", {kEl + "Add_salt.saltfree.Valency_counterion=-2.0"},
     "invalid resume: the saved ion species 0 has the valency -1, "
     "constitutive_eq.Electrolyte.Add_salt.saltfree.Valency_counterion asks for -2"},
    {"electrolyte.zel",
     {"constitutive_eq.type=\"Navier_Stokes\"", kNs + "DX=1.0", kNs + "RHO=1.0", kNs + "ETA=1.0"},
     "invalid resume: the saved state is of an Electrolyte run, constitutive_eq.type asks for Navier_Stokes"},
};

// Each case of kBadRestarts on the restart file of its sample's run: status 1 and its line, the
// output file as it was, no restart file and no scratch entries left.
bool bad_restart(const std::string& engine, const fs::path& examples) {
  bool ok = true;
  std::string sample;
  fs::path dir;
  int snaps = 0;
  long first_peak_kb = 0;  // of the sample's run that made the restart
  for (const Bad_number& c : kBadRestarts) {
    if (c.sample != sample) {
      if (ok && !dir.empty()) testscratch::Remove_folder(dir);
      sample = c.sample;
      dir = scratch(examples, sample);
      if (run_engine_within(engine, dir, sample, "first.txt", 20) != 0) return false;
      first_peak_kb = last_peak_kb;
      fs::rename(dir / "res.zel", dir / "first_res.zel");
      ZELManager(((dir / "first_res.zel").string()), 0).get(std::string("output.Num_snap"), snaps);
    }
    fs::copy_file(dir / "first_res.zel", dir / "saved.zel", fs::copy_options::overwrite_existing);
    set_items(dir / "saved.zel", c.items);
    set_snapshots(dir / "saved.zel", snaps + 1);
    if (c.edit) {
      std::string text = slurp_binary(dir / "saved.zel");
      c.edit(text);
      std::ofstream(dir / "saved.zel", std::ios::binary | std::ios::trunc) << text;
    }
#if defined(__GLIBC__)
    // The memory a long edit freed goes back to the system: the run's peak begins at this process's
    // size when it forks.
    malloc_trim(0);
#endif
    const std::string output = slurp_binary(dir / "out.zel");
    const int status = run_engine_within(engine, dir, "saved.zel", "stderr.txt", 20);
    const std::string err = slurp(dir / "stderr.txt");
    const bool kept = slurp_binary(dir / "out.zel") == output && !fs::exists(dir / "res.zel") &&
                      temporary_entries(dir).empty();
    // A refusal holds little more than the run whose restart it reads (both peaks begin at the
    // size of this process, which forks them), however long the file's arrays. Under the address
    // sanitizer this process keeps what it freed, and the peaks tell nothing of the engine.
#if defined(__SANITIZE_ADDRESS__)
    const bool small = true;
#else
    const bool small = last_peak_kb <= first_peak_kb + first_peak_kb / 2;
#endif
    if (status != 1 || last_line(err) != c.line + "\n" || messages_of(err) != 1 || !kept || !small) {
      const std::string what = c.items.empty() ? std::string("an edit") : c.items[0];
      std::cerr << sample << " restart with " << what << ": status " << status << ", standard error ends\n"
                << last_line(err) << "want\n" << c.line << "\n" << (kept ? "" : "and its files changed\n")
                << (small ? "" : "and it took " + std::to_string(last_peak_kb) + " kB, the run " +
                                     std::to_string(first_peak_kb) + " kB\n");
      ok = false;
      fs::remove(dir / "res.zel");
    }
  }
  if (ok) testscratch::Remove_folder(dir);
  return ok;
}

// Restart files whose saved numbers are edited into texts the file reader refuses: the saved step
// ("{10," made "{nan,") and a value of a saved grid row. Each is refused at its line, naming the
// item in the saved state, before any file is written; the step never resumes as step 0.
bool bad_restart_text(const std::string& engine, const fs::path& examples) {
  struct Edit {
    const char* what;
    std::function<std::size_t(std::string&)> edit;  // npos when the text is not found
    std::string line;
  };
  const Edit edits[] = {
      {"the saved step nan",
       [](std::string& text) {
         const std::size_t at = text.find("{10,");
         if (at != std::string::npos) text.replace(at, 3, "{nan");
         return at;
       },
       "near \"nan\": resume.CONTINUE.Saved_Data.jikan.ts:nan is not a finite number" + kInts},
      {"a malformed grid value",
       [](std::string& text) {
         const std::size_t at = text.find("[{", saved_row_at(text, 1));
         if (at != std::string::npos) text.replace(at + 2, text.find(',', at) - at - 2, "1.5x");
         return at;
       },
       "near \"1.5x\": resume.CONTINUE.Saved_Data.Zeta[0][1][0].zeta0:1.5x is a malformed number."},
  };
  const fs::path dir = scratch(examples, "shear.zel");
  if (run_engine_within(engine, dir, "shear.zel", "first.txt", 20) != 0) return false;
  fs::rename(dir / "res.zel", dir / "first_res.zel");
  bool ok = true;
  for (const Edit& e : edits) {
    fs::copy_file(dir / "first_res.zel", dir / "saved.zel", fs::copy_options::overwrite_existing);
    set_snapshots(dir / "saved.zel", 4);
    std::string text = slurp_binary(dir / "saved.zel");
    const std::size_t at = e.edit(text);
    if (at == std::string::npos) {
      std::cerr << e.what << ": no place for it in the restart file\n";
      return false;
    }
    std::ofstream(dir / "saved.zel", std::ios::binary | std::ios::trunc) << text;
    const std::size_t line = static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n')) + 1;
    const std::string output = slurp_binary(dir / "out.zel");
    const int status = run_engine_within(engine, dir, "saved.zel", "stderr.txt", 20);
    const std::string err = slurp(dir / "stderr.txt");
    const std::string want = "saved.zel:line " + std::to_string(line) + " " + e.line + "\n";
    const bool good = status == 1 && last_line(err) == want && messages_of(err) == 1 &&
                      slurp_binary(dir / "out.zel") == output && !fs::exists(dir / "res.zel");
    if (!good) {
      std::cerr << "restart with " << e.what << ": status " << status << ", want 1 and a line ending\n" << want << err;
      ok = false;
    }
  }
  if (ok) fs::remove_all(dir);
  return ok;
}

// Every bad number of the table ends its run within the time limit, with status 1 and its line as
// the last line of the standard error stream (and nowhere before), having spent little memory.
int bad_numbers(const std::string& engine, const fs::path& examples) {
  constexpr int kLimit = 20;  // seconds
  constexpr long kPeakKb = 500 * 1024;
  int failures = 0;
  for (const Bad_number& c : kBadNumbers) {
    const fs::path dir = scratch(examples, c.sample);
    const std::size_t line = set_text(dir / c.sample, c.items);
    const int status = run_engine_within(engine, dir, c.sample, "stderr.txt", kLimit);
    const std::string err = slurp(dir / "stderr.txt");
    // A number the file reader refuses: its one line names the file (as given) and the line of the
    // last item, and the run ends before it creates a file.
    const bool read = c.line.rfind("near ", 0) == 0;
    const std::string place = std::string(c.sample) + ":line " + std::to_string(line) + " ";
    const std::string want = (read ? place + c.line : c.line) + "\n";
    const std::string last = last_line(err);
    // A refused new run ends before it creates a file.
    const bool refused = c.edit == nullptr;
    const bool made = fs::exists(dir / "out.zel") || fs::exists(dir / "res.zel");
    const bool ends_line = last.size() >= want.size() && last.compare(last.size() - want.size(), want.size(), want) == 0;
    const bool ends = read ? last == want && messages_of(err) == 1 && !made
                           : ends_line && last.size() == want.size() && err.find(want) == err.size() - want.size() &&
                                 messages_of(err) == 1 && !(refused && made);
    if (status != 1 || !ends) {
      std::cerr << c.sample << " with " << c.items.back() << ": status " << status
                << (status == -1 ? " (stopped after the time limit)" : "") << ", want 1 and the line\n  " << want
                << "\nstandard error ends:\n" << err.substr(err.size() > 400 ? err.size() - 400 : 0) << "\n";
      ++failures;
    } else if (last_peak_kb > kPeakKb) {
      std::cerr << c.sample << " with " << c.items.back() << ": refused after taking " << last_peak_kb << " kB\n";
      ++failures;
    }
    testscratch::Remove_folder(dir);
  }
  failures += bad_restart(engine, examples) ? 0 : 1;
  failures += bad_restart_text(engine, examples) ? 0 : 1;
  return failures == 0 ? 0 : 1;
}

// --- Meshes whose fields the machine can not give.

// A mesh that needs more than the address-space limit, or than the machine's physical memory, is
// refused at once with its figure and what the machine gives, having taken little memory; the
// sample runs under the same limit.
int memory(const std::string& engine, const fs::path& examples) {
  struct Case {
    std::vector<std::string> items;
    rlim_t as_limit;
    int status;
    std::string begins, ends;  // of the last line of standard error
  };
  const rlim_t gib = rlim_t{1} << 30;
  const std::string mesh = "invalid NPX+NPY+NPZ: ";
  std::vector<Case> cases = {
      {{"mesh.NPX=8", "mesh.NPY=8", "mesh.NPZ=7"}, gib, 1,
       mesh + "23 (the 256x256x128 mesh needs 2.42 GB of address space for the run's fields, more than the ",
       " GB the address-space limit of 1.07 GB leaves)\n"},
      {{}, gib, 0, "#res.zel end.\n", ""},
  };
  const double physical = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
  if (physical < 155e9) {
    cases.push_back({{"mesh.NPX=10", "mesh.NPY=10", "mesh.NPZ=10"}, 0, 1,
                     mesh + "30 (the 1024x1024x1024 mesh needs at least 155 GB of memory for the run's fields, more "
                     "than the ", " GB of physical memory)\n"});
  }
  int failures = 0;
  for (const Case& c : cases) {
    const fs::path dir = scratch(examples, "shear.zel");
    set_text(dir / "shear.zel", c.items);
    const int status = wait_engine(start_engine(engine, dir, "shear.zel", "stderr.txt", 0, c.as_limit), 20);
    const std::string end = last_line(slurp(dir / "stderr.txt"));
    if (c.as_limit > 0 && end.find("ReserveShadowMemoryRange") != std::string::npos) {
      // An address sanitizer can not start under an address-space limit.
      std::cout << "mesh " << (c.items.empty() ? "of the sample" : c.items[0]) << ": skipped under the sanitizer\n";
      fs::remove_all(dir);
      continue;
    }
    const bool line = end.rfind(c.begins, 0) == 0 && end.size() >= c.ends.size() &&
                      end.compare(end.size() - c.ends.size(), c.ends.size(), c.ends) == 0;
    if (status != c.status || !line || last_peak_kb > 500 * 1024) {
      std::cerr << "mesh " << (c.items.empty() ? "of the sample" : c.items[0]) << ": status " << status << ", "
                << last_peak_kb << " kB, standard error ends\n" << end << "want\n" << c.begins << "..." << c.ends;
      ++failures;
    }
    fs::remove_all(dir);
  }
  // Just above the limit the check asks for, the run holds all it takes to its end: its restart
  // file's copy of the saved grids included. Limits rise in steps of 2 MiB from the figure of the
  // first refusal; each run is refused with nothing made, or finishes.
  const std::vector<std::string> small_mesh{"mesh.NPX=6", "mesh.NPY=6", "mesh.NPZ=7", "output.GTS=1",
                                            "output.Num_snap=1"};
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's own records of this process's allocations grow in the child between the limit
  // and the engine's start: under a small limit the child can fail before the engine runs.
  std::cout << "limits near the figure: skipped under the sanitizer\n";
  return failures == 0 ? 0 : 1;
#endif
  for (const char* sample : {"shear.zel", "electrolyte.zel"}) {
    bool done = false;
    rlim_t limit = 0;
    for (int step = 0; !done && step < 48; ++step) {
      const fs::path dir = scratch(examples, sample);
      set_text(dir / sample, small_mesh);
      const rlim_t as_limit = limit > 0 ? limit : gib / 16;
      const int status = wait_engine(start_engine(engine, dir, sample, "stderr.txt", 0, as_limit), 60);
      const std::string err = slurp(dir / "stderr.txt");
      const std::string end = last_line(err);
      // A sanitizer's engine can not start, nor load its libraries, nor keep its own records of the
      // allocations (at any moment of the run), under a small limit.
      if (end.find("ReserveShadowMemoryRange") != std::string::npos ||
          end.find("error while loading shared libraries") != std::string::npos ||
          err.find("AddressSanitizer failed to allocate") != std::string::npos) {
        std::cout << "limits near the figure: skipped under the sanitizer\n";
        fs::remove_all(dir);
        done = true;
        continue;
      }
      const bool made = fs::exists(dir / "out.zel") || fs::exists(dir / "res.zel");
      const std::size_t needs = end.find("needs ");
      if (status == 0) {
        done = true;
      } else if (status != 1 || made || end.rfind(mesh, 0) != 0 || needs == std::string::npos) {
        std::cerr << sample << " under " << as_limit << " bytes of address space: status " << status
                  << (made ? ", data files made" : "") << ", standard error ends\n"
                  << err.substr(err.size() > 600 ? err.size() - 600 : 0);
        ++failures;
        done = true;
      } else if (limit == 0) {
        limit = static_cast<rlim_t>(std::strtod(end.c_str() + needs + 6, nullptr) * 1e9);
      } else {
        limit += rlim_t{2} << 20;
      }
      fs::remove_all(dir);
    }
    if (!done) {
      std::cerr << sample << ": refused under every limit up to " << limit << " bytes of address space\n";
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

// Sets the number of snapshots of a data file's run.
void set_snapshots(const fs::path& file, int snaps) {
  ZELManager z(file.string(), 0);
  z.put(std::string("output.Num_snap"), snaps);
  z.write();
}

// The step numbers of the output file's records, in order; empty when it cannot be read.
std::vector<int> output_steps(const fs::path& file) {
  std::vector<int> steps;
  try {
    ZELManager out(file.string(), 0);
    for (unsigned r = 0; r < out.totalRecord(); ++r) {
      int t = -1;
      out.jump(static_cast<int>(r));
      out.get(std::string("t"), t);
      steps.push_back(t);
    }
  } catch (const std::exception& e) {
    std::cerr << file.filename().string() << " cannot be read: " << e.what() << "\n";
    steps.clear();
  }
  return steps;
}

// Names in dir that a save or an open file leaves while it works ("~" copies, "tmpdir" folders).
std::vector<std::string> temporary_entries(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.find('~') != std::string::npos || name.find("tmpdir") != std::string::npos) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

int durable(const std::string& engine, const fs::path& examples, const std::string& sample) {
  const fs::path dir = scratch(examples, sample);
  if (run_engine(engine, dir, sample, "first.txt") != 0) return 1;
  int snaps = 0, gts = 0;
  {
    ZELManager res((dir / "res.zel").string(), 0);
    res.get(std::string("output.Num_snap"), snaps);
    res.get(std::string("output.GTS"), gts);
  }
  set_snapshots(dir / "res.zel", 2 * snaps);
  const std::string restart = slurp_binary(dir / "res.zel");
  bool ok = true;
  auto check = [&](bool good, const std::string& what) {
    if (!good) std::cerr << what << "\n";
    ok = ok && good;
  };

  // Resumed in place: a limit that the new restart file passes stops its save at the end of the
  // run, which leaves both files as they were. A run stopped after its output (a kill before the
  // restart save) leaves output records past the restart step; a limit just above the output that
  // stays before them, below what the restart file takes, is refused at the start, the output as
  // it was.
  struct Limit {
    std::string stopped;  // the file whose save fails
    rlim_t size;
  };
  int restart_ts = -1;
  {
    ZELManager res((dir / "res.zel").string(), 0);
    res.get(std::string("resume.CONTINUE.Saved_Data.jikan.ts"), restart_ts);
  }
  for (const std::string stopped : {"res.zel", "out.zel"}) {
    if (stopped == "out.zel") {
      // The whole run, its restart file then put back as it was before the run.
      check(run_engine(engine, dir, "res.zel", "whole.txt") == 0, "the resumed run without a limit failed");
      std::ofstream(dir / "res.zel", std::ios::binary) << restart;
    }
    std::string output = slurp_binary(dir / "out.zel");
    std::vector<int> steps = output_steps(dir / "out.zel");
    rlim_t size = static_cast<rlim_t>(restart.size() / 2);
    if (stopped == "out.zel") {
      // The records past the restart step go with the blank line before each.
      const auto past = std::find_if(steps.begin(), steps.end(), [&](int t) { return t > restart_ts; });
      check(past != steps.end(), "the stopped run left no records past the restart step");
      std::size_t at = 0;
      for (auto s = steps.begin(); s <= past && at != std::string::npos; ++s) {
        at = output.find("\\begin{record}", s == steps.begin() ? 0 : at + 1);
      }
      if (at != std::string::npos && at > 0) output.resize(at - 1);
      steps.erase(past, steps.end());
      size = static_cast<rlim_t>(output.size() + 1);
    }
    const Limit limit{stopped, size};
    const std::string whole_output = slurp_binary(dir / "out.zel");
    const int status = run_engine(engine, dir, "res.zel", "limited.txt", limit.size);
    const std::string err = slurp(dir / "limited.txt");
    check(status == 1, limit.stopped + ": status " + std::to_string(status) + "\n" + err);
    // A limit below what the restart file takes is refused at the start, with nothing written.
    const std::string said = limit.stopped == "out.zel"
                                 ? "restart file res.zel can not be written: it takes at least "
                                 : "data file not saved: " + limit.stopped + ": " + std::strerror(EFBIG);
    check(err.find(said) != std::string::npos, limit.stopped + ": no message naming the file and the reason:\n" + err);
    check(slurp_binary(dir / "res.zel") == restart, limit.stopped + ": the restart file changed");
    check(slurp_binary(dir / "out.zel") == whole_output, limit.stopped + ": the output file changed");
    // The records already there stay readable.
    const std::vector<int> now = output_steps(dir / "out.zel");
    check(now.size() >= steps.size() && std::equal(steps.begin(), steps.end(), now.begin()),
          limit.stopped + ": earlier output records lost");
    for (const std::string& name : temporary_entries(dir)) check(false, limit.stopped + ": left behind: " + name);
  }

  // Killed part-way through a long run resumed in place, then resumed again from its restart file.
  set_snapshots(dir / "res.zel", 100000);
  const std::uintmax_t before = fs::file_size(dir / "out.zel");
  const pid_t pid = start_engine(engine, dir, "res.zel", "killed.txt");
  for (int i = 0; i < 2000 && fs::file_size(dir / "out.zel") < before + 4096; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  check(wait_engine(pid) == 128 + SIGKILL, "the long run was not killed");
  check(fs::file_size(dir / "out.zel") > before, "the killed run wrote no output records");
  // Wherever the kill came, the output now ends inside a record, as after a kill during an append.
  {
    const std::string output = slurp_binary(dir / "out.zel");
    const std::size_t last = output.rfind("\\begin{record}");
    check(last != std::string::npos, "no output records");
    if (last != std::string::npos) fs::resize_file(dir / "out.zel", last + (output.size() - last) / 2);
  }
  const std::size_t whole_records = output_steps(dir / "out.zel").size();
  // A killed run cannot remove its temporary entries; the run resumed after it leaves none of its own.
  const std::vector<std::string> stale = temporary_entries(dir);
  set_snapshots(dir / "res.zel", 2 * snaps + 1);
  const int status = run_engine(engine, dir, "res.zel", "resumed.txt");
  const std::string err = slurp(dir / "resumed.txt");
  check(status == 0, "resumed after the kill: status " + std::to_string(status) + "\n" + err);
  check(err.find("############################ Parameters are restored.\n") != std::string::npos, "no restore line");
  check(err.find("out.zel ends in an incomplete record") != std::string::npos, "no warning on the cut record");
  // The records past the restart step that the killed run left are written again, once: the
  // output holds one record per snapshot.
  std::vector<int> snapshots;
  for (int n = 0; n <= 2 * snaps + 1; ++n) snapshots.push_back(n * gts);
  check(output_steps(dir / "out.zel") == snapshots && whole_records > static_cast<std::size_t>(snaps + 1),
        "the resumed run's records are not one per snapshot");
  // (It may take over those of the killed run and leave fewer.)
  const std::vector<std::string> left = temporary_entries(dir);
  check(std::includes(stale.begin(), stale.end(), left.begin(), left.end()),
        "the resumed run left temporary entries behind");
  if (ok) testscratch::Remove_folder(dir);
  return ok ? 0 : 1;
}

// Resumes the sample's run in place where killed runs left their scratch entries, more of them than
// there are scratch names: it runs, and the user's own "~" file stays. Then resumes it with fewer
// snapshots than the restart file has done: refused, both files as they were.
int leftovers(const std::string& engine, const fs::path& examples, const std::string& sample) {
  const fs::path dir = scratch(examples, sample);
  if (run_engine(engine, dir, sample, "first.txt") != 0) return 1;
  int snaps = 0;
  {
    ZELManager res((dir / "res.zel").string(), 0);
    res.get(std::string("output.Num_snap"), snaps);
  }
  bool ok = true;
  auto check = [&](bool good, const std::string& what) {
    if (!good) std::cerr << what << "\n";
    ok = ok && good;
  };
  std::ofstream(dir / "res.zel~") << "the user's backup\n";
  for (int i = 0; i < 64; ++i) std::ofstream(dir / ("res.zelzeltmp" + std::to_string(i) + "~")) << "killed\n";
  fs::create_directory(dir / "out.zeltmpdir0");
  const std::vector<std::string> stale = temporary_entries(dir);
  set_snapshots(dir / "res.zel", snaps + 1);
  int status = run_engine(engine, dir, "res.zel", "resumed.txt");
  check(status == 0, "resumed among stale scratch entries: status " + std::to_string(status) + "\n" +
                         slurp(dir / "resumed.txt"));
  check(slurp(dir / "res.zel~") == "the user's backup\n", "the user's res.zel~ changed");
  const std::vector<std::string> left = temporary_entries(dir);
  check(std::includes(stale.begin(), stale.end(), left.begin(), left.end()) && left.size() < stale.size(),
        "the stale scratch entries were not taken over");
  // A run that goes on removes what killed runs left beside its files, also the entries it does not
  // need (the work folder of an extension killed after its rename).
  check(left == std::vector<std::string>{"res.zel~"}, "a finished run left stale scratch entries behind");

  set_snapshots(dir / "res.zel", snaps);
  const std::string restart = slurp_binary(dir / "res.zel");
  const std::string output = slurp_binary(dir / "out.zel");
  status = run_engine(engine, dir, "res.zel", "short.txt");
  const std::string err = slurp(dir / "short.txt");
  check(status == 1 && err.find("invalid ts") != std::string::npos,
        "resumed past its last step: status " + std::to_string(status) + "\n" + err);
  check(slurp_binary(dir / "res.zel") == restart && slurp_binary(dir / "out.zel") == output,
        "a run resumed past its last step changed its files");
  check(temporary_entries(dir) == left, "the refused run left temporary entries behind");
  if (ok) testscratch::Remove_folder(dir);
  return ok ? 0 : 1;
}

// Reports a failed check of the AVS run; the run is then a failure.
struct Checker {
  bool ok = true;
  template <class A, class B>
  void equal(const std::string& what, const A& got, const B& want) {
    if (!(got == want)) {
      std::cerr << what << ": got " << got << ", want " << want << "\n";
      ok = false;
    }
  }
  void near(const std::string& what, double got, double want, double tolerance) {
    if (!(std::fabs(got - want) <= tolerance)) {
      std::cerr << what << ": got " << got << ", want " << want << "\n";
      ok = false;
    }
  }
};

// Restart files edited as the input reference allows: the sample is run (with its items changed),
// its restart file edited and resumed for one more snapshot. The resumed run uses the edited values
// (it prints the line given) and its restart file holds every parameter the edited one held, the
// items of the kinds an edit switched away from included. Where the edits leave the run's course
// alone, undoing them and resuming once more ends with the output records and restart file of one
// straight run.
struct Restart_edit {
  const char* sample;
  std::vector<std::string> run;    // items of the first run's input
  std::vector<std::string> edits;  // of its restart file
  const char* used;                // a line the resumed run prints with an edited value ("" for none)
  std::vector<std::string> back;   // undo the edits; empty where they change the run's course
};

const std::string kField = kEl + "Electric_field.";

const Restart_edit kRestartEdits[] = {
    // The placement, which a resume does not use, switched away from the user's list and back.
    {"user_specify.zel", {}, {"switch.INIT_distribution.type=\"BCC\""}, "",
     {"switch.INIT_distribution.type=\"user_specify\""}},
    {"no_flow.zel",
     {"switch.INIT_distribution.type=\"random_walk\"", "switch.INIT_distribution.random_walk.iteration=3"},
     {"switch.INIT_distribution.type=\"user_specify\""}, "", {"switch.INIT_distribution.type=\"random_walk\""}},
    // Kinds switched away from: the manual time step, oscillatory shear, a steady electric field.
    {"shear.zel", {}, {"time_increment.type=\"auto\"", "time_increment.auto.factor=0.5"},
     "#dt= 0.0300211 (acceleration= 0.5)\n", {}},
    {"shear.zel",
     {kShear + "External_field.type=\"AC\"", kShear + "External_field.AC.Shear_rate=0.05",
      kShear + "External_field.AC.Frequency=0.5"},
     {kShear + "External_field.type=\"DC\"", kShear + "External_field.DC.Shear_rate=0.02"},
     "# DC steady shear: shear rate 0.020000 \n", {}},
    {"electrolyte.zel", {},
     {kField + "ON.type=\"AC\"", kField + "ON.AC.Ex=0.2", kField + "ON.AC.Ey=0.0", kField + "ON.AC.Ez=0.0",
      kField + "ON.AC.Frequency=0.5"},
     "# AC External electric field Ex= 0.2, Ey= 0, Ez= 0, Frequency= 0.5\n", {}},
    // Constants of the fluid, the particles and the ions.
    {"shear.zel", {}, {"A=2.5", "A_XI=1.5"}, "#(Radius, xi) = 2.5 1.5\n", {}},
    {"oblique_shear.zel", {}, {kOblique + "ETA=2.0", kOblique + "RHO=0.5"}, "#(eta, rho, nu) = 2 0.5 4\n", {}},
    {"chain.zel", {}, {kChain0 + "MASS_RATIO=3.0", kChain0 + "Surface_charge=5.0"}, "#0 4 4 1 3.000000\n", {}},
    {"electrolyte.zel", {}, {kEl + "Add_salt.saltfree.Onsager_coeff_counterion=0.02"},
     "# kinetic coefficient of counterion = 0.02\n", {}},
};

// The parameters of a data file's text: everything from the equation block on.
std::string parameters_of(const std::string& text) { return text_from(text, "constitutive_eq:"); }

int restart_edits(const std::string& engine, const fs::path& examples) {
  bool all = true;
  for (const Restart_edit& c : kRestartEdits) {
    Checker check;
    const std::string row = std::string(c.sample) + " restart with " + c.edits[0];
    const fs::path dir = scratch(examples, c.sample);
    set_items(dir / c.sample, c.run);
    int snaps = 0;
    ZELManager((dir / c.sample).string(), 0).get(std::string("output.Num_snap"), snaps);
    bool ok = run_engine(engine, dir, c.sample, "first.txt") == 0;
    fs::rename(dir / "res.zel", dir / "saved.zel");
    set_items(dir / "saved.zel", c.edits);
    set_snapshots(dir / "saved.zel", snaps + 1);
    ok = ok && run_engine(engine, dir, "saved.zel", "resumed.txt") == 0;
    const std::string err = slurp(dir / "resumed.txt");
    check.equal(row + ": status 0", ok, true);
    check.equal(row + ": saved items all found", err.find("Location Error") == std::string::npos, true);
    check.equal(row + ": edited values used", err.find(c.used) != std::string::npos, true);
    check.equal(row + ": parameters kept",
                identical(row + ": parameters", parameters_of(slurp(dir / "res.zel")),
                          parameters_of(slurp(dir / "saved.zel"))),
                true);
    if (!c.back.empty() && check.ok) {
      fs::rename(dir / "res.zel", dir / "again.zel");
      set_items(dir / "again.zel", c.back);
      set_snapshots(dir / "again.zel", snaps + 2);
      check.equal(row + ": undone and resumed, status", run_engine(engine, dir, "again.zel", "again.txt"), 0);
      const fs::path straight = scratch(examples, c.sample);
      set_items(straight / c.sample, c.run);
      set_snapshots(straight / c.sample, snaps + 2);
      check.equal(row + ": straight run, status", run_engine(engine, straight, c.sample, "straight.txt"), 0);
      check.equal(row + ": undone and resumed, as one straight run",
                  identical(row + ": output records", text_from(slurp(dir / "out.zel"), "\\begin{record}"),
                            text_from(slurp(straight / "out.zel"), "\\begin{record}")) &&
                      identical(row + ": restart file", slurp_binary(dir / "res.zel"),
                                slurp_binary(straight / "res.zel")),
                  true);
      testscratch::Remove_folder(straight);
    }
    if (check.ok) {
      testscratch::Remove_folder(dir);
    } else {
      std::cerr << err;
      all = false;
    }
  }
  return all ? 0 : 1;
}

// The numbers of the last summary line of a run's standard error.
std::vector<double> last_summary(const std::string& err) {
  const std::vector<std::string> rows = step_lines(err);
  std::vector<double> values;
  for (const std::string& w : words_of(rows.empty() ? "" : rows.back())) {
    double v = 0;
    values.push_back(number(w, v) ? v : NAN);
  }
  return values;
}

// Shear runs report their figures with the physical sign: a pure fluid in steady shear shows the
// imposed rate and a viscosity of ETA, a sphere under Lees-Edwards shear adds a positive viscosity
// near Einstein's 2.5 phi.
int signs(const std::string& engine, const fs::path& examples) {
  Checker check;
  {
    const fs::path dir = scratch(examples, "shear.zel");
    // 4 x 16 x 4 cells, rows 4 and 12 forced; settled after 800 steps.
    set_text(dir / "shear.zel", {"object_type.spherical_particle.Particle_spec[]=[{0 1.0 0.0}]",
                                 "switch.INIT_distribution.type=\"NONE\"", "mesh.NPX=2", "mesh.NPZ=2",
                                 kShear + "External_field.DC.Shear_rate=0.01", "time_increment.manual.delta_t=0.025",
                                 "output.GTS=100", "output.Num_snap=8"});
    check.equal("steady shear status", run_engine_within(engine, dir, "shear.zel", "stderr.txt", 60), 0);
    const std::vector<double> last = last_summary(slurp(dir / "stderr.txt"));
    check.equal("steady shear columns", last.size(), 5u);
    if (last.size() == 5) {
      check.near("steady shear rate", last[1], 0.01, 1e-4);
      check.near("steady shear strain", last[2], 0.01 * last[0], 2e-3 * last[0]);
      check.near("steady shear stress", last[3], 0.01, 1e-3);
      check.near("steady shear viscosity (ETA 1)", last[4], 1.0, 0.1);
    }
    if (check.ok) testscratch::Remove_folder(dir);
  }
  {
    const fs::path dir = scratch(examples, "oblique_shear.zel");
    // One sphere of radius 5 in 32^3 cells: phi = (4/3) pi 125 / 32768.
    set_text(dir / "oblique_shear.zel",
             {"object_type.spherical_particle.Particle_spec[]=[{1 1.0 0.0}]", "switch.INIT_distribution.type=\"FCC\"",
              "A=5.0", "mesh.NPX=5", "mesh.NPY=5", "mesh.NPZ=5", kOblique + "External_field.DC.Shear_rate=0.01",
              "output.GTS=100", "output.Num_snap=4"});
    check.equal("Lees-Edwards status", run_engine_within(engine, dir, "oblique_shear.zel", "stderr.txt", 60), 0);
    const std::vector<double> last = last_summary(slurp(dir / "stderr.txt"));
    const double einstein = 2.5 * (4.0 / 3.0) * M_PI * 125.0 / 32768.0;
    check.equal("Lees-Edwards columns", last.size(), 5u);
    if (last.size() == 5) {
      check.near("Lees-Edwards rate", last[1], 0.01, 1e-4);
      check.equal("Lees-Edwards particle stress positive", last[3] > 0.0, true);
      check.near("Lees-Edwards particle viscosity", last[4], einstein, 0.3 * einstein);
    }
    if (check.ok) testscratch::Remove_folder(dir);
  }
  // On the oblique grid the sample's two particles, at a quarter of the box's height below and above
  // its middle, are carried by the mean flow at their height, Shear_rate*(y - L_y/2), whatever the
  // grid spacing: the mean flow of a row is a velocity, the rate times a length.
  for (const char* dx : {"1.0", "0.01", "1e-6"}) {
    const std::string what = std::string("Lees-Edwards mean flow at DX ") + dx;
    const fs::path dir = scratch(examples, "oblique_shear.zel");
    set_text(dir / "oblique_shear.zel", {kOblique + "DX=" + dx, "output.GTS=20"});
    const int status = run_engine_within(engine, dir, "oblique_shear.zel", "stderr.txt", 60);
    check.equal(what + ": status", status, 0);
    if (status != 0) continue;
    ZELManager out((dir / "out.zel").string(), 0);
    out.jump(out.totalRecord() - 1);
    const double height = 16 * std::strtod(dx, nullptr);
    for (int n = 0; n < 2; ++n) {
      double y = 0, vx = 0;
      out.get("Particles[" + std::to_string(n) + "].R.y", y);
      out.get("Particles[" + std::to_string(n) + "].v.x", vx);
      const double mean_flow = 0.05 * (y - height / 2);
      check.near(what + ": particle " + std::to_string(n) + " x velocity", vx, mean_flow, 0.02 * std::abs(mean_flow));
    }
    if (check.ok) testscratch::Remove_folder(dir);
  }
  return check.ok ? 0 : 1;
}

// The apparent viscosity of an oscillatory run of a fluid alone: the least-squares slope of the
// apparent stress over the rate. The first line is left out: its inertia is the whole momentum moment
// of the flow just started. NaN when the run fails or prints other than `lines` summary lines.
double oscillatory_apparent_viscosity(const std::string& engine, const fs::path& examples, const std::string& mesh,
                                      double dt, double eta, double frequency, int gts, std::size_t lines,
                                      Checker& check, const std::string& what) {
  const fs::path dir = scratch(examples, "shear.zel");
  std::vector<std::string> items = {"object_type.spherical_particle.Particle_spec[]=[{0 1.0 0.0}]",
                                    "switch.INIT_distribution.type=\"NONE\"",
                                    kShear + "ETA=" + std::to_string(eta),
                                    kShear + "External_field.type=\"AC\"",
                                    kShear + "External_field.AC.Shear_rate=0.01",
                                    kShear + "External_field.AC.Frequency=" + std::to_string(frequency),
                                    "time_increment.manual.delta_t=" + std::to_string(dt),
                                    "output.GTS=" + std::to_string(gts),
                                    "output.Num_snap=2"};
  for (const char* axis : {"NPX", "NPY", "NPZ"}) {
    const std::size_t at = mesh.find(std::string(axis) + "=");
    if (at != std::string::npos) items.push_back("mesh." + mesh.substr(at, mesh.find(' ', at) - at));
  }
  set_text(dir / "shear.zel", items);
  const int status = run_engine_within(engine, dir, "shear.zel", "stderr.txt", 60);
  check.equal(what + ": status", status, 0);
  const std::vector<std::string> rows = step_lines(slurp(dir / "stderr.txt"));
  double stress_rate = 0.0, rate_rate = 0.0;
  for (std::size_t n = 1; n < rows.size(); ++n) {
    std::vector<double> v;
    for (const std::string& w : words_of(rows[n])) v.push_back(std::strtod(w.c_str(), nullptr));
    if (v.size() != 6) continue;
    stress_rate += v[5] * v[1];
    rate_rate += v[1] * v[1];
  }
  check.equal(what + ": summary lines", rows.size(), lines);
  if (status != 0 || rows.size() != lines || !(rate_rate > 0)) return std::nan("");
  testscratch::Remove_folder(dir);
  return stress_rate / rate_rate;
}

// Oscillatory shear of a fluid alone: its stress columns give ETA at every time step. The forcing
// holds the whole zigzag, and the stress it records is read as the force per time of the exponential
// step against the imposed zigzag (the rows between the kinks, where the rate is taken): a profile
// held still reads its viscous stress whatever dt. Table rows: dt, ETA. On 4 x 64 x 4 cells the
// zigzag's kinks are rounded by the 2/3 rule, and the band-limited profile reads 0.9% above ETA;
// hence 3%. The old first moment of the impulse read 1.035 at dt 0.0125 and lower at coarser steps.
int oscillatory_viscosity(const std::string& engine, const fs::path& examples) {
  struct Row {
    double dt, eta;
  };
  const std::vector<Row> rows = {{0.1, 1.0}, {0.05, 1.0}, {0.025, 1.0}, {0.0125, 1.0}, {0.05, 0.5}, {0.05, 2.0}};
  Checker check;
  for (const Row& row : rows) {
    const std::string what = "dt " + std::to_string(row.dt) + ", ETA " + std::to_string(row.eta);
    // 201 steps at a strain rate that changes by at most 10% over the run: the stress of a step,
    // which follows the rate of the step before, lags it by a negligible 0.1%.
    const double eta = oscillatory_apparent_viscosity(engine, examples, "NPX=2 NPY=6 NPZ=2", row.dt, row.eta,
                                                      0.0225 / row.dt, 100, 201, check, what);
    check.near(what + ": apparent viscosity / ETA", eta / row.eta, 1.0, 0.03);
  }
  // On 16^3 the rounded kinks weigh most, and a coarse step used to read 6% lower than a fine one
  // (1.050 at dt 0.8 against 1.119 at dt 0.0125): both now read 1.042.
  const double fine = oscillatory_apparent_viscosity(engine, examples, "NPX=4 NPY=4 NPZ=4", 0.0125, 1.0, 0.01, 20, 41,
                                                     check, "16^3 at dt 0.0125");
  const double coarse = oscillatory_apparent_viscosity(engine, examples, "NPX=4 NPY=4 NPZ=4", 0.8, 1.0, 0.01, 20, 41,
                                                       check, "16^3 at dt 0.8");
  check.near("16^3: apparent viscosity at dt 0.8 / at dt 0.0125", coarse / fine, 1.0, 0.002);
  check.near("16^3: apparent viscosity / ETA", fine, 1.0, 0.05);

  // Where the density is the fluid's everywhere the forcing stress is summed against weights per
  // row, else the force per time is formed cell by cell: spheres a hair denser than the fluid take
  // the second way and print the same stress columns as spheres of the fluid's density.
  std::vector<std::vector<double>> stresses[2];
  const char* mass_ratios[2] = {"1.0", "1.000000001"};
  for (int r = 0; r < 2; ++r) {
    const std::string what = std::string("two spheres of MASS_RATIO ") + mass_ratios[r];
    const fs::path dir = scratch(examples, "shear.zel");
    set_text(dir / "shear.zel",
             {std::string("object_type.spherical_particle.Particle_spec[]=[{2 ") + mass_ratios[r] + " 0.0}]",
              kShear + "External_field.type=\"AC\"", kShear + "External_field.AC.Shear_rate=0.05",
              kShear + "External_field.AC.Frequency=0.1", "output.GTS=20", "output.Num_snap=2"});
    check.equal(what + ": status", run_engine_within(engine, dir, "shear.zel", "stderr.txt", 60), 0);
    for (const std::string& line : step_lines(slurp(dir / "stderr.txt"))) {
      std::vector<double> v;
      for (const std::string& w : words_of(line)) v.push_back(std::strtod(w.c_str(), nullptr));
      if (v.size() == 6) stresses[r].push_back({v[3], v[4], v[5]});
    }
    check.equal(what + ": summary lines", stresses[r].size(), 41u);
    if (check.ok) testscratch::Remove_folder(dir);
  }
  if (stresses[0].size() == stresses[1].size()) {
    for (std::size_t n = 0; n < stresses[0].size(); ++n)
      for (int c = 0; c < 3; ++c)
        check.near("line " + std::to_string(n + 1) + ", stress column " + std::to_string(c + 4), stresses[1][n][c],
                   stresses[0][n][c], 1e-5 * std::fabs(stresses[0][n][c]) + 1e-9);
  }
  return check.ok ? 0 : 1;
}

// A restart file written before the state items of resume_extra existed (oscillatory shear with
// thermal noise on 8^3, snapshots every 2 steps, saved at step 4) still resumes with today's
// definition file: given 4 more steps, it prints their summary lines and writes two records.
int resume_old(const std::string& engine, const fs::path& examples, const fs::path& refs) {
  const fs::path dir = scratch(examples, "shear.zel");
  fs::copy_file(refs / "old_restart.zel", dir / "old_restart.zel");
  std::ofstream(dir / "out.zel") << "\\include{\"definition.zel\"}\n";
  set_items(dir / "old_restart.zel", {"output.Num_snap=4"});
  const int status = run_engine_within(engine, dir, "old_restart.zel", "stderr.txt", 60);
  const std::string err = slurp(dir / "stderr.txt");
  Checker check;
  check.equal("status", status, 0);
  check.equal("restored", err.find("############################ Parameters are restored.\n") != std::string::npos,
              true);
  check.equal("summary lines", step_lines(err).size(), 4u);
  ZELManager out((dir / "out.zel").string(), 0);
  check.equal("output records", out.totalRecord(), 2u);
  if (!check.ok) std::cerr << err;
  if (check.ok) testscratch::Remove_folder(dir);
  return check.ok ? 0 : 1;
}

std::vector<float> floats_of(const fs::path& p) {
  const std::string bytes = slurp_binary(p);
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

// Turns AVS output on in a sample's text: into the folder out_dir, base name "run", in the form given.
// False when the sample has no AVS switch.
bool avs_on(std::string& text, const std::string& form, const std::string& out_dir = "vis") {
  const std::string off = "output.AVS:\"OFF\"\n";
  const std::size_t at = text.find(off);
  if (at == std::string::npos) return false;
  text.replace(at, off.size(),
               "output.AVS:\"ON\"\noutput.ON.Out_dir:\"" + out_dir +
                   "\"\noutput.ON.Out_name:\"run\"\noutput.ON.FileType:\"" + form + "\"\n");
  return true;
}

int avs(const std::string& engine, const fs::path& examples, const std::string& sample, const std::string& form) {
  const bool binary = form == "BINARY";
  const fs::path dir = scratch(examples, sample);
  fs::create_directories(dir / "vis" / "avs");
  {
    std::string text = slurp(dir / sample);
    if (!avs_on(text, form)) {
      std::cerr << sample << " has no AVS switch\n";
      return 1;
    }
    std::ofstream(dir / sample) << text;
  }
  if (run_engine(engine, dir, sample, "stderr.txt") != 0) {
    std::cerr << slurp(dir / "stderr.txt");
    return 1;
  }

  ZELManager out((dir / "out.zel").string(), 0);
  int nx = 0, ny = 0, nz = 0, gts = 0, snaps = 0;
  out.get(std::string("mesh.NPX"), nx);
  out.get(std::string("mesh.NPY"), ny);
  out.get(std::string("mesh.NPZ"), nz);
  out.get(std::string("output.GTS"), gts);
  out.get(std::string("output.Num_snap"), snaps);
  nx = 1 << nx;
  ny = 1 << ny;
  nz = 1 << nz;
  const std::size_t points = static_cast<std::size_t>(nx) * ny * nz;
  double radius = 0;
  out.get(std::string("A"), radius);  // grid spacing 1 in the samples
  Checker check;
  check.equal("output records", out.totalRecord(), static_cast<unsigned>(snaps + 1));
  unsigned particles = 0;
  if (out.totalRecord() > 0) {
    out.jump(0);
    particles = out.size(std::string("Particles[]"));
  }
  check.equal("particles", particles > 0, true);

  // Exactly the description, coordinate and per-snapshot files.
  std::set<std::string> want = {"run.fld", "run.cod", "runp.fld"}, got;
  for (int r = 0; r <= snaps; ++r) {
    const std::string ts = std::to_string(r * gts);
    want.insert("avs/run_" + ts + ".dat");
    want.insert("avs/runp_" + ts + ".cod");
    want.insert("avs/runp_" + ts + ".dat");
  }
  for (const auto& e : fs::recursive_directory_iterator(dir / "vis")) {
    if (e.is_regular_file()) got.insert(fs::relative(e.path(), dir / "vis").string());
  }
  check.equal("AVS files", got.size(), want.size());
  for (const std::string& name : want) check.equal("file " + name, got.count(name), 1u);
  if (!check.ok) return 1;

  const std::vector<std::string> fld = lines_of(slurp(dir / "vis" / "run.fld"));
  const std::vector<std::string> header = {
      "# AVS field file", "ndim=3", "dim1=" + std::to_string(nx), "dim2=" + std::to_string(ny),
      "dim3=" + std::to_string(nz), "nspace=3", "veclen=10", "data=float", "field=uniform",
      "nstep=" + std::to_string(snaps + 1), "label = ux uy uz phi pressure tau_xy tau_yz tau_zx tau_xx tau_yy"};
  const std::size_t block = 1 + 3 + 10 + 1;
  check.equal("run.fld lines", fld.size(), header.size() + (snaps + 1) * block);
  for (std::size_t n = 0; n < header.size() && n < fld.size(); ++n) check.equal("run.fld line", fld[n], header[n]);
  if (fld.size() > header.size() + 14) {
    check.equal("run.fld block start", fld[header.size()].rfind("time value = \"step0time", 0), 0u);
    check.equal("run.fld coord 2", fld[header.size() + 2], std::string("coord 2 file = run.cod filetype = ascii skip = 2"));
    check.equal("run.fld variable 5", fld[header.size() + 8],
                binary ? "variable 5 file = avs/run_0.dat filetype = binary skip = " + std::to_string(4 * 4 * points)
                       : std::string("variable 5 file = avs/run_0.dat filetype = ascii skip = 2 offset = 4 stride = 10"));
    check.equal("run.fld block end", fld[header.size() + 14], std::string("EOT"));
  }
  check.equal("run.cod", slurp(dir / "vis" / "run.cod"),
              "0\n" + std::to_string(nx - 1) + "\n0\n" + std::to_string(ny - 1) + "\n0\n" + std::to_string(nz - 1) + "\n");

  const std::vector<std::string> pfld = lines_of(slurp(dir / "vis" / "runp.fld"));
  const std::vector<std::string> pheader = {"# AVS field file", "ndim=1", "dim1=" + std::to_string(particles),
                                            "nspace=3", "veclen=1", "data=float", "field=irregular",
                                            "nstep=" + std::to_string(snaps + 1)};
  check.equal("runp.fld lines", pfld.size(), pheader.size() + (snaps + 1) * 6);
  for (std::size_t n = 0; n < pheader.size() && n < pfld.size(); ++n) check.equal("runp.fld line", pfld[n], pheader[n]);
  if (pfld.size() >= pheader.size() + 6) {
    const std::string size = std::to_string(4 * particles);
    const std::vector<std::string> first_block =
        binary ? std::vector<std::string>{"time value = \"step0time0\"",
                                          "coord 3 file = avs/runp_0.cod filetype = binary skip = 0",
                                          "coord 2 file = avs/runp_0.cod filetype = binary skip = " + size,
                                          "coord 1 file = avs/runp_0.cod filetype = binary skip = " +
                                              std::to_string(8 * particles),
                                          "variable 1 file = avs/runp_0.dat filetype = binary skip = 0", "EOT"}
               : std::vector<std::string>{
                     "time value = \"step0time0\"",
                     "coord 3 file = avs/runp_0.cod filetype = ascii skip = 0 offset = 0 stride =3",
                     "coord 2 file = avs/runp_0.cod filetype = ascii skip = 0 offset = 1 stride =3",
                     "coord 1 file = avs/runp_0.cod filetype = ascii skip = 0 offset = 2 stride =3",
                     "variable 1 file = avs/runp_0.dat filetype = ascii skip = 1 offset = 0 stride = 1", "EOT"};
    for (std::size_t n = 0; n < first_block.size(); ++n)
      check.equal("runp.fld block line", pfld[pheader.size() + n], first_block[n]);
  }

  for (int r = 0; r <= snaps; ++r) {
    const std::string ts = std::to_string(r * gts);
    const fs::path fluid = dir / "vis" / "avs" / ("run_" + ts + ".dat");
    const fs::path coords = dir / "vis" / "avs" / ("runp_" + ts + ".cod");
    const fs::path values = dir / "vis" / "avs" / ("runp_" + ts + ".dat");
    out.jump(r);
    std::vector<double> x(3 * particles);
    static const char* const kR[3] = {"R.x", "R.y", "R.z"};
    for (unsigned i = 0; i < particles; ++i) {
      const Location at("Particles[" + std::to_string(i) + "]");
      for (int d = 0; d < 3; ++d) out.get(at.sub(kR[d]), x[3 * i + d]);
    }
    if (binary) {
      const std::vector<float> f = floats_of(fluid);
      check.equal(fluid.filename().string() + " values", f.size(), 10 * points);
      // Particles kept apart (as in the sample run here) give a profile column in [0, 1] that
      // reaches 1 inside a particle; overlapping profiles add up beyond 1.
      float phi_max = -1;
      for (std::size_t n = 3 * points; n < 4 * points && n < f.size(); ++n) {
        if (!(f[n] >= 0.0f && f[n] <= 1.0f + 1e-6f)) check.equal("phi in [0, 1]", f[n], 0.5f);
        phi_max = std::max(phi_max, f[n]);
      }
      check.near("largest phi", phi_max, 1.0, 1e-6);
      const std::vector<float> c = floats_of(coords);
      check.equal(coords.filename().string() + " values", c.size(), 3u * particles);
      for (unsigned i = 0; i < particles && c.size() == 3u * particles; ++i)
        for (int d = 0; d < 3; ++d) check.near("binary position", c[d * particles + i], x[3 * i + d], 1e-5 * (1 + std::fabs(x[3 * i + d])));
      const std::vector<float> v = floats_of(values);
      check.equal(values.filename().string() + " values", v.size(), static_cast<std::size_t>(particles));
      for (float value : v) check.near("radius", value, radius, 0.0);
    } else {
      const std::vector<std::string> rows = lines_of(slurp(fluid));
      check.equal(fluid.filename().string() + " lines", rows.size(), 2 + points);
      if (rows.size() == 2 + points) {
        check.equal("timesteps line", rows[0].rfind("timesteps=" + ts + " time=", 0), 0u);
        check.equal("label line", rows[1], std::string("ux uy uz phi pressure tau_xy tau_yz tau_zx tau_xx tau_yy"));
        check.equal("columns", words_of(rows[2]).size(), 10u);
      }
      const std::vector<std::string> c = lines_of(slurp(coords));
      check.equal(coords.filename().string() + " lines", c.size(), static_cast<std::size_t>(particles));
      for (unsigned i = 0; i < particles && i < c.size(); ++i) {
        const std::vector<std::string> w = words_of(c[i]);
        double value = 0;
        for (int d = 0; d < 3 && w.size() == 3; ++d) {
          check.equal("ascii coordinate", number(w[d], value), true);
          check.near("ascii position", value, x[3 * i + d], 5e-3 * std::fabs(x[3 * i + d]) + 1e-9);
        }
        check.equal("coordinates per line", w.size(), 3u);
      }
      const std::vector<std::string> v = lines_of(slurp(values));
      check.equal(values.filename().string() + " lines", v.size(), static_cast<std::size_t>(particles) + 1);
      for (std::size_t n = 1; n < v.size(); ++n) check.near("radius", std::strtod(v[n].c_str(), nullptr), radius, 0.0);
    }
  }
  if (check.ok) testscratch::Remove_folder(dir);
  return check.ok ? 0 : 1;
}


// ---- Command lines that name the run's files wrongly ----
// Each case runs the engine in a fresh folder of files (the shear sample, its output and restart
// from an earlier run, a folder, links, files that can't be read or written) and checks the status,
// the line the run ends with, and that every file of the folder is as before, byte for byte, but
// for the files a running case writes.

// Starts the engine in dir with the words; its standard output and error go to files in logs. A
// user id other than 0 (user) runs it as that user.
int run_engine_words(const std::string& engine_path, const fs::path& dir, const std::vector<std::string>& words,
                     const fs::path& logs, uid_t user = 0) {
  const std::string engine = fs::absolute(engine_path).string();
  const std::string out = (logs / "stdout.txt").string(), err = (logs / "stderr.txt").string();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::FILE* e = std::fopen(err.c_str(), "w");
    std::FILE* o = std::fopen(out.c_str(), "w");
    if (!e || !o) _exit(127);
    dup2(fileno(e), 2);
    dup2(fileno(o), 1);
    if (user != 0 && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) _exit(127);
    std::vector<char*> argv{const_cast<char*>(engine.c_str())};
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execv(engine.c_str(), argv.data());
    _exit(127);
  }
  return wait_engine(pid, 60);
}

// Every entry below dir with what it holds: a file's bytes, a link's target, "(folder)".
std::vector<std::pair<std::string, std::string>> folder_state(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> state;
  // A folder closed to its owner (a case's fixture) is listed, not entered.
  for (const auto& e : fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied)) {
    std::string held;
    if (e.is_symlink()) {
      held = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      held = "(folder)";
    } else if (!e.is_regular_file()) {
      held = "(special)";  // a pipe: opening it would wait
    } else if (std::ifstream probe{e.path()}; !probe) {
      held = "(unreadable) " + std::to_string(fs::file_size(e.path()));
    } else {
      held = slurp_binary(e.path());
    }
    state.emplace_back(e.path().lexically_relative(dir).string(), held);  // no link followed
  }
  std::sort(state.begin(), state.end());
  return state;
}

// The folder every case starts from, made from one run of the shear sample.
void files_fixture(const fs::path& dir, const fs::path& made) {
  for (const char* name : {"definition.zel", "shear.zel", "out.zel", "res.zel"}) {
    fs::copy_file(made / name, dir / name);
  }
  fs::create_directory(dir / "adir");
  fs::create_symlink("shear.zel", dir / "link.zel");
  fs::create_hard_link(dir / "definition.zel", dir / "hard.zel");
  fs::create_directory(dir / "ro");
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  fs::copy_file(made / "shear.zel", dir / "locked.zel");
  fs::permissions(dir / "locked.zel", fs::perms::none);
  fs::copy_file(made / "out.zel", dir / "ro_out.zel");
  fs::permissions(dir / "ro_out.zel", fs::perms::owner_read);
  // The sample with AVS output into vis/, whose avs/ folder is missing.
  std::string text = slurp(made / "shear.zel");
  avs_on(text, "BINARY");
  std::ofstream(dir / "avs.zel") << text;
  fs::create_directory(dir / "vis");
  // A second copy of the definition file, a pipe and an empty file.
  fs::create_directory(dir / "sub");
  fs::copy_file(made / "definition.zel", dir / "sub" / "definition.zel");
  if (mkfifo((dir / "fifo.zel").c_str(), 0644) != 0) std::exit(2);
  std::ofstream(dir / "empty.zel");
}

// A copy of the shear sample in dir under name, including the definition file `include`.
void shear_including(const fs::path& dir, const char* name, const std::string& include) {
  std::string text = slurp(dir / "shear.zel");
  const std::string from = "\\include{\"definition.zel\"}";
  text.replace(text.find(from), from.size(), "\\include{\"" + include + "\"}");
  std::ofstream(dir / name) << text;
}

struct Files_case {
  const char* name;
  std::vector<std::string> words;
  int status;
  std::string err_end;  // the last line of standard error
  std::string out;      // all of standard output, for a refused run
  bool as_user;         // permission bits decide: run as nobody by the superuser, who has every permission
  void (*setup)(const fs::path& dir);
  std::set<std::string> written;  // the files a running case changes
};

const std::string kDef = "-Ddefinition.zel";

// Writes cut.zel: the shear sample with its include line (the first) replaced by `line`.
void cut_include(const fs::path& dir, const char* line) {
  std::string text = slurp(dir / "shear.zel");
  text.replace(0, text.find('\n'), line);
  std::ofstream(dir / "cut.zel") << text;
}

// Holds the lock of the run file `file` in dir as a run working on it does, until this process ends
// (a lock of the open file, which other opens and closes of the file in this process leave alone).
void hold_run_lock(const fs::path& dir, const char* file) {
  const int fd = open((fs::canonical(dir) / (std::string(file) + ".lock")).c_str(), O_RDWR | O_CREAT, 0666);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fd < 0 || fcntl(fd, F_OFD_SETLK, &whole) != 0) std::exit(2);
}

// A run refused with its line on the standard error stream and nothing on the standard output.
Files_case refused(const char* name, std::vector<std::string> words, std::string line, bool as_user = false,
                   void (*setup)(const fs::path&) = nullptr) {
  return {name, std::move(words), 1, std::move(line), "", as_user, setup, {}};
}

// A run whose input can't be read: the file check's lines on the standard output, after the
// command line's echo (ending with the restart file, new_res.zel).
Files_case unread(const char* name, std::vector<std::string> words, std::string out, bool as_user = false,
                  void (*setup)(const fs::path&) = nullptr) {
  return {name, std::move(words), 1, "#using new_res.zel as restart", std::move(out), as_user, setup, {}};
}

// A run that goes through, writing the output and restart files (the restart file given to the
// run ends it, `restart`).
Files_case runs(const char* name, std::vector<std::string> words, void (*setup)(const fs::path&) = nullptr,
                const std::string& restart = "res.zel") {
  return {name, std::move(words), 0, "#" + restart + " end.", "", false, setup, {"out.zel", "res.zel"}};
}

// A binary output in dir under name: the parameters of the text output out.zel, then the binary
// marker with its NUL and, when not cut short there, a header's opening and blocks' keys.
void binary_output(const fs::path& dir, const char* name, bool cut_short) {
  const std::string out = slurp(dir / "out.zel");
  const std::string end = "\\end{data}\n";
  const std::string blocks("DATA01.00.00\n\x01\x02NPIF\0\0\0\0COMN\x10\0\0\0STEP", 35);
  std::ofstream(dir / name, std::ios::binary) << out.substr(0, out.find(end) + end.size()) << "\\begin{binary}"
                                              << std::string(1, '\0') << (cut_short ? "" : blocks);
}

// The shear sample in dir under name, with AVS output on into the folder out_dir.
void avs_into(const fs::path& dir, const char* name, const std::string& out_dir) {
  std::string text = slurp(dir / "shear.zel");
  avs_on(text, "BINARY", out_dir);
  std::ofstream(dir / name) << text;
}

// The restart file of the fixture given one more snapshot to run.
void one_more_snapshot(const fs::path& dir) { set_snapshots(dir / "res.zel", 3); }

// Whether the file system let a case's setup mark a file immutable or append-only (the superuser
// on a file system that keeps the marks): the case is skipped otherwise.
bool marks_taken = true;

// Sets (on) or clears the marks `flags` (FS_IMMUTABLE_FL, FS_APPEND_FL) of path.
bool mark(const fs::path& path, int flags, bool on = true) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int now = 0;
  const bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &now) == 0 &&
                    (now = on ? now | flags : now & ~flags, ioctl(fd, FS_IOC_SETFLAGS, &now) == 0);
  if (fd >= 0) close(fd);
  if (on && !done) marks_taken = false;
  return done;
}

// Clears the marks of every entry in dir, so that it can be removed.
void unmark_all(const fs::path& dir) {
  std::error_code error;
  mark(dir, FS_IMMUTABLE_FL | FS_APPEND_FL, false);
  for (const auto& e : fs::recursive_directory_iterator(dir, error)) {
    if (!e.is_symlink()) mark(e.path(), FS_IMMUTABLE_FL | FS_APPEND_FL, false);
  }
}

// sub/d.zel includes definition.zel, which it finds beside itself (the fixture's copy of the one in
// dir).
void nested_definition(const fs::path& dir) {
  std::ofstream(dir / "sub" / "d.zel") << "\\include{\"definition.zel\"}\n";
}

// What killed runs leave beside the files of the cases: scratch entries and empty lock files, and
// files of the user's at scratch names.
void killed_run_leftovers(const fs::path& dir) {
  for (const char* name : {"new.zelzeltmp0~", "new_res.zelzeltmp0~", "out.zelzeltmp1~", "res.zelzeltmp0~"}) {
    std::ofstream(dir / name) << "kept\n";
  }
  fs::create_directory(dir / "out.zeltmpdir0");
  std::ofstream(dir / "out.zeltmpdir0" / "rec1~") << "kept\n";
  std::ofstream(dir / "adirzeltmp0~") << "the user's\n";
  for (const char* name : {"new.zel.lock", "out.zel.lock", "res.zel.lock"}) std::ofstream{dir / name};
}

// The AVS sample with its snapshot folder vis/avs made.
void avs_folder(const fs::path& dir) { fs::create_directories(dir / "vis" / "avs"); }

std::vector<Files_case> files_cases() {
  const std::string same = " are the same file: give each its own file";
  const std::string terminated = ".\nProgram terminated\n";
  const std::string denies =
      " denies the run its own files and folders beside it (a umask such as 0022 leaves their owner all access)";
  const std::string keeps = " can not be written: the file that replaces it keeps its mode ";
  return {
      // One file in two roles.
      refused("input_as_output", {"-Ishear.zel", "-Oshear.zel", kDef, "-Rnew.zel"},
              "-Ishear.zel (input) and -Oshear.zel (output)" + same),
      refused("output_as_restart", {"-Ishear.zel", "-Oout.zel", kDef, "-Rout.zel"},
              "-Oout.zel (output) and -Rout.zel (restart)" + same),
      refused("restart_as_definition", {"-Ishear.zel", "-Onew.zel", kDef, "-Rdefinition.zel"},
              "-Ddefinition.zel (definition) and -Rdefinition.zel (restart)" + same),
      refused("output_as_definition", {"-Ishear.zel", "-Odefinition.zel", kDef, "-Rnew.zel"},
              "-Odefinition.zel (output) and -Ddefinition.zel (definition)" + same),
      refused("resume_into_output_as_restart", {"-Ires.zel", "-Rout.zel", "-Oout.zel", kDef},
              "-Oout.zel (output) and -Rout.zel (restart)" + same),
      refused("resume_input_as_output", {"-Ires.zel", "-Ores.zel", kDef, "-Rres.zel"},
              "-Ires.zel (input) and -Ores.zel (output)" + same),
      refused("new_input_as_restart", {"-Ishear.zel", "-Onew.zel", kDef, "-Rshear.zel"},
              "-Ishear.zel (input) and -Rshear.zel (restart) are the same file: only a restart file is resumed in "
              "place; give the restart its own file"),
      // The same file under other names.
      refused("dot_slash_input", {"-Ishear.zel", "-O./shear.zel", kDef, "-Rnew.zel"},
              "-Ishear.zel (input) and -O./shear.zel (output)" + same),
      refused("dot_dot_restart", {"-Ishear.zel", "-Oout.zel", kDef, "-Radir/../out.zel"},
              "-Oout.zel (output) and -Radir/../out.zel (restart)" + same),
      refused("symbolic_link", {"-Ishear.zel", "-Olink.zel", kDef, "-Rnew.zel"},
              "-Ishear.zel (input) and -Olink.zel (output)" + same),
      refused("hard_link", {"-Ishear.zel", "-Onew.zel", kDef, "-Rhard.zel"},
              "-Ddefinition.zel (definition) and -Rhard.zel (restart)" + same),
      refused("new_file_twice", {"-Ishear.zel", "-Onew.zel", kDef, "-R./new.zel"},
              "-Onew.zel (output) and -R./new.zel (restart)" + same),
      // Targets the run could not write.
      refused("restart_is_a_directory", {"-Ishear.zel", "-Onew.zel", kDef, "-Radir"},
              "restart file adir can not be written: it is a directory"),
      refused("output_is_a_directory", {"-Ishear.zel", "-Oadir", kDef, "-Rnew.zel"},
              "output file adir can not be written: it is a directory"),
      refused("restart_folder_missing", {"-Ishear.zel", "-Onew.zel", kDef, "-Rnone/res.zel"},
              "restart file none/res.zel can not be written: its folder none does not exist"),
      refused("restart_folder_unwritable", {"-Ishear.zel", "-Onew.zel", kDef, "-Rro/res.zel"},
              "restart file ro/res.zel can not be written: its folder ro is not writable (Permission denied)", true),
      refused("output_unwritable", {"-Ishear.zel", "-Oro_out.zel", kDef, "-Rnew.zel"},
              "output file ro_out.zel can not be written: it is not writable (Permission denied)", true),
      refused("avs_folder_missing", {"-Iavs.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "AVS file vis/avs/run_0.dat can not be written: its folder vis/avs does not exist"),
      refused("avs_snapshot_is_a_directory", {"-Iavs.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "AVS file vis/avs/run_10.dat can not be written: it is a directory", false,
              [](const fs::path& dir) { fs::create_directories(dir / "vis" / "avs" / "run_10.dat"); }),
      // Messages that say the true reason.
      unread("input_unreadable", {"-Ilocked.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
             "File <locked.zel> can not be read: Permission denied" + terminated, true),
      unread("input_is_a_directory", {"-Iadir", "-Onew.zel", kDef, "-Rnew_res.zel"},
             "File <adir> can not be read: Is a directory" + terminated),
      unread("input_missing", {"-Inone.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
             "File <none.zel> does not exist" + terminated),
      refused("name_apart_from_letter", {"-I", "shear.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "-I lacks its file name: write it in the same word, -Ishear.zel"),
      // A second run on the files of a run at work (a batch job submitted twice), however named.
      refused("output_in_use", {"-Ires.zel", "-Oout.zel", kDef, "-Rres.zel"}, "out.zel is in use by another run",
              false, [](const fs::path& dir) { hold_run_lock(dir, "out.zel"); }),
      refused("restart_in_use", {"-Ires.zel", "-Oout.zel", kDef, "-R./res.zel"},
              "./res.zel is in use by another run", false,
              [](const fs::path& dir) { hold_run_lock(dir, "res.zel"); }),
      // Met while the other run saves: its scratch entry is for a moment a link of the output file.
      refused("output_in_use_met_mid_save", {"-Ires.zel", "-Oout.zel", kDef, "-Rres.zel"},
              "out.zel is in use by another run", false, [](const fs::path& dir) {
                hold_run_lock(dir, "out.zel");
                fs::create_hard_link(dir / "out.zel", dir / "out.zelzeltmp0~");
              }),
      refused("output_in_use_through_a_link", {"-Ires.zel", "-Oout_link.zel", kDef, "-Rres.zel"},
              "out_link.zel is in use by another run", false, [](const fs::path& dir) {
                fs::create_symlink("out.zel", dir / "out_link.zel");
                hold_run_lock(dir, "out.zel");
              }),
      refused("output_in_use_through_a_hard_link", {"-Ires.zel", "-Ohard_out.zel", kDef, "-Rres.zel"},
              "hard_out.zel is in use by another run", false, [](const fs::path& dir) {
                fs::create_hard_link(dir / "out.zel", dir / "hard_out.zel");
                const int fd = open((dir / "out.zel").c_str(), O_RDWR);
                struct flock whole {};
                whole.l_type = F_WRLCK;
                whole.l_whence = SEEK_SET;
                if (fd < 0 || fcntl(fd, F_OFD_SETLK, &whole) != 0) std::exit(2);
              }),
      // A lock file is removed at the run's exit: no file of the run may bear a lock file's name.
      refused("restart_as_lock_of_an_existing_output", {"-Ishear.zel", "-Oout.zel", kDef, "-Rout.zel.lock"},
              "-Rout.zel.lock (restart) and the lock file of -Oout.zel" + same),
      refused("input_as_lock_of_an_existing_restart", {"-Ires.zel.lock", "-Onew.zel", kDef, "-Rres.zel"},
              "-Ires.zel.lock (input) and the lock file of -Rres.zel" + same, false,
              [](const fs::path& dir) { fs::copy_file(dir / "shear.zel", dir / "res.zel.lock"); }),
      // The AVS files of every snapshot are files of the run too, by any spelling.
      refused("output_as_avs_description", {"-Iavs.zel", "-Oadir/../vis/run.fld", kDef, "-Rnew_res.zel"},
              "-Oadir/../vis/run.fld (output) and vis/run.fld (AVS file)" + same),
      refused("input_as_avs_coordinates", {"-Irun.cod", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "-Irun.cod (input) and ./run.cod (AVS file)" + same, false,
              [](const fs::path& dir) { avs_into(dir, "run.cod", "."); }),
      refused("restart_as_avs_snapshot", {"-Iavs.zel", "-Onew.zel", kDef, "-Rvis/avs/run_10.dat"},
              "-Rvis/avs/run_10.dat (restart) and vis/avs/run_10.dat (AVS file)" + same, false, avs_folder),
      refused("definition_as_avs_snapshot", {"-Iavs.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "-Ddefinition.zel (definition) and vis/avs/runp_5.cod (AVS file)" + same, false,
              [](const fs::path& dir) {
                avs_folder(dir);
                fs::create_hard_link(dir / "definition.zel", dir / "vis" / "avs" / "runp_5.cod");
              }),
      // Links that lead to no file yet are the file a write through them makes.
      refused("output_and_restart_linked_to_one_new_file", {"-Ishear.zel", "-Oa.zel", kDef, "-Rb.zel"},
              "-Oa.zel (output) and -Rb.zel (restart)" + same, false,
              [](const fs::path& dir) {
                fs::create_symlink("new.zel", dir / "a.zel");
                fs::create_symlink("new.zel", dir / "b.zel");
              }),
      refused("avs_snapshot_linked_to_the_new_restart", {"-Iavs.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "-Rnew_res.zel (restart) and vis/avs/run_10.dat (AVS file)" + same, false,
              [](const fs::path& dir) {
                avs_folder(dir);
                fs::create_symlink("../../new_res.zel", dir / "vis" / "avs" / "run_10.dat");
              }),
      // The files the input includes, and those of a resumed output, are files of the run.
      refused("output_as_included_definition", {"-Ishear.zel", "-Odefinition.zel", "-Dsub/definition.zel",
                                                "-Rnew_res.zel"},
              "-Odefinition.zel (output) and definition.zel (included by the input)" + same),
      refused("restart_as_included_definition", {"-Ishear.zel", "-Onew.zel", "-Dsub/definition.zel",
                                                 "-Rdefinition.zel"},
              "-Rdefinition.zel (restart) and definition.zel (included by the input)" + same),
      refused("restart_as_output_include", {"-Ires.zel", "-Oout.zel", kDef, "-Rsub/definition.zel"},
              "-Rsub/definition.zel (restart) and sub/definition.zel (included by the output)" + same, false,
              [](const fs::path& dir) {
                std::string text = slurp(dir / "out.zel");
                text.replace(0, text.find('\n'), "\\include{\"sub/definition.zel\"}");
                std::ofstream(dir / "out.zel") << text;
                one_more_snapshot(dir);
              }),
      // The lock files of the output and restart are files of the run too; a file of the user's at
      // a lock file's name is neither locked nor removed.
      refused("restart_as_output_lock", {"-Ishear.zel", "-Onew.zel", kDef, "-Rnew.zel.lock"},
              "-Rnew.zel.lock (restart) and the lock file of -Onew.zel" + same),
      refused("input_as_restart_lock", {"-Inew_res.zel.lock", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "-Inew_res.zel.lock (input) and the lock file of -Rnew_res.zel" + same, false,
              [](const fs::path& dir) { fs::copy_file(dir / "shear.zel", dir / "new_res.zel.lock"); }),
      refused("restart_as_lock_of_a_linked_output", {"-Ishear.zel", "-Oout_link.zel", kDef, "-Rsub/new.zel.lock"},
              "-Rsub/new.zel.lock (restart) and the lock file of -Oout_link.zel" + same, false,
              [](const fs::path& dir) { fs::create_symlink("sub/new.zel", dir / "out_link.zel"); }),
      refused("included_definition_as_output_lock", {"-Ilock_def.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "the lock file of -Onew.zel and new.zel.lock (included by the input)" + same, false,
              [](const fs::path& dir) {
                fs::copy_file(dir / "definition.zel", dir / "new.zel.lock");
                shear_including(dir, "lock_def.zel", "new.zel.lock");
              }),
      refused("data_at_a_lock_name", {"-Ishear.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "new_res.zel can not be locked: new_res.zel.lock is there and is no lock file (it holds data); move "
              "it away",
              false, [](const fs::path& dir) { std::ofstream(dir / "new_res.zel.lock") << "notes\n"; }),
      refused("link_at_a_lock_name", {"-Ishear.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "new.zel can not be locked: new.zel.lock is there and is no lock file (not a regular file); move it "
              "away",
              false, [](const fs::path& dir) { fs::create_symlink("gone.zel", dir / "new.zel.lock"); }),
      // The scratch entries the output and restart files keep beside them (which a run takes over
      // from a killed one, emptying them) are no place for a file of the run.
      refused("input_at_a_scratch_name", {"-Inew.zelzeltmp0~", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "-Inew.zelzeltmp0~ (input) and new.zelzeltmp0~ (a scratch entry of -Onew.zel)" + same, false,
              [](const fs::path& dir) { fs::copy_file(dir / "shear.zel", dir / "new.zelzeltmp0~"); }),
      refused("output_at_the_restart_scratch_name", {"-Ishear.zel", "-Onew_res.zelzeltmp0~", kDef, "-Rnew_res.zel"},
              "-Onew_res.zelzeltmp0~ (output) and new_res.zelzeltmp0~ (a scratch entry of -Rnew_res.zel)" + same),
      refused("definition_linked_into_a_scratch_folder", {"-Ishear.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "-Ddefinition.zel (definition) and new.zeltmpdir2/kept.zel (a scratch entry of -Onew.zel)" + same, false,
              [](const fs::path& dir) {
                fs::create_directory(dir / "new.zeltmpdir2");
                fs::create_hard_link(dir / "definition.zel", dir / "new.zeltmpdir2" / "kept.zel");
              }),
      // Includes that can not be read are named before the input is read through them.
      unread("included_definition_missing", {"-Imissing_def.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
             "File <none.zel> does not exist" + terminated, false,
             [](const fs::path& dir) { shear_including(dir, "missing_def.zel", "none.zel"); }),
      unread("included_definition_is_a_link_loop", {"-Ilooped.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
             "File <loop.zel> can not be read: Too many levels of symbolic links" + terminated, false,
             [](const fs::path& dir) {
               fs::create_symlink("loop2.zel", dir / "loop.zel");
               fs::create_symlink("loop.zel", dir / "loop2.zel");
               shear_including(dir, "looped.zel", "loop.zel");
             }),
      // An include line cut inside its file name, before its closing brace or after its word is named
      // with its file and line, not read on into the lines after it (nor skipped).
      refused("include_cut_in_its_name", {"-Icut.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "cut.zel:1: \\include{\"defin: the included file's name does not end on its line", false,
              [](const fs::path& dir) { cut_include(dir, "\\include{\"defin"); }),
      refused("include_cut_before_its_brace", {"-Icut.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "cut.zel:1: \\include{\"definition.zel\": the include line ends before its closing brace", false,
              [](const fs::path& dir) { cut_include(dir, "\\include{\"definition.zel\""); }),
      refused("include_cut_after_its_word", {"-Icut.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "cut.zel:1: \\include: the include line ends before its file name", false,
              [](const fs::path& dir) { cut_include(dir, "\\include"); }),
      // An input that includes no definition file, for want of the line or of its braces, is told in
      // one line with the include it lacks; blanks inside the braces are no part of the name.
      refused("include_line_missing", {"-Icut.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "cut.zel: none of its items is defined: it includes no definition file "
              "(\\include{\"definition.zel\"} as its first line includes the run's)",
              false, [](const fs::path& dir) { cut_include(dir, ""); }),
      refused("include_line_without_braces", {"-Icut.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "cut.zel: none of its items is defined: it includes no definition file "
              "(\\include{\"definition.zel\"} as its first line includes the run's)",
              false, [](const fs::path& dir) { cut_include(dir, "\\include \"definition.zel\""); }),
      unread("included_missing_named_inside_blanks", {"-Icut.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
             "File <none.zel> does not exist" + terminated, false,
             [](const fs::path& dir) { cut_include(dir, "\\include{ \"none.zel\" }"); }),
      // Pipes and devices are refused before they are opened.
      unread("input_is_a_pipe", {"-Ififo.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
             "File <fifo.zel> can not be read: it is not a regular file" + terminated),
      unread("definition_is_a_pipe", {"-Ishear.zel", "-Onew.zel", "-Dfifo.zel", "-Rnew_res.zel"},
             "File <fifo.zel> can not be read: it is not a regular file" + terminated),
      unread("definition_is_a_device", {"-Ishear.zel", "-Onew.zel", "-D/dev/null", "-Rnew_res.zel"},
             "File </dev/null> can not be read: it is not a regular file" + terminated),
      unread("included_definition_is_a_pipe", {"-Ipiped.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
             "File <fifo.zel> can not be read: it is not a regular file" + terminated, false,
             [](const fs::path& dir) { shear_including(dir, "piped.zel", "fifo.zel"); }),
      unread("resumed_output_is_a_pipe", {"-Ires.zel", "-Ofifo.zel", kDef, "-Rnew_res.zel"},
             "File <fifo.zel> can not be read: it is not a regular file" + terminated),
      refused("avs_snapshot_is_a_pipe", {"-Iavs.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "AVS file vis/avs/run_10.dat can not be written: it is not a regular file", false,
              [](const fs::path& dir) {
                avs_folder(dir);
                if (mkfifo((dir / "vis" / "avs" / "run_10.dat").c_str(), 0644) != 0) std::exit(2);
              }),
      refused("avs_coordinates_link_to_a_device", {"-Iavs.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "AVS file vis/run.cod can not be written: it is not a regular file", false,
              [](const fs::path& dir) { fs::create_symlink("/dev/full", dir / "vis" / "run.cod"); }),
      refused("avs_data_file_link_into_no_folder", {"-Iavs.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "AVS file vis/avs/gone/run_5.dat can not be written: its folder vis/avs/gone does not exist", false,
              [](const fs::path& dir) {
                fs::create_directory(dir / "vis" / "avs");
                fs::create_symlink("gone/run_5.dat", dir / "vis" / "avs" / "run_5.dat");
              }),
      // True reasons.
      unread("included_definition_unreadable", {"-Ilocked_def.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
             "File <locked.zel> can not be read: Permission denied" + terminated, true,
             [](const fs::path& dir) { shear_including(dir, "locked_def.zel", "locked.zel"); }),
      refused("definition_empty", {"-Ishear.zel", "-Onew.zel", "-Dempty.zel", "-Rnew_res.zel"},
              "-Dempty.zel (definition): It is not a ZEL data file."),
      refused("definition_of_other_text", {"-Ishear.zel", "-Onew.zel", "-Dnotes.zel", "-Rnew_res.zel"},
              "-Dnotes.zel (definition): It is not a ZEL data file.", false,
              [](const fs::path& dir) { std::ofstream(dir / "notes.zel") << "a note, no definitions\n"; }),
      refused("definition_does_not_parse", {"-Ishear.zel", "-Onew.zel", "-Dbroken.zel", "-Rnew_res.zel"},
              "-Dbroken.zel (definition): broken.zel:line 2 near \"(\": parse error.", false,
              [](const fs::path& dir) { std::ofstream(dir / "broken.zel") << "\\begin{def}\nx:int(;\n\\end{def}\n"; }),
      // A data file given as the definition: the new files would include its values.
      refused("definition_is_an_output", {"-Ishear.zel", "-Onew.zel", "-Dout.zel", "-Rnew_res.zel"},
              "-Dout.zel (definition): it is the output of a run, not a definition file: its records begin on line "
              "43 (\\begin{record}{\"#0\"})"),
      // Its definitions written in, the resume block among them.
      refused("definition_is_an_output_with_its_definitions", {"-Ishear.zel", "-Onew.zel", "-Down.zel", "-Rnew_res.zel"},
              "-Down.zel (definition): it is the output of a run, not a definition file: its records begin on line "
              "146 (\\begin{record}{\"#0\"})",
              false,
              [](const fs::path& dir) {
                const std::string out = slurp(dir / "out.zel");
                std::ofstream(dir / "own.zel") << slurp(dir / "definition.zel") << out.substr(out.find('\n') + 1);
              }),
      // A binary output: its records are its binary part, whatever its name, and however far it reads.
      refused("definition_is_a_binary_output", {"-Ishear.zel", "-Onew.zel", "-Dbin.zlb", "-Rnew_res.zel"},
              "-Dbin.zlb (definition): it is the output of a run, not a definition file: its records begin on line "
              "42 (\\begin{binary})",
              false, [](const fs::path& dir) { binary_output(dir, "bin.zlb", false); }),
      refused("definition_is_a_binary_output_cut_short_named_zel", {"-Ishear.zel", "-Onew.zel", "-Dbin.zel", "-Rnew_res.zel"},
              "-Dbin.zel (definition): it is the output of a run, not a definition file: its records begin on line "
              "42 (\\begin{binary})",
              false, [](const fs::path& dir) { binary_output(dir, "bin.zel", true); }),
      refused("definition_is_a_restart_resumed", {"-Ires.zel", "-Oout.zel", "-Dold_res.zel", "-Rres.zel"},
              "-Dold_res.zel (definition): it is a data file, not a definition file: its values begin on line 3 "
              "(\\begin{data})",
              false,
              [](const fs::path& dir) {
                one_more_snapshot(dir);
                fs::copy_file(dir / "res.zel", dir / "old_res.zel");
              }),
      refused("definition_with_a_binary_part", {"-Ishear.zel", "-Onew.zel", "-Dbin.zel", "-Rnew_res.zel"},
              "-Dbin.zel (definition): it is a data file, not a definition file: its values begin on line 4 "
              "(\\begin{binary})",
              false,
              [](const fs::path& dir) {
                std::ofstream(dir / "bin.zel", std::ios::binary)
                    << "\\begin{def}\nx:int\n\\end{def}\n  \\begin{binary}" << std::string(1, '\0') << "\x01\x02";
              }),
      // Or included by the definition file, or by the input: the new files would carry its values.
      refused("definition_includes_a_restart", {"-Ishear.zel", "-Onew.zel", "-Dd2.zel", "-Rnew_res.zel"},
              "-Dd2.zel (definition): it includes res.zel, a data file, not a definition file: its values begin on "
              "line 3 (\\begin{data})",
              false, [](const fs::path& dir) { std::ofstream(dir / "d2.zel") << "\\include{\"res.zel\"}\n"; }),
      refused("definition_includes_an_output", {"-Ishear.zel", "-Onew.zel", "-Ddd2", "-Rnew_res.zel"},
              "-Ddd2 (definition): it includes out.zel, a data file, not a definition file: its values begin on "
              "line 3 (\\begin{data})",
              false, [](const fs::path& dir) { std::ofstream(dir / "dd2") << "\\include{\"out.zel\"}\n"; }),
      refused("input_includes_a_restart", {"-Iin_res.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "-Iin_res.zel (input): it includes res.zel, a data file, not a definition file: its values begin on "
              "line 3 (\\begin{data})",
              false, [](const fs::path& dir) { shear_including(dir, "in_res.zel", "res.zel"); }),
      refused("input_includes_an_output", {"-Iin_out.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "-Iin_out.zel (input): it includes out.zel, a data file, not a definition file: its values begin on "
              "line 3 (\\begin{data})",
              false,
              [](const fs::path& dir) {
                shear_including(dir, "in_out.zel", "definition.zel\"}\n\\include{\"out.zel");
              }),
      // Definitions given twice: the line names the file and line of the second and where the first is.
      refused("input_includes_its_definition_twice", {"-Itwice.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "definition.zel:line 3 near \":\": definition duplication error: definition.zel is included twice",
              false,
              [](const fs::path& dir) {
                shear_including(dir, "twice.zel", "definition.zel\"}\n\\include{\"definition.zel");
              }),
      refused("input_includes_a_copy_of_its_definition", {"-Icopied.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "copy.zel:line 3 near \":\": definition duplication error: it defines again an item that definition.zel "
              "defines",
              false,
              [](const fs::path& dir) {
                fs::copy_file(dir / "definition.zel", dir / "copy.zel");
                shear_including(dir, "copied.zel", "definition.zel\"}\n\\include{\"copy.zel");
              }),
      // An earlier run's output given as the input.
      refused("input_is_an_output", {"-Iout.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "-Iout.zel (input) is an output file, not an input: it holds the records of a run and no "
              "resume.Calculation (give the run's input, or its restart file to resume it)"),
      refused("input_is_an_output_cut_in_its_first_record", {"-Icut.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "-Icut.zel (input) is an output file, not an input: it holds a record of a run cut short and no "
              "resume.Calculation (give the run's input, or its restart file to resume it)",
              false,
              [](const fs::path& dir) {
                const std::string whole = slurp_binary(dir / "out.zel");
                std::ofstream(dir / "cut.zel", std::ios::binary) << whole.substr(0, whole.find("\\end{record}") - 20);
              }),
      // An input that leaves out resume.Calculation: the item is named as any missing one.
      refused("input_without_calculation", {"-Ino_calc.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "invalid resume.Calculation: missing (the input does not give it, and it has no default)", false,
              [](const fs::path& dir) {
                std::string text = slurp_binary(dir / "shear.zel");
                const std::size_t at = text.find("resume.Calculation");
                text.erase(at, text.find('\n', at) + 1 - at);
                std::ofstream(dir / "no_calc.zel", std::ios::binary) << text;
              }),
      refused("avs_folder_is_a_file", {"-Iavs_file.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "\tdirectory \"shear.zel\" can not be used: Not a directory.", false,
              [](const fs::path& dir) { avs_into(dir, "avs_file.zel", "shear.zel"); }),
      refused("avs_folder_unreadable", {"-Iavs_closed.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "\tdirectory \"closed\" can not be used: Permission denied.", true,
              [](const fs::path& dir) {
                fs::create_directory(dir / "closed");
                fs::permissions(dir / "closed", fs::perms::none);
                avs_into(dir, "avs_closed.zel", "closed");
              }),
      refused("avs_folder_empty_name", {"-Iavs_empty.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "\tdirectory \"\" can not be used: an empty name is no folder (write \".\" for the working folder).",
              false, [](const fs::path& dir) { avs_into(dir, "avs_empty.zel", ""); }),
      refused("avs_folder_missing_two_lines", {"-Iavs_none.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "\texecute \"mkdir none;mkdir none/avs\" before run.", false,
              [](const fs::path& dir) { avs_into(dir, "avs_none.zel", "none"); }),
      refused("name_with_a_backslash", {"-Ishear.zel", "-Oo\\q.zel", kDef, "-Rnew_res.zel"},
              "-Oo\\q.zel: a data file name can not hold a backslash; choose another name"),
      refused("name_with_a_newline", {"-Ishear.zel", "-Onew.zel", kDef, "-Rr\nq.zel"},
              "-Rr\\nq.zel: a data file name can not hold a newline; choose another name"),
      // A blank or tab in the last part of a data file's name (or of the file a link leads to), and a
      // double quote in the definition's, which the data files can not name back.
      refused("name_with_a_blank", {"-Ishear.zel", "-Oo ut.zel", kDef, "-Rnew_res.zel"},
              "-Oo ut.zel: a data file name can not hold a blank or a tab after its last '/' (the data files take "
              "it for the end of a folder name); choose another name"),
      refused("name_with_a_tab", {"-Ishear.zel", "-Onew.zel", kDef, "-Rres.zel\t"},
              "-Rres.zel\\t: a data file name can not hold a blank or a tab after its last '/' (the data files "
              "take it for the end of a folder name); choose another name"),
      refused("input_name_with_a_blank", {"-Ish ear.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "-Ish ear.zel: a data file name can not hold a blank or a tab after its last '/' (the data files take "
              "it for the end of a folder name); choose another name",
              false, [](const fs::path& dir) { fs::copy_file(dir / "shear.zel", dir / "sh ear.zel"); }),
      refused("link_to_a_name_with_a_blank", {"-Ishear.zel", "-Oblank_link.zel", kDef, "-Rnew_res.zel"},
              "-Oblank_link.zel (a link to o ut.zel): a data file name can not hold a blank or a tab after its "
              "last '/' (the data files take it for the end of a folder name); choose another name",
              false, [](const fs::path& dir) { fs::create_symlink("o ut.zel", dir / "blank_link.zel"); }),
      refused("definition_name_with_a_quote", {"-Ishear.zel", "-Onew.zel", "-Dd\"q.zel", "-Rnew_res.zel"},
              "-Dd\"q.zel: a definition file name can not hold a double quote (the data files include it by a "
              "quoted name); choose another name",
              false, [](const fs::path& dir) { fs::copy_file(dir / "definition.zel", dir / "d\"q.zel"); }),
      // A file the run would replace by one it could not use: the new file keeps the old one's mode,
      // and the umask rules the scratch files and folders made beside it.
      refused("restart_mode_000", {"-Ishear.zel", "-Onew.zel", kDef, "-Rlocked.zel"},
              "restart file locked.zel" + keeps + "0000, under which the run could not read it back",
              true),
      refused("restart_mode_200", {"-Ishear.zel", "-Onew.zel", kDef, "-Rwo_res.zel"},
              "restart file wo_res.zel" + keeps + "0200, under which the run could not read it back",
              true,
              [](const fs::path& dir) {
                fs::copy_file(dir / "res.zel", dir / "wo_res.zel");
                fs::permissions(dir / "wo_res.zel", fs::perms::owner_write);
              }),
      refused("output_mode_200", {"-Ishear.zel", "-Owo_out.zel", kDef, "-Rnew_res.zel"},
              "output file wo_out.zel" + keeps + "0200, under which the run could not read and write it",
              true,
              [](const fs::path& dir) {
                fs::copy_file(dir / "out.zel", dir / "wo_out.zel");
                fs::permissions(dir / "wo_out.zel", fs::perms::owner_write);
              }),
      refused("umask_0177", {"-Ishear.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "output file new.zel can not be written: the umask 0177" + denies,
              true, [](const fs::path&) { umask(0177); }),
      refused("umask_0777_resumed", {"-Ires.zel", "-Oout.zel", kDef, "-Rres.zel"},
              "output file out.zel can not be written: the umask 0777" + denies,
              true,
              [](const fs::path& dir) {
                one_more_snapshot(dir);
                umask(0777);
              }),
      refused("umask_0400", {"-Ishear.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "output file new.zel can not be written: the umask 0400" + denies,
              true, [](const fs::path&) { umask(0400); }),
      // Unwritten, the output and restart files are still opened, with scratch files beside them.
      refused("umask_0700_without_zel_output", {"-Ino_zel.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "output file new.zel can not be written: the umask 0700" + denies, true,
              [](const fs::path& dir) {
                fs::copy_file(dir / "shear.zel", dir / "no_zel.zel");
                set_text(dir / "no_zel.zel", {"output.ZEL=\"OFF\""});
                umask(0700);
              }),
      refused("folder_not_readable", {"-Ishear.zel", "-Onew.zel", kDef, "-Rwo/res.zel"},
              "restart file wo/res.zel can not be written: its folder wo can not be read (Permission denied)", true,
              [](const fs::path& dir) {
                fs::create_directory(dir / "wo");
                fs::permissions(dir / "wo", fs::perms::owner_write | fs::perms::owner_exec);
              }),
      // Marks that bind the superuser too: a file that can not be renamed over, a folder whose entries
      // can not be renamed, for the output and the restart, text and binary, fresh and resumed.
      refused("restart_immutable", {"-Ishear.zel", "-Onew.zel", kDef, "-Rres.zel"},
              "restart file res.zel can not be written: it is immutable (chattr +i), and can not be replaced", false,
              [](const fs::path& dir) { mark(dir / "res.zel", FS_IMMUTABLE_FL); }),
      refused("restart_immutable_resumed", {"-Ires.zel", "-Oout.zel", kDef, "-Rres.zel"},
              "restart file res.zel can not be written: it is immutable (chattr +i), and can not be replaced", false,
              [](const fs::path& dir) {
                one_more_snapshot(dir);
                mark(dir / "res.zel", FS_IMMUTABLE_FL);
              }),
      refused("binary_restart_append_only", {"-Ishear.zel", "-Onew.zlb", kDef, "-Rold.zlb"},
              "restart file old.zlb can not be written: it is append-only (chattr +a), and can not be replaced",
              false,
              [](const fs::path& dir) {
                fs::copy_file(dir / "res.zel", dir / "old.zlb");
                mark(dir / "old.zlb", FS_APPEND_FL);
              }),
      refused("output_append_only", {"-Ishear.zel", "-Oout.zel", kDef, "-Rnew_res.zel"},
              "output file out.zel can not be written: it is append-only (chattr +a), and can not be replaced",
              false, [](const fs::path& dir) { mark(dir / "out.zel", FS_APPEND_FL); }),
      refused("output_folder_append_only", {"-Ishear.zel", "-Oap/new.zel", kDef, "-Rnew_res.zel"},
              "output file ap/new.zel can not be written: its folder ap is append-only (chattr +a), where no file "
              "can be replaced",
              false,
              [](const fs::path& dir) {
                fs::create_directory(dir / "ap");
                mark(dir / "ap", FS_APPEND_FL);
              }),
      // A definition file that includes another: the new files include it from their own folder, where
      // the reader looks up its include too, so they must find the same file there.
      refused("definition_include_found_elsewhere_beside_the_output", {"-Ishear.zel", "-Onew.zel", "-Dsub/d.zel",
                                                                       "-Rnew_res.zel"},
              "-Dsub/d.zel (definition): its include of \"definition.zel\" reads sub/definition.zel, but through the "
              "include of -D in the output file new.zel it would read definition.zel (an included file's includes "
              "are looked up beside the data file being read)",
              false, nested_definition),
      refused("definition_include_missing_beside_the_restart", {"-Ishear.zel", "-Osub/new.zel", "-Dsub/d.zel",
                                                                "-Radir/new_res.zel"},
              "-Dsub/d.zel (definition): its include of \"definition.zel\" reads sub/definition.zel, but through the "
              "include of -D in the restart file adir/new_res.zel it would read adir/definition.zel, where there is "
              "none (an included file's includes are looked up beside the data file being read)",
              false, nested_definition),
      // A finished run resumed: nothing to run, every file as it was.
      {"finished_resumed_in_place", {"-Ires.zel", "-Oout.zel", kDef, "-Rres.zel"}, 0,
       "#nothing is left to run: res.zel is at step 10, the last of output.GTS*output.Num_snap; raise "
       "output.Num_snap to extend the run",
       "", false, nullptr, {}},
      // A refused run, or one with nothing to run, makes no file and takes over none that a killed run
      // left (a scratch entry, a lock file) or that the user keeps at such a name.
      {"finished_resumed_beside_leftovers", {"-Ires.zel", "-Oout.zel", kDef, "-Rres.zel"}, 0,
       "#nothing is left to run: res.zel is at step 10, the last of output.GTS*output.Num_snap; raise "
       "output.Num_snap to extend the run",
       "", false, killed_run_leftovers, {}},
      refused("number_refused_beside_leftovers", {"-Ibad_dx.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "invalid DX: -1 (must be positive)", false,
              [](const fs::path& dir) {
                killed_run_leftovers(dir);
                fs::copy_file(dir / "shear.zel", dir / "bad_dx.zel");
                set_text(dir / "bad_dx.zel", {"constitutive_eq.Shear_Navier_Stokes.DX=-1"});
              }),
      {"placement_refused_beside_leftovers", {"-Iplaced.zel", "-Onew.zel", kDef, "-Rnew_res.zel"}, 1,
       "invalid switch.INIT_distribution.user_specify.Particles[0].R.x: 20.0 (a position lies in the box [0, 16))",
       "", false,
       [](const fs::path& dir) {
         killed_run_leftovers(dir);
         fs::copy_file(dir / "shear.zel", dir / "placed.zel");
         set_text(dir / "placed.zel", {"switch.INIT_distribution.type=\"user_specify\"",
                                       "switch.INIT_distribution.user_specify.Particles[]=[{{20.0 8.0 8.0}{0.0 0.0 "
                                       "0.0}} {{5.0 8.0 8.0}{0.0 0.0 0.0}}]"});
       },
       {}},
      refused("output_folder_beside_a_scratch_name", {"-Ishear.zel", "-Oadir", kDef, "-Rnew_res.zel"},
              "output file adir can not be written: it is a directory", false, killed_run_leftovers),
      refused("output_folder_unwritten_beside_a_scratch_name", {"-Ino_zel.zel", "-Oadir", kDef, "-Rnew_res.zel"},
              "output file adir can not be written: it is a directory", false,
              [](const fs::path& dir) {
                killed_run_leftovers(dir);
                fs::copy_file(dir / "shear.zel", dir / "no_zel.zel");
                set_text(dir / "no_zel.zel", {"output.ZEL=\"OFF\""});
              }),
      refused("restart_folder_named_absolutely", {"-Ishear.zel", "-Onew.zel", kDef, "-R{dir}/adir/"},
              "restart file {dir}/adir/ can not be written: it is a directory", false, killed_run_leftovers),
      refused("output_the_working_folder_named_absolutely", {"-Ishear.zel", "-O{dir}/", kDef, "-Rnew_res.zel"},
              "output file {dir}/ can not be written: it is a directory"),
      // AVS files in a folder at a scratch entry's name, which a run takes over and empties.
      refused("avs_folder_at_a_scratch_name", {"-Iavs_scratch.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "new.zeltmpdir0/run.fld (AVS file) and new.zeltmpdir0/run.fld (a scratch entry of -Onew.zel)" + same,
              false,
              [](const fs::path& dir) {
                fs::create_directories(dir / "new.zeltmpdir0" / "avs");
                avs_into(dir, "avs_scratch.zel", "new.zeltmpdir0");
              }),
      refused("extension_with_avs_snapshots_in_a_scratch_folder", {"-Ires.zel", "-Oout.zel", kDef, "-Rres.zel"},
              "vis/avs/run_15.dat (AVS file) and out.zeltmpdir1/avs/run_15.dat (a scratch entry of -Oout.zel)" + same,
              false,
              [](const fs::path& dir) {
                set_snapshots(dir / "res.zel", 3);
                set_items(dir / "res.zel", {"output.AVS=\"ON\"", "output.ON.Out_dir=\"vis\"",
                                            "output.ON.Out_name=\"run\"", "output.ON.FileType=\"ASCII\""});
                fs::create_directories(dir / "out.zeltmpdir1" / "avs");
                fs::create_directory_symlink("../out.zeltmpdir1/avs", dir / "vis" / "avs");
                std::ofstream(dir / "out.zeltmpdir1" / "avs" / "run_15.dat") << "a snapshot\n";
              }),
      // A lock that can not be held refuses the run: a lock file this user can not open for writing
      // (another user's, left by a killed run), held by a live run or not.
      refused("lock_file_not_writable", {"-Ishear.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "new.zel can not be locked: new.zel.lock: Permission denied", true,
              [](const fs::path& dir) {
                std::ofstream(dir / "new.zel.lock");
                fs::permissions(dir / "new.zel.lock", fs::perms::owner_read | fs::perms::group_read);
              }),
      refused("held_lock_file_not_writable", {"-Ishear.zel", "-Onew.zel", kDef, "-Rnew_res.zel"},
              "new_res.zel is in use by another run", true,
              [](const fs::path& dir) {
                hold_run_lock(dir, "new_res.zel");
                fs::permissions(dir / "new_res.zel.lock", fs::perms::owner_read | fs::perms::others_read);
              }),
      // What is right stays allowed: the in-place resume, also under another spelling, and a restart
      // file behind a link, which stays a link.
      runs("resume_in_place", {"-Ires.zel", "-Oout.zel", kDef, "-Rres.zel"}, one_more_snapshot),
      runs("resume_in_place_dot_slash", {"-I./res.zel", "-Oout.zel", kDef, "-Rres.zel"}, one_more_snapshot),
      runs("blank_in_a_folder_name", {"-Ishear.zel", "-Oout.zel", "-Dsp ace/definition.zel", "-Rres.zel"},
           [](const fs::path& dir) {
             fs::create_directory(dir / "sp ace");
             fs::copy_file(dir / "definition.zel", dir / "sp ace" / "definition.zel");
           }),
      runs("definition_including_a_file_beside_the_new_files", {"-Ishear.zel", "-Oout.zel", "-Dd.zel", "-Rres.zel"},
           [](const fs::path& dir) { std::ofstream(dir / "d.zel") << "\\include{\"definition.zel\"}\n"; }),
      runs("input_opens_with_a_byte_order_mark", {"-Ibom.zel", "-Oout.zel", kDef, "-Rres.zel"},
           [](const fs::path& dir) { std::ofstream(dir / "bom.zel") << "\xEF\xBB\xBF" << slurp(dir / "shear.zel"); }),
      runs("restart_through_a_link", {"-Ishear.zel", "-Oout.zel", kDef, "-Rres_link.zel"},
           [](const fs::path& dir) { fs::create_symlink("res.zel", dir / "res_link.zel"); }, "res_link.zel"),
  };
}

int files(const std::string& engine, const fs::path& examples) {
  // One run of the sample makes the output and restart files the cases start from.
  const fs::path made = scratch(examples, "shear.zel");
  if (run_engine(engine, made, "shear.zel", "stderr.txt") != 0) {
    std::cerr << "the sample did not run:\n" << slurp(made / "stderr.txt");
    return 1;
  }
  const fs::path logs = scratch(examples, "shear.zel");
  // The superuser has every permission: where permission bits decide, the case runs as nobody, in
  // a folder of nobody's.
  const uid_t nobody = 65534;
  const bool superuser = geteuid() == 0;
  // Nobody may not reach the engine (a checkout below a private folder): those cases are skipped.
  bool nobody_runs = false;
  if (superuser) {
    const pid_t pid = fork();
    if (pid == 0) {
      const bool dropped = setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0;
      _exit(dropped && access(fs::absolute(engine).c_str(), X_OK) == 0 ? 0 : 1);
    }
    nobody_runs = wait_engine(pid) == 0;
  }
  int failures = 0;
  const mode_t user_mask = umask(0);
  umask(user_mask);
  for (const Files_case& c : files_cases()) {
    if (c.as_user && superuser && !nobody_runs) {
      std::cout << c.name << ": skipped (the superuser has every permission, and nobody can not run the engine)\n";
      continue;
    }
    const fs::path dir = testscratch::Make_folder("e2e_files_");
    files_fixture(dir, made);
    marks_taken = true;
    if (c.setup) c.setup(dir);
    if (!marks_taken) {
      std::cout << c.name << ": skipped (the file system keeps no immutable or append-only mark of this user's)\n";
      unmark_all(dir);
      testscratch::Remove_folder(dir);
      continue;
    }
    const bool as_nobody = c.as_user && superuser;
    if (as_nobody) {
      if (lchown(dir.c_str(), nobody, nobody) != 0) return 2;
      for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (lchown(e.path().c_str(), nobody, nobody) != 0) return 2;
      }
    }
    // "{dir}" in a word or the line stands for the case's folder.
    const auto in_dir = [&dir](std::string text) {
      for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir.string());
      return text;
    };
    std::vector<std::string> words;
    for (const std::string& w : c.words) words.push_back(in_dir(w));
    const auto before = folder_state(dir);
    const int status = run_engine_words(engine, dir, words, logs, as_nobody ? nobody : 0);
    umask(user_mask);  // a case's setup may have set the engine's
    unmark_all(dir);
    const std::string err = slurp(logs / "stderr.txt"), out = slurp(logs / "stdout.txt");
    const std::string end = last_line(err);
    std::vector<std::string> problems;
    if (status != c.status) problems.push_back("status " + std::to_string(status) + ", want " + std::to_string(c.status));
    if (end != in_dir(c.err_end) + "\n") problems.push_back("standard error ends\n  " + end + "want\n  " + c.err_end);
    if (c.status != 0 && out != c.out) problems.push_back("standard output\n" + out + "want\n" + c.out);
    // Every entry as before but the written files, which must be there.
    auto after = folder_state(dir);
    std::vector<std::pair<std::string, std::string>> kept_before, kept_after;
    for (const auto& e : before) if (!c.written.count(e.first)) kept_before.push_back(e);
    for (const auto& e : after) if (!c.written.count(e.first)) kept_after.push_back(e);
    if (kept_after != kept_before) {
      std::string names;
      for (const auto& e : after) if (std::find(before.begin(), before.end(), e) == before.end()) names += " " + e.first;
      for (const auto& e : before) if (std::find(after.begin(), after.end(), e) == after.end()) names += " " + e.first;
      problems.push_back("the folder changed:" + names);
    }
    if (problems.empty()) {
      testscratch::Remove_folder(dir);
      continue;
    }
    ++failures;
    std::cerr << c.name << " (in " << dir.string() << "):\n";
    for (const std::string& p : problems) std::cerr << "  " << p << "\n";
  }
  if (failures == 0) {
    testscratch::Remove_folder(made);
    testscratch::Remove_folder(logs);
  }
  return failures == 0 ? 0 : 1;
}

// A restart file of the superuser's in a folder with the sticky bit, given to a run of nobody's,
// which may not replace it there: refused before the first step, every file as it was. Skipped
// (77) unless the superuser runs the test and nobody can run the engine.
int sticky_folder(const std::string& engine, const fs::path& examples) {
  const uid_t nobody = 65534;
  if (geteuid() != 0) return 77;
  const fs::path dir = scratch(examples, "shear.zel");
  const fs::path logs = testscratch::Make_folder("e2e_logs_");
  fs::create_directory(dir / "shared");
  std::ofstream(dir / "shared" / "res.zel") << "the superuser's\n";
  fs::permissions(dir / "shared" / "res.zel", fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                                                    fs::perms::others_exec));
  fs::permissions(dir / "shared", fs::perms::all | fs::perms::sticky_bit);
  for (const fs::path& path : {dir, dir / "shear.zel", dir / "definition.zel", logs}) {
    if (lchown(path.c_str(), nobody, nobody) != 0) return 2;
  }
  const auto before = folder_state(dir);
  const int status =
      run_engine_words(engine, dir, {"-Ishear.zel", "-Oout.zel", kDef, "-Rshared/res.zel"}, logs, nobody);
  if (status == 127) {
    testscratch::Remove_folder(dir);
    testscratch::Remove_folder(logs);
    return 77;  // nobody can not reach the engine
  }
  Checker check;
  check.equal("status", status, 1);
  check.equal("last line", last_line(slurp(logs / "stderr.txt")),
              "restart file shared/res.zel can not be written: it is another user's, in a folder with the sticky bit "
              "(shared), where only its owner may replace it\n");
  check.equal("files as they were", folder_state(dir) == before, true);
  if (check.ok) {
    testscratch::Remove_folder(dir);
    testscratch::Remove_folder(logs);
  }
  return check.ok ? 0 : 1;
}

// --- Files reached through symbolic links, and a failed AVS write.

// The shear sample written through a folder link (lnk -> deep/inner) and through "lnk/..", each
// resumed with one more snapshot; then resumed through a link to its restart file, which stays a
// link while the file it leads to gets the new state.
int links(const std::string& engine, const fs::path& examples) {
  const fs::path dir = scratch(examples, "shear.zel");
  fs::create_directories(dir / "deep" / "inner");
  fs::create_symlink("deep/inner", dir / "lnk");
  fs::create_symlink("lnk/res.zel", dir / "res_link.zel");
  bool ok = true;
  const auto run = [&](const std::vector<std::string>& words) {
    const int status = run_engine_words(engine, dir, words, dir);
    if (status != 0) {
      std::cerr << words[0] << " " << words[1] << " " << words[3] << ": status " << status << "\n"
                << slurp(dir / "stderr.txt");
      ok = false;
    }
  };
  const auto steps = [&](const fs::path& out, std::vector<int> want) {
    if (output_steps(out) != want) {
      std::cerr << out.string() << " does not hold the records of steps 0 to " << want.back() << "\n";
      ok = false;
    }
  };
  run({"-Ishear.zel", "-Olnk/out.zel", "-Ddefinition.zel", "-Rlnk/res.zel"});
  set_snapshots(dir / "deep" / "inner" / "res.zel", 3);
  run({"-Ilnk/res.zel", "-Olnk/out.zel", "-Ddefinition.zel", "-Rlnk/res.zel"});
  steps(dir / "deep" / "inner" / "out.zel", {0, 5, 10, 15});
  run({"-Ishear.zel", "-Olnk/../out.zel", "-Ddefinition.zel", "-Rlnk/../res.zel"});
  set_snapshots(dir / "deep" / "res.zel", 3);
  run({"-Ilnk/../res.zel", "-Olnk/../out.zel", "-Ddefinition.zel", "-Rlnk/../res.zel"});
  steps(dir / "deep" / "out.zel", {0, 5, 10, 15});
  set_snapshots(dir / "deep" / "inner" / "res.zel", 4);
  run({"-Ires_link.zel", "-Olnk/out.zel", "-Ddefinition.zel", "-Rres_link.zel"});
  steps(dir / "deep" / "inner" / "out.zel", {0, 5, 10, 15, 20});
  if (!fs::is_symlink(dir / "res_link.zel")) {
    std::cerr << "res_link.zel is no longer a link\n";
    ok = false;
  }
  if (ok) testscratch::Remove_folder(dir);
  return ok ? 0 : 1;
}

// Fresh runs of the shear sample with AVS output under a file-size limit that a fluid data file
// passes: each ends with status 1 and one line naming the file and the reason, and its AVS files are
// those of a run without the limit, of exactly the snapshots the output holds as whole records (the
// descriptions cut before the first snapshot it lacks); with no output left, no AVS file at all.
int avs_write_fails(const std::string& engine, const fs::path& examples) {
  Checker check;
  const struct {
    const char* form;
    rlim_t limit;
    const char* file;  // the file the limit stops
  } cases[] = {{"BINARY", 150000, "run_0.dat"}, {"BINARY", 110000, "run_0.dat"}, {"ASCII", 110000, "run_5.dat"}};
  for (const auto& c : cases) {
    const fs::path dir = scratch(examples, "shear.zel");
    fs::create_directories(dir / "vis" / "avs");
    std::string text = slurp(dir / "shear.zel");
    avs_on(text, c.form);
    std::ofstream(dir / "shear.zel") << text;
    if (run_engine(engine, dir, "shear.zel", "full.txt") != 0) return 1;
    const auto full = folder_state(dir / "vis");
    for (const char* name : {"out.zel", "res.zel"}) fs::remove(dir / name);
    testscratch::Remove_folder(dir / "vis");
    fs::create_directories(dir / "vis" / "avs");
    const std::string what = std::string(c.form) + " under " + std::to_string(c.limit) + ": ";
    check.equal(what + "status", run_engine(engine, dir, "shear.zel", "stderr.txt", c.limit), 1);
    const std::string err = slurp(dir / "stderr.txt");
    check.equal(what + "last line", last_line(err),
                std::string("AVS file not saved: vis/avs/") + c.file + ": File too large\n");
    const std::vector<std::string> lines = lines_of(err);
    check.equal(what + "lines naming the file", std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
                  return l.find(c.file) != std::string::npos;
                }), 1L);
    // The steps of the output's records (one each 5 steps from 0), and the AVS files that go with them.
    const bool output = fs::exists(dir / "out.zel");
    const std::string records = output ? slurp(dir / "out.zel") : "";
    int kept = 0;
    for (std::size_t at = 0; (at = records.find("begin{record}", at)) != std::string::npos; ++at) ++kept;
    std::vector<std::pair<std::string, std::string>> want;
    for (auto [name, held] : full) {
      if (!output && name != "avs") continue;
      const std::size_t cut = held.find("time value = \"step" + std::to_string(5 * kept) + "time");
      if (fs::path(name).extension() == ".fld" && cut != std::string::npos) held.erase(cut);
      const std::size_t digits = name.find_first_of("0123456789");
      if (name.rfind("avs/", 0) == 0 && digits != std::string::npos && std::stoi(name.substr(digits)) >= 5 * kept) {
        continue;
      }
      want.emplace_back(name, held);
    }
    auto left = folder_state(dir / "vis");
    std::sort(left.begin(), left.end());
    std::sort(want.begin(), want.end());
    check.equal(what + "AVS files of the output's " + std::to_string(kept) + " records", left == want, true);
    check.equal(what + "scratch entries left", temporary_entries(dir).size(), 0u);
    if (check.ok) testscratch::Remove_folder(dir);
  }
  return check.ok ? 0 : 1;
}

// The AVS files of a finished run (user-given positions, ASCII form) and runs refused only after
// their input checks: a resume whose saved particle lies outside the box, and a fresh run whose
// user-given particle does. Each ends with status 1 and its line, the AVS files as they were.
int avs_refused(const std::string& engine, const fs::path& examples) {
  const fs::path dir = scratch(examples, "user_specify.zel");
  fs::create_directories(dir / "vis" / "avs");
  std::string text = slurp(dir / "user_specify.zel");
  avs_on(text, "ASCII");
  std::ofstream(dir / "user_specify.zel") << text;
  Checker check;
  check.equal("status of the first run", run_engine(engine, dir, "user_specify.zel", "stderr.txt"), 0);
  const auto before = folder_state(dir / "vis");
  fs::copy_file(dir / "res.zel", dir / "saved.zel");
  set_items(dir / "saved.zel", {kSaved + "Particles[1].R.y=-1e9", "output.Num_snap=3"});
  const std::string placed = "switch.INIT_distribution.user_specify.Particles[2].R.x=";
  fs::copy_file(dir / "user_specify.zel", dir / "outside.zel");
  set_items(dir / "outside.zel", {placed + "-1.5"});
  const struct {
    const char* input;
    std::string line;
  } cases[] = {
      {"saved.zel", "invalid resume.CONTINUE.Saved_Data.Particles[1].R.y: -1e+09 (a saved position lies in the box "
                    "[0, 16))\n"},
      {"outside.zel",
       "invalid switch.INIT_distribution.user_specify.Particles[2].R.x: -1.5 (a position lies in the box [0, 16))\n"},
  };
  for (const auto& c : cases) {
    check.equal(std::string("status of ") + c.input, run_engine(engine, dir, c.input, "stderr.txt"), 1);
    check.equal(std::string("last line of ") + c.input, last_line(slurp(dir / "stderr.txt")), c.line);
    check.equal(std::string("AVS files kept by ") + c.input, folder_state(dir / "vis") == before, true);
  }
  if (check.ok) testscratch::Remove_folder(dir);
  return check.ok ? 0 : 1;
}

// --- Saves stopped by a file-size limit, snapshots on the disk at a kill, a resumed run writing each
// snapshot once, and diverging particles.

// Runs the engine in dir as start_engine does, under a file-size limit with SIGXFSZ at its default
// (as batch systems leave it). Its standard error comes through a pipe, which the limit does not cut.
int run_engine_limited(const std::string& engine_path, const fs::path& dir, const std::string& input,
                       rlim_t size_limit, std::string& err) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  const std::string engine = fs::absolute(engine_path).string();
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{size_limit, size_limit};
    std::FILE* null = std::fopen("/dev/null", "w");
    if (null == nullptr || chdir(dir.c_str()) != 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0 ||
        std::signal(SIGXFSZ, SIG_DFL) == SIG_ERR)
      _exit(127);
    dup2(pipe_ends[1], 2);
    dup2(fileno(null), 1);
    close(pipe_ends[0]);
    const std::string in = "-I" + input;
    execl(engine.c_str(), engine.c_str(), in.c_str(), "-Oout.zel", "-Ddefinition.zel", "-Rres.zel",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_ends[1]);
  err.clear();
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0) err.append(buffer, static_cast<std::size_t>(n));
  close(pipe_ends[0]);
  return wait_engine(pid);
}

// Fresh runs of the shear sample under limits below what its restart file or (with many snapshots)
// its output takes, refused at the start with nothing written, and under a limit that stops the
// restart save, and a run resumed in place whose restart save the limit stops: each ends with
// status 1 (not killed by the signal) and the line naming the file and the reason, its files as
// last saved and no temporary entries left. A resume with nothing left to run ends well under any
// limit.
int size_limit(const std::string& engine, const fs::path& examples) {
  const fs::path dir = scratch(examples, "shear.zel");
  if (run_engine(engine, dir, "shear.zel", "full.txt") != 0) return 1;
  const std::string output = slurp_binary(dir / "out.zel"), restart = slurp_binary(dir / "res.zel");
  // The output as saved before its first record is appended.
  const std::string parameters = output.substr(0, output.find("\n\\begin{record}"));
  bool ok = true;
  auto check = [&](bool good, const std::string& what) {
    if (!good) std::cerr << what << "\n";
    ok = ok && good;
  };
  // The fewest bytes the restart file takes: four for each saved value of the 16x16x18 vorticity
  // and of the two particles' 57.
  const std::string least = std::to_string(4 * (16 * 16 * 18 * 2 + 2 * 57));
  fs::copy_file(dir / "shear.zel", dir / "many.zel");
  set_items(dir / "many.zel", {"output.GTS=1", "output.Num_snap=2000"});
  struct Limit {
    rlim_t size;
    const char* input;
    std::string line;            // the last line on the standard error stream
    const std::string* output;   // the output file as it must be left, or null: none
  };
  const auto at_start = [](const std::string& file, const std::string& bytes, rlim_t size) {
    return file + " can not be written: it takes at least " + bytes +
           " bytes, more than the file-size limit (ulimit -f) of " + std::to_string(size) + " bytes";
  };
  const rlim_t below = static_cast<rlim_t>(std::stoul(least) - 1);
  const Limit limits[] = {
      {parameters.size() / 2, "shear.zel", at_start("restart file res.zel", least, parameters.size() / 2), nullptr},
      {below, "shear.zel", at_start("restart file res.zel", least, below), nullptr},
      // 2001 records of E, t and the two particles' positions and velocities.
      {below + 1, "many.zel", at_start("output file out.zel", std::to_string(2001 * 13 * 4), below + 1), nullptr},
      {restart.size() / 2, "shear.zel", std::string("data file not saved: res.zel: ") + std::strerror(EFBIG), &output}};
  for (const Limit& limit : limits) {
    fs::remove(dir / "out.zel");
    fs::remove(dir / "res.zel");
    std::string err;
    const int status = run_engine_limited(engine, dir, limit.input, limit.size, err);
    const std::string what = "limit " + std::to_string(limit.size) + ": ";
    check(status == 1, what + "status " + std::to_string(status) + "\n" + err);
    check(last_line(err) == limit.line + "\n", what + "standard error ends\n" + last_line(err));
    check(err.find(" end.\n") == std::string::npos, what + "a file told at its end:\n" + err);
    check(limit.output != nullptr ? slurp_binary(dir / "out.zel") == *limit.output : !fs::exists(dir / "out.zel"),
          what + "the output file is not as last saved");
    check(!fs::exists(dir / "res.zel"), what + "a restart file was left");
    for (const std::string& name : temporary_entries(dir)) check(false, what + "left behind: " + name);
  }
  // Resumed in place: the restart file and the output stay as they were, the records appended
  // before the failed restart save taken off again.
  fs::remove(dir / "out.zel");
  if (run_engine(engine, dir, "shear.zel", "full.txt") != 0) return 1;
  set_snapshots(dir / "res.zel", 4);
  const std::string saved = slurp_binary(dir / "res.zel"), resumed_output = slurp_binary(dir / "out.zel");
  std::string err;
  const int status = run_engine_limited(engine, dir, "res.zel", saved.size() / 2, err);
  check(status == 1 && last_line(err) == std::string("data file not saved: res.zel: ") + std::strerror(EFBIG) + "\n",
        "resumed: status " + std::to_string(status) + ", standard error ends\n" + last_line(err));
  check(err.find(" end.\n") == std::string::npos, "resumed: a file told at its end:\n" + err);
  check(slurp_binary(dir / "res.zel") == saved, "resumed: the restart file changed");
  check(slurp_binary(dir / "out.zel") == resumed_output, "resumed: the output file changed");
  for (const std::string& name : temporary_entries(dir)) check(false, "resumed: left behind: " + name);
  // Resumed with AVS files, one of which (a snapshot file left by an earlier run past the restart
  // step) is larger than the limit: a failure could not write it back, so the run is refused at
  // the start, every file as it was.
  {
    std::string text = slurp(dir / "shear.zel");
    fs::create_directories(dir / "vis" / "avs");
    check(avs_on(text, "BINARY"), "no AVS switch");
    std::ofstream(dir / "avs.zel", std::ios::trunc) << text;
    fs::remove(dir / "out.zel");
    if (run_engine(engine, dir, "avs.zel", "full.txt") != 0) return 1;
    set_snapshots(dir / "res.zel", 4);
    std::ofstream(dir / "vis" / "avs" / "run_15.dat", std::ios::binary) << std::string(163840, 'x');
    const auto before = folder_state(dir);
    const rlim_t below_file = 150000;
    const int refused = run_engine_limited(engine, dir, "res.zel", below_file, err);
    check(refused == 1 && last_line(err) == "AVS file vis/avs/run_15.dat can not be written: it holds 163840 bytes, "
                                             "more than the file-size limit (ulimit -f) of 150000 bytes: a failed run "
                                             "could not put it back as it was\n" &&
              messages_of(err) == 1,
          "AVS file past the limit: status " + std::to_string(refused) + ", standard error ends\n" + last_line(err));
    check(folder_state(dir) == before, "AVS file past the limit: a file changed");
  }
  // A restart file at its last step leaves nothing to write, under any limit.
  set_snapshots(dir / "res.zel", 2);
  const int nothing = run_engine_limited(engine, dir, "res.zel", 100, err);
  check(nothing == 0 && last_line(err).rfind("#nothing is left to run: res.zel is at step 10", 0) == 0,
        "nothing left: status " + std::to_string(nothing) + ", standard error ends\n" + last_line(err));
  if (ok) testscratch::Remove_folder(dir);
  return ok ? 0 : 1;
}

// Kills the engine (SIGKILL) once its standard error holds `steps` summary lines; false when it
// ended before.
bool kill_after_steps(pid_t pid, const fs::path& err, std::size_t steps) {
  while (step_lines(slurp(err)).size() < steps) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    usleep(500);
  }
  kill(pid, SIGKILL);
  return wait_engine(pid) == 128 + SIGKILL;
}

// A long run with a snapshot every 50 steps, killed right after the step of a snapshot (its summary
// line printed): the output holds the record of every snapshot taken before the last step printed.
int snapshot_kill(const std::string& engine, const fs::path& examples) {
  const fs::path dir = scratch(examples, "shear.zel");
  set_items(dir / "shear.zel", {"output.GTS=50", "output.Num_snap=1000"});
  bool ok = true;
  for (const std::size_t steps : {51u, 81u}) {
    // The standard error of the run before must not count.
    fs::remove(dir / "stderr.txt");
    fs::remove(dir / "out.zel");
    const pid_t pid = start_engine(engine, dir, "shear.zel", "stderr.txt");
    if (!kill_after_steps(pid, dir / "stderr.txt", steps)) {
      std::cerr << "the run was not killed\n" << slurp(dir / "stderr.txt");
      return 1;
    }
    // Summary lines of steps 0 to done - 1: their snapshots were taken before them.
    const int done = static_cast<int>(step_lines(slurp(dir / "stderr.txt")).size());
    const std::vector<int> records = output_steps(dir / "out.zel");
    bool good = static_cast<int>(records.size()) >= (done - 1) / 50 + 1;
    for (std::size_t r = 0; r < records.size(); ++r) good = good && records[r] == 50 * static_cast<int>(r);
    if (!good) {
      std::cerr << "killed after " << done << " steps, the output holds " << records.size() << " records\n";
      ok = false;
    }
  }
  if (ok) testscratch::Remove_folder(dir);
  return ok ? 0 : 1;
}

// The line of a resumed run that removes the output records past its restart step.
std::string removed_line(std::size_t count, int step) {
  return "#removed " + std::to_string(count) + (count == 1 ? " record" : " records") + " past step " +
         std::to_string(step) + " from out.zel\n";
}

// The shear sample run to step 10 and resumed in place to step 80, killed at several points and
// resumed again each time: every resumed run removes the records past step 10 that the run before
// left and says so, and in the end the output and restart files are those of one resume that was
// not stopped, byte for byte.
int resume_kills(const std::string& engine, const fs::path& examples) {
  const fs::path dir = scratch(examples, "shear.zel");
  if (run_engine(engine, dir, "shear.zel", "first.txt") != 0) return 1;
  set_snapshots(dir / "res.zel", 16);
  const std::string restart = slurp_binary(dir / "res.zel"), output = slurp_binary(dir / "out.zel");
  bool ok = true;
  auto check = [&](bool good, const std::string& what) {
    if (!good) std::cerr << what << "\n";
    ok = ok && good;
  };
  check(run_engine(engine, dir, "res.zel", "straight.txt") == 0, "the resume without kills failed");
  check(slurp(dir / "straight.txt").find("#removed") == std::string::npos, "a resume with nothing to remove says so");
  const std::string straight_output = slurp_binary(dir / "out.zel"), straight_restart = slurp_binary(dir / "res.zel");
  std::ofstream(dir / "res.zel", std::ios::binary) << restart;
  std::ofstream(dir / "out.zel", std::ios::binary) << output;

  std::size_t past = 0;  // records past step 10 in the output
  for (const std::size_t steps : {17u, 9u, 40u, 0u}) {
    const std::string what = steps > 0 ? "killed after " + std::to_string(steps) + " steps" : "the last resume";
    fs::remove(dir / "resumed.txt");
    const pid_t pid = start_engine(engine, dir, "res.zel", "resumed.txt");
    if (steps > 0) {
      check(kill_after_steps(pid, dir / "resumed.txt", steps), what + ": not killed");
    } else {
      check(wait_engine(pid) == 0, what + ": failed\n" + slurp(dir / "resumed.txt"));
    }
    const std::string err = slurp(dir / "resumed.txt");
    check(past == 0 ? err.find("#removed") == std::string::npos : err.find(removed_line(past, 10)) != std::string::npos,
          what + ": no line " + removed_line(past, 10) + err);
    const std::vector<int> records = output_steps(dir / "out.zel");
    past = records.size() - std::min<std::size_t>(records.size(), 3);
    check(records.size() >= 3 && records[2] == 10, what + ": the records up to step 10 changed");
  }
  check(slurp_binary(dir / "out.zel") == straight_output, "the output differs from the resume without kills");
  check(slurp_binary(dir / "res.zel") == straight_restart, "the restart file differs from the resume without kills");
  if (ok) testscratch::Remove_folder(dir);
  return ok ? 0 : 1;
}

// The same words, numbers within a relative 1e-3: a diverging run magnifies the last bits of its
// arithmetic into the figures it reports.
bool near_words(const std::string& got, const std::string& want) {
  const std::vector<std::string> a = words_of(got), b = words_of(want);
  bool ok = a.size() == b.size();
  for (std::size_t k = 0; ok && k < a.size(); ++k) {
    double x = 0, y = 0;
    if (number(a[k], x) && number(b[k], y)) {
      ok = std::fabs(x - y) <= 1e-3 * std::max(std::fabs(x), std::fabs(y));
    } else {
      ok = a[k] == b[k];
    }
  }
  return ok;
}

// The end of a run that diverges: status 1, the last line of its standard error the one that names
// the step and what diverged (and the only one that says so), no scratch entry or lock file left in
// its folder.
bool diverged_as(const fs::path& dir, int status, const std::string& line, const std::string& what) {
  const std::string want = line + " (a time step too long, or forces too strong, for the input's numbers)\n";
  const std::string err = slurp(dir / "stderr.txt");
  const std::string last = last_line(err);
  bool locks = false;
  for (const auto& e : fs::directory_iterator(dir)) locks = locks || e.path().extension() == ".lock";
  const std::size_t said = err.find("the run diverged");
  const bool good = status == 1 && !last.empty() && last.back() == '\n' && near_words(last, want) &&
                    said == err.size() - last.size() && temporary_entries(dir).empty() && !locks;
  if (!good) {
    std::cerr << what << ": status " << status << ", standard error ends\n" << last_line(err) << "want\n" << want
              << "entries left: " << temporary_entries(dir).size() << (locks ? ", lock files left" : "") << "\n";
  }
  return good;
}

// The output's text up to its record of step `last` (records after it cut off), as a run that was
// stopped after that snapshot leaves it.
std::string output_through(const std::string& text, int last) {
  const std::string head = "\\begin{record}";
  std::size_t at = text.find(head);
  for (int r = 0; at != std::string::npos; ++r) {
    std::size_t next = text.find(head, at + head.size());
    const std::size_t t = text.find("t:", at);
    if (t != std::string::npos && (next == std::string::npos || t < next) && std::atoi(text.c_str() + t + 2) > last) {
      return text.substr(0, at);
    }
    at = next;
  }
  return text;
}

// Runs that diverge after they wrote records stop at that step (diverged_as). A new run's output
// holds the whole records written until then, and the restart file an earlier run left in its folder
// is as it was. A resumed run, from a restart file edited so that a particle runs away once the run
// has written records, leaves its output byte for byte as it was before the run: after it saved an
// extension's parameters into it (a new file in its place), after it cut off in place the records a
// longer run had written past the restart step, and after it only appended records; a binary output
// too, which is saved anew where a text one is cut. Its AVS files too go back as they were: those it
// rewrote byte for byte, those it made removed; a new run's hold the snapshots its output holds.
int diverged(const std::string& engine, const fs::path& examples) {
  bool ok = true;
  // Every run writes binary AVS files into vis: what a run leaves in vis is checked with its output.
  const auto with_avs = [](const fs::path& dir, const std::string& sample) {
    std::string text = slurp(dir / sample);
    fs::create_directories(dir / "vis" / "avs");
    const bool on = avs_on(text, "BINARY");
    std::ofstream(dir / sample, std::ios::trunc) << text;
    return on;
  };
  {
    const fs::path dir = scratch(examples, "shear.zel");
    if (!with_avs(dir, "shear.zel") || run_engine(engine, dir, "shear.zel", "first.txt") != 0) return 1;
    const std::string restart = slurp_binary(dir / "res.zel");
    set_text(dir / "shear.zel", {kShear + "External_field.DC.Shear_rate=10", "time_increment.manual.delta_t=0.01",
                                 "output.Num_snap=40"});
    const int status = run_engine_within(engine, dir, "shear.zel", "stderr.txt", 20);
    const std::string text = slurp_binary(dir / "out.zel");
    std::vector<int> want;
    for (int t = 0; t <= 80; t += 5) want.push_back(t);
    bool good = diverged_as(dir, status,
                                  "the run diverged at step 80: particle 0 moved 22.6989 in x in one step, more than "
                                  "the box's longest side 16", "a new run") &&
                      output_steps(dir / "out.zel") == want && text.size() > 16 &&
                      text.compare(text.size() - 13, 13, "\\end{record}\n") == 0 &&
                      slurp_binary(dir / "res.zel") == restart;
    // Its AVS files, like its output, hold the snapshots of steps 0 to 80, whole, and no other.
    std::vector<std::string> files = {"vis/avs", "vis/run.cod", "vis/run.fld", "vis/runp.fld"};
    std::string blocks;
    for (int t : want) {
      for (const char* f : {"vis/avs/run_", "vis/avs/runp_"}) files.push_back(f + std::to_string(t) + ".dat");
      files.push_back("vis/avs/runp_" + std::to_string(t) + ".cod");
      blocks += "time value = \"step" + std::to_string(t) + "time";
    }
    std::vector<std::string> found;
    std::size_t whole = 0;
    for (const auto& [name, held] : folder_state(dir / "vis")) {
      found.push_back("vis/" + name);
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dat") == 0) {
        // One float per particle (2), ten per grid point (16^3).
        whole += held.size() == (name.find("runp_") != std::string::npos ? 4u * 2 : 40u * 16 * 16 * 16);
      }
    }
    std::sort(files.begin(), files.end());
    std::string listed;
    for (const std::string& l : lines_of(slurp(dir / "vis" / "run.fld"))) {
      if (l.rfind("time value = ", 0) == 0) listed += l.substr(0, l.rfind("time") + 4);
    }
    const bool avs_good = found == files && whole == 2 * want.size() && listed == blocks &&
                          slurp(dir / "vis" / "runp.fld").find("step80time") != std::string::npos;
    if (!avs_good) std::cerr << "a new run that diverged: its AVS files are not the whole snapshots to step 80\n";
    good = good && avs_good;
    if (!good) std::cerr << "a new run that diverged: its files are not as it wrote them last in " << dir << "\n";
    ok = ok && good;
    if (good) testscratch::Remove_folder(dir);
  }
  const std::string zeta = kSaved + "Zeta[4][0][6].zeta1=123456789012345.6";
  const std::string line12 = "the run diverged at step 12: particle 0 moved -1.86588e+08 in y in one step, more than "
                             "the box's longest side 16";
  struct Resume {
    const char* what;
    const char* sample;
    std::vector<std::string> items;  // of the restart file, which is given 20 snapshots
    std::string line;
    int longer;  // -1: the output as the first run left it; else that of a resume to step 20, through step `longer`
    const char* output = "out.zel";
  };
  const Resume cases[] = {
      {"an extension", "shear.zel", {zeta}, line12, -1},
      {"an oblique extension", "oblique_shear.zel", {zeta},
       "the run diverged at step 12: particle 0 moved -3.10328e+06 in x in one step, more than the box's longest side "
       "16", -1},
      {"a resume that cuts records off", "shear.zel", {zeta}, line12, 20},
      {"a resume that appends only", "shear.zel", {zeta}, line12, 10},
      // A binary output is saved anew, never cut in place.
      {"a binary extension", "shear.zel", {zeta}, line12, -1, "out.zlb"},
      {"a binary resume that cuts records off", "shear.zel", {zeta}, line12, 20, "out.zlb"},
  };
  for (const Resume& c : cases) {
    const fs::path dir = scratch(examples, c.sample);
    const fs::path out = dir / c.output;
    const auto run = [&](const std::string& input) {
      return run_engine_words(engine, dir, {"-I" + input, std::string("-O") + c.output, kDef, "-Rres.zel"}, dir);
    };
    set_text(dir / c.sample, {"output.GTS=1", "output.Num_snap=10"});
    if (!with_avs(dir, c.sample) || run(c.sample) != 0) return 1;
    fs::rename(dir / "res.zel", dir / "saved.zel");
    set_snapshots(dir / "saved.zel", 20);
    if (c.longer >= 0) {
      fs::copy_file(dir / "saved.zel", dir / "again.zel");
      if (run("again.zel") != 0) return 1;
      if (c.longer < 20) {
        const std::string through = output_through(slurp_binary(out), c.longer);
        std::ofstream(out, std::ios::binary | std::ios::trunc) << through;
      }
      fs::remove(dir / "res.zel");
    }
    set_items(dir / "saved.zel", c.items);
    const std::string output = slurp_binary(out), restart = slurp_binary(dir / "saved.zel");
    const auto mode = fs::status(out).permissions();
    // The AVS files too: those it rewrites (the descriptions; a longer run's snapshots 11 and 12), and
    // none of those it makes (snapshots 11 and 12 of an extension) left.
    const auto avs_before = folder_state(dir / "vis");
    const int status = run("saved.zel");
    bool good = diverged_as(dir, status, c.line, c.what);
    if (folder_state(dir / "vis") != avs_before) std::cerr << c.what << ": the AVS files changed\n";
    good = good && folder_state(dir / "vis") == avs_before && slurp_binary(out) == output &&
           fs::status(out).permissions() == mode &&
           slurp_binary(dir / "saved.zel") == restart && !fs::exists(dir / "res.zel");
    if (!good) {
      std::cerr << c.what << ": the files are not as they were before the run in " << dir << "\n";
      std::ofstream(dir / "out.before", std::ios::binary) << output;
    }
    ok = ok && good;
    if (good) testscratch::Remove_folder(dir);
  }
  return ok ? 0 : 1;
}

// Runs the engine in dir under strace, the nth call of kind on file (on any file or none, for an
// empty name: the calls then traced to trace.txt) failing with error (strace -e inject), or with
// onward every call of that kind from the nth on; its status
// (127 when strace can not start it). The run resumes in place, into the output file `output`.
int run_injected(const std::string& engine_path, const fs::path& dir, const std::string& file, const std::string& call,
                 const std::string& error, int nth, const std::string& output = "out.zel", bool onward = false) {
  const std::string engine = fs::absolute(engine_path).string();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::FILE* err = std::fopen("stderr.txt", "w");
    std::FILE* out = std::fopen("stdout.txt", "w");
    if (!err || !out) _exit(127);
    dup2(fileno(err), 2);
    dup2(fileno(out), 1);
    // LeakSanitizer (a sanitizer build) can not run under a tracer.
    const char* options = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(options != nullptr ? options : "") + ":detect_leaks=0").c_str(), 1);
    // A file the run makes (a lock file) and an AVS file are traced by the name the run opens them
    // with; one that begins with "/" (for calls on the open descriptor of a file the run makes) and
    // any other file by its full path; one given as "./<name>" by that name, under which the run
    // opens it too.
    const bool lock = file.size() > 5 && file.compare(file.size() - 5, 5, ".lock") == 0;
    const bool as_named = file.rfind("./", 0) == 0;
    const bool made = (lock || as_named || file.rfind("vis/", 0) == 0) && file[0] != '/';
    const std::string traced = as_named ? file.substr(2)
                               : made   ? file
                                        : (dir / file.substr(file[0] == '/')).lexically_normal().string();
    const std::string trace = "trace=" + call;
    const std::string inject =
        "inject=" + call + ":error=" + error + ":when=" + std::to_string(nth) + (onward ? "+" : "");
    const std::string out_word = "-O" + output;
    if (file.empty()) {
      execlp("strace", "strace", "-qq", "-f", "-o", "trace.txt", "-e", trace.c_str(), "-e", inject.c_str(),
             engine.c_str(), "-Ires.zel", out_word.c_str(), "-Ddefinition.zel", "-Rres.zel",
             static_cast<char*>(nullptr));
    }
    execlp("strace", "strace", "-qq", "-f", "-o", "/dev/null", "-P", traced.c_str(), "-e", trace.c_str(), "-e",
           inject.c_str(), engine.c_str(), "-Ires.zel", out_word.c_str(), "-Ddefinition.zel", "-Rres.zel",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  return wait_engine(pid);
}

// The shear sample run to step 10, its restart raised to 4 snapshots and resumed in place, with one
// read, seek, open, stat, lock or sync of its files (an open of the definition file among them) failing
// (strace). Each run ends with status 0 and the files of the resume without failures, or with status
// 1, a line that names the file and the reason, the restart file and the output as they were, from
// which the resume, run again, ends as that one; no scratch entry or lock file stays. The output is
// out.zel, or out.zlb (whose records are appended in the binary form). With avs, the run writes
// binary AVS files into vis, and the calls failed are those on them, which vis is checked with.
int failed_calls(const std::string& engine, const fs::path& examples, const std::string& out_name, bool avs = false) {
  const fs::path dir = scratch(examples, "shear.zel");
  const auto run_clean = [&](const std::string& input) {
    return run_engine_words(engine, dir, {"-I" + input, "-O" + out_name, kDef, "-Rres.zel"}, dir);
  };
  if (avs) {
    std::string text = slurp(dir / "shear.zel");
    fs::create_directories(dir / "vis" / "avs");
    if (!avs_on(text, "BINARY")) return 1;
    std::ofstream(dir / "shear.zel", std::ios::trunc) << text;
  }
  const auto vis = [&] { return avs ? folder_state(dir / "vis") : decltype(folder_state(dir)){}; };
  if (run_clean("shear.zel") != 0) return 1;
  set_snapshots(dir / "res.zel", 4);
  const std::string restart = slurp_binary(dir / "res.zel"), output = slurp_binary(dir / out_name);
  const auto avs_files = vis();
  const auto reset = [&] {
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name.find("tmp") != std::string::npos || entry.path().extension() == ".lock" || name == "vis") {
        testscratch::Remove_folder(entry.path());
      }
    }
    std::ofstream(dir / "res.zel", std::ios::binary) << restart;
    std::ofstream(dir / out_name, std::ios::binary) << output;
    for (const auto& [name, held] : avs_files) {
      if (held == "(folder)") {
        fs::create_directories(dir / "vis" / name);
      } else {
        std::ofstream(dir / "vis" / name, std::ios::binary) << held;
      }
    }
    // Files older than the file system's tick: the library then keeps the bytes its open reads for
    // the reads after it in every run alike, however soon the run reaches the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  };
  if (run_clean("res.zel") != 0) return 1;
  const std::string clean_restart = slurp_binary(dir / "res.zel"), clean_output = slurp_binary(dir / out_name);
  const auto clean_avs = vis();
  reset();
  if (run_injected(engine, dir, "definition.zel", "read", "EIO", 1000, out_name) != 0) {
    std::cerr << "strace can not run the engine here: skipped\n";
    testscratch::Remove_folder(dir);
    return 77;
  }
  struct Case {
    std::string file, call, error;
    int from, to;
    std::string line;     // what the line of a run that ends with status 1 holds
    int want = -1;        // the status the run must end with (-1: 0 or 1)
    bool onward = false;  // every call from the nth on fails, not the nth alone
  };
  // A binary output: every seek and positioned read of its file, those of the append of a record
  // among them (whose offsets the restart's digest of the output is taken from).
  const std::vector<Case> binary_cases = {
      {"out.zlb", "lseek", "EIO", 1, 30, "out.zlb"},
      // The blocks a jump reads through the descriptor kept open, then those of the appends.
      {"out.zlb", "pread64", "EIO", 1, 13, "out.zlb"},
      // Every plain read: the header and the name table as the resume checks them, in one read (the
      // one line names the file as given; the open's read and the blocks after them are read by their
      // place, the open's header from the bytes it read), then as the saves read them back.
      {"out.zlb", "read", "EIO", 1, 1, "data file could not be read: out.zlb: Input/output error"},
      {"out.zlb", "read", "EIO", 2, 30, "out.zlb"},
      // The syncs of the appends and of the file that replaces it, and the closes of the appends and
      // of the lock each write holds: a failed close is told as such, never as another writer's lock.
      {"out.zlb", "fdatasync", "EIO", 1, 3, "data file not saved: out.zlb: Input/output error\n"},
      {"out.zlb", "close", "EIO", 18, 25, "data file not saved: out.zlb: Input/output error\n"},
      // The opens of the new file that a save reads through before it replaces the output: the read
      // fails the save with its reason, in one line.
      {"out.zlbzeltmp0~", "openat", "EIO", 1, 10, "out.zlb"},
      {"out.zlbzeltmp0~", "openat", "EIO", 4, 5, "data file not saved: out.zlb: Input/output error\n", 1},
  };
  const std::vector<Case> text_cases = {
      {"out.zel", "read", "EIO", 1, 16, "out.zel"},
      // Every seek, the ones that tell where an appended record ends among them.
      {"out.zel", "lseek", "EIO", 1, 20, "out.zel"},
      // The open's read of the output (the bytes it reads are kept), the reads of the output that the
      // resume's checks make, the read of the output again after the save of its common part (one read
      // of the whole file), then the reads of the appended records and of the definitions and
      // parameters that the restart file's digest is made of.
      {"out.zel", "pread64", "EIO", 1, 8, "data file could not be read: out.zel: Input/output error", 1},
      {"out.zel", "pread64", "EIO", 9, 9,
       "data file put back as it was before the run, as it could not be read back: out.zel: Input/output error", 1},
      {"out.zel", "pread64", "EIO", 10, 15, "data file not saved: res.zel: out.zel could not be read: Input/output error",
       1},
      {"out.zel", "openat", "EMFILE", 2, 16, "out.zel"},
      // The syncs and closes of the appends, of the new file that replaces the output and of the
      // lock each write holds, and the rename that puts the new file in place.
      {"out.zel", "fdatasync", "EIO", 1, 3, "data file not saved: out.zel: Input/output error\n"},
      {"out.zel", "close", "EIO", 17, 25, "data file not saved: out.zel: Input/output error\n"},
      {"out.zelzeltmp0~", "rename", "EIO", 1, 2, "data file not saved: out.zel: Input/output error\n"},
      // A failed look at the output's time while the new parameters wait to be saved.
      {"out.zel", "%%stat", "EIO", 1, 27, "out.zel"},
      {"res.zel", "read", "EIO", 1, 4, "res.zel"},
      // The definition file, found but not opened where a data file includes it.
      {"definition.zel", "openat", "EIO", 1, 7, "definition.zel"},
      // The folder listed for scratch entries of the output and restart files.
      {".", "getdents64", "EIO", 1, 12, "its folder . can not be read"},
      {"res.zelzeltmp0~", "read", "EIO", 1, 8, "res.zel"},
      {"out.zelzeltmp0~", "flock", "ENOLCK", 1, 1, "out.zel"},
      {".", "fsync", "EIO", 1, 1,
       "data file put back as it was before the run, as its folder could not be synced: out.zel: Input/output error\n", 1},
      // A lock that can not be held refuses the run; a lock call that a signal interrupts is made again.
      // The resume looks whether a run holds its output before it reads it (a look that fails leaves the
      // lock to tell), then locks it.
      {"out.zel.lock", "openat", "EIO", 1, 1, "out.zel"},
      {"out.zel.lock", "openat", "EIO", 2, 2, "out.zel can not be locked: out.zel.lock: Input/output error", 1},
      {"res.zel.lock", "openat", "EMFILE", 1, 1, "res.zel can not be locked: res.zel.lock: Too many open files", 1},
      {"/out.zel.lock", "fcntl", "ENOLCK", 1, 1, "out.zel can not be locked: out.zel.lock: No locks available", 1},
      {"/res.zel", "fcntl", "EIO", 1, 1, "res.zel can not be locked: res.zel: Input/output error", 1},
      {"/res.zel.lock", "fcntl", "EINTR", 1, 1, "", 0},
      // A failed look at a scratch entry just made, or at a lock file as the run ends: none stays.
      {"/out.zeltmpdir0", "%%stat", "EIO", 1, 2, "out.zel"},
      {"/out.zelzeltmp0~", "%%stat", "EIO", 1, 2, "out.zel"},
      {"/res.zelzeltmp1~", "%%stat", "EIO", 1, 2, "res.zel"},
      {"res.zel.lock", "%%stat", "EIO", 1, 4, "res.zel"},
  };
  // The AVS files: the two descriptions and the coordinate file, which the resume reads (to put them
  // back) and writes anew beside them ("<name>avstmp0~", renamed over them at its close), the
  // descriptions then appended to at steps 15 and 20, and each snapshot's files, which it makes
  // (their opens traced by name, their writes and closes by descriptor). A read's close is not
  // checked; the files are never seeked. Calls that fail from one on (a full or failing disk) end
  // the run as one that fails once: a file whose every write fails is put back without a write to it.
  std::vector<Case> avs_cases;
  const auto reason_of = [](const std::string& error) {
    return error == "ENOSPC" ? ": No space left on device\n" : ": Input/output error\n";
  };
  for (const std::string f : {"vis/run.fld", "vis/runp.fld", "vis/run.cod"}) {
    const bool appended = f != "vis/run.cod";
    const int appends = appended ? 2 : 0;
    const std::string unread = "AVS file could not be read: " + f + ": Input/output error\n";
    const std::string unsaved = "AVS file not saved: " + f + ": Input/output error\n";
    avs_cases.push_back({f, "openat", "EIO", 1, 1, unread, 1});
    const std::string unopened = "file open " + f + " not succeeded: Input/output error\n";
    avs_cases.push_back({f, "openat", "EIO", 2, appends + 1, unopened, appended ? 1 : 0});
    avs_cases.push_back({f, "read", "EIO", 1, 2, unread, 1});
    avs_cases.push_back({f, "write", "EIO", 1, appends, unsaved, 1});
    avs_cases.push_back({f, "close", "EIO", 1, 1, "", 0});
    avs_cases.push_back({f, "close", "EIO", 2, appends + 1, unsaved, appended ? 1 : 0});
    avs_cases.push_back({f, "lseek", "EIO", 1, 2, "", 0});
    avs_cases.push_back({f, "%%stat", "EIO", 1, 9, f});
    const std::string beside = f + "avstmp0~";
    avs_cases.push_back({beside, "openat", "EIO", 1, 1, unopened, 1});
    avs_cases.push_back({"/" + beside, "write", "EIO", 1, 1, unsaved, 1});
    avs_cases.push_back({"/" + beside, "close", "EIO", 1, 1, unsaved, 1});
    avs_cases.push_back({beside, "rename", "EIO", 1, 1, unsaved, 1});
    for (const std::string error : {"ENOSPC", "EIO"}) {
      const std::string failed = "AVS file not saved: " + f + reason_of(error);
      avs_cases.push_back({f, "write", error, 1, 1, failed, appended ? 1 : 0, true});
      avs_cases.push_back({"/" + beside, "write", error, 1, 1, failed, 1, true});
      const std::string unmade = "file open " + f + " not succeeded" + reason_of(error);
      avs_cases.push_back({beside, "openat", error, 1, 1, unmade, 1, true});
    }
    avs_cases.push_back({f, "openat", "EIO", 1, 1, unread, 1, true});
    avs_cases.push_back({f, "openat", "EIO", 2, appends + 1, unopened, appended ? 1 : 0, true});
  }
  // The output's opens past the start's look (whose line is on standard output), the one that notes
  // it as it was before the run's first save, after step 15's AVS files, among them: a failure there
  // puts those files back too.
  avs_cases.push_back({"./out.zel", "openat", "EIO", 2, 20, "out.zel"});
  for (const std::string ts : {"15", "20"}) {
    for (const std::string& f :
         {"vis/avs/run_" + ts + ".dat", "vis/avs/runp_" + ts + ".cod", "vis/avs/runp_" + ts + ".dat"}) {
      const std::string unsaved = "AVS file not saved: " + f + ": Input/output error\n";
      const std::string unopened = "file open " + f + " not succeeded: Input/output error\n";
      avs_cases.push_back({f, "openat", "EIO", 1, 1, unopened, 1});
      // A block of floats a write: a data file of the fluid takes 19.
      avs_cases.push_back({"/" + f, "write", "EIO", 1, f.find("runp_") != std::string::npos ? 1 : 19, unsaved, 1});
      avs_cases.push_back({"/" + f, "close", "EIO", 1, 1, unsaved, 1});
      // Looked at by the start's checks, then as the resume notes that none is there.
      avs_cases.push_back({f, "%%stat", "EIO", 1, 5, f});
      const std::string full = "AVS file not saved: " + f + ": No space left on device\n";
      avs_cases.push_back({"/" + f, "write", "ENOSPC", 1, 1, full, 1, true});
      avs_cases.push_back({f, "openat", "EIO", 1, 1, unopened, 1, true});
    }
  }
  const bool binary = out_name != "out.zel";
  // The scratch entries and lock files in dir once the runs have ended.
  const auto left_behind = [&] {
    std::string left;
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name.find("tmp") != std::string::npos || entry.path().extension() == ".lock") left += " " + name;
    }
    return left;
  };
  bool ok = true;
  for (const Case& c : avs ? avs_cases : binary ? binary_cases : text_cases) {
    for (int nth = c.from; nth <= c.to; ++nth) {
      reset();
      const std::string what =
          c.file + " " + c.call + " " + c.error + " at call " + std::to_string(nth) + (c.onward ? " on" : "");
      const int status = run_injected(engine, dir, c.file, c.call, c.error, nth, out_name, c.onward);
      const std::string err = slurp(dir / "stderr.txt");
      bool good = false;
      if (c.want != -1 && status != c.want) {
        good = false;
      } else if (status == 0) {
        good = slurp_binary(dir / out_name) == clean_output && slurp_binary(dir / "res.zel") == clean_restart &&
               vis() == clean_avs && err.find("lock") == std::string::npos;
      } else if (status == 1) {
        const std::string reason = c.error == "EMFILE"   ? "Too many open files"
                                   : c.error == "ENOLCK" ? "No locks available"
                                   : c.error == "ENOSPC" ? "No space left on device"
                                                         : "Input/output error";
        good = err.find(c.line) != std::string::npos && err.find(reason) != std::string::npos &&
               slurp_binary(dir / "res.zel") == restart && slurp_binary(dir / out_name) == output &&
               vis() == avs_files && run_clean("res.zel") == 0 && slurp_binary(dir / out_name) == clean_output &&
               slurp_binary(dir / "res.zel") == clean_restart && vis() == clean_avs;
        // An AVS call's failure is the last line, and the only one naming the call.
        if (avs && c.line.back() == '\n') {
          good = good && last_line(err) == c.line && err.find(c.line) == err.rfind(c.line);
        }
      }
      const std::string left = left_behind();
      good = good && left.empty();
      if (!good) {
        std::cerr << what << ": status " << status << (left.empty() ? "" : ", left behind:" + left)
                  << ", standard error:\n" << err;
        ok = false;
      }
    }
  }
  // Snapshots past the restart's step that a longer run left (as a run cut back finds them): the
  // resume writes them anew, and one whose every write or open fails keeps its bytes.
  for (const std::string f : {"vis/avs/run_15.dat", "vis/avs/runp_20.cod"}) {
    if (!avs) break;
    const std::string beside = f + "avstmp0~";
    for (const auto& [file, call] : {std::pair{"/" + f, "write"}, {"/" + beside, "write"}, {beside, "openat"}}) {
      reset();
      for (const auto& [name, held] : clean_avs) {
        if (name.rfind("avs/", 0) != 0 || held == "(folder)") continue;
        std::ofstream(dir / "vis" / name, std::ios::binary) << held;
      }
      const auto before = vis();
      const int status = run_injected(engine, dir, file, call, "ENOSPC", 1, out_name, true);
      const std::string err = slurp(dir / "stderr.txt");
      // A failure on the file beside it fails the run; none reaches the snapshot itself.
      const bool good =
          status == 0 ? file == "/" + f && vis() == clean_avs && slurp_binary(dir / "res.zel") == clean_restart
                      : status == 1 && vis() == before && slurp_binary(dir / "res.zel") == restart &&
                            slurp_binary(dir / out_name) == output && last_line(err).find(f) != std::string::npos;
      if (!good || !left_behind().empty()) {
        std::cerr << file << " " << call << " ENOSPC from call 1 on, the snapshot there: status " << status
                  << ", standard error:\n" << err;
        ok = false;
      }
    }
  }
  // A resume of the reset files under strace with the given trace and injections: its status, its
  // standard error in stderr.txt.
  const auto traced_resume = [&](std::vector<std::string> words) {
    const std::string engine_path = fs::absolute(engine).string();
    for (const std::string& w : {engine_path, std::string("-Ires.zel"), "-O" + out_name,
                                 std::string("-Ddefinition.zel"), std::string("-Rres.zel")}) {
      words.push_back(w);
    }
    words.insert(words.begin(), {"strace", "-qq", "-f", "-o", "/dev/null"});
    const pid_t pid = fork();
    if (pid == 0) {
      std::FILE* err = chdir(dir.c_str()) == 0 ? std::fopen("stderr.txt", "w") : nullptr;
      if (err == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
      dup2(fileno(err), 2);
      // LeakSanitizer (a sanitizer build) can not run under a tracer.
      const char* options = std::getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS", (std::string(options != nullptr ? options : "") + ":detect_leaks=0").c_str(), 1);
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execvp("strace", argv.data());
      _exit(127);
    }
    return wait_engine(pid);
  };
  // The restart save fails (the run's fourth sync), then so does the rename that would put the
  // output saved anew back (the run's second): one line tells both, no copy stays.
  if (!binary && !avs) {
    reset();
    const int status = traced_resume({"-e", "trace=fdatasync,rename", "-e", "inject=fdatasync:error=EIO:when=4", "-e",
                                      "inject=rename:error=EIO:when=2"});
    const std::string err = slurp(dir / "stderr.txt");
    const std::string left = left_behind();
    if (status != 1 || slurp_binary(dir / "res.zel") != restart || !left.empty() ||
        last_line(err) != "data file not saved: res.zel: Input/output error; the output file out.zel could not be put "
                          "back as it was before the run: its copy could not take its place: Input/output error\n") {
      std::cerr << "put back failing: status " << status << ", left behind:" << left << ", standard error:\n" << err;
      ok = false;
    }
  }
  // The new restart file is in place and the sync of its folder fails (the run's second fsync): the
  // output stays with it as it is now, not put back, and a rerun ends as a straight run.
  if (!avs) {
    reset();
    const int status = traced_resume({"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=2"});
    const std::string err = slurp(dir / "stderr.txt");
    const bool failed = status == 1 && last_line(err) == "data file saved, but its folder could not be synced: res.zel: "
                                                         "Input/output error\n";
    if (!failed || slurp_binary(dir / out_name) != clean_output || run_clean("res.zel") != 0 ||
        slurp_binary(dir / out_name) != clean_output || slurp_binary(dir / "res.zel") != clean_restart) {
      std::cerr << "restart in place, its folder not synced: status " << status << ", standard error:\n" << err;
      ok = false;
    }
  }
  if (ok) testscratch::Remove_folder(dir);
  return ok ? 0 : 1;
}

// A new run of the shear sample with one allocation failing (the preloaded library fail_alloc) at
// calls spread over the last ones, those of the restart file's save: each run ends with status 0,
// or with status 1 and one line "data file not saved: ..." that gives the reason, the restart file
// not made, no scratch entry or lock file left.
int failed_allocations(const std::string& engine, const fs::path& examples, const std::string& preload) {
  const fs::path dir = scratch(examples, "shear.zel");
  setenv("FAIL_COUNT", (dir / "count.txt").c_str(), 1);
  setenv("LD_PRELOAD", preload.c_str(), 1);
  const int clean = run_engine(engine, dir, "shear.zel", "clean.txt");
  unsetenv("FAIL_COUNT");
  const long calls = std::atol(slurp(dir / "count.txt").c_str());
  bool ok = clean == 0 && calls > 6000;
  if (!ok) std::cerr << "the run without failures: status " << clean << ", " << calls << " allocations\n";
  for (long back = 3000; ok && back >= 250; back -= 250) {
    fs::remove(dir / "out.zel");
    fs::remove(dir / "res.zel");
    setenv("FAIL_AT", std::to_string(calls - back).c_str(), 1);
    const int status = run_engine(engine, dir, "shear.zel", "stderr.txt");
    const std::string line = last_line(slurp(dir / "stderr.txt"));
    std::string left;
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name.find("tmp") != std::string::npos || entry.path().extension() == ".lock") left += " " + name;
    }
    const bool good = left.empty() && (status == 0 || (status == 1 && line.rfind("data file not saved: ", 0) == 0 &&
                                                       line.find("Cannot allocate memory") != std::string::npos &&
                                                       !fs::exists(dir / "res.zel")));
    if (!good) {
      std::cerr << "allocation " << calls - back << " failing: status " << status << ", left behind:" << left
                << ", last line: " << line;
      ok = false;
    }
  }
  unsetenv("FAIL_AT");
  unsetenv("LD_PRELOAD");
  if (ok) testscratch::Remove_folder(dir);
  return ok ? 0 : 1;
}

// The no_flow sample with one allocation failing (the preloaded library fail_alloc) at calls spread
// from the first check of the input file to the end of its reading: the input names a calculation
// no run knows, so that the engine stops right after reading it. Each run ends with status 1 and,
// past the scanner's own "out of memory." line, one line: memory that ran out while a file was read
// is said naming the file and the reason (the check of a file that it can be read says it on the
// standard output); never the library's text without them, nor an input fault that is not there.
// Nothing is written.
int failed_start_allocations(const std::string& engine, const fs::path& examples, const std::string& preload) {
  const fs::path dir = scratch(examples, "no_flow.zel");
  set_text(dir / "no_flow.zel", {"resume.Calculation=\"ANEW\""});
  const auto count_to_end = [&](const char* input) {
    setenv("FAIL_COUNT", (dir / "count.txt").c_str(), 1);
    setenv("LD_PRELOAD", preload.c_str(), 1);
    run_engine_words(engine, dir, {std::string("-I") + input, "-Oout.zel", kDef, "-Rres.zel"}, dir);
    unsetenv("LD_PRELOAD");
    unsetenv("FAIL_COUNT");
    return std::atol(slurp(dir / "count.txt").c_str());
  };
  const long before = count_to_end("none.zel");  // stopped by the check that the input is there
  const long read = count_to_end("no_flow.zel");
  Checker check;
  check.equal("input read after the check", read > before + 1000, true);
  const auto names_memory = [](const std::string& line) {
    const bool reason = line.find("Cannot allocate memory") != std::string::npos ||
                        line.find("out of dynamic memory") != std::string::npos;
    bool file = false;
    for (const char* name : {"no_flow.zel", "definition.zel", "out.zel", "res.zel"}) {
      file = file || line.find(name) != std::string::npos;
    }
    return reason && file;
  };
  int named = 0;
  setenv("LD_PRELOAD", preload.c_str(), 1);
  for (long at = before; check.ok && at < read; at += 37) {
    setenv("FAIL_AT", std::to_string(at).c_str(), 1);
    const int status = run_engine_words(engine, dir, {"-Ino_flow.zel", "-Oout.zel", kDef, "-Rres.zel"}, dir);
    const std::string err = slurp(dir / "stderr.txt");
    const std::string line = last_line(err);
    const int messages = messages_of(err) - (err.find("\nout of memory.\n") != std::string::npos ? 1 : 0);
    named += line == "data file could not be read: no_flow.zel: Cannot allocate memory\n";
    const bool said = messages == 0 ? names_memory(slurp(dir / "stdout.txt"))
                                    : messages == 1 && (names_memory(line) || line == "invalid Calculation\n" ||
                                                        line == "Allocation Failure! a working table of the run "
                                                                "could not grow\n");
    if (status != 1 || !said || fs::exists(dir / "out.zel") || fs::exists(dir / "res.zel")) {
      std::cerr << "allocation " << at << " failing: status " << status << ", standard error:\n" << err;
      check.ok = false;
    }
  }
  unsetenv("FAIL_AT");
  unsetenv("LD_PRELOAD");
  check.equal("runs that named the input and the reason", named > 0, true);
  if (check.ok) testscratch::Remove_folder(dir);
  return check.ok ? 0 : 1;
}

}  // namespace

// A run at work on the output it made: a second run given a hard link of that output (made once it
// holds a record) is refused as for the output's own name, the first run stopped meanwhile.
int live_hard_link(const std::string& engine, const fs::path& examples) {
  const fs::path dir = scratch(examples, "shear.zel");
  const fs::path logs = scratch(examples, "shear.zel");
  fs::copy_file(dir / "shear.zel", dir / "long.zel");
  set_items(dir / "long.zel", {"output.GTS=1", "output.Num_snap=100000"});
  const pid_t pid = start_engine(engine, dir, "long.zel", "stderr.txt");
  bool recorded = false;
  for (int waited = 0; waited < 60000 && !recorded; waited += 5) {
    recorded = slurp_binary(dir / "out.zel").find("\\end{record}") != std::string::npos;
    if (!recorded) usleep(5000);
  }
  kill(pid, SIGSTOP);
  Checker check;
  check.equal("first record written", recorded, true);
  if (recorded) {
    fs::create_hard_link(dir / "out.zel", dir / "hard.zel");
    check.equal("status", run_engine_words(engine, dir, {"-Ishear.zel", "-Ohard.zel", kDef, "-Rhard_res.zel"}, logs), 1);
    check.equal("line", last_line(slurp(logs / "stderr.txt")), "hard.zel is in use by another run\n");
  }
  kill(pid, SIGKILL);
  wait_engine(pid);
  if (check.ok) {
    fs::remove_all(dir);
    fs::remove_all(logs);
  }
  return check.ok ? 0 : 1;
}

// A resume writes only into the output its restart file continues. Three runs in one folder: the
// shear sample (A, text output), the oblique shear sample (B) and the shear sample with a binary
// output (Z), each given two more snapshots in its restart file. A restart given another output
// is refused with one line and every file left as it was, what killed runs left beside them too;
// its own output, also moved and renamed with it, is continued, and again from the restart file
// that continuation writes.
int outputs(const std::string& engine, const fs::path& examples) {
  const fs::path dir = scratch(examples, "shear.zel");
  fs::copy_file(examples / "oblique_shear.zel", dir / "oblique_shear.zel");
  const fs::path logs = scratch(examples, "shear.zel");
  const auto run = [&](const fs::path& in, std::vector<std::string> words) {
    words.insert(words.begin(), "-I" + in.string());
    words.push_back(kDef);
    return run_engine_words(engine, dir, words, logs);
  };
  const auto steps = [&](const char* output) {
    std::string text;
    for (int t : output_steps(dir / output)) text += std::to_string(t) + " ";
    return text;
  };
  Checker check;
  check.equal("run A", run("shear.zel", {"-OoutA.zel", "-RresA.zel"}), 0);
  check.equal("run B", run("oblique_shear.zel", {"-OoutB.zel", "-RresB.zel"}), 0);
  check.equal("run Z", run("shear.zel", {"-OoutZ.zlb", "-RresZ.zel"}), 0);
  // With its output switched off a run writes neither file, and ends as a run that wrote them.
  fs::copy_file(dir / "shear.zel", dir / "no_zel.zel");
  set_text(dir / "no_zel.zel", {"output.ZEL=\"OFF\""});
  check.equal("run with output.ZEL OFF", run("no_zel.zel", {"-OoutN.zel", "-RresN.zel"}), 0);
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    check.equal("left by the run with output.ZEL OFF: " + name, name.rfind("outN.zel", 0) == 0 || name.rfind("resN.zel", 0) == 0,
                false);
  }
  if (!check.ok) return 1;
  for (const char* res : {"resA.zel", "resB.zel", "resZ.zel"}) set_snapshots(dir / res, 4);
  // resA.zel with its digest of the output emptied.
  {
    std::string text = slurp(dir / "resA.zel");
    const std::size_t at = text.find("{\"outA.zel\",3,\"");
    if (at == std::string::npos) return 1;
    const std::size_t from = at + std::strlen("{\"outA.zel\",3,\"");
    std::ofstream(dir / "resE.zel") << text.erase(from, text.find('"', from) - from);
  }
  const std::string others = "its records up to step 10 are not that output's";
  struct Refusal {
    const char* restart;
    const char* output;
    std::string line;
  };
  const Refusal refusals[] = {
      {"resA.zel", "outB.zel", "-OoutB.zel (output) is not outA.zel, the output resA.zel continues: " + others},
      {"resB.zel", "outA.zel", "-OoutA.zel (output) is not outB.zel, the output resB.zel continues: " + others},
      {"resA.zel", "outZ.zlb", "-OoutZ.zlb (output) is not outA.zel, the output resA.zel continues: " + others},
      {"resZ.zel", "outA.zel", "-OoutA.zel (output) is not outZ.zlb, the output resZ.zel continues: " + others},
      {"resE.zel", "outB.zel", "-OoutB.zel (output) is not outA.zel, the output resE.zel continues: " + others},
      {"resA.zel", "shear.zel",
       "-Oshear.zel (output) is not outA.zel, the output resA.zel continues: it holds 0 records up to step 10, "
       "that output held 3"},
      {"resA.zel", "resB.zel",
       "-OresB.zel (output) is not outA.zel, the output resA.zel continues: it holds 0 records up to step 10, "
       "that output held 3"},
      // Its last record cut short: told in the refusal's one line, not in a line of its own.
      {"resA.zel", "outC.zel",
       "-OoutC.zel (output) is not outA.zel, the output resA.zel continues: it holds 2 records up to step 10 and a "
       "record cut short after them, that output held 3"},
  };
  {
    const std::string whole = slurp_binary(dir / "outA.zel");
    std::ofstream(dir / "outC.zel", std::ios::binary) << whole.substr(0, whole.rfind("\\end{record}") - 20);
  }
  // What killed runs left beside the outputs and the restart file stays as it is too.
  for (const char* name : {"outA.zelzeltmp0~", "outB.zelzeltmp0~", "outZ.zlbzeltmp0~", "new_res.zelzeltmp0~"}) {
    std::ofstream(dir / name) << "left\n";
  }
  fs::create_directory(dir / "outB.zeltmpdir0");
  std::ofstream(dir / "outB.zeltmpdir0" / "rec1~") << "left\n";
  for (const char* name : {"outA.zel.lock", "outB.zel.lock", "outZ.zlb.lock", "new_res.zel.lock"}) {
    std::ofstream{dir / name};
  }
  for (const Refusal& r : refusals) {
    const auto before = folder_state(dir);
    const int status = run(r.restart, {std::string("-O") + r.output, "-Rnew_res.zel"});
    const std::string err = slurp(logs / "stderr.txt");
    const std::string where = std::string(r.restart) + " into " + r.output;
    check.equal(where + ": status", status, 1);
    check.equal(where + ": last line", last_line(err), "invalid resume: " + r.line + "\n");
    check.equal(where + ": one line", messages_of(err), 1);
    check.equal(where + ": files as they were", folder_state(dir) == before, true);
  }
  // A binary output whose name table is damaged (a byte of a record item's name changed) names
  // other items than its definitions: it is refused as damaged before anything is written.
  {
    const std::string whole = slurp_binary(dir / "outZ.zlb");
    const std::size_t first_record = whole.find(std::string("STEP\x02"), whole.find("\\begin{binary}"));
    struct Damage {
      std::string name;  // as the table holds it, its byte `at` changed
      std::size_t at;
      std::string item;
    };
    const Damage damages[] = {{"Particles[]", 2, "Particles[]"}, {std::string("\x01z"), 1, "Particles[0].v.z"}};
    for (const Damage& d : damages) {
      std::string damaged = whole;
      damaged[damaged.rfind(d.name, first_record) + d.at] ^= 0x20;
      std::ofstream(dir / "damaged.zlb", std::ios::binary) << damaged;
      const auto before = folder_state(dir);
      const int status = run("resZ.zel", {"-Odamaged.zlb", "-Rnew_res.zel"});
      check.equal("damaged " + d.item + ": status", status, 1);
      check.equal("damaged " + d.item + ": last line", last_line(slurp(logs / "stderr.txt")),
                  "data file could not be read: damaged.zlb: the file is damaged\n");
      check.equal("damaged " + d.item + ": files as they were", folder_state(dir) == before, true);
      fs::remove(dir / "damaged.zlb");
    }
    // Damage the reader finds in the binary form itself: refused as damaged, before anything is written.
    const std::size_t header = whole.find("DATA", whole.find("\\begin{binary}"));
    const std::size_t e_type = whole.rfind(std::string("\x01" "E"), first_record) + 2 + 8;  // past name, ID, parent
    const std::size_t record_length = first_record + 4 + 3 + 4;  // past key, label "#0", series count
    check.equal("the type byte of E", static_cast<int>(whole[e_type]), 6);
    // A record that others follow, damaged in its frame: its data length, or a section's name index.
    const std::size_t second_record = whole.find(std::string("STEP\x02#1"), first_record + 4);
    const std::size_t second_length = second_record + 4 + 3 + 4;
    check.equal("a record after the second", second_record != std::string::npos &&
                                                  whole.find("STEP", second_record + 4) != std::string::npos,
                true);
    struct Spoilt {
      std::string what;
      std::function<void(std::string&)> spoil;
    };
    const Spoilt spoilt[] = {
        {"the type byte of E", [&](std::string& d) { d[e_type] = 0x20; }},
        {"another type for E", [&](std::string& d) { d[e_type] = 3; }},
        {"the block key, read as one two bytes off", [&](std::string& d) { d[header] = 'T'; }},
        {"the version", [&](std::string& d) { d[header + 6] = 'x'; }},
        {"the signature", [&](std::string& d) { d[header + 4 + 8 + 1] ^= 0x01; }},
        {"the byte order", [&](std::string& d) { d[header + 4 + 8 + 8] = 'Q'; }},
        {"the name table's count", [&](std::string& d) { d.replace(d.find("NPIF", header) + 4, 4, "\xff\xff\xff\x7f"); }},
        {"the first record's length", [&](std::string& d) { d[record_length + 5] = 0x01; }},
        {"a cut in the first record", [&](std::string& d) { d.erase(first_record + 50, 10); }},
        {"the second record's length", [&](std::string& d) { d[second_length] ^= 0x08; }},
        {"a name index in the second record", [&](std::string& d) { d.replace(second_length + 8 + 4, 4, "\x7f\x7f\x7f\x7f"); }},
    };
    for (const Spoilt& c : spoilt) {
      std::string damaged = whole;
      c.spoil(damaged);
      std::ofstream(dir / "damaged.zlb", std::ios::binary) << damaged;
      const auto before = folder_state(dir);
      const int status = run("resZ.zel", {"-Odamaged.zlb", "-Rnew_res.zel"});
      check.equal(c.what + ": status", status, 1);
      const std::string err = slurp(logs / "stderr.txt");
      check.equal(c.what + ": last line", last_line(err),
                  "data file could not be read: damaged.zlb: the file is damaged\n");
      check.equal(c.what + ": one line", messages_of(err), 1);
      check.equal(c.what + ": files as they were", folder_state(dir) == before, true);
      fs::remove(dir / "damaged.zlb");
    }
  }
  // Refused before it makes a lock file: the folder is not even touched.
  {
    struct stat before {}, after {};
    stat(dir.c_str(), &before);
    check.equal("fresh restart: status", run("resA.zel", {"-OoutB.zel", "-Rfresh_res.zel"}), 1);
    stat(dir.c_str(), &after);
    check.equal("fresh restart: folder untouched",
                before.st_mtim.tv_sec == after.st_mtim.tv_sec && before.st_mtim.tv_nsec == after.st_mtim.tv_nsec, true);
  }
  // The run's own output, in any form, moved to another folder and renamed with its restart file.
  fs::create_directory(dir / "moved");
  fs::copy_file(dir / "definition.zel", dir / "moved" / "definition.zel");
  fs::rename(dir / "outA.zel", dir / "moved" / "sheared.zel");
  fs::rename(dir / "resA.zel", dir / "moved" / "sheared_res.zel");
  check.equal("moved: status", run("moved/sheared_res.zel", {"-Omoved/sheared.zel", "-Rmoved/sheared_res.zel"}), 0);
  check.equal("moved: steps", steps("moved/sheared.zel"), "0 5 10 15 20 ");
  check.equal("binary: status", run("resZ.zel", {"-OoutZ.zlb", "-RresZ.zel"}), 0);
  check.equal("binary: steps", steps("outZ.zlb"), "0 5 10 15 20 ");
  // The restart files the resumed runs wrote continue the outputs they extended.
  for (const char* res : {"moved/sheared_res.zel", "resZ.zel"}) set_snapshots(dir / res, 5);
  check.equal("extended A into outZ.zlb", run("moved/sheared_res.zel", {"-OoutZ.zlb", "-Rnew_res.zel"}), 1);
  check.equal("extended A into outZ.zlb: line", last_line(slurp(logs / "stderr.txt")),
              "invalid resume: -OoutZ.zlb (output) is not moved/sheared.zel, the output moved/sheared_res.zel "
              "continues: its records up to step 20 are not that output's\n");
  check.equal("moved again", run("moved/sheared_res.zel", {"-Omoved/sheared.zel", "-Rmoved/sheared_res.zel"}), 0);
  check.equal("binary again", run("resZ.zel", {"-OoutZ.zlb", "-RresZ.zel"}), 0);
  check.equal("binary again: steps", steps("outZ.zlb"), "0 5 10 15 20 25 ");
  if (!check.ok) std::cerr << slurp(logs / "stderr.txt");
  if (check.ok) {
    fs::remove_all(dir);
    fs::remove_all(logs);
  }
  return check.ok ? 0 : 1;
}

// A resume refuses an output damaged anywhere in what its restart file continues, before anything
// is written: one bit flipped in the record between the first and the last (its label, a value),
// between records, after the last, in the binary part's marker, type table or name table (an ID,
// a parent), in its parameters (a value the run does not read, an item renamed to another, a
// blank), of a text output and a binary one, each from the shear sample run to step 10 and
// resumed for one more snapshot. Undamaged, each resumes to the output of one straight run, and
// so do restart files of the earlier forms, whose digest leaves out the parameters (and all but
// the first and last record), and an output whose parameters are already the run's own (an
// extension killed after it wrote them); those parameters damaged are refused.
int damaged_outputs(const std::string& engine, const fs::path& examples) {
  const fs::path dir = scratch(examples, "shear.zel");
  const fs::path logs = scratch(examples, "shear.zel");
  const auto run = [&](const std::string& restart, const std::string& output) {
    return run_engine_words(engine, dir, {"-I" + restart, "-O" + output, kDef, "-Rnew_res.zel"}, logs);
  };
  struct Form {
    std::string output, restart, earlier_digest;  // the earlier form's digest of the sample's output
  };
  const Form forms[] = {{"out.zel", "res.zel", "7dc90adcd8e20ba5"}, {"out.zlb", "resb.zel", "178159994a519f20"}};
  struct Flip {
    const char* output;
    const char* what;
    std::function<std::size_t(const std::string&)> at;
    unsigned char bit;
    std::string line;  // why the resume is refused, or that the file is damaged
  };
  const std::string records = "its records up to step 10 are not that output's";
  const std::string definitions = "its definitions are not that output's";
  const std::string parameters = "its parameters are neither that output's nor this run's";
  const std::string not_read = parameters + ": constitutive_eq.Navier_Stokes.DX";
  const std::string damaged = "the file is damaged";
  const auto record_1 = [](const std::string& w) { return w.find("STEP\x02#1"); };
  const Flip flips[] = {
      {"out.zel", "the middle record's label", [](const std::string& w) { return w.find("{\"#1\"}") + 3; }, 1, records},
      {"out.zel", "a value of the middle record",
       [](const std::string& w) { return w.find("Particles[]:[{{", w.find("{\"#1\"}")) + 15; }, 1, records},
      {"out.zel", "the blank line before the last record",
       [](const std::string& w) { return w.find("\\begin{record}{\"#2\"}") - 1; }, 0x20, records},
      {"out.zel", "the line break after the middle record",
       [](const std::string& w) { return w.find("\\begin{record}{\"#2\"}") - 2; }, 0x01, records},
      // A control byte after the last record is no record: the output is refused at its line.
      {"out.zel", "the file's last line break", [](const std::string& w) { return w.size() - 1; }, 0x04,
       "damaged.zel:line 65: text after the last record is neither a record, a binary part nor a comment."},
      {"out.zel", "A renamed E", [](const std::string& w) { return w.find("\nA:") + 1; }, 0x04, parameters + ": E"},
      {"out.zlb", "the middle record's label", [&](const std::string& w) { return record_1(w) + 6; }, 1, records},
      {"out.zlb", "a value of the middle record", [&](const std::string& w) { return record_1(w) + 0x4a; }, 0x10,
       records},
      {"out.zlb", "the byte after the binary marker",
       [](const std::string& w) { return w.find("\\begin{binary}") + 14; }, 1, definitions},
      {"out.zlb", "the line break before the binary marker made a NUL",
       [](const std::string& w) { return w.find("\\begin{binary}") - 1; }, 0x0a,
       "its parameters hold a NUL byte (" + damaged + ")"},
      {"out.zlb", "a type name of the type table",
       [](const std::string& w) { return w.find("short", w.find("DATA01.00.00")) + 1; }, 1, definitions},
      {"out.zlb", "the ID of a name-table entry",
       [&](const std::string& w) { return w.rfind(std::string("\x01" "E"), record_1(w)) + 2; }, 0x40, damaged},
      {"out.zlb", "the parent of a name-table entry",
       [&](const std::string& w) { return w.rfind(std::string("\x01" "E"), record_1(w)) + 6; }, 0x40, damaged},
  };
  Checker check;
  for (const Form& f : forms) {
    check.equal(f.output + ": run",
                run_engine_words(engine, dir, {"-Ishear.zel", "-O" + f.output, kDef, "-R" + f.restart}, logs), 0);
    set_snapshots(dir / f.restart, 3);
  }
  if (!check.ok) return 1;
  for (const Flip& c : flips) {
    const Form& f = c.output == forms[0].output ? forms[0] : forms[1];
    std::string bytes = slurp_binary(dir / f.output);
    const std::size_t at = c.at(bytes);
    if (at >= bytes.size()) return 1;
    bytes[at] = static_cast<char>(bytes[at] ^ c.bit);
    const std::string name = "damaged." + fs::path(f.output).extension().string().substr(1);
    std::ofstream(dir / name, std::ios::binary) << bytes;
    const auto before = folder_state(dir);
    const std::string where = f.output + ", " + c.what;
    check.equal(where + ": status", run(f.restart, name), 1);
    const bool unread = c.line.find(damaged) != std::string::npos;
    const bool refused = c.line.rfind(name + ":line ", 0) == 0;  // the reader's own line, as it is
    const std::string want = refused  ? c.line
                             : unread ? "data file could not be read: " + name + ": " + c.line
                                      : "invalid resume: -O" + name + " (output) is not " + f.output +
                                            ", the output " + f.restart + " continues: " + c.line;
    check.equal(where + ": line", last_line(slurp(logs / "stderr.txt")), want + "\n");
    check.equal(where + ": files as they were", folder_state(dir) == before, true);
    fs::remove(dir / name);
  }
  // A parameter the run does not read given a value (the output holds only the items that are set):
  // the line of the fluid's spacing rewritten, as long, to give the other equation's spacing.
  for (const Form& f : forms) {
    std::string bytes = slurp_binary(dir / f.output);
    const std::string line = "constitutive_eq.Shear_Navier_Stokes.DX:1.0";
    std::string other = "constitutive_eq.Navier_Stokes.DX:1.0";
    other += std::string(line.size() - other.size(), '0');
    const std::size_t at = bytes.find(line);
    if (at == std::string::npos) return 1;
    bytes.replace(at, line.size(), other);
    const std::string name = "damaged." + fs::path(f.output).extension().string().substr(1);
    std::ofstream(dir / name, std::ios::binary) << bytes;
    const auto before = folder_state(dir);
    const std::string where = f.output + ", a parameter the run does not read";
    check.equal(where + ": status", run(f.restart, name), 1);
    check.equal(where + ": line", last_line(slurp(logs / "stderr.txt")),
                "invalid resume: -O" + name + " (output) is not " + f.output + ", the output " + f.restart +
                    " continues: " + not_read + "\n");
    check.equal(where + ": files as they were", folder_state(dir) == before, true);
    fs::remove(dir / name);
  }
  // Items of the resume blocks added to the parameters (an output holds none), a parameter renamed to
  // one, or one the run reads edited or deleted: refused, naming it.
  struct Added {
    std::string from, to, item;
  };
  const Added added[] = {
      {"\\begin{data}\n", "\\begin{data}\nresume.Calculation:\"NEW\"\n", "resume.Calculation"},
      {"\\begin{data}\n", "\\begin{data}\nresume_extra.output.records:3\n", "resume_extra.output.records"},
      {"\nA:2.0\n", "\nresume_constants.DX:2.0\n", "resume_constants.DX"},
      {"\\begin{data}\n", "\\begin{data}\nresume_constants.Species[]:[{1.0}]\n",
       "resume_constants.Species"},
      // Parameters the run reads hold its own values, edited or deleted ones none.
      {"Stokes.DX:1.0\n", "Stokes.DX:2.0\n", "constitutive_eq.Shear_Navier_Stokes.DX"},
      {"\nEPSILON:1.0\n", "\nEPSILON:1.5\n", "EPSILON"},
      {"output.AVS:\"OFF\"", "output.AVS:\"OFX\"", "output.AVS"},
      {"\nA_XI:2.0\n", "\n", "A_XI"},
  };
  for (const Form& f : forms) {
    for (const Added& a : added) {
      std::string bytes = slurp_binary(dir / f.output);
      const std::size_t at = bytes.find(a.from);
      if (at == std::string::npos) return 1;
      bytes.replace(at, a.from.size(), a.to);
      const std::string name = "damaged." + fs::path(f.output).extension().string().substr(1);
      std::ofstream(dir / name, std::ios::binary) << bytes;
      const auto before = folder_state(dir);
      const std::string where = f.output + ", " + a.item + " added";
      check.equal(where + ": status", run(f.restart, name), 1);
      check.equal(where + ": line", last_line(slurp(logs / "stderr.txt")),
                  "invalid resume: -O" + name + " (output) is not " + f.output + ", the output " + f.restart +
                      " continues: " + parameters + ": " + a.item + "\n");
      check.equal(where + ": files as they were", folder_state(dir) == before, true);
      fs::remove(dir / name);
    }
  }
  // Undamaged, with the digest as written and in the earlier form: the output and restart file of
  // one straight run to step 15.
  const fs::path straight = dir / "straight";
  fs::create_directory(straight);
  fs::copy_file(dir / "definition.zel", straight / "definition.zel");
  fs::copy_file(dir / "shear.zel", straight / "shear.zel");
  set_items(straight / "shear.zel", {"output.Num_snap=3"});
  for (const Form& f : forms) {
    check.equal(f.output + ": straight run",
                run_engine_words(engine, straight, {"-Ishear.zel", "-O" + f.output, kDef, "-Rnew_res.zel"}, logs), 0);
    const std::string output = slurp_binary(straight / f.output), restart = slurp_binary(straight / "new_res.zel");
    const std::string earlier_output = slurp_binary(dir / f.output);
    std::string earlier = slurp_binary(dir / f.restart);
    const std::string kept = "{\"" + f.output + "\",3,\"";
    const std::size_t digest = earlier.find(kept) + kept.size();
    check.equal(f.output + ": digest of the current form", earlier.find('"', digest) - digest, 48u);
    std::string without_parameters = earlier;
    without_parameters.erase(digest + 32, 16);
    std::ofstream(dir / "whole_res.zel", std::ios::binary) << without_parameters;
    earlier.replace(digest, 48, f.earlier_digest);
    std::ofstream(dir / "earlier_res.zel", std::ios::binary) << earlier;
    // Parameters that an extension from the restart file wrote: the resumed run's own (its number
    // of snapshots), another extension's (more snapshots), or with a blank made a tab, which the
    // run's own parameters replace.
    std::string own = earlier_output, other = earlier_output, blank = earlier_output;
    own.replace(own.find("output.Num_snap:2\n"), 17, "output.Num_snap:3");
    other.replace(other.find("output.Num_snap:2\n"), 17, "output.Num_snap:7");
    blank[blank.find("object_type:{\n ") + 14] = '\t';
    // The run's own parameters spelled otherwise, values unchanged (an extension killed after its
    // save, then edited): the run writes them as it does, not keeping the edit.
    struct Respelling {
      std::string from, to;
    };
    const Respelling respellings[] = {{"\nA:2.0\n", "\nA:2.0 \n"},
                                      {"\nmesh:{4,4,4}\n", "\nmesh:{4, 4,4}\n"},
                                      {"Shear_Navier_Stokes.RHO:1.0\n", "Shear_Navier_Stokes.RHO:1.00\n"}};
    std::vector<std::string> respelled;
    for (const Respelling& r : respellings) {
      respelled.push_back(own);
      const std::size_t at = own.find(r.from);
      if (at == std::string::npos) return 1;
      respelled.back().replace(at, r.from.size(), r.to);
    }
    struct Resume {
      std::string restart;
      const std::string* output;
      std::string what;
    };
    const Resume resumes[] = {{f.restart, &earlier_output, f.restart},
                              {"whole_res.zel", &earlier_output, "whole_res.zel"},
                              {"earlier_res.zel", &earlier_output, "earlier_res.zel"},
                              {f.restart, &own, "the run's own parameters"},
                              {f.restart, &other, "another extension's parameters"},
                              {f.restart, &blank, "parameters with a tab"},
                              {f.restart, &respelled[0], "the run's own parameters with a blank added"},
                              {f.restart, &respelled[1], "the run's own parameters with a blank in a list"},
                              {f.restart, &respelled[2], "the run's own parameters with a number's digit added"}};
    for (const Resume& r : resumes) {
      if (r.output != &earlier_output && f.output != "out.zel") continue;
      const std::string where = f.output + " resumed from " + r.what;
      std::ofstream(dir / f.output, std::ios::binary) << *r.output;
      check.equal(where + ": status", run(r.restart, f.output), 0);
      check.equal(where + ": output as straight", slurp_binary(dir / f.output) == output, true);
      check.equal(where + ": restart file as straight", slurp_binary(dir / "new_res.zel") == restart, true);
    }
    if (f.output != "out.zel") continue;
    // The run's own parameters with a value it does not read changed.
    {
      const std::string line = "constitutive_eq.Shear_Navier_Stokes.DX:1.0";
      std::string other_eq = "constitutive_eq.Navier_Stokes.DX:1.0";
      other_eq += std::string(line.size() - other_eq.size(), '0');
      own.replace(own.find(line), line.size(), other_eq);
    }
    std::ofstream(dir / "damaged.zel", std::ios::binary) << own;
    check.equal("the run's own parameters damaged: status", run(f.restart, "damaged.zel"), 1);
    check.equal("the run's own parameters damaged: line", last_line(slurp(logs / "stderr.txt")),
                "invalid resume: -Odamaged.zel (output) is not out.zel, the output " + f.restart + " continues: " +
                    not_read + "\n");
    fs::remove(dir / "damaged.zel");
  }
  if (!check.ok) std::cerr << slurp(logs / "stderr.txt");
  if (check.ok) {
    fs::remove_all(dir);
    fs::remove_all(logs);
  }
  return check.ok ? 0 : 1;
}

// A folder where the sample has run, its restart file given one more snapshot to resume for; empty
// when the sample did not run.
fs::path finished_sample(const std::string& engine, const fs::path& examples, const std::string& sample) {
  const fs::path dir = scratch(examples, sample);
  if (run_engine_within(engine, dir, sample, "stderr.txt", 20) != 0) {
    std::cerr << "the sample did not run:\n" << slurp(dir / "stderr.txt");
    return {};
  }
  set_snapshots(dir / "res.zel", 3);
  return dir;
}

// Restart files whose saved vorticity row n (the first, or Zeta[1][1] of the 16x16 rows) is
// lengthened by a million values, 9 MB of text: each resume is refused with its one line naming the
// row, before anything is written, having taken little memory (under an address-space limit of
// 1 GiB: a store that laid every row out to the longest would need 4 GB).
int long_saved_row(const std::string& engine, const fs::path& examples) {
  const fs::path dir = finished_sample(engine, examples, "shear.zel");
  if (dir.empty()) return 1;
  const long run_kb = last_peak_kb;  // of the run that made the restart
  const std::string saved = slurp_binary(dir / "res.zel");
  const std::string output = slurp_binary(dir / "out.zel");
  struct Case {
    int row;
    const char* item;
  };
  Checker check;
  for (const Case& c : {Case{17, "Zeta[1][1]"}, Case{0, "Zeta[0][0]"}}) {
    {
      // Gone before the engine starts: its peak counts this process's memory at the fork.
      std::string text = saved;
      lengthen_row(text, c.row, 1000000);
      std::ofstream(dir / "long.zel", std::ios::binary | std::ios::trunc) << text;
    }
    const int status = wait_engine(start_engine(engine, dir, "long.zel", "stderr.txt", 0, rlim_t{1} << 30), 60);
    const std::string err = slurp(dir / "stderr.txt");
    if (last_line(err).find("ReserveShadowMemoryRange") != std::string::npos) {
      std::cout << "skipped under the sanitizer: it can not start under an address-space limit\n";
      break;
    }
    const std::string what = c.item;
    check.equal(what + ": status", status, 1);
    check.equal(what + ": line", last_line(err),
                "invalid resume: the saved fluid holds 1000018 values in its row " + kSaved + c.item +
                    ", the 16x16x16 mesh asks for 18\n");
    check.equal(what + ": one line", messages_of(err), 1);
    check.equal(what + ": output as it was", slurp_binary(dir / "out.zel") == output, true);
    check.equal(what + ": restart file as it was", slurp_binary(dir / "res.zel") == saved, true);
    // The row is not held: the refusal takes less than twice what the whole run took.
    check.equal(what + ": " + std::to_string(last_peak_kb) + " kB taken, the run " + std::to_string(run_kb) + " kB",
                last_peak_kb < 2 * run_kb, true);
  }
  if (check.ok) testscratch::Remove_folder(dir);
  return check.ok ? 0 : 1;
}

// Inputs whose tables the files keep whole: the user sample's list given a million entries past
// its particles (28 MB of text), the shear sample's species table 100000 species more of no
// particles (11 bytes a row). Each run ends well, its output and restart file hold the table in the
// writer's form, and it takes beyond what its sample takes less than `times` the bytes added.
int long_tables(const std::string& engine, const fs::path& examples) {
  struct Case {
    const char* sample;
    std::string from;
    std::string (*table)(bool written);  // the text put in place of from, or the files' text for it
    long times;
  };
  const Case cases[] = {
      {"user_specify.zel", "{{13.52 8.0 8.0}{-0.1 0.1 0.0}}]",
       [](bool written) {
         std::string text = written ? "{{13.52,8.0,8.0}{-0.1,0.1,0.0}}" : "{{13.52 8.0 8.0}{-0.1 0.1 0.0}}";
         for (int n = 0; n < 1000000; ++n) {
           const std::string x = std::to_string(n % 16) + ".5";
           text += written ? "{{" + x + ",8.0,8.0}{0.0,0.25,0.0}}" : "{{" + x + " 8.0 8.0}{0.0 0.25 0.0}}";
         }
         return text + "]";
       },
       5},
      // 300 bytes a row.
      {"shear.zel", "[{2 1.0 0.0}]",
       [](bool written) {
         return written ? "[{2,1.0,0.0}" + table_of("{0,1.0,0.0}", 100000).substr(1)
                        : "[{2 1.0 0.0}" + table_of("{0 1.0 0.0}", 100000).substr(1);
       },
       27},
  };
  // The peaks of the runs begin at this process's size when it forks them.
  const auto trimmed = [] {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
  };
  Checker check;
  for (const Case& c : cases) {
    const fs::path dir = scratch(examples, c.sample);
    trimmed();
    if (run_engine_within(engine, dir, c.sample, "stderr.txt", 20) != 0) return 1;
    const long run_kb = last_peak_kb;
    std::size_t added = 0;
    {
      std::string text = slurp(dir / c.sample);
      const std::string table = c.table(false);
      added = table.size() - c.from.size();
      text.replace(text.find(c.from), c.from.size(), table);
      std::ofstream(dir / "long.zel", std::ios::binary | std::ios::trunc) << text;
    }
    trimmed();
    const std::string what = c.sample;
    check.equal(what + ": status", run_engine_within(engine, dir, "long.zel", "stderr.txt", 60), 0);
    const long peak_kb = last_peak_kb;
    const std::string written = c.table(true) + "\n";
    for (const char* file : {"out.zel", "res.zel"}) {
      check.equal(what + ": " + file + " holds the table", slurp_binary(dir / file).find(written) != std::string::npos,
                  true);
    }
#if !defined(__SANITIZE_ADDRESS__)
    const long added_kb = static_cast<long>(added / 1024);
    check.equal(what + ": " + std::to_string(peak_kb) + " kB taken, the sample " + std::to_string(run_kb) +
                    " kB, the table " + std::to_string(added_kb) + " kB more",
                peak_kb < run_kb + c.times * added_kb, true);
#endif
    if (check.ok) testscratch::Remove_folder(dir);
  }
  return check.ok ? 0 : 1;
}

// A species table of the type a run does not use, as long as the reads hold (64 rows): the run ends
// well, and its output and restart file write the table empty, as every run does.
int unused_tables(const std::string& engine, const fs::path& examples) {
  struct Case {
    const char* sample;
    std::string item, written;  // the table given, and the object type as the restart writes it
  };
  const Case cases[] = {
      {"shear.zel", "object_type.chain.Chain_spec[]=" + table_of("{1 0 1.0 0.0}", 64),
       "object_type:{\n \"spherical_particle\",\n {\n  [{2,1.0,0.0}]\n }\n {\n  []\n }\n}"},
      {"chain.zel", "object_type.spherical_particle.Particle_spec[]=" + table_of("{0 1.0 0.0}", 64),
       "object_type:{\n \"chain\",\n {\n  []\n }\n {\n  [{4,1,2.0,0.0}]\n }\n}"},
  };
  Checker check;
  for (const Case& c : cases) {
    const fs::path dir = scratch(examples, c.sample);
    set_text(dir / c.sample, {c.item});
    check.equal(std::string(c.sample) + ": status", run_engine_within(engine, dir, c.sample, "stderr.txt", 20), 0);
    check.equal(std::string(c.sample) + ": the restart's object type",
                slurp_binary(dir / "res.zel").find(c.written) != std::string::npos, true);
    if (check.ok) testscratch::Remove_folder(dir);
  }
  return check.ok ? 0 : 1;
}

// A definition that gives one of the engine's items another type or shape, edited into the
// definition file (`from` made `to`): given as -D, included by the input, by a restart given as the
// input or by a resumed run's output; as -D, one that leaves an item out. Each run is refused with
// its one line naming the file, the item and both types, and leaves every file as it was.
struct Definition_case {
  // 'D', 'I' (a new run's input), 'R' (a restart as the input), 'O' (a resumed output); 'N' and 'W'
  // the input and the resumed output holding the definitions themselves
  char role;
  const char* from;
  const char* to;
  std::string line;  // after "<file> (<role>): "
};

const Definition_case kDefinitionCases[] = {
    {'D', "gravity:{G:double", "gravity:{G:int", "gravity.G is defined as int, the engine reads it as double"},
    {'I', "\nEPSILON:double;", "\nEPSILON:int;", "EPSILON is defined as int, the engine reads it as double"},
    // Types under which the input's values do not read.
    {'I', "\nA_XI:double;", "\nA_XI:string;", "A_XI is defined as string, the engine reads it as double"},
    {'R', "\nA_XI:double;", "\nA_XI:string;", "A_XI is defined as string, the engine reads it as double"},
    {'I', "\nA:double;", "\nA[]:double;", "A is defined as A[], the engine reads it as A"},
    {'D', "Num_snap:int", "Num_snap:double", "output.Num_snap is defined as double, the engine reads it as int"},
    {'I', "Num_snap:int", "Num_snap:double", "output.Num_snap is defined as double, the engine reads it as int"},
    {'I', "{Particle_number:int MASS_RATIO", "{Particle_number:double MASS_RATIO",
     "object_type.spherical_particle.Particle_spec[].Particle_number is defined as double, the engine reads it as "
     "int"},
    {'D', "G_direction:string", "G_direction:int",
     "gravity.G_direction is defined as int, the engine reads it as string"},
    {'D', "\nA:double;", "\nA:float;", "A is defined as float, the engine reads it as double"},
    {'D', "\nA:double;", "\nA:{x:double};", "A is defined as a structure, the engine reads it as double"},
    {'D', "gravity:{G:double G_direction:string}", "gravity:double",
     "gravity is defined as double, the engine reads it as a structure"},
    {'D', "mesh:{NPX:int", "mesh:{NPX[]:int", "mesh.NPX is defined as mesh.NPX[], the engine reads it as mesh.NPX"},
    {'D', "spherical_particle:{Particle_spec[]:", "spherical_particle:{Particle_spec:",
     "object_type.spherical_particle.Particle_spec is defined as object_type.spherical_particle.Particle_spec, the "
     "engine reads it as object_type.spherical_particle.Particle_spec[]"},
    // A fixed size where the engine reads a table of any length, or one value.
    {'D', "spherical_particle:{Particle_spec[]:", "spherical_particle:{Particle_spec[1]:",
     "object_type.spherical_particle.Particle_spec is defined as object_type.spherical_particle.Particle_spec[1], "
     "the engine reads it as object_type.spherical_particle.Particle_spec[]"},
    {'I', "spherical_particle:{Particle_spec[]:", "spherical_particle:{Particle_spec[3]:",
     "object_type.spherical_particle.Particle_spec is defined as object_type.spherical_particle.Particle_spec[3], "
     "the engine reads it as object_type.spherical_particle.Particle_spec[]"},
    {'D', "user_specify:{Particles[]:", "user_specify:{Particles[2]:",
     "switch.INIT_distribution.user_specify.Particles is defined as "
     "switch.INIT_distribution.user_specify.Particles[2], the engine reads it as "
     "switch.INIT_distribution.user_specify.Particles[]"},
    {'D', "mesh:{NPX:int", "mesh:{NPX[2]:int",
     "mesh.NPX is defined as mesh.NPX[2], the engine reads it as mesh.NPX"},
    {'D', "jikan:{ts:int", "jikan:{ts:double",
     "resume.CONTINUE.Saved_Data.jikan.ts is defined as double, the engine reads it as int"},
    {'D', "Total_solute[]:{amount:double}", "Total_solute[]:{amount:int}",
     "resume_extra.Total_solute[].amount is defined as int, the engine reads it as double"},
    // The new files would lose an item their definition file does not define.
    {'D', "gravity:{G:double G_direction:string};", "",
     "gravity is not defined, the engine writes gravity.G as double"},
    {'D', "fr_impulse:{x:double y:double z:double}", "",
     "resume.CONTINUE.Saved_Data.Particles[].fr_impulse is not defined, the engine writes "
     "resume.CONTINUE.Saved_Data.Particles[].fr_impulse.x as double"},
    // The same where the input includes that definition file: what it was read with lacks them too,
    // also when the input defines the item itself.
    {'B', "fr_impulse:{x:double y:double z:double}", "",
     "resume.CONTINUE.Saved_Data.Particles[].fr_impulse is not defined, the engine writes "
     "resume.CONTINUE.Saved_Data.Particles[].fr_impulse.x as double"},
    {'S', "gravity:{G:double G_direction:string};", "",
     "gravity is not defined, the engine writes gravity.G as double"},
    {'R', "Zeta[][][]:{zeta0:double", "Zeta[][][]:{zeta0:float",
     "resume.CONTINUE.Saved_Data.Zeta[][][].zeta0 is defined as float, the engine reads it as double"},
    {'R', "Num_snap:int", "Num_snap:double", "output.Num_snap is defined as double, the engine reads it as int"},
    {'O', "\nt:int;", "\nt:double;", "t is defined as double, the engine reads it as int"},
    {'O', "\nA_XI:double;", "\nA_XI:string;", "A_XI is defined as string, the engine reads it as double"},
    {'O', "\nParticles[]:{R:{x:double", "\nParticles[]:{R:{x:int",
     "Particles[].R.x is defined as int, the engine reads it as double"},
    // Definitions written in the file itself, in place of its include: a value that does not read
    // under them is named as the type, not as the reader's fault at its line.
    {'W', "\nA_XI:double;", "\nA_XI:string;", "A_XI is defined as string, the engine reads it as double"},
    {'W', "\nt:int;", "\nt:double;", "t is defined as double, the engine reads it as int"},
    {'N', "\nA_XI:double;", "\nA_XI:string;", "A_XI is defined as string, the engine reads it as double"},
    // Their shapes changed: the records, written under the definitions before, are not read for it.
    {'W', "\nE:double;", "\nE[]:double;", "E is defined as E[], the engine reads it as E"},
    {'W', "\nParticles[]:{R:{x:double y:double z:double}", "\nParticles[]:{R:{x:double y:double z:double w:double}",
     "Particles[].R is defined as {x y z w}, the engine writes it as {x y z}"},
    {'W', "\nParticles[]:{R:{x:double y:double z:double}", "\nParticles[]:{R:{x:double y:double}",
     "Particles[].R is defined as {x y}, the engine writes it as {x y z}"},
    {'W', "\nParticles[]:{", "\nParticles[][]:{", "Particles is defined as Particles[][], the engine reads it as Particles[]"},
    {'W', "\nParticles[]:{", "\nParticles[1]:{", "Particles is defined as Particles[1], the engine reads it as Particles[]"},
    // The files write a structure's values in its definition's order: members in another order, or
    // one the engine does not write, would take values that are not theirs, or none.
    {'D', "Zeta[][][]:{zeta0:double zeta1:double}", "Zeta[][][]:{zeta1:double zeta0:double}",
     "resume.CONTINUE.Saved_Data.Zeta[][][] is defined as {zeta1 zeta0}, the engine writes it as {zeta0 zeta1}"},
    {'D', "mesh:{NPX:int NPY:int NPZ:int}", "mesh:{NPX:int NPY:int NPZ:int NPW:int}",
     "mesh is defined as {NPX NPY NPZ NPW}, the engine writes it as {NPX NPY NPZ}"},
    // The same where the input includes that definition file and so was read with it.
    {'B', "mesh:{NPX:int NPY:int NPZ:int}", "mesh:{NPY:int NPX:int NPZ:int}",
     "mesh is defined as {NPY NPX NPZ}, the engine writes it as {NPX NPY NPZ}"},
    {'B', "Zeta[][][]:{zeta0:double zeta1:double}", "Zeta[][][]:{zeta1:double zeta0:double}",
     "resume.CONTINUE.Saved_Data.Zeta[][][] is defined as {zeta1 zeta0}, the engine writes it as {zeta0 zeta1}"},
    {'D', "{Particle_number:int Beads_number:int}", "{Beads_number:int Particle_number:int}",
     "resume_extra.layout.Species[] is defined as {Beads_number Particle_number}, the engine writes it as "
     "{Particle_number Beads_number}"},
    {'D', "user_specify:{Particles[]:{R:{x:double y:double", "user_specify:{Particles[]:{R:{y:double x:double",
     "switch.INIT_distribution.user_specify.Particles[].R is defined as {y x z}, the engine writes it as {x y z}"},
    {'O', "\nParticles[]:{R:{x:double y:double", "\nParticles[]:{R:{y:double x:double",
     "Particles[].R is defined as {y x z}, the engine writes it as {x y z}"},
};

int definition_types(const std::string& engine, const fs::path& examples) {
  const fs::path dir = finished_sample(engine, examples, "no_flow.zel");
  if (dir.empty()) return 1;
  const fs::path logs = testscratch::Make_folder("e2e_");
  const std::string definition = slurp(dir / "definition.zel");
  const auto including = [](std::string text, const std::string& name) {
    const std::string include = "\\include{\"definition.zel\"}";
    return text.replace(text.find(include), include.size(), "\\include{\"" + name + "\"}");
  };
  std::ofstream(dir / "in_bad.zel") << including(slurp(dir / "no_flow.zel"), "bad.zel");
  {
    // An input that defines gravity itself, after its include.
    std::string self = including(slurp(dir / "no_flow.zel"), "bad.zel");
    self.insert(self.find('\n') + 1, "\\begin{def}\ngravity:{G:double G_direction:string};\n\\end{def}\n");
    std::ofstream(dir / "in_self.zel") << self;
  }
  std::ofstream(dir / "res_bad.zel") << including(slurp(dir / "res.zel"), "bad.zel");
  std::ofstream(dir / "out_bad.zel") << including(slurp(dir / "out.zel"), "bad.zel");
  Checker check;
  for (const Definition_case& c : kDefinitionCases) {
    std::string bad = definition;
    const std::size_t at = bad.find(c.from);
    if (at == std::string::npos) {
      std::cerr << c.from << " is not in the definition file\n";
      return 1;
    }
    std::ofstream(dir / "bad.zel") << bad.replace(at, std::strlen(c.from), c.to);
    std::vector<std::string> words = {"-Ino_flow.zel", "-Onew_out.zel", "-Ddefinition.zel", "-Rnew_res.zel"};
    std::string named;
    if (c.role == 'N' || c.role == 'W') {
      const std::string own = c.role == 'N' ? "in_own.zel" : "out_own.zel";
      std::string text = slurp(dir / (c.role == 'N' ? "no_flow.zel" : "out.zel"));
      const std::string include = "\\include{\"definition.zel\"}";
      std::ofstream(dir / own) << text.replace(text.find(include), include.size(), bad);
      words[c.role == 'N' ? 0 : 1] = (c.role == 'N' ? "-I" : "-O") + own;
      if (c.role == 'W') words[0] = "-Ires.zel";
      named = words[c.role == 'N' ? 0 : 1] + (c.role == 'N' ? " (input)" : " (output)");
    } else if (c.role == 'D') {
      words[2] = "-Dbad.zel";
      named = "-Dbad.zel (definition)";
    } else if (c.role == 'B' || c.role == 'S') {
      words[0] = c.role == 'B' ? "-Iin_bad.zel" : "-Iin_self.zel";
      words[2] = "-Dbad.zel";
      named = "-Dbad.zel (definition)";
    } else if (c.role == 'I') {
      words[0] = "-Iin_bad.zel";
      named = "-Iin_bad.zel (input)";
    } else if (c.role == 'R') {
      words[0] = "-Ires_bad.zel";
      words[1] = "-Oout.zel";
      named = "-Ires_bad.zel (input)";
    } else {
      words[0] = "-Ires.zel";
      words[1] = "-Oout_bad.zel";
      named = "-Oout_bad.zel (output)";
    }
    const auto before = folder_state(dir);
    const int status = run_engine_words(engine, dir, words, logs);
    const std::string err = slurp(logs / "stderr.txt");
    const std::string what = std::string(1, c.role) + " " + c.to;
    check.equal(what + ": status", status, 1);
    check.equal(what + ": line", last_line(err), named + ": " + c.line + "\n");
    check.equal(what + ": one line", messages_of(err), 1);
    check.equal(what + ": files as they were", folder_state(dir) == before, true);
  }
  {
    // An item missing from the definitions the input was read with is told where the definition
    // file is checked: a fault of the input found before that is the one told.
    std::string bad = definition;
    const std::string gravity = "gravity:{G:double G_direction:string};";
    std::ofstream(dir / "bad.zel") << bad.replace(bad.find(gravity), gravity.size(), "");
    // The input gives no gravity either: it reads with those definitions.
    std::string input;
    std::istringstream lines(including(slurp(dir / "no_flow.zel"), "bad.zel"));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("gravity.", 0) != 0) input += line + "\n";
    }
    const std::string fresh = "resume.Calculation:\"NEW\"";
    std::ofstream(dir / "in_odd.zel") << input.replace(input.find(fresh), fresh.size(), "resume.Calculation:\"ODD\"");
    const auto before = folder_state(dir);
    const int status =
        run_engine_words(engine, dir, {"-Iin_odd.zel", "-Onew_out.zel", "-Dbad.zel", "-Rnew_res.zel"}, logs);
    const std::string err = slurp(logs / "stderr.txt");
    check.equal("fault before the definition check: status", status, 1);
    check.equal("fault before the definition check: line", last_line(err), std::string("invalid Calculation\n"));
    check.equal("fault before the definition check: one line", messages_of(err), 1);
    check.equal("fault before the definition check: files as they were", folder_state(dir) == before, true);
  }
  if (check.ok) {
    testscratch::Remove_folder(dir);
    testscratch::Remove_folder(logs);
  }
  return check.ok ? 0 : 1;
}

// --- Runs started with standard streams closed.

// Starts the engine in dir on input with the standard descriptors in `closed` (bit n: descriptor
// n) closed, as a launcher that closed them leaves them, and those in `piped` a pipe whose reader has
// gone (`| head -1` once it has its line); the others lead to stdout.txt and stderr.txt.
pid_t start_closed(const std::string& engine_path, const fs::path& dir, const std::string& input, unsigned closed,
                   unsigned piped = 0) {
  const std::string engine = fs::absolute(engine_path).string();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (err < 0 || out < 0 || dup2(err, 2) != 2 || dup2(out, 1) != 1) _exit(127);
    for (int fd = 0; fd <= 2; ++fd) {
      if (closed & (1u << fd)) close(fd);
      int ends[2];
      if ((piped & (1u << fd)) && (pipe(ends) != 0 || dup2(ends[1], fd) != fd || close(ends[0]) != 0)) _exit(127);
    }
    signal(SIGPIPE, SIG_DFL);
    const std::string in = "-I" + input;
    execl(engine.c_str(), engine.c_str(), in.c_str(), "-Oout.zel", "-Ddefinition.zel", "-Rres.zel",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The shear sample run fresh and then resumed for one more snapshot with every combination of
// closed standard streams: each ends with status 0 and the output and restart files of a run with
// all its streams open, byte for byte, and leaves no lock file; lines meant for an open stream are
// there. So does a fresh run whose standard output or error is a pipe no one reads. Then runs killed part-way with streams closed leave empty lock files and an output that
// begins as a run's, and the next run on the files goes through.
int closed_streams(const std::string& engine, const fs::path& examples) {
  const fs::path open_dir = scratch(examples, "shear.zel");
  if (run_engine(engine, open_dir, "shear.zel", "stderr.txt") != 0) return 1;
  const std::string fresh_out = slurp_binary(open_dir / "out.zel"), fresh_res = slurp_binary(open_dir / "res.zel");
  set_snapshots(open_dir / "res.zel", 3);
  const std::string extended = slurp_binary(open_dir / "res.zel");
  if (run_engine(engine, open_dir, "res.zel", "stderr.txt") != 0) return 1;
  const std::string resumed_out = slurp_binary(open_dir / "out.zel"), resumed_res = slurp_binary(open_dir / "res.zel");
  Checker check;
  const auto locks_of = [](const fs::path& dir) {
    std::string found;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().extension() == ".lock") found += " " + e.path().filename().string();
    }
    return found;
  };
  for (unsigned closed = 1; closed < 8; ++closed) {
    const std::string what = "descriptors closed " + std::to_string(closed) + ": ";
    const fs::path dir = scratch(examples, "shear.zel");
    check.equal(what + "fresh run status", wait_engine(start_closed(engine, dir, "shear.zel", closed), 60), 0);
    check.equal(what + "fresh output", slurp_binary(dir / "out.zel") == fresh_out, true);
    check.equal(what + "fresh restart", slurp_binary(dir / "res.zel") == fresh_res, true);
    if (!(closed & 4u)) check.equal(what + "last line", last_line(slurp(dir / "stderr.txt")), "#res.zel end.\n");
    std::ofstream(dir / "res.zel", std::ios::binary) << extended;
    check.equal(what + "resume status", wait_engine(start_closed(engine, dir, "res.zel", closed), 60), 0);
    check.equal(what + "resumed output", slurp_binary(dir / "out.zel") == resumed_out, true);
    check.equal(what + "resumed restart", slurp_binary(dir / "res.zel") == resumed_res, true);
    check.equal(what + "lock files left", locks_of(dir), "");
    if (check.ok) testscratch::Remove_folder(dir);
  }
  // Standard output, error or both a pipe whose reader has gone: the lines are lost, the run goes on.
  for (const unsigned piped : {1u << 1, 1u << 2, 3u << 1}) {
    const std::string what = "descriptors piped to no reader " + std::to_string(piped) + ": ";
    const fs::path dir = scratch(examples, "shear.zel");
    check.equal(what + "fresh run status", wait_engine(start_closed(engine, dir, "shear.zel", 0, piped), 60), 0);
    check.equal(what + "fresh output", slurp_binary(dir / "out.zel") == fresh_out, true);
    check.equal(what + "fresh restart", slurp_binary(dir / "res.zel") == fresh_res, true);
    check.equal(what + "lock files left", locks_of(dir), "");
    if (check.ok) testscratch::Remove_folder(dir);
  }
  // Killed once its output is made: the lock files it leaves are empty, as a killed run's, and its
  // output holds no line of the standard streams.
  for (const unsigned closed : {4u, 6u, 7u}) {
    const std::string what = "killed with descriptors closed " + std::to_string(closed) + ": ";
    const fs::path dir = scratch(examples, "shear.zel");
    set_items(dir / "shear.zel", {"output.Num_snap=400"});
    const pid_t pid = start_closed(engine, dir, "shear.zel", closed);
    const auto made = [&] {
      std::error_code error;
      const std::uintmax_t size = fs::file_size(dir / "out.zel", error);
      return !error && size >= fresh_out.size() / 2;
    };
    for (int waited = 0; waited < 30000 && !made(); ++waited) usleep(1000);
    kill(pid, SIGKILL);
    check.equal(what + "killed", wait_engine(pid), 128 + SIGKILL);
    for (const char* lock : {"out.zel.lock", "res.zel.lock"}) {
      check.equal(what + lock + " size", fs::exists(dir / lock) ? fs::file_size(dir / lock) : 0, 0u);
    }
    const std::string head = slurp_binary(dir / "out.zel").substr(0, 10);
    check.equal(what + "output begins", head, fresh_out.substr(0, 10));
    check.equal(what + "the next run", run_engine(engine, dir, "shear.zel", "again.txt"), 0);
    if (check.ok) testscratch::Remove_folder(dir);
  }
  if (check.ok) testscratch::Remove_folder(open_dir);
  return check.ok ? 0 : 1;
}

int main(int argc, char* argv[]) {
  const std::vector<std::string> args(argv, argv + argc);
  try {
    if (args.size() >= 6 && args[1] == "compare") {
      return compare(args[2], args[3], args[4], args[5], args.size() > 6 && args[6] == "update");
    }
    if (args.size() >= 5 && args[1] == "resume") {
      return resume(args[2], args[3], args[4], std::vector<std::string>(args.begin() + 5, args.end()));
    }
    if (args.size() == 6 && args[1] == "avs") return avs(args[2], args[3], args[4], args[5]);
    if (args.size() == 4 && args[1] == "bad_numbers") return bad_numbers(args[2], args[3]);
    if (args.size() == 4 && args[1] == "restart_edits") return restart_edits(args[2], args[3]);
    if (args.size() == 4 && args[1] == "memory") return memory(args[2], args[3]);
    if (args.size() == 4 && args[1] == "signs") return signs(args[2], args[3]);
    if (args.size() == 4 && args[1] == "oscillatory_viscosity") return oscillatory_viscosity(args[2], args[3]);
    if (args.size() == 5 && args[1] == "resume_old") return resume_old(args[2], args[3], args[4]);
    if (args.size() == 5 && args[1] == "durable") return durable(args[2], args[3], args[4]);
    if (args.size() == 5 && args[1] == "leftovers") return leftovers(args[2], args[3], args[4]);
    if (args.size() == 4 && args[1] == "files") return files(args[2], args[3]);
    if (args.size() == 4 && args[1] == "definition_types") return definition_types(args[2], args[3]);
    if (args.size() == 4 && args[1] == "long_saved_row") return long_saved_row(args[2], args[3]);
    if (args.size() == 4 && args[1] == "long_tables") return long_tables(args[2], args[3]);
    if (args.size() == 4 && args[1] == "unused_tables") return unused_tables(args[2], args[3]);
    if (args.size() == 4 && args[1] == "links") return links(args[2], args[3]);
    if (args.size() == 4 && args[1] == "sticky_folder") return sticky_folder(args[2], args[3]);
    if (args.size() == 4 && args[1] == "avs_write_fails") return avs_write_fails(args[2], args[3]);
    if (args.size() == 4 && args[1] == "avs_refused") return avs_refused(args[2], args[3]);
    if (args.size() == 4 && args[1] == "size_limit") return size_limit(args[2], args[3]);
    if (args.size() == 4 && args[1] == "snapshot_kill") return snapshot_kill(args[2], args[3]);
    if (args.size() == 4 && args[1] == "resume_kills") return resume_kills(args[2], args[3]);
    if (args.size() == 4 && args[1] == "diverged") return diverged(args[2], args[3]);
    if (args.size() == 5 && args[1] == "failed_calls") return failed_calls(args[2], args[3], args[4]);
    if (args.size() == 6 && args[1] == "failed_calls" && args[5] == "avs") {
      return failed_calls(args[2], args[3], args[4], true);
    }
    if (args.size() == 5 && args[1] == "failed_allocations") return failed_allocations(args[2], args[3], args[4]);
    if (args.size() == 5 && args[1] == "failed_start_allocations") {
      return failed_start_allocations(args[2], args[3], args[4]);
    }
    if (args.size() == 4 && args[1] == "outputs") return outputs(args[2], args[3]);
    if (args.size() == 4 && args[1] == "damaged_outputs") return damaged_outputs(args[2], args[3]);
    if (args.size() == 4 && args[1] == "live_hard_link") return live_hard_link(args[2], args[3]);
    if (args.size() == 4 && args[1] == "closed_streams") return closed_streams(args[2], args[3]);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: e2e_run compare <engine> <examples> <sample> <references> [update]\n"
               "       e2e_run resume <engine> <examples> <sample> [path=value ...]\n"
               "       e2e_run avs <engine> <examples> <sample> BINARY|ASCII\n"
               "       e2e_run bad_numbers|restart_edits <engine> <examples>\n"
               "       e2e_run signs|oscillatory_viscosity <engine> <examples>\n"
               "       e2e_run resume_old <engine> <examples> <reference dir>\n"
               "       e2e_run durable <engine> <examples> <sample>\n"
               "       e2e_run leftovers <engine> <examples> <sample>\n"
               "       e2e_run files|definition_types|long_saved_row|long_tables|unused_tables|links|avs_write_fails|avs_refused|sticky_folder "
               "<engine> <examples>\n"
               "       e2e_run size_limit|snapshot_kill|resume_kills|diverged <engine> <examples>\n"
               "       e2e_run failed_calls <engine> <examples> out.zel|out.zlb [avs]\n"
               "       e2e_run outputs|live_hard_link|closed_streams <engine> <examples>\n"
               "       e2e_run failed_allocations|failed_start_allocations <engine> <examples> <preloaded library>\n";
  return 2;
}
