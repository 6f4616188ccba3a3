// Typed value sections: conversion on the way in, strict typed reads, nulls, the changed flag,
// rigid defaults, structure member walks and the section creator.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/zel/structure/section_tree_fixture.h"
#include "zel/section/scalar_sections.h"
#include "zel/section/structure_sections.h"

using namespace sectiontest;

namespace {

TEST(ScalarSections, ConvertOnTheWayIn) {
    // One section per type serves the whole test: the lambdas hold it by reference, and each store
    // replaces the value before it.
    CoreByteScalarSection b;
    CoreShortScalarSection sh;
    CoreIntScalarSection in;
    struct ByteCase {
        std::function<void()> store;
        int expected;
    };
    // Integers keep their low eight bits: 300 - 256 = 44, and -1 becomes 255. Reals lose their
    // fraction towards zero first, so -2.9 becomes -2 and then 254. Text is read as a number
    // before it is cut down: 513 - 512 = 1.
    const ByteCase byteCases[] = {{[&] { b.set(300); }, 44},
                                  {[&] { b.set(-1); }, 255},
                                  {[&] { b.set(2.9); }, 2},
                                  {[&] { b.set(-2.9); }, 254},
                                  {[&] { b.set("513"); }, 1}};
    for (const auto& c : byteCases) {
        c.store();
        unsigned char v = 0;
        ASSERT_TRUE(b.get(v));
        EXPECT_EQ(c.expected, v);
    }
    // A short keeps the low 16 bits: 70000 - 65536 = 4464.
    sh.set(70000);
    short s = 0;
    sh.get(s);
    EXPECT_EQ(4464, s);
    // Truncation goes towards zero, so the result is -1 and not -2.
    in.set(-1.5);
    int i = 0;
    in.get(i);
    EXPECT_EQ(-1, i);
    // Widening from short keeps the sign.
    in.set(static_cast<short>(-5));
    in.get(i);
    EXPECT_EQ(-5, i);
    in.set(1e300);  // saturates instead of undefined behaviour
    in.get(i);
    EXPECT_EQ(2147483647, i);
    CoreDoubleScalarSection d;
    d.set("2.5e1");
    double x = 0;
    d.get(x);
    EXPECT_EQ(25.0, x);
}

TEST(ScalarSections, StrictReadsNullsAndChangedFlag) {
    CoreIntScalarSection s;
    int v = 42;
    // An unset scalar refuses the read and counts no elements; merely creating it does not mark it
    // as changed.
    EXPECT_FALSE(s.get(v));
    EXPECT_EQ(0u, s.sequenceSize());
    EXPECT_FALSE(s.changed());
    s.set(7);
    EXPECT_TRUE(s.changed());
    double d = 0;
    // Conversion happens on storing alone: reading an int section into a double fails even though
    // a value is present.
    EXPECT_FALSE(s.get(d));
    CoreCacheDataInfo info{};
    // The untyped read reports the section's type along with the value, so a caller can pick the
    // right union member.
    EXPECT_TRUE(s.getData(0u, info));
    EXPECT_EQ(BaseInt, info.type);
    EXPECT_EQ(7, info.value.intValue);
    EXPECT_TRUE(info.set);
    s.null();
    v = 42;
    EXPECT_FALSE(s.get(v));
    // A failed typed read leaves the caller's variable as it was.
    EXPECT_EQ(42, v);
    EXPECT_EQ(0u, s.sequenceSize());
    bool set = true;
    EXPECT_FALSE(s.getData(0u, v, set));
    EXPECT_FALSE(set);
    // The section is already null here, yet del and clear still mark it as changed; the flag
    // records the call, not a difference in value.
    for (auto op : {&CoreIntScalarSection::del, &CoreIntScalarSection::clear}) {
        s.clearChanged();
        (s.*op)();
        EXPECT_TRUE(s.changed());
    }
    // A scalar maps every index vector to sequence 0 and back to zeros of the same length.
    unsigned seq = 9;
    EXPECT_EQ(1, s.indexToSequence({4, 4}, seq, false, false));
    EXPECT_EQ(0u, seq);
    std::vector<unsigned> idx = {3, 3, 3};
    EXPECT_TRUE(s.sequenceToIndex(5, idx));
    EXPECT_EQ((std::vector<unsigned>{0, 0, 0}), idx);
    // Erasing zero elements of an empty scalar succeeds, and erasing one element of a set scalar
    // leaves it unset.
    EXPECT_TRUE(s.erase(SectionIndex{}, 0, false));
    s.set(1);
    EXPECT_TRUE(s.erase(SectionIndex{}, 1, false));
    EXPECT_EQ(0u, s.sequenceSize());
}

TEST(ScalarSections, DebugValues) {
    CoreByteScalarSection b;
    CoreShortScalarSection s;
    CoreIntScalarSection i;
    b.set(200);
    s.set(-5);
    testing::internal::CaptureStderr();
    b.debugValue();
    s.debugValue();
    i.debugValue();
    // A byte is printed as a number and not as a character, and an unset value shows as a dash.
    EXPECT_EQ("(200)\n(-5)\n(-)\n", testing::internal::GetCapturedStderr());
}

TEST(StringScalarSection, NumbersAsTextAndNullText) {
    CoreStringScalarSection s;
    char* out = nullptr;
    struct Case {
        std::function<void()> store;
        const char* text;
    };
    // Numbers are stored as text: a real zero keeps its decimal point, and a byte is written as
    // digits and not as the character with that code.
    const Case cases[] = {{[&] { s.set(static_cast<short>(12)); }, "12"},
                          {[&] { s.set(0.0); }, "0.0"},
                          {[&] { s.set(static_cast<unsigned char>(200)); }, "200"},
                          {[&] { s.set(0.5); }, "0.5"},
                          {[&] { s.set("abc"); }, "abc"}};
    for (const auto& c : cases) {
        c.store();
        ASSERT_TRUE(s.get(&out));
        EXPECT_STREQ(c.text, out);
    }
    int n = 0;
    // Text is not converted back to a number on reading.
    EXPECT_FALSE(s.get(n));
    s.set(static_cast<const char*>(nullptr));
    // Null text differs from a null int: the read succeeds and hands out a null pointer, while the
    // element count is 0. A caller has to check the pointer as well as the result.
    EXPECT_TRUE(s.get(&out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0u, s.sequenceSize());
}

struct IntArray : ::testing::Test {
    Tree t;
    // The initialiser uses the tree, so the tree must stay declared above this member. The last
    // argument gives the section one array level of its own.
    CacheSection* a = t.add(BaseInt, 1);
    ArraySection* arr() { return static_cast<ArraySection*>(a); }
};

TEST_F(IntArray, StoreReadAndNullBySequence) {
    // The last argument allows the array to grow. Without it a store past the end is refused, and
    // an empty array has no place 0 yet.
    EXPECT_FALSE(a->setData(0u, 5, false));
    EXPECT_TRUE(a->setData(0u, 5, true));
    int v = 0;
    bool set = false;
    EXPECT_TRUE(a->getData(0u, v, set));
    EXPECT_EQ(5, v);
    EXPECT_TRUE(set);
    // Storing at 3 creates the places 1 and 2 as well. Reading such a gap succeeds but reports it
    // as unset, so the return value alone does not tell whether a value is there.
    EXPECT_TRUE(a->setData(3u, 7, true));
    EXPECT_TRUE(a->getData(1u, v, set));
    EXPECT_FALSE(set);
    EXPECT_TRUE(a->setNull(0u, false));
    EXPECT_TRUE(a->getData(0u, v, set));
    EXPECT_FALSE(set);
    // After setNull the place reads as 0 with the flag off.
    EXPECT_EQ(0, v);
    double d = 0;
    EXPECT_FALSE(a->getData(3u, d, set));
    // Growth is off here, but the places already exist, so the stores go through; they convert as
    // for scalars, "41" to 41 and 2.9 to 2.
    EXPECT_TRUE(a->setData(1u, "41", false));
    EXPECT_TRUE(a->setData(2u, 2.9, false));
    // A dash stands for an unset place in this listing.
    EXPECT_EQ("-,41,2,7", intsOf(a));
}

TEST_F(IntArray, DelKeepsValueAndGrowsOnlyFlags) {
    for (int i = 0; i < 3; ++i) a->setData(static_cast<unsigned>(i), i + 1, true);
    auto* typed = static_cast<CoreIntArraySection*>(a);
    // Deleting switches off the flag and leaves the number behind it, so the value 1 can still be
    // read while being reported as unset.
    EXPECT_TRUE(typed->del(0));
    int v = 0;
    bool set = true;
    typed->get(0, v, &set);
    EXPECT_EQ(1, v);
    EXPECT_FALSE(set);
    // Deleting place 10 extends the flags to 0..10, which is 11 entries, while the three values
    // stay as they are. Code that walks both must not assume equal lengths.
    EXPECT_TRUE(typed->del(10));
    EXPECT_EQ(3u, typed->values().size());
    EXPECT_EQ(11u, typed->flagCount());
    // An erasure past the stored values changes neither values nor flags.
    EXPECT_FALSE(a->erase(0, 5, 1));
    EXPECT_EQ(3u, typed->values().size());
    EXPECT_EQ(11u, typed->flagCount());
}

TEST_F(IntArray, ErasedElementsDoNotComeBackAsSet) {
    for (int i = 0; i < 4; ++i) a->setData(static_cast<unsigned>(i), i + 1, true);
    // The arguments are the row, the first element and the count: three elements from place 1 on
    // go, and only the first is left.
    EXPECT_TRUE(a->erase(0, 1, 3));
    EXPECT_EQ("1", intsOf(a));
    // Storing at 3 makes the array cover the places 1 and 2 again. They must come back unset,
    // which would fail if the erasure had left their old flags behind.
    EXPECT_TRUE(a->setData(3u, 9, true));
    EXPECT_EQ("1,-,-,9", intsOf(a));
}

TEST_F(IntArray, InnermostInsertAndEraseKeepFlagsInStep) {
    for (int i = 0; i < 3; ++i) a->setData(static_cast<unsigned>(i), i + 1, true);
    a->clearChanged();
    // With true the two new places go in front of element 1.
    EXPECT_TRUE(a->insert(0, 1, 2, true));
    EXPECT_EQ("1,-,-,2,3", intsOf(a));
    EXPECT_TRUE(a->changed());
    EXPECT_TRUE(a->erase(0, 1, 2));
    // With false the new places go behind element 1, so the 2 stays at place 1. The erasure before
    // it restored 1, 2, 3.
    EXPECT_TRUE(a->insert(0, 1, 2, false));
    EXPECT_EQ("1,2,-,-,3", intsOf(a));
    a->clearChanged();
    // The list gives new places for the leading elements, and 4 is their new row length. Elements
    // 0 and 1 move to 0 and 2, giving 1,-,2,-, and the remaining -,-,3 follow behind. Unlike an
    // insert, this does not set the changed flag.
    EXPECT_TRUE(a->transfer(0, 0, {0, 2}, 4));
    EXPECT_EQ("1,-,2,-,-,-,3", intsOf(a));
    EXPECT_FALSE(a->changed());
}

// A place inside a fixed size that was never stored is there, but holds no value.
TEST_F(IntArray, RigidPositionNeverStoredReadsUnset) {
    // The level gets a fixed size of 4, so the valid indices are 0 to 3 however few values are
    // stored. Index 2 is therefore found but unset, and index 4 is refused.
    a->getArraySize()->getSizeVector()->initialArraySize(0, 4, nullptr, true);
    a->setData(SectionIndex{0}, 5, true);
    CoreCacheDataInfo info{};
    EXPECT_TRUE(a->getData(SectionIndex{2}, info));
    EXPECT_FALSE(info.set);
    EXPECT_EQ(0, info.value.intValue);
    EXPECT_EQ(BaseInt, info.type);
    EXPECT_FALSE(a->getData(SectionIndex{4}, info));
    EXPECT_TRUE(a->getData(SectionIndex{0}, info));
    EXPECT_EQ(5, info.value.intValue);
}

TEST_F(IntArray, DebugValueListsSetAndNull) {
    a->setData(0u, 3, true);
    a->setNull(1u, true);
    testing::internal::CaptureStderr();
    a->debugValue();
    EXPECT_EQ("(3)(-)\n", testing::internal::GetCapturedStderr());
}

TEST(StringArraySection, TextsNumbersAndDefaults) {
    Tree t;
    CacheSection* s = t.add(BaseString, 1);
    EXPECT_TRUE(s->setData(0u, 3.0, true));
    EXPECT_TRUE(s->setData(1u, "x", true));
    EXPECT_TRUE(s->setNull(2u, true));
    EXPECT_EQ("3.0,x,-", textsOf(s));
    char* out = nullptr;
    bool set = true;
    s->getData(2u, &out, set);
    EXPECT_FALSE(set);
    int n = 0;
    EXPECT_FALSE(s->getData(1u, n, set));
    // The level is fixed at 5 while the size sequence is set to 3 stored elements. Index 4 is thus
    // valid but lies behind the stored texts, and it yields the cache's default text with the flag
    // off.
    s->getArraySize()->getSizeVector()->initialArraySize(0, 5, nullptr, true);
    s->getArraySize()->getSizeSequence()[0]->at(0) = 3;
    CoreCacheDataInfo info{};
    EXPECT_TRUE(s->getData(SectionIndex{4}, info));
    EXPECT_EQ(CoreCacheDefaultValue::stringValue(), info.value.stringValue);
    EXPECT_FALSE(info.set);
    testing::internal::CaptureStderr();
    s->debugValue();
    // Texts are printed in quotes, so a text that is itself a dash could not be mistaken for an
    // unset place.
    EXPECT_EQ("('3.0')('x')(-)\n", testing::internal::GetCapturedStderr());
}

TEST(StructureSections, MembersDataAndChildList) {
    Tree t;
    CacheSection* p = t.add(BaseStructure, 0);
    CacheSection* a = t.add(BaseInt, 0, p);
    CacheSection* b = t.add(BaseString, 0, p);
    // A structure has no values of its own: its count follows the members, from 0 while they are
    // unset to 1 once one of them holds a value.
    EXPECT_EQ(0u, p->sequenceSize());
    a->setData(0u, 1, false);
    EXPECT_EQ(1u, p->sequenceSize());
    // A child behind the first leaves the list too: no dangling entry once it is destroyed.
    EXPECT_TRUE(p->removeChild(b));
    // Removal only unlinks the child. The section itself lives on and can still be queried, with
    // its parent pointer cleared.
    EXPECT_EQ(nullptr, b->parentSection());
    EXPECT_EQ(std::vector<CacheSection*>{a}, static_cast<CoreStructureScalarSection*>(p)->children());
    EXPECT_FALSE(p->removeChild(b));  // no longer listed
    EXPECT_EQ(1u, p->sequenceSize());
    // With the last member holding data gone, the structure counts as empty again.
    EXPECT_TRUE(p->removeChild(a));
    EXPECT_EQ(0u, static_cast<CoreStructureScalarSection*>(p)->children().size());
    EXPECT_EQ(0u, p->sequenceSize());
    EXPECT_TRUE(p->insertChildren(2, 0, 0, 1, true) == false);  // a structure scalar refuses inserts
    auto* arr = static_cast<CoreStructureArraySection*>(t.add(BaseStructure, 1));
    EXPECT_TRUE(arr->insertChildren(2, 0, 0, 1, true));         // depth 2: nothing to do
}

TEST(StructureSections, EraseElementNullsValuesAndEmptiesArrays) {
    // s[] with members x (one per element) and v[] (s[0].v = 1 2, s[1].v = 3 4 5).
    Tree t;
    CacheSection* s = t.add(BaseStructure, 1);
    CacheSection* x = t.add(BaseInt, 0, s);
    CacheSection* v = t.add(BaseInt, 1, s);
    // m[][]: s[0].m = ((1), (2, 3)), s[1].m = ((4), (5)).
    CacheSection* m = t.add(BaseInt, 2, s);
    setOwnLevels(s, {{2}});
    // Sizes are stored as running ends, not lengths: v of element 0 ends at 2 and v of element 1
    // at 5, which gives lengths 2 and 3.
    setOwnLevels(v, {{2, 5}});
    // The first list holds ends of row counts, two rows for each element, and the second the ends
    // of the rows in the values: (1), (2, 3), (4), (5) end at 1, 3, 4 and 5.
    setOwnLevels(m, {{2, 4}, {1, 3, 4, 5}});
    for (int i = 0; i < 5; ++i) v->setData(static_cast<unsigned>(i), i + 1, true);
    for (int i = 0; i < 5; ++i) m->setData(static_cast<unsigned>(i), i + 1, true);
    x->setData(0u, 10, true);
    x->setData(1u, 11, true);
    // The element itself stays and just its contents go. x becomes unset, and v keeps two entries
    // with ends 2 and 2, so the second one has length 0.
    EXPECT_TRUE(s->eraseChildren(SectionIndex{1}, 1));
    EXPECT_EQ("10,-", intsOf(x));
    EXPECT_EQ("1,2", intsOf(v));
    EXPECT_EQ((Levels{{2}, {2, 2}}), levelsOf(v));
    // Every row of the element goes, not only its first one.
    EXPECT_EQ("1,2,3", intsOf(m));
    EXPECT_EQ((Levels{{2}, {2, 2}, {1, 3}}), levelsOf(m));
    // Erasing the whole element 0 of s through the array removes its rows in every member.
    EXPECT_TRUE(s->erase(SectionIndex{0}, 1, false));
    // One element is left, the former element 1. Its v was emptied before, so the end is 0, and
    // its x was set to null, hence the single dash below.
    EXPECT_EQ((Levels{{1}, {0}}), levelsOf(v));
    EXPECT_EQ("", intsOf(v));
    EXPECT_EQ("-", intsOf(x));
}

TEST(SectionCreator, ClassesByTypeAndLevels) {
    Tree t;
    struct Case {
        BaseDataType type;
        unsigned short own;
        bool made;
        bool array;
        bool primitive;
    };
    // Types without a section class give a null pointer. A structure is made but does not count as
    // primitive, and own levels above 0 lead to an array section.
    const Case cases[] = {{BaseLong, 0, true, false, true},         {BaseIdRef, 1, true, true, true},
                          {BaseKey, 0, true, false, true},          {static_cast<BaseDataType>(5), 0, false, false, false},
                          {BaseNone, 1, false, false, false},       {BaseStructure, 1, true, true, false},
                          {BaseFloat, 2, true, true, true}};
    for (const auto& c : cases) {
        CacheSection* s = t.add(c.type, c.own);
        ASSERT_EQ(c.made, s != nullptr) << c.type;
        if (!s) continue;
        EXPECT_EQ(c.array, s->isArray(-1)) << c.type;
        EXPECT_EQ(c.primitive, s->isPrimitive()) << c.type;
        EXPECT_EQ(t.root, s->parentSection());
        EXPECT_EQ(0u, s->sequenceSize());
        EXPECT_FALSE(s->changed());
    }
    CoreCacheDataInfo info{};
    // The first made section follows the root in the list of owned ones: BaseLong shares the int
    // class, and BaseKey, the third one made, uses the string class.
    EXPECT_TRUE(dynamic_cast<CoreIntScalarSection*>(t.owned[1].get()) != nullptr);
    EXPECT_TRUE(dynamic_cast<CoreStringScalarSection*>(t.owned[3].get()) != nullptr);
    EXPECT_FALSE(t.owned[1]->getData(0u, info));
    // A member of a structure array without own levels is an array section of the enclosing levels.
    CacheSection* s = t.add(BaseStructure, 2);
    CacheSection* m = t.add(BaseInt, 0, s);
    EXPECT_TRUE(dynamic_cast<CoreIntArraySection*>(m) != nullptr);
    // The member has no level of its own; both of its levels come from the enclosing structure
    // array.
    EXPECT_EQ(0, m->partArrayDimension());
    EXPECT_EQ(2, m->parentArrayDimension());
    // The nearest enclosing array is level 1. Level 2 gives null although s has two dimensions, so
    // the argument counts enclosing sections and not dimensions.
    EXPECT_EQ(s, static_cast<ArraySection*>(m)->getParentArrayLevel(1));
    EXPECT_EQ(nullptr, static_cast<ArraySection*>(m)->getParentArrayLevel(2));
    const auto& kids = static_cast<CoreStructureScalarSection*>(t.root)->children();
    EXPECT_EQ(kids.front(), t.owned[1].get());  // children in creation order
}

}  // namespace
