// Type names, classes, slot sizes and the value printers of the data-type vocabulary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zel/util/data_types.h"

// Checks the code-to-name mapping, the classes and the printers of the data types against literal
// tables of expected results. Codes tie the tests together: a name or a reference such as
// "<Cell,KEY>" becomes a code, and the predicates, slot size and entity allocation then work from
// that code alone. The printers write into a buffer of the caller and report either a length or a
// status, so their tests look at both the return value and the text left behind.
TEST(DataTypes, BuiltinNamesRoundTrip) {
  for (const auto& row : d_type_table) {
    EXPECT_EQ(fcmgr_type_name2etype(row.name), row.type) << row.name;
    EXPECT_STREQ(fcmgr_type_etype2name(row.type), row.name);
  }
  // A strict ascending order over the 14 rows also rules out a name that occurs twice.
  for (int i = 1; i < 14; ++i) EXPECT_LT(std::strcmp(d_type_table[i - 1].name, d_type_table[i].name), 0);
  EXPECT_EQ(fcmgr_type_name2etype("oid"), 1);
  EXPECT_EQ(fcmgr_type_name2etype("~"), 21);
  EXPECT_EQ(fcmgr_type_name2etype("*"), 9);
}

TEST(DataTypes, OtherNamesAndReferenceForms) {
  struct Case { const char* name; int type; };
  // Names are matched with regard to case, and whatever is not known, the empty name included,
  // becomes 20. In a reference the text after the comma needs only to begin with KEY or ID, so
  // KEYS gives 13 and IDX gives 11, while key gives 20.
  const Case cases[] = {{"Int", 20}, {"DOUBLE", 20}, {"my_struct", 20}, {"", 20}, {"<Cell,KEY>", 13},
                        {"< Cell , ID >", 11}, {"<Cell,key>", 20}, {"<Cell,KEYS>", 13}, {"<Cell,IDX>", 11}};
  for (const auto& c : cases) EXPECT_EQ(fcmgr_type_name2etype(c.name), c.type) << c.name;
}

TEST(DataTypes, KeyIndexClass) {
  struct Case { const char* text; int result; const char* class_name; };
  // The result is 2 for ID, 1 for KEY and 0 for no reference. The class name runs up to the first
  // comma with blanks dropped, so a '>' before the comma stays in it: "<C>x,KEY" yields "C>x".
  const Case cases[] = {{"< Cell , ID >", 2, "Cell"}, {"Cell", 0, "Cell"}, {"<,KEY>", 1, ""},
                        {"<Cell,, ID>", 2, "Cell"}, {"<C>x,KEY", 1, "C>x"}, {"\t<A B,KEY>", 1, "AB"}};
  for (const auto& c : cases) {
    // The old content shows that an empty class name is really written, as "<,KEY>" requires.
    char buffer[64] = "junk";
    EXPECT_EQ(fcmgr_get_keyindex_class(c.text, buffer), c.result) << c.text;
    EXPECT_STREQ(buffer, c.class_name) << c.text;
  }
  EXPECT_EQ(fcmgr_get_keyindex_class("<Cell,KEY>", nullptr), 1);
}

TEST(DataTypes, CodesWithoutName) {
  // 11 and 13 are valid types reached through reference forms, and 20 stands for each unknown
  // name, so none of them has one name to give back.
  for (int code : {11, 13, 20, 0, 99, -1}) EXPECT_EQ(fcmgr_type_etype2name(code), nullptr) << code;
}

TEST(DataTypes, ClassPredicatesMatchTable) {
  // code: good, character, number, integer, real, entity, struct, slot bytes, storage code
  struct Row { int code, good, chr, num, integer, real, entity, strct, size, about; };
  // Integer types take 4 bytes, and the other types with a slot take 8. Code 1 is good and has a
  // slot but belongs to no class. Several codes share a storage code, as 2 and 15 both map to 3,
  // and a code that is not good comes back unchanged.
  const Row rows[] = {
      {1, 1, 0, 0, 0, 0, 0, 0, 8, 1},    {2, 1, 0, 1, 1, 0, 1, 0, 4, 3},    {3, 1, 0, 1, 1, 0, 1, 0, 4, 3},
      {4, 1, 0, 1, 1, 0, 1, 0, 4, 4},    {5, 1, 0, 1, 0, 1, 1, 0, 8, 6},    {6, 1, 0, 1, 0, 1, 1, 0, 8, 6},
      {7, 1, 0, 1, 0, 1, 1, 0, 8, 7},    {8, 1, 1, 0, 0, 0, 1, 0, 8, 8},    {9, 1, 1, 0, 0, 0, 1, 0, 8, 9},
      {10, 1, 0, 1, 1, 0, 1, 0, 4, 10},  {11, 1, 0, 1, 1, 0, 1, 0, 4, 11},  {12, 1, 1, 0, 0, 0, 1, 0, 8, 12},
      {13, 1, 1, 0, 0, 0, 1, 0, 8, 13},  {14, 1, 1, 0, 0, 0, 1, 0, 8, 8},   {15, 1, 0, 1, 1, 0, 1, 0, 4, 3},
      {20, 1, 0, 0, 0, 0, 0, 1, 0, 20},  {21, 1, 0, 0, 0, 0, 0, 1, 0, 21},  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {16, 0, 0, 0, 0, 0, 0, 0, 0, 16},  {19, 0, 0, 0, 0, 0, 0, 0, 0, 19},  {22, 0, 0, 0, 0, 0, 0, 0, 0, 22},
      {64, 0, 0, 0, 0, 0, 0, 0, 0, 64},  {200, 0, 0, 0, 0, 0, 0, 0, 0, 200}, {-3, 0, 0, 0, 0, 0, 0, 0, 0, -3},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(fcmgr_good_datatype(r.code), r.good);
    EXPECT_EQ(fcmgr_character_datatype(r.code), r.chr);
    EXPECT_EQ(fcmgr_number_datatype(r.code), r.num);
    EXPECT_EQ(fcmgr_integer_datatype(r.code), r.integer);
    EXPECT_EQ(fcmgr_real_datatype(r.code), r.real);
    EXPECT_EQ(fcmgr_entity_datatype(r.code), r.entity);
    EXPECT_EQ(fcmgr_struct_datatype(r.code), r.strct);
    EXPECT_EQ(fcmgr_get_typesize(r.code), r.size);
    EXPECT_EQ(fcmgr_types_about(r.code), r.about);
  }
}

