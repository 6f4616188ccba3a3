// What the start of a run costs in units of its own steps, measured as a user would: whole runs of
// the engine binary on the shipped samples at one grid. Runs of N and 2N steps are timed in pairs,
// back to back, the order swapped from one pair to the next so that a drift of the machine's speed
// falls on both lengths alike. Each pair gives a start, 2 T(N) - T(2N): everything a run does that
// is not its steps (reading the input and definition files, checks, allocation, plans, the first
// record, the restart save), and a step, (T(2N) - T(N)) / N. A pair's start carries the noise of N
// steps, which a busy machine makes larger than the start itself: the median over many pairs, with
// the quartiles of the pairs' starts as its spread, is the figure. The same is given from the
// fastest run of each length (the runs that shared their core least) and from the processor time
// of the runs (user and system), which leaves out the waits for a core and for the disk: a spread
// as wide there shows runs whose steps themselves run slower or faster. A one-step run is timed
// beside each pair. The quartiles of the N-step runs' wall and processor times show how steady
// the runs' speed is.
// On a shared virtual machine a process's memory-bound work runs at one of a few speeds that change
// from one second to the next (a bare transform loop shows it as well), so the steps of two runs
// seldom cost the same. Each run is also split on its own: its records are seen as they are
// written, and the time from its first record to its last, N steps and the records between, is
// taken from its wall time. What is left is what the pairs' start measures, given in the run's own
// steps between those records: the own_start figures, from the N- and 2N-step runs alike.
// With mode "resume" the runs are resumes, as a chain of batch jobs makes them: one run of N steps
// is made, and each timed run continues it by N or 2N steps, its restart file's output.Num_snap
// raised just before the run starts. A resume's first new record comes gts-1 steps after its
// start (the restore pass computes no step): its own start leaves those steps out.
// Usage: bench_start [NP=5 (grid 2^NP per side)] [steps=1000] [pairs=15]
//                    [samples=no_flow,shear,oblique_shear,electrolyte,chain,user_specify]
//                    [examples folder] [engine binary] [mode=new|resume]
// Prints one line per sample:
//   sample=<name> mode=<new|resume> grid=<N> steps=<n> pairs=<p> step_ms=<t> start_ms=<t> start_steps=<x>
//       start_steps_q1=<x> start_steps_q3=<x> trimmed_start_steps=<x>
//       fastest_step_ms=<t> fastest_start_steps=<x> cpu_step_ms=<t> cpu_start_steps=<x>
//       cpu_start_steps_q1=<x> cpu_start_steps_q3=<x> one_step_run_ms=<t> one_step_run_start_steps=<x>
//       run_ms_q1=<t> run_ms=<t> run_ms_q3=<t> cpu_run_ms_q1=<t> cpu_run_ms=<t> cpu_run_ms_q3=<t>
//       own_start_steps=<x> own_start_steps_q1=<x> own_start_steps_q3=<x> goal_steps=30 ok=<0|1>
// step_ms and start_ms are the medians of the pairs' steps and starts, start_steps their ratio;
// start_steps_q1/q3 are the quartiles of the pairs' starts over the median step, and
// trimmed_start_steps the mean of the pairs' starts without the lowest and highest quarter, over
// it. The fastest_ figures take the fastest run of each length; the cpu_ ones are those of the
// pairs from processor times. The one-step run's start in steps is (its fastest time - one step) /
// step, with the fastest figures' step. run_ms is the median wall time of the N-step runs and
// cpu_run_ms their processor time's, with their quartiles. own_start_steps is the median of the
// runs' own starts, with their quartiles (0 when the records could not be watched). ok is
// start_steps against the goal, 0 also when noise made it negative.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double least(const std::vector<double>& values) {
  return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

// The value below which a fraction q of the values lie, between the two nearest when none is there.
double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const double at = q * static_cast<double>(values.size() - 1);
  const std::size_t low = static_cast<std::size_t>(at);
  const std::size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (at - static_cast<double>(low)) * (values[high] - values[low]);
}

