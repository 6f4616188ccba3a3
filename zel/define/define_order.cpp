// Sort orders of definitions used when a batch is placed in the definition cache.
#include "zel/define/define_order.h"

#include <cstring>

#include "zel/define/define_table.h"

namespace _CacheManager_ {

bool comp_name(const DefineTable* a, const DefineTable* b) {
  int c = std::strcmp(a->path, b->path);  // compares as unsigned bytes
  if (c != 0) return c < 0;
  return a->reality > b->reality;
}

bool comp_order(const DefineTable* a, const DefineTable* b) { return a->order < b->order; }

}  // namespace _CacheManager_
