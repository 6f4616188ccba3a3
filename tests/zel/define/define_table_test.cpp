// Definition record: array levels, size specs, units, temporary units, dimension and help.
#include "zel/define/define_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "define_fixture.h"

namespace {

// Loads definition rows into a cache and checks the records it hands back, along with the free
// functions and small types they are built on. Most tests load one path, change the record through
// its setters and read it back through its getters. The records are reached through the fixture's
// cache, which also holds the counter shared by their temporary units. Path parts and size specs
// are tested on their own as well, mainly for copies that must not share text with their source.
class DefineTableTest : public ::testing::Test {
 protected:
  // A failed load is reported here but does not stop the test, so def may still return null.
  DefineTable* load(const std::string& path, const std::string& type = "int") {
    EXPECT_GT(loadBatch(cache, {makeRow(path, type)}), 0);
    return def(cache, path.c_str());
  }
  DefineCache cache;
};

TEST_F(DefineTableTest, ScalarHasOnePartAndNoSpecs) {
  DefineTable* x = load("x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->structLevel, 0);
  EXPECT_EQ(x->arrayDepth, 0);
  EXPECT_STREQ(x->parts[0].name, "x");
  EXPECT_EQ(x->parts[0].firstLevel, 0);
  EXPECT_EQ(x->parts[0].levelCount, 0);
  // A part without brackets accepts only 0. With brackets, numbers start at 1 and count along the
  // whole path.
  EXPECT_TRUE(x->partIndexRange(0));
  EXPECT_FALSE(x->partIndexRange(1));
  EXPECT_FALSE(x->partIndexRange(-1));
  EXPECT_EQ(x->typeSpecAsize(0), 0);
  EXPECT_EQ(x->getSpecAsizeNumber(0), 0u);
  EXPECT_EQ(x->getSpecAsizeName(0), nullptr);
  // A scalar has no level to carry a size, so even level 0 is refused.
  EXPECT_FALSE(x->setSpecAsize(0, 3u));
  EXPECT_EQ(x->getNearestArrayParent(), nullptr);
}

TEST_F(DefineTableTest, OwnLevelsOfNestedArrayPath) {
  ASSERT_GT(loadBatch(cache, {makeRow("a[]", "~"), makeRow("a[].b[][]", "int")}), 0);
  DefineTable* b = def(cache, "a[].b[][]");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->arrayDepth, 3);
  EXPECT_STREQ(b->parts[1].name, "b[][]");
  EXPECT_EQ(b->parts[1].firstLevel, 1);
  EXPECT_EQ(b->parts[1].levelCount, 2);
  // Part b has firstLevel 1 and levelCount 2, so it accepts the numbers above 1 and up to 1 + 2,
  // which are 2 and 3. Number 1 belongs to a[].
  for (int n = -1; n <= 4; ++n) EXPECT_EQ(b->partIndexRange(n), n == 2 || n == 3) << n;
  // The search starts at the record itself, so a path ending in brackets is its own nearest array.
  EXPECT_EQ(b->getNearestArrayParent(), b);
  EXPECT_TRUE(b->leaf());
  EXPECT_FALSE(b->parent->leaf());
}

TEST_F(DefineTableTest, SizeSpecsStayWithinOwnLevels) {
  DefineTable* v = load("v[][]");
  // Levels are counted from 0, so v[][] has 0 and 1. A refused call must not leave a spec array
  // behind.
  EXPECT_FALSE(v->setSpecAsize(2, 5u));
  EXPECT_EQ(v->arraySpecs, nullptr);

  std::vector<DefineArraySpec> shortList(1);
  shortList[0].setNumber(4);
  // One spec for two levels is refused as a whole; the first level is not filled either.
  EXPECT_FALSE(v->copySpecAsize(shortList));
  EXPECT_EQ(v->arraySpecs, nullptr);

  std::vector<DefineArraySpec> specs(2);
  specs[1].setName("n");
  EXPECT_TRUE(v->copySpecAsize(specs));
  EXPECT_EQ(v->typeSpecAsize(0), 0);
  EXPECT_EQ(v->typeSpecAsize(1), 2);
  EXPECT_STREQ(v->getSpecAsizeName(1), "n");
  EXPECT_EQ(v->getSpecAsizeNumber(1), 0u);

  // Replacing a name spec by a number releases the name (checked under the sanitizer).
  EXPECT_TRUE(v->setSpecAsize(1, 7u));
  EXPECT_EQ(v->getSpecAsizeNumber(1), 7u);
  EXPECT_EQ(v->getSpecAsizeName(1), nullptr);
  // A null name is refused here, although DefineArraySpec::setName accepts one.
  EXPECT_FALSE(v->setSpecAsize(0, static_cast<const char*>(nullptr)));
}

// A path's part table, and its copy, for paths with as many dots as parts, fewer, more and a
// trailing one.
TEST(DefinePartsTest, PartsOfAPathAndTheirCopy) {
  struct Case {
    const char* path;
    unsigned short level;
    std::vector<std::string> names;
    std::vector<unsigned short> first;
    std::vector<unsigned short> counts;
  };
  // The table has level + 1 parts, and firstLevel is the sum of the level counts before a part: in
  // the first case 0, then 1, then 1 + 2 = 3. Parts the path lacks get empty names and go on with
  // the running sum, while names beyond the level are dropped.
  const Case cases[] = {
      {"a[].b[][].c", 2, {"a[]", "b[][]", "c"}, {0, 1, 3}, {1, 2, 0}},
      {"x", 0, {"x"}, {0}, {0}},
      {"a.b[]", 3, {"a", "b[]", "", ""}, {0, 0, 1, 1}, {0, 1, 0, 0}},
      {"a.b.c[]", 1, {"a", "b"}, {0, 0}, {0, 0}},
      {"a[].", 1, {"a[]", ""}, {0, 1}, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    DefinePart* parts = makeDefineParts(c.path, c.level);
    DefinePart* copy = copyDefineParts(parts, c.level);
    for (const DefinePart* table : {parts, copy}) {
      for (unsigned k = 0; k <= c.level; ++k) {
        EXPECT_EQ(table[k].name, c.names[k]) << k;
        EXPECT_EQ(table[k].firstLevel, c.first[k]) << k;
        EXPECT_EQ(table[k].levelCount, c.counts[k]) << k;
      }
    }
    // The copy holds names of its own.
    parts[0].name[0] = 'z';
    EXPECT_EQ(copy[0].name[0], c.path[0]);
    freeDefineParts(parts, c.level);
    freeDefineParts(copy, c.level);
    // freeDefineParts also sets the caller's pointer to null.
    EXPECT_EQ(parts, nullptr);
  }
}

TEST(DefineArraySpecTest, CopiesOwnTheirName) {
  DefineArraySpec a;
  a.setName("size.n");
  DefineArraySpec b(a);
  // Turning a into a number drops its name, so b can still read the text only if it copied it.
  a.setNumber(3);
  EXPECT_EQ(b.kind, 2);
  EXPECT_STREQ(b.name, "size.n");
  DefineArraySpec c;
  c.kind = 7;  // unknown kinds copy as none
  b = c;
  EXPECT_EQ(b.kind, 0);
  // A null name still sets kind 2, so readers of a name spec must expect a null pointer.
  a.setName(nullptr);
  EXPECT_EQ(a.kind, 2);
  EXPECT_EQ(a.name, nullptr);
}

TEST_F(DefineTableTest, UnitLists) {
  DefineTable* x = load("x", "double");
  x->setDefaultUnit({});
  EXPECT_TRUE(x->useUnits.empty());
  EXPECT_TRUE(x->defUnits.empty());
  EXPECT_EQ(x->defUnit(), nullptr);
  EXPECT_EQ(x->useUnit(), nullptr);

  // The empty entry counts as a unit and keeps its place, which is why "[m]" stays at position 1.
  x->setDefaultUnit({"", "[m]"});
  EXPECT_STREQ(x->getUnit(0), "");  // empty entry reads as "", not null
  EXPECT_STREQ(x->getUnit(1), "[m]");
  EXPECT_EQ(x->getUnit(2), nullptr);
  EXPECT_EQ(x->getUnit(-1), nullptr);
  EXPECT_EQ(x->defUnit(), nullptr);  // a null first entry

  // With false only the units in use change. The default list keeps both entries, and
  // setUnitDefault brings them back below.
  x->setUnit("[cm]", false);
  EXPECT_EQ(x->useUnits.size(), 1u);
  EXPECT_STREQ(x->useUnit(), "[cm]");
  EXPECT_STREQ(x->getDefaultUnit(1), "[m]");
  x->setUnitDefault();
  EXPECT_EQ(x->useUnits.size(), 2u);
  EXPECT_STREQ(x->getUnit(1), "[m]");

  x->setUnit("[s]", true);
  EXPECT_STREQ(x->defUnit(), "[s]");
  // An empty list on a record that has units empties both lists.
  x->setDefaultUnit({});
  EXPECT_TRUE(x->useUnits.empty());
  EXPECT_TRUE(x->defUnits.empty());
}

TEST_F(DefineTableTest, TemporaryUnitsShareTheCacheCounter) {
  ASSERT_GT(loadBatch(cache, {makeRow("x", "double"), makeRow("y", "double")}), 0);
  DefineTable* x = def(cache, "x");
  DefineTable* y = def(cache, "y");
  x->setUnit("[m]", true);
  y->setUnit("[s]", true);
  char km[] = "[km]";
  x->startTempUnit(km);
  EXPECT_EQ(cache.tempUnitCounter, 1);
  EXPECT_STREQ(x->useUnit(), "[km]");
  EXPECT_STREQ(y->useUnit(), "[s]");  // counter up, but y has no temporary unit
  x->endTempUnit();
  // Ending twice must not count down twice, or the counter would reach -1 and no longer match the
  // units in force.
  x->endTempUnit();
  EXPECT_EQ(cache.tempUnitCounter, 0);
  EXPECT_STREQ(x->useUnit(), "[m]");

  x->startTempUnit(km);
  y->startTempUnit(km);
  // One call ends the temporary units of both records and resets the counter, with no endTempUnit
  // before it.
  cache.resumeException();
  EXPECT_EQ(cache.tempUnitCounter, 0);
  EXPECT_EQ(x->tempUnit, nullptr);
  EXPECT_EQ(y->tempUnit, nullptr);

  DefineTable loose;  // belongs to no cache: temporary units are off
  loose.startTempUnit(km);
  EXPECT_EQ(loose.tempUnit, nullptr);
}

TEST_F(DefineTableTest, DimensionComparison) {
  DefineTable* x = load("x", "double");
  float d[9] = {0, 1, -2, 0, 0, 0, 0, 0, 0};
  x->setUnitDim(d);
  float near[9] = {0, 1.00005f, -2, 0, 0, 0, 0, 0, 0};
  float off[9] = {0, 1, -2, 0.0002f, 0, 0, 0, 0, 0};
  EXPECT_TRUE(x->compUnitDim(near));
  EXPECT_FALSE(x->compUnitDim(off));
  EXPECT_FALSE(x->compUnitDim(static_cast<float*>(nullptr)));
  // The values match, but a list that does not have nine entries is refused.
  std::vector<float> eight(d, d + 8);
  EXPECT_FALSE(x->compUnitDim(eight));
  std::vector<float> nine(d, d + 9);
  EXPECT_TRUE(x->compUnitDim(nine));
  // Resets the dimension to zeros; entry 2 held -2 before.
  x->createUnitDim();
  EXPECT_EQ(x->dimension[2], 0.0f);

  // The bound is strictly below the decimal 0.0001 (0.0001f itself lies just under it).
  struct Case {
    float a, b;
    bool equal;
  };
  // The last case fails by rounding: the float nearest to 1.0001 lies about 0.00010002 above 1,
  // just over the bound.
  for (const Case& c : {Case{0.0001f, 0.0f, true}, Case{-2.0f, -2.00009f, true},
                        Case{0.0f, 0.0002f, false}, Case{1.0f, 1.0001f, false}}) {
    EXPECT_EQ(DefineTable::equalUDim(c.a, c.b), c.equal) << c.a << " " << c.b;
  }
}

TEST_F(DefineTableTest, HelpLines) {
  DefineTable* x = load("x");
  // An empty line keeps its place and reads as "", while an index past the end gives null.
  x->setHelp(std::vector<std::string>{"one", "", "three"});
  EXPECT_EQ(x->getHelpSize(), 3);
  EXPECT_STREQ(x->getHelp(1), "");
  EXPECT_EQ(x->getHelp(3), nullptr);
  // The cast selects the overload for a single text, where null means no help at all.
  x->setHelp(static_cast<const char*>(nullptr));
  EXPECT_EQ(x->getHelpSize(), 0);
  x->setHelp("only");
  EXPECT_STREQ(x->getHelp(0), "only");
}

TEST_F(DefineTableTest, EditSattrReplacesStringAttributes) {
  DefineTable* x = load("x");
  DefineSetTable row;
  row.strAttrs = {"Cell.a", "Cell.b"};
  x->editSattr(row);
  ASSERT_EQ(x->strAttrCount, 2);
  EXPECT_STREQ(x->strAttrs[1], "Cell.b");
  // An empty list removes the old attributes and sets the array to null, so strAttrs may be read
  // only below strAttrCount.
  row.strAttrs.clear();
  x->editSattr(row);
  EXPECT_EQ(x->strAttrCount, 0);
  EXPECT_EQ(x->strAttrs, nullptr);
}

}  // namespace
