// Data-type vocabulary: name table, lookups, class masks, slot sizes and value printers.
#include "zel/util/data_types.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

extern "C" {

const TDEF_TYPE_TABLE d_type_table[14] = {
    {"*", 0, E_TYPE_ANY},           {"ID", 4, E_TYPE_ID},          {"KEY", 0, E_TYPE_KEY},
    {"arraysize", 0, E_TYPE_ARRAYSIZE}, {"double", 8, E_TYPE_DOUBLE}, {"float", 8, E_TYPE_FLOAT},
    {"int", 4, E_TYPE_INT},         {"long", 4, E_TYPE_LONG},      {"oid", 8, E_TYPE_OID},
    {"select", 0, E_TYPE_SELECT},   {"short", 4, E_TYPE_SHORT},    {"single", 8, E_TYPE_SINGLE},
    {"string", 0, E_TYPE_STRING},   {"~", 0, E_TYPE_STRUCT},
};

namespace {

constexpr int kTableRows = 14;
// Largest text any printer here produces ("%-19.17G" of a negative double with a 3-digit exponent).
constexpr std::size_t kPrintBuffer = 25;

// Double to float rounded to nearest as the hardware does, without the undefined out-of-range
// conversion: magnitudes from halfway between the largest float and 2^128 on become infinity, those
// below it the largest float (so 3.4028235E+38, the largest float in 8 digits, stays finite).
float narrow_to_float(double value) {
  constexpr double kLargest = static_cast<double>(std::numeric_limits<float>::max());
  constexpr double kHalfway = 0x1.ffffffp127;  // largest float + half its unit in the last place
  const double magnitude = value < 0 ? -value : value;
  if (magnitude > kLargest) {
    const float bound = magnitude >= kHalfway ? std::numeric_limits<float>::infinity()
                                              : std::numeric_limits<float>::max();
    return value < 0 ? -bound : bound;
  }
  return static_cast<float>(value);
}

bool in_mask(int type, unsigned long long mask) {
  if (type < 0 || type >= 64) return false;
  return ((mask >> type) & 1ULL) != 0;
}

}  // namespace

E_DATA_TYPE fcmgr_type_name2etype(const char* name) {
  if (name == nullptr) return E_TYPE_USER;
  int low = 0;
  int high = kTableRows;
  while (low < high) {
    const int middle = (low + high) / 2;
    const int cmp = std::strcmp(d_type_table[middle].name, name);
    if (cmp < 0) {
      low = middle + 1;
    } else if (cmp > 0) {
      high = middle;
    } else {
      return d_type_table[middle].type;
    }
  }
  switch (fcmgr_get_keyindex_class(name, nullptr)) {
    case 1: return E_TYPE_KEY_REF;
    case 2: return E_TYPE_ID_REF;
    default: return E_TYPE_USER;
  }
}

int fcmgr_get_keyindex_class(const char* type_text, char* class_out) {
  if (class_out != nullptr) class_out[0] = '\0';
  if (type_text == nullptr) return 0;
  std::size_t out_len = 0;
  const char* p = type_text;
  // Before the comma: collect the class name, skipping blanks and '<'.
  for (; *p != '\0' && *p != ','; ++p) {
    if (*p == ' ' || *p == '\t' || *p == '<') continue;
    if (class_out != nullptr) {
      class_out[out_len++] = *p;
      class_out[out_len] = '\0';
    }
  }
  if (*p != ',') return 0;
  // After the comma: stop at the first letter.
  while (*p != '\0' && !std::isalpha(static_cast<unsigned char>(*p))) ++p;
  if (std::strncmp(p, "KEY", 3) == 0) return 1;
  if (std::strncmp(p, "ID", 2) == 0) return 2;
  return 0;
}

const char* fcmgr_type_etype2name(int type) {
  for (const auto& row : d_type_table) {
    if (row.type == type) return row.name;
  }
  return nullptr;
}

int fcmgr_good_datatype(int type) { return in_mask(type, 0x30fffeULL) ? 1 : 0; }
int fcmgr_character_datatype(int type) { return in_mask(type, 0x7300ULL) ? 1 : 0; }
int fcmgr_number_datatype(int type) { return in_mask(type, 0x8cfcULL) ? 1 : 0; }
int fcmgr_integer_datatype(int type) { return in_mask(type, 0x8c1cULL) ? 1 : 0; }
int fcmgr_real_datatype(int type) { return (type >= 5 && type <= 7) ? 1 : 0; }
int fcmgr_entity_datatype(int type) { return (type >= 2 && type <= 15) ? 1 : 0; }
int fcmgr_struct_datatype(int type) { return (type == 20 || type == 21) ? 1 : 0; }

int fcmgr_get_typesize(int type) {
  switch (type) {
    case E_TYPE_SHORT: case E_TYPE_INT: case E_TYPE_LONG: case E_TYPE_ID: case E_TYPE_ID_REF:
    case E_TYPE_ARRAYSIZE:
      return 4;
    case E_TYPE_OID: case E_TYPE_SINGLE: case E_TYPE_FLOAT: case E_TYPE_DOUBLE: case E_TYPE_STRING:
    case E_TYPE_ANY: case E_TYPE_KEY: case E_TYPE_KEY_REF: case E_TYPE_SELECT:
      return 8;
    default:
      return 0;
  }
}

int fcmgr_types_about(int type) {
  switch (type) {
    case E_TYPE_SHORT: case E_TYPE_INT: case E_TYPE_ARRAYSIZE: return E_TYPE_INT;
    case E_TYPE_LONG: return E_TYPE_LONG;
    case E_TYPE_SINGLE: case E_TYPE_FLOAT: return E_TYPE_FLOAT;
    case E_TYPE_DOUBLE: return E_TYPE_DOUBLE;
    case E_TYPE_STRING: case E_TYPE_SELECT: return E_TYPE_STRING;
    default: return type;
  }
}

// A count whose byte size overflows, or memory that cannot be had, gives null: nothing here throws.
char* fcmgr_create_entity(std::size_t count, int type) {
  const auto size = static_cast<std::size_t>(fcmgr_get_typesize(type));
  if (count == 0 || size == 0) return nullptr;
  if (count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
  return new (std::nothrow) char[count * size];
}

int fcmgr_dtostr_print(char* buffer, double value) {
  return std::snprintf(buffer, kPrintBuffer, "%-19.17G", value);
}

// Eight significant digits, or nine where eight would read back as another float (about one float
// in seventy).
int fcmgr_ftostr_print(char* buffer, float value) {
  const int n = std::snprintf(buffer, kPrintBuffer, "%-10.8G", static_cast<double>(value));
  if (std::isnan(value) || std::strtof(buffer, nullptr) == value) return n;
  return std::snprintf(buffer, kPrintBuffer, "%-10.9G", static_cast<double>(value));
}

int fcmgr_itostr_print(char* buffer, long value) {
  return std::snprintf(buffer, kPrintBuffer, "%ld", value);
}

int fcmgr_numinfo_to_str_print(char* buffer, const TDEF_DATAINFO_TYPE* info, int zero_when_unset) {
  if (buffer == nullptr || info == nullptr) return -1;
  const int type = info->type;
  const bool is_integer = fcmgr_integer_datatype(type) != 0;
  const bool is_text = fcmgr_character_datatype(type) != 0;
  if (info->set != 0) {
    if (is_integer) {
      fcmgr_itostr_print(buffer, info->value.ival);
      return 1;
    }
    if (type == E_TYPE_SINGLE || type == E_TYPE_FLOAT) {
      fcmgr_ftostr_print(buffer, narrow_to_float(info->value.dval));
      return 1;
    }
    if (type == E_TYPE_DOUBLE) {
      fcmgr_dtostr_print(buffer, info->value.dval);
      return 1;
    }
  } else {
    if (zero_when_unset == 0) return 0;
    if (is_integer) {
      fcmgr_itostr_print(buffer, 0);
      return 1;
    }
    if (fcmgr_real_datatype(type)) {
      fcmgr_ftostr_print(buffer, 0.0f);
      return 1;
    }
  }
  if (is_text) {
    buffer[0] = '\0';
    return 0;
  }
  return -1;
}

void fcmgr_time_watching(const char* /*message*/) {}

}  // extern "C"
