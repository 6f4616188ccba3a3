// Definition cache: loading batches of rows into linked definitions, lookups under every filter and
// match mode, families, groups, arraysize names, clear and erase.
#include "zel/define/define_cache.h"

#include <gtest/gtest.h>

#include "define_fixture.h"

namespace {

using Paths = std::vector<std::string>;

// A small schema: a top-level arraysize n, an array structure s[] holding a nested structure t, a
// variable of a class type, a class Cell with an ID member, and a global item g.
class SchemaTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests can rely on the full schema
  // being loaded.
  void SetUp() override {
    // Rows get ids in batch order from 1001, and the tests hard-code those ids. Append new rows at
    // the end: a row put in the middle would shift the id and order of those after it. The number
    // pairs are flags: {1, 0} marks the class items and {0, 1} the global one.
    ASSERT_GT(loadBatch(cache, {makeRow("n", "arraysize"),         // 1001
                                makeRow("s[]", "~"),               // 1002
                                makeRow("s[].x", "int"),           // 1003
                                makeRow("s[].v[]", "double"),      // 1004
                                makeRow("s[].t", "~"),             // 1005
                                makeRow("s[].t.w[]", "float"),     // 1006
                                makeRow("s[].n", "arraysize"),     // 1007
                                makeRow("a", "Atom"),              // 1008, class-typed: no values
                                makeRow("Cell", "~", {1, 0}),      // 1009
                                makeRow("Cell.id", "ID", {1, 0}),  // 1010
                                makeRow("g", "int", {0, 1})}),     // 1011
              0);
  }
  // Gives null for a path the cache does not hold, which the erase and clear tests rely on.
  DefineTable* get(const char* path) { return def(cache, path); }
  DefineCache cache;
};

// Checks what one batch load derives from bare paths: the tree, the numbering and the running
// maxima of the cache.
TEST_F(SchemaTest, LoadingLinksParentsIdsAndMaxima) {
  EXPECT_EQ(cache.nameTable.entryCount, 11);
  EXPECT_EQ(paths(cache.roots), (Paths{"n", "s[]", "a", "Cell", "g"}));
  EXPECT_EQ(paths(get("s[]")->children), (Paths{"s[].x", "s[].v[]", "s[].t", "s[].n"}));
  EXPECT_EQ(paths(get("s[].t")->children), (Paths{"s[].t.w[]"}));

  // A parentId of 0 stands for a root. A reality of 1 means the item holds values; only the
  // class-typed a has 0.
  struct Expect {
    const char* path;
    int id, parentId, topId, reality;
  };
  // The root a has no parent, yet its topId is 1009, the id of Cell. So for an item without
  // values, topId does not prove an ancestor, while s[].t.w[] gets its real top, 1002, and not its
  // parent 1005.
  for (const Expect& e : {Expect{"n", 1001, 0, 1001, 1}, Expect{"s[]", 1002, 0, 1002, 1},
                          Expect{"s[].x", 1003, 1002, 1002, 1}, Expect{"s[].t", 1005, 1002, 1002, 1},
                          Expect{"s[].t.w[]", 1006, 1005, 1002, 1},
                          Expect{"s[].v[]", 1004, 1002, 1002, 1}, Expect{"a", 1008, 0, 1009, 0},
                          Expect{"Cell.id", 1010, 1009, 1009, 1}, Expect{"g", 1011, 0, 1011, 1}}) {
    DefineTable* d = get(e.path);
    ASSERT_NE(d, nullptr) << e.path;
    EXPECT_EQ(d->id, e.id) << e.path;
    // Order counts from 0 while ids count from 1001, so s[].t.w[] with id 1006 has order 5.
    EXPECT_EQ(d->order, static_cast<unsigned>(e.id - 1001)) << e.path;
    EXPECT_EQ(d->parentId, e.parentId) << e.path;
    EXPECT_EQ(d->topId, e.topId) << e.path;
    EXPECT_EQ(d->reality, e.reality) << e.path;
    // The pointer and the id of the parent must agree: both set for members, both empty for roots.
    EXPECT_EQ(d->parent != nullptr, e.parentId != 0) << e.path;
    EXPECT_EQ(d->tempCounter, &cache.tempUnitCounter);
  }
  // s[].t.w[] sets these three maxima: two dots give structure level 2, the brackets of s[] and
  // w[] add up to array depth 2, and the whole path has 9 characters.
  EXPECT_EQ(cache.maxStructLevel, 2u);
  EXPECT_EQ(cache.maxArrayDepth, 2u);
  EXPECT_EQ(cache.maxNameLength, 9u);
  EXPECT_EQ(cache.nextOrder, 11);
  // Loading adds one change per definition; erasing counts one per removed definition as well.
  EXPECT_EQ(cache.changeCount, 11);
}

