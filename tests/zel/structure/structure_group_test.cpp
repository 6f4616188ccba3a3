// ID and KEY groups: registration, value listing by slot priority, search by value, the duplicate
// check with its error records, and the lazy index rebuild after member edits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zel/structure/structure_operation.h"

namespace {

using namespace CacheUtilCore;
using Index = std::vector<unsigned>;

constexpr StructureCacheOption kOption{2039, 0.75f, 2, ArraySizeRigidMulti};

// Two ID items (one scalar, one array), an ID reference, two KEY items and a real item.
enum Id { P = 1, Q = 2, QREF = 3, K1 = 4, K2 = 5, R = 6, NONE = 7 };

struct Groups : ::testing::Test {
  StructureCacheOperation op{kOption};
  StructureCacheData* data = nullptr;

  void SetUp() override {
    ASSERT_TRUE(op.insertDefine(P, 0, "p", BaseId));
    ASSERT_TRUE(op.insertDefine(Q, 0, "q[]", BaseId));
    ASSERT_TRUE(op.insertDefine(QREF, 0, "qref", BaseIdRef));
    ASSERT_TRUE(op.insertDefine(K1, 0, "k1[]", BaseKey));
    ASSERT_TRUE(op.insertDefine(K2, 0, "k2", BaseKey));
    ASSERT_TRUE(op.insertDefine(R, 0, "r[]", BaseDouble));
    data = op.getCacheData();
  }
  StructureCacheComponent* c(int id) { return data->getComponent(id); }
  void ids() {
    ASSERT_TRUE(data->regist("obj", c(P)));
    ASSERT_TRUE(data->regist("obj", c(Q)));
  }
  void keys() {
    ASSERT_TRUE(data->regist("name", c(K1)));
    ASSERT_TRUE(data->regist("name", c(K2)));
  }
};

TEST_F(Groups, Registration) {
  EXPECT_FALSE(data->regist("", c(P)));
  EXPECT_EQ(data->member(""), nullptr);
  EXPECT_FALSE(data->regist("obj", nullptr));

  ids();
  EXPECT_TRUE(data->regist("obj", c(P)));  // again: still one entry
  ASSERT_NE(data->member("obj"), nullptr);
  EXPECT_EQ(data->member("obj")->size(), 2u);

  EXPECT_TRUE(data->regist("obj", c(K1)));     // KEY: a text group of the same name, apart from the IDs
  EXPECT_FALSE(data->regist("obj", c(QREF)));  // an ID reference is another type
  EXPECT_EQ(data->member("obj")->size(), 2u);

  EXPECT_TRUE(data->create("obj"));
  EXPECT_EQ(data->member("obj")->size(), 2u);
  EXPECT_FALSE(data->create(""));
  EXPECT_TRUE(data->create(7));
  EXPECT_NE(data->member(7), nullptr);
  EXPECT_EQ(data->member("missing"), nullptr);
}

TEST_F(Groups, ListingSortedAndByKind) {
  ids();
  keys();
  ASSERT_TRUE(op.setData(0, P, {}, 3, true));
  ASSERT_TRUE(op.setData(0, Q, {0}, 1, true));
  ASSERT_TRUE(op.setData(0, Q, {1}, 3, true));
  std::vector<int> values;
  ASSERT_TRUE(data->getValues(0, "obj", values, PriorityCommon));
  EXPECT_EQ(values, (std::vector<int>{1, 3, 3}));

  std::vector<int> untouched = {42};
  EXPECT_FALSE(data->getValues(0, "name", untouched, PriorityCommon));  // a KEY group into ints
  EXPECT_EQ(untouched, std::vector<int>{42});
  EXPECT_FALSE(data->getValues(0, "missing", untouched, PriorityCommon));

  ASSERT_TRUE(op.setData(0, K1, {0}, "pear", true));
  ASSERT_TRUE(op.setData(0, K1, {2}, "apple", true));  // element 1 stays null and is left out
  ASSERT_TRUE(op.setData(0, K2, {}, "Zebra", true));
  std::vector<std::string> names;
  ASSERT_TRUE(data->getValues(0, "name", names, PriorityCommon));
  EXPECT_EQ(names, (std::vector<std::string>{"Zebra", "apple", "pear"}));
}

// The first slot with values wins; values of two slots are never merged.
TEST_F(Groups, ListingBySlotPriority) {
  ids();
  ASSERT_TRUE(op.setData(0, P, {}, 5, true));
  std::vector<int> values;
  ASSERT_TRUE(data->getValues(1, "obj", values, PriorityCurrentFirst));
  EXPECT_EQ(values, std::vector<int>{5});
  ASSERT_TRUE(op.setData(1, Q, {0}, 9, true));
  ASSERT_TRUE(data->getValues(1, "obj", values, PriorityCurrentFirst));
  EXPECT_EQ(values, std::vector<int>{9});
  ASSERT_TRUE(data->getValues(1, "obj", values, PriorityCommonFirst));
  EXPECT_EQ(values, std::vector<int>{5});
  values = {1, 2};
  EXPECT_FALSE(data->getValues(1, "obj", values, static_cast<SectionPriorityType>(9)));
  EXPECT_EQ(values, (std::vector<int>{1, 2}));
}

TEST_F(Groups, SearchFollowsEdits) {
  ids();
  keys();
  ASSERT_TRUE(op.setData(0, P, {}, 4, true));
  ASSERT_TRUE(op.setData(0, Q, {0}, 8, true));
  ASSERT_TRUE(op.setData(0, Q, {1}, 6, true));
  int member = 0;
  unsigned seq = 99;
  int slot = -5;
  ASSERT_TRUE(data->search(0, "obj", 6, member, seq, PriorityCommon, &slot));
  EXPECT_EQ(member, Q);
  EXPECT_EQ(seq, 1u);
  EXPECT_EQ(slot, 0);
  ASSERT_TRUE(data->search(0, "obj", 4, member, seq, PriorityCommon, nullptr));
  EXPECT_EQ(member, P);
  EXPECT_EQ(seq, 0u);

  ASSERT_TRUE(op.setData(0, Q, {1}, 7, true));
  EXPECT_FALSE(data->search(0, "obj", 6, member, seq, PriorityCommon, &slot));
  EXPECT_TRUE(data->search(0, "obj", 7, member, seq, PriorityCommon, &slot));

  // Wrong kinds and unknown groups find nothing.
  EXPECT_FALSE(data->search(0, "obj", "7", member, seq, PriorityCommon, &slot));
  EXPECT_FALSE(data->search(0, "obj", 7.0, member, seq, PriorityCommon, &slot));
  EXPECT_FALSE(data->search(0, "nope", 7, member, seq, PriorityCommon, &slot));

  ASSERT_TRUE(op.setData(1, K2, {}, "beta", true));
  ASSERT_TRUE(op.setData(0, K1, {0}, "alpha", true));
  slot = -5;
  ASSERT_TRUE(data->search(1, "name", "alpha", member, seq, PriorityCurrentFirst, &slot));
  EXPECT_EQ(member, K1);
  EXPECT_EQ(slot, 0);
  ASSERT_TRUE(data->search(1, "name", "beta", member, seq, PriorityCurrentFirst, &slot));
  EXPECT_EQ(member, K2);
  EXPECT_EQ(slot, 1);
  EXPECT_FALSE(data->search(1, "name", static_cast<const char*>(nullptr), member, seq, PriorityCurrentFirst,
                            &slot));
}

TEST_F(Groups, SearchByNumberAndRealGroup) {
  ASSERT_TRUE(data->regist(3, c(R)));
  ASSERT_TRUE(op.setData(0, R, {0}, 2.5, true));
  ASSERT_TRUE(op.setData(0, R, {1}, -1.0, true));
  int member = 0;
  unsigned seq = 0;
  int slot = -1;
  ASSERT_TRUE(data->search(0, 3, 2.5, member, seq, PriorityCommon, &slot));
  EXPECT_EQ(member, R);
  EXPECT_EQ(seq, 0u);
  EXPECT_FALSE(data->search(0, 3, 2, member, seq, PriorityCommon, &slot));
  // Groups by number are not visited by the duplicate check.
  ASSERT_TRUE(op.setData(0, R, {1}, 2.5, true));
  EXPECT_TRUE(data->checkUniqueness(0, -1));
}

TEST_F(Groups, DuplicatesAcrossMembers) {
  ids();
  ASSERT_TRUE(op.setData(0, P, {}, 3, true));
  ASSERT_TRUE(op.setData(0, Q, {0}, 1, true));
  ASSERT_TRUE(op.setData(0, Q, {1}, 3, true));
  EXPECT_FALSE(data->checkUniqueness(0, -1));
  ASSERT_EQ(data->errorUniquenessSize(), 1u);
  const StructureCacheGroupUniquenessError* e = data->errorUniquenessGet(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value.intValue, 3);
  EXPECT_TRUE((e->firstId == P && e->secondId == Q) || (e->firstId == Q && e->secondId == P));
  EXPECT_EQ(data->errorUniquenessGet(1), nullptr);
  EXPECT_EQ(data->errorUniquenessGet(-1), nullptr);

  // A definition in no group checks nothing; a clean slot clears the old records.
  EXPECT_TRUE(data->checkUniqueness(0, R));
  EXPECT_EQ(data->errorUniquenessSize(), 0u);
  EXPECT_FALSE(data->checkUniqueness(0, Q));
  ASSERT_TRUE(op.setData(1, P, {}, 3, true));
  EXPECT_TRUE(data->checkUniqueness(1, -1));
  EXPECT_EQ(data->errorUniquenessSize(), 0u);
}

TEST_F(Groups, DuplicatesInsideOneMemberAndLimit) {
  ids();
  for (unsigned i = 0; i < 25; ++i) ASSERT_TRUE(op.setData(0, Q, {i}, 4, true));
  EXPECT_FALSE(data->checkUniqueness(0, -1));
  ASSERT_EQ(data->errorUniquenessSize(), 20u);
  EXPECT_EQ(data->errorUniquenessGet(0)->firstId, Q);
  EXPECT_EQ(data->errorUniquenessGet(0)->secondId, Q);
}

TEST_F(Groups, UnsetElementsInIntegerAndTextGroups) {
  ids();
  keys();
  ASSERT_TRUE(op.setData(0, Q, {2}, 5, true));  // elements 0 and 1 are null: both read as 0
  EXPECT_FALSE(data->checkUniqueness(0, Q));
  ASSERT_EQ(data->errorUniquenessSize(), 1u);
  EXPECT_EQ(data->errorUniquenessGet(0)->value.intValue, 0);

  ASSERT_TRUE(op.setData(0, K1, {2}, "x", true));  // null texts are left out
  EXPECT_TRUE(data->checkUniqueness(0, K1));

  ASSERT_TRUE(op.setData(0, K2, {}, "x", true));
  EXPECT_FALSE(data->checkUniqueness(0, K2));
  EXPECT_STREQ(data->errorUniquenessGet(0)->value.stringValue, "x");
}

TEST_F(Groups, Correspondence) {
  ids();
  EXPECT_FALSE(data->checkCorrespondence(0, "obj", 99));
  EXPECT_FALSE(data->checkCorrespondence(0, "missing", QREF));
  EXPECT_TRUE(data->checkCorrespondence(0, "obj", QREF));
  ASSERT_TRUE(op.setData(0, QREF, {}, 12, true));
  ASSERT_TRUE(op.setData(0, P, {}, 12, true));
  EXPECT_TRUE(data->checkCorrespondence(0, "obj", QREF));
  EXPECT_EQ(data->errorCorrespondenceSize(), 0u);
  EXPECT_EQ(data->errorCorrespondenceGet(0), nullptr);
}

// Clearing a slot drops member values and the index alike; the next read rebuilds it.
TEST_F(Groups, ClearingAndDeletingMembers) {
  ids();
  ASSERT_TRUE(op.setData(1, P, {}, 2, true));
  std::vector<int> values;
  ASSERT_TRUE(data->getValues(1, "obj", values, PriorityCurrent));
  op.currentSlot = 1;
  op.clearData();
  EXPECT_FALSE(data->getValues(1, "obj", values, PriorityCurrent));
  ASSERT_TRUE(op.setData(1, P, {}, 6, true));
  ASSERT_TRUE(data->getValues(1, "obj", values, PriorityCurrent));
  EXPECT_EQ(values, std::vector<int>{6});

  // A deleted definition leaves its groups.
  ASSERT_TRUE(op.setData(1, Q, {0}, 1, true));
  ASSERT_TRUE(data->getValues(1, "obj", values, PriorityCurrent));
  ASSERT_TRUE(data->deleleDefine(Q));
  EXPECT_EQ(data->member("obj")->size(), 1u);
  ASSERT_TRUE(data->getValues(1, "obj", values, PriorityCurrent));
  EXPECT_EQ(values, std::vector<int>{6});

  // A slot past the count clears the current slot's values but every index: the common part's
  // index is rebuilt from the values it still holds.
  ASSERT_TRUE(data->status()->changeCurrent(1));
  ASSERT_TRUE(op.setData(0, P, {}, 8, true));
  ASSERT_TRUE(data->getValues(0, "obj", values, PriorityCommon));
  data->clearData(5);
  ASSERT_TRUE(data->getValues(0, "obj", values, PriorityCommon));
  EXPECT_EQ(values, std::vector<int>{8});
  EXPECT_FALSE(data->getValues(1, "obj", values, PriorityCurrent));

  op.clearStructure();
  EXPECT_EQ(data->member("obj"), nullptr);
}

// Making an array rectangular moves its members' values: the next lookup finds them where they
// now are.
TEST(GroupPositions, FollowValuesMovedByEqualisation) {
  StructureCacheOperation op(StructureCacheOption{2039, 0.75f, 2, ArraySizeRagged});
  ASSERT_TRUE(op.insertDefine(1, 0, "s[][]", BaseStructure));
  ASSERT_TRUE(op.insertDefine(2, 1, "s[][].id", BaseId));
  ASSERT_TRUE(op.appendData(2, {0, 0}, 5, true));
  ASSERT_TRUE(op.appendData(2, {1, 0}, 6, true));
  ASSERT_TRUE(op.appendData(2, {1, 1}, 7, true));
  StructureCacheData* data = op.getCacheData();
  ASSERT_TRUE(data->regist("obj", data->getComponent(2)));
  int member = 0;
  unsigned seq = 0;
  ASSERT_TRUE(data->search(0, "obj", 6, member, seq, PriorityCommon, nullptr));
  EXPECT_EQ(seq, 1u);

  ASSERT_NE(op.equilibrateMatrix(1, 0, nullptr), 0);  // s[0] gets an empty second element
  ASSERT_TRUE(data->search(0, "obj", 6, member, seq, PriorityCommon, nullptr));
  Index at;
  ASSERT_TRUE(op.sequenceToIndex(2, seq, at, 0));
  EXPECT_EQ(at, (Index{1, 0}));
  std::vector<int> values;
  ASSERT_TRUE(data->getValues(0, "obj", values, PriorityCommon));
  EXPECT_EQ(values, (std::vector<int>{0, 5, 6, 7}));
}

}  // namespace
