// Typed reads, types and array sizes by definition path and index. A path unknown to the file's
// definitions is answered by the graph sheet's virtual definitions; reals are converted from the
// definition unit to the use unit.
#include <cstring>

#include "zel/define/define_cache.h"
#include "zel/define/virtual_cache.h"
#include "zel/manager/cache_data_object.h"
#include "zel/manager/cache_event_controller.h"
#include "zel/manager/cache_manager.h"
#include "zel/manager/cache_manager_kept.h"
#include "zel/section/array_sections.h"
#include "zel/section/cache_section.h"
#include "zel/structure/section_tool.h"
#include "zel/structure/structure_component.h"
#include "zel/structure/structure_operation.h"
#include "zel/util/name_path.h"

using CacheUtilCore::CoreCacheUnionType;
using CacheUtilCore::SectionPriorityType;
using cachekept::converted;
using cachekept::realKind;

namespace {

// This test and stringKind are the accept argument of typedGet. A kind neither they nor realKind
// lists is refused by the typed getters, so a new data type has to be added to one of them before
// a getter returns it.
bool integerKind(int kind) {
  return kind == E_TYPE_SHORT || kind == E_TYPE_INT || kind == E_TYPE_LONG || kind == E_TYPE_ID ||
         kind == E_TYPE_ID_REF || kind == E_TYPE_ARRAYSIZE;
}
bool stringKind(int kind) {
  return kind == E_TYPE_STRING || kind == E_TYPE_KEY || kind == E_TYPE_KEY_REF || kind == E_TYPE_SELECT;
}
// The 16-bit value of a short element, the 4-byte value of the other integer kinds.
int integerOf(int kind, const CoreCacheUnionType& value) {
  return kind == E_TYPE_SHORT ? value.shortValue : value.intValue;
}

}  // namespace

// Null stands for a null path as well as for a path get_def does not find, and most callers then
// turn to sheet_. The FOPT_VALUE_DEF bit added here is also added by keptRow when it asks holds
// about the hint, so the two must stay alike.
DefineTable* CacheManager::valueDef(const char* path, E_FUNCTION_OPTION option, PathHint* hint) {
  DefineTable* def = nullptr;
  if (path == nullptr || defineCache_->get_def(path, &def, option | FOPT_VALUE_DEF, hint) == 0) return nullptr;
  return def;
}

// Reads by definition id, so no path is looked up: the sheet is not asked, no kind is reported and
// a real stays in the unit it is stored in.
bool CacheManager::getDataIndexNoType(int id, const Index& index, CoreCacheUnionType& value, bool& set,
                                      E_FUNCTION_OPTION option) {
  return fcmgr_guarded("getDataIndexNoType", [&] { return readElement(id, index, value, set, option); });
}

bool CacheManager::readElement(int id, const Index& index, CoreCacheUnionType& value, bool& set,
                               E_FUNCTION_OPTION option) {
  setCurrentRecordOperation();
  // Zeroed before the first return, so a read refused for a gone record still leaves a zero value
  // and not leftover bytes.
  std::memset(&value, 0, sizeof value);
  if (heldRecordGone(option)) return false;
  return store_->getData(id, index, value, set, fcmgr_section_priority(option), nullptr);
}

// Does what readElement does and also leaves in hint the row it found, with all that keptRow later
// compares before using that row without a search.
bool CacheManager::readHinted(int id, const Index& index, CoreCacheUnionType& value, bool& set,
                              E_FUNCTION_OPTION option, PathHint& hint) {
  setCurrentRecordOperation();
  std::memset(&value, 0, sizeof value);
  if (heldRecordGone(option)) return false;
  const SectionPriorityType order = fcmgr_section_priority(option);
  // Taken before the store is read and saved in the hint afterwards. If the read itself moved the
  // epoch on, the saved one is already old and the next read searches again.
  const unsigned long long epoch = CacheUtilCore::StructureCacheComponent::sectionEpoch();
  // The row the last read found answers again while it is the same section in the same slot.
  if (hint.row != nullptr && hint.store == store_ && hint.slot == store_->currentSlot && hint.order == order &&
      hint.epoch == epoch && index.size() == hint.depth) {
    // A kept row answers by place alone. A definition without array levels has no subscript and
    // reads place 0.
    set = false;
    if (static_cast<CacheUtilCore::CacheSection*>(hint.row)->getRowElement(index.empty() ? 0u : index[0], value, set))
      return true;
    // The kept row may have written to value before it refused, so the full search starts from
    // zero again.
    std::memset(&value, 0, sizeof value);
  }
  // Starts as null, so a search that hands back no row also clears hint.row, and the next read
  // cannot use the earlier one. The hint is rewritten even when the read fails.
  CacheUtilCore::CacheSection* row = nullptr;
  const bool ok = store_->getData(id, index, value, set, order, row);
  hint.row = row;
  // Null unless the row is an array section of doubles; a null row gives null too. getKeptDouble
  // uses it to read the double directly and goes through the union otherwise.
  hint.doubles = dynamic_cast<CacheUtilCore::CoreTemplateArraySection<double>*>(row);
  hint.depth = static_cast<unsigned>(index.size());
  hint.store = store_;
  hint.slot = store_->currentSlot;
  hint.order = order;
  hint.epoch = epoch;
  return ok;
}

