// Virtual definitions and their value stores: a table with columns, as the cache manager's sheet
// builds it, and the element arithmetic of one store.
#include "zel/define/virtual_cache.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Index = std::vector<unsigned int>;

double readDouble(VirtualCacheData& v, const char* path, Index index, bool& set) {
  double d = -1;
  E_DATA_TYPE type = E_TYPE_NONE;
  set = false;
  EXPECT_EQ(v.getDataIndexed(path, index, &d, type, set, 0x4000), 1) << path;
  return d;
}

class SheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sheet.insertDEF("GraphSheet[]", "~", 0, 99), 1);
    ASSERT_EQ(sheet.insertDEF("GraphSheet[].A", "float", 1, 99), 1);
    sheet.started = sheet.active = 1;
  }
  VirtualCacheData sheet;
};

TEST(VirtualCacheData, InactiveStoreDoesNothing) {
  VirtualCacheData v;
  EXPECT_EQ(v.insertDEF("T[]", "~", 0, 0), 0);
  EXPECT_EQ(v.insertDEF("T[]", "~", 0, 99), 1);  // forced while inactive
  EXPECT_EQ(v.insertDEF("T[].B", "int", 5, 99), 1);
  DefineTable* d = nullptr;
  EXPECT_EQ(v.get_def("T[]", &d, 0x08), 0);
  EXPECT_EQ(v.erase(0u), 1);
  EXPECT_EQ(v.erase("T[]"), 1);
  v.clear();
  EXPECT_EQ(v.putData("T[].B", Index{0}, "1", 0x4000), 0);
  unsigned int row = 9;
  EXPECT_EQ(v.getRow("T[]", Index{}, &row), 0);
  EXPECT_EQ(row, 9u);  // outputs untouched too
  std::vector<int> idx{5};
  EXPECT_EQ(v.getIndexFromRow("T[]", Index{}, 0, idx), 0);
  EXPECT_EQ(idx, (std::vector<int>{5}));
  EXPECT_EQ(v.defines.entries.size(), 2u);
  v.active = 1;
  EXPECT_EQ(v.get_def("T[].B", &d, 0x08), 1);
  EXPECT_EQ(d->id, 2);
  EXPECT_EQ(v.insertDEF("bad[", "int", 0, 0), 0);  // unbalanced brackets
  EXPECT_EQ(v.defines.entries.size(), 2u);
}

TEST_F(SheetTest, DefinitionsAndLookups) {
  DefineTable* d = nullptr;
  ASSERT_EQ(sheet.get_def("GraphSheet[].A", &d, 0x10), 1);
  EXPECT_EQ(d->id, 2);
  EXPECT_EQ(d->parentId, 1);
  EXPECT_EQ(d->topId, 1);
  EXPECT_EQ(d->reality, 1);
  EXPECT_EQ(d->type, E_TYPE_FLOAT);
  EXPECT_EQ(d->arrayDepth, 1);
  EXPECT_EQ(d->parts[1].firstLevel, 1);
  EXPECT_EQ(sheet.get_def("GraphSheet[].A", &d, 0x4000), 0);  // no filter bit
  EXPECT_EQ(sheet.get_def("GraphSheet.A", &d, 0x10010), 0);   // the pointer form is exact
  EXPECT_EQ(sheet.get_def(1u, &d), 1);
  EXPECT_STREQ(d->path, "GraphSheet[]");

  std::vector<DefineTable*> out;
  EXPECT_EQ(sheet.get_child("GraphSheet[]", out, 0x10), 1);
  EXPECT_STREQ(out[0]->path, "GraphSheet[].A");
  EXPECT_EQ(sheet.get_child("GraphSheet", out, 0x20010), 1);  // trailing brackets allowed
  EXPECT_EQ(sheet.get_child("GraphSheet[][", out, 0x20010), 0);  // but only whole pairs
  unsigned int size = 0;
  EXPECT_EQ(sheet.getSize("GraphSheet . A", Index{}, size, 0x10000), 1);
  EXPECT_EQ(sheet.getSize("GraphSheet[].A [", Index{}, size, 0x10000), 0);
  EXPECT_EQ(sheet.get_child("", out, 0x08), 1);
  EXPECT_EQ(sheet.get_def("GraphSheet.A", out, 0x10010), 0);  // found, but not this exact path
  EXPECT_TRUE(out.empty());

  ASSERT_EQ(sheet.insertDEF("GraphSheet[].B", "int", 99, 0), 1);
  EXPECT_EQ(sheet.get_family("GraphSheet[]", out, 0x08), 3);
  EXPECT_EQ(sheet.get_all(out, 0x10), 3);
  EXPECT_STREQ(out[2]->path, "GraphSheet[].B");
  EXPECT_NE(out[0], out[1]);  // each result its own record
  EXPECT_EQ(sheet.get_all(out, 0x4000), 0);

  // A record handed out is refilled by the next lookup on the store.
  DefineTable* first = nullptr;
  sheet.get_def("GraphSheet[].A", &first, 0x08);
  sheet.get_def("GraphSheet[]", &d, 0x08);
  EXPECT_EQ(first, d);
  EXPECT_STREQ(first->path, "GraphSheet[]");
}

