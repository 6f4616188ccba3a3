// An open file's definitions and values built in memory, as the reader would leave them, for the
// writer tests: definitions from (path, type) rows, values set by path and index.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zel/define/define_cache.h"
#include "zel/define/define_set_table.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/structure/structure_operation.h"

namespace writertest {

using namespace CacheUtilCore;

// Maps a definition's type to the one its values are stored as. Several types share a storage
// type, and any type not listed is kept as a string.
inline BaseDataType baseOf(int type) {
  switch (type) {
    case E_TYPE_SHORT: return BaseShort;
    case E_TYPE_INT: case E_TYPE_ARRAYSIZE: return BaseInt;
    case E_TYPE_LONG: return BaseLong;
    case E_TYPE_SINGLE: case E_TYPE_FLOAT: return BaseFloat;
    case E_TYPE_DOUBLE: case E_TYPE_OID: return BaseDouble;
    case E_TYPE_ID: return BaseId;
    case E_TYPE_ID_REF: return BaseIdRef;
    case E_TYPE_KEY: return BaseKey;
    case E_TYPE_KEY_REF: return BaseKeyRef;
    case E_TYPE_STRUCT: return BaseStructure;
    default: return BaseString;
  }
}

struct Row {
  std::string path;
  std::string type;
  std::vector<unsigned char> flags = {0, 0};
};

// Definitions live in defs and values in sco, tied by the definition's id, so define must run
// before set. Slot 0 holds the common part, higher slots the records.
struct Store {
  Store() : sco(StructureCacheOption{2039, 0.75f, 2, ArraySizeRagged}) {}

  void define(const std::vector<Row>& rows) {
    std::vector<DefineSetTable> table;
    for (const Row& row : rows) {
      DefineSetTable r;
      r.path = row.path;
      r.typeName = row.type;
      r.type = fcmgr_type_name2etype(row.type.c_str());
      // A type name that is not known counts as a user type, which baseOf then stores as a string.
      if (r.type == 0) r.type = E_TYPE_USER;
      r.flags = row.flags;
      table.push_back(r);
    }
    std::vector<DefineTable*> out;
    // A failed ASSERT leaves only this function; the calling test runs on.
    ASSERT_GT(defs.push_backs(table, out), 0);
    std::vector<DefineTable*> all;
    defs.get_all(all, FOPT_ANY_DEF);
    for (DefineTable* d : all) {
      // Entries with reality 0 get no place in the value store.
      if (d->reality == 0) continue;
      ASSERT_TRUE(sco.insertDefine(d->id, d->parentId, d->path, baseOf(d->type))) << d->path;
    }
  }
  DefineTable* def(const char* path) {
    DefineTable* d = nullptr;
    defs.get_def(path, &d, 0x4008);
    return d;
  }
  template <class V>
  void set(int slot, const char* path, std::vector<unsigned> index, V value) {
    // The path is the one given to define, brackets included, with one index for each pair of
    // brackets.
    DefineTable* d = def(path);
    ASSERT_NE(d, nullptr) << path;
    ASSERT_TRUE(sco.setData(slot, d->id, index, value, true)) << path;
  }

  DefineCache defs;
  StructureCacheOperation sco;
  FileStreamManager fsm{false};
};

}  // namespace writertest
