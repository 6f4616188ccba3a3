// Walks over the component tree: the mirror nodes and their shared level counters, the pre-order
// component iterator, and the input and output circulators over a schema with structure arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zel/structure/structure_circulator.h"
#include "zel/structure/structure_operation.h"

namespace {

using namespace CacheUtilCore;
using Index = std::vector<unsigned>;

constexpr StructureCacheOption kOption{2039, 0.75f, 2, ArraySizeRagged};

// a{x, y}, s[]{v, w[]{z}, u[]}, b, q[][][]{r, t}
enum Id { A = 1, AX, AY, S, SV, SW, SWZ, SU, B, Q, QR, QT };

struct Walk : ::testing::Test {
  StructureCacheOperation op{kOption};
  StructureCacheData* data = nullptr;
  void SetUp() override {
    ASSERT_TRUE(op.insertDefine(A, 0, "a", BaseStructure));
    ASSERT_TRUE(op.insertDefine(AX, A, "a.x", BaseInt));
    ASSERT_TRUE(op.insertDefine(AY, A, "a.y", BaseString));
    ASSERT_TRUE(op.insertDefine(S, 0, "s[]", BaseStructure));
    ASSERT_TRUE(op.insertDefine(SV, S, "s[].v", BaseInt));
    ASSERT_TRUE(op.insertDefine(SW, S, "s[].w[]", BaseStructure));
    ASSERT_TRUE(op.insertDefine(SWZ, SW, "s[].w[].z", BaseDouble));
    ASSERT_TRUE(op.insertDefine(SU, S, "s[].u[]", BaseInt));
    ASSERT_TRUE(op.insertDefine(B, 0, "b", BaseInt));
    ASSERT_TRUE(op.insertDefine(Q, 0, "q[][][]", BaseStructure));
    ASSERT_TRUE(op.insertDefine(QR, Q, "q[][][].r", BaseInt));
    ASSERT_TRUE(op.insertDefine(QT, Q, "q[][][].t", BaseString));
    data = op.getCacheData();
  }
  StructureCacheComponent* c(int id) { return data->getComponent(id); }

