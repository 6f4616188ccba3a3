// The reader's definition rows: appending rows with their array shapes, shape growth, the index
// pool and the duplicate-path table.
#include "zel/define/define_set_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gathers an array shape with the setArray calls, then appends a row that takes this shape over,
// and checks what was stored. The shape lives in the rows object and is emptied by an append, so
// the setArray calls for a path come before its add. The other tests cover the parts beside the
// rows: the shape's growing storage, the pool of index vectors, the table that finds colliding
// paths, and a list that owns its pointers.
class RowsTest : public ::testing::Test {
 protected:
  // The type text is copied because addDefPreset gets a writable pointer to it. Passing
  // currentShape is what ties the preceding setArray calls to this row.
  int add(const char* path, const char* type, int section = 10, int classFlag = 0) {
    std::string t = type;
    return rows.addDefPreset(7, path, t.data(), nullptr, section, classFlag, {"help"}, {}, &rows.currentShape);
  }
  zelParserDefineRows rows;
};

TEST_F(RowsTest, AppendingRowsWithShapes) {
  rows.setArrayNon();
  rows.setArrayNumber(3);
  EXPECT_EQ(add("a[][]", "int"), -15);  // mixed shape: stored all the same
  ASSERT_EQ(rows.presets.size(), 1u);
  const DefineSetTable& mixed = rows.presets[0];
  ASSERT_EQ(mixed.arraySpecs.size(), 2u);
  EXPECT_EQ(mixed.arraySpecs[0].kind, 0);
  EXPECT_EQ(mixed.arraySpecs[1].kind, 1);
  EXPECT_EQ(mixed.arraySpecs[1].number, 3u);
  EXPECT_EQ(rows.currentShape.count, 0u);  // the shape is emptied
  EXPECT_EQ(rows.currentShape.sized, 0);

  rows.setArrayNon();
  rows.setArrayNon();
  // Two levels without a size are not a mixed shape, and the row then keeps no specs at all. The
  // result 2 is the row's number counted from 1, as the mixed row took place 1.
  EXPECT_EQ(add("b[][]", "double"), 2);
  EXPECT_TRUE(rows.presets[1].arraySpecs.empty());

  rows.setArrayString("s.n");
  rows.setArrayNumber(-5);
  // A name and a number both count as sizes, so this shape is not mixed. The -5 is kept as a
  // number spec with the value 0.
  EXPECT_EQ(add("s.c[][]", "<Cell,KEY>", 11, 1), 3);
  const DefineSetTable& r = rows.presets[2];
  EXPECT_EQ(r.arraySpecs[0].kind, 2);
  EXPECT_STREQ(r.arraySpecs[0].name, "s.n");
  EXPECT_EQ(r.arraySpecs[1].kind, 1);
  EXPECT_EQ(r.arraySpecs[1].number, 0u);
  EXPECT_EQ(r.type, E_TYPE_KEY_REF);
  EXPECT_EQ(r.mainName, "s");
  EXPECT_EQ(r.serial, 7);
  EXPECT_EQ(r.flags, (std::vector<unsigned char>{1, 1}));
  EXPECT_EQ(r.help, (std::vector<std::string>{"help"}));
  EXPECT_EQ(r.ownerClass, "");

  EXPECT_EQ(add("h", "int", 12), 4);
  EXPECT_EQ(rows.presets[3].flags[1], 0);
  // Without a type text nothing is appended: the result is 0 and the count stays at 4.
  EXPECT_EQ(rows.addDefPreset(1, "x", nullptr, nullptr, 10, 0, {}, {}, nullptr), 0);
  EXPECT_EQ(rows.presets.size(), 4u);

  // The result only says whether the path is there, as this is the third row. The path must match
  // with its brackets.
  EXPECT_EQ(rows.findDefPreset("s.c[][]"), 1);
  EXPECT_EQ(rows.findDefPreset("s.c"), 0);
  rows.cleanDefPreset();
  EXPECT_EQ(rows.findDefPreset("h"), 0);
}

