// Time a particle-free steady-shear run spends outside its steps: reading its input and starting,
// the snapshot records, filling and saving the restart file; and, in a second process that resumes
// from that restart file, reading it and restoring the state. The fluid starts from a small random
// vorticity so that every saved value carries all its digits, as in the restart file of a real run.
// Usage: bench_run_io [NP=7 (grid 2^NP per side)] [steps=20] [examples folder]
//        bench_run_io --extension [NP=4] [output MB=50] [examples folder]
//        bench_run_io --finished [NP=4] [output MB=28.6] [examples folder]
// The random start is drawn at the first snapshot and not timed. The second form runs, then pads
// the output with records up to the given size, extends the run to twice its snapshots (in place),
// takes the extension back as a kill before its end would (the restart file as before it, the
// output with its records), and resumes it again: the bytes that resume writes to its output. The
// third form runs, pads the output the same way and resumes the finished run in place, as a job
// started again after its end would: the bytes the resume reads, against the sizes of its files.
// Prints:
//   run=new grid=<N> steps=<n> step_s=<t> start_s=<t> snapshot_s=<t> restart_put_s=<t> restart_write_s=<t>
//       output_write_s=<t> outside_in_steps=<x> restart_mb=<m> restart_write_mb_per_s=<r>
//       restart_written_mb=<m>
//   run=resume grid=<N> open_s=<t> restore_s=<t> read_mb_per_s=<r> restored_ok=<0|1>
//   run=extend|after_killed_extension output_mb=<m> output_written_bytes=<b> records_added_bytes=<b>
//       read_mb=<m> ok=<0|1>
//   run=finished_resume output_mb=<m> restart_mb=<m> read_mb=<m> read_ratio=<x> nothing_left=<0|1>
// (each on one line; outside_in_steps is start, snapshots and saves in units of the run's own step;
// written figures are the bytes handed to write(), read figures those read() returned, both from
// /proc/self/io; read_ratio is read_mb over the output, restart and definition files together)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/grid.h"
#include "engine/io/data_output.h"
#include "engine/io/input_reader.h"
#include "engine/parameters.h"
#include "engine/run_driver.h"
#include "tests/process_io.h"
#include "zel/api/zel_manager.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A figure of /proc/self/io: "wchar:" the bytes this process has handed to write() so far,
// "rchar:" those read() has returned.
double io_bytes(const char* which) { return static_cast<double>(std::max(0LL, testio::Process_bytes(which))); }

double bytes_written() { return io_bytes("wchar:"); }

struct Times {
  double snapshot = 0, restart_put = 0, write_out = 0, write_res = 0, close = 0;
  double out_bytes = 0, res_bytes = 0;  // written to the output and to the restart file
  Clock::time_point start_end, loop_start;
};
Times times;
double** saved_zeta = nullptr;

void timed_output(ZELManager* out, AVS_parameters& avs, double** zeta, double* uk_dc, Particle* particles,
                  CTime jikan) {
  if (jikan.ts == 0) {
    times.start_end = Clock::now();
    // A full spectrum of small values: every saved number then has its full length.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> value(-1e-3, 1e-3);
    for (int c = 0; c < 2; ++c) {
      for (std::size_t m = 0; m < field_size(); ++m) zeta[c][m] = value(random);
    }
    times.loop_start = Clock::now();
  }
  const auto t0 = Clock::now();
  const double b0 = bytes_written();
  Output_zel(out, avs, zeta, uk_dc, particles, jikan);
  times.out_bytes += bytes_written() - b0;
  times.snapshot += since(t0);
}

void timed_restart(double** zeta, double* uk_dc, Particle* particles, CTime jikan, double** concentration) {
  saved_zeta = zeta;
  const auto t0 = Clock::now();
  Save_Restart_zel(zeta, uk_dc, particles, jikan, concentration);
  times.restart_put += since(t0);
}

void timed_write(ZELManager* file) {
  const auto t0 = Clock::now();
  const double b0 = bytes_written();
  Write_data_file(file);
  (file == ufres ? times.res_bytes : times.out_bytes) += bytes_written() - b0;
  (file == ufres ? times.write_res : times.write_out) += since(t0);
}

void timed_delete(ZELManager* file) {
  const auto t0 = Clock::now();
  Delete_data_file(file);
  times.close += since(t0);
}

