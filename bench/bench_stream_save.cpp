// Saving speed of a text data file of many records: the whole-file merge after erasing the first
// record (every line classified), and after appending one record (old lines copied whole); and the
// writing of many real values (records of double arrays written as text).
// Prints one key=value line per case.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <random>
#include <vector>

#include "zel/api/zel_manager.h"
#include "zel/manager/cache_event_controller.h"
#include "zel/stream/cache_export_manager.h"
#include "zel/stream/file_stream_manager.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Writes a file of n records, each with a few value lines; returns its size.
std::uintmax_t makeFile(const std::string& path, unsigned n) {
  std::ofstream out(path, std::ios::binary);
  out << "\\begin{def}\nt:int\nv[]:double\nname:string\n\\end{def}\n";
  for (unsigned r = 1; r <= n; ++r) {
    out << "\n\\begin{record}{\"Step " << r - 1 << "\"}\n\\begin{data}\nt:" << r
        << "\nv[]:[1.00000000000000,2.00000000000000,3.00000000000000]\nname:\"it's \\\"quoted\\\"\"\n"
        << "\\end{data}\n\\end{record}\n";
  }
  out.close();
  return std::filesystem::file_size(path);
}

void runCase(const char* name, const std::string& data, const std::string& copy, unsigned n, bool append,
             std::uintmax_t bytes) {
  FileStreamManager fsm(false);
  fsm.setFile(data.c_str(), 0);
  for (unsigned r = 1; r <= n; ++r) fsm.setRecInfo(r, nullptr, 0, 0, nullptr);
  fsm.callAtEndOfFirstParse();
  CacheRecordWork* log = fsm.getRecordOperation()->log();
  std::string temporary;
  if (append) {
    log->appendRecord(1);
    temporary = data + ".new";
    std::ofstream(temporary) << "\n\\begin{record}{\"new\"}\n\\begin{data}\nt:0\n\\end{data}\n\\end{record}\n";
    log->setEditedRecordFilePath(n, temporary.c_str());
  } else {
    log->eraseRecord(0, 1);
  }
  CacheEventController events;
  CacheExportManager exporter(&events, &fsm, nullptr, nullptr, nullptr);
  int changed = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = exporter.transFile(copy.c_str(), changed, false, false);
  const double seconds = secondsSince(t0);
  std::printf("case=%s records=%u bytes=%ju ok=%d seconds=%.4f mb_per_s=%.1f\n", name, n, bytes, ok ? 1 : 0,
              seconds, static_cast<double>(bytes) / 1e6 / seconds);
}

// A new file of `records` records, each holding `count` random doubles, saved once; the time covers
// the puts and the save (the puts are the same before and after any change of the number text).
void runValueCase(const std::string& dir, unsigned records, unsigned count) {
  const std::string defs = dir + "/values_def.zel";
  std::ofstream(defs) << "\\begin{def}\nv[]:double\n\\end{def}\n";
  const std::string file = dir + "/values.zel";
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> uniform(-1e3, 1e3);
  std::vector<double> values(count);
  const auto t0 = std::chrono::steady_clock::now();
  bool ok = true;
  {
    ZELManager z(file, "values_def.zel", false);  // found beside the new file
    for (unsigned r = 0; r < records; ++r) {
      z.newRecord();
      for (double& v : values) v = uniform(random);
      ok = ok && z.putArray("v[]", values);
    }
    ok = ok && z.write();
  }
  const double seconds = secondsSince(t0);
  const std::uintmax_t bytes = std::filesystem::file_size(file);
  std::printf("case=save_doubles records=%u values=%u bytes=%ju ok=%d seconds=%.4f mb_per_s=%.1f\n", records,
              records * count, bytes, ok ? 1 : 0, seconds, static_cast<double>(bytes) / 1e6 / seconds);
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zelbenchXXXXXX").string();
  const std::string dir = mkdtemp(pattern.data());
  const unsigned n = 50000;
  const std::string data = dir + "/data.zel";
  const std::uintmax_t bytes = makeFile(data, n);
  runCase("merge_after_erase", data, dir + "/erase.zel", n, false, bytes);
  runCase("merge_after_append", data, dir + "/append.zel", n, true, bytes);
  runValueCase(dir, 20, 50000);
  std::filesystem::remove_all(dir);
  return 0;
}
