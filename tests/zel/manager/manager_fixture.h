// A cache manager filled the way a parse fills it: definitions loaded into its definition cache and
// one structure-cache item per definition, plus helpers to make a record current and to read values.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/scratch_folder.h"
#include "zel/define/define_cache.h"
#include "zel/define/define_set_table.h"
#include "zel/define/master_cache_maker.h"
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

// Loads the definitions and makes their value items through the cache builder, as a parse does.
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
  MasterCacheMaker sink(m.getEventController(), m.getFileStream(), m.getDefineCache(), m.getAttrCache(),
                       m.getStructureCache(), m.getUnitInterface());
  ASSERT_TRUE(sink.putDefs(rows, nullptr));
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

// A scratch name in this process's own scratch folder, unique to the test: test programs of
// several checkouts and users may run at once.
inline std::string scratchName(const std::string& prefix) {
  std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : test) {
    if (c == '/') c = '_';
  }
  return (testscratch::Process_folder() / (prefix + test)).string();
}

}  // namespace managertest
