// ZELManager whole-array reads and writes. A read binds a data object to the path and reads the
// elements of the array named by the last bracket pair in sequence, as the value store holds them.
// A write erases a longer stored array, then stores the elements one by one from the location's
// last subscript onward (an open last pair starts at 0).
#include <algorithm>
#include <cstdint>
#include <limits>

#include "zel/api/zel_handle.h"
#include "zel/api/zel_manager.h"
#include "zel/api/zel_manager_guard.h"
#include "zel/api/zel_manager_typed.h"
#include "zel/define/define_cache.h"
#include "zel/define/define_table.h"
#include "zel/define/virtual_cache.h"
#include "zel/manager/cache_data_object.h"
#include "zel/manager/cache_manager.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/structure/structure_cache_data.h"
#include "zel/structure/structure_operation.h"

using zelapi::on_location;

namespace {

// Section choice of the array reads: the current record first, then the common part.
constexpr E_FUNCTION_OPTION kArrayOption = 4;

// Whether every subscript given names a place inside its level's declared size: the levels are the
// item's own and its enclosing structures', the last of them matching the last subscript of the path.
bool inside_declared_sizes(const DefineTable* def, const std::vector<unsigned int>& index) {
  std::size_t level = def->arrayDepth;
  for (const DefineTable* d = def; d != nullptr && level > 0; d = d->parent) {
    for (unsigned int k = d->ownLevelCount(); k-- > 0 && level > 0;) {
      --level;
      if (level < index.size() && d->typeSpecAsize(k) == 1 && index[level] >= d->getSpecAsizeNumber(k)) return false;
    }
  }
  return true;
}

// Whether index names one row of the array of def: a subscript for each level that encloses the
// row, the last level left open or given.
bool names_row(const DefineTable* def, const std::vector<unsigned int>& index) {
  return def->arrayDepth == 0 || index.size() + 1 >= def->arrayDepth;
}

// Reads every element of the array at location, handing (position, value) to store. Doubles go
// in one pass where the section allows it: bulk(object, first, count) reads them and tells whether
// it could.
template <class T, class Store, class Bulk>
bool read_array(CacheManager* manager, const Location& location, Store&& store, Bulk&& bulk) {
  return on_location("get", location, [&] {
    // A subscript past the path's bracket pairs names no row of the array.
    if (location.index.size() > static_cast<std::size_t>(std::count(location.path.begin(), location.path.end(), ']')))
      return false;
    CacheDataObject object;
    if (!manager->getObject(location.path.c_str(), object, kArrayOption, nullptr)) return false;
    const Location whole = location.array();
    // Fewer subscripts name no row; one past a declared size of an enclosing level names none
    // either. A last subscript is not read.
    const DefineTable* def = object.definition();
    if (def != nullptr && (!names_row(def, location.index) || !inside_declared_sizes(def, whole.index)))
      return false;
    unsigned int count = object.get_array_size(static_cast<const std::vector<unsigned int>&>(whole.index), false);
    // No element: an array given empty reads as such, one never given nor put as a scalar never
    // given does.
    if (count == 0) return object.holdsItem();
    std::vector<unsigned int> start;
    object.get_start_index(whole.index, start);
    unsigned int first = 0;
    if (!object.index_to_sequence(start, first)) return true;
    // Places at a row's end that hold no value (a shorter row put over one of a declared size) are
    // not part of it.
    for (unsigned int n = count; n > 0; --n) {
      CacheUtilCore::CoreCacheUnionType value;
      bool set = false;
      if (object.getUnion(first + n - 1, value, set) != 0 && set) break;
      count = n - 1;
    }
    if (count == 0) return true;
    if constexpr (std::is_same_v<T, double>) {
      if (bulk(object, first, count)) return true;
    }
    for (unsigned int i = 0; i < count; ++i) {
      T value{};
      if (object.getValue(first + i, value)) store(i, value);
    }
    return true;
  });
}

template <class T>
bool read_into_buffer(CacheManager* manager, const Location& location, T* buffer) {
  return read_array<T>(
      manager, location, [&](unsigned int i, const T& value) { buffer[i] = value; },
      [&](auto& object, unsigned int first, unsigned int count) {
        return object.readDoubles(first, count, buffer) >= 0;
      });
}

template <class T>
bool read_into_vector(CacheManager* manager, const Location& location, std::vector<T>& values) {
  return read_array<T>(
      manager, location, [&](unsigned int, const T& value) { values.push_back(value); },
      [&](auto& object, unsigned int first, unsigned int count) {
        return object.readDoubles(first, count, values) >= 0;
      });
}

// Failure texts of the text write carry no location; the others name the caller's location.
template <class T, class F>
bool write_guard(const Location& location, F&& f) {
  if constexpr (std::is_same_v<T, std::string>) {
    return zelapi::without_location(zelapi::Typed<T>::setStep, f);
  } else {
    return on_location(zelapi::Typed<T>::setStep, location, f);
  }
}

// The index at which a stored array is erased: the location's subscripts, an open last bracket
// pair (and any open pair before it) taken from element 0, since an erase names an element.
std::vector<unsigned int> erase_index(const Location& location) {
  std::vector<unsigned int> index = location.index;
  const auto pairs = static_cast<std::size_t>(std::count(location.path.begin(), location.path.end(), ']'));
  if (index.size() < pairs) index.resize(pairs, 0);
  return index;
}

// Stores value, read as the value store holds it, at index in the item's own type: no unit
// conversion either way, so that a moved value stays the same.
bool store_union(CacheManager* manager, const char* path, const std::vector<unsigned int>& index, E_DATA_TYPE kind,
                 const CacheUtilCore::CoreCacheUnionType& value) {
  switch (kind) {
    case E_TYPE_SHORT:
      return manager->setShort(path, index, value.shortValue, zelapi::kPutOption);
    case E_TYPE_INT:
    case E_TYPE_LONG:
    case E_TYPE_ID:
    case E_TYPE_ID_REF:
    case E_TYPE_ARRAYSIZE:
      return manager->setInt(path, index, value.intValue, zelapi::kPutOption);
    case E_TYPE_SINGLE:
    case E_TYPE_FLOAT:
    case E_TYPE_DOUBLE:
      return manager->setDouble(path, index, value.doubleValue, zelapi::kPutOption, false);
    case E_TYPE_STRING:
    case E_TYPE_KEY:
    case E_TYPE_KEY_REF:
    case E_TYPE_SELECT:
      return manager->setString(path, index, value.stringValue != nullptr ? value.stringValue : "", zelapi::kPutOption);
    default:
      return false;
  }
}

// Erases count places of a row of a declared size from the place at first, as an open row's
// elements are erased: the places after them move down and the places left at the row's end hold
// no value (the row keeps its declared size).
bool erase_in_fixed_row(CacheManager* manager, DefineTable* def, const char* path, std::vector<unsigned int> first,
                        unsigned int count, E_FUNCTION_OPTION read) {
  std::vector<unsigned int> from = first;
  if (std::uint64_t{from.back()} + count > std::numeric_limits<unsigned int>::max()) return false;
  from.back() += count;
  CacheUtilCore::CoreCacheUnionType value;
  bool set = false;
  // A row holds its values with no unset place between them: it ends at the first unset one.
  while (manager->getDataIndexNoType(def->id, from, value, set, read) && set) {
    if (!store_union(manager, path, first, def->type, value)) return false;
    ++from.back();
    ++first.back();
  }
  for (; manager->getDataIndexNoType(def->id, first, value, set, read) && set; ++first.back()) {
    if (!manager->putNull(path, first, zelapi::kPutOption)) return false;
  }
  return true;
}

template <class T>
bool write_array(CacheManager* manager, const Location& location, const std::vector<T>& values) {
  Location work(location);
  return write_guard<T>(location, [&] {
    // The elements go from one past a given last subscript (or from 0) on: subscripts that would
    // pass the largest one do not wrap around onto the first elements; nothing is stored.
    const auto pairs = static_cast<std::size_t>(std::count(work.path.begin(), work.path.end(), ']'));
    // A subscript past the path's bracket pairs names no row of the array.
    if (work.index.size() > pairs) return false;
    const std::uint64_t start = work.index.size() == pairs && pairs > 0 ? std::uint64_t{work.index.back()} + 1 : 0;
    if (!values.empty() && start + (values.size() - 1) > std::numeric_limits<unsigned int>::max()) return false;
    // A row or place past a declared size is refused whether values are given or not.
    DefineTable* def = nullptr;
    const bool defined = manager->getDef(work.path.c_str(), &def, FOPT_MATCH_TRAILING | FOPT_VALUE_DEF) && def != nullptr;
    if (defined && (!names_row(def, work.index) ||
                    !inside_declared_sizes(def, std::vector<unsigned int>(work.index.begin(), work.index.end()))))
      return false;
    // Every value is checked (and the room a declared size leaves) before the stored array changes:
    // a refused put keeps it as it was.
    if (!manager->holdsAll(work.path.c_str(), start, values.data(), values.size(), zelapi::kPutOption)) return false;
    // Values that would begin past the row's end leave places before them with no value: refused,
    // as a put there is.
    if (start > 0) {
      std::vector<unsigned int> at(work.index.begin(), work.index.end());
      at.back() = static_cast<unsigned int>(start);
      if (manager->leavesGap(work.path.c_str(), at, zelapi::kPutOption)) return false;
    }
    // Measured in the part the values go to, which a record takes as a copy of the common part's
    // array first: the row put replaces its row, the other rows keep what they read.
    unsigned int stored = 0;
    if (!manager->adoptCommonArray(work.path.c_str(), zelapi::kPutOption)) return false;
    // The record's copy, once cut to the new values, is not taken again by the puts below.
    const CacheManager::AdoptPause pause(*manager);
    const E_FUNCTION_OPTION ownPart = (zelapi::kGetOption & ~FOPT_SECTION_MASK) | FOPT_SECTION_RECORD;
    const bool measured = manager->getMasterSize(work.path.c_str(), work.index, stored, ownPart, true, true, 0, 0);
    // Every row has a length of its own (m[1][] of an item of several dimensions, p[].v[] of a
    // member): the stored elements measured are erased from the first subscript the location names,
    // and the other rows keep theirs. A row whose last level has a declared size (p[].v[4]) keeps
    // that size, which an erase can not change: its later places move down instead.
    const std::vector<unsigned int> first = erase_index(work);
    const bool row = defined && def->ownLevelCount() > 0 && def->typeSpecAsize(def->ownLevelCount() - 1u) != 0;
    if (measured && stored > values.size() &&
        !(row ? erase_in_fixed_row(manager, def, work.path.c_str(), first, stored, ownPart)
              : manager->erase(work.path.c_str(), first, stored)))
      return false;
    for (const T& value : values) {
      work.next();
      if (!zelapi::Typed<T>::set(manager, work, value)) return false;
    }
    // An array given empty is empty in its part, not another part's.
    return !values.empty() || manager->holdArray(work.path.c_str(), zelapi::kPutOption, location.index);
  });
}

template <class T>
const std::vector<T>& fill_static(std::vector<T>& values, const ZELManager& manager, const Location& location) {
  values.clear();
  manager.getArray(location, values);
  return values;
}

}  // namespace