// As the cases show, 0x08 passes everything, 0x10 value holders and 0x20 items without values.
// 0x40 and 0x80 ask for class or non-class items, 0x100 and 0x200 for global or non-global ones.
// These can be given without a match mode bit.
TEST_F(SchemaTest, FilterBits) {
  struct Case {
    const char* path;
    E_FUNCTION_OPTION opt;
    bool found;
  };
  // With a type bit the flag bits must hold together: 0x150 on Cell.id asks for a value holder
  // that is class and global, and fails on global. With 0x140 on Cell there is no type bit, so
  // 0x40 settles it and 0x100 is not looked at.
  const Case cases[] = {
      {"s[].x", 0x4000, false},  // no filter bit lets nothing pass
      {"s[].x", 0x4008, true},   {"a", 0x10, false},           {"a", 0x08, true},
      {"a", 0x20, true},         {"s[]", 0x20, false},         {"Cell", 0x40, true},
      {"s[]", 0x40, false},      {"Cell.id", 0x90, false},     {"s[].x", 0x90, true},
      {"g", 0x100, true},        {"g", 0x210, false},          {"n", 0x210, true},
      {"s[].x", 0x80, true},     {"Cell.id", 0x50, true},      {"Cell.id", 0x150, false},
      // Without a type bit only the first flag bit decides; the others are not read.
      {"Cell", 0x140, true},     {"g", 0x280, true},           {"g", 0x200, false},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that a hit from the previous case cannot pass for a result of
    // this one.
    DefineTable* d = nullptr;
    EXPECT_EQ(cache.get_def(c.path, &d, c.opt), c.found ? 1 : 0) << c.path << " " << c.opt;
    if (c.found) {
      ASSERT_NE(d, nullptr);
      EXPECT_STREQ(d->path, c.path);
    } else {
      EXPECT_EQ(d, nullptr);
    }
  }
}

// The high bits choose how paths are compared, and 0x08 is added so that the filter rejects
// nothing. 0x4000 is exact, 0x10000 ignores blanks and empty brackets, and 0x20000 is lenient
// about brackets at the end of the path only.
TEST_F(SchemaTest, MatchModes) {
  struct Case {
    const char* asked;
    E_FUNCTION_OPTION opt;
    const char* found;  // null: no match
  };
  // Under 0x20008, s[].v finds s[].v[] because just the trailing brackets differ, while s.v fails
  // since the inner s lacks its own. An index such as s[3] matches in neither lenient mode,
  // because the brackets must be empty.
  const Case cases[] = {
      {"s[].x", 0x4008, "s[].x"},         {"s.x", 0x4008, nullptr},
      {"s.x", 0x8008, nullptr},           {"s.x", 0x10008, "s[].x"},
      {"s [ ] . x", 0x10008, "s[].x"},    {"s[3].x", 0x10008, nullptr},
      {"s[].x[]", 0x20008, "s[].x"},      {"s", 0x20008, "s[]"},
      {"s[].v", 0x20008, "s[].v[]"},      {"s.v", 0x20008, nullptr},
      {"s[3]", 0x20008, nullptr},         {"s[][][]", 0x20008, "s[]"},
      {"s[][", 0x20008, "s[]"},  // a bracket left open at the very end is accepted
      {"s.x", 0x18008, nullptr},  // several mode bits mean exact
      {"s[].x", 0x18008, "s[].x"},
  };
  for (const Case& c : cases) {
    DefineTable* d = nullptr;
    // The return value is left aside here; the pointer alone tells a match from a miss.
    cache.get_def(c.asked, &d, c.opt);
    if (c.found == nullptr) {
      EXPECT_EQ(d, nullptr) << c.asked << " " << c.opt;
    } else {
      ASSERT_NE(d, nullptr) << c.asked << " " << c.opt;
      EXPECT_STREQ(d->path, c.found) << c.asked;
    }
  }
}

