// ZELManager ID and KEY lookups (option 4: the current record first, then the common part) and
// the binary and divided-record file modes.
#include <memory>

#include "zel/api/zel_handle.h"
#include "zel/api/zel_manager.h"
#include "zel/api/zel_manager_guard.h"
#include "zel/manager/cache_manager.h"

namespace {

// Finds entries of a class by ID or KEY and sets or queries the two file modes through the cache
// manager. The lookups fetch the manager before entering on_entry, so an exception from cache()
// itself leaves them unchanged; the mode methods call cache() inside mode_guard, which rewords
// that one too. Lists are returned by value, a location as a pointer to an object kept here.
constexpr E_FUNCTION_OPTION kLookupOption = 4;

// Runs f; a CoreLibraryException becomes "<prefix><what> in <cause>".
template <class F>
auto on_entry(const std::string& what, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const CoreLibraryException& e) {
    // The cause survives only as text, not nested as in on_location. For class A and id 12,
    // kPrefix is followed by getIDLocation:A<12>, then " in " and the cause.
    throw ZELManager::ZELManagerException(std::string(zelapi::kPrefix) + what + " in " + e.what());
  } catch (const Location::LocationException& e) {
    throw ZELManager::ZELManagerException(e.what());
  }
}

// Every exception at all becomes "<prefix><step>:".
template <class F>
auto mode_guard(const char* step, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    throw ZELManager::ZELManagerException(std::string(zelapi::kPrefix) + step + ":");
  }
}

// Replaces held by a new location of a found entry; a miss keeps the last one.
template <class Lookup>
Location* entry_location(std::unique_ptr<Location>& held, Lookup&& lookup) {
  const char* path = nullptr;
  std::vector<unsigned int> index;
  // The lookup must run first because it fills path and index. The new Location is complete before
  // held releases the old one, so a throwing constructor leaves the old one in place.
  if (lookup(&path, index) && path != nullptr) held = std::make_unique<Location>(std::string(path), INDEX(index));
  return held.get();
}

}  // namespace

std::vector<int> ZELManager::getIdList(const std::string& className) const {
  CacheManager* manager = cache();
  std::vector<int> ids;
  on_entry("getIDList:" + className, [&] { return manager->getIDList(className.c_str(), ids, kLookupOption); });
  return ids;
}

std::vector<std::string> ZELManager::getKeyList(const std::string& className) const {
  CacheManager* manager = cache();
  std::vector<std::string> keys;
  on_entry("getKeyList:" + className, [&] { return manager->getKeyList(className.c_str(), keys, kLookupOption); });
  return keys;
}

Location* ZELManager::getLocation(const std::string& className, int id) const {
  // This static is shared by all ZELManager objects and owns the Location: callers must not delete
  // the pointer, and the next hit through this overload destroys its target.
  static std::unique_ptr<Location> held;
  CacheManager* manager = cache();
  return on_entry("getIDLocation:" + className + "<" + std::to_string(id) + ">", [&] {
    return entry_location(held, [&](const char** path, std::vector<unsigned int>& index) {
      return manager->getIDLocation(className.c_str(), id, path, index, kLookupOption);
    });
  });
}

Location* ZELManager::getLocation(const std::string& className, const std::string& key) const {
  // Separate from the ID overload's holder, so a KEY lookup leaves a pointer obtained by ID valid.
  static std::unique_ptr<Location> held;
  CacheManager* manager = cache();
  return on_entry("getKeyLocation:" + className + "<" + key + ">", [&] {
    return entry_location(held, [&](const char** path, std::vector<unsigned int>& index) {
      return manager->getKeyLocation(className.c_str(), key.c_str(), path, index, kLookupOption);
    });
  });
}

bool ZELManager::setBinaryMode() {
  return mode_guard("setBinaryMode", [&] {
    cache()->setBinaryMode();
    // Failure shows only as an exception; false is not returned.
    return true;
  });
}

bool ZELManager::isBinaryMode() const {
  return mode_guard("isBinaryMode", [&] { return cache()->isBinaryMode(); });
}

bool ZELManager::setDivideMode() {
  return mode_guard("setDivideMode", [&] {
    cache()->setDivideMode(true);
    return true;
  });
}

bool ZELManager::isDivideMode() const {
  return mode_guard("isDivideMode", [&] { return cache()->isDivideMode(); });
}