TEST_F(SheetTest, ChildLookupStopsAtAnotherFamily) {
  ASSERT_EQ(sheet.insertDEF("Other", "int", 1, 0), 1);  // placed between the table and its column
  std::vector<DefineTable*> out;
  EXPECT_EQ(sheet.get_child("GraphSheet[]", out, 0x10), 0);
}

TEST_F(SheetTest, RowsThroughTheTable) {
  const char* col = "GraphSheet[].A";
  EXPECT_EQ(sheet.putData(col, Index{3}, "2.5", 0x4000), 0);  // no row 3 yet
  ASSERT_EQ(sheet.insert("GraphSheet[]", Index{0}, 4, 0), 1);
  VirtualCacheEntity& table = sheet.defines.entries[0]->entity;
  EXPECT_EQ(table.count, 4u);  // mirrors its columns, but holds no values of its own
  TDEF_DATAINFO_TYPE info{};
  EXPECT_FALSE(table.get_entity(0, info));
  EXPECT_EQ(sheet.putData(col, Index{3}, "2.5", 0x4000), 1);
  bool set = false;
  EXPECT_DOUBLE_EQ(readDouble(sheet, col, {3}, set), 2.5);
  EXPECT_TRUE(set);
  readDouble(sheet, col, {1}, set);
  EXPECT_FALSE(set);

  unsigned int size = 0;
  EXPECT_EQ(sheet.getSize(col, Index{}, size, 0x4000), 1);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(sheet.getSize(col, Index{4}, size, 0x4000), 0);
  EXPECT_EQ(size, 0u);
  std::vector<unsigned int> sizes;
  EXPECT_EQ(sheet.getSizeList(col, sizes, 0x4000), 1);
  EXPECT_EQ(sizes, (std::vector<unsigned int>{1, 4}));

  unsigned int row = 9;
  EXPECT_EQ(sheet.getRow(col, Index{}, &row), 1);
  EXPECT_EQ(row, 4u);
  EXPECT_EQ(sheet.getRow(col, Index{2}, &row), 1);
  EXPECT_EQ(row, 1u);
  EXPECT_EQ(sheet.getRow("nothing", Index{}, &row), 0);
  EXPECT_EQ(row, 0u);
  std::vector<int> idx;
  EXPECT_EQ(sheet.getIndexFromRow(col, Index{1}, 2, idx), 1);
  EXPECT_EQ(idx, (std::vector<int>{3}));

  // Rows 1 and 2 go: the former row 3 becomes row 1.
  ASSERT_EQ(sheet.erase("GraphSheet[]", Index{1}, 2), 1);
  EXPECT_DOUBLE_EQ(readDouble(sheet, col, {1}, set), 2.5);
  EXPECT_TRUE(set);
  sheet.getSize(col, Index{}, size, 0x4000);
  EXPECT_EQ(size, 2u);

  // One row at row 10 lengthens every column to 11 elements.
  ASSERT_EQ(sheet.insertDEF("GraphSheet[].S", "string", 99, 0), 1);
  ASSERT_EQ(sheet.insert("GraphSheet[]", Index{10}, 1, 0), 1);
  EXPECT_EQ(sheet.getSize(col, Index{}, size, 0x4000), 1);
  EXPECT_EQ(size, 11u);
  readDouble(sheet, col, {7}, set);
  EXPECT_FALSE(set);
  EXPECT_EQ(sheet.getSize("GraphSheet[].S", Index{}, size, 0x4000), 1);
  EXPECT_EQ(size, 11u);

  EXPECT_EQ(sheet.insert(col, Index{0}, 1, 0), 0);  // a column has no own brackets
  EXPECT_EQ(sheet.erase(col, Index{0}, 1), 0);
}

