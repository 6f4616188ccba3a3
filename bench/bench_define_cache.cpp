// Definition cache speed: loading batches of structure rows, then lookups by exact path, by path
// with brackets ignored, and by id; and files that define many items (i0..iN, top-level or members
// of one structure) opened and closed whole, at doubling counts: a time per item that stays level
// shows a load that grows with the count, not its square. Prints one key=value line per case.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zel/api/zel_manager.h"

#include "zel/define/define_cache.h"
#include "zel/define/define_set_table.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

DefineSetTable row(const std::string& path, const char* type) {
  DefineSetTable r;
  r.path = path;
  r.typeName = type;
  r.type = fcmgr_type_name2etype(type);
  r.flags = {0, 0};
  return r;
}

// Writes a file defining count int items, top-level or members of one structure s, with the first
// given in the common part; opens it, reads that value and closes it. The seconds taken.
double openManyItems(const std::string& file, int count, bool members) {
  {
    std::ofstream out(file);
    out << "\\begin{def}\n" << (members ? "s: {\n" : "");
    for (int i = 0; i < count; ++i) out << "i" << i << ": int\n";
    out << (members ? "}\n" : "") << "\\end{def}\n\\begin{data}\n" << (members ? "s.i0" : "i0") << ": 1\n\\end{data}\n";
  }
  const auto t0 = std::chrono::steady_clock::now();
  {
    ZELManager z(file, 0);
    if (z.intValue(members ? "s.i0" : "i0") != 1) std::fprintf(stderr, "first item not read\n");
  }
  return secondsSince(t0);
}

void manyItems() {
  char pattern[] = "/tmp/benchdefsXXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  const std::string file = std::string(pattern) + "/many.zel";
  for (const bool members : {false, true}) {
    for (int count = 20000; count <= 160000; count *= 2) {
      const double seconds = openManyItems(file, count, members);
      std::printf("case=open_many_items form=%s items=%d seconds=%.3f per_item_us=%.2f\n",
                  members ? "members" : "top_level", count, seconds, 1e6 * seconds / count);
    }
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace

int main() {
  const int structures = 200;
  const int members = 100;
  DefineCache cache;
  std::vector<std::string> names;
  auto t0 = std::chrono::steady_clock::now();
  for (int s = 0; s < structures; ++s) {
    std::vector<DefineSetTable> rows;
    std::string top = "s" + std::to_string(s) + "[]";
    rows.push_back(row(top, "~"));
    for (int m = 0; m < members; ++m) {
      std::string path = top + ".m" + std::to_string(m) + (m % 2 ? "[]" : "");
      rows.push_back(row(path, m % 3 ? "double" : "int"));
      names.push_back(path);
    }
    std::vector<DefineTable*> out;
    cache.push_backs(rows, out);
  }
  double load = secondsSince(t0);
  std::printf("case=load definitions=%d seconds=%.6f per_def_us=%.3f\n", cache.nameTable.entryCount,
              load, 1e6 * load / cache.nameTable.entryCount);

  const int rounds = 5;
  long found = 0;
  t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (const std::string& n : names) {
      DefineTable* d = nullptr;
      found += cache.get_def(n.c_str(), &d, 0x4010);
    }
  }
  double exact = secondsSince(t0);
  std::printf("case=lookup_exact lookups=%zu found=%ld per_lookup_ns=%.1f\n", rounds * names.size(),
              found, 1e9 * exact / (rounds * names.size()));

  std::vector<std::string> loose;
  for (const std::string& n : names) {
    std::string t;
    for (char c : n) {
      if (c != '[' && c != ']') t += c;
    }
    loose.push_back(t);
  }
  found = 0;
  t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (const std::string& n : loose) {
      DefineTable* d = nullptr;
      found += cache.get_def(n.c_str(), &d, 0x10010);
    }
  }
  double nobr = secondsSince(t0);
  std::printf("case=lookup_nobracket lookups=%zu found=%ld per_lookup_ns=%.1f\n",
              rounds * loose.size(), found, 1e9 * nobr / (rounds * loose.size()));

  found = 0;
  t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (int id = 1001; id < 1001 + cache.nextOrder; ++id) {
      DefineTable* d = nullptr;
      found += cache.get_def(id, &d);
    }
  }
  double byId = secondsSince(t0);
  std::printf("case=lookup_id lookups=%d found=%ld per_lookup_ns=%.1f\n", rounds * cache.nextOrder,
              found, 1e9 * byId / (rounds * cache.nextOrder));
  manyItems();
  return 0;
}
