// End-to-end runs of the engine binary on the shipped sample inputs, in a scratch directory.
//   e2e_run compare <engine> <examples> <sample> <reference dir> [update]
//     runs the sample and compares its standard error and output file with the references:
//     numbers to a relative tolerance, other words exactly, lines that vary between runs dropped.
//   e2e_run resume <engine> <examples> <sample>
//     runs the sample straight through, and again stopped half way and resumed from its restart
//     file; the resumed run must print the same step lines and continue the output records.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "zel/api/zel_manager.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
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

// Runs the engine in dir with the four files; standard error goes to err_file. Returns the status.
int run_engine(const std::string& engine_path, const fs::path& dir, const std::string& input,
               const std::string& err_file) {
  const std::string engine = fs::absolute(engine_path).string();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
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
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool number(const std::string& word, double& value) {
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  return !word.empty() && *end == '\0';
}

// Words of a line, with commas, braces and brackets as separators.
std::vector<std::string> words_of(std::string line) {
  for (char& c : line) {
    if (c == ',' || c == '{' || c == '}' || c == '[' || c == ']' || c == '=' || c == '(' || c == ')') c = ' ';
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

int resume(const std::string& engine, const fs::path& examples, const std::string& sample) {
  const fs::path dir = scratch(examples, sample);
  if (run_engine(engine, dir, sample, "straight.txt") != 0) return 1;
  const std::vector<std::string> straight = step_lines(slurp(dir / "straight.txt"));

  // Half the snapshots, then the restart file is given more snapshots and resumed.
  int snaps = 0;
  {
    ZELManager in((dir / sample).string(), 0);
    in.get(std::string("output.Num_snap"), snaps);
    in.put(std::string("output.Num_snap"), snaps / 2);
    in.write();
  }
  if (run_engine(engine, dir, sample, "first.txt") != 0) return 1;
  fs::rename(dir / "res.zel", dir / "saved.zel");
  {
    ZELManager saved((dir / "saved.zel").string(), 0);
    saved.put(std::string("output.Num_snap"), snaps);
    saved.write();
  }
  if (run_engine(engine, dir, "saved.zel", "resumed.txt") != 0) {
    std::cerr << slurp(dir / "resumed.txt");
    return 1;
  }
  const std::string resumed_text = slurp(dir / "resumed.txt");
  const std::vector<std::string> first = step_lines(slurp(dir / "first.txt"));
  const std::vector<std::string> resumed = step_lines(resumed_text);
  bool ok = resumed_text.find("############################ Parameters are restored.\n") != std::string::npos;
  if (!ok) std::cerr << "no restore line\n";
  std::string joined_straight, joined_parts;
  for (const std::string& l : straight) joined_straight += l + "\n";
  for (const std::string& l : first) joined_parts += l + "\n";
  for (const std::string& l : resumed) joined_parts += l + "\n";
  ok = same_text("step lines", joined_parts, joined_straight) && ok;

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
  if (ok) fs::remove_all(dir);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::vector<std::string> args(argv, argv + argc);
  try {
    if (args.size() >= 6 && args[1] == "compare") {
      return compare(args[2], args[3], args[4], args[5], args.size() > 6 && args[6] == "update");
    }
    if (args.size() == 5 && args[1] == "resume") return resume(args[2], args[3], args[4]);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: e2e_run compare <engine> <examples> <sample> <references> [update]\n"
               "       e2e_run resume <engine> <examples> <sample>\n";
  return 2;
}