TEST(DataTypes, CreateEntity) {
  EXPECT_EQ(fcmgr_create_entity(0, 2), nullptr);
  EXPECT_EQ(fcmgr_create_entity(3, 20), nullptr);
  // With 4-byte slots and a 64-bit size, 2^62 slots need 2^64 bytes, which wraps to 0; a plain
  // multiplication would therefore ask for a tiny block.
  EXPECT_EQ(fcmgr_create_entity(SIZE_MAX / 4 + 1, 2), nullptr);  // byte size past the address range
  char* slots = fcmgr_create_entity(3, 2);
  ASSERT_NE(slots, nullptr);
  std::memset(slots, 0, 12);  // 12 bytes are usable (checked under AddressSanitizer)
  // The caller owns the slots and must release them with the array form of delete.
  delete[] slots;
}

TEST(DataTypes, Printers) {
  char buffer[32];
  // Seventeen significant digits bring back the same double; with "0." in front they make 19
  // characters, the width to which shorter values are filled with blanks.
  EXPECT_EQ(fcmgr_dtostr_print(buffer, 0.1), 19);
  EXPECT_STREQ(buffer, "0.10000000000000001");
  fcmgr_dtostr_print(buffer, 1.0);
  EXPECT_STREQ(buffer, "1                  ");  // 1 and 18 blanks
  EXPECT_EQ(fcmgr_dtostr_print(buffer, -1.2345678901234567e-300), 24);
  EXPECT_EQ(fcmgr_ftostr_print(buffer, 123456789.0f), 13);
  EXPECT_STREQ(buffer, "1.2345679E+08");
  fcmgr_ftostr_print(buffer, 1.26877345e-11f);  // eight digits would read back as another float
  EXPECT_STREQ(buffer, "1.26877345E-11");
  EXPECT_EQ(fcmgr_itostr_print(buffer, -42), 3);
  EXPECT_STREQ(buffer, "-42");
}

TEST(DataTypes, NumInfoToText) {
  char buffer[32];
  TDEF_DATAINFO_TYPE info{};

  info.type = E_TYPE_DOUBLE;
  info.set = 0;
  std::strcpy(buffer, "keep");
  // An unset value is skipped when the last argument is 0 and printed as zero when it is 1.
  EXPECT_EQ(fcmgr_numinfo_to_str_print(buffer, &info, 0), 0);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(fcmgr_numinfo_to_str_print(buffer, &info, 1), 1);
  EXPECT_STREQ(buffer, "0         ");  // 0 and nine blanks

  info.type = E_TYPE_OID;
  info.set = 1;
  std::strcpy(buffer, "keep");
  EXPECT_EQ(fcmgr_numinfo_to_str_print(buffer, &info, 1), -1);
  EXPECT_STREQ(buffer, "keep");

  info.type = E_TYPE_ARRAYSIZE;
  info.value.ival = -7;
  EXPECT_EQ(fcmgr_numinfo_to_str_print(buffer, &info, 0), 1);
  EXPECT_STREQ(buffer, "-7");

  info.type = E_TYPE_SINGLE;
  info.value.dval = 0.1;  // rounded to float first
  EXPECT_EQ(fcmgr_numinfo_to_str_print(buffer, &info, 0), 1);
  EXPECT_STREQ(buffer, "0.1       ");
  info.value.dval = 1e300;  // beyond the float range: infinity, not undefined behaviour
  EXPECT_EQ(fcmgr_numinfo_to_str_print(buffer, &info, 0), 1);
  EXPECT_STREQ(buffer, "INF       ");
  info.value.dval = -3.4028235e38;  // the largest float written in 8 digits rounds to it, not to infinity
  EXPECT_EQ(fcmgr_numinfo_to_str_print(buffer, &info, 0), 1);
  EXPECT_STREQ(buffer, "-3.4028235E+38");

  info.type = E_TYPE_DOUBLE;
  info.value.dval = 0.1;
  EXPECT_EQ(fcmgr_numinfo_to_str_print(buffer, &info, 0), 1);
  EXPECT_STREQ(buffer, "0.10000000000000001");

  info.type = E_TYPE_KEY;
  std::strcpy(buffer, "keep");
  // Unlike the unset double above, which left the buffer alone, a key type empties the buffer
  // although the result is also 0.
  EXPECT_EQ(fcmgr_numinfo_to_str_print(buffer, &info, 0), 0);
  EXPECT_STREQ(buffer, "");
  info.set = 0;
  std::strcpy(buffer, "keep");
  EXPECT_EQ(fcmgr_numinfo_to_str_print(buffer, &info, 1), 0);
  EXPECT_STREQ(buffer, "");
}
