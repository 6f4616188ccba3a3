// Typed get and put by path: kinds each getter accepts, narrowing and widening, unit conversion,
// section choice (common part, current record, global definitions), index length, the graph sheet
// as fallback, inserts and erases, and the edit flags a put leaves.
#include <gtest/gtest.h>

#include <cmath>

#include "manager_fixture.h"
#include "zel/define/path_hint.h"
#include "zel/manager/cache_graph_sheet.h"
#include "zel/manager/cache_manager_kept.h"

namespace {

using namespace managertest;

class GetPut : public ::testing::Test {
 protected:
  void SetUp() override {
    load(m, {{"s", "short"},
             {"i", "int"},
             {"l", "long"},
             {"f", "float"},
             {"d", "double"},
             {"t", "string"},
             {"len", "double", {0, 0}, {"m"}},
             {"g", "int", {0, 1}},
             {"one", "int", {1}},
             {"v[]", "int"},
             {"ts[]", "string"},
             {"w[][]", "double"},
             {"st[]", "~"},
             {"st[].x", "int"},
             {"pt[][]", "~"},
             {"pt[][].x", "double", {0, 0}, {"m"}}});
  }
  CacheManager m;
  const Index none{};
};

TEST_F(GetPut, EachGetterAcceptsItsKindsOnly) {
  ASSERT_TRUE(m.setInt("i", none, 7, 0));
  ASSERT_TRUE(m.setDouble("d", none, 2.5, 0, true));
  ASSERT_TRUE(m.setString("t", none, "abc", 0));
  bool set = false;
  int i = 0;
  double d = 0;
  float f = 0;
  long l = 0;
  std::string s;
  EXPECT_TRUE(m.getInteger("i", none, i, set, 0));
  EXPECT_EQ(i, 7);
  EXPECT_TRUE(m.getLong("i", none, l, set, 0));
  EXPECT_EQ(l, 7);
  EXPECT_FALSE(m.getDouble("i", none, d, set, 0));
  EXPECT_FALSE(m.getString("i", none, s, set, 0));
  EXPECT_FALSE(m.getInteger("d", none, i, set, 0));
  EXPECT_TRUE(m.getFloat("d", none, f, set, 0));
  EXPECT_FLOAT_EQ(f, 2.5f);
  EXPECT_FALSE(m.getDouble("t", none, d, set, 0));
  EXPECT_TRUE(m.getString("t", none, s, set, 0));
  EXPECT_EQ(s, "abc");
  EXPECT_FALSE(m.getInteger("unknown", none, i, set, 0));
}

TEST_F(GetPut, ShortsWidenWithSignAndIntsNarrowToTheirLowBits) {
  ASSERT_TRUE(m.setShort("s", none, -2, 0));
  ASSERT_TRUE(m.setInt("i", none, 70000, 0));
  bool set = false;
  int i = 0;
  long l = 0;
  short s = 0;
  EXPECT_TRUE(m.getInteger("s", none, i, set, 0));
  EXPECT_EQ(i, -2);
  EXPECT_TRUE(m.getLong("s", none, l, set, 0));
  EXPECT_EQ(l, -2);
  EXPECT_TRUE(m.getShort("i", none, s, set, 0));
  EXPECT_EQ(s, static_cast<short>(70000 & 0xFFFF));
}

TEST_F(GetPut, SettersConvertThroughTheSection) {
  bool set = false;
  int i = 0;
  double d = 0;
  ASSERT_TRUE(m.setLong("l", none, -5, 0));
  EXPECT_TRUE(m.getInteger("l", none, i, set, 0));
  EXPECT_EQ(i, -5);
  ASSERT_TRUE(m.setInt("d", none, 3, 0));
  EXPECT_TRUE(m.getDouble("d", none, d, set, 0));
  EXPECT_EQ(d, 3.0);
  ASSERT_TRUE(m.setDouble("i", none, 9.0, 0, true));
  EXPECT_TRUE(m.getInteger("i", none, i, set, 0));
  EXPECT_EQ(i, 9);
  ASSERT_TRUE(m.setString("i", none, "12", 0));
  EXPECT_TRUE(m.getInteger("i", none, i, set, 0));
  EXPECT_EQ(i, 12);
  TDEF_DATAINFO_TYPE text{};
  text.type = E_TYPE_STRING;
  EXPECT_FALSE(m.putData("t", none, text, 0, true));
  text.type = E_TYPE_ANY;
  EXPECT_FALSE(m.putData("t", none, text, 0, true));
}

TEST_F(GetPut, UnsetElementsReadAsSetFalse) {
  // Elements below the last stored one exist but hold no value.
  ASSERT_TRUE(m.setString("ts[]", {2}, "c", 0));
  bool set = true;
  std::string s = "x";
  EXPECT_TRUE(m.getString("ts[]", {0}, s, set, 0));
  EXPECT_FALSE(set);
  EXPECT_EQ(s, "");
  ASSERT_TRUE(m.setInt("v[]", {1}, 4, 0));
  ASSERT_TRUE(m.putNull("v[]", {1}, 0));
  int i = 0;
  EXPECT_TRUE(m.getInteger("v[]", {1}, i, set, 0));
  EXPECT_FALSE(set);
  EXPECT_FALSE(m.putNull("v[]", {}, 0));
}

TEST_F(GetPut, RealsAreConvertedBetweenDefinitionAndUseUnit) {
  ASSERT_TRUE(m.changeUnit("len", "m", true));  // the definition unit with its dimension
  ASSERT_TRUE(m.changeUnit("len", "mm", false));
  ASSERT_TRUE(m.setDouble("len", none, 1.5, 0, false));  // stored in metres
  bool set = false;
  double d = 0;
  EXPECT_TRUE(m.getDouble("len", none, d, set, 0));
  EXPECT_NEAR(d, 1500.0, 1e-9);
  m.valueByUnitOFF();
  EXPECT_TRUE(m.getDouble("len", none, d, set, 0));
  EXPECT_DOUBLE_EQ(d, 1.5);
  m.valueByUnitON();
  ASSERT_TRUE(m.setDouble("len", none, 250.0, 0, true));  // given in millimetres
  m.valueByUnitOFF();
  EXPECT_TRUE(m.getDouble("len", none, d, set, 0));
  EXPECT_NEAR(d, 0.25, 1e-12);
  m.valueByUnitON();
  EXPECT_TRUE(m.getDouble("len", none, d, set, 0));
  EXPECT_NEAR(d, 250.0, 1e-9);
  // A unit of another dimension is refused and leaves the use unit as it was.
  EXPECT_FALSE(m.changeUnit("len", "s", false));
  EXPECT_STREQ(def(m, "len")->getUnit(0), "mm");
}

// A row read gives each element as the element's own read gives it, and stops at the first
// element that read would not find set in the same row: a null, the row's end, or the end of the
// row in the first section that holds the item (past which the element reads go on to the next).
TEST_F(GetPut, RowReadAgreesWithTheElementReads) {
  ASSERT_TRUE(m.changeUnit("pt[][].x", "m", true));
  ASSERT_TRUE(m.changeUnit("pt[][].x", "mm", false));
  const std::vector<double> row0 = {1.25, 2.5e-3, 0, 4.0};
  for (unsigned k = 0; k < row0.size(); ++k) ASSERT_TRUE(m.setDouble("pt[][].x", {0, k}, row0[k], 1, false));
  ASSERT_TRUE(m.putNull("pt[][].x", {0, 2}, 1));
  for (unsigned k = 0; k < 3; ++k) ASSERT_TRUE(m.setDouble("pt[][].x", {1, k}, 10.0 + k, 1, false));
  for (unsigned k = 0; k < 3; ++k) ASSERT_TRUE(m.setDouble("w[][]", {0, k}, 0.1 * k, 1, false));

  // Reads the row and compares each element it gave with the element's own read.
  const auto check = [&](const char* path, const Index& index, std::size_t length) {
    std::vector<double> row = {-1};
    m.getDoubleRow(path, index, row, 0);
    ASSERT_EQ(row.size(), length) << path << "[" << index[0] << "]";
    Index element = index;
    for (unsigned k = 0; k < row.size(); ++k) {
      element.back() = k;
      bool set = false;
      double d = -1;
      EXPECT_TRUE(m.getDouble(path, element, d, set, 0));
      EXPECT_TRUE(set);
      EXPECT_EQ(d, row[k]) << path << " element " << k;
    }
  };
  check("pt[][].x", {0, 3}, 2);  // a null ends the row
  check("pt[][].x", {1, 0}, 3);
  check("w[][]", {0, 0}, 3);     // a plain array, to its end
  check("w[][]", {5, 0}, 0);     // no such row
  check("w[][]", {0}, 0);        // a short index
  check("v[]", {0}, 0);          // not a real
  check("nowhere[]", {0}, 0);
  std::vector<double> row;
  m.getDoubleRow("pt[][].x", {0, 0}, row, 0);
  EXPECT_NEAR(row[1], 2.5, 1e-12);  // in the use unit

  // A record's first edit of the item starts from the common part's values; the record then
  // answers alone, its rows are the ones read.
  showRecord(m, 2);
  ASSERT_TRUE(m.setDouble("pt[][].x", {1, 0}, 7.0, 0, false));
  check("pt[][].x", {1, 0}, 3);
  check("pt[][].x", {0, 0}, 2);
  bool set = false;
  double d = 0;
  EXPECT_TRUE(m.getDouble("pt[][].x", {1, 0}, d, set, 0));
  EXPECT_NEAR(d, 7000.0, 1e-9);
  EXPECT_TRUE(m.getDouble("pt[][].x", {1, 2}, d, set, 0));
  EXPECT_NEAR(d, 12000.0, 1e-9);
  EXPECT_TRUE(m.setDouble("pt[][].x", {0, 0}, 5.0, 0, false));
  EXPECT_TRUE(m.getDouble("pt[][].x", {1, 0}, d, set, 0));
  EXPECT_NEAR(d, 7000.0, 1e-9);
  EXPECT_FALSE(m.getDouble("pt[][].x", {2, 0}, d, set, 0) && set);
}

// A read through a hint, as a Location read record after record keeps one, and the answer the hint
// gives alone read what a plain read reads: through a change of the use unit and of the unit
// conversion between reads, a record made current with its own row or none, a place past the row,
// another section choice and another path, and a place of the row left without a value.
TEST_F(GetPut, HintedReadsFollowUnitsRecordsAndRows) {
  load(m, {{"lv[]", "double", {0, 0}, {"m"}}});
  ASSERT_TRUE(m.changeUnit("lv[]", "m", true));
  for (unsigned k = 0; k < 3; ++k) ASSERT_TRUE(m.setDouble("lv[]", {k}, 1.0 + k, 1, false));
  ASSERT_TRUE(m.setDouble("d", none, 0.5, 1, false));
  PathHint hint;
  // The value read through the hint (-1 when none), checked against the plain read and against the
  // hint's own answer where it gives one.
  const auto read = [&](const char* path, const Index& index, E_FUNCTION_OPTION option = 0) {
    bool set = false, plainSet = false;
    double value = -1, plain = -1;
    const bool ok = m.getDouble(path, index, value, set, option, &hint);
    EXPECT_EQ(ok, m.getDouble(path, index, plain, plainSet, option)) << path;
    EXPECT_EQ(set, plainSet) << path;
    if (ok && set) {
      EXPECT_EQ(value, plain) << path;
    }
    double kept = -1;
    bool keptSet = false;
    if (m.getKeptDouble(path, index, kept, keptSet, option, hint)) {
      EXPECT_EQ(keptSet, plainSet) << path;
      if (keptSet) {
        EXPECT_EQ(kept, plain) << path;
      }
    }
    return ok && set ? value : -1;
  };
  EXPECT_EQ(read("lv[]", {1}), 2.0);
  EXPECT_EQ(read("lv[]", {1}), 2.0);
  ASSERT_TRUE(m.changeUnit("lv[]", "mm", false));
  EXPECT_NEAR(read("lv[]", {1}), 2000.0, 1e-9);
  m.valueByUnitOFF();
  EXPECT_EQ(read("lv[]", {1}), 2.0);
  m.valueByUnitON();
  EXPECT_NEAR(read("lv[]", {2}), 3000.0, 1e-9);
  EXPECT_EQ(read("lv[]", {3}), -1);
  ASSERT_TRUE(m.changeUnit("lv[]", "m", false));
  // A place the row holds with no value read as unset, by the hint as by the plain read.
  ASSERT_TRUE(m.setDouble("lv[]", {5}, 6.0, 1, false));
  EXPECT_EQ(read("lv[]", {4}), -1);
  EXPECT_EQ(read("lv[]", {4}), -1);
  EXPECT_EQ(read("lv[]", {5}), 6.0);
  // A record without the row reads the common part's; one with a row of its own reads it alone.
  showRecord(m, 2);
  EXPECT_EQ(read("lv[]", {0}), 1.0);
  ASSERT_TRUE(m.setDouble("lv[]", {0}, 9.0, 2, false));
  EXPECT_EQ(read("lv[]", {0}), 9.0);
  EXPECT_EQ(read("lv[]", {0}, 1), 1.0);
  EXPECT_EQ(read("lv[]", {0}), 9.0);
  EXPECT_EQ(read("d", none), 0.5);
  EXPECT_EQ(read("lv[]", {0}), 9.0);
  showRecord(m, 0);
  EXPECT_EQ(read("lv[]", {0}), 1.0);
}

// A scalar read through a hint record after record reads what a plain read reads: the common
// part's value until a record sets its own, the record's then, the common part's again once the
// record's slot is emptied (as the next record without it), a unit conversion, and an integer.
TEST_F(GetPut, HintedScalarReadsFollowRecordsAndUnits) {
  ASSERT_TRUE(m.changeUnit("len", "m", true));
  ASSERT_TRUE(m.setDouble("d", none, 0.5, 1, false));
  ASSERT_TRUE(m.setDouble("len", none, 2.0, 1, false));
  ASSERT_TRUE(m.setInt("i", none, 4, 1));
  PathHint dHint, lenHint, iHint;
  const auto real = [&](const char* path, PathHint& hint, E_FUNCTION_OPTION option = 0) {
    bool set = false, plainSet = false;
    double value = -1, plain = -1;
    const bool ok = m.getDouble(path, none, value, set, option, &hint);
    EXPECT_EQ(ok, m.getDouble(path, none, plain, plainSet, option)) << path;
    EXPECT_EQ(set, plainSet) << path;
    double kept = -1;
    bool keptSet = false;
    if (m.getKeptDouble(path, none, kept, keptSet, option, hint) && keptSet) {
      EXPECT_EQ(kept, plain) << path;
    }
    return ok && set ? value : -1;
  };
  const auto integer = [&]() {
    bool set = false;
    int value = -1;
    const bool ok = m.getInteger("i", none, value, set, 0, &iHint);
    int kept = -1;
    bool keptSet = false;
    if (m.getKeptInteger("i", none, kept, keptSet, 0, iHint) && keptSet) {
      EXPECT_EQ(kept, value);
    }
    return ok && set ? value : -1;
  };
  showRecord(m, 2);
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(real("d", dHint), 0.5);
    EXPECT_EQ(real("len", lenHint), 2.0);
    EXPECT_EQ(integer(), 4);
  }
  ASSERT_TRUE(m.setDouble("d", none, 7.0, 2, false));
  ASSERT_TRUE(m.setInt("i", none, 8, 2));
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(real("d", dHint), 7.0);
    EXPECT_EQ(real("d", dHint, 1), 0.5);
    EXPECT_EQ(integer(), 8);
  }
  ASSERT_TRUE(m.changeUnit("len", "mm", false));
  EXPECT_NEAR(real("len", lenHint), 2000.0, 1e-9);
  ASSERT_TRUE(m.changeUnit("len", "m", false));
  m.getStructureCache()->clearData(1);
  showRecord(m, 3);
  EXPECT_EQ(real("d", dHint), 0.5);
  EXPECT_EQ(integer(), 4);
  ASSERT_TRUE(m.setDouble("d", none, 9.0, 2, false));
  EXPECT_EQ(real("d", dHint), 9.0);
  showRecord(m, 0);
  EXPECT_EQ(real("d", dHint), 0.5);
  EXPECT_EQ(integer(), 4);
  // A hint kept for a real answers no integer read.
  int asInteger = -1;
  bool asIntegerSet = false;
  EXPECT_FALSE(m.getKeptInteger("d", none, asInteger, asIntegerSet, 0, dHint));
}

