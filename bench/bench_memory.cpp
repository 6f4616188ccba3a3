// Peak memory of whole engine runs, per padded grid entry (NX*NY*NZ_ = N*N*(N+2) for an N^3 grid):
// the `engine` binary next to this program runs the sample inputs of examples/ on a larger grid,
// three steps with a snapshot at the first and the last and the restart file saved, in a scratch
// folder, and the peak resident size of each run is read from the kernel (getrusage of the child).
// Prints one line per run:
//   run=<sample> grid=<N> particles=<n> peak_kb=<k> bytes_per_entry=<peak / (N*N*(N+2))>
// Arguments: grid sizes (powers of two; default 64 128).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sample with the grid, the run length, the output switches and the particle count replaced
// line by line.
std::string sized_input(const std::string& sample, int exponent, bool particles) {
  std::istringstream in(sample);
  std::ostringstream out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("mesh.NP", 0) == 0) {
      line = line.substr(0, line.find(':') + 1) + std::to_string(exponent);
    } else if (line.rfind("output.GTS:", 0) == 0) {
      line = "output.GTS:2";
    } else if (line.rfind("output.Num_snap:", 0) == 0) {
      line = "output.Num_snap:1";
    } else if (line.rfind("output.AVS:", 0) == 0) {
      line = "output.AVS:\"OFF\"";
    } else if (!particles && line.find("Particle_spec[]:[{") != std::string::npos) {
      // the first number of each species is its particle count
      const std::size_t at = line.find("[{") + 2;
      line = line.substr(0, at) + "0" + line.substr(line.find(' ', at));
    }
    out << line << '\n';
  }
  return out.str();
}

// Runs the engine in `dir` and returns its peak resident size in KiB.
long run_engine(const fs::path& engine, const fs::path& dir) {
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("stderr.txt", "w", stderr)) _exit(127);
    execl(engine.c_str(), "engine", "-Iin.zel", "-Oout.zel", "-Ddefinition.zel", "-Rres.zel",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the engine run in %s failed; see its stderr.txt\n", dir.c_str());
    std::exit(1);
  }
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> grids;
  for (int a = 1; a < argc; ++a) grids.push_back(std::atoi(argv[a]));
  if (grids.empty()) grids = {64, 128};
  const fs::path engine = fs::read_symlink("/proc/self/exe").parent_path() / "engine";
  const fs::path examples = EXAMPLES_DIR;
  const fs::path scratch = fs::temp_directory_path() / ("bench_memory." + std::to_string(getpid()));
  fs::create_directories(scratch);
  fs::copy_file(examples / "definition.zel", scratch / "definition.zel");

  struct Case {
    const char* sample;
    bool particles;
  };
  const Case cases[] = {{"shear", false},  {"shear", true},       {"no_flow", true},
                        {"oblique_shear", true}, {"electrolyte", true}};
  for (int grid : grids) {
    int exponent = 0;
    while ((1 << exponent) < grid) ++exponent;
    if ((1 << exponent) != grid) {
      std::fprintf(stderr, "grid %d is not a power of two\n", grid);
      return 1;
    }
    const double entries = static_cast<double>(grid) * grid * (grid + 2);
    for (const Case& c : cases) {
      std::ofstream(scratch / "in.zel") << sized_input(read_text(examples / (std::string(c.sample) + ".zel")),
                                                       exponent, c.particles);
      const long peak_kb = run_engine(engine, scratch);
      std::printf("run=%s grid=%d particles=%s peak_kb=%ld bytes_per_entry=%.0f\n", c.sample, grid,
                  c.particles ? "2" : "0", peak_kb, 1024.0 * static_cast<double>(peak_kb) / entries);
      std::fflush(stdout);
    }
  }
  fs::remove_all(scratch);
  return 0;
}
