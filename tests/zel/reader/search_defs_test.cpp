// KEY/ID member index: entries per class and kind, type equivalence, members that the cache lacks.
#include <gtest/gtest.h>

#include "tests/zel/define/define_fixture.h"
#include "zel/reader/search_defs.h"

TEST(SearchDefs, IndexEntriesPerClassAndKind) {
  zelSearchDefs defs(nullptr);
  // A new pair of class and kind returns -1 and appends an entry. A known pair returns the
  // position of its entry, here 0, and adds the path to it.
  EXPECT_EQ(defs.setDataKeyIndex(static_cast<E_DATA_TYPE>(10), "A", "A.id"), -1);
  EXPECT_EQ(defs.setDataKeyIndex(static_cast<E_DATA_TYPE>(10), "A", "A.id2"), 0);
  // The same class under another kind gets an entry of its own, which makes two entries, the first
  // with two paths.
  EXPECT_EQ(defs.setDataKeyIndex(static_cast<E_DATA_TYPE>(12), "A", "A.k"), -1);
  ASSERT_EQ(defs.indexes.size(), 2u);
  EXPECT_EQ(defs.indexes[0]->memberPaths.size(), 2u);
  struct Case {
    int a, b, equal;
  };
  // Types 10 and 11 count as equal in both orders, as do 12 and 13; other types equal themselves.
  const Case cases[] = {{10, 11, 1}, {11, 10, 1}, {12, 13, 1}, {10, 12, 0}, {11, 13, 0}, {3, 3, 1}, {3, 10, 0}};
  for (const auto& c : cases) EXPECT_EQ(zelSearchDefs::typeEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
  EXPECT_EQ(defs.exeKeyIndex(), 0);
  defs.clean();
  EXPECT_TRUE(defs.indexes.empty());
}

TEST(SearchDefs, GroupsLeaveOutMembersTheCacheLacks) {
  DefineCache cache;
  ASSERT_GT(loadBatch(cache, {makeRow("A", "~"), makeRow("A.id", "ID")}), 0);
  ASSERT_GT(loadBatch(cache, {makeRow("r", "<A,ID>"), makeRow("k", "<A,KEY>")}), 0);
  zelSearchDefs defs(&cache);
  defs.setDataKeyIndex(static_cast<E_DATA_TYPE>(10), "A", "A.id");
  defs.setDataKeyIndex(static_cast<E_DATA_TYPE>(10), "A", "A.gone");
  EXPECT_EQ(defs.setRefKeyIndex(def(cache, "r")), 1);
  // Class A is indexed under the ID kind alone, so the KEY reference finds no entry and is not
  // counted.
  EXPECT_EQ(defs.setRefKeyIndex(def(cache, "k")), 0);
  EXPECT_EQ(defs.setRefKeyIndex(nullptr), 0);
  defs.exeKeyIndex();
  DefineTable* r = def(cache, "r");
  ASSERT_EQ(r->strAttrCount, 2);
  // The reference lists the indexed paths unchecked, even one without a definition; the group
  // lookup below is what leaves "A.gone" out.
  EXPECT_STREQ(r->strAttrs[1], "A.gone");
  std::vector<DefineTable*> group;
  cache.getDefGroup("A", 10, group);
  ASSERT_EQ(group.size(), 1u);
  EXPECT_STREQ(group[0]->path, "A.id");
}
