// Typed, text and null puts, and the insertion and erasure of array elements. A change that the
// value store accepts is announced to the event controller, which marks the common part or the
// current record modified for the next save or record change.
#include <cstdint>
#include <vector>

#include "zel/define/define_cache.h"
#include "zel/define/virtual_cache.h"
#include "zel/manager/cache_event_controller.h"
#include "zel/manager/cache_manager.h"
#include "zel/structure/structure_operation.h"

unsigned int CacheManager::targetRecord(DefineTable* def) const {
  return isGlobalDef(def) ? 0u : event_->currentRecord;
}

bool CacheManager::storeChanged(bool ok, unsigned int record) {
  if (ok) event_->editData(CACHE_EVENT_DONE, static_cast<int>(record));
  return ok;
}

bool CacheManager::putData(const char* path, const Index& index, const TDEF_DATAINFO_TYPE& value,
                           E_FUNCTION_OPTION option, bool convert) {
  return fcmgr_guarded("putData", [&] {
    DefineTable* def = valueDef(path, option);
    if (def == nullptr) {
      // Virtual definitions hold their values as text.
      char text[32];
      if (fcmgr_integer_datatype(value.type))
        fcmgr_itostr_print(text, static_cast<long>(value.value.ival));
      else if (value.type == E_TYPE_SINGLE || value.type == E_TYPE_FLOAT)
        fcmgr_ftostr_print(text, static_cast<float>(value.value.dval));
      else if (value.type == E_TYPE_DOUBLE)
        fcmgr_dtostr_print(text, value.value.dval);
      else
        return false;
      return sheet_->putData(path, index, text, FOPT_MATCH_DEFAULT) != 0;
    }
    if (index.size() != def->arrayDepth) return false;
    const unsigned int record = (option & FOPT_SECTION_MASK) == FOPT_SECTION_COMMON ? 0u : targetRecord(def);
    const int slot = record != 0 ? 1 : 0;
    bool ok = false;
    if (fcmgr_integer_datatype(value.type)) {
      ok = store_->setData(slot, def->id, index, value.value.ival, true);
    } else if (fcmgr_real_datatype(value.type)) {
      double stored = value.value.dval;
      if (convert) unit_->convValueByUnit(def, value.value.dval, stored, 1);
      ok = store_->setData(slot, def->id, index, stored, true);
    } else {
      return false;
    }
    return storeChanged(ok, record);
  });
}

bool CacheManager::putData(const char* path, const Index& index, const char* text, E_FUNCTION_OPTION option) {
  return fcmgr_guarded("putData", [&] {
    DefineTable* def = valueDef(path, option);
    if (def == nullptr) return sheet_->putData(path, index, text, FOPT_MATCH_DEFAULT) != 0;
    if (index.size() != def->arrayDepth) return false;
    const unsigned int record = (option & FOPT_SECTION_MASK) == FOPT_SECTION_COMMON ? 0u : targetRecord(def);
    return storeChanged(store_->setData(record != 0 ? 1 : 0, def->id, index, text, true), record);
  });
}

bool CacheManager::putNull(const char* path, const Index& index, E_FUNCTION_OPTION option) {
  return fcmgr_guarded("putData", [&] {
    DefineTable* def = valueDef(path, option);
    if (def == nullptr) return sheet_->putNull(path, index, FOPT_MATCH_DEFAULT) != 0;
    if (index.size() != def->arrayDepth) return false;
    const unsigned int record = targetRecord(def);
    return storeChanged(store_->setNull(record != 0 ? 1 : 0, def->id, index, true), record);
  });
}

namespace {

TDEF_DATAINFO_TYPE intValue(E_DATA_TYPE kind, int v) {
  TDEF_DATAINFO_TYPE info{};
  info.type = kind;
  info.value.ival = v;
  info.set = 1;
  return info;
}

TDEF_DATAINFO_TYPE realValue(E_DATA_TYPE kind, double v) {
  TDEF_DATAINFO_TYPE info{};
  info.type = kind;
  info.value.dval = v;
  info.set = 1;
  return info;
}

}  // namespace