  std::vector<int> visit(StructureCacheComponent* from) {
    StructureCacheComponentIterator it(from);
    std::vector<int> seen;
    for (it.First(); it.IsDone(); it.Next()) seen.push_back(it.CurrentItem()->identity());
    EXPECT_EQ(it.CurrentItem(), nullptr);
    return seen;
  }
};

// ---------------------------------------------------------------------------------------------
// Component iterator and mirror nodes

TEST_F(Walk, PreOrderFromRootAndFromAComponent) {
  EXPECT_EQ(visit(data->root()), (std::vector<int>{A, AX, AY, S, SV, SW, SWZ, SU, B, Q, QR, QT}));
  EXPECT_EQ(visit(c(A)), (std::vector<int>{A, AX, AY}));
  EXPECT_EQ(visit(c(S)), (std::vector<int>{S, SV, SW, SWZ, SU}));
  EXPECT_EQ(visit(c(B)), std::vector<int>{B});
  EXPECT_EQ(visit(nullptr), std::vector<int>{});
}

TEST_F(Walk, TreeIsTakenWhenTheWalkIsBuilt) {
  StructureCacheComponentIterator it(c(A));
  ASSERT_TRUE(op.insertDefine(40, A, "a.late", BaseInt));
  std::vector<int> seen;
  for (it.First(); it.IsDone(); it.Next()) seen.push_back(it.CurrentItem()->identity());
  EXPECT_EQ(seen, (std::vector<int>{A, AX, AY}));

  StructureCacheOperation empty(kOption);
  StructureCacheComponentIterator none(empty.getCacheData()->root());
  none.First();
  EXPECT_FALSE(none.IsDone());
  EXPECT_EQ(none.CurrentItem(), nullptr);
}

TEST_F(Walk, InterfaceIteratorHandsOutNodes) {
  StructureCacheInterface* tree = BuildInterface(c(S), nullptr, false);
  StructureCacheInterfaceIterator it(tree);
  std::vector<int> seen;
  for (it.First(); it.IsDone(); it.Next()) {
    ASSERT_NE(it.Current(), nullptr);
    seen.push_back(it.Current()->component()->identity());
  }
  EXPECT_EQ(seen, (std::vector<int>{S, SV, SW, SWZ, SU}));
  delete tree;  // the interface iterator does not own it
}

// Ancestor levels are shared: the index of s[].w[].z follows the counters of s and w.
TEST_F(Walk, NodesShareAncestorCounters) {
  StructureCacheInterface* s = BuildInterface(c(S), nullptr, false);
  StructureCacheInterface* w = s->getChild(1);
  StructureCacheInterface* z = w->getChild(0);
  ASSERT_EQ(z->component()->identity(), SWZ);
  EXPECT_EQ(w->arrayLevel(), 1);
  EXPECT_EQ(z->arrayLevel(), 0);
  *s->levelCounter(0) = 2;
  *w->levelCounter(0) = 1;
  EXPECT_EQ(z->index(), (Index{2, 1}));
  EXPECT_EQ(w->index(), (Index{2, 1}));
  EXPECT_EQ(s->getChild(0)->index(), Index{2});

  w->increaseIndex(false);
  EXPECT_EQ(z->index(), (Index{2, 1})) << "level 1 is outside w's own levels";
  w->setArrayLevel(0);
  w->increaseIndex(false);
  EXPECT_EQ(z->index(), (Index{2, 2}));
  w->clearIndex(false);
  EXPECT_EQ(z->index(), (Index{2, 0}));

  EXPECT_EQ(w->sizeBrother(), 3);
  EXPECT_EQ(w->getBrother(2)->component()->identity(), SU);
  EXPECT_EQ(w->getBrother(3), nullptr);
  EXPECT_EQ(s->getBrother(0), nullptr);
  EXPECT_TRUE(w->parentIndex(2u));
  EXPECT_EQ(w->parentIndex(), 2);
  EXPECT_FALSE(w->parentIndex(3u));
  EXPECT_EQ(w->parentIndexIncrease(), 4u);
  // A node built as the top of a walk has no parent node while its component has a parent.
  EXPECT_EQ(s->parentIndexIncrease(), 4294967295u);
  EXPECT_FALSE(s->parentIndex(0u));
  delete s;

  // A member built as a top node owns the counters of every level.
  StructureCacheInterface* lone = BuildInterface(c(SWZ), nullptr, false);
  *lone->levelCounter(1) = 4;
  *lone->levelCounter(0) = 3;
  EXPECT_EQ(lone->index(), (Index{4, 3}));
  delete lone;
}

// ---------------------------------------------------------------------------------------------
// Input circulator

TEST_F(Walk, InputCirculatorSteps) {
  StructureCacheInputCirculator in(c(Q));
  in.First();
  ASSERT_EQ(in.CurrentItem(), c(Q));
  EXPECT_EQ(in.Current()->arrayLevel(), 3);
  in.Next();  // own array levels: no step
  EXPECT_EQ(in.CurrentItem(), c(Q));
  in.Next(StructCacheOpDown);
  in.Next(StructCacheOpDown);
  EXPECT_EQ(in.Current()->arrayLevel(), 1);
  EXPECT_EQ(in.CurrentItem(), c(Q));
  in.Next(StructCacheOpDown);
  in.Next(StructCacheOpDown);
  EXPECT_EQ(in.CurrentItem(), c(QR));
  EXPECT_TRUE(in.isNumber());
  in.Next();  // no own levels: next brother
  EXPECT_EQ(in.CurrentItem(), c(QT));
  EXPECT_TRUE(in.isCharacter());
  in.Next(StructCacheOpNextBrother);  // no further brother: stays
  EXPECT_EQ(in.CurrentItem(), c(QT));

  // Past the last child the parent's child index wraps to the first brother.
  in.Current()->getParent()->childIndex(5u);
  in.Next(StructCacheOpBrotherAt);
  EXPECT_EQ(in.CurrentItem(), c(QR));

  // Up to the parent counts one element at the parent's level.
  in.Next(StructCacheOpParent);
  EXPECT_EQ(in.CurrentItem(), c(Q));
  EXPECT_EQ(in.Current()->index(), (Index{0, 0, 1}));
  in.Next(StructCacheOpUp);  // level 0 -> 1: next row of level 1
  EXPECT_EQ(in.Current()->arrayLevel(), 1);
  EXPECT_EQ(in.Current()->index(), (Index{0, 1, 0}));
  in.Next(StructCacheOpEnd);
  EXPECT_FALSE(in.IsDone());
  EXPECT_FALSE(in.isNumber());
  EXPECT_FALSE(in.isCharacter());
}

// Climbing out of a structure inside a structure array counts one element of the array, once.
TEST_F(Walk, InputCirculatorCountsEnclosingElementOnce) {
  StructureCacheOperation local(kOption);
  ASSERT_TRUE(local.insertDefine(1, 0, "e[]", BaseStructure));
  ASSERT_TRUE(local.insertDefine(2, 1, "e[].g", BaseStructure));
  ASSERT_TRUE(local.insertDefine(3, 2, "e[].g.h", BaseInt));
  StructureCacheInputCirculator in(local.getCacheData()->getComponent(1));
  in.First();
  for (int i = 0; i < 3; ++i) in.Next(StructCacheOpDown);
  ASSERT_EQ(in.CurrentItem()->identity(), 3);
  in.Next(StructCacheOpParent);
  EXPECT_EQ(in.Current()->index(), Index{0});
  in.Next(StructCacheOpParent);
  ASSERT_EQ(in.CurrentItem()->identity(), 1);
  EXPECT_EQ(in.Current()->index(), Index{1});
}

TEST_F(Walk, InputCirculatorStartsAtIndex) {
  StructureCacheInputCirculator in;
  in.First(c(Q), {2, 1, 4});
  EXPECT_EQ(in.Current()->index(), (Index{2, 1, 4}));
  in.First(c(SWZ), {3});
  EXPECT_EQ(in.Current()->index(), (Index{3, 0}));
}

// ---------------------------------------------------------------------------------------------
// Output circulator

struct Event {
  int id;
  Index index;
  unsigned row;
  bool operator==(const Event&) const = default;
};

std::vector<Event> dataEvents(StructureCacheOutputCirculator& out, int limit = 200) {
  std::vector<Event> events;
  for (int n = 0; n < limit && out.IsDone(); ++n) {
    out.Next();
    if (out.nextDirection() == StructCacheOpData) {
      Index idx;
      out.getIndex(idx);
      events.push_back({out.CurrentItem()->identity(), idx, out.sizeGet()});
    }
  }
  EXPECT_FALSE(out.IsDone()) << "walk did not end";
  return events;
}

TEST_F(Walk, OutputCirculatorWithoutValuesEndsAtOnce) {
  StructureCacheOutputCirculator out;
  out.First(c(S), 0);
  EXPECT_TRUE(out.IsDone());
  out.Next();
  EXPECT_EQ(out.nextDirection(), StructCacheOpEnd);
  EXPECT_FALSE(out.IsDone());
}

// Elements of nested structure arrays in text order; an innermost row of values at a time.
TEST_F(Walk, OutputCirculatorVisitsStructureArrayInTextOrder) {
  ASSERT_TRUE(op.setData(0, SV, {0}, 1, true));
  ASSERT_TRUE(op.setData(0, SWZ, {0, 0}, 0.5, true));
  ASSERT_TRUE(op.setData(0, SWZ, {0, 1}, 1.5, true));
  ASSERT_TRUE(op.setData(0, SU, {0, 2}, 7, true));
  ASSERT_TRUE(op.setData(0, SV, {1}, 2, true));
  ASSERT_TRUE(op.setData(0, SU, {1, 0}, 8, true));

  StructureCacheOutputCirculator out;
  out.First(c(S), 0);
  const std::vector<Event> expected = {
      {SV, {0}, 0},      {SWZ, {0, 0}, 0}, {SWZ, {0, 1}, 0}, {SU, {0, 0}, 3},
      {SV, {1}, 0},      {SU, {1, 0}, 1},
  };
  std::vector<Event> got = dataEvents(out);
  // Row sizes matter only for the rows of value arrays.
  for (Event& e : got) {
    if (e.id != SU) e.row = 0;
  }
  EXPECT_EQ(got, expected);

  // Values read at the announced places.
  out.First(c(S), 0);
  std::vector<int> vs;
  for (int n = 0; n < 200 && out.IsDone(); ++n) {
    out.Next();
    if (out.nextDirection() == StructCacheOpData && out.CurrentItem() == c(SV)) {
      CoreCacheDataInfo info{};
      ASSERT_TRUE(out.getData(info));
      vs.push_back(info.value.intValue);
    }
  }
  EXPECT_EQ(vs, (std::vector<int>{1, 2}));
}

TEST_F(Walk, OutputCirculatorRaggedRowsAndScalars) {
  StructureCacheOperation local(kOption);
  ASSERT_TRUE(local.insertDefine(1, 0, "m[][]", BaseInt));
  ASSERT_TRUE(local.insertDefine(2, 0, "k", BaseInt));
  ASSERT_TRUE(local.appendData(1, {0, 0}, 1, true));
  ASSERT_TRUE(local.appendData(1, {1, 2}, 2, true));
  ASSERT_TRUE(local.appendData(2, {}, 5, true));
  StructureCacheComponent* m = local.getCacheData()->getComponent(1);
  StructureCacheOutputCirculator out;
  out.First(m, 0);
  EXPECT_EQ(dataEvents(out), (std::vector<Event>{{1, {0, 0}, 1}, {1, {1, 0}, 3}}));

  // Below an index prefix only that row is walked.
  out.First(m, Index{1}, 0);
  EXPECT_EQ(dataEvents(out), (std::vector<Event>{{1, {1, 0}, 3}}));

  out.First(local.getCacheData()->getComponent(2), 0);
  std::vector<Event> scalar = dataEvents(out);
  ASSERT_EQ(scalar.size(), 1u);
  EXPECT_EQ(scalar[0].id, 2);
}

TEST_F(Walk, OutputCirculatorOnStructureScalar) {
  ASSERT_TRUE(op.setData(0, AX, {}, 3, true));
  StructureCacheOutputCirculator out;
  out.First(c(A), 0);
  std::vector<Event> events = dataEvents(out);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].id, AX);
  EXPECT_EQ(events[1].id, AY);
}

}  // namespace
