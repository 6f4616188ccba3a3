// Level entries, the positional insert rule, size kinds, rigidity under the global modes and
// pointer sizes.
#include <gtest/gtest.h>

#include "tests/zel/structure/section_tree_fixture.h"

using namespace sectiontest;

namespace {

// Each case starts from a fresh {3, 3, 5} and inserts the value 7, so the cases do not depend on
// each other's order.
TEST(UtilStdVector, InsertRule) {
    struct Case {
        unsigned pos;
        int count;
        bool before, extend, result;
        std::vector<unsigned> after;
    };
    // The flag before decides whether the new entries go in front of pos or behind it. A pos past
    // the end is refused unless extend is set; then the gap is filled with the same value, so pos
    // 5 with count 1 gives six entries. A negative count removes entries from pos on, and a count
    // of 0 succeeds without a change.
    const Case cases[] = {{1, 2, true, false, true, {3, 7, 7, 3, 5}},  {1, 2, false, false, true, {3, 3, 7, 7, 5}},
                          {5, 1, true, false, false, {3, 3, 5}},       {5, 1, true, true, true, {3, 3, 5, 7, 7, 7}},
                          {0, -2, true, false, true, {5}},             {3, 1, false, false, false, {3, 3, 5}},
                          {0, 0, true, false, true, {3, 3, 5}}};
    for (const auto& c : cases) {
        UtilStdVector<unsigned> v{3, 3, 5};
        EXPECT_EQ(c.result, v.insert(c.pos, c.count, 7u, c.before, c.extend)) << c.pos << " " << c.count;
        // The cast to the base class lets the result be compared with a plain std::vector.
        EXPECT_EQ(c.after, static_cast<std::vector<unsigned>&>(v));
    }
}

// Covers the bounds rules of a level's entries. The entries are running ends, so the longest row
// is the largest difference between neighbours: {2, 2, 6} means rows of 2, 0 and 4.
TEST(LevelEntries, ResetEraseAccessAndLongestRow) {
    DefaultArraySize l;
    l.resetSize();
    // A reset level is not empty: it keeps one entry of 0.
    EXPECT_EQ(1u, l.size());
    EXPECT_EQ(0u, l.back());
    EXPECT_EQ(0u, l.searchMaxArraySize());
    EXPECT_EQ(0, l.positiveSize(nullptr));
    l.clear();
    for (unsigned v : {2u, 2u, 6u}) l.push_back(v);
    EXPECT_EQ((std::vector<unsigned>{2, 2, 6}), l.entries());
    EXPECT_EQ(4u, l.searchMaxArraySize());
    EXPECT_THROW(l.at(3), int);
    EXPECT_FALSE(l.set(3, 1));
    // A count of 0 at a valid position succeeds, a position past the last entry is refused, and a
    // count that runs too far is cut at the end: erasing 10 from position 1 leaves {2}.
    EXPECT_TRUE(l.erase(0, 0));
    EXPECT_FALSE(l.erase(3, 1));
    EXPECT_TRUE(l.erase(1, 10));
    EXPECT_EQ((std::vector<unsigned>{2}), l.entries());
    // Entries already present survive; the level is only filled up with zeros to five.
    l.reset(5);
    EXPECT_EQ((std::vector<unsigned>{2, 0, 0, 0, 0}), l.entries());
}

// Takes one level through its kinds. A null pointer is accepted and does not occupy the level,
// since n can still be set afterwards.
TEST(ExtendedLevel, KindsPointersAndNumbers) {
    Tree t;
    CacheSection* n = t.add(BaseInt, 1);
    ExtendedArraySize l;
    EXPECT_TRUE(l.setPointer(nullptr));
    EXPECT_TRUE(l.setPointer(n));
    EXPECT_EQ(n, l.getPointer());
    EXPECT_FALSE(l.setPointer(n));  // a pointer level refuses a second pointer
    EXPECT_FALSE(l.resizable());
    // Fixing a number replaces the pointer, which then reads as null.
    l.setFixNumberSize(7, true);
    EXPECT_EQ(4, l.kind());
    EXPECT_EQ(7u, l.getNumberSize());
    EXPECT_EQ(nullptr, l.getPointer());
    // setNumberSize changes the number of a level that already has one; on the variable level
    // below it has no effect.
    l.setNumberSize(9);
    EXPECT_EQ(9u, l.getNumberSize());
    ExtendedArraySize variable;
    variable.setNumberSize(9);
    EXPECT_EQ(0u, variable.getNumberSize());
    EXPECT_FALSE(variable.hasNumberSize());
}

// A level without a status reports mode 1 and is not rigid. Mode 2 makes a level rigid in both
// senses, while mode 3 makes only the operations rigid, and of the two arrays here only the
// two-level one is affected.
TEST(ExtendedLevel, RigidityFollowsTheGlobalMode) {
    StructureCacheStatus mode2(2, ArraySizeRigidAll), mode3(2, ArraySizeRigidMulti);
    ExtendedArraySize noStatus;
    EXPECT_EQ(1, noStatus.getGlobalSpec());
    EXPECT_FALSE(noStatus.rigidSize());
    ExtendedArraySize inMode2;
    inMode2.setStatus(&mode2);
    EXPECT_TRUE(inMode2.rigidSize());
    EXPECT_TRUE(inMode2.rigidOperation());

    Tree t{ArraySizeRigidMulti};
    CacheSection* two = t.add(BaseInt, 2);
    CacheSection* one = t.add(BaseInt, 1);
    EXPECT_TRUE(two->getArraySize()->getSizeSequence()[1]->rigidOperation());
    EXPECT_FALSE(one->getArraySize()->getSizeSequence()[0]->rigidOperation());
    EXPECT_FALSE(two->getArraySize()->getSizeSequence()[1]->rigidSize());
}

// For a fixed level the number alone decides: size 3 admits index 2 but not 3. The third check
// fails because the index vector has no entry at position 1.
TEST(ExtendedLevel, PositiveSizeAndCheckRange) {
    ExtendedArraySize l;
    l.resetSize();
    l.setFixNumberSize(5, true);
    EXPECT_EQ(1, l.positiveSize(nullptr));
    l.setFixNumberSize(0, true);
    EXPECT_EQ(0, l.positiveSize(nullptr));
    l.setFixNumberSize(3, true);
    EXPECT_TRUE(l.checkRange(0, {2}, 0));
    EXPECT_FALSE(l.checkRange(0, {3}, 0));
    EXPECT_FALSE(l.checkRange(1, {1}, 0));
    ExtendedArraySize v;
    for (unsigned e : {0u, 0u, 4u}) v.push_back(e);
    // One non-empty row is enough for a positive size, here the last one with 4. Index 0 is still
    // out of range because the first end is 0.
    EXPECT_EQ(1, v.positiveSize(nullptr));
    EXPECT_FALSE(v.checkRange(0, {0}, 0));
    DefaultArraySize d;
    EXPECT_TRUE(d.checkRange(0, {99}, 0));
}

TEST(ExtendedLevel, PointerSizeReadsAnotherItem) {
    // Level 1 of a[*][*] takes each row length from n[*] at the same index.
    Tree t;
    CacheSection* n = t.add(BaseInt, 1);
    // Stores 2, 1, 0 into n, so the rows of a should have these lengths.
    for (int i = 0; i < 3; ++i) n->setData(SectionIndex{static_cast<unsigned>(i)}, 2 - i, true);
    CacheSection* a = t.add(BaseInt, 2);
    AbstractCacheArraySizeVector* own = a->getArraySize()->getSizeVector();
    // Ties level 1 of a to n, so the length is looked up in n when asked for. The range checks
    // below follow from that: {0, 1} fits since 1 < n[0] = 2, and {2, 0} fails since n[2] = 0.
    own->initialArraySize(1, 0, n, true);
    AbstractCacheArraySize* l1 = own->at(1);
    unsigned v = 0;
    EXPECT_TRUE(l1->getPointerSize({0}, v));
    EXPECT_EQ(2u, v);
    EXPECT_TRUE(l1->checkRange(1, {0, 1}, 0));
    EXPECT_FALSE(l1->checkRange(1, {2, 0}, 0));
    EXPECT_EQ(1, l1->positiveSize(nullptr));  // some row of n is positive
    // Only the reading is clamped; -3 stays stored in n, as the last check shows.
    n->setData(SectionIndex{0}, -3, false);
    EXPECT_TRUE(l1->getPointerSize({0}, v));
    EXPECT_EQ(0u, v);  // a negative size reads as 0
    EXPECT_EQ(1, l1->dimPointerSize());
    // The size is written through to the item itself: n[1] changes from 1 to 6.
    EXPECT_TRUE(l1->setPointerSize({1}, 6));
    EXPECT_EQ("-3,6,0", intsOf(n));
}

// Two levels are both marked as part of a multi-level array, and shrinking to one must clear the
// mark on the level that remains.
TEST(LevelVectors, ResizeMarksAndInitialSizes) {
    StructureCacheStatus st(2, ArraySizeExtended);
    ExtendedArraySizeVector v(&st);
    v.resize(2);
    EXPECT_TRUE(v.at(0)->partOfMultiArray());
    EXPECT_TRUE(v.at(1)->partOfMultiArray());
    v.at(1)->variableLevel(1);
    // With neither a number nor a pointer the level stays variable, kind 0.
    v.initialArraySize(1, 0, nullptr, true);
    EXPECT_EQ(0, static_cast<ExtendedArraySize*>(v.at(1))->kind());
    // Position 2 is past the last level; the call does not create it, so at(2) throws.
    v.initialArraySize(2, 4, nullptr, true);
    EXPECT_THROW(v.at(2), int);
    v.resize(1);
    EXPECT_FALSE(v.at(0)->partOfMultiArray());
    // The caller owns the returned vector. A null status selects the extended form, a ragged
    // status the default one.
    std::unique_ptr<AbstractCacheArraySizeVector> e(createAsizeArrayVector(nullptr));
    EXPECT_EQ(1, e->extendedSize());
    StructureCacheStatus ragged(2, ArraySizeRagged);
    std::unique_ptr<AbstractCacheArraySizeVector> d(createAsizeArrayVector(&ragged));
    EXPECT_EQ(0, d->extendedSize());
}

}  // namespace