bool CacheManager::getDataIndexed(const char* path, const Index& index, CoreCacheUnionType& value, E_DATA_TYPE& kind,
                                  bool& set, E_FUNCTION_OPTION option, PathHint* hint) {
  return fcmgr_guarded("getDataIndexed", [&] { return readIndexed(path, index, value, kind, set, option, hint); });
}

// A real read in its definition's unit converted to the use unit. Most reals are read in the unit
// they are stored in: no conversion is asked for them.
void CacheManager::useUnit(DefineTable* def, bool set, CoreCacheUnionType& value) {
  // The checks run from cheap to dear: an unset value and a kind that is not real leave before the
  // unit service is asked. The value is changed in place, so calling this twice on one value would
  // convert it twice.
  if (!set || !realKind(def->type) || !converted(*unit_, def)) return;
  // Starts as the stored number, which therefore remains if the conversion writes nothing. From
  // here the name means this local and hides the cachekept function called above.
  double converted = value.doubleValue;
  unit_->convValueByUnit(def, value.doubleValue, converted, 0);
  value.doubleValue = converted;
}

// The short way of readIndexed. False means only that the kept row could not answer, not that the
// value is missing, so the caller goes on to the full lookup.
bool CacheManager::readKept(const char* path, const Index& index, CoreCacheUnionType& value, E_DATA_TYPE& kind,
                            bool& set, E_FUNCTION_OPTION option, PathHint& hint) {
  // keptRow takes a string_view, which must not be built from a null pointer, hence the test
  // first. Without a row, value, kind and set are left as they came.
  CacheUtilCore::CacheSection* row = path != nullptr ? keptRow(path, index, option, hint) : nullptr;
  if (row == nullptr) return false;
  std::memset(&value, 0, sizeof value);
  set = false;
  if (!row->getRowElement(index.empty() ? 0u : index[0], value, set)) return false;
  // Kind and unit come from the definition kept in the hint, so this way needs no get_def call. It
  // converts just as the full read does, and both give the same unit.
  DefineTable* def = hint.def;
  kind = def->type;
  useUnit(def, set, value);
  return true;
}

// Answers from the kept row or not at all: there is no fallback here, and on false the result is
// untouched. On true, set still has to be looked at, since an unset element also counts as
// answered.
bool CacheManager::getKeptInteger(const char* path, const Index& index, int& result, bool& set,
                                  E_FUNCTION_OPTION option, PathHint& hint) {
  CoreCacheUnionType value;
  E_DATA_TYPE kind = E_TYPE_NONE;
  if (!readKept(path, index, value, kind, set, option, hint) || !integerKind(kind)) return false;
  result = integerOf(kind, value);
  return true;
}

bool CacheManager::getKeptString(std::string_view path, const Index& index, std::string& result, bool& set,
                                 E_FUNCTION_OPTION option, PathHint& hint) {
  CacheUtilCore::CacheSection* row = keptRow(path, index, option, hint);
  // The kind is checked before the read, because the union member used below is valid only for
  // these kinds.
  if (row == nullptr || !stringKind(hint.def->type)) return false;
  CoreCacheUnionType value;
  value.stringValue = nullptr;
  set = false;
  if (!row->getRowElement(index.empty() ? 0u : index[0], value, set)) return false;
  // An unset element returns true and leaves result as the caller had it, whereas getString
  // empties it. A set element with a null pointer gives an empty string.
  if (set) result.assign(value.stringValue != nullptr ? value.stringValue : "");
  return true;
}

