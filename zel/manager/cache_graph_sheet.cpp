// Column definitions of the graph sheet.
#include "zel/manager/cache_graph_sheet.h"

#include <cstring>
#include <vector>

namespace {
// Keeps the sheet's columns as definitions in an ordered list whose entry 0 is the root. Column c
// therefore sits at position c + 1, and each method converts between the two. The list is fetched
// afresh on every call, since inserts and erases shift positions.
constexpr int kForceInsert = 99;
constexpr const char* kRootName = "GraphSheet[]";
}  // namespace

// Number 3 gives "GraphSheet[].C", from 'A' + 3 - 1. Above 26 the name is left unchanged.
bool CacheGraphSheet::createDefName(int number, std::string& name) {
  if (number > 26) return false;
  name = kRootName;
  if (number >= 1) {
    name += '.';
    name += static_cast<char>('A' + number - 1);
  }
  return true;
}

bool CacheGraphSheet::createRoot() {
  std::string name;
  createDefName(0, name);
  if (insertDEF(name.c_str(), "~", 0, kForceInsert) == 0) return false;
  createDefName(1, name);
  return insertDEF(name.c_str(), "float", 1, kForceInsert) != 0;
}

// The search starts at 1 to skip the root. A name already in use passes only if it is found at
// column + 1.
bool CacheGraphSheet::checkDef(const char* name, unsigned int column) {
  if (name == nullptr) return false;
  std::vector<DefineTable*> all;
  const std::size_t n = static_cast<std::size_t>(std::max(get_all(all, FOPT_VALUE_DEF), 0));
  for (std::size_t p = 1; p < n && p < all.size(); ++p) {
    const DefineTable* d = all[p];
    if (d == nullptr || d->path == nullptr || std::strcmp(d->path, name) != 0) continue;
    return static_cast<std::size_t>(column) + 1 < n && p == static_cast<std::size_t>(column) + 1;
  }
  return true;
}

// An existing column is erased and reinserted at the same position; otherwise the new one is
// appended. With a root and three columns, column 1 is replaced at position 2 and column 3 is
// added at 4.
bool CacheGraphSheet::replaceDef(const char* name, const char* type, unsigned int column) {
  if (!checkDef(name, column)) return false;
  std::vector<DefineTable*> all;
  const unsigned int c = static_cast<unsigned int>(std::max(get_all(all, FOPT_VALUE_DEF), 0));
  unsigned int position = c;
  if (c > 0 && column < c - 1) {
    position = column + 1;
    if (erase(position) == 0) return false;
  }
  return insertDEF(name, type, position, 0) != 0;
}

bool CacheGraphSheet::insertDef(const char* name, const char* type, unsigned int column) {
  std::vector<DefineTable*> all;
  const unsigned int c = static_cast<unsigned int>(std::max(get_all(all, FOPT_VALUE_DEF), 0));
  const unsigned int columns = c > 0 ? c - 1 : 0;
  const unsigned int position = column < columns ? column + 1 : c;
  return insertDEF(name, type, position, 0) != 0;
}

bool CacheGraphSheet::getDefSequence(unsigned int column, DefineTable** table) {
  std::vector<DefineTable*> all;
  const int n = get_all(all, FOPT_VALUE_DEF);
  if (n < 1 || static_cast<long>(column) >= static_cast<long>(n) - 1) return false;
  if (table != nullptr) *table = all[column + 1];
  return true;
}
