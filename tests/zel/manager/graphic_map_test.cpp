// Graphic map: sets and elements, GID search, and the data paths rebuilt from an element: data
// columns by sequence, related columns by index, grid subscripts and unstructured-mesh values.
#include "zel/manager/cache_graphic_map.h"

#include <gtest/gtest.h>

#include <memory>

#include "manager_fixture.h"

namespace {

using namespace managertest;
using Paths = std::vector<std::string>;

TEST(GraphicMapping, SetsAndElements) {
  UtGraphicMapping map;
  // The return value is the number of the new set, counted from 0.
  EXPECT_EQ(map.addFix({5, 6}, {1}), 0);  // unequal lists: records stay -9
  UtGraphicFixData fix;
  ASSERT_TRUE(map.getFix(0, fix));
  EXPECT_EQ(fix.columns[0].record, -9);
  EXPECT_EQ(fix.columns[1].defId, 6);
  EXPECT_EQ(fix.columns[1].relation, -1);
  // Only set 0 exists, so an element for set 3 is refused.
  EXPECT_EQ(map.addVal(3), -1);

  CacheGraphicSetGroup group(0, &map);
  // One value for a set of two columns: the missing one is filled with -1, as the read below
  // shows.
  EXPECT_EQ(group.getGID({7}), 0);
  UtGraphicValData val;
  ASSERT_TRUE(map.getVal(0, val));
  EXPECT_EQ(val.values, (std::vector<int>{7, -1}));
  EXPECT_EQ(map.contentFixSize(0), 2);
  EXPECT_EQ(map.contentFixSize(1), -1);
  EXPECT_EQ(CacheGraphicSetGroup().getGID({1}), -1);
  // Both arguments are column numbers; the set has columns 0 and 1, so 2 is refused.
  EXPECT_TRUE(group.setGraphicRelation(1, 0));
  EXPECT_FALSE(group.setGraphicRelation(2, 0));
  EXPECT_TRUE(group.setGraphicStatus(-210));
  ASSERT_TRUE(map.getFix(0, fix));
  EXPECT_EQ(fix.columns[0].relation, -210);
  map.clear();
  EXPECT_EQ(map.fixSize(), 0);
  EXPECT_EQ(map.valSize(), 0);
}

TEST(GraphicMapping, ContainerGrowsPastOneBlock) {
  UtilGraphicVector<int> v;
  for (int k = 0; k < 2500; ++k) v.push_back(k);
  EXPECT_EQ(v.size(), 2500u);
  EXPECT_EQ(v.at(2049), 2049);
  // An index past the end throws a plain int, which a handler for std::exception would not catch.
  EXPECT_THROW(v.at(2500), int);
}

TEST(GraphicMapping, SearchByDefinitionSequenceAndRecord) {
  UtGraphicMapping map;
  // Definition 8 is in both sets, under record 2 in the first and record 3 in the second;
  // definition 9 is a common-part column, record 0.
  map.addFix({8, 9}, {2, 0});
  map.addFix({8}, {3});
  CacheGraphicSetGroup a(0, &map), b(1, &map);
  // GIDs run on across the sets of a map, so the first element of set 1 gets 2.
  a.getGID({4, 1});  // 0
  a.getGID({5, 4});  // 1
  b.getGID({4});     // 2
  std::vector<int> gids;
  // Elements 0 and 2 both hold 4 for definition 8, but element 2 belongs to record 3, which leaves
  // only 0.
  EXPECT_EQ(map.searchGID(8, {4}, 2, gids), 1);
  EXPECT_EQ(gids, std::vector<int>{0});
  gids.clear();
  EXPECT_EQ(map.searchGID(8, {4, 5}, -2, gids), 3);  // every record
  EXPECT_EQ(gids, (std::vector<int>{0, 1, 2}));
  gids.clear();
  EXPECT_EQ(map.searchGID(9, {4}, 7, gids), 1);  // a common-part column matches any record
  EXPECT_EQ(gids, std::vector<int>{1});
  gids.clear();
  EXPECT_EQ(map.searchGID(8, {}, 2, gids), 0);
}

class GraphicPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    // c has a scalar brother e and an array brother f[], so the related-column test can show that
    // only scalar brothers are given.
    load(m, {{"a[]", "~"},
             {"a[].b[]", "~"},
             {"a[].b[].c", "int"},
             {"a[].b[].e", "int"},
             {"a[].b[].f[]", "int"},
             {"mesh[]", "int"}});
    c = def(m, "a[].b[].c")->id;
    mesh = def(m, "mesh[]")->id;
  }
  // ids and records are parallel lists, one entry for each column. The returned pointer owns the
  // group that graphicMap() hands over.
  std::unique_ptr<CacheGraphicSetGroup> set(std::vector<int> ids, std::vector<int> records) {
    return std::unique_ptr<CacheGraphicSetGroup>(m.graphicMap(ids, records));
  }
  CacheManager m;
  int c = 0;
  int mesh = 0;
};