bool ZELManager::getArray(const Location& location, short* buffer) const {
  return read_into_buffer(cache(), location, buffer);
}
bool ZELManager::getArray(const Location& location, int* buffer) const {
  return read_into_buffer(cache(), location, buffer);
}
bool ZELManager::getArray(const Location& location, long* buffer) const {
  return read_into_buffer(cache(), location, buffer);
}
bool ZELManager::getArray(const Location& location, float* buffer) const {
  return read_into_buffer(cache(), location, buffer);
}
bool ZELManager::getArray(const Location& location, double* buffer) const {
  return read_into_buffer(cache(), location, buffer);
}
bool ZELManager::getArray(const Location& location, std::string* buffer) const {
  return read_into_buffer(cache(), location, buffer);
}

bool ZELManager::getArray(const std::string& path, short* buffer, const INDEX& index) const {
  return getArray(located(path, index), buffer);
}
bool ZELManager::getArray(const std::string& path, int* buffer, const INDEX& index) const {
  return getArray(located(path, index), buffer);
}
bool ZELManager::getArray(const std::string& path, long* buffer, const INDEX& index) const {
  return getArray(located(path, index), buffer);
}
bool ZELManager::getArray(const std::string& path, float* buffer, const INDEX& index) const {
  return getArray(located(path, index), buffer);
}
bool ZELManager::getArray(const std::string& path, double* buffer, const INDEX& index) const {
  return getArray(located(path, index), buffer);
}
bool ZELManager::getArray(const std::string& path, std::string* buffer, const INDEX& index) const {
  return getArray(located(path, index), buffer);
}