// Tries three sources in turn: the row kept in the hint, the sheet for a path without a
// definition, then the store by definition id. A value from the sheet is returned as the sheet
// gives it, without useUnit.
bool CacheManager::readIndexed(const char* path, const Index& index, CoreCacheUnionType& value, E_DATA_TYPE& kind,
                               bool& set, E_FUNCTION_OPTION option, PathHint* hint) {
  if (hint != nullptr && readKept(path, index, value, kind, set, option, *hint)) return true;
  DefineTable* def = valueDef(path, option, hint);
  if (def == nullptr) {
    std::memset(&value, 0, sizeof value);
    return sheet_->getDataIndexed(path, index, &value, kind, set, option) != 0;
  }
  kind = def->type;
  // One subscript per array level: more name no element, as a path with more brackets does not.
  if (index.size() != def->arrayDepth) return false;
  // A global definition is read with both sections whatever the caller asked for. The change comes
  // after valueDef, so the lookup ran with the caller's own option, the one keptRow passes to
  // holds on the next read.
  if (isGlobalDef(def)) option = FOPT_SECTION_BOTH;
  const bool ok = hint != nullptr ? readHinted(def->id, index, value, set, option, *hint)
                                  : readElement(def->id, index, value, set, option);
  if (ok) useUnit(def, set, value);
  return ok;
}

namespace {

// One getter: reads the element, refuses kinds outside accept, and hands the value to store.
template <class Accept, class Store>
bool typedGet(CacheManager& m, const char* path, const std::vector<unsigned int>& index, bool& set,
              E_FUNCTION_OPTION option, PathHint* hint, Accept accept, Store store) {
  CoreCacheUnionType value;
  E_DATA_TYPE kind = E_TYPE_NONE;
  // The kind is known only after the read, so set may have changed although the getter returns
  // false. The result itself is written by store alone, and so keeps its old content on each
  // failure.
  if (!m.readIndexed(path, index, value, kind, set, option, hint) || !accept(kind)) return false;
  store(kind, value);
  return true;
}

}  // namespace

// An integer outside the range of short is cut to its low bits: with a 16-bit short, 70000 comes
// out as 4464. getInteger returns it whole.
bool CacheManager::getShort(const char* path, const Index& index, short& result, bool& set,
                            E_FUNCTION_OPTION option, PathHint* hint) {
  return fcmgr_guarded("getShort", [&] {
    return typedGet(*this, path, index, set, option, hint, integerKind, [&](int kind, const CoreCacheUnionType& v) {
      result = static_cast<short>(integerOf(kind, v));
    });
  });
}

bool CacheManager::getInteger(const char* path, const Index& index, int& result, bool& set,
                              E_FUNCTION_OPTION option, PathHint* hint) {
  return fcmgr_guarded("getInteger", [&] {
    return typedGet(*this, path, index, set, option, hint, integerKind,
                    [&](int kind, const CoreCacheUnionType& v) { result = integerOf(kind, v); });
  });
}

// The element passes through integerOf as an int and is then widened, so the wider result type
// adds no range.
bool CacheManager::getLong(const char* path, const Index& index, long& result, bool& set, E_FUNCTION_OPTION option,
                           PathHint* hint) {
  return fcmgr_guarded("getLong", [&] {
    return typedGet(*this, path, index, set, option, hint, integerKind,
                    [&](int kind, const CoreCacheUnionType& v) { result = integerOf(kind, v); });
  });
}

// Any unit conversion has been done in double by now; rounding to float is the last step. Integer
// kinds are refused, not converted.
bool CacheManager::getFloat(const char* path, const Index& index, float& result, bool& set,
                            E_FUNCTION_OPTION option, PathHint* hint) {
  return fcmgr_guarded("getFloat", [&] {
    return typedGet(*this, path, index, set, option, hint, realKind,
                    [&](int, const CoreCacheUnionType& v) { result = static_cast<float>(v.doubleValue); });
  });
}

bool CacheManager::getDouble(const char* path, const Index& index, double& result, bool& set,
                             E_FUNCTION_OPTION option, PathHint* hint) {
  return fcmgr_guarded("getDouble", [&] {
    return typedGet(*this, path, index, set, option, hint, realKind,
                    [&](int, const CoreCacheUnionType& v) { result = v.doubleValue; });
  });
}