TEST_F(GetPut, SectionChoiceAndGlobalDefinitions) {
  showRecord(m, 2);
  CacheEventController& ev = *m.getEventController();
  bool set = false;
  int i = 0;
  // Option 1 writes the common part even while a record is current.
  ASSERT_TRUE(m.setInt("i", none, 11, 1));
  EXPECT_EQ(ev.commonModified, 1);
  EXPECT_EQ(ev.recordModified, 0);
  ASSERT_TRUE(m.setInt("i", none, 22, 0));
  EXPECT_EQ(ev.recordModified, 1);
  EXPECT_TRUE(m.getInteger("i", none, i, set, 1));
  EXPECT_EQ(i, 11);
  EXPECT_TRUE(m.getInteger("i", none, i, set, 2));
  EXPECT_EQ(i, 22);
  EXPECT_TRUE(m.getInteger("i", none, i, set, 0));
  EXPECT_EQ(i, 22);

  // A global definition lives in the common part whatever record is current; the record slot
  // does not see it directly.
  ev.commonModified = 0;
  ASSERT_TRUE(m.setInt("g", none, 5, 2));
  EXPECT_EQ(ev.commonModified, 1);
  EXPECT_TRUE(m.getInteger("g", none, i, set, 2));
  EXPECT_EQ(i, 5);
  bool slotSet = false;
  CacheUtilCore::CoreCacheUnionType raw;
  EXPECT_FALSE(m.getDataIndexNoType(def(m, "g")->id, none, raw, slotSet, 2));
  EXPECT_TRUE(m.isGlobalDef("g"));
  EXPECT_FALSE(m.isGlobalDef("one"));  // a single attribute flag is never global
  EXPECT_FALSE(m.isGlobalDef("i"));
}