bool ZELManager::getArray(const Location& location, std::vector<short>& values) const {
  return read_into_vector(cache(), location, values);
}
bool ZELManager::getArray(const Location& location, std::vector<int>& values) const {
  return read_into_vector(cache(), location, values);
}
bool ZELManager::getArray(const Location& location, std::vector<long>& values) const {
  return read_into_vector(cache(), location, values);
}
bool ZELManager::getArray(const Location& location, std::vector<float>& values) const {
  return read_into_vector(cache(), location, values);
}
bool ZELManager::getArray(const Location& location, std::vector<double>& values) const {
  return read_into_vector(cache(), location, values);
}
bool ZELManager::getArray(const Location& location, std::vector<std::string>& values) const {
  return read_into_vector(cache(), location, values);
}

bool ZELManager::getArray(const std::string& path, std::vector<short>& values, const INDEX& index) const {
  return getArray(located(path, index), values);
}
bool ZELManager::getArray(const std::string& path, std::vector<int>& values, const INDEX& index) const {
  return getArray(located(path, index), values);
}
bool ZELManager::getArray(const std::string& path, std::vector<long>& values, const INDEX& index) const {
  return getArray(located(path, index), values);
}
bool ZELManager::getArray(const std::string& path, std::vector<float>& values, const INDEX& index) const {
  return getArray(located(path, index), values);
}
bool ZELManager::getArray(const std::string& path, std::vector<double>& values, const INDEX& index) const {
  return getArray(located(path, index), values);
}
bool ZELManager::getArray(const std::string& path, std::vector<std::string>& values, const INDEX& index) const {
  return getArray(located(path, index), values);
}

