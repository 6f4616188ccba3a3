// Typed, text and null puts, and the insertion and erasure of array elements. A change that the
// value store accepts is announced to the event controller, which marks the common part or the
// current record modified for the next save or record change.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "zel/binary/binary_info.h"
#include "zel/binary/binary_manager.h"
#include "zel/binary/binary_write.h"
#include "zel/define/define_cache.h"
#include "zel/define/virtual_cache.h"
#include "zel/manager/cache_event_controller.h"
#include "zel/manager/cache_manager.h"
#include "zel/manager/manager_options.h"
#include "zel/section/cache_section.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/structure/structure_component.h"
#include "zel/structure/structure_operation.h"
#include "zel/util/number_convert.h"

unsigned int CacheManager::targetRecord(DefineTable* def) const {
  return isGlobalDef(def) ? 0u : event_->currentRecord;
}

void CacheManager::adoptCommon(DefineTable* def, unsigned int record) {
  if (def == nullptr || record == 0 || adoptPaused_ || !store_->adoptArray(def->id, 0, 1)) return;
  // The structures the common part gave emptied within the array's elements are the record's now.
  const std::string path = def->path != nullptr ? def->path : "";
  const std::size_t open = path.find("[]");
  if (fileStream_ == nullptr || open == std::string::npos) return;
  const std::string array = path.substr(0, open + 1);  // "sb[" of "sb[].n.p": the outermost array
  for (const std::string& entry : fileStream_->emptiedEntries) {
    if (entry.compare(0, array.size(), array) == 0) store_->recordEmptiedEntries.push_back(entry);
  }
}

bool CacheManager::adoptCommonArray(const char* path, E_FUNCTION_OPTION option) {
  return fcmgr_guarded("putData", [&] {
    // An entry of the sheet has no common part.
    DefineTable* def = valueDef(path, option);
    if (def == nullptr) return true;
    adoptCommon(def, (option & FOPT_SECTION_MASK) == FOPT_SECTION_COMMON ? 0u : targetRecord(def));
    return true;
  });
}

bool CacheManager::holdArray(const char* path, E_FUNCTION_OPTION option, const Index& row) {
  return fcmgr_guarded("putData", [&] {
    DefineTable* def = valueDef(path, option);
    if (def == nullptr || def->arrayDepth == 0) return true;
    const unsigned int record = (option & FOPT_SECTION_MASK) == FOPT_SECTION_COMMON ? 0u : targetRecord(def);
    store_->holdArray(def->id, record != 0 ? 1 : 0);
    // A row of the item's own levels given empty exists, as one read "[]" does (m[2][] of m[][]);
    // an element of an array of structures is held by its members.
    const std::size_t outer = def->arrayDepth - std::min(def->arrayDepth, def->ownLevelCount());
    const bool own = row.size() > outer && row.size() < def->arrayDepth;
    const bool reached = !own || store_->reachElement(def->id, row, record != 0 ? 1 : 0);
    return storeChanged(reached, record, def);
  });
}

bool CacheManager::leavesGap(const char* path, const Index& index, E_FUNCTION_OPTION option, unsigned int count) {
  return fcmgr_guarded("putData", [&] {
    DefineTable* def = valueDef(path, option);
    if (def == nullptr || index.size() != def->arrayDepth) return false;
    return leavesGapAt(def, index, option, count);
  });
}

bool CacheManager::leavesGapAt(DefineTable* def, const Index& index, E_FUNCTION_OPTION option, unsigned int count) {
  const unsigned int record = (option & FOPT_SECTION_MASK) == FOPT_SECTION_COMMON ? 0u : targetRecord(def);
  // A record that holds nothing of the array would take the common part's as its copy.
  int slot = record != 0 ? 1 : 0;
  CacheUtilCore::StructureCacheComponent* item = StructureCacheOperation::arrayItem(
      store_->getCacheData() != nullptr ? store_->getCacheData()->getComponent(def->id) : nullptr);
  if (slot == 1 && item != nullptr && !StructureCacheOperation::storesAny(item, 1)) slot = 0;
  if (leavesGap(def, index, slot)) return true;
  // A scalar takes one value.
  return leavesUnsetMember(def, index, record, index.empty() ? 1u : count);
}

