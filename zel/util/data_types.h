// Data-type vocabulary of ZEL files: the type codes, the built-in type-name table, name <-> code
// lookups, class predicates, value-slot sizes and the small number printers of virtual values.
#pragma once

#include <cstddef>

extern "C" {

// Type code of a definition. Valid codes are 1..15, 20 and 21; any other value is invalid.
enum E_DATA_TYPE : int {
  E_TYPE_NONE = 0,
  E_TYPE_OID = 1,
  E_TYPE_SHORT = 2,
  E_TYPE_INT = 3,
  E_TYPE_LONG = 4,
  E_TYPE_SINGLE = 5,
  E_TYPE_FLOAT = 6,
  E_TYPE_DOUBLE = 7,
  E_TYPE_STRING = 8,
  E_TYPE_ANY = 9,        // "*"
  E_TYPE_ID = 10,
  E_TYPE_ID_REF = 11,    // <Class,ID>
  E_TYPE_KEY = 12,
  E_TYPE_KEY_REF = 13,   // <Class,KEY>
  E_TYPE_SELECT = 14,
  E_TYPE_ARRAYSIZE = 15,
  E_TYPE_USER = 20,      // a structure type defined in the file
  E_TYPE_STRUCT = 21     // "~"
};

// One row of the built-in name table.
struct TDEF_TYPE_TABLE {
  const char* name;
  int size;  // declared size; descriptive only
  E_DATA_TYPE type;
};

// The 14 built-in names, sorted by byte order of the name (binary-searched).
extern const TDEF_TYPE_TABLE d_type_table[14];

// One typed value handed to the cache manager's put.
union TDEF_DATAINFO_VALUE {
  int ival;
  double dval;
  char* sval;
};

struct TDEF_DATAINFO_TYPE {
  E_DATA_TYPE type;
  TDEF_DATAINFO_VALUE value;
  short set;  // non-zero when a value is set
};

E_DATA_TYPE fcmgr_type_name2etype(const char* name);
// 1 for <Class,KEY>, 2 for <Class,ID>, else 0; class_out (may be null) needs room for strlen(type_text) + 1.
int fcmgr_get_keyindex_class(const char* type_text, char* class_out);
const char* fcmgr_type_etype2name(int type);

int fcmgr_good_datatype(int type);
int fcmgr_character_datatype(int type);
int fcmgr_number_datatype(int type);
int fcmgr_integer_datatype(int type);
int fcmgr_real_datatype(int type);
int fcmgr_entity_datatype(int type);
int fcmgr_struct_datatype(int type);

int fcmgr_get_typesize(int type);
int fcmgr_types_about(int type);
// New array of count uninitialised value slots (delete[] by the caller); null for count 0 or size 0.
char* fcmgr_create_entity(std::size_t count, int type);

// Printers into a caller buffer; 25 bytes suffice for every value.
int fcmgr_dtostr_print(char* buffer, double value);
int fcmgr_ftostr_print(char* buffer, float value);
int fcmgr_itostr_print(char* buffer, long value);
int fcmgr_numinfo_to_str_print(char* buffer, const TDEF_DATAINFO_TYPE* info, int zero_when_unset);

void fcmgr_time_watching(const char* message);

}  // extern "C"
