// End-to-end runs of the engine binary on the shipped sample inputs, in a scratch directory.
//   e2e_run compare <engine> <examples> <sample> <reference dir> [update]
//     runs the sample and compares its standard error and output file with the references:
//     numbers to a relative tolerance, other words exactly, lines that vary between runs dropped.
//   e2e_run resume <engine> <examples> <sample> [path=value ...]
//     runs the sample (with the items changed) straight through, and again stopped half way and
//     resumed from its restart file; the two must print the same summary lines and write the same
//     output records, and the resumed run must find every saved item.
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
//     scratch names, and past its last step (refused, the files kept).
#include <sys/resource.h>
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
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
// above 0 is set for the engine, which then gets an error instead of a signal at the limit.
pid_t start_engine(const std::string& engine_path, const fs::path& dir, const std::string& input,
                   const std::string& err_file, rlim_t size_limit = 0) {
  const std::string engine = fs::absolute(engine_path).string();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (size_limit > 0) {
      const rlimit limit{size_limit, size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) _exit(127);
    }
    std::FILE* err = std::fopen(err_file.c_str(), "w");
    std::FILE* out = std::fopen("stdout.txt", "w");
    if (!err || !out) _exit(127);
    dup2(fileno(err), 2);
    dup2(fileno(out), 1);
    const std::string in = "-I" + input;
    execl(engine.c_str(), engine.c_str(), in.c_str(), "-Oout.zel", "-Ddefinition.zel", "-Rres.zel",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

int wait_engine(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the engine as start_engine does and returns its status.
int run_engine(const std::string& engine_path, const fs::path& dir, const std::string& input,
               const std::string& err_file, rlim_t size_limit = 0) {
  return wait_engine(start_engine(engine_path, dir, input, err_file, size_limit));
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
bool varies(const std::string& line) { return line.find("/tmp") != std::string::npos; }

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
  char name[] = "/tmp/e2e_XXXXXX";
  if (mkdtemp(name) == nullptr) std::exit(2);
  const fs::path dir = name;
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
  fs::remove_all(dir);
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

// Sets path=value items of a data file: a quoted value is a text, one with a '.' or an exponent a
// double, any other an int.
void set_items(const fs::path& file, const std::vector<std::string>& items) {
  if (items.empty()) return;
  ZELManager data(file.string(), 0);
  for (const std::string& item : items) {
    const std::size_t eq = item.find('=');
    const std::string path = item.substr(0, eq), value = item.substr(eq + 1);
    if (!value.empty() && value[0] == '"') {
      data.put(path, value.substr(1, value.size() - 2), INDEX());
    } else if (value.find_first_of(".eE") != std::string::npos) {
      data.put(path, std::strtod(value.c_str(), nullptr), INDEX());
    } else {
      data.put(path, std::atoi(value.c_str()), INDEX());
    }
  }
  data.write();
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

// The sample, with the items changed, is run for all its snapshots, and again for half of them and
// resumed from its restart file for the rest: the summary lines and the output records of the two
// must agree.
int resume(const std::string& engine, const fs::path& examples, const std::string& sample,
           const std::vector<std::string>& items) {
  const fs::path dir = scratch(examples, sample);
  set_items(dir / sample, items);
  if (run_engine(engine, dir, sample, "straight.txt") != 0) {
    std::cerr << slurp(dir / "straight.txt");
    return 1;
  }
  const std::vector<std::string> straight = step_lines(slurp(dir / "straight.txt"));
  fs::rename(dir / "out.zel", dir / "straight.zel");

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
  ok = same_text("summary lines", joined(parts), joined(straight)) && ok;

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
  ok = ok && same_text("output records", text_from(slurp(dir / "out.zel"), "\\begin{record}"), straight_records);
  if (ok) fs::remove_all(dir);
  return ok ? 0 : 1;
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
  // run; one just above the output file stops the first save of the output file.
  struct Limit {
    std::string stopped;  // the file whose save fails
    rlim_t size;
  };
  const std::vector<Limit> limits = {{"res.zel", static_cast<rlim_t>(restart.size() / 2)},
                                     {"out.zel", static_cast<rlim_t>(fs::file_size(dir / "out.zel") + 1)}};
  for (const Limit& limit : limits) {
    const std::string output = slurp_binary(dir / "out.zel");
    const std::vector<int> steps = output_steps(dir / "out.zel");
    const int status = run_engine(engine, dir, "res.zel", "limited.txt", limit.size);
    const std::string err = slurp(dir / "limited.txt");
    check(status == 1, limit.stopped + ": status " + std::to_string(status) + "\n" + err);
    check(err.find("data file not saved: " + limit.stopped + ": " + std::strerror(EFBIG)) != std::string::npos,
          limit.stopped + ": no message naming the file and the reason:\n" + err);
    check(slurp_binary(dir / "res.zel") == restart, limit.stopped + ": the restart file changed");
    if (limit.stopped == "out.zel") check(slurp_binary(dir / "out.zel") == output, "the output file changed");
    // The records already there stay readable, with those the stopped run added after them.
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
  // The complete records stay, and the resumed run's records follow them.
  const std::vector<int> steps = output_steps(dir / "out.zel");
  check(steps.size() > whole_records && steps.back() == (2 * snaps + 1) * gts,
        "the resumed run's records do not follow the complete ones");
  // (It may take over those of the killed run and leave fewer.)
  const std::vector<std::string> left = temporary_entries(dir);
  check(std::includes(stale.begin(), stale.end(), left.begin(), left.end()),
        "the resumed run left temporary entries behind");
  if (ok) fs::remove_all(dir);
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

  set_snapshots(dir / "res.zel", snaps);
  const std::string restart = slurp_binary(dir / "res.zel");
  const std::string output = slurp_binary(dir / "out.zel");
  status = run_engine(engine, dir, "res.zel", "short.txt");
  const std::string err = slurp(dir / "short.txt");
  check(status == 1 && err.find("past the last step") != std::string::npos,
        "resumed past its last step: status " + std::to_string(status) + "\n" + err);
  check(slurp_binary(dir / "res.zel") == restart && slurp_binary(dir / "out.zel") == output,
        "a run resumed past its last step changed its files");
  check(temporary_entries(dir) == left, "the refused run left temporary entries behind");
  if (ok) fs::remove_all(dir);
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

std::vector<float> floats_of(const fs::path& p) {
  const std::string bytes = slurp_binary(p);
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

int avs(const std::string& engine, const fs::path& examples, const std::string& sample, const std::string& form) {
  const bool binary = form == "BINARY";
  const fs::path dir = scratch(examples, sample);
  fs::create_directories(dir / "vis" / "avs");
  {
    std::string text = slurp(dir / sample);
    const std::string off = "output.AVS:\"OFF\"\n";
    const std::size_t at = text.find(off);
    if (at == std::string::npos) {
      std::cerr << sample << " has no AVS switch\n";
      return 1;
    }
    text.replace(at, off.size(),
                 "output.AVS:\"ON\"\noutput.ON.Out_dir:\"vis\"\noutput.ON.Out_name:\"run\"\noutput.ON.FileType:\"" +
                     form + "\"\n");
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
  if (check.ok) fs::remove_all(dir);
  return check.ok ? 0 : 1;
}

}  // namespace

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
    if (args.size() == 5 && args[1] == "durable") return durable(args[2], args[3], args[4]);
    if (args.size() == 5 && args[1] == "leftovers") return leftovers(args[2], args[3], args[4]);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: e2e_run compare <engine> <examples> <sample> <references> [update]\n"
               "       e2e_run resume <engine> <examples> <sample> [path=value ...]\n"
               "       e2e_run avs <engine> <examples> <sample> BINARY|ASCII\n"
               "       e2e_run durable <engine> <examples> <sample>\n"
               "       e2e_run leftovers <engine> <examples> <sample>\n";
  return 2;
}
