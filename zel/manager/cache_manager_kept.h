// The reads a Location repeats in every record, answered from the row its last read found. Inline,
// so that a reader's get of a value costs the checks and the read, with no calls between.
#pragma once

#include "zel/define/define_cache.h"
#include "zel/define/path_hint.h"
#include "zel/manager/cache_event_controller.h"
#include "zel/manager/cache_manager.h"
#include "zel/section/array_sections.h"
#include "zel/structure/structure_component.h"
#include "zel/structure/structure_operation.h"

namespace cachekept {

inline bool realKind(int kind) { return kind == E_TYPE_SINGLE || kind == E_TYPE_FLOAT || kind == E_TYPE_DOUBLE; }
// Whether a real of def is converted from its definition unit when read: a definition without a
// unit of its own (most are) is answered here, without a call of the unit service.
inline bool converted(const CacheUnitInterface& units, const DefineTable* def) {
  return !def->defUnits.empty() && units.convertsValues(def);
}

}  // namespace cachekept

inline bool CacheManager::heldRecordGone(E_FUNCTION_OPTION option) const {
  return recordGone_ && (option & FOPT_SECTION_MASK) != FOPT_SECTION_COMMON;
}

// A Location read again in the next record: the row its last read found answers at once while the
// definitions, the sections, the slot and the option are those that read was checked against.
inline CacheUtilCore::CacheSection* CacheManager::keptRow(std::string_view path, const Index& index,
                                                          E_FUNCTION_OPTION option, PathHint& hint) {
  const int slot = event_->currentRecord != 0 ? 1 : 0;
  if (heldRecordGone(option) || hint.row == nullptr || hint.store != store_ || hint.slot != slot ||
      index.size() != hint.depth || hint.epoch != CacheUtilCore::StructureCacheComponent::sectionEpoch() ||
      !defineCache_->holds(hint, path, option | FOPT_VALUE_DEF))
    return nullptr;
  store_->currentSlot = slot;
  return static_cast<CacheUtilCore::CacheSection*>(hint.row);
}

inline bool CacheManager::getKeptDouble(std::string_view path, const Index& index, double& result, bool& set,
                                        E_FUNCTION_OPTION option, PathHint& hint) {
  CacheUtilCore::CacheSection* row = keptRow(path, index, option, hint);
  if (row == nullptr || !cachekept::realKind(hint.def->type) || cachekept::converted(*unit_, hint.def)) return false;
  set = false;
  const unsigned place = index.empty() ? 0u : index[0];
  if (hint.doubles != nullptr)
    return static_cast<CacheUtilCore::CoreTemplateArraySection<double>*>(hint.doubles)->rowValue(place, result, set);
  CacheUtilCore::CoreCacheUnionType value;
  value.doubleValue = 0;
  if (!row->getRowElement(place, value, set)) return false;
  result = value.doubleValue;
  return true;
}
