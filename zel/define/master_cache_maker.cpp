// Cache builder: definition rows into the definition cache and the structure cache, values into the
// sections of the common part or the record, groups and array sizes at the end of a parse.
#include "zel/define/master_cache_maker.h"

#include <cstdio>
#include <iostream>

#include "zel/define/data_attr.h"
#include "zel/define/define_cache.h"
#include "zel/define/define_set_table.h"
#include "zel/define/define_table.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/structure/structure_cache_data.h"
#include "zel/structure/structure_operation.h"
#include "zel/util/string_helpers.h"

namespace {

// Several definition types share one stored type: 3, 4 and 15 are all stored as 3, and 8 and 14
// both as 10. A type without a case, such as 1 or 9, gives 0. putDefs passes the result to the
// structure cache, so a new definition type that stores values needs its own case here.
CacheUtilCore::BaseDataType base_type_of(int type) {
  using namespace CacheUtilCore;
  switch (type) {
    case 2: return static_cast<BaseDataType>(2);
    case 3:
    case 4:
    case 15: return static_cast<BaseDataType>(3);
    case 5:
    case 6: return static_cast<BaseDataType>(6);
    case 7: return static_cast<BaseDataType>(7);
    case 8:
    case 14: return static_cast<BaseDataType>(10);
    case 10: return static_cast<BaseDataType>(51);
    case 11: return static_cast<BaseDataType>(52);
    case 12: return static_cast<BaseDataType>(53);
    case 13: return static_cast<BaseDataType>(54);
    case 21: return static_cast<BaseDataType>(100);
    default: return static_cast<BaseDataType>(0);
  }
}

// Array levels that the definition's own (last) part adds.
unsigned short own_levels(const DefineTable* d) {
  // The part table has structLevel + 1 entries, so index structLevel is the last part. For
  // a[].b[][] structLevel is 1 and parts[1].levelCount is 2: the level of a belongs to the parent
  // definition and is not counted again. Without a part table the count is 0.
  return d->parts ? d->parts[d->structLevel].levelCount : 0;
}

}  // namespace

// The parts are borrowed: owner stays 0 here, so the destructor releases none of them and they
// must outlive this object. Each may be null; the methods test a part before using it.
MasterCacheMaker::MasterCacheMaker(CacheEventController* controller_, FileStreamManager* fileStream_,
                                   DefineCache* defineCache_, DataAttrCache* attrCache_,
                                   StructureCacheOperation* operation_, CacheUnitInterface* unitInterface_)
    : controller(controller_),
      fileStream(fileStream_),
      defineCache(defineCache_),
      attrCache(attrCache_),
      operation(operation_),
      unitInterface(unitInterface_) {
  fcmgr_time_watching("ZEL PARSE START");
}

MasterCacheMaker::~MasterCacheMaker() {
  if (owner) releaseOwned();
  fcmgr_time_watching("ZEL PARSE END");
}

bool MasterCacheMaker::file(const char* path) { return fileStream && fileStream->setFile(path, 0); }

void MasterCacheMaker::clearCache(int slot, bool keep) {
  // A negative slot empties the file stream, definitions, attributes and structure, then returns
  // without touching currentSlot. Only the file stream receives keep.
  if (slot < 0) {
    if (fileStream) fileStream->clear(keep);
    if (defineCache) defineCache->clear();
    if (attrCache) attrCache->clear();
    if (operation) {
      // A throw from clearStructure is reported on stderr and goes no further, so the caller sees
      // a normal return.
      try {
        operation->clearStructure();
      } catch (...) {
        std::cerr << "exception:clearStructure() failed.\n";
      }
    }
    return;
  }
  if (operation == nullptr) return;
  // Slots above 0 all fold to 1, the record section. The cleared section also becomes the current
  // one, so later calls that name no section work on it.
  const int s = slot == 0 ? 0 : 1;
  operation->clearData(s);
  operation->currentSlot = s;
}