// There is no success flag: an empty vector stands for an unknown path, a kind that is not real,
// too few subscripts, a gone record or an exception. Paths known only to the sheet give an empty
// row too.
void CacheManager::getDoubleRow(const char* path, const Index& index, std::vector<double>& values,
                                E_FUNCTION_OPTION option) {
  values.clear();
  try {
    DefineTable* def = valueDef(path, option);
    // Extra subscripts are let through here, while readIndexed demands the exact number. The
    // gone-record test uses the caller's option, before a global definition replaces it.
    if (def == nullptr || !realKind(def->type) || index.size() < def->arrayDepth || heldRecordGone(option)) return;
    if (isGlobalDef(def)) option = FOPT_SECTION_BOTH;
    setCurrentRecordOperation();
    store_->readRow(def->id, index, fcmgr_section_priority(option), values);
    // Asked once for the whole row, since all its values share one definition.
    if (!unit_->convertsValues(def)) return;
    for (double& value : values) {
      double converted = value;
      unit_->convValueByUnit(def, value, converted, 0);
      value = converted;
    }
  } catch (...) {
    // An exception halfway through the loop would leave some values converted and others not, so
    // the whole row is dropped.
    values.clear();
  }
}

bool CacheManager::getString(const char* path, const Index& index, std::string& result, bool& set,
                             E_FUNCTION_OPTION option, PathHint* hint) {
  return fcmgr_guarded("getString", [&] {
    return typedGet(*this, path, index, set, option, hint, stringKind, [&](int, const CoreCacheUnionType& v) {
      result = set && v.stringValue != nullptr ? v.stringValue : "";
    });
  });
}

bool CacheManager::getType(const char* path, E_DATA_TYPE& kind, const char** typeName, int* depth,
                           E_FUNCTION_OPTION option) {
  return fcmgr_guarded("getType", [&] {
    std::vector<const char*> units;
    std::vector<const char*> help;
    return getType(path, kind, typeName, depth, nullptr, units, help, option);
  });
}

bool CacheManager::getType(const char* path, E_DATA_TYPE& kind, const char** typeName, int* depth, int* lastBrackets,
                           std::vector<const char*>& units, std::vector<const char*>& help,
                           E_FUNCTION_OPTION option) {
  return fcmgr_guarded("getType", [&] {
    DefineTable* def = nullptr;
    if (path == nullptr) return false;
    // Looked up with the caller's option as it is, without the FOPT_VALUE_DEF that valueDef adds.
    // Only when the definitions fail is the sheet asked.
    if (defineCache_->get_def(path, &def, option) == 0 && sheet_->get_def(path, &def, FOPT_ANY_DEF) == 0) return false;
    if (def == nullptr) return false;
    kind = def->type;
    // The name, like the units and help texts below, is handed out as a pointer and not copied, so
    // it is good only as long as the text behind it.
    if (typeName != nullptr) *typeName = def->typeName;
    if (depth != nullptr) *depth = def->arrayDepth;
    if (lastBrackets != nullptr) *lastBrackets = def->parts != nullptr ? def->parts[def->structLevel].levelCount : 0;
    units.assign(def->useUnits.begin(), def->useUnits.end());
    help.assign(def->help.begin(), def->help.end());
    return true;
  });
}

// --- Sizes --------------------------------------------------------------------------------------

bool CacheManager::sizeSlot(DefineTable* def, const Index* index, bool check, SectionPriorityType priority,
                            unsigned int& slot, bool& found) {
  // The return value and found say different things. False means the check was made and the data
  // does not exist; true with found false means no check was made, and the caller picks the
  // section by priority; true with found true means slot names the section to use.
  found = false;
  slot = currentSlot();
  if (!check || def->topId == 0) return true;
  if (!store_->existData(def->topId, index, priority, &slot)) return false;
  found = true;
  return true;
}

namespace {

SectionPriorityType sizePriority(DefineTable* def, E_FUNCTION_OPTION option) {
  return function_inCacheManager_isGlobalDef(def) ? CacheUtilCore::PriorityCommon : fcmgr_section_priority(option);
}

}  // namespace

bool CacheManager::getMasterSize(const char* path, const Index& index, unsigned int& size, E_FUNCTION_OPTION option,
                                 bool check, bool flag, unsigned short a, unsigned short b) {
  return fcmgr_guarded("Exception:getMasterSize", [&] {
    setCurrentRecordOperation();
    size = 0;
    // The option plays no part in this lookup; it serves the section priority below and the sheet.
    DefineTable* def = valueDef(path, 0);
    if (def == nullptr) return sheet_->getSize(path, index, size, option) != 0;
    const SectionPriorityType priority = sizePriority(def, option);
    unsigned int slot = 0;
    bool found = false;
    // Missing data is a successful answer of size 0, set above, not a failure.
    if (!sizeSlot(def, &index, check, priority, slot, found)) return true;
    if (found) return store_->getSize(def->id, index, size, static_cast<int>(slot), a, b, flag);
    return store_->getSize(def->id, index, size, priority, &slot, a, b, flag);
  });
}