// Two definitions may share a path, and the lookups then differ in which one they favour, so
// callers must not assume that they agree.
TEST_F(SchemaTest, DuplicatePathsAcrossBatches) {
  ASSERT_GT(loadBatch(cache, {makeRow("n", "int")}), 0);  // 1012, newer than the arraysize n
  DefineTable* d = nullptr;
  // Both n items hold values and pass 0x10, so the filter does not decide and age does.
  ASSERT_EQ(cache.get_def("n", &d, 0x10), 1);
  EXPECT_EQ(d->id, 1001);  // the older one
  std::vector<DefineTable*> list;
  EXPECT_EQ(cache.get_def("n", list, 0x4008), 2);
  EXPECT_EQ(list[0]->id, 1001);
  // The same two items come back in the opposite order from the list lookup above.
  EXPECT_EQ(cache.get_family("n", list, 0x4008), 2);
  EXPECT_EQ(list[0]->id, 1012);  // newest first
  // Code 2 asks for the topmost ancestor. A root is its own top, so the result reveals which n the
  // walk began at.
  ASSERT_EQ(cache.get_parent("n", &d, 2), 1);
  EXPECT_EQ(d->id, 1012);  // starts from the newer
  // The second n does not replace the first; it joins the roots as a further entry at the end.
  EXPECT_EQ(paths(cache.roots).back(), "n");
}

// The second argument of find is a preference, not a filter: with 1, a path without a value holder
// still gives a result.
TEST(DefineCacheFind, PreferChoosesAmongCandidates) {
  DefineCache cache;
  ASSERT_GT(loadBatch(cache, {makeRow("a", "oid")}), 0);  // 1001, holds no values
  EXPECT_EQ(cache.find("a", 1, 0x4000)->id, 1001);       // no value holder: the oldest
  ASSERT_GT(loadBatch(cache, {makeRow("a", "int"), makeRow("a", "double")}), 0);  // 1002, 1003
  EXPECT_EQ(cache.find("a", -1, 0x4000)->id, 1001);
  // For -1 and 0 the oldest wins here even though it holds no values.
  EXPECT_EQ(cache.find("a", 0, 0x4000)->id, 1001);
  // Among the value holders 1002 and 1003, the newest is taken.
  EXPECT_EQ(cache.find("a", 1, 0x4000)->id, 1003);
  EXPECT_EQ(cache.find("b", 1, 0x4000), nullptr);
}

TEST_F(SchemaTest, ChildrenFamiliesAndAll) {
  std::vector<DefineTable*> out{nullptr};
  // An empty path, like a null one below, stands for the top level, so the children are the five
  // roots.
  EXPECT_EQ(cache.get_child("", out, 0x08), 5);
  EXPECT_EQ(cache.get_child(nullptr, out, 0x10), 4);  // a holds no values
  EXPECT_EQ(paths(out), (Paths{"n", "s[]", "Cell", "g"}));
  // Direct members only: s[].t counts, but its own member s[].t.w[] does not.
  EXPECT_EQ(cache.get_child("s[]", out, 0x08), 4);
  EXPECT_EQ(cache.get_child("s", out, 0x08), 0);  // exact path needed
  // A miss empties the list. get_parent and getDefGroup behave differently and leave the caller's
  // list alone.
  EXPECT_EQ(cache.get_child("nothing", out, 0x08), 0);
  EXPECT_TRUE(out.empty());

  // The family starts with the item itself and goes depth first, so s[].t.w[] follows s[].t and
  // comes before s[].n.
  EXPECT_EQ(cache.get_family("s[]", out, 0x4008), 6);
  EXPECT_EQ(paths(out), (Paths{"s[]", "s[].x", "s[].v[]", "s[].t", "s[].t.w[]", "s[].n"}));

  // All 11 definitions but a, which holds no values.
  EXPECT_EQ(cache.get_all(out, 0x10), 10);
  EXPECT_EQ(paths(out), (Paths{"n", "s[]", "s[].x", "s[].v[]", "s[].t", "s[].t.w[]", "s[].n",
                               "Cell", "Cell.id", "g"}));
  EXPECT_EQ(cache.get_all(out, 0x40), 2);  // class definitions only
}

// Ids can be asked for as signed or unsigned. A failed lookup by id also sets the result to null,
// as the -1 case shows: d still pointed at s[].t.w[] before it.
TEST_F(SchemaTest, LookupsById) {
  DefineTable* d = nullptr;
  EXPECT_EQ(cache.get_def(1003, &d), 1);
  EXPECT_STREQ(d->path, "s[].x");
  EXPECT_EQ(cache.get_def(1006u, &d), 1);
  EXPECT_STREQ(d->path, "s[].t.w[]");
  EXPECT_EQ(cache.get_def(-1, &d), 0);
  EXPECT_EQ(d, nullptr);
  // This value does not fit a signed int, so it must count as unknown and not wrap to some other
  // id.
  EXPECT_EQ(cache.get_def(4000000000u, &d), 0);
  EXPECT_EQ(cache.get_def(1001 + 2039, &d), 0);  // same bucket, other id
}