Run_io engine_io() {
  Run_io io;
  io.Output_zel = timed_output;
  io.Save_Restart_zel = timed_restart;
  io.Force_restore_parameters = Force_restore_parameters;
  io.Write_data_file = timed_write;
  io.Delete_data_file = timed_delete;
  io.Open_run_files = Open_run_files;
  io.Restore_on_divergence = [] {
    const std::string failed = Put_back_resumed_output();
    if (!failed.empty()) std::fprintf(stderr, "%s\n", failed.c_str());
  };
  return io;
}

void write_input(const fs::path& path, int np, int steps) {
  std::ofstream in(path);
  in << "\\include{\"definition.zel\"}\n\\begin{data}\nresume.Calculation:\"NEW\"\n"
     << "constitutive_eq.type:\"Shear_Navier_Stokes\"\n";
  for (const char* line : {"DX:1.0", "RHO:1.0", "ETA:1.0", "kBT:0.0", "alpha_v:1.0", "alpha_o:1.0",
                           "External_field.type:\"DC\"", "External_field.DC.Shear_rate:0.05"}) {
    in << "constitutive_eq.Shear_Navier_Stokes." << line << "\n";
  }
  in << "object_type.type:\"spherical_particle\"\nobject_type.spherical_particle.Particle_spec[]:[{0 1.0 0.0}]\n"
     << "A_XI:2.0\nA:2.0\ngravity.G:0.0\ngravity.G_direction:\"-Y\"\nEPSILON:1.0\nLJ_powers:\"12:6\"\n"
     << "mesh.NPX:" << np << "\nmesh.NPY:" << np << "\nmesh.NPZ:" << np << "\n"
     << "time_increment.type:\"manual\"\ntime_increment.manual.delta_t:0.05\n"
     << "switch.ROTATION:\"ON\"\nswitch.Stokes:\"with advection\"\nswitch.LJ_truncate:\"ON\"\n"
     << "switch.INIT_distribution.type:\"BCC\"\nswitch.FIX_CELL.x:\"OFF\"\nswitch.FIX_CELL.y:\"OFF\"\n"
     << "switch.FIX_CELL.z:\"OFF\"\noutput.GTS:" << steps / 2 << "\noutput.Num_snap:2\noutput.AVS:\"OFF\"\n"
     << "output.ZEL:\"ON\"\n\\end{data}\n";
}

// The benchmark's own lines; the engine's messages go to /dev/null.
FILE* report = stdout;

// Records put before the run's own ones by pad_output.
std::size_t pad_records = 0;

// The number of records of an output file, by their markers.
std::size_t output_records(const fs::path& file) {
  std::ifstream in(file);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) n += line.rfind("\\begin{record}", 0) == 0;
  return n;
}

void quiet_engine(int fd) {
  report = fdopen(fd >= 0 ? fd : dup(STDOUT_FILENO), "w");
  if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) report = stdout;
}

int run_new(const fs::path& dir, int np, int steps) {
  fs::current_path(dir);
  const auto t_start = Clock::now();
  Corvane_file_io("input.zel", "out.zel", nullptr, "definition.zel", nullptr, "res.zel");
  const double read_input = since(t_start);
  const auto t_run = Clock::now();
  Run_simulation(engine_io());
  const auto t_end = Clock::now();
  // Start: reading the input, transform plans, fields and the initial state, up to the first snapshot.
  const double start = read_input + std::chrono::duration<double>(times.start_end - t_run).count();
  const double outside_loop = times.snapshot + times.restart_put + times.write_out + times.write_res + times.close;
  const double loop = std::chrono::duration<double>(t_end - times.loop_start).count();
  const double step = (loop - outside_loop) / (steps + 1);
  const double bytes = static_cast<double>(fs::file_size("res.zel"));
  std::fprintf(report, "run=new grid=%d steps=%d step_s=%.4f start_s=%.3f read_input_s=%.3f snapshot_s=%.3f restart_put_s=%.3f "
              "restart_write_s=%.3f output_write_s=%.3f outside_in_steps=%.1f restart_mb=%.1f "
              "restart_write_mb_per_s=%.1f restart_written_mb=%.2f\n",
              1 << np, steps, step, start, read_input, times.snapshot, times.restart_put, times.write_res, times.write_out,
              (start + outside_loop) / step, bytes / 1e6, bytes / 1e6 / (times.restart_put + times.write_res),
              times.res_bytes / 1e6);
  std::fflush(report);
  return 0;
}