const std::vector<short>& ZELManager::shortArray(const Location& location) const {
  static std::vector<short> values;
  return fill_static(values, *this, location);
}
const std::vector<short>& ZELManager::shortArray(const std::string& path) const {
  static std::vector<short> values;
  return fill_static(values, *this, located(path));
}
const std::vector<int>& ZELManager::intArray(const Location& location) const {
  static std::vector<int> values;
  return fill_static(values, *this, location);
}
const std::vector<int>& ZELManager::intArray(const std::string& path) const {
  static std::vector<int> values;
  return fill_static(values, *this, located(path));
}
const std::vector<long>& ZELManager::longArray(const Location& location) const {
  static std::vector<long> values;
  return fill_static(values, *this, location);
}
const std::vector<long>& ZELManager::longArray(const std::string& path) const {
  static std::vector<long> values;
  return fill_static(values, *this, located(path));
}
const std::vector<float>& ZELManager::floatArray(const Location& location) const {
  static std::vector<float> values;
  return fill_static(values, *this, location);
}
const std::vector<float>& ZELManager::floatArray(const std::string& path) const {
  static std::vector<float> values;
  return fill_static(values, *this, located(path));
}
const std::vector<double>& ZELManager::doubleArray(const Location& location) const {
  static std::vector<double> values;
  return fill_static(values, *this, location);
}
const std::vector<double>& ZELManager::doubleArray(const std::string& path) const {
  static std::vector<double> values;
  return fill_static(values, *this, located(path));
}
const std::vector<std::string>& ZELManager::stringArray(const Location& location) const {
  static std::vector<std::string> values;
  return fill_static(values, *this, location);
}
const std::vector<std::string>& ZELManager::stringArray(const std::string& path) const {
  static std::vector<std::string> values;
  return fill_static(values, *this, located(path));
}