// The last argument is a relation code, and the functions accept different sets: 5 works for a
// list of parents but not for a single one, and 10 to 12 belong to get_brothers.
TEST_F(SchemaTest, ParentsPedigreeAndBrothers) {
  DefineTable* w = get("s[].t.w[]");
  DefineTable* x = get("s[].x");
  DefineTable* n = get("n");
  struct Case {
    DefineTable* from;
    int fam;
    const char* expect;
  };
  // Code 1 is the direct parent, 2 and 3 reach the top. Code 2 accepts a root as its own top. Code
  // 4 gives w[] itself but s[] for x, so the search for an array begins at the item. Codes that do
  // not apply return 0.
  for (const Case& c : {Case{w, 1, "s[].t"}, Case{w, 2, "s[]"}, Case{w, 3, "s[]"},
                        Case{w, 4, "s[].t.w[]"}, Case{x, 4, "s[]"}, Case{n, 2, "n"},
                        Case{n, 1, nullptr}, Case{x, 5, nullptr}, Case{x, 12, nullptr}}) {
    DefineTable* out = nullptr;
    EXPECT_EQ(cache.get_parent(c.from, &out, c.fam), c.expect ? 1 : 0) << c.fam;
    if (c.expect != nullptr) {
      EXPECT_STREQ(out->path, c.expect);
    }
  }

  std::vector<DefineTable*> list;
  // In the list form code 1 collects the whole chain of ancestors, nearest first. Code 5 adds the
  // item itself, which is why the root n yields one entry with 5 and none with 1.
  EXPECT_EQ(cache.get_parent(w, list, 1), 2);
  EXPECT_EQ(paths(list), (Paths{"s[].t", "s[]"}));
  EXPECT_EQ(cache.get_parent(w, list, 5), 3);
  EXPECT_EQ(cache.get_parent(w, list, 3), 1);
  EXPECT_EQ(cache.get_parent(n, list, 5), 1);
  EXPECT_EQ(cache.get_parent(n, list, 1), 0);
  EXPECT_EQ(cache.get_parent(1006u, list, 2), 1);
  EXPECT_STREQ(list[0]->path, "s[]");
  // The list still holds s[] from the call before, so its size shows that an unknown path does not
  // clear it.
  EXPECT_EQ(cache.get_parent("missing", list, 1), 0);
  EXPECT_EQ(list.size(), 1u);  // left as it was
  EXPECT_EQ(cache.get_parent(9999u, list, 1), 0);
  EXPECT_EQ(list.size(), 1u);

  // With both switches on, the chain runs from the top down and ends with the item. With both off,
  // it runs upwards from the parent and leaves the item out.
  EXPECT_EQ(cache.get_pedigree(w, list, true, true), 3);
  EXPECT_EQ(paths(list), (Paths{"s[]", "s[].t", "s[].t.w[]"}));
  EXPECT_EQ(cache.get_pedigree(w, list, false, false), 2);
  EXPECT_EQ(paths(list), (Paths{"s[].t", "s[]"}));
  EXPECT_EQ(cache.get_pedigree(nullptr, list, true, true), 0);

  EXPECT_EQ(cache.get_brothers(x, list, 10), 4);
  // Asked from x, code 11 drops the array v[] from the four members that code 10 returned.
  EXPECT_EQ(cache.get_brothers(x, list, 11), 3);
  EXPECT_EQ(paths(list), (Paths{"s[].x", "s[].t", "s[].n"}));
  EXPECT_EQ(cache.get_brothers(get("s[].v[]"), list, 12), 4);
  EXPECT_EQ(paths(list), (Paths{"s[].x", "s[].v[]", "s[].t", "s[].n"}));
  // Roots are not brothers of each other: for n, code 12 gives just n and code 10 nothing.
  EXPECT_EQ(cache.get_brothers(n, list, 12), 1);
  EXPECT_EQ(list[0], n);
  EXPECT_EQ(cache.get_brothers(n, list, 10), 0);
  EXPECT_EQ(cache.get_brothers(x, list, 3), 0);
}