void MasterCacheMaker::clearCache() {
  if (operation == nullptr) return;
  const int n = static_cast<int>(operation->dimSection());
  // s is never negative, so definitions and attributes survive and only values go. With two
  // sections the loop clears 0, then 1, and leaves 1 as the current section.
  for (int s = 0; s < n; ++s) clearCache(s, false);
}

void MasterCacheMaker::reloadClear(unsigned) { clearCache(-1, true); }

void MasterCacheMaker::noteEmptiedStructure(const std::string& path, unsigned inRecord, bool inArray) {
  if (inRecord != 0) {
    // A record's emptied structure holds no member in the record, whatever the common part holds.
    if (inArray && operation != nullptr) operation->recordEmptiedEntries.push_back(path);
    DefineTable* def = nullptr;
    // Outside an array the structure is marked by its definition id, so a path that resolves to no
    // definition is passed over silently. Inside an array the id could not tell one entry from
    // another, and the path with its subscripts is kept instead.
    if (!inArray && operation != nullptr && defineCache != nullptr &&
        defineCache->get_def(path.c_str(), &def, static_cast<E_FUNCTION_OPTION>(0x10)) > 0 && def != nullptr) {
      operation->markEmptied(def->id);
    }
    return;
  }
  if (fileStream == nullptr) return;
  // In the common part a structure outside arrays enters both lists, one held by an array only
  // emptiedEntries.
  if (!inArray) fileStream->emptiedStructures.push_back(path);
  fileStream->emptiedEntries.push_back(path);
}

unsigned* MasterCacheMaker::writtenEntries(const std::string& level, unsigned inRecord) {
  if (inRecord != 0 || fileStream == nullptr) return nullptr;
  // The caller counts through this pointer directly in the file stream's entry, and must test it
  // for null first.
  return &fileStream->writtenEntries[level];
}

void MasterCacheMaker::noteHeldEntries(const std::string& level, unsigned entries) {
  // A later call for the same level replaces the count, unlike noteLongestRow, which keeps the
  // maximum.
  if (fileStream != nullptr) fileStream->heldEntries[level] = entries;
}

void MasterCacheMaker::noteLongestRow(const std::string& item, unsigned entries) {
  if (fileStream == nullptr) return;
  // The reference is to the stored entry, so the assignment below updates it in place: a stored 5
  // stays 5 after a row of 2 and becomes 7 after a row of 7.
  unsigned& longest = fileStream->longestRows[item];
  if (entries > longest) longest = entries;
}

void MasterCacheMaker::noteBareWord(const std::string& given, unsigned inRecord) {
  if (inRecord == 0 && fileStream != nullptr) fileStream->bareWords.push_back(given);
}

bool MasterCacheMaker::beginParseUnconditional() { return fileStream && fileStream->good(); }

bool MasterCacheMaker::putDefs(std::vector<DefineSetTable>& rows, char** firstName) {
  if (defineCache == nullptr) return false;
  std::vector<DefineTable*> list;
  if (defineCache->push_backs(rows, list) == 0) return false;
  // The name lies in the definition's own part table: the caller must not free it, nor use it once
  // that definition is gone. It is set before the structure entries are made, so it can be filled
  // even when false is returned.
  if (firstName && !list.empty() && list.front()->parts) *firstName = list.front()->parts[0].name;
  for (DefineTable* d : list) {
    // Definitions with reality 0 get no structure entry and no size specification. If an insertion
    // fails further on, the rows already inserted stay.
    if (d == nullptr || d->reality == 0) continue;
    if (operation == nullptr ||
        !operation->insertDefine(d->id, d->parentId, d->path, base_type_of(d->type), own_levels(d)))
      return false;
    // Ids are collected and the sizes applied only at the end of the parse, when an arraysize item
    // defined in a later section can be found too.
    if (d->arraySpecs) specIds.push_back(d->id);
  }
  return true;
}

void MasterCacheMaker::selectSlot(unsigned inRecord) {
  // The append calls take no section argument and work on currentSlot, so each put method must
  // select it first.
  if (operation) operation->currentSlot = inRecord ? 1 : 0;
}