TEST_F(SheetTest, ErasingTheTableUnlinksItsColumns) {
  ASSERT_EQ(sheet.insert("GraphSheet[]", Index{0}, 2, 0), 1);
  ASSERT_EQ(sheet.erase("GraphSheet[]"), 1);
  ASSERT_EQ(sheet.defines.entries.size(), 1u);
  VirtualCacheDefineTable* col = sheet.defines.entries[0];
  EXPECT_EQ(col->parent, nullptr);
  std::vector<DefineTable*> roots;
  EXPECT_EQ(sheet.get_child(nullptr, roots, 0x08), 1);  // an orphaned column stands alone
  EXPECT_EQ(sheet.putData("GraphSheet[].A", Index{1}, "4", 0x4000), 1);  // values survive
  // Erasing a column removes it from its table's member list, so rows no longer reach it.
  ASSERT_EQ(sheet.insertDEF("T[]", "~", 9, 0), 1);
  ASSERT_EQ(sheet.insertDEF("T[].C", "double", 9, 0), 1);
  VirtualCacheDefineTable* table = sheet.defines.entries[1];
  EXPECT_EQ(table->entity.children.size(), 1u);
  EXPECT_EQ(sheet.erase("T[].C"), 1);
  EXPECT_TRUE(table->entity.children.empty());
  EXPECT_EQ(sheet.insert("T[]", Index{0}, 3, 0), 0);  // a table without columns
  EXPECT_EQ(sheet.erase(7u), 0);
  sheet.clear();
  EXPECT_TRUE(sheet.defines.entries.empty());
  ASSERT_EQ(sheet.insertDEF("X", "int", 0, 0), 1);
  EXPECT_EQ(sheet.defines.entries[0]->id, 1u);
}

// ---- One value store ----------------------------------------------------------------------------

class EntityTest : public ::testing::Test {
 protected:
  static double at(VirtualCacheEntity& e, unsigned s, bool* set = nullptr) {
    TDEF_DATAINFO_TYPE info{};
    EXPECT_TRUE(e.get_entity(s, info)) << s;
    if (set != nullptr) *set = info.set != 0;
    return info.value.dval;
  }
};

TEST_F(EntityTest, DefinitionTypes) {
  VirtualCacheEntity e;
  EXPECT_FALSE(e.setDefinition(E_TYPE_OID, 0, 1));
  EXPECT_FALSE(e.setDefinition(E_TYPE_USER, 0, 1));
  EXPECT_EQ(e.type, E_TYPE_NONE);
  EXPECT_TRUE(e.setDefinition(E_TYPE_STRUCT, 1, 1));
  EXPECT_EQ(e.levels, 2);
  EXPECT_FALSE(e.checkIndex(Index{0}));
  EXPECT_EQ(e.get_sequence(Index{4, 7}), 7u);
  EXPECT_FALSE(e.putData(Index{0, 0}, "1"));  // a structure holds no values
}

TEST_F(EntityTest, RemovingAndInsertingElements) {
  VirtualCacheEntity e;
  ASSERT_TRUE(e.setDefinition(E_TYPE_DOUBLE, 0, 1));
  for (unsigned i = 0; i < 5; ++i) ASSERT_TRUE(e.putData(Index{i}, std::to_string(i).c_str()));
  ASSERT_TRUE(e.erase(Index{1}, 2));
  EXPECT_EQ(e.count, 3u);
  EXPECT_EQ(at(e, 1), 3.0);
  EXPECT_EQ(at(e, 2), 4.0);
  TDEF_DATAINFO_TYPE info{};
  EXPECT_FALSE(e.get_entity(3, info));

  ASSERT_TRUE(e.insert(Index{1}, 2, 0));  // inside: later elements move up
  EXPECT_EQ(e.count, 5u);
  bool set = true;
  at(e, 1, &set);
  EXPECT_FALSE(set);
  EXPECT_EQ(at(e, 3), 3.0);
  EXPECT_EQ(at(e, 4), 4.0);

  // Removing at 7 of a 5-element array makes it 7 long, elements 5 and 6 without values.
  ASSERT_TRUE(e.erase(Index{7}, 1));
  EXPECT_EQ(e.count, 7u);
  at(e, 6, &set);
  EXPECT_FALSE(set);
  EXPECT_TRUE(e.erase(Index{0}, 0));
}