TEST_F(GetPut, IndexLengthMustMatchTheDepth) {
  CacheEventController& ev = *m.getEventController();
  EXPECT_FALSE(m.setDouble("w[][]", {1}, 1.0, 0, false));
  EXPECT_EQ(ev.commonModified, 0);
  ASSERT_TRUE(m.setDouble("w[][]", {1, 2}, 4.0, 0, false));
  bool set = false;
  double d = 0;
  EXPECT_FALSE(m.getDouble("w[][]", {1}, d, set, 0));
  EXPECT_TRUE(m.getDouble("w[][]", {1, 2}, d, set, 0));
  EXPECT_EQ(d, 4.0);
  EXPECT_FALSE(m.setInt("i", {0}, 1, 0));
}

TEST_F(GetPut, SizesInsertAndErase) {
  for (unsigned k = 0; k < 4; ++k) ASSERT_TRUE(m.setInt("v[]", {k}, static_cast<int>(10 * k), 0));
  unsigned size = 0;
  EXPECT_TRUE(m.getSize("v[]", {}, size, 0));
  EXPECT_EQ(size, 4u);
  EXPECT_TRUE(m.insert("v[]", {1}, 0, true, false));
  EXPECT_TRUE(m.erase("v[]", {1}, 0));
  EXPECT_TRUE(m.getSize("v[]", {}, size, 0));
  EXPECT_EQ(size, 4u);
  EXPECT_TRUE(m.insert("v[]", {1}, 2, true, false));
  EXPECT_TRUE(m.getSize("v[]", {}, size, 0));
  EXPECT_EQ(size, 6u);
  EXPECT_TRUE(m.erase("v[]", {0}, 3));
  EXPECT_TRUE(m.getSize("v[]", {}, size, 0));
  EXPECT_EQ(size, 3u);
  bool set = false;
  int i = 0;
  EXPECT_TRUE(m.getInteger("v[]", {0}, i, set, 0));
  EXPECT_EQ(i, 10);
  Index sizes;
  EXPECT_TRUE(m.getSizeList("v[]", sizes, 0, false, false));
  EXPECT_EQ(sizes, Index{3});
}

