// A cache manager filled the way a parse fills it: definitions loaded into its definition cache and
// one structure-cache item per definition, plus helpers to make a record current and to read values.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zel/define/define_cache.h"
#include "zel/define/define_set_table.h"
#include "zel/manager/cache_event_controller.h"
#include "zel/manager/cache_manager.h"
#include "zel/structure/structure_operation.h"

namespace managertest {

struct Def {
  std::string path;
  std::string type;
  std::vector<unsigned char> flags = {0, 0};
  std::vector<std::string> units = {};
};

inline CacheUtilCore::BaseDataType baseType(E_DATA_TYPE t) {
  using namespace CacheUtilCore;
  switch (t) {
    case E_TYPE_SHORT: return BaseShort;
    case E_TYPE_INT: return BaseInt;
    case E_TYPE_LONG: return BaseLong;
    case E_TYPE_ARRAYSIZE: return BaseInt;
    case E_TYPE_OID:
    case E_TYPE_SINGLE:
    case E_TYPE_FLOAT: return BaseFloat;
    case E_TYPE_DOUBLE: return BaseDouble;
    case E_TYPE_ID: return BaseId;
    case E_TYPE_ID_REF: return BaseIdRef;
    case E_TYPE_KEY: return BaseKey;
    case E_TYPE_KEY_REF: return BaseKeyRef;
    case E_TYPE_USER:
    case E_TYPE_STRUCT: return BaseStructure;
    default: return BaseString;
  }
}

// Loads the definitions and makes their value items; ids follow the given order.
inline void load(CacheManager& m, const std::vector<Def>& defs) {
  std::vector<DefineSetTable> rows;
  for (const Def& d : defs) {
    DefineSetTable r;
    r.path = d.path;
    r.typeName = d.type;
    r.type = fcmgr_type_name2etype(d.type.c_str());
    r.flags = d.flags;
    r.units = d.units;
    rows.push_back(r);
  }
  std::vector<DefineTable*> out;
  ASSERT_GT(m.getDefineCache()->push_backs(rows, out), 0);
  for (const Def& d : defs) {
    DefineTable* t = nullptr;
    ASSERT_NE(m.getDefineCache()->get_def(d.path.c_str(), &t, 0x4008), 0) << d.path;
    if (t->reality == 0 && t->type != E_TYPE_STRUCT) continue;
    ASSERT_TRUE(m.getStructureCache()->insertDefine(t->id, t->parentId, t->path, baseType(t->type))) << d.path;
  }
}

inline DefineTable* def(CacheManager& m, const char* path) {
  DefineTable* t = nullptr;
  m.getDefineCache()->get_def(path, &t, 0x4008);
  return t;
}

// Makes core record n current, as the reader does after a parse.
inline void showRecord(CacheManager& m, unsigned n) {
  m.getEventController()->currentRecord = n;
  m.getEventController()->loadedRecord = n;
}

using Index = std::vector<unsigned>;

}  // namespace managertest