// With check false sizeSlot never sets found, so the size is taken by priority.
bool CacheManager::getSize(const char* path, const Index& index, unsigned int& size, E_FUNCTION_OPTION option) {
  return fcmgr_guarded("getSize", [&] { return getMasterSize(path, index, size, option, false, true, 0, 0); });
}

bool CacheManager::getMasterSizeUindex(const char* path, const Index& index, unsigned int& size,
                                       E_FUNCTION_OPTION option, bool check, bool flag, unsigned short a,
                                       unsigned short b) {
  Index cut;
  futl_normalize_uint_vector(index, cut, true);
  return getMasterSize(path, cut, size, option, check, flag, a, b);
}

bool CacheManager::getPartialArraySize(const char* path, const Index& index, unsigned int& size,
                                       E_FUNCTION_OPTION option, bool check, bool whole) {
  return fcmgr_guarded("getPartialArraySize", [&] {
    setCurrentRecordOperation();
    size = 0;
    DefineTable* def = valueDef(path, FOPT_MATCH_TRAILING);
    if (def == nullptr) return sheet_->getSize(path, index, size, option) != 0;
    // The value for whole, where the brackets of the path are not counted. It goes to the store in
    // the position where getMasterSize passes b.
    unsigned short levels = 1;
    if (!whole) {
      const DefinePart& last = def->parts[def->structLevel];
      const int n = last.levelCount;
      const int d = futl_count_all_array_bracket(path);
      const int e = static_cast<int>(index.size());
      // An array in the last part needs at least one bracket of its own. With firstLevel 1, a path
      // with one bracket is refused and one with two goes on.
      if (n != 0 && d <= static_cast<int>(last.firstLevel)) return false;
      levels = 0;
      // Example with firstLevel 1 and levelCount 2: three brackets and one subscript give 3 - 1 =
      // 2 levels, three brackets and three subscripts give 0xFFFF. With levelCount 1, equal counts
      // leave 0, as does an index longer than the brackets.
      if (n > 1 && e == d)
        levels = 0xFFFF;
      else if (e < d)
        levels = static_cast<unsigned short>(d - e);
    }
    const SectionPriorityType priority = sizePriority(def, option);
    unsigned int slot = 0;
    bool found = false;
    if (!sizeSlot(def, &index, check, priority, slot, found)) return true;
    if (found) return store_->getSize(def->id, index, size, static_cast<int>(slot), 0, levels, true);
    return store_->getSize(def->id, index, size, priority, &slot, 0, levels, true);
  });
}

bool CacheManager::getPartialArraySizeUindex(const char* path, const Index& index, unsigned int& size,
                                             E_FUNCTION_OPTION option, bool check, bool whole) {
  Index cut;
  futl_normalize_uint_vector(index, cut, true);
  return getPartialArraySize(path, cut, size, option, check, whole);
}

bool CacheManager::getUniversalSize(const char* path, const Index& index, Index& sizes, E_FUNCTION_OPTION option,
                                    bool check) {
  return fcmgr_guarded("getUniversalSize", [&] {
    setCurrentRecordOperation();
    DefineTable* def = valueDef(path, FOPT_MATCH_TRAILING);
    if (def == nullptr) {
      unsigned int size = 0;
      if (sheet_->getSize(path, index, size, option) == 0) return false;
      sizes.assign(1, size);
      return true;
    }
    const DefinePart& last = def->parts[def->structLevel];
    sizes.resize(std::max<std::size_t>(last.levelCount, 1), 0);
    if (index.size() < last.firstLevel) return false;
    // Only the subscripts of the outer levels are used; any the caller gives for the last part are
    // dropped, as the loop supplies its own.
    Index work(index.begin(), index.begin() + last.firstLevel);
    const SectionPriorityType priority = sizePriority(def, option);
    unsigned int slot = 0;
    bool found = false;
    if (!sizeSlot(def, &work, check, priority, slot, found)) {
      std::fill(sizes.begin(), sizes.end(), 0u);
      return true;
    }
    bool ok = false;
    // A definition without array levels counts as one level, so the loop asks the store once for
    // it.
    const unsigned int depth = std::max<unsigned int>(def->arrayDepth, 1);
    for (unsigned int level = last.firstLevel; level < depth; ++level) {
      unsigned int size = 0;
      ok = found ? store_->getSize(def->id, work, size, static_cast<int>(slot), 0, 1, true)
                 : store_->getSize(def->id, work, size, priority, &slot, 0, 1, true);
      if (!ok) break;
      const std::size_t at = level - last.firstLevel;
      if (at < sizes.size()) sizes[at] = size;
      // The next level is measured inside element 0 of this one. For a 3 by 4 array under outer
      // subscript 2, work {2} gives 3 and {2, 0} gives 4, so where rows differ in length the first
      // one decides.
      work.push_back(0);
    }
    return ok;
  });
}