namespace {

using CacheUtilCore::StructureCacheComponent;

// The plain value members of the elements of an array of structures, through the plain structures
// among its members: one value each per element, at the element's position.
void plainMembers(StructureCacheComponent* node, std::vector<StructureCacheComponent*>& out) {
  for (int i = 0; i < node->sizeChildren(); ++i) {
    StructureCacheComponent* c = node->getChild(i);
    if (c->attribute() == nullptr || c->attribute()->ownArrayDimension != 0) continue;
    if (c->isComposite()) {
      plainMembers(c, out);
    } else {
      out.push_back(c);
    }
  }
}

// The value members of the elements of an array of structures that plainMembers leaves out: the
// arrays among its members, and every value below them, through its plain structures.
void arrayMembers(StructureCacheComponent* node, std::vector<StructureCacheComponent*>& out, bool all) {
  for (int i = 0; i < node->sizeChildren(); ++i) {
    StructureCacheComponent* c = node->getChild(i);
    if (c->attribute() == nullptr) continue;
    const bool array = all || c->attribute()->ownArrayDimension != 0;
    if (c->isComposite()) {
      arrayMembers(c, out, array);
    } else if (array) {
      out.push_back(c);
    }
  }
}

// The name of the component with each "[]" given its subscript from index.
std::string subscripted(const char* name, const std::vector<unsigned int>& index) {
  std::string out;
  std::size_t k = 0;
  for (const char* p = name; p != nullptr && *p != '\0'; ++p) {
    if (p[0] == '[' && p[1] == ']' && k < index.size()) {
      out += '[';
      out += std::to_string(index[k++]);
      out += ']';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// The first plain member that holds no value in an element of the array of structures node where
// an array member holds one: the text form writes the element whole, the plain member as a default.
// whole tells that the plain members hold every element they reach set.
std::string unsetBesideArray(StructureCacheComponent* node, unsigned slot,
                             const std::vector<StructureCacheComponent*>& members, bool whole) {
  if (members.empty()) return "";
  std::vector<StructureCacheComponent*> arrays;
  arrayMembers(node, arrays, false);
  const unsigned depth = node->attribute()->fullArrayDimension;
  const unsigned elements = members.front()->sequenceSize(slot);
  std::vector<unsigned int> index;
  std::vector<unsigned int> element;
  std::vector<StructureCacheComponent*> required;
  for (StructureCacheComponent* a : arrays) {
    const unsigned size = a->sequenceSize(slot);
    if (size == 0) continue;
    // In one level the elements come in order: plain members set throughout and an array that
    // ends within their elements leave nothing to ask.
    if (whole && depth == 1 && a->sequenceToIndex(slot, size - 1, index) && !index.empty() && index[0] < elements)
      continue;
    // The plain values of the structures around the array up to the element; a plain structure
    // beside it that holds nothing is written "{}", and one partly set is found above.
    required.clear();
    for (StructureCacheComponent* s = a->getParent(); s != nullptr; s = s->getParent()) {
      if (s == node || s->attribute() == nullptr || s->attribute()->ownArrayDimension == 0) {
        for (int i = 0; i < s->sizeChildren(); ++i) {
          StructureCacheComponent* c = s->getChild(i);
          if (!c->isComposite() && c->attribute() != nullptr && c->attribute()->ownArrayDimension == 0)
            required.push_back(c);
        }
      }
      if (s == node) break;
    }
    if (required.empty()) continue;
    element.clear();
    for (unsigned seq = 0; seq < size; ++seq) {
      CacheUtilCore::CoreCacheDataInfo info{};
      if (!a->getData(slot, seq, info) || !info.set || !a->sequenceToIndex(slot, seq, index)) continue;
      if (index.size() < depth) continue;
      index.resize(depth);
      if (index == element) continue;
      element = index;
      for (StructureCacheComponent* m : required) {
        if (!m->getData(slot, element, info) || !info.set) return subscripted(m->getName(-1), element);
      }
    }
  }
  return "";
}

// Whether a plain structure around member, below the element node, holds no plain value at the
// element's position seq: it is written "{}", which keeps its members unset.
bool inUnsetStructure(StructureCacheComponent* member, StructureCacheComponent* node, unsigned slot, unsigned seq) {
  std::vector<StructureCacheComponent*> inner;
  for (StructureCacheComponent* s = member->getParent(); s != nullptr && s != node; s = s->getParent()) {
    inner.clear();
    plainMembers(s, inner);
    const bool unset = std::none_of(inner.begin(), inner.end(), [&](StructureCacheComponent* m) {
      CacheUtilCore::CoreCacheDataInfo info{};
      return m->getData(slot, seq, info) && info.set;
    });
    if (unset) return true;
  }
  return false;
}

// The first unset member of a partly set element of an array of structures below node in slot.
std::string partlySet(StructureCacheComponent* node, unsigned slot) {
  for (int i = 0; i < node->sizeChildren(); ++i) {
    StructureCacheComponent* c = node->getChild(i);
    if (!c->isComposite()) continue;
    if (c->attribute() != nullptr && c->attribute()->ownArrayDimension != 0) {
      std::vector<StructureCacheComponent*> members;
      plainMembers(c, members);
      unsigned elements = 0;
      for (StructureCacheComponent* m : members) elements = std::max(elements, m->sequenceSize(slot));
      // Members that hold every element set leave none partly set.
      const bool whole = std::all_of(members.begin(), members.end(), [&](StructureCacheComponent* m) {
        CacheUtilCore::CacheSection* values = m->section(slot);
        return values != nullptr && values->allSet(0, elements);
      });
      if (whole) elements = 0;
      for (unsigned seq = 0; members.size() > 1 && seq < elements; ++seq) {
        StructureCacheComponent* unset = nullptr;
        StructureCacheComponent* set = nullptr;
        for (StructureCacheComponent* m : members) {
          CacheUtilCore::CoreCacheDataInfo info{};
          StructureCacheComponent*& found = m->getData(slot, seq, info) && info.set ? set : unset;
          if (found == nullptr) found = m;
        }
        if (set == nullptr || unset == nullptr) continue;
        // A member of a plain structure that holds nothing there is written so.
        unset = nullptr;
        for (StructureCacheComponent* m : members) {
          CacheUtilCore::CoreCacheDataInfo info{};
          if ((!m->getData(slot, seq, info) || !info.set) && !inUnsetStructure(m, c, slot, seq)) {
            unset = m;
            break;
          }
        }
        if (unset == nullptr) continue;
        // The element's subscripts, from a member that holds its value there.
        std::vector<unsigned int> index;
        if (!set->sequenceToIndex(slot, seq, index)) index.clear();
        return subscripted(unset->getName(-1), index);
      }
      const std::string found = unsetBesideArray(c, slot, members, whole);
      if (!found.empty()) return found;
    }
    const std::string found = partlySet(c, slot);
    if (!found.empty()) return found;
  }
  return "";
}

// The first place a binary block of slot without present marks would write as a value while it
// holds none, with the subscripts of its place.
std::string unsetArrayPlace(StructureCacheComponent* root, unsigned slot) {
  unsigned seq = 0;
  StructureCacheComponent* item = binaryio::BinaryDataWrite::firstUnsetPlace(root, slot, seq);
  return item != nullptr ? fcmgr_subscripted_place(item, slot, seq) : "";
}

}  // namespace

std::string fcmgr_subscripted_place(StructureCacheComponent* item, unsigned slot, unsigned seq) {
  std::vector<unsigned int> index;
  if (!item->sequenceToIndex(slot, seq, index)) index.clear();
  return subscripted(item->getName(-1), index);
}

std::string CacheManager::firstInModified(bool record, bool common,
                                          std::string (*search)(StructureCacheComponent*, unsigned)) {
  CacheUtilCore::StructureCacheData* data = store_ != nullptr ? store_->getCacheData() : nullptr;
  StructureCacheComponent* root = data != nullptr ? data->getComponent(0) : nullptr;
  if (root == nullptr) return "";
  std::string found;
  if (record && event_->currentRecord != 0 && event_->recordModified != 0) found = search(root, 1);
  if (found.empty() && common && event_->commonModified != 0) found = search(root, 0);
  return found;
}

std::string CacheManager::partlySetElement(bool record, bool common) {
  return firstInModified(record, common, partlySet);
}

std::string CacheManager::unsetBinaryPlace() {
  // Only records go to binary blocks: the common part of a save stays text.
  if (fileStream_ == nullptr || !fileStream_->isBinaryRecord(event_->currentRecord)) return "";
  binaryio::BinaryDataManager* binary = store_ != nullptr ? store_->getBinaryDataManager() : nullptr;
  // A file written with present marks keeps an unset place as such.
  if (binary != nullptr && binary->info() != nullptr && binary->info()->nullMarker != 0) return "";
  return firstInModified(true, false, unsetArrayPlace);
}

bool CacheManager::leavesUnsetMember(DefineTable* def, const Index& index, unsigned int record, unsigned int count) {
  // An element of an array of structures is written member by member in their order, and "{}" is
  // the only element with unset members that reads back so: a value put after an unset scalar
  // member of its element (or of a structure member around it) would be saved as a default.
  const E_FUNCTION_OPTION read = record != 0 ? FOPT_SECTION_BOTH : FOPT_SECTION_COMMON;
  Index at;
  for (DefineTable* member = def; member->parent != nullptr; member = member->parent) {
    DefineTable* parent = member->parent;
    if (parent->type != E_TYPE_STRUCT || parent->arrayDepth == 0) break;
    for (DefineTable* sibling : parent->children) {
      if (sibling == member) break;
      if (!sibling->leaf() || sibling->ownLevelCount() != 0 || sibling->arrayDepth > index.size()) continue;
      // A sibling subscripted by the row's last subscript is asked at each of the count places; one
      // subscripted by fewer is the same value for the whole row, asked once.
      const bool along = sibling->arrayDepth == index.size() && !index.empty();
      at.assign(index.begin(), index.begin() + sibling->arrayDepth);
      // A row the sibling holds set throughout is told at once; otherwise each place is asked.
      if (along && count > 1 && store_->rowSetAlong(sibling->id, at, count, fcmgr_section_priority(read))) continue;
      for (unsigned int n = 0; n < (along ? count : 1u); ++n) {
        CacheUtilCore::CoreCacheUnionType value;
        bool set = false;
        if (!store_->getData(sibling->id, at, value, set, fcmgr_section_priority(read), nullptr) || !set) return true;
        if (along) ++at.back();
      }
    }
    if (parent->ownLevelCount() != 0) break;
  }
  return false;
}

bool CacheManager::leavesGap(DefineTable* def, const Index& index, int slot) {
  // Only a row of values: an element of an array of structures may hold no member yet. A put at a
  // row's first place leaves nothing before it.
  if (index.empty() || index.back() == 0 || def->ownLevelCount() == 0) return false;
  const Index row(index.begin(), index.end() - 1);
  // A row of a declared size counts the places it holds: the others up to that size are unset.
  const bool declared = def->typeSpecAsize(def->ownLevelCount() - 1u) != 0;
  unsigned int size = 0;
  if (!store_->getSize(def->id, row, size, slot, 0, 0, !declared)) size = 0;
  if (index.back() > size) return true;
  // Such a row is made with every place of its size, unset until given a value: the place before
  // the put must hold one, as no form of the file keeps an unset place before a set one.
  if (!declared || index.back() == 0) return false;
  Index before(index);
  --before.back();
  CacheUtilCore::CoreCacheUnionType value;
  bool set = false;
  const E_FUNCTION_OPTION part = slot != 0 ? FOPT_SECTION_RECORD : FOPT_SECTION_COMMON;
  return !store_->getData(def->id, before, value, set, fcmgr_section_priority(part), nullptr) || !set;
}

bool CacheManager::storeChanged(bool ok, unsigned int record, const DefineTable* def) {
  // A store that failed may have changed part of the item: it is saved as put all the same.
  if (record == 0 && fileStream_ != nullptr && def != nullptr) fileStream_->noteCommonPut(def->path);
  if (ok) event_->editData(CACHE_EVENT_DONE, static_cast<int>(record));
  return ok;
}

bool CacheManager::takesValue(DefineTable* def, const TDEF_DATAINFO_TYPE& value, bool convert, double& stored) {
  stored = value.value.dval;
  if (def == nullptr) {
    // An entry of the sheet holds the value as text: a real printed as a float would be an
    // infinity or 0 beyond a float's range.
    if (fcmgr_integer_datatype(value.type) || value.type == E_TYPE_DOUBLE) return true;
    return (value.type == E_TYPE_SINGLE || value.type == E_TYPE_FLOAT) &&
           UtilNumberConvert::RealItemHolds(value.type, stored);
  }
  // A value the item can not hold (a short beyond 16 bits, a fraction or a non-finite real for an
  // integer item, a finite real that a float item would hold as an infinity or 0) is refused.
  if (fcmgr_integer_datatype(value.type)) return UtilNumberConvert::IntegerItemHolds(def->type, value.value.ival);
  if (!fcmgr_real_datatype(value.type)) return false;
  if (convert) unit_->convValueByUnit(def, value.value.dval, stored, 1);
  return UtilNumberConvert::IntegerItemHoldsReal(def->type, stored) && UtilNumberConvert::RealItemHolds(def->type, stored);
}

bool CacheManager::takesText(DefineTable* def, const char* text, double& real) {
  if (def == nullptr || !(fcmgr_integer_datatype(def->type) || fcmgr_real_datatype(def->type))) return true;
  // A number item takes a text that is one whole number it holds.
  bool isInteger = false;
  long long integer = 0;
  if (!UtilNumberConvert::ReadWholeNumber(text, isInteger, integer, real)) return false;
  // An integer that an integer item holds is exact as a double, and one it does not hold is
  // refused as a double too.
  if (isInteger) real = static_cast<double>(integer);
  if (!UtilNumberConvert::IntegerItemHoldsReal(def->type, real) || !UtilNumberConvert::RealItemHolds(def->type, real))
    return false;
  // A fraction a double rounds to a whole number is no whole number either.
  return isInteger || !UtilNumberConvert::IsIntegerItem(def->type) || UtilNumberConvert::TextIsWhole(text);
}

bool CacheManager::putData(const char* path, const Index& index, const TDEF_DATAINFO_TYPE& value,
                           E_FUNCTION_OPTION option, bool convert) {
  return fcmgr_guarded("putData", [&] {
    DefineTable* def = valueDef(path, option);
    double stored = 0.0;
    if (!takesValue(def, value, convert, stored)) return false;
    if (def == nullptr) {
      // Virtual definitions hold their values as text.
      char text[32];
      if (fcmgr_integer_datatype(value.type))
        fcmgr_itostr_print(text, static_cast<long>(value.value.ival));
      else if (value.type == E_TYPE_DOUBLE)
        fcmgr_dtostr_print(text, value.value.dval);
      else
        fcmgr_ftostr_print(text, static_cast<float>(value.value.dval));
      return sheet_->putData(path, index, text, FOPT_MATCH_DEFAULT) != 0;
    }
    if (index.size() != def->arrayDepth) return false;
    const unsigned int record = (option & FOPT_SECTION_MASK) == FOPT_SECTION_COMMON ? 0u : targetRecord(def);
    const int slot = record != 0 ? 1 : 0;
    adoptCommon(def, record);
    const bool ok = fcmgr_integer_datatype(value.type) ? store_->setData(slot, def->id, index, value.value.ival, true)
                                                       : store_->setData(slot, def->id, index, stored, true);
    return storeChanged(ok, record, def);
  });
}

bool CacheManager::putData(const char* path, const Index& index, const char* text, E_FUNCTION_OPTION option) {
  return fcmgr_guarded("putData", [&] {
    DefineTable* def = valueDef(path, option);
    if (def == nullptr) return sheet_->putData(path, index, text, FOPT_MATCH_DEFAULT) != 0;
    if (index.size() != def->arrayDepth) return false;
    double real = 0.0;
    if (!takesText(def, text, real)) return false;
    const unsigned int record = (option & FOPT_SECTION_MASK) == FOPT_SECTION_COMMON ? 0u : targetRecord(def);
    const int slot = record != 0 ? 1 : 0;
    adoptCommon(def, record);
    // A number item stores the number the text gives.
    if (fcmgr_integer_datatype(def->type))
      return storeChanged(store_->setData(slot, def->id, index, static_cast<int>(real), true), record, def);
    if (fcmgr_real_datatype(def->type))
      return storeChanged(store_->setData(slot, def->id, index, real, true), record, def);
    return storeChanged(store_->setData(slot, def->id, index, text, true), record, def);
  });
}

bool CacheManager::putNull(const char* path, const Index& index, E_FUNCTION_OPTION option) {
  return fcmgr_guarded("putData", [&] {
    DefineTable* def = valueDef(path, option);
    if (def == nullptr) return sheet_->putNull(path, index, FOPT_MATCH_DEFAULT) != 0;
    if (index.size() != def->arrayDepth) return false;
    const unsigned int record = targetRecord(def);
    adoptCommon(def, record);
    return storeChanged(store_->setNull(record != 0 ? 1 : 0, def->id, index, true), record, def);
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
    // A long item holds 32 bits: a value beyond them is refused, not cut.
    if (value < INT32_MIN || value > INT32_MAX) return false;
    return putData(path, index, intValue(E_TYPE_LONG, static_cast<int>(value)), option, true);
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
      // Entries of the sheet, and items without subscripts, take their values one by one, once all
      // of them are found to fit.
      if (!holdsAll(path, index.empty() ? 0 : index.back(), values, count, option)) return false;
      Index at = index;
      for (unsigned n = 0; n < count; ++n) {
        if (n > 0 && !at.empty()) ++at.back();
        if (!setDouble(path, at, values[n], option, true)) return false;
      }
      return true;
    }
    if (index.size() != def->arrayDepth) return false;
    const unsigned int record = (option & FOPT_SECTION_MASK) == FOPT_SECTION_COMMON ? 0u : targetRecord(def);
    const int done = storeDoubleRow(def, index, values, count, record);
    if (done < 0) return false;
    storeChanged(done > 0, record, def);
    return static_cast<unsigned>(done) == count;
  });
}

bool CacheManager::setDoubleBlock(const char* path, const Index& index, const double* values,
                                  const std::vector<unsigned>& extents, E_FUNCTION_OPTION option) {
  return fcmgr_guarded("setDouble", [&] {
    DefineTable* def = valueDef(path, option);
    const std::size_t levels = extents.size();
    if (def == nullptr || levels == 0 || index.size() != def->arrayDepth || levels > index.size()) return false;
    const unsigned count = extents.back();
    if (std::any_of(extents.begin(), extents.end(), [](unsigned e) { return e == 0; })) return true;
    const std::size_t top = index.size() - levels;
    // Subscripts past the largest one would wrap around onto the first rows: nothing is stored.
    for (std::size_t k = 0; k < levels; ++k) {
      if (std::uint64_t{index[top + k]} + extents[k] - 1 > std::numeric_limits<unsigned>::max()) return false;
    }
    const unsigned int record = (option & FOPT_SECTION_MASK) == FOPT_SECTION_COMMON ? 0u : targetRecord(def);
    // The next row's subscripts: the levels above the row step like the digits of a number, each
    // from the index's subscript up to its extent; false past the last row.
    Index at = index;
    const auto next_row = [&] {
      for (std::size_t d = index.size() - 1; d-- > top;) {
        if (std::uint64_t{at[d]} + 1 < std::uint64_t{index[d]} + extents[d - top]) {
          ++at[d];
          return true;
        }
        at[d] = index[d];
      }
      return false;
    };
    // The rows' store marks are the same for each: made once, for the rows that reached the store.
    bool reached = false;
    bool changed = false;
    bool ok = true;
    do {
      const int done = leavesGapAt(def, at, option, count) ? -1 : storeDoubleRow(def, at, values, count, record);
      reached = reached || done >= 0;
      changed = changed || done > 0;
      ok = done >= 0 && static_cast<unsigned>(done) == count;
      values += count;
    } while (ok && next_row());
    if (reached) storeChanged(changed, record, def);
    return ok;
  });
}

int CacheManager::storeDoubleRow(DefineTable* def, const Index& index, const double* values, unsigned count,
                                 unsigned int record) {
  std::vector<double> converted;
  if (unit_->convertsValues(def)) {
    converted.resize(count);
    for (unsigned n = 0; n < count; ++n) unit_->convValueByUnit(def, values[n], converted[n], 1);
    values = converted.data();
  }
  // A row with a value the item can not hold, or past a declared size, stores nothing. A double
  // item holds every double.
  const unsigned int last = def->ownLevelCount() > 0 ? def->ownLevelCount() - 1u : 0u;
  if (def->ownLevelCount() > 0 && def->typeSpecAsize(last) == 1 &&
      std::uint64_t{index.back()} + count > def->getSpecAsizeNumber(last))
    return -1;
  for (unsigned n = 0; n < count && def->type != E_TYPE_DOUBLE; ++n) {
    if (!UtilNumberConvert::IntegerItemHoldsReal(def->type, values[n]) ||
        !UtilNumberConvert::RealItemHolds(def->type, values[n]))
      return -1;
  }
  adoptCommon(def, record);
  return static_cast<int>(store_->setRow(record != 0 ? 1 : 0, def->id, index, values, count, true));
}

bool CacheManager::setString(const char* path, const Index& index, const std::string& text,
                             E_FUNCTION_OPTION option) {
  return fcmgr_guarded("setString", [&] {
    // A text is stored up to its first NUL byte: one holding a NUL would be stored cut short.
    if (text.find('\0') != std::string::npos) return false;
    return putData(path, index, text.c_str(), option);
  });
}

template <class T>
bool CacheManager::holdsAll(const char* path, std::uint64_t first, const T* values, std::size_t count,
                            E_FUNCTION_OPTION option) {
  return fcmgr_guarded("holdsAll", [&] {
    DefineTable* def = valueDef(path, option);
    // An array whose last level has a declared size takes no elements past it.
    if (def != nullptr && def->ownLevelCount() > 0) {
      const unsigned int last = def->ownLevelCount() - 1u;
      if (def->typeSpecAsize(last) == 1 && first + count > def->getSpecAsizeNumber(last)) return false;
    }
    double stored = 0.0;
    for (std::size_t n = 0; n < count; ++n) {
      const T& value = values[n];
      bool takes = false;
      // The same checks as the set call of the value's type.
      if constexpr (std::is_same_v<T, std::string>) {
        takes = value.find('\0') == std::string::npos && takesText(def, value.c_str(), stored);
      } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
        const E_DATA_TYPE kind = std::is_same_v<T, float> ? E_TYPE_FLOAT : E_TYPE_DOUBLE;
        takes = takesValue(def, realValue(kind, static_cast<double>(value)), true, stored);
      } else {
        const E_DATA_TYPE kind = std::is_same_v<T, short> ? E_TYPE_SHORT : std::is_same_v<T, int> ? E_TYPE_INT : E_TYPE_LONG;
        // A long item holds 32 bits.
        if constexpr (std::is_same_v<T, long>) {
          if (value < INT32_MIN || value > INT32_MAX) return false;
        }
        takes = takesValue(def, intValue(kind, static_cast<int>(value)), true, stored);
      }
      if (!takes) return false;
    }
    return true;
  });
}

template bool CacheManager::holdsAll(const char*, std::uint64_t, const short*, std::size_t, E_FUNCTION_OPTION);
template bool CacheManager::holdsAll(const char*, std::uint64_t, const int*, std::size_t, E_FUNCTION_OPTION);
template bool CacheManager::holdsAll(const char*, std::uint64_t, const long*, std::size_t, E_FUNCTION_OPTION);
template bool CacheManager::holdsAll(const char*, std::uint64_t, const float*, std::size_t, E_FUNCTION_OPTION);
template bool CacheManager::holdsAll(const char*, std::uint64_t, const double*, std::size_t, E_FUNCTION_OPTION);
template bool CacheManager::holdsAll(const char*, std::uint64_t, const std::string*, std::size_t, E_FUNCTION_OPTION);

bool CacheManager::insert(const char* path, const Index& index, unsigned int count, bool first, bool second) {
  return fcmgr_guarded("insert", [&] {
    DefineTable* def = valueDef(path, FOPT_MATCH_TRAILING);
    // An entry of the sheet that does not allow growth is not widened by an insert.
    if (def == nullptr) return sheet_->insert(path, index, count, 0) != 0;
    if (!def->partIndexRange(static_cast<int>(index.size()))) return false;
    const unsigned int record = targetRecord(def);
    adoptCommon(def, record);
    return storeChanged(store_->insertData(record != 0 ? 1 : 0, def->id, index, count, first, second), record,
                        def);
  });
}

bool CacheManager::erase(const char* path, const Index& index, unsigned int count) {
  return fcmgr_guarded("erase", [&] {
    DefineTable* def = valueDef(path, FOPT_MATCH_TRAILING);
    if (def == nullptr) return sheet_->erase(path, index, count) != 0;
    if (!def->partIndexRange(static_cast<int>(index.size()))) return false;
    const unsigned int record = targetRecord(def);
    adoptCommon(def, record);
    return storeChanged(store_->deleteData(record != 0 ? 1 : 0, def->id, index, count), record, def);
  });
}
