// How ZELManager turns library failures into its own exception: a CoreLibraryException becomes
// the operation's prefix, the location's full text, " in " and the cause, with the failure nested
// in it (what ran out or failed below stays within reach); a LocationException keeps its text; a
// KSException of the file handle gives its composed message.
#pragma once

#include <exception>
#include <string>

#include "zel/api/ks_exception.h"
#include "zel/api/zel_location.h"
#include "zel/api/zel_manager.h"
#include "zel/manager/core_library_exception.h"

namespace zelapi {

constexpr const char* kPrefix = "Kestrine core library Error:at ";

// Failures on a location: prefix "Kestrine core library Error:at <step>:", location, " in ", cause.
template <class F>
auto on_location(const char* step, const Location& location, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const CoreLibraryException& e) {
    const std::string where = location.str();
    std::throw_with_nested(
        ZELManager::ZELManagerException(std::string(kPrefix) + step + ":" + where + " in " + e.what()));
  } catch (const Location::LocationException& e) {
    throw ZELManager::ZELManagerException(e.what());
  }
}

// Failures without a location: prefix "Kestrine core library Error:at <step>:" and the cause.
template <class F>
auto without_location(const char* step, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const CoreLibraryException& e) {
    std::throw_with_nested(ZELManager::ZELManagerException(std::string(kPrefix) + step + ":" + e.what()));
  } catch (const Location::LocationException& e) {
    throw ZELManager::ZELManagerException(e.what());
  }
}

// Failures of the file handle: the KSException's composed message, with the KSException nested in
// it, so that the cause of an internal failure stays within reach (std::rethrow_if_nested).
template <class F>
auto from_handle(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (KSException& e) {
    std::throw_with_nested(ZELManager::ZELManagerException(e.GetErrorMessage()));
  }
}

}  // namespace zelapi
