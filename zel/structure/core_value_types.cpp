// Core value helpers of the structure cache: type predicates, conversions and status record.
#include "zel/structure/core_value_types.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zel/util/number_convert.h"

namespace CacheUtilCore {

// Implements the cache's slot and mode record and the conversions between texts, numbers and
// tagged values. Code that reads a tagged value checks its set flag first and then lets the type
// choose the union member, so an unset union is not read. Number texts go into the caller's
// buffer, while stored texts are handed back by pointer; newCopyStr alone allocates.
const char null_string[1] = {'\0'};

// The signed count is tested before the cast, because -3 would otherwise turn into a huge unsigned
// number. At least one slot exists, which makes the initial current slot 0 valid.
StructureCacheStatus::StructureCacheStatus(const StructureCacheOption& option)
    : number_(option.slotCount < 1 ? 1u : static_cast<unsigned>(option.slotCount)), spec_(option.arraySizeSpec) {}

StructureCacheStatus::StructureCacheStatus(unsigned number, GlobalArraySizeSpecType spec)
    : number_(number < 1 ? 1u : number), spec_(spec) {}

bool StructureCacheStatus::changeCurrent(unsigned s) {
  if (s >= number_) return false;
  current_ = s;
  return true;
}

unsigned maxNumber() { return 4294967295u; }
int maxInteger() { return 2147483647; }

char* newCopyStr(const char* text) {
  if (text == nullptr) return nullptr;
  const std::size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

const char* nullString() { return null_string; }

// Reads leading digits, so "12ab" gives 12 and a text without digits gives 0. The clamp matters
// where long is wider than int: "3000000000" gives 2147483647. Where both have the same width,
// strtol itself saturates.
int convertInteger(const char* text) {
  if (text == nullptr) return 0;
  errno = 0;
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

double convertDouble(const char* text) {
  if (text == nullptr) return 0.0;
  return std::strtod(text, nullptr);
}

char* convertString(double value, char* buffer) {
  return UtilNumberConvert::PrecisionRealNumber(value, buffer);
}

char* convertString(int value, char* buffer) { return UtilNumberConvert::IntToA(value, buffer, nullptr); }

char* convertString(short value, char* buffer) { return UtilNumberConvert::IntToA(value, buffer, nullptr); }

// The cast makes the byte print as a number: 65 becomes "65", not the letter A.
char* convertString(unsigned char value, char* buffer) {
  std::snprintf(buffer, 32, "%d", static_cast<int>(value));
  return buffer;
}

// Callers must use the returned pointer rather than the buffer, since a set text leaves the buffer
// untouched and an unknown type yields null.
char* convertString(const CoreCacheDataInfo& info, char* buffer) {
  if (info.set) {
    switch (info.type) {
      case BaseByte: return convertString(info.value.byteValue, buffer);
      case BaseShort: return convertString(info.value.shortValue, buffer);
      case BaseInt: case BaseLong: case BaseId: case BaseIdRef: return convertString(info.value.intValue, buffer);
      case BaseFloat: case BaseDouble: return convertString(info.value.doubleValue, buffer);
      case BaseString: case BaseKey: case BaseKeyRef: return info.value.stringValue;
      default: return nullptr;
    }
  }
  // A null element still gets a text that suits its type: "0", "0.0" or an empty string.
  switch (info.type) {
    case BaseByte: case BaseShort: case BaseInt: case BaseLong: case BaseId: case BaseIdRef:
      std::strcpy(buffer, "0");
      return buffer;
    case BaseFloat: case BaseDouble:
      std::strcpy(buffer, "0.0");
      return buffer;
    case BaseString: case BaseKey: case BaseKeyRef:
      buffer[0] = '\0';
      return buffer;
    default:
      return nullptr;
  }
}

bool structureType(BaseDataType type) { return type == BaseStructure; }


int groupType(BaseDataType type) {
  // The byte type is asked for separately because integerType() does not include it.
  if (type == BaseByte || integerType(type)) return 3;
  if (realType(type)) return 6;
  if (stringType(type)) return 10;
  return 0;
}

// Widens a short, but does not convert other types: a set byte, real or text value yields the
// default just as a null element does.
int getIntegerInfo(CoreCacheDataInfo& info, int defaultValue) {
  if (!info.set) return defaultValue;
  if (info.type == BaseShort) return info.value.shortValue;
  if (info.type == BaseInt || info.type == BaseLong || info.type == BaseId || info.type == BaseIdRef) {
    return info.value.intValue;
  }
  return defaultValue;
}

double getRealInfo(CoreCacheDataInfo& info, double defaultValue) {
  if (info.set && realType(info.type)) return info.value.doubleValue;
  return defaultValue;
}

// Returns the stored pointer or the caller's default without copying, so the result must not be
// freed as if it were a new string.
char* getStringInfo(CoreCacheDataInfo& info, char* defaultValue) {
  if (info.set && stringType(info.type)) return info.value.stringValue;
  return defaultValue;
}

}  // namespace CacheUtilCore