TEST_F(GetPut, SizesOfEveryLevelOfTheLastPart) {
  ASSERT_TRUE(m.setDouble("w[][]", {0, 2}, 1.0, 0, false));
  ASSERT_TRUE(m.setDouble("w[][]", {1, 0}, 1.0, 0, false));
  Index sizes;
  EXPECT_TRUE(m.getUniversalSize("w[][]", {}, sizes, 0, false));
  EXPECT_EQ(sizes, (Index{2, 3}));
  EXPECT_FALSE(m.getUniversalSize("st[].x", {}, sizes, 0, true));  // shorter than the enclosing levels
  EXPECT_TRUE(m.getUniversalSize("st[].x", {0}, sizes, 0, true));  // the structure array holds nothing
  EXPECT_EQ(sizes, Index{0});
  EXPECT_FALSE(m.getUniversalSize("nothing[]", {}, sizes, 0, false));
  unsigned size = 0;
  EXPECT_TRUE(m.getMasterSizeUindex("w[][]", {1, 0xFFFFFFFFu}, size, 0, false, true, 0, 0));
  EXPECT_EQ(size, 1u);  // the open entry cuts the index to [1]: row 1 keeps its one element
}

TEST_F(GetPut, ExistenceCheckGivesZeroForAnEntryWithoutData) {
  unsigned size = 9;
  EXPECT_TRUE(m.getMasterSize("st[].x", {0}, size, 0, true, true, 0, 0));
  EXPECT_EQ(size, 0u);
  ASSERT_TRUE(m.setInt("st[].x", {2}, 1, 0));
  EXPECT_TRUE(m.getMasterSize("st[]", {}, size, 0, true, true, 0, 0));
  EXPECT_EQ(size, 3u);
}