bool CacheManager::setShort(const char* path, const Index& index, short value, E_FUNCTION_OPTION option) {
  return fcmgr_guarded("setShort", [&] { return putData(path, index, intValue(E_TYPE_SHORT, value), option, true); });
}

bool CacheManager::setInt(const char* path, const Index& index, int value, E_FUNCTION_OPTION option) {
  return fcmgr_guarded("setInt", [&] { return putData(path, index, intValue(E_TYPE_INT, value), option, true); });
}

bool CacheManager::setLong(const char* path, const Index& index, long value, E_FUNCTION_OPTION option) {
  return fcmgr_guarded("setLong", [&] {
    const int low = static_cast<int>(static_cast<std::uint32_t>(static_cast<unsigned long>(value)));
    return putData(path, index, intValue(E_TYPE_LONG, low), option, true);
  });
}

bool CacheManager::setFloat(const char* path, const Index& index, double value, E_FUNCTION_OPTION option,
                            bool convert) {
  return fcmgr_guarded("setFloat",
                       [&] { return putData(path, index, realValue(E_TYPE_FLOAT, value), option, convert); });
}

bool CacheManager::setDouble(const char* path, const Index& index, double value, E_FUNCTION_OPTION option,
                             bool convert) {
  return fcmgr_guarded("setDouble",
                       [&] { return putData(path, index, realValue(E_TYPE_DOUBLE, value), option, convert); });
}

bool CacheManager::setDoubleRow(const char* path, const Index& index, const double* values, unsigned count,
                                E_FUNCTION_OPTION option) {
  return fcmgr_guarded("setDouble", [&] {
    DefineTable* def = valueDef(path, option);
    if (def == nullptr || index.empty()) {
      // Entries of the sheet, and items without subscripts, take their values one by one.
      Index at = index;
      for (unsigned n = 0; n < count; ++n) {
        if (n > 0 && !at.empty()) ++at.back();
        if (!setDouble(path, at, values[n], option, true)) return false;
      }
      return true;
    }
    if (index.size() != def->arrayDepth) return false;
    const unsigned int record = (option & FOPT_SECTION_MASK) == FOPT_SECTION_COMMON ? 0u : targetRecord(def);
    std::vector<double> converted;
    if (unit_->convertsValues(def)) {
      converted.resize(count);
      for (unsigned n = 0; n < count; ++n) unit_->convValueByUnit(def, values[n], converted[n], 1);
      values = converted.data();
    }
    const unsigned done = store_->setRow(record != 0 ? 1 : 0, def->id, index, values, count, true);
    storeChanged(done > 0, record);
    return done == count;
  });
}

bool CacheManager::setString(const char* path, const Index& index, const std::string& text,
                             E_FUNCTION_OPTION option) {
  return fcmgr_guarded("setString", [&] { return putData(path, index, text.c_str(), option); });
}

bool CacheManager::insert(const char* path, const Index& index, unsigned int count, bool first, bool second) {
  return fcmgr_guarded("insert", [&] {
    DefineTable* def = valueDef(path, FOPT_MATCH_TRAILING);
    // An entry of the sheet that does not allow growth is not widened by an insert.
    if (def == nullptr) return sheet_->insert(path, index, count, 0) != 0;
    if (!def->partIndexRange(static_cast<int>(index.size()))) return false;
    const unsigned int record = targetRecord(def);
    return storeChanged(store_->insertData(record != 0 ? 1 : 0, def->id, index, count, first, second), record);
  });
}

bool CacheManager::erase(const char* path, const Index& index, unsigned int count) {
  return fcmgr_guarded("erase", [&] {
    DefineTable* def = valueDef(path, FOPT_MATCH_TRAILING);
    if (def == nullptr) return sheet_->erase(path, index, count) != 0;
    if (!def->partIndexRange(static_cast<int>(index.size()))) return false;
    const unsigned int record = targetRecord(def);
    return storeChanged(store_->deleteData(record != 0 ? 1 : 0, def->id, index, count), record);
  });
}