bool CacheManager::getSizeList(const char* path, Index& sizes, E_FUNCTION_OPTION option, bool check, bool flag) {
  return fcmgr_guarded("getSizeList", [&] {
    setCurrentRecordOperation();
    DefineTable* def = valueDef(path, 0);
    if (def == nullptr) return sheet_->getSizeList(path, sizes, option) != 0;
    const SectionPriorityType priority = sizePriority(def, option);
    unsigned int slot = 0;
    bool found = false;
    // There is no index to test, so existence is asked with a null one.
    if (!sizeSlot(def, nullptr, check, priority, slot, found)) return true;
    if (found) return store_->getSizeList(def->id, sizes, static_cast<int>(slot), flag);
    return store_->getSizeList(def->id, sizes, priority, flag);
  });
}

bool CacheManager::normalizeMatrix(const char* path, const Index* index) {
  return fcmgr_guarded("normalizeMatrix", [&] {
    setCurrentRecordOperation();
    DefineTable* def = valueDef(path, 0);
    if (def == nullptr) return false;
    // A negative answer from the store is the failure; zero counts as success. A path without a
    // definition was refused above, with no turn to the sheet.
    return store_->equilibrateMatrix(def->id, isGlobalDef(def) ? 0 : -1, index) >= 0;
  });
}

bool CacheManager::getRow(const char* path, const Index& index, unsigned int* rows, E_FUNCTION_OPTION option) {
  return fcmgr_guarded("Exception:getRow", [&] {
    setCurrentRecordOperation();
    // Takes the count when the caller passes null for rows, so the code below can write to out in
    // either case.
    unsigned int dummy = 0;
    unsigned int& out = rows != nullptr ? *rows : dummy;
    out = 0;
    DefineTable* def = valueDef(path, 0);
    // getMasterSize repeats the lookup, fails in the same way and so ends at the sheet.
    if (def == nullptr) return getMasterSize(path, index, out, option, true, true, 0, 0);
    unsigned int slot = currentSlot();
    // The answer is not needed: the call is made for slot, which starts as the current one and may
    // be redirected to where the data is.
    if (def->topId != 0) store_->existData(def->topId, nullptr, sizePriority(def, option), &slot);
    return store_->getTableSize(def->id, static_cast<int>(slot), index, out);
  });
}

bool CacheManager::getIndexFromRow(const char* path, const Index& index, unsigned int row, std::vector<int>& result,
                                   E_FUNCTION_OPTION option) {
  return fcmgr_guarded("getIndexFromRow", [&] {
    setCurrentRecordOperation();
    DefineTable* def = valueDef(path, 0);
    if (def == nullptr) return sheet_->getIndexFromRow(path, index, row, result) != 0;
    // With an empty result coming in, levels the store gives no subscript for stay at -1: depth 3
    // and a list of {4, 2} give {4, 2, -1}. resize fills only the entries it adds.
    result.resize(def->arrayDepth, -1);
    unsigned int slot = currentSlot();
    // A definition without a top is looked for by its own id, where getRow then keeps the current
    // slot.
    store_->existData(def->topId != 0 ? def->topId : def->id, nullptr, sizePriority(def, option), &slot);
    Index list;
    if (!store_->getTableIndex(def->id, static_cast<int>(slot), index, row, list)) return false;
    for (std::size_t i = 0; i < list.size() && i < result.size(); ++i) result[i] = static_cast<int>(list[i]);
    return true;
  });
}

bool CacheManager::getObject(const char* path, CacheDataObject& object, E_FUNCTION_OPTION option,
                             unsigned int* slot) {
  return fcmgr_guarded("getObject", [&] {
    setCurrentRecordOperation();
    // Emptied before the build, so nothing from an earlier use of the object mixes with the new
    // content.
    object.clear();
    return object.createObject(path, event_->currentRecord, defineCache_, store_, option, slot);
  });
}
