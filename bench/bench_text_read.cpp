// Reading speed of the ZEL text form on a restart-like file: the saved vorticity of an n x n x (n+2)
// grid, two full-length doubles per point (about 40 MB at the default n = 96). Times writing it (the
// puts of its values, then the save of the text), the text reader (opening the file) and the
// conversion of the text to the binary form, and python's json module on a JSON array of the same
// number texts when python3 is there.
// Usage: bench_text_read [n=96] [runs=3] [examples folder]
// Prints one line per run:
//   run=<r> values=<v> text_mb=<m> put_s=<s> save_mb_per_s=<w> read_mb_per_s=<t> convert_mb_per_s=<c>
//       python_json_mb_per_s=<p> read_ok=<0|1> convert_ok=<0|1>
// (on one line; python_json_mb_per_s is -1 without python3)
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "zel/api/zel_location.h"
#include "zel/api/zel_manager.h"
#include "zel/binary/binary_convert.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

const char* const kZeta = "resume.CONTINUE.Saved_Data.Zeta[0][0][0]";

double value_at(std::mt19937_64& random) { return std::uniform_real_distribution<double>(-1e-3, 1e-3)(random); }

// Writes the restart-like file through the library: the seconds taken by the puts and by the save.
struct WriteTimes {
  double put = 0, save = 0;
};

WriteTimes write_text(const fs::path& file, int n) {
  WriteTimes times;
  const auto t0 = Clock::now();
  ZELManager out(file.string(), "definition.zel", false);
  out.put(std::string("resume.Calculation"), std::string("CONTINUE"), INDEX());
  Location zeta0(std::string(kZeta) + ".zeta0");
  Location zeta1(std::string(kZeta) + ".zeta1");
  std::mt19937_64 random(3);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n + 2; ++k) {
        for (Location* at : {&zeta0, &zeta1}) {
          at->index[0] = static_cast<unsigned>(i);
          at->index[1] = static_cast<unsigned>(j);
          at->index[2] = static_cast<unsigned>(k);
        }
        out.put(zeta0, value_at(random));
        out.put(zeta1, value_at(random));
      }
    }
  }
  times.put = since(t0);
  const auto t1 = Clock::now();
  out.write();
  times.save = since(t1);
  return times;
}

// The same numbers as the shortest texts that read back exactly, as one JSON array.
void write_json(const fs::path& file, int n) {
  std::ofstream json(file, std::ios::binary);
  std::mt19937_64 random(3);
  json << '[';
  const long count = 2L * n * n * (n + 2);
  for (long v = 0; v < count; ++v) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value_at(random)).ptr;
    if (v > 0) json << ',';
    json.write(text, end - text);
  }
  json << "]\n";
}

// Seconds python's json module takes to load the file, or -1.
double python_json_seconds(const fs::path& file) {
  const std::string command = "python3 -c 'import json,sys,time\nt=time.perf_counter()\n"
                              "json.load(open(sys.argv[1]))\nprint(time.perf_counter()-t)' '" +
                              file.string() + "' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  double seconds = -1;
  if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
  return pclose(pipe) == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 96;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const fs::path examples = argc > 3 ? fs::path(argv[3]) : fs::path(EXAMPLES_DIR);
  const fs::path dir = fs::temp_directory_path() / ("bench_text_read." + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::copy_file(examples / "definition.zel", dir / "definition.zel");
  fs::current_path(dir);
  const long values = 2L * n * n * (n + 2);
  for (int run = 1; run <= runs; ++run) {
    const WriteTimes write = write_text("restart.zel", n);
    const double mb = static_cast<double>(fs::file_size("restart.zel")) / 1e6;

    double read = 0;
    bool read_ok = false;
    {
      const auto t0 = Clock::now();
      ZELManager in(std::string("restart.zel"), 0);
      read = since(t0);
      // The last value read back.
      double last = 0;
      const std::string at = "resume.CONTINUE.Saved_Data.Zeta[" + std::to_string(n - 1) + "][" +
                             std::to_string(n - 1) + "][" + std::to_string(n + 1) + "].zeta1";
      read_ok = in.get(Location(at), last) && last != 0.0;
    }

    std::string message;
    BinaryConvert convert;
    fs::remove("restart.zlb");
    const auto t1 = Clock::now();
    const bool convert_ok = convert.convert("restart.zel", "restart.zlb", 0, message, -1, nullptr, nullptr);
    const double conversion = since(t1);

    double python = -1;
    if (run == 1 || runs == 1) {
      write_json("numbers.json", n);
      const double json_mb = static_cast<double>(fs::file_size("numbers.json")) / 1e6;
      const double seconds = python_json_seconds("numbers.json");
      python = seconds > 0 ? json_mb / seconds : -1;
    }
    std::printf("run=%d values=%ld text_mb=%.1f put_s=%.3f save_mb_per_s=%.1f read_mb_per_s=%.1f convert_mb_per_s=%.1f "
                "python_json_mb_per_s=%.1f read_ok=%d convert_ok=%d\n",
                run, values, mb, write.put, mb / write.save, mb / read, mb / conversion, python, read_ok ? 1 : 0,
                convert_ok && fs::exists("restart.zlb") ? 1 : 0);
    std::fflush(stdout);
  }
  fs::current_path("/");
  fs::remove_all(dir);
  return 0;
}