// A name is resolved relative to the definition that uses it. One leading dot means the members of
// its own structure, and each further dot climbs one structure higher.
TEST_F(SchemaTest, ArraysizeNamesResolve) {
  struct Case {
    const char* base;
    const char* name;
    const char* expect;
  };
  // From s[].t.w[], the first dot of ..n stands for s[].t and the second for s[], giving s[].n; a
  // third would climb past the top and fails. A name without dots is tried at the top level first,
  // so n gives the root n although s[].n is closer, and x falls back to s[].x.
  for (const Case& c : {Case{"s[].v[]", ".n", "s[].n"}, Case{"s[].t.w[]", "..n", "s[].n"},
                        Case{"s[].t.w[]", ". . n", "s[].n"}, Case{"s[].v[]", "n", "n"},
                        Case{"s[].v[]", "x", "s[].x"}, Case{"s[].t.w[]", "...n", nullptr},
                        Case{"s[].v[]", "t", "s[].t"}, Case{"s[].v[]", "zz", nullptr},
                        Case{"s[].v[]", ".t.w[]", "s[].t.w[]"}}) {
    DefineTable* out = nullptr;
    int r = cache.getDefFromPath(get(c.base), c.name, &out);
    EXPECT_EQ(r, c.expect ? 1 : 0) << c.base << " " << c.name;
    if (c.expect != nullptr) {
      ASSERT_NE(out, nullptr);
      EXPECT_STREQ(out->path, c.expect);
    }
  }
  DefineTable* out = nullptr;
  // Without a base there is no result, even for n, which exists at the top level.
  EXPECT_EQ(cache.getDefFromPath(nullptr, "n", &out), 0);
}

// A group is identified by its name and type together. The return value of setDefGroup has two
// meanings, depending on whether the group already existed.
TEST_F(SchemaTest, Groups) {
  std::vector<DefineTable*> one{get("s[].x")};
  std::vector<DefineTable*> two{get("n"), get("g")};
  EXPECT_EQ(cache.setDefGroup("B", 12, one), 1);
  EXPECT_EQ(cache.setDefGroup("A", 12, two), 2);
  EXPECT_EQ(cache.setDefGroup("G", 10, one), 3);  // a new group: the number of groups
  // The length is 3 because x was there and n and g are appended. That the number of groups is
  // also 3 at this point is a coincidence.
  EXPECT_EQ(cache.setDefGroup("G", 10, two), 3);  // an existing one: its new length
  EXPECT_EQ(cache.setDefGroup("G", 12, two), 4);  // same name, other type

  std::vector<DefineTable*> out{nullptr};
  EXPECT_EQ(cache.getDefGroup("G", 10, out), 3);
  EXPECT_EQ(paths(out), (Paths{"s[].x", "n", "g"}));
  out = {nullptr};
  EXPECT_EQ(cache.getDefGroup("G", 11, out), 0);
  EXPECT_EQ(out.size(), 1u);

  std::vector<const char*> names;
  // Names come back sorted, not in order of creation: B was set before A. The G of type 10 is not
  // counted.
  EXPECT_EQ(cache.getGroupNameByType(12, names), 3);
  EXPECT_STREQ(names[0], "A");
  EXPECT_STREQ(names[1], "B");
  EXPECT_STREQ(names[2], "G");
}

// After a clear the cache must act like a new one: both lookup tables empty, ids from 1001 again
// and the maxima back to 0.
TEST_F(SchemaTest, ClearRestartsNumbering) {
  cache.clear();
  EXPECT_EQ(cache.nameTable.entryCount, 0);
  EXPECT_EQ(cache.idTable.entryCount, 0);
  EXPECT_TRUE(cache.roots.empty());
  EXPECT_EQ(get("n"), nullptr);
  DefineTable* d = nullptr;
  EXPECT_EQ(cache.get_def(1001, &d), 0);
  std::vector<DefineTable*> list;
  ASSERT_GT(loadBatch(cache, {makeRow("k", "int")}, &list), 0);
  EXPECT_EQ(list[0]->id, 1001);
  EXPECT_EQ(cache.maxStructLevel, 0u);
}

