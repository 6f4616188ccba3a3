// ZELManager scalar gets and puts: one typed get or set of the cache manager per value type, with
// the option fixed (0x4004 read: record first, then common part; 0x4000 write) and failures turned
// into ZELManager::ZELManagerException.
#include <cstdint>
#include <iostream>

#include "zel/api/zel_handle.h"
#include "zel/api/zel_manager.h"
#include "zel/api/zel_manager_guard.h"
#include "zel/api/zel_manager_typed.h"
#include "zel/manager/cache_manager.h"
#include "zel/manager/cache_manager_kept.h"

using zelapi::on_location;

namespace zelapi {

// Reads into a local copy so that a miss leaves the caller's value as it was.
template <class T>
bool get_value(CacheManager* manager, const Location& location, T& value) {
  T read = value;
  bool set = false;
  const bool ok = on_location(Typed<T>::getStep, location, [&] { return Typed<T>::get(manager, location, read, set); });
  if (ok && set) value = read;
  return ok && set;
}

template <class T>
bool put_value(CacheManager* manager, const Location& location, const T& value) {
  return on_location(Typed<T>::setStep, location, [&] {
    // A place past a row's end would leave the places before it without a value: refused.
    return !manager->leavesGap(location.path.c_str(), location.index, kPutOption) &&
           Typed<T>::set(manager, location, value);
  });
}

}  // namespace zelapi

using zelapi::get_value;
using zelapi::put_value;

namespace {

// The number of bracket pairs of text before its first empty one (blanks only), or npos.
std::size_t open_pair(const std::string& text) {
  std::size_t pairs = 0;
  for (std::size_t at = text.find('['); at != std::string::npos; at = text.find('[', at + 1), ++pairs) {
    const std::size_t close = text.find(']', at);
    if (close == std::string::npos) break;
    if (text.find_first_not_of(" \t", at + 1) >= close) return pairs;
  }
  return std::string::npos;
}

}  // namespace

const Location& ZELManager::located(const std::string& path, const INDEX& index) const {
  // A path given with no index (a scalar, most often) is found by its text, with no key built.
  if (index.empty()) {
    if (const Location* known = locatedBare_.find(path)) return *known;
    Location location(path, index);
    // A path text with an empty pair gives no subscript there nor after it: it names no element
    // with fewer subscripts than it needs (a location reads such a pair as 0).
    const std::size_t open = open_pair(path);
    if (open < location.index.size()) location.index.resize(open);
    return locatedBare_.keep(path, std::move(location));
  }
  // The key: the count of subscripts, the subscripts' bytes, then the text, so that no two pairs
  // of text and index share one.
  const auto count = static_cast<std::uint32_t>(index.size());
  locatedKey_.assign(reinterpret_cast<const char*>(&count), sizeof count);
  locatedKey_.append(reinterpret_cast<const char*>(index.data()), index.size() * sizeof(unsigned int));
  locatedKey_.append(path);
  if (const Location* known = located_.find(locatedKey_)) return *known;
  return located_.keep(locatedKey_, Location(path, index));
}

bool ZELManager::get(const Location& location, short& value) const { return get_value(cache(), location, value); }
bool ZELManager::get(const Location& location, int& value) const {
  // As the read of a double: a Location read again in the next record is read from its last row.
  int read = 0;
  bool set = false;
  CacheManager* manager = handle_->cacheManager;
  if (manager != nullptr &&
      manager->getKeptInteger(location.path.c_str(), location.index, read, set, zelapi::kGetOption,
                              location.definitionHint()) &&
      set) {
    value = read;
    return true;
  }
  return get_value(cache(), location, value);
}
bool ZELManager::get(const Location& location, long& value) const { return get_value(cache(), location, value); }
bool ZELManager::get(const Location& location, float& value) const { return get_value(cache(), location, value); }
bool ZELManager::get(const Location& location, std::string& value) const {
  // As the read of a double: a Location read again in the next record is read from its last row;
  // a miss leaves the caller's text as it was.
  bool set = false;
  CacheManager* manager = handle_->cacheManager;
  if (manager != nullptr &&
      manager->getKeptString(location.path, location.index, value, set, zelapi::kGetOption, location.definitionHint()) &&
      set) {
    return true;
  }
  return get_value(cache(), location, value);
}