// The fresh run in a process of its own, which holds the run's files (their locks) until it ends.
int run_new_apart(const fs::path& dir, int np, int steps) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) std::_Exit(run_new(dir, np, steps));
  int status = 1;
  waitpid(pid, &status, 0);
  fs::current_path(dir);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int run_resume(const fs::path& dir, int np) {
  fs::current_path(dir);
  const double bytes = static_cast<double>(fs::file_size("res.zel"));
  fs::rename("res.zel", "saved.zel");
  const auto t0 = Clock::now();
  Corvane_file_io("saved.zel", "out.zel", nullptr, "definition.zel", nullptr, "res.zel");
  Open_run_files();
  const double open = since(t0);
  // The saved vorticity as written, to compare with what the restore reads back.
  const std::size_t n = field_size();
  double** zeta = new double*[2];
  for (int c = 0; c < 2; ++c) zeta[c] = new double[n]();
  double uk_dc[3] = {0, 0, 0};
  CTime jikan{};
  const auto t1 = Clock::now();
  Force_restore_parameters(zeta, uk_dc, nullptr, jikan, nullptr);
  const double restore = since(t1);
  // Most saved values must be random numbers that survived the round trip.
  std::size_t full = 0;
  for (int c = 0; c < 2; ++c) {
    for (std::size_t m = 0; m < n; ++m) full += std::isfinite(zeta[c][m]) && std::fabs(zeta[c][m]) > 1e-12;
  }
  const bool ok = jikan.ts > 0 && full > n / 2;
  std::fprintf(report, "run=resume grid=%d open_s=%.3f restore_s=%.3f read_mb_per_s=%.1f restored_ok=%d\n", 1 << np, open,
              restore, bytes / 1e6 / (open + restore), ok ? 1 : 0);
  std::fflush(report);
  return 0;
}

// The run resumed in place from res.zel, as the engine runs it; what it writes to its output.
int run_extend(const fs::path& dir, const char* name) {
  fs::current_path(dir);
  const double before = static_cast<double>(fs::file_size("out.zel"));
  const std::size_t records = output_records("out.zel");
  const double read_before = io_bytes("rchar:");
  Corvane_file_io("res.zel", "out.zel", nullptr, "definition.zel", nullptr, "res.zel");
  Run_simulation(engine_io());
  const double read = io_bytes("rchar:") - read_before;
  const double after = static_cast<double>(fs::file_size("out.zel"));
  // Each snapshot past the restart step once: the records a killed run left are written again.
  const std::size_t expected = static_cast<std::size_t>(Num_snap) + 1 + pad_records;
  const bool ok = output_records("out.zel") == expected && records <= expected;
  std::fprintf(report, "run=%s output_mb=%.2f output_written_bytes=%.0f records_added_bytes=%.0f read_mb=%.2f ok=%d\n",
               name, after / 1e6, times.out_bytes, after - before, read / 1e6, ok ? 1 : 0);
  std::fflush(report);
  return ok ? 0 : 1;
}