// The mean of the values without the lowest and highest quarter of them.
double trimmed_mean(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t cut = values.size() / 4;
  double sum = 0.0;
  for (std::size_t n = cut; n + cut < values.size(); ++n) sum += values[n];
  return values.size() > 2 * cut ? sum / static_cast<double>(values.size() - 2 * cut) : 0.0;
}

// The text with the value after every "key:" replaced: the digits that follow, or the quoted word.
std::string with_value(std::string text, const std::string& key, const std::string& value) {
  for (std::size_t at = text.find(key + ":"); at != std::string::npos; at = text.find(key + ":", at + 1)) {
    const std::size_t from = at + key.size() + 1;
    std::size_t to = from;
    if (to < text.size() && text[to] == '"') {
      to = text.find('"', to + 1);
      to = to == std::string::npos ? text.size() : to + 1;
    } else {
      while (to < text.size() && text[to] >= '0' && text[to] <= '9') ++to;
    }
    text.replace(from, to - from, value);
  }
  return text;
}

// The sample's input with the grid, the snapshot interval and the number of snapshots replaced:
// every run of one sample differs only in its length.
std::string input_for(const fs::path& sample, int np, int gts, int snaps) {
  std::ifstream in(sample);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  for (const char* axis : {"mesh.NPX", "mesh.NPY", "mesh.NPZ"}) s = with_value(s, axis, std::to_string(np));
  s = with_value(s, "output.GTS", std::to_string(gts));
  s = with_value(s, "output.Num_snap", std::to_string(snaps));
  return with_value(s, "output.AVS", "\"OFF\"");
}

// The wall and processor (user and system) time of one whole run, and the wall time from its first
// record to its last (-1 when those were not seen).
struct Run_time {
  double wall = -1;
  double cpu = -1;
  double records = -1;
};

// One whole run of the engine in dir, which writes `records` records; times of -1 when the run
// fails. A new run starts on a fresh output and restart file; a resume (input res.zel) on the files
// `prepare` has just put there. Each record is one write to the output file: the directory is
// watched for them, so that the time from the first record to the last, the run's steps and the
// records between, is known apart from the rest of the run.
Run_time timed_run(const std::string& engine, const fs::path& dir, const std::string& input, int records,
                   void (*prepare)(const fs::path&, int) = nullptr, int snaps = 0) {
  if (prepare != nullptr) {
    prepare(dir, snaps);
  } else {
    fs::remove(dir / "out.zel");
    fs::remove(dir / "res.zel");
  }
  const std::string in_word = "-I" + input;
  int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch >= 0 && inotify_add_watch(watch, dir.c_str(), IN_MODIFY) < 0) {
    close(watch);
    watch = -1;
  }
  const Clock::time_point t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(engine.c_str(), engine.c_str(), in_word.c_str(), "-Oout.zel", "-Ddefinition.zel", "-Rres.zel",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Waits for the writes and the end of the run at once, so that each is timed as it happens.
  std::vector<Clock::time_point> writes;
  const int exited = pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1;
  const auto take_writes = [&] {
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
      const Clock::time_point now = Clock::now();
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && std::strcmp(event->name, "out.zel") == 0) writes.push_back(now);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  };
  for (bool running = exited >= 0 && watch >= 0; running;) {
    pollfd fds[2] = {{watch, POLLIN, 0}, {exited, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) break;
    take_writes();
    running = fds[1].revents == 0;
  }
  int status = 0;
  rusage usage{};
  const bool ok = pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const Clock::time_point t1 = Clock::now();
  if (exited >= 0) close(exited);
  if (watch >= 0) close(watch);
  if (!ok) return {};
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  const double span = static_cast<int>(writes.size()) == records && records > 1
                          ? std::chrono::duration<double>(writes[records - 1] - writes[0]).count()
                          : -1;
  return {std::chrono::duration<double>(t1 - t0).count(), seconds(usage.ru_utime) + seconds(usage.ru_stime), span};
}