TEST_F(GraphicPaths, DataColumnGivesThePathAndItsAncestors) {
  ASSERT_TRUE(m.setInt("a[].b[].c", {2, 5}, 1, 0));
  unsigned seq = 0;
  // A graphic element stores the sequence number of a data element, not its subscripts. Finding
  // the path turns it back into [2][5] and lists the ancestors from the outermost inward.
  ASSERT_TRUE(m.getStructureCache()->indexToSequence(c, {2, 5}, seq, 0));
  auto group = set({c}, {0});
  const int gid = group->getGID({static_cast<int>(seq)});
  Paths paths;
  std::vector<int> records;
  EXPECT_EQ(m.graphicGetDataPath(gid, paths, records), 3);
  EXPECT_EQ(paths, (Paths{"a[2]", "a[2].b[5]", "a[2].b[5].c"}));
  EXPECT_EQ(records, (std::vector<int>{-1, -1, -1}));
}

TEST_F(GraphicPaths, RecordColumnsNeedTheirRecordCurrent) {
  showRecord(m, 1);
  ASSERT_TRUE(m.setInt("a[].b[].c", {0, 0}, 1, 0));
  // The column is tied to record 2 while record 1 is current, so its element gives no path; the
  // same value in a column of record 1 gives three.
  auto group = set({c}, {2});
  const int gid = group->getGID({0});
  Paths paths;
  std::vector<int> records;
  EXPECT_EQ(m.graphicGetDataPath(gid, paths, records), 0);
  auto current = set({c}, {1});
  EXPECT_EQ(m.graphicGetDataPath(current->getGID({0}), paths, records), 3);
  EXPECT_EQ(records, (std::vector<int>{0, 0, 0}));  // core record 1 is public record 0
}

TEST_F(GraphicPaths, GridSubscripts) {
  // These negative ids stand for no definition: the three values are used directly as the
  // subscripts.
  auto group = set({-100, -101, -102}, {0, 0, 0});
  const int gid = group->getGID({4, 5, 6});
  Paths paths;
  Index records;
  EXPECT_EQ(m.graphicGetDataPath(gid, paths, records), 1);
  EXPECT_EQ(paths, Paths{"field[4][5][6]"});
  auto vec = set({-110, -111, -112}, {0, 0, 0});
  // paths still holds the field entry here, so the check below also shows that the call replaces
  // the old contents.
  EXPECT_EQ(m.graphicGetDataPath(vec->getGID({1, 2, 3}), paths, records), 1);
  EXPECT_EQ(paths, Paths{"vector[1][2][3]"});
}

TEST_F(GraphicPaths, RelatedColumnAndRepeatedPaths) {
  ASSERT_TRUE(m.setInt("a[].b[].c", {1, 2}, 1, 0));
  unsigned seq = 0;
  ASSERT_TRUE(m.getStructureCache()->indexToSequence(c, {1, 2}, seq, 0));
  // Column 1 is located with the subscripts of column 0's element: the scalar brothers of c at
  // [1][2] with their ancestors; column 0's own paths come first and are not repeated.
  auto group = set({c, def(m, "a[].b[].e")->id}, {0, 0});
  group->setGraphicRelation(1, 0);
  // The 0 for column 1 does not locate anything, because the relation takes the subscripts [1][2]
  // from column 0. Column 0 gives three paths and column 1 adds only e, four in all.
  const int gid = group->getGID({static_cast<int>(seq), 0});
  Paths paths;
  Index records;
  EXPECT_EQ(m.graphicGetDataPath(gid, paths, records), 4);
  EXPECT_EQ(paths, (Paths{"a[1]", "a[1].b[2]", "a[1].b[2].c", "a[1].b[2].e"}));
}

TEST_F(GraphicPaths, UnstructuredMeshSearchesTheValue) {
  for (unsigned k = 0; k < 4; ++k) ASSERT_TRUE(m.setInt("mesh[]", {k}, static_cast<int>(10 + k), 0));
  auto group = set({mesh}, {0});
  // With this status the element's value is searched for in the mesh data instead of being read as
  // a sequence number: 12 is stored at index 2, and 99 is stored nowhere.
  group->setGraphicStatus(-210);
  Paths paths;
  Index records;
  EXPECT_EQ(m.graphicGetDataPath(group->getGID({12}), paths, records), 1);
  EXPECT_EQ(paths, Paths{"mesh[2]"});
  EXPECT_EQ(m.graphicGetDataPath(group->getGID({99}), paths, records), 0);
  // Clearing drops the elements, so GID 0, which was valid until now, yields no paths even though
  // the group object still exists.
  m.graphicClear();
  EXPECT_EQ(m.graphicGetDataPath(0, paths, records), 0);
}

}  // namespace