// Pads the output with records before its first one, all at step 0 (kept by any resume), each with
// 300 particles, up to about mb megabytes.
void pad_output(const fs::path& file, double mb) {
  const std::string text = [&] {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  const std::size_t first = text.find("\n\\begin{record}");
  std::string record = "E:1.0\nt:0\nParticles[]:[";
  for (int i = 0; i < 300; ++i) record += "{{1.25,2.5,3.75}{0.015625,-0.03125,0.0625}}";
  record += "]\n";
  std::string padded = text.substr(0, first);
  std::string rest = text.substr(first);
  pad_records = 0;
  while (static_cast<double>(padded.size() + rest.size()) < mb * 1e6) {
    padded += "\n\\begin{record}{\"#" + std::to_string(pad_records++) + "\"}\n\\begin{data}\n" + record +
              "\\end{data}\n\\end{record}\n";
  }
  // The run's own records follow under their new numbers.
  for (std::size_t at = 0; (at = rest.find("{\"#", at)) != std::string::npos;) {
    const std::size_t end = rest.find('"', at + 2);
    const int n = std::atoi(rest.c_str() + at + 3);
    rest.replace(at + 3, end - at - 3, std::to_string(n + static_cast<int>(pad_records)));
    at = end;
  }
  std::ofstream(file) << padded << rest;
}

// The finished run resumed in place, as the engine starts it: the bytes read up to where the engine
// knows whether anything is left to run.
int run_finished(const fs::path& dir) {
  fs::current_path(dir);
  const double files = static_cast<double>(fs::file_size("out.zel") + fs::file_size("res.zel") +
                                           fs::file_size("definition.zel"));
  const double before = io_bytes("rchar:");
  Corvane_file_io("res.zel", "out.zel", nullptr, "definition.zel", nullptr, "res.zel");
  const double read = io_bytes("rchar:") - before;
  const bool nothing_left = RESUMED && last_ts == MSTEP;
  std::fprintf(report,
               "run=finished_resume output_mb=%.2f restart_mb=%.2f read_mb=%.2f read_ratio=%.2f nothing_left=%d\n",
               static_cast<double>(fs::file_size("out.zel")) / 1e6, static_cast<double>(fs::file_size("res.zel")) / 1e6,
               read / 1e6, read / files, nothing_left ? 1 : 0);
  std::fflush(report);
  Close_data_files();
  return nothing_left ? 0 : 1;
}

int finished(int np, double mb, const fs::path& examples, const fs::path& dir, const std::string& self) {
  fs::copy_file(examples / "definition.zel", dir / "definition.zel");
  write_input(dir / "input.zel", np, 20);
  if (run_new_apart(dir, np, 20) != 0) return 1;
  pad_output(dir / "out.zel", mb);
  const std::string command =
      "'" + self + "' --finished-resume '" + dir.string() + "' " + std::to_string(fileno(report));
  return std::system(command.c_str());
}

int extension(int np, double mb, const fs::path& examples, const fs::path& dir, const std::string& self) {
  fs::copy_file(examples / "definition.zel", dir / "definition.zel");
  const int steps = 20;
  write_input(dir / "input.zel", np, steps);
  if (run_new_apart(dir, np, steps) != 0) return 1;
  pad_output(dir / "out.zel", mb);
  {
    // The restart file continues the padded output: its record count, no digest.
    ZELManager res((dir / "res.zel").string(), 0);
    res.put(std::string("output.Num_snap"), 4);
    res.put(std::string("resume_extra.output.records"), static_cast<int>(output_records(dir / "out.zel")));
    res.put(std::string("resume_extra.output.digest"), std::string());
    res.write();
  }
  fs::copy_file(dir / "res.zel", dir / "res_before.zel");
  auto child = [&](const char* name) {
    const std::string command = "'" + self + "' --extend '" + dir.string() + "' " + name + " " +
                                std::to_string(pad_records) + " " + std::to_string(fileno(report));
    return std::system(command.c_str());
  };
  int status = child("extend");
  // Killed before its end, the extension leaves the restart file as it was and its records.
  fs::copy_file(dir / "res_before.zel", dir / "res.zel", fs::copy_options::overwrite_existing);
  status |= child("after_killed_extension");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool resume = argc >= 5 && mode == "--resume";
  const bool extend = argc >= 6 && mode == "--extend";
  const bool finished_resume = argc >= 4 && mode == "--finished-resume";
  // A child process reports on the descriptor its parent passes.
  quiet_engine(resume ? std::atoi(argv[4]) : extend ? std::atoi(argv[5]) : finished_resume ? std::atoi(argv[3]) : -1);
  if (resume) return run_resume(argv[2], std::atoi(argv[3]));
  if (finished_resume) return run_finished(argv[2]);
  if (extend) {
    pad_records = static_cast<std::size_t>(std::atol(argv[4]));
    return run_extend(argv[2], argv[3]);
  }
  const bool extension_case = mode == "--extension";
  const bool finished_case = mode == "--finished";
  const bool padded = extension_case || finished_case;
  const int first = padded ? 2 : 1;
  const int np = argc > first ? std::atoi(argv[first]) : padded ? 4 : 7;
  // Steps of the run, or with --extension and --finished the output's size in MB.
  const double size = argc > first + 1 ? std::atof(argv[first + 1]) : extension_case ? 50 : finished_case ? 28.6 : 20;
  const int steps = static_cast<int>(size);
  const fs::path examples = argc > first + 2 ? fs::path(argv[first + 2]) : fs::path(EXAMPLES_DIR);
  const fs::path dir = fs::temp_directory_path() / ("bench_run_io." + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  int status = 0;
  if (extension_case) {
    status = extension(np, size, examples, dir, self);
  } else if (finished_case) {
    status = finished(np, size, examples, dir, self);
  } else {
    fs::copy_file(examples / "definition.zel", dir / "definition.zel");
    write_input(dir / "input.zel", np, steps);
    status = run_new_apart(dir, np, steps);
    const std::string command = "'" + self + "' --resume '" + dir.string() + "' " + std::to_string(np) + " " +
                                std::to_string(fileno(report));
    status |= std::system(command.c_str());
  }
  fs::current_path("/");
  fs::remove_all(dir);
  return status == 0 ? 0 : 1;
}