// The finished run's output and restart file in dir, its restart's output.Num_snap raised to snaps:
// a resume of that run by the snapshots added.
void prepare_resume(const fs::path& dir, int snaps) {
  fs::copy_file(dir / "base_out.zel", dir / "out.zel", fs::copy_options::overwrite_existing);
  std::ifstream in(dir / "base_res.zel", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::ofstream(dir / "res.zel", std::ios::binary | std::ios::trunc)
      << with_value(text.str(), "output.Num_snap", std::to_string(snaps));
}

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> names;
  std::stringstream in(list);
  for (std::string name; std::getline(in, name, ',');) {
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  const int np = argc > 1 ? std::atoi(argv[1]) : 5;
  const int steps = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int pairs = argc > 3 ? std::atoi(argv[3]) : 15;
  const std::vector<std::string> samples =
      split(argc > 4 ? argv[4] : "no_flow,shear,oblique_shear,electrolyte,chain,user_specify");
  const fs::path examples = argc > 5 ? fs::path(argv[5]) : fs::path(EXAMPLES_DIR);
  const std::string engine =
      argc > 6 ? std::string(argv[6]) : (fs::absolute(argv[0]).parent_path() / "engine").string();
  const std::string mode = argc > 7 ? argv[7] : "new";
  const bool resume = mode == "resume";
  if (np < 1 || steps < 10 || steps % 10 != 0 || pairs < 1 || (!resume && mode != "new")) {
    std::fprintf(stderr, "usage: bench_start [NP>=1] [steps, a multiple of 10] [pairs>=1] [samples] [examples] [engine] "
                         "[new|resume]\n");
    return 2;
  }
  std::error_code error;
  const fs::path dir = fs::temp_directory_path() / ("bench_start_" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::copy_file(examples / "definition.zel", dir / "definition.zel", fs::copy_options::overwrite_existing);
  const int grid = 1 << np;
  int status = 0;
  for (const std::string& sample : samples) {
    // Ten snapshots in N steps, twenty in 2N: the records are part of the steps' cost. A run writes
    // a record before its first step and one per snapshot.
    const int gts = steps / 10;
    const std::pair<const char*, std::string> inputs[] = {
        {"n.zel", input_for(examples / (sample + ".zel"), np, gts, 10)},
        {"2n.zel", input_for(examples / (sample + ".zel"), np, gts, 20)},
        {"one.zel", input_for(examples / (sample + ".zel"), np, 1, 1)},
    };
    for (const auto& [name, text] : inputs) std::ofstream(dir / name) << text;
    // A resume continues one finished run of N steps; it writes a record per new snapshot, the
    // first gts steps in.
    bool failed = false;
    if (resume) {
      failed = timed_run(engine, dir, "n.zel", 10 + 1).wall < 0;
      if (!failed) {
        fs::rename(dir / "out.zel", dir / "base_out.zel");
        fs::rename(dir / "res.zel", dir / "base_res.zel");
      }
    }
    const auto run = [&](int length) {
      if (resume) return timed_run(engine, dir, "res.zel", length, prepare_resume, 10 + length);
      return timed_run(engine, dir, length == 10 ? "n.zel" : "2n.zel", length + 1);
    };
    std::vector<double> t_n, t_2n, t_one, cpu_n, starts, step_times, cpu_starts, cpu_steps, run_starts;
    for (int p = 0; p < pairs && !failed; ++p) {
      Run_time a, b;
      if (p % 2 == 0) {
        a = run(10);
        b = run(20);
      } else {
        b = run(20);
        a = run(10);
      }
      // A resume by one snapshot stands for the one-step run.
      const Run_time c = resume ? run(1) : timed_run(engine, dir, "one.zel", 1 + 1);
      failed = a.wall < 0 || b.wall < 0 || c.wall < 0;
      t_n.push_back(a.wall);
      t_2n.push_back(b.wall);
      t_one.push_back(c.wall);
      cpu_n.push_back(a.cpu);
      starts.push_back(2 * a.wall - b.wall);
      step_times.push_back((b.wall - a.wall) / steps);
      cpu_starts.push_back(2 * a.cpu - b.cpu);
      cpu_steps.push_back((b.cpu - a.cpu) / steps);
      // Each run on its own: the rest of the run over its mean step between its first and last record.
      // A resume's records span its steps but those before its first new record.
      const int before = resume ? gts - 1 : 0;
      for (const auto& [timed, length] : {std::pair{a, steps}, std::pair{b, 2 * steps}}) {
        const int spanned = length - (resume ? gts : 0);
        if (timed.records > 0) run_starts.push_back((timed.wall - timed.records) / (timed.records / spanned) - before);
      }
    }
    if (failed) {
      std::printf("sample=%s mode=%s grid=%d failed=1\n", sample.c_str(), mode.c_str(), grid);
      status = 1;
      continue;
    }
    const auto over = [](double t, double step) { return step > 0 ? t / step : 0.0; };
    const double step = median(step_times);
    const double start = median(starts);
    const double ratio = over(start, step);
    const double cpu_step = median(cpu_steps);
    // On a busy machine a run's steps slow down and speed up as it shares its core: the fastest
    // runs of each length are those that shared least.
    const double fast_n = least(t_n), fast_2n = least(t_2n);
    const double fast_step = (fast_2n - fast_n) / steps;
    // A one-step run is its start, one step and two records; a resume by one snapshot its start,
    // gts steps and one record.
    const double one = least(t_one);
    const int one_steps = resume ? gts : 1;
    std::printf("sample=%s mode=%s grid=%d steps=%d pairs=%d step_ms=%.4f start_ms=%.2f start_steps=%.1f "
                "start_steps_q1=%.1f start_steps_q3=%.1f trimmed_start_steps=%.1f fastest_step_ms=%.4f "
                "fastest_start_steps=%.1f cpu_step_ms=%.4f cpu_start_steps=%.1f cpu_start_steps_q1=%.1f "
                "cpu_start_steps_q3=%.1f one_step_run_ms=%.2f one_step_run_start_steps=%.1f run_ms_q1=%.1f run_ms=%.1f run_ms_q3=%.1f "
                "cpu_run_ms_q1=%.1f cpu_run_ms=%.1f cpu_run_ms_q3=%.1f own_start_steps=%.1f own_start_steps_q1=%.1f "
                "own_start_steps_q3=%.1f goal_steps=30 ok=%d\n",
                sample.c_str(), mode.c_str(), grid, steps, pairs, step * 1e3, start * 1e3, ratio,
                over(quantile(starts, 0.25), step), over(quantile(starts, 0.75), step),
                over(trimmed_mean(starts), step), fast_step * 1e3, over(2 * fast_n - fast_2n, fast_step),
                cpu_step * 1e3, over(median(cpu_starts), cpu_step), over(quantile(cpu_starts, 0.25), cpu_step),
                over(quantile(cpu_starts, 0.75), cpu_step), one * 1e3, over(one - one_steps * fast_step, fast_step),
                quantile(t_n, 0.25) * 1e3, median(t_n) * 1e3, quantile(t_n, 0.75) * 1e3,
                quantile(cpu_n, 0.25) * 1e3, median(cpu_n) * 1e3, quantile(cpu_n, 0.75) * 1e3,
                median(run_starts), quantile(run_starts, 0.25), quantile(run_starts, 0.75),
                ratio >= 0.0 && ratio <= 30.0 ? 1 : 0);
    std::fflush(stdout);
  }
  fs::remove_all(dir, error);
  return status;
}
