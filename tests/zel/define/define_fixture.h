// Helpers of the definition tests: rows built from a path and a type text.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "zel/define/define_cache.h"
#include "zel/define/define_set_table.h"

inline DefineSetTable makeRow(const std::string& path, const std::string& typeName,
                              std::vector<unsigned char> flags = {0, 0}) {
  DefineSetTable r;
  r.path = path;
  r.typeName = typeName;
  r.type = fcmgr_type_name2etype(typeName.c_str());
  r.flags = std::move(flags);
  return r;
}

// Loads rows as one batch; returns push_backs' result.
inline int loadBatch(DefineCache& cache, std::vector<DefineSetTable> rows,
                     std::vector<DefineTable*>* out = nullptr) {
  std::vector<DefineTable*> list;
  int r = cache.push_backs(rows, list);
  if (out != nullptr) *out = list;
  return r;
}

inline DefineTable* def(DefineCache& cache, const char* path) {
  DefineTable* d = nullptr;
  cache.get_def(path, &d, 0x4008);
  return d;
}

inline std::vector<std::string> paths(const std::vector<DefineTable*>& defs) {
  std::vector<std::string> out;
  for (DefineTable* d : defs) out.push_back(d != nullptr ? d->path : "(null)");
  return out;
}