bool MasterCacheMaker::putData(int id, const std::vector<unsigned>& index, long value, unsigned inRecord) {
  if (operation == nullptr) return false;
  selectSlot(inRecord);
  // Only the low 32 bits are kept. With a 64-bit long, -1 stays -1, but 4294967297 is stored as 1
  // with no error.
  return operation->appendData(id, index, static_cast<int>(static_cast<unsigned long>(value) & 0xFFFFFFFFul), true);
}

bool MasterCacheMaker::putData(int id, const std::vector<unsigned>& index, double value, unsigned inRecord) {
  if (operation == nullptr) return false;
  selectSlot(inRecord);
  return operation->appendData(id, index, value, true);
}

bool MasterCacheMaker::putData(int id, const std::vector<unsigned>& index, const char* text, unsigned inRecord) {
  if (operation == nullptr) return false;
  selectSlot(inRecord);
  return operation->appendData(id, index, text, true);
}

unsigned MasterCacheMaker::putRow(int id, const std::vector<unsigned>& index, const double* values, unsigned count,
                                  unsigned inRecord) {
  if (operation == nullptr) return 0;
  selectSlot(inRecord);
  return operation->setRow(-1, id, index, values, count, true);
}

bool MasterCacheMaker::putNull(int id, const std::vector<unsigned>& index, unsigned inRecord) {
  if (operation == nullptr) return false;
  selectSlot(inRecord);
  return operation->setNull(-1, id, index, true);
}

bool MasterCacheMaker::putConvertData(int id, const std::vector<unsigned>& index, const char* text,
                                      unsigned inRecord) {
  if (operation == nullptr) return false;
  selectSlot(inRecord);
  return operation->appendConvertData(id, index, text, true);
}

void MasterCacheMaker::startItem(int id, unsigned inRecord, bool emptied) {
  if (operation == nullptr) return;
  selectSlot(inRecord);
  operation->giveItem(id, emptied);
}

bool MasterCacheMaker::keepEmptyRow(int id, const std::vector<unsigned>& prefix, unsigned inRecord) {
  if (operation == nullptr) return false;
  selectSlot(inRecord);
  return operation->reachElement(id, prefix);
}

// Starting or ending a record changes no state here; values of the previous record are dropped by
// clearCache with a slot above 0.
int MasterCacheMaker::newRecordUnconditional(const char*) { return 1; }
int MasterCacheMaker::endRecordUnconditional() { return 1; }

DataAttrSet* MasterCacheMaker::getAttrSet(const char* name) {
  return attrCache ? attrCache->dataset(name, ATTR_HOLD_APPEND) : nullptr;
}

int MasterCacheMaker::getDefFamily(const char* path, std::vector<DefineTable*>& out) {
  // 0x4008 joins FOPT_MATCH_DEFAULT (0x4000) and FOPT_ANY_DEF (0x08): the table's default path
  // match, with no filter on type.
  return defineCache ? defineCache->get_family(path, out, 0x4008) : 0;
}

bool MasterCacheMaker::getData(const char*, const std::vector<unsigned>&, TDEF_DATAINFO_TYPE&, E_FUNCTION_OPTION) {
  return false;
}

// The result refers to the one textBuffer of this object, so the next call overwrites it; copy the
// text to keep it.
std::string& MasterCacheMaker::toString(TDEF_DATAINFO_TYPE& info) {
  // The longest %f text of a double has 317 characters (sign, 309 digits, point, 6 decimals), so
  // 512 is enough.
  char text[512];
  if (info.set == 0) {
    textBuffer.clear();
    return textBuffer;
  }
  switch (info.type) {
    case 2: case 3: case 4: case 10: case 11: case 15:
      std::snprintf(text, sizeof text, "%d", info.value.ival);
      textBuffer = text;
      break;
    case 5: case 6:
      std::snprintf(text, sizeof text, "%f", info.value.dval);
      textBuffer = text;
      break;
    case 7:
      // %g keeps six significant digits: 1234567 gives 1.23457e+06 here, but 1234567.000000 for
      // types 5 and 6.
      std::snprintf(text, sizeof text, "%g", info.value.dval);
      textBuffer = text;
      break;
    case 8: case 9: case 12: case 13: case 14:
      // A null text must become "", since a std::string cannot be assigned from a null pointer.
      textBuffer = info.value.sval ? info.value.sval : "";
      break;
    default:
      break;
  }
  return textBuffer;
}