bool ZELManager::putArray(const Location& location, const std::vector<short>& values) const {
  return write_array(cache(), location, values);
}
bool ZELManager::putArray(const Location& location, const std::vector<int>& values) const {
  return write_array(cache(), location, values);
}
bool ZELManager::putArray(const Location& location, const std::vector<long>& values) const {
  return write_array(cache(), location, values);
}
bool ZELManager::putArray(const Location& location, const std::vector<float>& values) const {
  return write_array(cache(), location, values);
}
bool ZELManager::putArray(const Location& location, const std::vector<double>& values) const {
  return write_array(cache(), location, values);
}
bool ZELManager::putArray(const Location& location, const std::vector<std::string>& values) const {
  return write_array(cache(), location, values);
}

bool ZELManager::putArray(const std::string& path, const std::vector<short>& values, const INDEX& index) const {
  return putArray(located(path, index), values);
}
bool ZELManager::putArray(const std::string& path, const std::vector<int>& values, const INDEX& index) const {
  return putArray(located(path, index), values);
}
bool ZELManager::putArray(const std::string& path, const std::vector<long>& values, const INDEX& index) const {
  return putArray(located(path, index), values);
}
bool ZELManager::putArray(const std::string& path, const std::vector<float>& values, const INDEX& index) const {
  return putArray(located(path, index), values);
}
bool ZELManager::putArray(const std::string& path, const std::vector<double>& values, const INDEX& index) const {
  return putArray(located(path, index), values);
}
bool ZELManager::putArray(const std::string& path, const std::vector<std::string>& values, const INDEX& index) const {
  return putArray(located(path, index), values);
}

std::vector<std::string> ZELManager::emptiedStructures() const {
  const FileStreamManager* stream = handle_->cacheManager != nullptr ? handle_->cacheManager->getFileStream() : nullptr;
  return stream != nullptr ? stream->emptiedStructures : std::vector<std::string>{};
}

std::vector<std::string> ZELManager::emptiedEntries() const {
  const FileStreamManager* stream = handle_->cacheManager != nullptr ? handle_->cacheManager->getFileStream() : nullptr;
  return stream != nullptr ? stream->emptiedEntries : std::vector<std::string>{};
}

std::vector<std::string> ZELManager::bareWords() const {
  const FileStreamManager* stream = handle_->cacheManager != nullptr ? handle_->cacheManager->getFileStream() : nullptr;
  return stream != nullptr ? stream->bareWords : std::vector<std::string>{};
}

namespace {

std::string levels_text(const DefineTable& def) {
  std::string text;
  for (unsigned int i = 0; i < def.ownLevelCount(); ++i) {
    const int kind = def.typeSpecAsize(i);
    text += '[';
    if (kind == 1) text.append(std::to_string(def.getSpecAsizeNumber(i)));
    else if (kind == 2) text.append(def.getSpecAsizeName(i));
    text += ']';
  }
  return text;
}

}  // namespace

std::string ZELManager::declaredLevels(const std::string& path) const {
  DefineTable* def = nullptr;
  const Location location(path);
  if (!cache()->getDef(location.path.c_str(), &def, FOPT_MATCH_TRAILING | FOPT_VALUE_DEF) || def == nullptr) return {};
  return levels_text(*def);
}