TEST(CacheArrayIndexSize, GrowthAndRedimension) {
  CacheArrayIndexSize shape;
  for (int i = 0; i < 5; ++i) shape.addNon();
  EXPECT_EQ(shape.count, 5u);
  EXPECT_GE(shape.specs.size(), 5u);
  EXPECT_EQ(shape.sized, 0);
  // A null name is stored as the empty text, and one level with a size is enough to raise sized.
  shape.addString(nullptr);
  EXPECT_EQ(shape.specs[5].kind, 2);
  EXPECT_EQ(shape.specs[5].name, "");
  EXPECT_EQ(shape.sized, 1);
  shape.redimension(2, true, true);
  EXPECT_EQ(shape.specs.size(), 2u);
  EXPECT_EQ(shape.count, 2u);
  // Asking for 3 leaves 7 slots, so the length of specs can exceed the levels in use.
  shape.redimension(3, false, false);
  EXPECT_EQ(shape.specs.size(), 7u);
}

TEST(NumberLevelIndex, HandsOutPreparedVectors) {
  NumberLevelIndex pool(4);
  // The pool lends a reference, so two users of the same length share one vector and overwrite
  // each other's indexes.
  std::vector<unsigned int>& v2 = pool.take(2);
  EXPECT_EQ(v2.size(), 2u);
  EXPECT_EQ(&pool.take(2), &v2);  // the same vector every time
  EXPECT_EQ(pool.take(0).size(), 0u);
  // A length above the 4 given at construction is served too.
  EXPECT_EQ(pool.take(6).size(), 6u);
  EXPECT_EQ(&pool.get(), &pool.spare);
}

TEST(DefineCheckCache, PathsCollideApartFromBlanksAndBrackets) {
  DefineCheckCache check;
  EXPECT_EQ(check.find("a.b"), 0);
  check.insert("a.b[]", 1);
  // find returns the number of hits, and hitValue and lastHitKey then read the hits of that last
  // search. The key comes back as it was inserted, with its brackets.
  EXPECT_EQ(check.find("a.b"), 1);
  EXPECT_EQ(check.hitValue(0), 1);
  EXPECT_STREQ(check.lastHitKey(), "a.b[]");
  EXPECT_EQ(check.find("a . b [ ]"), 1);
  EXPECT_EQ(check.find("a.c"), 0);
  EXPECT_EQ(check.find("a.bc"), 0);
  check.insert("a.b", 2);
  EXPECT_EQ(check.find("a.b"), 2);
  EXPECT_EQ(check.size(), 2);
}

// The table grows as paths come; paths that collide keep their order, newest first.
TEST(DefineCheckCache, HitsKeepTheirOrderAsTheTableGrows) {
  DefineCheckCache check;
  check.insert("k", 1);
  check.insert("k[]", 2);
  for (int i = 0; i < 20000; ++i) {
    std::string path = "i";
    path += std::to_string(i);
    check.insert(path.c_str(), i);
    // Checking at every 1000th insert gives 20 checks spread over the growth.
    if (i % 1000 != 0) continue;
    ASSERT_EQ(check.find("k"), 2) << i;
    ASSERT_EQ(check.hitValue(0), 2) << i;
    ASSERT_EQ(check.hitValue(1), 1) << i;
  }
  for (int i = 0; i < 20000; i += 997) {
    std::string path = "i";
    path += std::to_string(i);
    ASSERT_EQ(check.find(path.c_str()), 1) << i;
    EXPECT_EQ(check.hitValue(0), i);
  }
  // Colliding paths are separate entries: 20000 numbered ones plus "k" and "k[]".
  EXPECT_EQ(check.size(), 20002);
}

TEST(ZearryWrapper, OwnsItsObjects) {
  ZEARRY_TEMPLATE_WRAPPER<DZEL_ATTRIBUTE> list;
  list.add(new DZEL_ATTRIBUTE{1, "Cell"});
  list.add(new DZEL_ATTRIBUTE{0, "text"});
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list.at(0)->text, "Cell");
  list.clearObjects();
  EXPECT_EQ(list.size(), 0u);
  list.add(new DZEL_ATTRIBUTE{});  // freed by the destructor
}

}  // namespace
