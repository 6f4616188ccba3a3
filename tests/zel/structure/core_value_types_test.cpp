// Storage-type predicates, tagged value texts and extraction, and the cache status record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zel/structure/core_value_types.h"

using namespace CacheUtilCore;

// Checks the predicates against one table of codes, including codes in the gaps such as 5, 8, 55
// and 101, which must fail each predicate and have group 0.
TEST(CoreValueTypes, PredicatesAndGroups) {
  // code: entity, structure, integer, real, string, group
  struct Row { int code; bool entity, structure, integer, real, string; int group; };
  // The group is one code standing for a family: 3 for integers, 6 for reals, 10 for strings. Code
  // 1 belongs to group 3 although integerType refuses it, and 100 is a structure but not an
  // entity.
  const Row rows[] = {
      {0, false, false, false, false, false, 0},  {1, true, false, false, false, false, 3},
      {2, true, false, true, false, false, 3},    {3, true, false, true, false, false, 3},
      {4, true, false, true, false, false, 3},    {5, false, false, false, false, false, 0},
      {6, true, false, false, true, false, 6},    {7, true, false, false, true, false, 6},
      {8, false, false, false, false, false, 0},  {10, true, false, false, false, true, 10},
      {51, true, false, true, false, false, 3},   {52, true, false, true, false, false, 3},
      {53, true, false, false, false, true, 10},  {54, true, false, false, false, true, 10},
      {55, false, false, false, false, false, 0}, {100, false, true, false, false, false, 0},
      {101, false, false, false, false, false, 0},
  };
  for (const auto& r : rows) {
    // Adds the code to failure messages, since the rows share the same checks.
    SCOPED_TRACE(r.code);
    const auto t = static_cast<BaseDataType>(r.code);
    EXPECT_EQ(entityType(t), r.entity);
    EXPECT_EQ(structureType(t), r.structure);
    EXPECT_EQ(integerType(t), r.integer);
    EXPECT_EQ(realType(t), r.real);
    EXPECT_EQ(stringType(t), r.string);
    EXPECT_EQ(groupType(t), r.group);
  }
}

// convertString either returns the stored text itself or writes into the caller's buffer and
// returns that. Callers must use the returned pointer, because the buffer is left alone for a set
// string.
TEST(CoreValueTypes, ConvertTaggedValue) {
  char buffer[32] = "x";
  char text[] = "hello";
  CoreCacheDataInfo info{};

  info.type = BaseString;
  info.set = true;
  info.value.stringValue = text;
  // Compares addresses, not characters: the result is the stored pointer and no copy is made.
  EXPECT_EQ(convertString(info, buffer), text);
  EXPECT_STREQ(buffer, "x");
  info.set = false;
  // An unset string yields an empty text in the buffer, even though the value still points to
  // "hello".
  EXPECT_EQ(convertString(info, buffer), buffer);
  EXPECT_STREQ(buffer, "");

  info.type = BaseByte;
  info.set = true;
  // 200 is above the signed 8-bit range, so printing the byte as signed would show -56.
  info.value.byteValue = 200;
  EXPECT_STREQ(convertString(info, buffer), "200");
  info.type = BaseShort;
  info.value.shortValue = -32768;
  EXPECT_STREQ(convertString(info, buffer), "-32768");
  info.type = BaseId;
  info.value.intValue = -5;
  EXPECT_STREQ(convertString(info, buffer), "-5");
  info.type = BaseFloat;
  info.value.doubleValue = 0.5;
  EXPECT_STREQ(convertString(info, buffer), "0.5");

  // Unset numbers get a default text by family: "0.0" for a real type and "0" for an integer type.
  // The 0.5 stored before must not show through.
  info.set = false;
  info.type = BaseDouble;
  EXPECT_STREQ(convertString(info, buffer), "0.0");
  info.type = BaseIdRef;
  EXPECT_STREQ(convertString(info, buffer), "0");

  // A structure has no text, set or not, so callers must expect a null pointer.
  info.type = BaseStructure;
  EXPECT_EQ(convertString(info, buffer), nullptr);
  info.set = true;
  EXPECT_EQ(convertString(info, buffer), nullptr);
}