int MasterCacheMaker::createLast() {
  // Having nothing to register counts as success. Each registration overwrites the result, so it
  // tells the outcome of the last one only.
  int result = 1;
  if (defineCache == nullptr || operation == nullptr) return result;
  CacheUtilCore::StructureCacheData* data = operation->getCacheData();
  if (data == nullptr) return result;
  for (int type : {10, 12}) {
    std::vector<const char*> names;
    defineCache->getGroupNameByType(type, names);
    for (const char* name : names) {
      std::vector<DefineTable*> defs;
      defineCache->getDefGroup(name, type, defs);
      for (DefineTable* d : defs) {
        if (d == nullptr) continue;
        CacheUtilCore::StructureCacheComponent* component = data->getComponent(d->id);
        // A definition without a component in the structure cache is left out of its group.
        if (component == nullptr) continue;
        result = data->regist(std::string(name), component) ? 1 : 0;
      }
    }
  }
  return result;
}

// True means failure. Failures do not stop the loop, so message gathers one line for each. With no
// specifications to apply, it returns before message is cleared and leaves the caller's text
// alone.
bool MasterCacheMaker::postParseDefineOperation(std::string& message) {
  if (specIds.empty() || defineCache == nullptr) return false;
  message.clear();
  bool failed = false;
  auto fail = [&](const std::string& text) {
    message += text;
    failed = true;
  };
  for (int id : specIds) {
    DefineTable* d = nullptr;
    if (defineCache->get_def(id, &d) <= 0 || d == nullptr || d->arraySpecs == nullptr) continue;
    const unsigned short levels = own_levels(d);
    // j counts the definition's own levels from 0, not those of the whole path. For sizes [4][n],
    // level 0 passes the number 4 with item id 0, and level 1 passes the number 0 with the id of
    // n. Kind 0 sets nothing.
    for (unsigned j = 0; j < levels; ++j) {
      const int kind = d->typeSpecAsize(j);
      if (kind == 1) {
        if (!operation || !operation->setInitialFixArraySize(id, j, d->getSpecAsizeNumber(j), 0, -1))
          fail(std::string("Array size specification was unsuccessful:") + d->path + ".\n");
      } else if (kind == 2) {
        const char* n = d->getSpecAsizeName(j);
        DefineTable* item = nullptr;
        if (n && defineCache->getDefFromPath(d, n, &item) > 0 && item) {
          // Type 15 is the arraysize type; an item of another type is found but refused.
          if (item->type != 15) {
            fail(std::string("Array size specification error:") + n + " is not arraysize type.\n");
          } else if (!operation || !operation->setInitialFixArraySize(id, j, 0, item->id, -1)) {
            fail(std::string("Array size specification was unsuccessful:") + d->path + ".\n");
          }
        } else if (!(d->flagCount >= 1 && d->flags[0] != 0)) {
          // A missing size item is tolerated when the definition's first flag is set, and the
          // level then gets no size. flagCount is tested first so that flags[0] is read only when
          // a flag was given.
          fail(std::string("Not found the data name used for an array size:") + (n ? n : "") + ".\n");
        }
      }
    }
  }
  return failed;
}

bool MasterCacheMaker::endParseUnconditional(std::string& message) {
  bool result = false;
  // Groups and array sizes are worked out only when definitions changed. Resetting the count lets
  // a later parse that adds none skip both, in which case the result is false and message stays
  // untouched.
  if (defineCache && defineCache->changeCount != 0) {
    createLast();
    defineCache->changeCount = 0;
    result = postParseDefineOperation(message);
  }
  // This comes after the array sizes are set, and runs even when some of them failed or no
  // definition changed.
  if (operation) operation->finalParse();
  if (attrCache) attrCache->beginEditWatch();
  return result;
}