// A definition is reachable by path, by id, through its parent or the roots, and through groups.
// Erase must remove it from each of these, or a later lookup would return an item that is gone.
TEST_F(SchemaTest, EraseRemovesEveryLink) {
  std::vector<DefineTable*> members{get("s[].x"), get("s[].t.w[]"), get("g")};
  cache.setDefGroup("K", 12, members);
  int before = cache.changeCount;

  EXPECT_EQ(cache.erase("s[].t"), 1);  // a member structure, with its own member
  // Two changes, for s[].t and for its member s[].t.w[], while erase itself returned 1 for the
  // path.
  EXPECT_EQ(cache.changeCount, before + 2);
  EXPECT_EQ(paths(get("s[]")->children), (Paths{"s[].x", "s[].v[]", "s[].n"}));
  EXPECT_EQ(get("s[].t"), nullptr);
  EXPECT_EQ(get("s[].t.w[]"), nullptr);
  DefineTable* d = nullptr;
  EXPECT_EQ(cache.get_def(1005, &d), 0);
  EXPECT_EQ(cache.get_def(1006, &d), 0);
  std::vector<DefineTable*> out;
  cache.getDefGroup("K", 12, out);
  EXPECT_EQ(paths(out), (Paths{"s[].x", "g"}));

  // Takes the remaining members x, v[] and n along, which leaves n, a, Cell, Cell.id and g: the 5
  // counted below.
  EXPECT_EQ(cache.erase("s[]"), 1);  // a top-level structure
  EXPECT_EQ(paths(cache.roots), (Paths{"n", "a", "Cell", "g"}));
  EXPECT_EQ(cache.get_all(out, 0x08), 5);
  cache.getDefGroup("K", 12, out);
  EXPECT_EQ(paths(out), (Paths{"g"}));
  EXPECT_EQ(cache.nameTable.entryCount, 5);
  EXPECT_EQ(cache.idTable.entryCount, 5);
  EXPECT_EQ(cache.erase("s[]"), 0);
  EXPECT_EQ(cache.erase("s"), 0);  // exact paths only
}

// Lookups of the same paths are remembered; erasing, clearing and loading forget them, so a lookup never
// hands out a definition that is gone or misses one that was added.
TEST_F(SchemaTest, RememberedLookupsFollowChanges) {
  DefineTable* x = get("s[].x");
  ASSERT_NE(x, nullptr);
  for (int i = 0; i < 3; ++i) {
    // Repeating the lookup matters, since the later rounds can be answered from memory and must
    // give the same pointer.
    EXPECT_EQ(get("s[].x"), x);
    EXPECT_EQ(get("g"), def(cache, "g"));
  }
  DefineTable* d = nullptr;
  // The same path with another filter must not simply reuse the remembered answer; option gives
  // the verdict to compare with.
  EXPECT_EQ(cache.get_def("s[].x", &d, 0x4010), cache.option(x, 0x4010) ? 1 : 0);  // another filter
  ASSERT_EQ(cache.erase("s[].x"), 1);
  // This miss may be remembered as well, so the load below has to drop it for the new s[].x to be
  // found.
  EXPECT_EQ(get("s[].x"), nullptr);
  std::vector<DefineTable*> list;
  ASSERT_GT(loadBatch(cache, {makeRow("s[].x", "int")}, &list), 0);
  EXPECT_EQ(get("s[].x"), list[0]);
  cache.clear();
  EXPECT_EQ(get("s[].x"), nullptr);
  EXPECT_EQ(get("g"), nullptr);
}

// Parents are found after sorting by path, so a member may come before its structure in the batch.
// Ids, the result list and the children keep the loading order.
TEST(DefineLoading, ParentsFromSortedPaths) {
  DefineCache cache;
  std::vector<DefineTable*> list;
  ASSERT_EQ(loadBatch(cache, {makeRow("s[].y", "double"), makeRow("s[]", "~"),
                              makeRow("s[].x", "int")},
                      &list),
            3);
  EXPECT_EQ(paths(list), (Paths{"s[].y", "s[]", "s[].x"}));  // loading order
  EXPECT_EQ(list[0]->id, 1001);
  // s[].y was numbered before its parent s[], so a parent id can be larger than that of its child.
  EXPECT_EQ(list[0]->parentId, 1002);
  EXPECT_EQ(list[2]->parentId, 1002);
  EXPECT_EQ(paths(cache.roots), (Paths{"s[]"}));
  EXPECT_EQ(paths(list[1]->children), (Paths{"s[].y", "s[].x"}));

  // A member whose structure is absent from its batch becomes a root.
  ASSERT_GT(loadBatch(cache, {makeRow("t.z", "int")}, &list), 0);
  EXPECT_EQ(list[0]->parentId, 0);
  EXPECT_EQ(cache.roots.back(), list[0]);
  // The level table is not reset between structures: a structure sorting before a lone member
  // adopts it.
  ASSERT_GT(loadBatch(cache, {makeRow("a", "~"), makeRow("u.z", "int")}, &list), 0);
  // Only the level counts here, not the name: u.z sits on level 1 and takes the structure last
  // seen on level 0, which is a.
  EXPECT_EQ(list[1]->parentId, list[0]->id);
  EXPECT_EQ(list[1]->parent, list[0]);
}