// Each getter returns its default when the item is unset or its type is of another family. A set
// byte is not accepted as an integer, so -1 comes back instead of 9.
TEST(CoreValueTypes, ExtractWithDefaults) {
  CoreCacheDataInfo info{};
  info.set = true;
  info.type = BaseByte;
  info.value.byteValue = 9;
  EXPECT_EQ(getIntegerInfo(info, -1), -1);
  info.type = BaseShort;
  info.value.intValue = 0;
  info.value.shortValue = -3;
  EXPECT_EQ(getIntegerInfo(info, 0), -3);
  info.type = BaseKey;
  char key[] = "k";
  info.value.stringValue = key;
  // The getter hands out the stored pointer, so the text lives only as long as its owner keeps it.
  EXPECT_EQ(getStringInfo(info, nullptr), key);
  EXPECT_DOUBLE_EQ(getRealInfo(info, 2.5), 2.5);
  info.type = BaseDouble;
  info.value.doubleValue = 1.25;
  EXPECT_DOUBLE_EQ(getRealInfo(info, 0.0), 1.25);
  // Type and value still fit, so the default 7.0 shows that the set flag alone blocks the reading.
  info.set = false;
  EXPECT_DOUBLE_EQ(getRealInfo(info, 7.0), 7.0);
}

// Reading stops at the first character that does not fit, and text without a leading number gives
// 0. A number too large for int is held at the maximum, and "2.5e1x" is read as 2.5 * 10 = 25.
TEST(CoreValueTypes, TextToNumber) {
  EXPECT_EQ(convertInteger("123abc"), 123);
  EXPECT_EQ(convertInteger("abc"), 0);
  EXPECT_EQ(convertInteger("  -17"), -17);
  EXPECT_EQ(convertInteger("99999999999999999999"), 2147483647);
  EXPECT_DOUBLE_EQ(convertDouble(""), 0.0);
  EXPECT_DOUBLE_EQ(convertDouble("2.5e1x"), 25.0);
}

TEST(CoreValueTypes, SmallHelpers) {
  EXPECT_EQ(maxNumber(), 4294967295u);
  EXPECT_EQ(maxInteger(), 2147483647);
  EXPECT_EQ(newCopyStr(nullptr), nullptr);
  // The copy is a new array owned by the caller and must be released with delete[]; a null input
  // gives null and allocates nothing.
  char* copy = newCopyStr("abc");
  EXPECT_STREQ(copy, "abc");
  delete[] copy;
  EXPECT_EQ(nullString(), CoreCacheDefaultValue::stringValue());
  EXPECT_STREQ(nullString(), "");
  char buffer[32];
  // The casts choose the overloads for the small integer types; a plain literal would be an int.
  EXPECT_STREQ(convertString(static_cast<unsigned char>(255), buffer), "255");
  EXPECT_STREQ(convertString(static_cast<short>(-2), buffer), "-2");
}

// Slots are numbered from 0, so with two slots 1 is the last valid one. A refused change leaves
// the current slot as it was.
TEST(CoreValueTypes, StatusSlots) {
  StructureCacheStatus status(StructureCacheOption{2039, 0.75f, 2, ArraySizeRigidMulti});
  EXPECT_EQ(status.number(), 2u);
  EXPECT_EQ(status.current(), 0u);
  EXPECT_EQ(status.getArraySizeSpec(), ArraySizeRigidMulti);
  EXPECT_TRUE(status.changeCurrent(1));
  EXPECT_FALSE(status.changeCurrent(2));
  EXPECT_EQ(status.current(), 1u);
  status.changeArraySizeSpec(ArraySizeRagged);
  EXPECT_EQ(status.getArraySizeSpec(), ArraySizeRagged);

  // Slot counts below 1 are raised to 1, so a status has at least one slot.
  for (int slots : {0, -4}) {
    StructureCacheStatus one(StructureCacheOption{2039, 0.75f, slots, ArraySizeRagged});
    EXPECT_EQ(one.number(), 1u) << slots;
  }
}
