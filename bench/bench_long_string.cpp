// Reading time of a file whose one string value is long (a generator state written with millions of
// words): the text reader builds the value a character at a time, so the time per character should
// stay flat as the value grows. Times opening files whose string holds n, 2n and 4n words.
// Usage: bench_long_string [words=1000000] [runs=3]
// Prints one line per file and run:
//   words=<w> run=<r> mb=<m> read_s=<s> ns_per_byte=<b> read_ok=<0|1>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "zel/api/zel_manager.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const long words = argc > 1 ? std::atol(argv[1]) : 1000000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const fs::path dir = fs::temp_directory_path() / ("bench_long_string_" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const long n : {words, 2 * words, 4 * words}) {
    const fs::path file = dir / "long.zel";
    {
      std::ofstream out(file, std::ios::binary);
      out << "\\begin{def}\nstate:string\n\\end{def}\n\\begin{data}\nstate:\"";
      for (long w = 0; w < n; ++w) out << "4294967295 ";
      out << "\"\n\\end{data}\n";
    }
    const double mb = static_cast<double>(fs::file_size(file)) / 1e6;
    for (int r = 0; r < runs; ++r) {
      const auto t0 = std::chrono::steady_clock::now();
      ZELManager in(file.string(), 0);
      std::string state;
      const bool ok = in.get(std::string("state"), state, INDEX()) && state.size() == static_cast<std::size_t>(n) * 11;
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      std::printf("words=%ld run=%d mb=%.1f read_s=%.3f ns_per_byte=%.2f read_ok=%d\n", n, r, mb, s,
                  s * 1e9 / (mb * 1e6), ok ? 1 : 0);
    }
  }
  fs::remove_all(dir);
  return 0;
}
