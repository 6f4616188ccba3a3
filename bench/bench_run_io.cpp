// Time a particle-free steady-shear run spends outside its steps: reading its input and starting,
// the snapshot records, filling and saving the restart file; and, in a second process that resumes
// from that restart file, reading it and restoring the state. The fluid starts from a small random
// vorticity so that every saved value carries all its digits, as in the restart file of a real run.
// Usage: bench_run_io [NP=7 (grid 2^NP per side)] [steps=20] [examples folder]
// The random start is drawn at the first snapshot and not timed.
// Prints:
//   run=new grid=<N> steps=<n> step_s=<t> start_s=<t> snapshot_s=<t> restart_put_s=<t> restart_write_s=<t>
//       output_write_s=<t> outside_in_steps=<x> restart_mb=<m> restart_write_mb_per_s=<r>
//   run=resume grid=<N> open_s=<t> restore_s=<t> read_mb_per_s=<r> restored_ok=<0|1>
// (each on one line; outside_in_steps is start, snapshots and saves in units of the run's own step)
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/grid.h"
#include "engine/io/data_output.h"
#include "engine/io/input_reader.h"
#include "engine/parameters.h"
#include "engine/run_driver.h"
#include "zel/api/zel_manager.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Times {
  double snapshot = 0, restart_put = 0, write_out = 0, write_res = 0, close = 0;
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
  Output_zel(out, avs, zeta, uk_dc, particles, jikan);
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
  Write_data_file(file);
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
              "restart_write_mb_per_s=%.1f\n",
              1 << np, steps, step, start, read_input, times.snapshot, times.restart_put, times.write_res, times.write_out,
              (start + outside_loop) / step, bytes / 1e6, bytes / 1e6 / (times.restart_put + times.write_res));
  std::fflush(report);
  return 0;
}

int run_resume(const fs::path& dir, int np) {
  fs::current_path(dir);
  const double bytes = static_cast<double>(fs::file_size("res.zel"));
  fs::rename("res.zel", "saved.zel");
  const auto t0 = Clock::now();
  Corvane_file_io("saved.zel", "out.zel", nullptr, "definition.zel", nullptr, "res.zel");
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

}  // namespace

int main(int argc, char** argv) {
  const bool resume = argc >= 5 && std::string(argv[1]) == "--resume";
  // The resuming process reports on the descriptor its parent passes.
  quiet_engine(resume ? std::atoi(argv[4]) : -1);
  if (resume) return run_resume(argv[2], std::atoi(argv[3]));
  const int np = argc > 1 ? std::atoi(argv[1]) : 7;
  const int steps = argc > 2 ? std::atoi(argv[2]) : 20;
  const fs::path examples = argc > 3 ? fs::path(argv[3]) : fs::path(EXAMPLES_DIR);
  const fs::path dir = fs::temp_directory_path() / ("bench_run_io." + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::copy_file(examples / "definition.zel", dir / "definition.zel");
  write_input(dir / "input.zel", np, steps);
  run_new(dir, np, steps);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string command = "'" + self + "' --resume '" + dir.string() + "' " + std::to_string(np) + " " +
                              std::to_string(fileno(report));
  const int status = std::system(command.c_str());
  fs::current_path("/");
  fs::remove_all(dir);
  return status == 0 ? 0 : 1;
}