bool ZELManager::get(const Location& location, double& value) const {
  // A Location read again in the next record is read from the row its last read found.
  // A closed file is told by the read below, which cache() refuses.
  double read = 0;
  bool set = false;
  CacheManager* manager = handle_->cacheManager;
  if (manager != nullptr &&
      manager->getKeptDouble(location.path, location.index, read, set, zelapi::kGetOption, location.definitionHint()) &&
      set) {
    value = read;
    return true;
  }
  const bool ok = get_value(cache(), location, value);
  if (!ok) std::cerr << "Location Error:" << location.str() << std::endl;
  return ok;
}

void ZELManager::getDoubleRow(const Location& location, std::vector<double>& values) const {
  values.clear();
  try {
    cache()->getDoubleRow(location.path.c_str(), location.index, values, zelapi::kGetOption);
  } catch (...) {
    values.clear();
  }
}

bool ZELManager::get(const std::string& path, short& value, const INDEX& index) const {
  return get(located(path, index), value);
}
bool ZELManager::get(const std::string& path, int& value, const INDEX& index) const {
  return get(located(path, index), value);
}
bool ZELManager::get(const std::string& path, long& value, const INDEX& index) const {
  return get(located(path, index), value);
}
bool ZELManager::get(const std::string& path, float& value, const INDEX& index) const {
  return get(located(path, index), value);
}
bool ZELManager::get(const std::string& path, double& value, const INDEX& index) const {
  return get(located(path, index), value);
}
bool ZELManager::get(const std::string& path, std::string& value, const INDEX& index) const {
  return get(located(path, index), value);
}

bool ZELManager::put(const Location& location, const short& value) const { return put_value(cache(), location, value); }
bool ZELManager::put(const Location& location, const int& value) const { return put_value(cache(), location, value); }
bool ZELManager::put(const Location& location, const long& value) const { return put_value(cache(), location, value); }
bool ZELManager::put(const Location& location, const float& value) const { return put_value(cache(), location, value); }
bool ZELManager::put(const Location& location, const double& value) const {
  return put_value(cache(), location, value);
}
bool ZELManager::put(const Location& location, const std::string& value) const {
  return put_value(cache(), location, value);
}

bool ZELManager::putRow(const Location& first, const double* values, unsigned int count) const {
  return on_location(zelapi::Typed<double>::setStep, first, [&] {
    return !cache()->leavesGap(first.path.c_str(), first.index, zelapi::kPutOption, count) &&
           cache()->setDoubleRow(first.path.c_str(), first.index, values, count, zelapi::kPutOption);
  });
}

bool ZELManager::putRows(const Location& first, const double* values, const std::vector<unsigned int>& extents) const {
  return on_location(zelapi::Typed<double>::setStep, first, [&] {
    return cache()->setDoubleBlock(first.path.c_str(), first.index, values, extents, zelapi::kPutOption);
  });
}

bool ZELManager::put(const std::string& path, const short& value, const INDEX& index) const {
  return put(located(path, index), value);
}
bool ZELManager::put(const std::string& path, const int& value, const INDEX& index) const {
  return put(located(path, index), value);
}
bool ZELManager::put(const std::string& path, const long& value, const INDEX& index) const {
  return put(located(path, index), value);
}
bool ZELManager::put(const std::string& path, const float& value, const INDEX& index) const {
  return put(located(path, index), value);
}
bool ZELManager::put(const std::string& path, const double& value, const INDEX& index) const {
  return put(located(path, index), value);
}
bool ZELManager::put(const std::string& path, const std::string& value, const INDEX& index) const {
  return put(located(path, index), value);
}

namespace {

template <class T>
T value_or_zero(const ZELManager& manager, const Location& location) {
  T value{};
  manager.get(location, value);
  return value;
}

}  // namespace

short ZELManager::shortValue(const Location& location) const { return value_or_zero<short>(*this, location); }
short ZELManager::shortValue(const std::string& path) const { return shortValue(located(path)); }
int ZELManager::intValue(const Location& location) const { return value_or_zero<int>(*this, location); }
int ZELManager::intValue(const std::string& path) const { return intValue(located(path)); }
long ZELManager::longValue(const Location& location) const { return value_or_zero<long>(*this, location); }
long ZELManager::longValue(const std::string& path) const { return longValue(located(path)); }
float ZELManager::floatValue(const Location& location) const { return value_or_zero<float>(*this, location); }
float ZELManager::floatValue(const std::string& path) const { return floatValue(located(path)); }
double ZELManager::doubleValue(const Location& location) const { return value_or_zero<double>(*this, location); }
double ZELManager::doubleValue(const std::string& path) const { return doubleValue(located(path)); }
std::string ZELManager::stringValue(const Location& location) const {
  return value_or_zero<std::string>(*this, location);
}
std::string ZELManager::stringValue(const std::string& path) const { return stringValue(located(path)); }