// Three of the ten rows are refused: the one without a path, b without a type text and c with type
// number 17. Oversized or mismatched extras do not cost a row its place; they are cut or dropped.
TEST(DefineLoading, RowsRejectedOrCut) {
  DefineCache cache;
  DefineSetTable noType = makeRow("b", "");
  noType.type = 3;
  DefineSetTable badType = makeRow("c", "int");
  badType.type = 17;
  DefineSetTable dims = makeRow("d", "double");
  dims.unitDim = {1, 2, 3};
  DefineSetTable longDims = makeRow("e", "double");
  longDims.unitDim = std::vector<float>(12, 1.5f);
  DefineSetTable flags = makeRow("f", "int", {1, 1, 1, 1, 1, 1});
  DefineSetTable specs = makeRow("v[][]", "int");
  specs.arraySpecs.resize(2);
  specs.arraySpecs[0].setNumber(3);
  specs.arraySpecs[1].setName("n");
  DefineSetTable wrongSpecs = makeRow("w[]", "int");
  // Two size entries for a path with one array level: the row is loaded, but its entries are
  // dropped as a whole, including the valid 3.
  wrongSpecs.arraySpecs.resize(2);
  wrongSpecs.arraySpecs[0].setNumber(3);
  DefineSetTable units = makeRow("u", "double");
  units.units = {"[m]", ""};
  units.help = {"length"};
  std::vector<DefineSetTable> rows{makeRow("", "int"), noType,     badType, makeRow("a", "int"),
                                   dims,               longDims,   flags,   specs,
                                   wrongSpecs,         units};
  std::vector<DefineTable*> list;
  // push_backs may change the rows it is given, as the size check on rows[5] below shows, so pass
  // a copy if the originals are needed.
  ASSERT_EQ(cache.push_backs(rows, list), 7);
  EXPECT_EQ(list[0]->id, 1001);  // rejected rows consume no id
  EXPECT_STREQ(list[0]->path, "a");

  DefineTable* d = def(cache, "d");
  float expectD[9] = {1, 2, 3, 0, 0, 0, 0, 0, 0};
  // Missing dimension values are filled with zeros up to nine.
  EXPECT_TRUE(d->compUnitDim(expectD));
  EXPECT_EQ(rows[5].unitDim.size(), 9u);  // the row keeps only 9 values
  EXPECT_EQ(def(cache, "e")->dimension[8], 1.5f);
  DefineTable* f = def(cache, "f");
  // Six flags were given and four are kept.
  EXPECT_EQ(f->flagCount, 4);
  EXPECT_EQ(f->flags[3], 1);
  DefineTable* v = def(cache, "v[][]");
  EXPECT_EQ(v->getSpecAsizeNumber(0), 3u);
  EXPECT_STREQ(v->getSpecAsizeName(1), "n");
  EXPECT_EQ(def(cache, "w[]")->arraySpecs, nullptr);
  DefineTable* u = def(cache, "u");
  EXPECT_STREQ(u->defUnit(), "[m]");
  // An empty unit text is stored as an empty string and keeps its position in the list.
  EXPECT_STREQ(u->getUnit(1), "");
  EXPECT_STREQ(u->getHelp(0), "length");
}

// Loading a batch is all or nothing for a path with an unclosed bracket: the rows before it are
// taken back, and those after it are not added.
TEST(DefineLoading, UnbalancedPathStopsTheBatch) {
  DefineCache cache;
  ASSERT_GT(loadBatch(cache, {makeRow("k", "int")}), 0);
  std::vector<DefineTable*> list;
  // p stands before the bad row to test the undoing, q after it to test that loading does not
  // resume.
  EXPECT_EQ(loadBatch(cache, {makeRow("p", "int"), makeRow("a[.b", "int"), makeRow("q", "int")},
                      &list),
            0);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(cache.nameTable.entryCount, 1);
  EXPECT_EQ(def(cache, "p"), nullptr);
  EXPECT_EQ(paths(cache.roots), (Paths{"k"}));
  ASSERT_GT(loadBatch(cache, {makeRow("r", "int")}, &list), 0);
  EXPECT_EQ(list[0]->id, 1003);  // the id given to p is not given again
  // The assignment empties the list and passes it on in one step; an empty batch loads nothing and
  // returns 0.
  EXPECT_EQ(cache.push_tbl(list = {}), 0);
}