TEST_F(EntityTest, EraseFarPastTheEndKeepsStorageInStep) {
  VirtualCacheEntity e;
  ASSERT_TRUE(e.setDefinition(E_TYPE_STRING, 0, 1));
  ASSERT_TRUE(e.putData(Index{0}, "a"));
  ASSERT_TRUE(e.erase(Index{10000}, 1));
  EXPECT_EQ(e.count, 10000u);
  EXPECT_GE(e.capacity, e.count);
  EXPECT_GE(e.isSet.size(), e.count);
  TDEF_DATAINFO_TYPE info{};
  ASSERT_TRUE(e.get_entity(9999, info));  // would read past the storage if count ran ahead
  EXPECT_EQ(info.set, 0);
  ASSERT_TRUE(e.putData(Index{9999}, "z"));
  ASSERT_TRUE(e.insert(Index{9998}, 2, 0));
  ASSERT_TRUE(e.get_entity(10001, info));
  EXPECT_STREQ(info.value.sval, "z");
}

TEST_F(EntityTest, GrowthTextsAndNulls) {
  VirtualCacheEntity e;
  ASSERT_TRUE(e.setDefinition(E_TYPE_STRING, 0, 1));
  ASSERT_TRUE(e.putData(Index{5000}, "far"));
  EXPECT_EQ(e.capacity, 8192u);
  EXPECT_EQ(e.count, 5001u);
  VirtualCacheEntity tail;  // inserting past the end grows to hold slot s + n
  ASSERT_TRUE(tail.setDefinition(E_TYPE_DOUBLE, 0, 1));
  ASSERT_TRUE(tail.insert(Index{4095}, 1, 0));
  EXPECT_EQ(tail.count, 4096u);
  EXPECT_EQ(tail.capacity, 8192u);
  ASSERT_TRUE(e.putData(Index{2}, "two"));
  ASSERT_TRUE(e.putData(Index{2}, "deux"));  // replaces (and frees) the old text
  ASSERT_TRUE(e.putNull(Index{5000}));
  EXPECT_EQ(e.count, 5001u);
  TDEF_DATAINFO_TYPE info{};
  ASSERT_TRUE(e.get_entity(5000, info));
  EXPECT_EQ(info.set, 0);
  EXPECT_EQ(info.value.ival, 0);
  ASSERT_TRUE(e.get_entity(2, info));
  EXPECT_STREQ(info.value.sval, "deux");
  EXPECT_TRUE(e.move_entity(2, 3));
  ASSERT_TRUE(e.get_entity(3, info));
  EXPECT_STREQ(info.value.sval, "deux");
  ASSERT_TRUE(e.get_entity(2, info));
  EXPECT_EQ(info.set, 0);
  EXPECT_FALSE(e.move_entity(6000, 1));
  EXPECT_FALSE(e.move_entity(1, 9000));
  e.clearData();
  EXPECT_EQ(e.count, 0u);

  VirtualCacheEntity n;
  ASSERT_TRUE(n.setDefinition(E_TYPE_INT, 1, 0));  // no own brackets: existing positions only
  EXPECT_FALSE(n.putData(Index{0}, "4"));
  EXPECT_FALSE(n.insert(Index{0}, 2, 0));
  EXPECT_TRUE(n.insert(Index{0}, 2, 1));
  // A number entry takes only a whole number it holds.
  for (const char* text : {"42x", "0x10", "4.5", "nan", "2147483648", ""}) EXPECT_FALSE(n.putData(Index{1}, text)) << text;
  EXPECT_TRUE(n.putData(Index{1}, " 42 "));
  ASSERT_TRUE(n.get_entity(1, info));
  EXPECT_EQ(info.value.ival, 42);
  unsigned int size = 0;
  EXPECT_TRUE(n.getSize(Index{}, size));
  EXPECT_EQ(size, 2u);
  EXPECT_FALSE(n.getSize(Index{0, 0}, size));
}

}  // namespace
