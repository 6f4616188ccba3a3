// Read handle on one definition's values: binding, sizes, index conversion and converted reads.
#include "zel/manager/cache_data_object.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

#include "zel/define/define_cache.h"
#include "zel/section/array_sections.h"
#include "zel/section/cache_section.h"
#include "zel/stream/number_text.h"
#include "zel/structure/structure_component.h"
#include "zel/structure/structure_operation.h"

using CacheUtilCore::CoreCacheUnionType;

namespace {

// Binds a path to one definition and one section of the store, then serves sizes, index
// conversions and element reads from that binding. createObject has to succeed first, because it
// fixes the definition, option, section and component that the other methods use. getValue and get
// fetch a raw union and a set flag through getUnion, then convert by the definition's kind;
// readDoubles skips the union and copies whole runs. An unset element reads as zero or empty text
// and still counts as a success.
bool shortKind(int kind) { return kind == E_TYPE_SHORT; }
bool integerKind(int kind) {
  return kind == E_TYPE_INT || kind == E_TYPE_LONG || kind == E_TYPE_ID || kind == E_TYPE_ID_REF ||
         kind == E_TYPE_ARRAYSIZE;
}
bool realKind(int kind) { return kind == E_TYPE_SINGLE || kind == E_TYPE_FLOAT || kind == E_TYPE_DOUBLE; }
bool textKind(int kind) {
  return kind == E_TYPE_STRING || kind == E_TYPE_ANY || kind == E_TYPE_KEY || kind == E_TYPE_KEY_REF ||
         kind == E_TYPE_SELECT;
}

// Clears every byte rather than one member, because the definition's kind decides later which
// member is read.
void zero(CoreCacheUnionType& value) { std::memset(&value, 0, sizeof value); }

// A real toward zero for integer targets, held inside the target's range (NaN reads as 0).
template <class T>
T fromReal(double v) {
  // Range is tested before the cast, since converting an out-of-range double to an integer is
  // undefined in C++. For a 32-bit int, 3.9 gives 3, -3.9 gives -3 and 1e12 gives 2147483647.
  // Floating targets go straight to the cast.
  if constexpr (std::is_integral_v<T>) {
    if (!(v == v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  }
  return static_cast<T>(v);
}

}  // namespace

// Looks only at the bits under FOPT_SECTION_MASK, so other option bits may be set; a pattern that
// is neither common nor record selects current-first.
CacheUtilCore::SectionPriorityType fcmgr_section_priority(E_FUNCTION_OPTION option) {
  switch (option & FOPT_SECTION_MASK) {
    case FOPT_SECTION_COMMON:
      return CacheUtilCore::PriorityCommon;
    case FOPT_SECTION_RECORD:
      return CacheUtilCore::PriorityCurrent;
    default:
      return CacheUtilCore::PriorityCurrentFirst;
  }
}

bool function_inCacheManager_isGlobalDef(const DefineTable* def) {
  return def != nullptr && def->flagCount > 1 && def->flags[1] != 0;
}

CacheDataObject::CacheDataObject() { initialize(); }

CacheDataObject::CacheDataObject(const char* path, unsigned int record, DefineCache* definitions,
                                 StructureCacheOperation* store, E_FUNCTION_OPTION option) {
  initialize();
  createObject(path, record, definitions, store, option, nullptr);
}

// Frees nothing, as the pointers are borrowed. work_ is left alone because it is scratch space,
// refilled before each use.
void CacheDataObject::initialize() {
  option_ = FOPT_SECTION_BOTH;
  definition_ = nullptr;
  store_ = nullptr;
  component_ = nullptr;
  section_ = 0;
  count_ = 0;
}

bool CacheDataObject::createObject(const char* path, unsigned int record, DefineCache* definitions,
                                   StructureCacheOperation* store, E_FUNCTION_OPTION option,
                                   unsigned int* recordOut) {
  if (definitions == nullptr || store == nullptr) return false;
  store_ = store;
  std::vector<DefineTable*> matches;
  if (path == nullptr || definitions->get_def(path, matches, FOPT_ALL_EXACT) <= 0) return false;
  definition_ = nullptr;
  for (DefineTable* d : matches) {
    // One path can match several definitions; the first with a non-zero reality is bound, and if
    // there is none the bind fails.
    if (d != nullptr && d->reality != 0) {
      definition_ = d;
      break;
    }
  }
  if (definition_ == nullptr) return false;
  // A global definition overrides the section the caller asked for. This happens before option_ is
  // stored, so fullSize and holdsItem later use the same choice.
  if (function_inCacheManager_isGlobalDef(definition_)) option = FOPT_SECTION_COMMON;
  option_ = option;
  section_ = 0;
  // Besides the count, size fills section_, the slot number that every later element read passes
  // to the component.
  count_ = store_->size(definition_->id, fcmgr_section_priority(option_), &section_);
  CacheUtilCore::StructureCacheData* data = store_->getCacheData();
  component_ = data != nullptr ? data->getComponent(definition_->id) : nullptr;
  if (component_ == nullptr) return false;
  if (recordOut != nullptr) {
    *recordOut = 0;
    // Record 0 is reported only when section 0 supplied a non-empty array. For record 5: 10
    // elements in section 0 give 0, 10 elements in section 1 give 5, and an empty array gives 5.
    if (count_ == 0 || section_ != 0) *recordOut = record;
  }
  return true;
}

bool CacheDataObject::holdsItem() const {
  return definition_ != nullptr && store_ != nullptr &&
         store_->holdsItem(definition_->id, fcmgr_section_priority(option_));
}

unsigned int CacheDataObject::fullDim() const { return definition_ != nullptr ? definition_->arrayDepth : 0; }

// Asks the store again instead of trusting the count from the bind. section_ may move with it, so
// later reads can go to another section; component_ stays as bound.
unsigned int CacheDataObject::fullSize() {
  if (definition_ == nullptr || store_ == nullptr) return count_ = 0;
  section_ = 0;
  count_ = store_->size(definition_->id, fcmgr_section_priority(option_), &section_);
  return count_;
}

E_DATA_TYPE CacheDataObject::type(const char** typeName) const {
  if (definition_ == nullptr) return E_TYPE_NONE;
  if (typeName != nullptr) *typeName = definition_->typeName;
  return definition_->type;
}

unsigned int CacheDataObject::get_array_size(const std::vector<unsigned int>& index, bool flag) {
  unsigned int size = 0;
  if (component_ == nullptr || !component_->indexSize(section_, index, size, 0, 0, flag)) return 0;
  return size;
}

void CacheDataObject::checkWork() {
  if (!work_) work_ = std::make_unique<std::vector<unsigned int>>();
}

// Copies into work_ to reach the unsigned overload. A negative subscript wraps, so -1 arrives at
// the component as 4294967295 and not as an error here.
unsigned int CacheDataObject::get_array_size(const std::vector<int>& index, bool flag) {
  checkWork();
  work_->resize(index.size());
  for (std::size_t i = 0; i < index.size(); ++i) (*work_)[i] = static_cast<unsigned int>(index[i]);
  return get_array_size(*work_, flag);
}

// Fits a partial index to the definition's depth. With an empty start and depth 3, {4} becomes {4,
// 0, 0} and returns true; at depth 1, {1, 2} is cut to {1} and returns false.
bool CacheDataObject::get_start_index(const std::vector<unsigned int>& given, std::vector<unsigned int>& start) const {
  start.resize(fullDim(), 0);
  const std::size_t n = std::min(given.size(), start.size());
  for (std::size_t i = 0; i < n; ++i) start[i] = given[i];
  return given.size() <= fullDim();
}

bool CacheDataObject::index_to_sequence(const std::vector<unsigned int>& index, unsigned int& sequence) {
  return component_ != nullptr && component_->indexToSequence(section_, index, sequence);
}

bool CacheDataObject::sequence_to_index(unsigned int sequence, std::vector<unsigned int>& index) {
  return component_ != nullptr && component_->sequenceToIndex(section_, sequence, index);
}

// The result tells whether the read worked, and set tells whether the element has a value. A
// non-zero kind with set false is a valid read of an unset element.
int CacheDataObject::getUnion(const std::vector<unsigned int>& index, CoreCacheUnionType& value, bool& set) {
  zero(value);
  if (component_ == nullptr || !component_->getData(section_, index, value, set)) return 0;
  return definition_->type;
}

int CacheDataObject::getUnion(unsigned int sequence, CoreCacheUnionType& value, bool& set) {
  zero(value);
  if (component_ == nullptr || !component_->getData(section_, sequence, value, set)) return 0;
  return definition_->type;
}

// Converts by the stored kind, not by the target type. The output is zeroed first, so a failed
// read leaves 0. An unset element, or a kind inside the accepted range that is not numeric, also
// leaves 0 but returns true.
template <class T>
bool CacheDataObject::number(bool ok, const CoreCacheUnionType& value, bool set, T& out) const {
  out = 0;
  const int kind = definition_ != nullptr ? definition_->type : 0;
  if (!ok || kind < E_TYPE_SHORT || kind > E_TYPE_ARRAYSIZE) return false;
  if (!set) return true;
  if (shortKind(kind))
    out = static_cast<T>(value.shortValue);
  else if (integerKind(kind))
    out = static_cast<T>(value.intValue);
  else if (realKind(kind))
    out = fromReal<T>(value.doubleValue);
  return true;
}

#define CACHE_DATA_OBJECT_GET_VALUE(T)                                          \
  bool CacheDataObject::getValue(unsigned int sequence, T& out) {               \
    CoreCacheUnionType value;                                                   \
    bool set = false;                                                           \
    const bool ok = getUnion(sequence, value, set) != 0;                        \
    return number(ok, value, set, out);                                         \
  }
CACHE_DATA_OBJECT_GET_VALUE(int)
CACHE_DATA_OBJECT_GET_VALUE(long)
CACHE_DATA_OBJECT_GET_VALUE(float)
CACHE_DATA_OBJECT_GET_VALUE(double)
#undef CACHE_DATA_OBJECT_GET_VALUE

namespace {

// The section of a bound real item when it keeps its values as doubles.
CacheUtilCore::CoreTemplateArraySection<double>* doubleSection(CacheUtilCore::StructureCacheComponent* component,
                                                               unsigned int slot, const DefineTable* definition) {
  if (component == nullptr || definition == nullptr || !realKind(definition->type)) return nullptr;
  // The cast gives null when the section stores its reals in another element type, which
  // readDoubles reports as -1.
  return dynamic_cast<CacheUtilCore::CoreTemplateArraySection<double>*>(component->section(slot));
}

}  // namespace

long CacheDataObject::readDoubles(unsigned int first, unsigned int count, double* out) {
  auto* doubles = doubleSection(component_, section_, definition_);
  if (doubles == nullptr) return -1;
  return doubles->readValues(first, count, [&out](const double* values, const unsigned char* flags, unsigned n) {
    // Values arrive in runs, and the captured pointer moves on after each, so out needs room for
    // count doubles. A run without values becomes zeros; the null test comes first so that its
    // flags are not scanned.
    if (values == nullptr || std::memchr(flags, 0, n) != nullptr) {
      for (unsigned k = 0; k < n; ++k) *out++ = values != nullptr && flags[k] > 0 ? values[k] : 0.0;
      return;
    }
    std::memcpy(out, values, sizeof(double) * n);
    out += n;
  });
}

long CacheDataObject::readDoubles(unsigned int first, unsigned int count, std::vector<double>& out) {
  auto* doubles = doubleSection(component_, section_, definition_);
  if (doubles == nullptr) return -1;
  out.reserve(out.size() + count);
  return doubles->readValues(first, count, [&out](const double* values, const unsigned char* flags, unsigned n) {
    if (values == nullptr) {
      out.insert(out.end(), n, 0.0);
      return;
    }
    // Copied whole, then the unset ones cleared; a run without any is left as copied.
    const std::size_t base = out.size();
    out.insert(out.end(), values, values + n);
    const void* unset = std::memchr(flags, 0, n);
    if (unset == nullptr) return;
    // Starts at the first unset flag, since everything before it is known to be set. With flags
    // {1, 1, 0, 1} the loop begins at 2 and clears only out[base + 2].
    for (unsigned k = static_cast<unsigned>(static_cast<const unsigned char*>(unset) - flags); k < n; ++k)
      if (flags[k] == 0) out[base + k] = 0.0;
  });
}

bool CacheDataObject::getValue(unsigned int sequence, short& out) {
  // Wider kinds keep their low 16 bits.
  int wide = 0;
  // Goes through the int overload first, so a stored 70000 comes out as 4464 (70000 - 65536).
  const bool ok = getValue(sequence, wide);
  out = static_cast<short>(wide);
  return ok;
}

// On success a missing text is replaced by null_string; nullptr is left for a failed read or a
// kind that is not text. The pointer is passed on without copying the characters, so use the
// std::string overload to keep the text.
bool CacheDataObject::getValue(unsigned int sequence, const char** out) {
  *out = nullptr;
  CoreCacheUnionType value;
  bool set = false;
  const int kind = getUnion(sequence, value, set);
  if (!textKind(kind)) return false;
  *out = set && value.stringValue != nullptr ? value.stringValue : CacheUtilCore::null_string;
  return true;
}

bool CacheDataObject::getValue(unsigned int sequence, std::string& out) {
  const char* text = nullptr;
  const bool ok = getValue(sequence, &text);
  out = text != nullptr ? text : "";
  return ok;
}

#define CACHE_DATA_OBJECT_GET(T)                                                         \
  bool CacheDataObject::get(const std::vector<unsigned int>& index, T& out, E_POINTER_TYPE) { \
    CoreCacheUnionType value;                                                            \
    bool set = false;                                                                    \
    const bool ok = getUnion(index, value, set) != 0;                                    \
    return number(ok, value, set, out);                                                  \
  }
CACHE_DATA_OBJECT_GET(float)
CACHE_DATA_OBJECT_GET(double)
CACHE_DATA_OBJECT_GET(int)
#undef CACHE_DATA_OBJECT_GET

bool CacheDataObject::get(const std::vector<unsigned int>& index, std::string& out, E_POINTER_TYPE) {
  out.clear();
  CoreCacheUnionType value;
  bool set = false;
  // Any supported kind is turned into text here. Unset integers give "0", unset reals "0.0" and
  // unset texts an empty string, all with true; a failed read gives kind 0 and ends in false.
  const int kind = getUnion(index, value, set);
  char buffer[64];
  if (shortKind(kind) || integerKind(kind)) {
    const int v = !set ? 0 : shortKind(kind) ? value.shortValue : value.intValue;
    std::snprintf(buffer, sizeof buffer, "%d", v);
    out = buffer;
  } else if (realKind(kind)) {
    if (set) {
      out = fzel_precision_double(kind, value.doubleValue, buffer);
    } else {
      out = "0.0";
    }
  } else if (textKind(kind)) {
    if (set && value.stringValue != nullptr) out = value.stringValue;
  } else {
    return false;
  }
  return true;
}

// True means the search could be made, not that something was found: without a match index is left
// untouched, so callers should pass it in empty. The scan runs upward, so the lowest matching
// sequence wins.
bool CacheDataObject::find(int value, std::vector<unsigned int>& index) {
  if (component_ == nullptr) return false;
  CacheUtilCore::CacheSection* section = component_->section(section_);
  if (section == nullptr) return false;
  // This also protects the definition_ access below, because fullSize returns 0 when no definition
  // is bound.
  if (fullSize() == 0) return true;
  const int kind = definition_->type;
  if (!shortKind(kind) && !integerKind(kind)) return true;
  const unsigned int n = section->sequenceSize();
  for (unsigned int seq = 0; seq < n; ++seq) {
    bool set = false;
    int element = 0;
    if (shortKind(kind)) {
      short s = 0;
      // An unreadable element ends the search and is reported like a miss.
      if (!section->getData(seq, s, set)) return true;
      element = s;
    } else if (!section->getData(seq, element, set)) {
      return true;
    }
    if (element == value) return sequence_to_index(seq, index);
  }
  return true;
}