ZELManager::ItemDefinition ZELManager::itemDefinition(const std::string& path) const {
  CacheManager* manager = cache();
  return zelapi::without_location("itemDefinition", [&] {
    ItemDefinition item;
    const DefineCache::ItemDefs defs = manager->getDefineCache()->item_defs(path.c_str());
    if (defs.held != nullptr) {
      // An object is made of a definition the store holds a part for.
      const StructureCacheOperation* store = manager->getStructureCache();
      CacheUtilCore::StructureCacheData* data = store != nullptr ? store->getCacheData() : nullptr;
      item.defined = data != nullptr && data->getComponent(defs.held->id) != nullptr;
    }
    if (defs.value != nullptr) item.levels = levels_text(*defs.value);
    // type() asks for a structure type, then the extra definitions, then any definition, then those again.
    DefineTable* typed = defs.user;
    VirtualCacheData* sheet = manager->getGraphSheet();
    DefineTable* extra = nullptr;
    if (typed == nullptr && sheet != nullptr && sheet->get_def(path.c_str(), &extra, FOPT_ANY_DEF) != 0) typed = extra;
    if (typed == nullptr) typed = defs.defined;
    item.type = typed == nullptr ? "TypeNotFound" : typed->typeName != nullptr ? typed->typeName : "";
    return item;
  });
}

std::vector<std::string> ZELManager::definedMembers(const std::string& path) const {
  DefineTable* def = nullptr;
  const Location location(path);
  if (!cache()->getDef(location.path.c_str(), &def, FOPT_MATCH_TRAILING | FOPT_VALUE_DEF) || def == nullptr) return {};
  std::vector<std::string> names;
  for (const DefineTable* child : def->children) {
    if (child == nullptr || child->path == nullptr) continue;
    std::string name = child->path;
    name.erase(0, name.rfind('.') + 1);
    name.erase(std::min(name.find('['), name.size()));
    for (unsigned int i = 0; i < child->ownLevelCount(); ++i) name += "[]";
    names.push_back(name);
  }
  return names;
}

unsigned int ZELManager::writtenSize(const std::string& path) const {
  const FileStreamManager* stream = handle_->cacheManager != nullptr ? handle_->cacheManager->getFileStream() : nullptr;
  if (stream != nullptr) {
    const auto noted = stream->writtenEntries.find(path);
    if (noted != stream->writtenEntries.end()) return noted->second;
  }
  return size(path);
}

bool ZELManager::heldEntries(const std::string& path, unsigned& entries) const {
  const FileStreamManager* stream = handle_->cacheManager != nullptr ? handle_->cacheManager->getFileStream() : nullptr;
  if (stream == nullptr) return false;
  const auto noted = stream->heldEntries.find(path);
  if (noted == stream->heldEntries.end()) return false;
  entries = noted->second;
  return true;
}

unsigned ZELManager::longestRow(const std::string& item) const {
  const FileStreamManager* stream = handle_->cacheManager != nullptr ? handle_->cacheManager->getFileStream() : nullptr;
  if (stream == nullptr) return 0;
  const auto noted = stream->longestRows.find(item);
  return noted == stream->longestRows.end() ? 0 : noted->second;
}

bool ZELManager::passedOverEntries() const {
  const FileStreamManager* stream = handle_->cacheManager != nullptr ? handle_->cacheManager->getFileStream() : nullptr;
  return stream != nullptr && !stream->writtenEntries.empty();
}

bool ZELManager::definedByOneInclude(std::string& file) const {
  const FileStreamManager* stream = handle_->cacheManager != nullptr ? handle_->cacheManager->getFileStream() : nullptr;
  if (stream == nullptr || stream->ownDefinitions || stream->file.includes.size() != 1 ||
      stream->includesRead().size() != 1) {
    return false;
  }
  file = stream->includesRead().front();
  return true;
}

bool ZELManager::endsInCutRecord() const {
  const FileStreamManager* stream = handle_->cacheManager != nullptr ? handle_->cacheManager->getFileStream() : nullptr;
  return stream != nullptr && stream->incompleteTail >= 0;
}
