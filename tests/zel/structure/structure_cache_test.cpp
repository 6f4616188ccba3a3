// Component tree, cache data and the facade: definitions into components, the id index and type
// registry, the parse-sink store sequence, priority reads over the common part and the record,
// sizes and presence on missing data, clearing and deleting definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "zel/section/cache_section.h"
#include "zel/structure/structure_operation.h"

namespace {

using namespace CacheUtilCore;
using Index = std::vector<unsigned>;

// Both options ask for two slots, slot 0 for the common part and slot 1 for the record. They
// differ in the last value alone, which decides whether finalParse makes ragged arrays
// rectangular, as with this one, or leaves them ragged.
constexpr StructureCacheOption kManagerOption{2039, 0.75f, 2, ArraySizeRigidMulti};
constexpr StructureCacheOption kSinkOption{2039, 0.75f, 2, ArraySizeRagged};

// The ids start at 1 because 0 is the id of the root and, given as parent, places a definition
// directly under it.
enum Id { A = 1, AX = 2, AY = 3, B = 4, S = 5, SV = 6, M = 7, T = 8, L = 9 };

// a{x int, y double}, b string, s[]{v int}, m[][] double, t[][][] int, l[] int.
void defineSchema(StructureCacheOperation& op) {
  // A failing ASSERT leaves this helper but not the test that called it, which then goes on with a
  // partial schema.
  ASSERT_TRUE(op.insertDefine(A, 0, "a", BaseStructure));
  // A parent has to be defined before its members: a member with an unknown parent id is not
  // refused but placed under the root.
  ASSERT_TRUE(op.insertDefine(AX, A, "a.x", BaseInt));
  ASSERT_TRUE(op.insertDefine(AY, A, "a.y", BaseDouble));
  ASSERT_TRUE(op.insertDefine(B, 0, "b", BaseString));
  ASSERT_TRUE(op.insertDefine(S, 0, "s[]", BaseStructure));
  ASSERT_TRUE(op.insertDefine(SV, S, "s[].v", BaseInt));
  ASSERT_TRUE(op.insertDefine(M, 0, "m[][]", BaseDouble));
  ASSERT_TRUE(op.insertDefine(T, 0, "t[][][]", BaseInt));
  ASSERT_TRUE(op.insertDefine(L, 0, "l[]", BaseInt));
}

int readInt(StructureCacheOperation& op, int id, const Index& index, SectionPriorityType order,
            unsigned* slot = nullptr) {
  // The union starts zeroed, so a failed read is reported by the checks below and the function
  // still returns a defined value.
  CoreCacheUnionType v{};
  bool set = false;
  EXPECT_TRUE(op.getData(id, index, v, set, order, slot));
  EXPECT_TRUE(set);
  return v.intValue;
}

// ---------------------------------------------------------------------------------------------
// Component tree

TEST(ComponentTree, BuildLinksAttributesAndSections) {
  StructureCacheOperation op(kManagerOption);
  defineSchema(op);
  StructureCacheData* data = op.getCacheData();
  StructureCacheComponent* sv = data->getComponent(SV);
  ASSERT_NE(sv, nullptr);
  EXPECT_EQ(sv->getParent(), data->getComponent(S));
  // Levels count from the root: s[] is on level 1 and its member on level 2. The member has no
  // brackets of its own, so its full dimension 1 comes from s[] alone.
  EXPECT_EQ(sv->attribute()->structureLevel, 2);
  EXPECT_EQ(sv->attribute()->ownArrayDimension, 0);
  EXPECT_EQ(sv->attribute()->fullArrayDimension, 1);
  EXPECT_EQ(sv->dimSection(), 2u);
  EXPECT_NE(sv->section(1), nullptr);
  // Slots run from 0 to dimSection() - 1, so asking for slot 2 gives null instead of a section.
  EXPECT_EQ(sv->section(2), nullptr);
  EXPECT_TRUE(data->getComponent(S)->isComposite());
  EXPECT_FALSE(sv->isComposite());
  // Member sections are linked under the parent's section of the same slot.
  EXPECT_EQ(sv->section(0)->parentSection(), data->getComponent(S)->section(0));
}

TEST(ComponentTree, BrothersAndChildren) {
  StructureCacheOperation op(kManagerOption);
  defineSchema(op);
  StructureCacheComponent* ax = op.getCacheData()->getComponent(AX);
  // The argument is an offset from the component itself: 0 is a.x, 1 the next member a.y. Past the
  // last member, or with a negative offset, the answer is null.
  EXPECT_EQ(ax->getBrother(0), ax);
  EXPECT_EQ(ax->getBrother(1), op.getCacheData()->getComponent(AY));
  EXPECT_EQ(ax->getBrother(2), nullptr);
  EXPECT_EQ(ax->getBrother(-1), nullptr);
  EXPECT_EQ(ax->getChild(0), nullptr);
  // The six are a, b, s, m, t and l; a.x, a.y and s[].v hang below their own parents and are not
  // counted.
  EXPECT_EQ(op.getCacheData()->root()->sizeChildren(), 6);
}

TEST(ComponentTree, TypeRegistryNames) {
  StructureCacheOperation op(kManagerOption);
  StructureCacheBase* root = op.getCacheData()->root();
  // setType fills the name and type registry on its own, without creating a component. A second
  // call with a registered id is refused and the first name and type stay.
  EXPECT_TRUE(root->setType(10, "a.b[].c", BaseInt));
  EXPECT_TRUE(root->setType(11, "x", BaseDouble));
  EXPECT_TRUE(root->setType(12, "p.", BaseInt));
  EXPECT_FALSE(root->setType(10, "other", BaseString));
  EXPECT_STREQ(root->getName(10), "a.b[].c");
  EXPECT_EQ(root->getType(10), BaseInt);
  EXPECT_STREQ(root->getName(0), "");
  EXPECT_EQ(root->getName(99), nullptr);
  EXPECT_EQ(root->getType(99), BaseNone);

  struct Row {
    int id;
    const char* part;
    bool result;
  };
  // The part name is what follows the last dot, or the whole name if there is none. For "p." the
  // part is empty: it is written to the string, but the call returns false.
  for (const Row& r : {Row{10, "c", true}, Row{11, "x", true}, Row{12, "", false}}) {
    std::string part = "unchanged";
    EXPECT_EQ(root->getPartName(part, r.id), r.result) << r.id;
    EXPECT_EQ(part, r.part) << r.id;
  }
  std::string part = "kept";
  // For the root id and for an unknown id the string is left untouched, unlike the case of the
  // empty part above.
  EXPECT_FALSE(root->getPartName(part, 0));
  EXPECT_FALSE(root->getPartName(part, 99));
  EXPECT_EQ(part, "kept");
}

TEST(ComponentTree, MemberAnswersForItselfThroughTheRoot) {
  StructureCacheOperation op(kManagerOption);
  defineSchema(op);
  StructureCacheComponent* ay = op.getCacheData()->getComponent(AY);
  // The id -1 stands for the component itself, so a member can be asked without knowing its own
  // id.
  EXPECT_STREQ(ay->getName(-1), "a.y");
  EXPECT_EQ(ay->getType(-1), BaseDouble);
  std::string part;
  EXPECT_TRUE(ay->getPartName(part, -1));
  EXPECT_EQ(part, "y");
  // A lookup from a member covers the whole tree: a.y finds b, which is neither its child nor its
  // brother.
  EXPECT_EQ(ay->find(B), op.getCacheData()->getComponent(B));
}

TEST(ComponentTree, IdIndexKeepsDuplicatesAndFindsTheLast) {
  StructureCacheOperation op(kManagerOption);
  StructureCacheBase* root = op.getCacheData()->root();
  StructureCacheEntity first;
  StructureCacheEntity second;
  EXPECT_TRUE(root->insert(42, &first));
  EXPECT_TRUE(root->insert(42, &second));
  EXPECT_TRUE(root->insert(42 + 2039, &first));  // same bucket, other key
  // Two entries share the id 42 and the later one wins. A single erase removes both, so the next
  // lookup finds nothing and a second erase returns false, while the other key in the same bucket
  // stays.
  EXPECT_EQ(root->find(42), &second);
  EXPECT_TRUE(root->erase(42));
  EXPECT_EQ(root->find(42), nullptr);
  EXPECT_FALSE(root->erase(42));
  EXPECT_EQ(root->find(42 + 2039), &first);
  EXPECT_EQ(root->find(-3), nullptr);
  // The index holds a pointer to a local object that is destroyed before op, so the entry is taken
  // out first.
  root->erase(42 + 2039);
}

// The id index grows as entries come; the entries of one id keep their order.
TEST(ComponentTree, IdIndexKeepsItsEntriesAsItGrows) {
  StructureCacheOperation op(kManagerOption);
  StructureCacheBase* root = op.getCacheData()->root();
  StructureCacheEntity first;
  StructureCacheEntity second;
  StructureCacheEntity other;
  ASSERT_TRUE(root->insert(42, &first));
  ASSERT_TRUE(root->insert(42, &second));
  // The 40000 further ids are far more than the 2039 given in the option, so the index has to grow
  // several times while the two entries for 42 must keep their order.
  for (int id = 100; id < 40100; ++id) {
    ASSERT_TRUE(root->insert(id, &other));
    // The lookup of 42 is repeated once per 1000 insertions, which catches a growth step that
    // loses or swaps the two entries close to where it happens.
    if (id % 1000 != 0) continue;
    ASSERT_EQ(root->find(42), &second) << id;
  }
  for (int id = 100; id < 40100; id += 997) EXPECT_EQ(root->find(id), &other) << id;
  // All entries point to local objects that go out of scope before op, so they are erased one by
  // one, with one call for both entries of 42.
  for (int id = 100; id < 40100; ++id) EXPECT_TRUE(root->erase(id));
  EXPECT_TRUE(root->erase(42));
}

TEST(ComponentTree, RemoveDropsRegistrationButNotIndexEntry) {
  StructureCacheOperation op(kManagerOption);
  defineSchema(op);
  StructureCacheData* data = op.getCacheData();
  StructureCacheComponent* a = data->getComponent(A);
  StructureCacheComponent* ax = data->getComponent(AX);
  // Remove unlinks a.x from its parent and drops its name, but it does not delete the component,
  // and the id index still leads to it.
  a->Remove(ax);
  EXPECT_EQ(a->sizeChildren(), 1);
  EXPECT_EQ(data->root()->getName(AX), nullptr);
  EXPECT_EQ(data->getComponent(AX), ax);
  // Put it back so the tree deletes it.
  a->Add(ax);
}

TEST(ComponentTree, UnlinkedComponentAnswersNothing) {
  StructureCacheEntity lone;
  // Without a parent there is no way up to a root, where names, types and ids are kept, and no
  // sections were made. So each call has to fail or answer with null or 0 instead of following a
  // null pointer.
  lone.build(5, nullptr, BaseInt, 0);
  Index idx;
  CoreCacheDataInfo info{};
  unsigned seq = 0;
  EXPECT_EQ(lone.section(0), nullptr);
  EXPECT_FALSE(lone.setData(0, idx, 1, true));
  EXPECT_FALSE(lone.getData(0, idx, info));
  EXPECT_FALSE(lone.indexToSequence(0, idx, seq));
  EXPECT_FALSE(lone.existData(0, nullptr));
  EXPECT_EQ(lone.sequenceSize(0), 0u);
  EXPECT_FALSE(lone.setType(5, "n", BaseInt));
  EXPECT_EQ(lone.getName(5), nullptr);
  EXPECT_EQ(lone.find(5), nullptr);
}

TEST(ComponentTree, ClearedCompositeReleasesMemberSections) {
  StructureCacheOperation op(kManagerOption);
  defineSchema(op);
  StructureCacheComponent* a = op.getCacheData()->getComponent(A);
  StructureCacheComponent* ax = op.getCacheData()->getComponent(AX);
  // The sections of a are gone after this, but those of its members live on. Their parent links
  // must be null, or they would point to freed sections.
  a->clear();
  EXPECT_EQ(a->section(0), nullptr);
  EXPECT_EQ(a->attribute(), nullptr);
  EXPECT_EQ(ax->section(0)->parentSection(), nullptr);
  EXPECT_EQ(ax->section(1)->parentSection(), nullptr);
}

TEST(ComponentTree, ClearDataSlotChoiceAndRootSize) {
  StructureCacheOperation op(kSinkOption);
  defineSchema(op);
  StructureCacheComponent* root = op.getCacheData()->root();
  // The root holds no values itself. Its size for a slot is 0 while that slot is empty and becomes
  // 1 once a.x is stored there, separately for each slot.
  EXPECT_EQ(root->sequenceSize(0), 0u);
  ASSERT_TRUE(op.setData(0, AX, {}, 5, true));
  ASSERT_TRUE(op.setData(1, AX, {}, 6, true));
  EXPECT_EQ(root->sequenceSize(0), 1u);
  EXPECT_EQ(root->sequenceSize(1), 1u);
  // A slot at the slot count clears the status record's current slot (0).
  op.getCacheData()->getComponent(AX)->clearData(2);
  EXPECT_EQ(root->sequenceSize(0), 0u);
  EXPECT_EQ(root->sequenceSize(1), 1u);
}

TEST(ComponentTree, FloatReadNarrowsDouble) {
  StructureCacheOperation op(kSinkOption);
  defineSchema(op);
  ASSERT_TRUE(op.setData(0, AY, {}, 0.1, true));
  float f = 0.0f;
  bool set = false;
  // The value is addressed by slot 0 and sequence 0 and stored as a double. Narrowing 0.1 gives
  // the same float as the literal 0.1f, so an exact comparison is right here.
  ASSERT_TRUE(op.getCacheData()->getComponent(AY)->getData(0, 0u, f, set));
  EXPECT_TRUE(set);
  EXPECT_EQ(f, 0.1f);
}

// ---------------------------------------------------------------------------------------------
// Cache data

TEST(CacheData, RefusedDefinitions) {
  StructureCacheOperation op(kManagerOption);
  defineSchema(op);
  StructureCacheData* data = op.getCacheData();
  StructureCacheComponent* first = data->getComponent(AX);
  EXPECT_FALSE(op.insertDefine(AX, A, "a.x2", BaseDouble));  // id already present
  EXPECT_EQ(data->getComponent(AX), first);
  EXPECT_EQ(data->root()->getType(AX), BaseInt);

  EXPECT_FALSE(op.insertDefine(20, 0, "nothing", BaseNone));  // no component class; name stays
  // The name is registered before the component is made, and it is not taken back when no
  // component can be made for the type.
  EXPECT_STREQ(data->root()->getName(20), "nothing");
  EXPECT_EQ(data->getComponent(20), nullptr);

  // a.x holds a value and cannot have members, so the definition is refused.
  EXPECT_FALSE(op.insertDefine(21, AX, "a.x.z", BaseInt));  // parent is a value
  EXPECT_TRUE(op.insertDefine(22, 999, "orphan", BaseInt));  // unknown parent: under the root
  EXPECT_EQ(data->getComponent(22)->getParent(), data->root());

  EXPECT_EQ(data->getComponent(0), data->root());
  EXPECT_EQ(data->getComponent(-1), nullptr);
}

TEST(CacheData, DetachAndDelete) {
  StructureCacheOperation op(kManagerOption);
  defineSchema(op);
  StructureCacheData* data = op.getCacheData();

  StructureCacheEntity stray;
  // A component that was never put into this tree cannot be detached, and neither can null.
  EXPECT_FALSE(data->detach(&stray));
  EXPECT_FALSE(data->detach(nullptr));

  StructureCacheComponent* b = data->getComponent(B);
  // Detaching takes b out of both the id index and the children of the root, which leaves 6 - 1 =
  // 5.
  ASSERT_TRUE(data->detach(B));
  EXPECT_EQ(data->getComponent(B), nullptr);
  EXPECT_EQ(data->root()->sizeChildren(), 5);
  delete b;  // the caller owns a detached component; the tree keeps no pointer to it
  // This walks the remaining tree after b was deleted, so a pointer to b left anywhere in it would
  // be followed here.
  EXPECT_FALSE(op.hasData(0));

  // A stored value makes sure that the deletion below also has to drop data and not just
  // definitions.
  ASSERT_TRUE(op.setData(0, SV, {1}, 3, true));
  ASSERT_TRUE(data->deleleDefine(S));
  EXPECT_EQ(data->getComponent(S), nullptr);
  EXPECT_EQ(data->getComponent(SV), nullptr);
  // The registrations of the whole subtree go with it.
  EXPECT_EQ(data->root()->getName(S), nullptr);
  EXPECT_EQ(data->root()->getName(SV), nullptr);
  EXPECT_FALSE(data->deleleDefine(S));
  EXPECT_FALSE(op.hasData(0));
}

TEST(CacheData, ClearDataKeepsOtherSlotAndDefinitions) {
  StructureCacheOperation op(kSinkOption);
  defineSchema(op);
  ASSERT_TRUE(op.setData(0, AX, {}, 1, true));
  ASSERT_TRUE(op.setData(1, AX, {}, 2, true));
  // Clearing the record leaves the common part and the component in place, so a read that prefers
  // the current slot falls back to slot 0 and finds 1.
  op.getCacheData()->clearData(1);
  op.currentSlot = 1;
  EXPECT_EQ(op.size(AX, PriorityCurrent, nullptr), 0u);
  EXPECT_EQ(readInt(op, AX, {}, PriorityCurrentFirst), 1);
  EXPECT_NE(op.getCacheData()->getComponent(AX), nullptr);
}

TEST(CacheData, ClearStructureEmptiesEverything) {
  StructureCacheOperation op(kSinkOption);
  defineSchema(op);
  ASSERT_TRUE(op.setData(0, B, {}, "text", true));
  op.clearStructure();
  EXPECT_EQ(op.getCacheData()->getComponent(B), nullptr);
  EXPECT_EQ(op.getCacheData()->root()->getName(B), nullptr);
  EXPECT_EQ(op.getCacheData()->root()->sizeChildren(), 0);
  // The number of slots belongs to the status and outlives the clearing, so new definitions get
  // sections for both slots again.
  EXPECT_EQ(op.dimSection(), 2u);
  defineSchema(op);  // ready for new definitions
  EXPECT_FALSE(op.hasData(0));
}

TEST(SectionPriority, VisitOrders) {
  struct Row {
    int current;
    SectionPriorityType type;
    std::vector<int> visits;
    int count;
  };
  // With current slot 0 the common part and the record are the same slot. It is visited once, so
  // no value is looked up twice, but Count() still says 2. An unknown order visits nothing.
  const std::vector<Row> rows = {
      {1, PriorityCommon, {0}, 1},         {1, PriorityCurrent, {1}, 1},
      {1, PriorityCurrentFirst, {1, 0}, 2}, {1, PriorityCommonFirst, {0, 1}, 2},
      {0, PriorityCurrentFirst, {0}, 2},   {0, static_cast<SectionPriorityType>(7), {}, 0},
  };
  for (const Row& r : rows) {
    SectionPriorityIterator it;
    it.First(r.current, r.type);
    std::vector<int> seen;
    for (; it.IsDone(); it.Next()) seen.push_back(it.CurrentItem());
    EXPECT_EQ(seen, r.visits) << r.type << "/" << r.current;
    EXPECT_EQ(it.Count(), r.count) << r.type << "/" << r.current;
  }
}

// ---------------------------------------------------------------------------------------------
// Facade

TEST(Facade, DimensionsFromName) {
  struct Row {
    const char* name;
    unsigned short dims;
  };
  // Only the bracket pairs at the end of the name count: "a[].b" has none there, "p.q[3][4][]" has
  // three. Brackets nested in an index, as in "c[d[1]]", belong to the outer pair and count once.
  for (const Row& r : {Row{"a.b[][]", 2}, Row{"a[].b", 0}, Row{"c[d[1]]", 1}, Row{"x", 0}, Row{"", 0},
                       Row{"p.q[3][4][]", 3}}) {
    EXPECT_EQ(StructureCacheOperation::nameDimensions(r.name), r.dims) << r.name;
  }
  EXPECT_EQ(StructureCacheOperation::nameDimensions(nullptr), 0);
  StructureCacheOperation op(kManagerOption);
  // No dimension is passed to insertDefine; the component gets its own dimension from the brackets
  // in the name.
  ASSERT_TRUE(op.insertDefine(1, 0, "a.b[][]", BaseInt));
  EXPECT_EQ(op.getCacheData()->getComponent(1)->attribute()->ownArrayDimension, 2);
}

// The parse sink's sequence: definitions, values appended per slot, fixed sizes, end of parse.
TEST(Facade, ParseSinkSequence) {
  StructureCacheOperation op(kManagerOption);
  defineSchema(op);
  ASSERT_TRUE(op.insertDefine(10, 0, "f[]", BaseInt));

  // The append calls below carry no slot. They store into the slot that currentSlot names, so it
  // must be set before them.
  op.currentSlot = 0;
  // The text is converted to the type of the component. For an int the leading digits count and
  // the rest is ignored, so 12 is read back further down.
  EXPECT_TRUE(op.appendConvertData(AX, {}, "12abc", true));
  EXPECT_TRUE(op.appendConvertData(AY, {}, "2.5", true));
  EXPECT_TRUE(op.appendConvertData(B, {}, "common", true));
  EXPECT_TRUE(op.appendData(SV, {0}, 7, true));
  EXPECT_TRUE(op.appendData(SV, {1}, 8, true));
  // A ragged matrix: rows of length 1 and 3.
  EXPECT_TRUE(op.appendData(M, {0, 0}, 1.0, true));
  EXPECT_TRUE(op.appendData(M, {1, 0}, 2.0, true));
  EXPECT_TRUE(op.appendData(M, {1, 1}, 3.0, true));
  EXPECT_TRUE(op.appendData(M, {1, 2}, 4.0, true));

  op.currentSlot = 1;
  EXPECT_TRUE(op.appendData(AX, {}, 99, true));
  EXPECT_TRUE(op.appendData(B, {}, "record", true));

  // Level 0 of f[] gets the fixed size 3 without a pointer, and the slot -1 applies it to both
  // slots, as the loop at the end checks. An unknown id is refused.
  EXPECT_TRUE(op.setInitialFixArraySize(10, 0, 3, 0, -1));
  EXPECT_FALSE(op.setInitialFixArraySize(77, 0, 3, 0, -1));
  op.currentSlot = 0;
  // The end of the parse comes after all values are in, because the length of the longest row is
  // not known before.
  op.finalParse();

  op.currentSlot = 1;
  unsigned slot = 9;
  EXPECT_EQ(readInt(op, AX, {}, PriorityCurrentFirst, &slot), 99);
  EXPECT_EQ(slot, 1u);
  EXPECT_EQ(readInt(op, AX, {}, PriorityCommon, &slot), 12);
  EXPECT_EQ(slot, 0u);
  // The record has no s[].v, so the read falls back to the common part and reports slot 0 as the
  // place of the value.
  EXPECT_EQ(readInt(op, SV, {1}, PriorityCurrentFirst, &slot), 8);
  EXPECT_EQ(slot, 0u);

  CoreCacheUnionType v{};
  bool set = false;
  ASSERT_TRUE(op.getData(B, {}, v, set, PriorityCurrentFirst, nullptr));
  EXPECT_STREQ(v.stringValue, "record");
  ASSERT_TRUE(op.getData(AY, {}, v, set, PriorityCommonFirst, nullptr));
  EXPECT_DOUBLE_EQ(v.doubleValue, 2.5);

  // Mode 3 made the ragged matrix rectangular at the end of the parse: two rows of three.
  Index sizes;
  ASSERT_TRUE(op.getSizeList(M, sizes, 0, true));
  EXPECT_EQ(sizes, (Index{2, 3}));
  unsigned row0 = 0;
  // Row 0 was stored with one element and now has three. The last two are nulls.
  ASSERT_TRUE(op.getSize(M, Index{0}, row0, 0, 0, 1, true));
  EXPECT_EQ(row0, 3u);
  // The index of a value survives the padding although its sequence changes: m[1][2] was at 1 + 2
  // = 3 and is now at 3 + 2 = 5.
  ASSERT_TRUE(op.getData(M, {1, 2}, v, set, PriorityCommon, nullptr));
  EXPECT_DOUBLE_EQ(v.doubleValue, 4.0);
  // The fixed size holds in both slots although nothing was stored.
  for (int s : {0, 1}) {
    ASSERT_TRUE(op.getSizeList(10, sizes, s, false));
    EXPECT_EQ(sizes, Index{3});
    unsigned count = 0;
    ASSERT_TRUE(op.getSize(10, Index{}, count, s, 0, 0, true));
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(op.getCacheData()->getComponent(10)->existData(static_cast<unsigned>(s), nullptr));
  }
}

// Reads under every priority order, with values in the common part, the record, both or neither.
TEST(Facade, PriorityReads) {
  // In the rows below slot 9 means that the output must keep its starting value, since nothing was
  // found. In the last row only the record holds a value, but with current slot 0 the record is
  // not visited.
  struct Row {
    bool common, record;
    int current;
    SectionPriorityType order;
    bool found;
    int value;
    unsigned slot;
  };
  const std::vector<Row> rows = {
      {true, true, 1, PriorityCommon, true, 10, 0},       {true, true, 1, PriorityCurrent, true, 20, 1},
      {true, true, 1, PriorityCurrentFirst, true, 20, 1}, {true, true, 1, PriorityCommonFirst, true, 10, 0},
      {true, false, 1, PriorityCurrent, false, 0, 9},     {true, false, 1, PriorityCurrentFirst, true, 10, 0},
      {false, true, 1, PriorityCommonFirst, true, 20, 1}, {false, true, 1, PriorityCommon, false, 0, 9},
      {false, false, 1, PriorityCurrentFirst, false, 0, 9}, {true, true, 0, PriorityCurrentFirst, true, 10, 0},
      {false, true, 0, PriorityCurrentFirst, false, 0, 9},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    // Each row gets a fresh cache, so no value of an earlier row can answer a read.
    StructureCacheOperation op(kManagerOption);
    defineSchema(op);
    if (r.common) {
      ASSERT_TRUE(op.setData(0, SV, {2}, 10, true));
    }
    if (r.record) {
      ASSERT_TRUE(op.setData(1, SV, {2}, 20, true));
    }
    op.currentSlot = r.current;
    CoreCacheUnionType v{};
    // The flag starts as true, so a read that finds nothing has to clear it and cannot pass by
    // leaving it alone.
    bool set = true;
    unsigned slot = 9;
    EXPECT_EQ(op.getData(SV, {2}, v, set, r.order, &slot), r.found) << "row " << i;
    EXPECT_EQ(slot, r.slot) << "row " << i;
    if (r.found) {
      EXPECT_EQ(v.intValue, r.value) << "row " << i;
    } else {
      EXPECT_FALSE(set) << "row " << i;
    }

    CoreCacheDataInfo info{};
    slot = 9;
    EXPECT_EQ(op.getData(SV, {2}, info, r.order, &slot), r.found) << "row " << i;
    EXPECT_EQ(slot, r.slot) << "row " << i;
    if (r.found) {
      EXPECT_EQ(info.value.intValue, r.value) << "row " << i;
    }

    unsigned found = 9;
    EXPECT_EQ(op.existData(SV, nullptr, r.order, &found), r.found) << "row " << i;
    EXPECT_EQ(found, r.slot) << "row " << i;
    found = 9;
    // Storing s[2].v alone makes three elements, the first two null, so the size is 3 wherever the
    // value is found.
    EXPECT_EQ(op.size(SV, r.order, &found), r.found ? 3u : 0u) << "row " << i;
    EXPECT_EQ(found, r.slot) << "row " << i;
  }
}

TEST(Facade, NullElementIsFoundButNotReportedAsSet) {
  StructureCacheOperation op(kManagerOption);
  defineSchema(op);
  ASSERT_TRUE(op.setData(0, SV, {2}, 10, true));  // elements 0 and 1 stay null
  CoreCacheUnionType v{};
  bool set = true;
  unsigned slot = 9;
  // The element exists, so the read succeeds, but it is null: set becomes false and the slot
  // output is not written. Callers have to look at set and not just at the return value.
  EXPECT_TRUE(op.getData(SV, {1}, v, set, PriorityCommon, &slot));
  EXPECT_FALSE(set);
  EXPECT_EQ(slot, 9u);
  ASSERT_TRUE(op.setNull(0, SV, {2}, false));
  EXPECT_TRUE(op.getData(SV, {2}, v, set, PriorityCommon, &slot));
  EXPECT_FALSE(set);
}

TEST(Facade, SizesAndPresenceOnMissingData) {
  StructureCacheOperation op(kManagerOption);
  defineSchema(op);
  op.currentSlot = 1;
  unsigned size = 7;
  unsigned slot = 9;
  // A defined id without data is no error: the call returns true with size 0 and leaves the slot
  // as it was. Only the unknown id further down makes it return false.
  EXPECT_TRUE(op.getSize(M, Index{}, size, PriorityCurrentFirst, &slot, 0, 1, true));
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(slot, 9u);
  EXPECT_FALSE(op.getSize(99, Index{}, size, PriorityCurrentFirst, &slot, 0, 1, true));

  Index sizes = {5};
  EXPECT_TRUE(op.getSizeList(T, sizes, PriorityCurrentFirst, false));
  // The old content {5} is replaced by one zero for each of the three levels of t.
  EXPECT_EQ(sizes, (Index{0, 0, 0}));
  EXPECT_FALSE(op.getSizeList(99, sizes, PriorityCurrentFirst, false));
  EXPECT_FALSE(op.getSizeList(99, sizes, 0, false));

  unsigned found = 1;
  // If no slot has data the output keeps its old value, here 1, so it means something only after a
  // true result.
  EXPECT_FALSE(op.existData(AX, nullptr, PriorityCurrentFirst, &found));
  EXPECT_EQ(found, 1u);
  ASSERT_TRUE(op.setData(0, AX, {}, 4, true));
  EXPECT_TRUE(op.existData(AX, nullptr, PriorityCurrentFirst, &found));
  EXPECT_EQ(found, 0u);

  EXPECT_FALSE(op.existData(99, nullptr, PriorityCommon, nullptr));
  EXPECT_EQ(op.size(99, PriorityCommon, nullptr), 0u);
  CoreCacheDataInfo info{};
  EXPECT_FALSE(op.getData(99, Index{}, info, PriorityCommon, nullptr));

  // An order outside 0..3 visits no slot.
  const auto bad = static_cast<SectionPriorityType>(5);
  EXPECT_FALSE(op.existData(AX, nullptr, bad, nullptr));
  EXPECT_EQ(op.size(AX, bad, nullptr), 0u);
  size = 7;
  EXPECT_TRUE(op.getSize(AX, Index{}, size, bad, nullptr, 0, 1, true));
  EXPECT_EQ(size, 0u);
}

TEST(Facade, EditsOnUnknownIdOrSlotFail) {
  StructureCacheOperation op(kManagerOption);
  defineSchema(op);
  EXPECT_FALSE(op.setData(0, 99, {}, 1, true));
  // The id is known here, but the cache has two slots and 5 is not one of them.
  EXPECT_FALSE(op.setData(5, AX, {}, 1, true));
  EXPECT_FALSE(op.setNull(0, 99, {}, true));
  EXPECT_FALSE(op.appendData(0, 99, {}, "x", true));
  EXPECT_FALSE(op.insertData(0, 99, {0}, 1, false, false));
  EXPECT_FALSE(op.deleteData(0, 99, {0}, 1));
  EXPECT_FALSE(op.appendConvertData(0, A, {}, "1", true));  // a structure holds no value
  unsigned seq = 0;
  Index idx;
  EXPECT_FALSE(op.indexToSequence(99, {0}, seq, 0));
  EXPECT_FALSE(op.sequenceToIndex(99, 0, idx, 0));
  EXPECT_EQ(op.equilibrateMatrix(99, 0, nullptr), 0);
  EXPECT_FALSE(op.getTableSize(99, 0, {}, seq));
}

TEST(Facade, InsertDeleteAndIndexConversion) {
  StructureCacheOperation op(kSinkOption);
  defineSchema(op);
  for (unsigned i = 0; i < 3; ++i) ASSERT_TRUE(op.setData(0, L, {i}, static_cast<int>(10 + i), true));
  // Two null elements go in before l[1], which gives 10, -, -, 11, 12. So 12 is found at index 4,
  // and deleting the same two positions brings 11 back to index 1.
  ASSERT_TRUE(op.insertData(0, L, {1}, 2, false, false));
  EXPECT_EQ(op.size(L, PriorityCommon, nullptr), 5u);
  EXPECT_EQ(readInt(op, L, {4}, PriorityCommon), 12);
  ASSERT_TRUE(op.deleteData(0, L, {1}, 2));
  EXPECT_EQ(op.size(L, PriorityCommon, nullptr), 3u);
  EXPECT_EQ(readInt(op, L, {1}, PriorityCommon), 11);

  ASSERT_TRUE(op.setData(0, M, {1, 1}, 5.0, true));
  unsigned seq = 0;
  // The sequence number itself is not checked, only that it leads back to the same index. Row 7 is
  // not stored, so converting {7, 0} fails.
  ASSERT_TRUE(op.indexToSequence(M, {1, 1}, seq, 0));
  Index back;
  ASSERT_TRUE(op.sequenceToIndex(M, seq, back, 0));
  EXPECT_EQ(back, (Index{1, 1}));
  EXPECT_FALSE(op.indexToSequence(M, {7, 0}, seq, 0));
}

TEST(Facade, ClearingSlots) {
  StructureCacheOperation op(kSinkOption);
  defineSchema(op);
  ASSERT_TRUE(op.setData(0, AX, {}, 1, true));
  ASSERT_TRUE(op.setData(1, AX, {}, 2, true));
  op.currentSlot = 1;
  // Without an argument both clearData and hasData work on the current slot, here the record. The
  // common part keeps its value until -1 clears all slots.
  op.clearData();
  EXPECT_TRUE(op.hasData(0));
  EXPECT_FALSE(op.hasData(1));
  EXPECT_FALSE(op.hasData());
  ASSERT_TRUE(op.setData(1, AX, {}, 2, true));
  op.clearData(-1);
  EXPECT_FALSE(op.hasData(0));
  EXPECT_FALSE(op.hasData(1));
}

// A new record after clearing must not be answered from the previous record's row table.
TEST(Facade, RowTableFollowsClearedRecord) {
  StructureCacheOperation op(kSinkOption);
  defineSchema(op);
  op.currentSlot = 1;
  for (unsigned j = 0; j < 4; ++j) ASSERT_TRUE(op.appendData(M, {0, j}, 1.0 * j, true));
  unsigned n = 0;
  // Asking for the size already here makes the cache count the first record, one row of 4, before
  // it is cleared.
  ASSERT_TRUE(op.getTableSize(M, 1, {}, n));
  EXPECT_EQ(n, 4u);

  op.clearData();
  ASSERT_TRUE(op.appendData(M, {0, 0}, 1.0, true));
  ASSERT_TRUE(op.appendData(M, {1, 0}, 2.0, true));
  // The second record has two rows of one element each. An answer kept from the first record would
  // be 4, and position 1 would be {0, 1} instead of {1, 0}.
  ASSERT_TRUE(op.getTableSize(M, 1, {}, n));
  EXPECT_EQ(n, 2u);
  Index at;
  ASSERT_TRUE(op.getTableIndex(M, 1, {}, 1, at));
  EXPECT_EQ(at, (Index{1, 0}));
}

TEST(Facade, StatusChanges) {
  StructureCacheOperation op(kManagerOption);
  // A slot count of 0 and ArraySizeUnchanged both mean that the present setting stays. Other
  // values replace it.
  op.setStatus(0, ArraySizeUnchanged);
  EXPECT_EQ(op.dimSection(), 2u);
  EXPECT_EQ(op.getCacheData()->status()->getArraySizeSpec(), ArraySizeRigidMulti);
  op.setStatus(3, ArraySizeRagged);
  EXPECT_EQ(op.dimSection(), 3u);
  EXPECT_EQ(op.getCacheData()->status()->getArraySizeSpec(), ArraySizeRagged);
}

TEST(Facade, RaggedModeLeavesArraysRaggedAfterParse) {
  StructureCacheOperation op(kSinkOption);
  defineSchema(op);
  ASSERT_TRUE(op.appendData(M, {0, 0}, 1.0, true));
  // Storing m[1][2] alone gives row 1 three elements, the first two null, while row 0 has one.
  ASSERT_TRUE(op.appendData(M, {1, 2}, 2.0, true));
  op.finalParse();
  unsigned row0 = 0;
  ASSERT_TRUE(op.getSize(M, Index{0}, row0, 0, 0, 1, false));
  EXPECT_EQ(row0, 1u);
  // On request the matrix becomes rectangular.
  EXPECT_NE(op.equilibrateMatrix(M, 0, nullptr), 0);
  // Row 0 has been filled up to the length of row 1, the longest one.
  ASSERT_TRUE(op.getSize(M, Index{0}, row0, 0, 0, 1, false));
  EXPECT_EQ(row0, 3u);
}

TEST(Facade, BorrowingFacadeLeavesDataAlive) {
  StructureCacheOperation owner(kManagerOption);
  defineSchema(owner);
  {
    // A facade built on existing cache data works on it without owning it, so leaving this scope
    // must not delete the data. Its current slot is its own and starts at 0.
    StructureCacheOperation borrowed(owner.getCacheData());
    EXPECT_EQ(borrowed.currentSlot, 0);
    ASSERT_TRUE(borrowed.setData(0, AX, {}, 3, true));
  }
  // The value written through the borrowed facade is read through the owner after the other one is
  // gone.
  EXPECT_EQ(readInt(owner, AX, {}, PriorityCommon), 3);
}

}  // namespace