TEST_F(GetPut, UnknownPathsGoToTheActiveGraphSheet) {
  const char* column = "GraphSheet[].A";
  bool set = false;
  double d = 0;
  EXPECT_FALSE(m.insert("GraphSheet[]", {0}, 2, true, false));  // the sheet starts inactive
  EXPECT_FALSE(m.setDouble(column, {0}, 0.125, 0, true));
  m.startSheet();
  ASSERT_TRUE(m.insert("GraphSheet[]", {0}, 2, true, false));
  unsigned rows = 0;
  EXPECT_TRUE(m.getSize("GraphSheet[]", {}, rows, 0));
  EXPECT_EQ(rows, 2u);
  ASSERT_TRUE(m.setDouble(column, {0}, 0.125, 0, true));
  EXPECT_TRUE(m.getDouble(column, {0}, d, set, 0));
  EXPECT_DOUBLE_EQ(d, 0.125);
  EXPECT_EQ(m.getEventController()->commonModified, 0);  // the sheet is never saved
  ASSERT_TRUE(m.setDouble(column, {1}, 1.0 / 3.0, 0, true));
  std::string text;
  // Cells are kept as the text of the value.
  EXPECT_TRUE(m.getDouble(column, {1}, d, set, 0));
  EXPECT_NEAR(d, 1.0 / 3.0, 1e-7);
  // The columns are float columns: a real they would hold as an infinity or 0 is refused, the cell kept.
  EXPECT_FALSE(m.setDouble(column, {1}, 1e300, 0, true));
  EXPECT_FALSE(m.setFloat(column, {1}, -1e-60, 0, true));
  EXPECT_FALSE(m.setString(column, {1}, "3.5e38", 0));
  EXPECT_FALSE(m.setString(column, {1}, std::string("2\0x", 3), 0));
  EXPECT_TRUE(m.getDouble(column, {1}, d, set, 0));
  EXPECT_NEAR(d, 1.0 / 3.0, 1e-7);
  m.pauseSheet();
  EXPECT_FALSE(m.getDouble(column, {0}, d, set, 0));
  m.restartSheet();
  EXPECT_TRUE(m.getDouble(column, {0}, d, set, 0));
  m.endSheet();
  EXPECT_FALSE(m.getDouble(column, {0}, d, set, 0));
}

}  // namespace
