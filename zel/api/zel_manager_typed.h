// The cache manager's typed get and set for each value type of ZELManager, with the option values
// of the public interface and the step names that its failure texts carry.
#pragma once

#include <string>

#include "zel/api/zel_location.h"
#include "zel/manager/cache_manager.h"

namespace zelapi {

// Gives the cache manager's differently named typed calls one common shape, so that templates such
// as get_value and put_value can be written once for all value types. The value type picks the
// specialization at compile time, and a type without one does not compile. A get passes on the
// location's path, index and definition hint; a set passes no hint. The read option is the write
// option 0x4000 plus 4, the value kLookupOption also has.
constexpr E_FUNCTION_OPTION kGetOption = 0x4004;
constexpr E_FUNCTION_OPTION kPutOption = 0x4000;

// Per value type: the cache manager's get and set and the step names of their failures.
template <class T>
struct Typed;

template <>
struct Typed<short> {
  static constexpr const char* getStep = "getShort";
  static constexpr const char* setStep = "setShort";
  static bool get(CacheManager* m, const Location& l, short& v, bool& s) {
    // Two results come back: the return value and s. get_value takes v over only when both are
    // true, so s has to be passed through.
    return m->getShort(l.path.c_str(), l.index, v, s, kGetOption, &l.definitionHint());
  }
  static bool set(CacheManager* m, const Location& l, short v) {
    return m->setShort(l.path.c_str(), l.index, v, kPutOption);
  }
};

template <>
struct Typed<int> {
  static constexpr const char* getStep = "getInteger";
  static constexpr const char* setStep = "setInt";
  static bool get(CacheManager* m, const Location& l, int& v, bool& s) {
    return m->getInteger(l.path.c_str(), l.index, v, s, kGetOption, &l.definitionHint());
  }
  static bool set(CacheManager* m, const Location& l, int v) {
    return m->setInt(l.path.c_str(), l.index, v, kPutOption);
  }
};

// long and int are distinct types even on platforms where both have 32 bits, so each needs its own
// specialization.
template <>
struct Typed<long> {
  static constexpr const char* getStep = "getLong";
  static constexpr const char* setStep = "setLong";
  static bool get(CacheManager* m, const Location& l, long& v, bool& s) {
    return m->getLong(l.path.c_str(), l.index, v, s, kGetOption, &l.definitionHint());
  }
  static bool set(CacheManager* m, const Location& l, long v) {
    return m->setLong(l.path.c_str(), l.index, v, kPutOption);
  }
};

template <>
struct Typed<float> {
  static constexpr const char* getStep = "getFloat";
  static constexpr const char* setStep = "setFloat";
  static bool get(CacheManager* m, const Location& l, float& v, bool& s) {
    return m->getFloat(l.path.c_str(), l.index, v, s, kGetOption, &l.definitionHint());
  }
  static bool set(CacheManager* m, const Location& l, float v) {
    // setFloat is handed a double. Widening is exact, so 0.1f arrives as about 0.100000001490116,
    // not as 0.1.
    return m->setFloat(l.path.c_str(), l.index, static_cast<double>(v), kPutOption, true);
  }
};

template <>
struct Typed<double> {
  static constexpr const char* getStep = "getDouble";
  // putRow and putRows use this step name too, so a failed row or block write also reads
  // setDouble.
  static constexpr const char* setStep = "setDouble";
  static bool get(CacheManager* m, const Location& l, double& v, bool& s) {
    return m->getDouble(l.path.c_str(), l.index, v, s, kGetOption, &l.definitionHint());
  }
  static bool set(CacheManager* m, const Location& l, double v) {
    return m->setDouble(l.path.c_str(), l.index, v, kPutOption, true);
  }
};

template <>
struct Typed<std::string> {
  static constexpr const char* getStep = "getString";
  static constexpr const char* setStep = "setString";
  static bool get(CacheManager* m, const Location& l, std::string& v, bool& s) {
    return m->getString(l.path.c_str(), l.index, v, s, kGetOption, &l.definitionHint());
  }
  // Takes the text by reference, so this step makes no copy of it.
  static bool set(CacheManager* m, const Location& l, const std::string& v) {
    return m->setString(l.path.c_str(), l.index, v, kPutOption);
  }
};

}  // namespace zelapi
