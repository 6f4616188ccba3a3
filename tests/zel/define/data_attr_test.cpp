// Attribute sets: storing per key or appending, searches, entry edits and the edit watch.
#include "zel/define/data_attr.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(DataAttrSet, HoldOneEditsTheFirstEntryOfAKey) {
  DataAttrSet set(ATTR_HOLD_ONE);
  EXPECT_EQ(set.put("dt", "0.1", 3), 0);
  EXPECT_EQ(set.put("dt", "0.2", 5), 0);  // edited: still the newest id
  ASSERT_EQ(set.get().size(), 1u);
  EXPECT_EQ(set.nextId, 1);
  DataAttrContent* e = set.get()[0];
  EXPECT_STREQ(e->get(), "0.2");
  EXPECT_EQ(e->group(), 3);  // a non-zero group is kept
  set.put("dt", nullptr, 5);
  EXPECT_STREQ(e->get(), "0.2");  // a null value keeps the old one

  set.put("n", "1", 0);
  set.put("n", "2", 5);
  std::vector<DataAttrContent*> out;
  ASSERT_EQ(set.find("n", out), 1);
  EXPECT_EQ(out[0]->group(), 5);  // group 0 takes the new one
  EXPECT_EQ(out[0]->id(), 1u);
}

TEST(DataAttrSet, HoldAppendAndSearches) {
  DataAttrSet set;  // appends by default
  EXPECT_EQ(set.put("k", "v", 1), 0);
  EXPECT_EQ(set.put("k", "w", 1), 1);
  EXPECT_EQ(set.put("other", "", 1), 2);
  EXPECT_EQ(set.put("last", nullptr, 1), 3);
  std::vector<DataAttrContent*> out{nullptr, nullptr, nullptr};
  EXPECT_EQ(set.find("k", out), 2);
  EXPECT_EQ(out[1]->id(), 1u);
  EXPECT_EQ(set.find("K", out), 0);  // case-sensitive
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(set.search("w", out), 1);
  EXPECT_STREQ(out[0]->key(), "k");
  EXPECT_EQ(set.sizeOfContent(), 2);  // empty and null values do not count
}

TEST(DataAttrSet, RowPutsReplaceLists) {
  DataAttrSet set(ATTR_HOLD_ONE);
  AttrSetTable row;
  row.key = "[km]";
  row.value = "1000[m]";
  row.group = 1;
  row.ints = {7, 2};
  row.strs = {"1e3", "x"};
  EXPECT_EQ(set.put(row), 0);
  DataAttrContent* e = set.get()[0];
  EXPECT_EQ(e->intSize(), 2);
  EXPECT_EQ(e->strSize(), 2);
  row.ints = {9};
  row.strs.clear();
  row.value = "1e3[m]";
  set.put(row);
  EXPECT_EQ(set.get().size(), 1u);
  EXPECT_STREQ(e->get(), "1e3[m]");
  EXPECT_EQ(e->intSize(), 1);
  EXPECT_EQ(e->strSize(), 0);
}

TEST(DataAttrContent, BoundsAndCopies) {
  AttrSetTable row;
  row.key = "k";
  row.value = "v";
  row.ints = {4, 5};
  row.strs = {"a", "b"};
  DataAttrContent e;
  e.put(2, row);
  EXPECT_EQ(e.intGet(-1), INT_MIN);
  EXPECT_EQ(e.intGet(2), INT_MIN);
  EXPECT_EQ(e.intGet(1), 5);
  EXPECT_EQ(e.strGet(2), nullptr);
  EXPECT_EQ(e.strGet(-1), nullptr);
  e.intSet(5, 1);  // out of range: nothing
  e.strSet(2, "c");
  EXPECT_EQ(e.strSize(), 2);
  e.strSet(0, nullptr);
  EXPECT_EQ(e.strGet(0), nullptr);
  e.strSet(1, "z");
  EXPECT_STREQ(e.strGet(1), "z");

  DataAttrContent copy(e);
  EXPECT_EQ(copy.id(), 2u);
  EXPECT_STREQ(copy.key(), "k");
  EXPECT_EQ(copy.intSize(), 0);
  EXPECT_EQ(copy.strSize(), 0);
  EXPECT_TRUE(copy.isContent());

  row.ints.assign(70000, 1);  // the 16-bit count keeps as many as it can
  e.putTBL(row);
  EXPECT_EQ(e.intSize(), 65535);
}

TEST(DataAttrCache, SetsHoldsAndEditWatch) {
  DataAttrCache cache;
  DataAttrSet* header = cache.dataset("header", ATTR_HOLD_ONE);
  EXPECT_EQ(cache.dataset("header", ATTR_HOLD_APPEND), header);
  EXPECT_EQ(header->hold, ATTR_HOLD_ONE);  // an existing set keeps its hold
  header->put("title", "a", 1);
  cache.dataset("unit", ATTR_HOLD_ONE)->put("[km]", "1000[m]", 1);

  cache.beginEditWatch();
  DataAttrSet* late = cache.dataset("show", ATTR_HOLD_ONE);  // created after the watch began
  late->put("x", "1", 1);
  late->put("x", "2", 1);
  header->put("other", "b", 1);  // an append is not an edit
  std::vector<DataAttrSet*> edited{nullptr};
  EXPECT_EQ(cache.getEdited(edited), 0);

  AttrSetTable row;
  row.key = "[km]";
  row.value = "1e3[m]";
  EXPECT_EQ(cache.put("unit", row, ATTR_HOLD_ONE), 0);  // edits the existing key
  header->put("title", "b", 1);
  EXPECT_EQ(cache.getEdited(edited), 2);
  EXPECT_EQ(edited[0], header);  // name order
  EXPECT_EQ(edited[1]->name, "unit");
  cache.clearEdited();
  EXPECT_EQ(cache.getEdited(edited), 0);
  cache.endEditWatch();
  header->put("title", "c", 1);
  EXPECT_EQ(cache.getEdited(edited), 0);

  // A put with hold 2 turns the set into an appending one for later plain puts.
  cache.put("header", row, ATTR_HOLD_APPEND);
  header->put("title", "d", 1);
  std::vector<DataAttrContent*> out;
  EXPECT_EQ(cache.get("header", "title", out), 2);
  EXPECT_EQ(cache.getContent("header", "d", out), 1);

  out = {nullptr};
  EXPECT_EQ(cache.get("select", "x", out), 0);
  EXPECT_EQ(out.size(), 1u);  // untouched for a missing set
  EXPECT_EQ(cache.put("select", row, ATTR_HOLD_ONE), 0);  // a missing set is created
  EXPECT_EQ(cache.erase("select"), 1);
  EXPECT_EQ(cache.erase("select"), 0);
  cache.clear();
  EXPECT_EQ(cache.get("header", "title", out), 0);
}

}  // namespace