TEST(DefineLoading, SamePathTwiceInOneBatch) {
  DefineCache cache;
  std::vector<DefineTable*> list;
  ASSERT_EQ(loadBatch(cache, {makeRow("p", "oid"), makeRow("p", "int"), makeRow("p.q", "int")},
                      &list),
            3);
  std::vector<DefineTable*> all;
  // Both rows are kept under the path, just as when they come from separate batches.
  EXPECT_EQ(cache.get_def("p", all, 0x4008), 2);
  DefineTable* newest = nullptr;
  ASSERT_EQ(cache.get_parent("p", &newest, 2), 1);
  EXPECT_EQ(newest->id, 1002);  // the later one heads the chain
  // The value holder sorts first, so the older non-value p is counted in its family.
  EXPECT_EQ(list[0]->topId, 1002);
  // The member p.q also belongs to the p that holds values, not to the older 1001.
  EXPECT_EQ(list[2]->topId, 1002);
}

// Rows of a kept parse carry the shapes of their paths; loaded, they give the definitions their
// paths give when read, the name table found by the kept hashes also after it grew.
TEST(DefineLoading, KeptRowsLoadAsRowsRead) {
  // Besides plain paths these cover two array levels on one part, a trailing dot and blanks inside
  // brackets and around a dot.
  const Paths given{"n", "s[]", "s[].x", "s[].v[][]", "s[].t", "s[].t.w[]", "a.b.", "c[ ] . d"};
  std::vector<DefineSetTable> rows;
  for (const std::string& p : given) rows.push_back(makeRow(p, p == "s[]" || p == "s[].t" ? "~" : "int"));
  // Enough definitions that the name table grows twice.
  for (int k = 0; k < 9000; ++k) {
    std::string name = "m";
    name += std::to_string(k);
    rows.push_back(makeRow(name, "int"));
  }
  // The copy is taken before the shapes are made, so one cache loads bare rows and the other the
  // same rows with shapes.
  std::vector<DefineSetTable> kept = rows;
  shapeKeptRows(kept);
  ASSERT_NE(kept.front().shape, nullptr);
  DefineCache read, shaped;
  // Equal counts, and the same order in both caches, make the comparison of ids below meaningful.
  ASSERT_EQ(loadBatch(read, rows), loadBatch(shaped, kept));
  EXPECT_GT(shaped.nameTable.bucketCount, 2 * 2039);
  for (const DefineSetTable& row : rows) {
    DefineTable* a = def(read, row.path.c_str());
    DefineTable* b = def(shaped, row.path.c_str());
    ASSERT_NE(a, nullptr) << row.path;
    ASSERT_NE(b, nullptr) << row.path;
    EXPECT_EQ(b->id, a->id) << row.path;
    EXPECT_EQ(b->parentId, a->parentId) << row.path;
    EXPECT_EQ(b->structLevel, a->structLevel) << row.path;
    EXPECT_EQ(b->arrayDepth, a->arrayDepth) << row.path;
    // The bound is inclusive because the level counts the steps below the top: s[].t.w[] has level
    // 2 and three parts, 0 to 2.
    for (unsigned k = 0; k <= a->structLevel; ++k) {
      EXPECT_STREQ(b->parts[k].name, a->parts[k].name) << row.path << " part " << k;
      EXPECT_EQ(b->parts[k].firstLevel, a->parts[k].firstLevel) << row.path << " part " << k;
      EXPECT_EQ(b->parts[k].levelCount, a->parts[k].levelCount) << row.path << " part " << k;
    }
  }
}

// A kept row whose path is no longer the one its shape was made from loads as its path gives; a
// kept unbalanced path stops its batch as when read.
TEST(DefineLoading, KeptShapeOfAnotherPathIsNotTaken) {
  std::vector<DefineSetTable> rows{makeRow("s", "~"), makeRow("s.v[][]", "int")};
  shapeKeptRows(rows);
  // Changed after the shapes were made, so the row still carries the one for s.v[][]. Using it
  // would give array depth 2 and a part named v[][] instead of depth 1 and w[].
  rows[1].path = "s.w[]";
  DefineCache cache;
  ASSERT_EQ(loadBatch(cache, rows), 2);
  EXPECT_EQ(def(cache, "s.v[][]"), nullptr);
  DefineTable* w = def(cache, "s.w[]");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->arrayDepth, 1);
  EXPECT_STREQ(w->parts[1].name, "w[]");
  EXPECT_EQ(w->parts[1].levelCount, 1);
  EXPECT_EQ(w->parent, def(cache, "s"));

  std::vector<DefineSetTable> bad{makeRow("p", "int"), makeRow("a[.b", "int")};
  shapeKeptRows(bad);
  // The unbalanced path does get a shape, but one without parts, and that is how it is recognised
  // at loading.
  EXPECT_EQ(bad[1].shape->parts, nullptr);
  EXPECT_EQ(loadBatch(cache, bad), 0);
  EXPECT_EQ(def(cache, "p"), nullptr);
}

}  // namespace
