// What reading and saving cost against what their bytes cost, each as a ratio of two timings taken
// side by side in one run (best of several), so that the load of the machine cancels out:
//   binary_read_over_fread    open of a binary file of 1M doubles and read of them / fread of the
//                             same doubles from a plain file
//   text_read_over_scan       open of the text form of the same doubles and read of them / a
//                             from_chars scan of that text after reading it whole
//   put_write_over_open       put of one value and write() of an open 100k-record file / open of it
//   row_20k_over_5k           time per row of putArray of rows of 10 doubles into a 2-D array, at
//                             20k rows / at 5k rows
// Usage: bench_io_ratios [runs=3]
// Prints one line per figure: figure=<name> ratio=<r> num_s=<t> den_s=<t> ok=<0|1>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "zel/api/zel_location.h"
#include "zel/api/zel_manager.h"
#include "zel/binary/binary_convert.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double timed(const std::function<bool()>& f, bool& ok) {
  const auto t0 = Clock::now();
  ok = f() && ok;
  return since(t0);
}

// The line of one figure: the ratio of the two best times, and both.
void print_figure(const char* name, double num, double den, bool ok) {
  std::printf("figure=%s ratio=%.2f num_s=%.4f den_s=%.4f ok=%d\n", name, num / den, num, den, ok ? 1 : 0);
  std::fflush(stdout);
}

// Best of runs for each side, the two sides taken in turn; check, untimed, tells whether the
// results were right.
void report(const char* name, int runs, const std::function<bool()>& num, const std::function<bool()>& den,
            const std::function<bool()>& check = [] { return true; }) {
  double best_num = std::numeric_limits<double>::max(), best_den = best_num;
  bool ok = true;
  for (int r = 0; r < runs; ++r) {
    best_num = std::min(best_num, timed(num, ok));
    best_den = std::min(best_den, timed(den, ok));
    ok = check() && ok;
  }
  print_figure(name, best_num, best_den, ok);
}

std::vector<double> randomDoubles(std::size_t count) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> uniform(-1e3, 1e3);
  std::vector<double> values(count);
  for (double& v : values) v = uniform(random);
  return values;
}

void readFiles(int runs) {
  const std::vector<double> values = randomDoubles(1000000);
  std::ofstream("def.zel") << "\\begin{def}\nv[]:double\n\\end{def}\n";
  {
    ZELManager z("doubles.zel", "def.zel", false);
    z.putArray("v[]", values);
    z.write();
  }
  {
    std::string message;
    BinaryConvert convert;
    if (!convert.convert("doubles.zel", "doubles.zlb", 0, message, -1, nullptr, nullptr)) {
      std::fprintf(stderr, "conversion failed: %s\n", message.c_str());
    }
  }
  {
    std::FILE* raw = std::fopen("doubles.raw", "wb");
    std::fwrite(values.data(), sizeof(double), values.size(), raw);
    std::fclose(raw);
  }
  // Each side reads into a new vector, as a program that reads the file once does; the vectors are
  // compared after the timings.
  std::vector<double> read, scanned;
  const auto readZel = [&](const char* file) {
    std::vector<double> into;
    into.reserve(values.size());
    ZELManager in(file, 0);
    const bool ok = in.getArray("v[]", into);
    read.swap(into);
    return ok;
  };
  const auto same = [&] { return read == values && scanned == values; };
  report("binary_read_over_fread", runs, [&] { return readZel("doubles.zlb"); },
         [&] {
           std::vector<double> into(values.size());
           std::FILE* raw = std::fopen("doubles.raw", "rb");
           const std::size_t n = std::fread(into.data(), sizeof(double), into.size(), raw);
           std::fclose(raw);
           scanned.swap(into);
           return n == values.size();
         },
         same);
  report("text_read_over_scan", runs, [&] { return readZel("doubles.zel"); },
         [&] {
           std::ifstream text("doubles.zel", std::ios::binary);
           const std::string all((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
           std::vector<double> into;
           into.reserve(values.size());
           const char* p = all.data() + all.find('[', all.find("v[]:") + 4) + 1;
           const char* end = all.data() + all.size();
           while (p < end && *p != ']') {
             double v = 0;
             const auto r = std::from_chars(p, end, v);
             if (r.ec != std::errc()) break;
             into.push_back(v);
             p = r.ptr;
             while (p < end && (*p == ',' || *p == ' ' || *p == '\n')) ++p;
           }
           scanned.swap(into);
           return true;
         },
         same);
}

void saveFile(int runs) {
  std::ofstream out("records.zel", std::ios::binary);
  out << "\\begin{def}\nt:int\nv[]:double\nname:string\n\\end{def}\n";
  for (unsigned r = 1; r <= 100000; ++r) {
    out << "\n\\begin{record}{\"Step " << r - 1 << "\"}\n\\begin{data}\nt:" << r
        << "\nv[]:[1.00000000000000,2.00000000000000,3.00000000000000]\nname:\"step\"\n\\end{data}\n\\end{record}\n";
  }
  out.close();
  // The put and the save are timed on a file opened (and moved to a record) before.
  int step = 0;
  double best_save = std::numeric_limits<double>::max(), best_open = best_save;
  bool ok = true;
  for (int r = 0; r < runs; ++r) {
    {
      ZELManager z("records.zel", 0);
      ok = z.jump(50000) && ok;
      best_save = std::min(best_save, timed([&] { return z.put("t", ++step) && z.write(); }, ok));
    }
    best_open = std::min(best_open, timed(
                                        [] {
                                          ZELManager z("records.zel", 0);
                                          return z.totalRecord() == 100000;
                                        },
                                        ok));
  }
  {
    ZELManager z("records.zel", 0);
    int t = 0;
    ok = z.jump(50000) && z.get("t", t) && t == step && ok;
  }
  print_figure("put_write_over_open", best_save, best_open, ok);
}

bool putRows(unsigned rows) {
  std::ofstream("rows_def.zel") << "\\begin{def}\nm[][]:double\n\\end{def}\n";
  ZELManager z("rows.zel", "rows_def.zel", false);
  std::vector<double> row(10);
  for (unsigned r = 0; r < rows; ++r) {
    for (unsigned c = 0; c < row.size(); ++c) row[c] = r + c * 0.1;
    if (!z.putArray("m[][]", row, INDEX(r))) return false;
  }
  double last = 0;
  return z.get("m[][]", last, INDEX(rows - 1, 9)) && last == rows - 1 + 0.9;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::string pattern = (fs::temp_directory_path() / "bench_io_ratios.XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  fs::current_path(dir);
  readFiles(runs);
  saveFile(runs);
  // Per row: the 20k side does four times the rows of the 5k side.
  double best_big = std::numeric_limits<double>::max(), best_small = best_big;
  bool ok = true;
  for (int r = 0; r < runs; ++r) {
    best_big = std::min(best_big, timed([] { return putRows(20000); }, ok) / 20000);
    best_small = std::min(best_small, timed([] { return putRows(5000); }, ok) / 5000);
  }
  std::printf("figure=row_20k_over_5k ratio=%.2f num_s=%.4f den_s=%.4f ok=%d\n", best_big / best_small,
              best_big * 20000, best_small * 5000, ok ? 1 : 0);
  fs::current_path("/");
  fs::remove_all(dir);
  return 0;
}
