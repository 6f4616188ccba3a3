// Index vector <-> flat sequence mapping of ragged arrays, row growth, row size edits and the
// spreading of rows after an enclosing level grew.
#include <gtest/gtest.h>

#include <random>

#include "tests/zel/structure/section_tree_fixture.h"

using namespace sectiontest;

namespace {

// x = [[10, 11], [], [20, 21, 22]]
struct RaggedX : ::testing::Test {
    // Must be declared before x, since members are initialised in declaration order and x is built
    // in this tree.
    Tree tree{ArraySizeExtended};
    // Row 1 starts and ends at 2 and is therefore empty; row 2 covers the sequence numbers 2 to 4.
    CacheSection* x = intArray(tree, {{3}, {2, 2, 5}}, {10, 11, 20, 21, 22});
    NumberArraySize* nas() { return x->getArraySize(); }
};

// The sequence number is the end of the row before plus the column: {2, 1} gives 2 + 1 = 3. With
// growth off, a column in the empty row 1 and rows past the third return 0.
TEST_F(RaggedX, MapsIndexVectorsWithoutGrowth) {
    struct Case {
        std::vector<unsigned> index;
        int result;
        unsigned seq;
    };
    const Case cases[] = {{{0, 0}, 1, 0}, {{0, 1}, 1, 1}, {{2, 0}, 1, 2}, {{2, 1}, 1, 3},
                          {{2, 2}, 1, 4}, {{1, 0}, 0, 0}, {{3, 0}, 0, 0}, {{5}, 0, 0}};
    for (const auto& c : cases) {
        unsigned seq = 99;
        EXPECT_EQ(c.result, nas()->indexToSequenceArraySize(c.index, seq, false, false)) << c.index[0];
        if (c.result == 1) {
            EXPECT_EQ(c.seq, seq);
        }
    }
    // Without an argument the size is that of the innermost level, the number of values. Level 0
    // gives the row count, and a level that does not exist gives 0.
    EXPECT_EQ(5u, nas()->sequenceSize());
    EXPECT_EQ(3u, nas()->sequenceSize(0));
    EXPECT_EQ(0u, nas()->sequenceSize(7));
}

// The reverse mapping has to pass over empty rows: sequence 2 belongs to {2, 0}, not to {1, 0}.
// Sequence 5 is one past the last value and is refused.
TEST_F(RaggedX, SequenceToIndexAndBack) {
    const std::vector<std::vector<unsigned>> expected = {{0, 0}, {0, 1}, {2, 0}, {2, 1}, {2, 2}};
    for (unsigned s = 0; s < 5; ++s) {
        std::vector<unsigned> idx;
        ASSERT_TRUE(nas()->sequenceToIndex(s, idx));
        EXPECT_EQ(expected[s], idx);
    }
    std::vector<unsigned> idx;
    EXPECT_FALSE(nas()->sequenceToIndex(5, idx));
}

TEST_F(RaggedX, PlainWalkGrowsAtTheEnd) {
    unsigned seq = 0;
    // An index of one entry grows only level 0, from 3 to 6. Level 1 keeps its three entries, so
    // it may be shorter than the row count until a deeper index needs it.
    EXPECT_EQ(1, nas()->indexToSequenceArraySize({5}, seq, true, false));
    EXPECT_EQ(5u, seq);
    EXPECT_EQ((Levels{{6}, {2, 2, 5}}), levelsOf(x));

    Tree t2;
    CacheSection* y = intArray(t2, {{3}, {2, 2, 5}}, {10, 11, 20, 21, 22});
    // Rows 3 and 4 are added with the end 5, then row 4 grows to two values and ends at 7. The
    // result is its start 5 plus column 1, which is 6.
    EXPECT_EQ(1, y->getArraySize()->indexToSequenceArraySize({4, 1}, seq, true, false));
    EXPECT_EQ(6u, seq);
    EXPECT_EQ((Levels{{5}, {2, 2, 5, 5, 7}}), levelsOf(y));
}

TEST_F(RaggedX, RowSizeEdits) {
    AbstractCacheArraySize* l1 = nas()->getSizeSequence()[1];
    // Row 1 grows from 0 to 1 value, so its end and the ends after it move up by one: {2, 2, 5}
    // becomes {2, 3, 6}. The result is not simply the number of values added, as the call
    // returning 4 without a change shows.
    EXPECT_EQ(1u, nas()->resizeAsize(l1, 1, 1));
    EXPECT_EQ((std::vector<unsigned>{2, 3, 6}), l1->entries());
    // Restores the entries so that the next edits start from known ends. l1 stays in use, so the
    // level object itself must survive this call.
    setOwnLevels(x, {{3}, {2, 2, 5}});
    EXPECT_EQ(4u, nas()->resizeAsize(l1, 2, 2));  // already long enough: the target, nothing changes
    EXPECT_EQ(0u, nas()->resizeAsize(l1, 1, 0));
    EXPECT_EQ((std::vector<unsigned>{2, 2, 5}), l1->entries());

    // Row 2 loses two of its three values, so its end drops from 5 to 3. The later attempt on row
    // 0 is refused because 3 lies beyond its end of 2, and the entries stay as they were.
    EXPECT_TRUE(nas()->deleteAsize(l1, 2, 3, 2));
    EXPECT_EQ((std::vector<unsigned>{2, 2, 3}), l1->entries());
    setOwnLevels(x, {{3}, {2, 2, 5}});
    EXPECT_FALSE(nas()->deleteAsize(l1, 0, 3, 1));
    EXPECT_EQ((std::vector<unsigned>{2, 2, 5}), l1->entries());
}

// The listing goes to stderr, one line per level and one bracket per entry, outermost level first.
TEST_F(RaggedX, DebugListing) {
    testing::internal::CaptureStderr();
    x->debugArray();
    EXPECT_EQ("[3]\n[2][2][5]\n", testing::internal::GetCapturedStderr());
}

// An index for v starts with the element of s: {1, 0} is the first value in the second row, which
// starts at 3.
TEST(NumberArraySize, MemberOfStructureArraySharesOuterLevel) {
    Tree t;
    CacheSection* s = t.add(BaseStructure, 1);
    CacheSection* v = t.add(BaseInt, 1, s);
    setOwnLevels(s, {{2}});
    setOwnLevels(v, {{3, 4}});
    NumberArraySize* nas = v->getArraySize();
    EXPECT_EQ(1, nas->parentDimension());
    EXPECT_EQ(2, nas->fullDimension());
    // Both vectors hold the same level object rather than equal copies, so a change of the outer
    // level is seen through s and v alike.
    EXPECT_EQ(s->getArraySize()->getSizeSequence()[0], nas->getSizeSequence()[0]);
    unsigned seq = 0;
    EXPECT_EQ(1, nas->indexToSequenceArraySize({1, 0}, seq, false, false));
    EXPECT_EQ(3u, seq);
    EXPECT_EQ(0, nas->indexToSequenceArraySize({1}, seq, false, false));      // only enclosing levels
    EXPECT_EQ(1, nas->indexToSequenceArraySize({1, 0, 9}, seq, false, false));  // extra entry ignored
}

// Once the levels are cleared, an index maps to 0 and still counts as found, but no index can be
// produced from a sequence number. Starting seq at 7 proves that 0 is really written.
TEST(NumberArraySize, WithoutLevelsMapsEverythingToZero) {
    Tree t;
    CacheSection* z = intArray(t, {{3}}, {1, 2, 3});
    z->getArraySize()->clear();
    unsigned seq = 7;
    EXPECT_EQ(1, z->getArraySize()->indexToSequenceArraySize({4, 4}, seq, false, false));
    EXPECT_EQ(0u, seq);
    std::vector<unsigned> idx;
    EXPECT_FALSE(z->getArraySize()->sequenceToIndex(0, idx));
}

TEST(NumberArraySize, TransferIndexSpreadsRows) {
    // v[] inside s[]: its first own level holds one row end per element of s.
    Tree t;
    CacheSection* s = t.add(BaseStructure, 1);
    CacheSection* v = intArray(t, {{2, 5}}, {}, s);
    setOwnLevels(s, {{2}});
    NumberArraySize* nas = v->getArraySize();
    // The list gives the new position of each old row: row 0 stays at 0, row 1 moves to 2, and
    // there are 4 rows afterwards. Positions 1 and 3 repeat the end before them and so become
    // empty rows, {2, 2, 5, 5}.
    EXPECT_TRUE(nas->transferIndex(0, {0, 2}, 4));
    EXPECT_EQ((std::vector<unsigned>{2, 2, 5, 5}), nas->getSizeSequence()[1]->entries());
    // A list that keeps rows at their own positions succeeds and changes nothing, while three
    // positions for two rows are refused.
    EXPECT_TRUE(nas->transferIndex(0, {0, 1}, 2));
    EXPECT_FALSE(nas->transferIndex(0, {0, 1, 2}, 2));
    EXPECT_EQ((std::vector<unsigned>{2, 2, 5, 5}), nas->getSizeSequence()[1]->entries());
}

// Growing to hold this index would need index + 1 entries, and for the largest 32-bit unsigned
// value that sum wraps to 0. The call must fail even with growth on and leave the level at 3.
TEST(NumberArraySize, IndexOfAllOnesIsRefusedNotWrapped) {
    Tree t;
    CacheSection* z = intArray(t, {{3}}, {1, 2, 3});
    unsigned seq = 0;
    EXPECT_EQ(0, z->getArraySize()->indexToSequenceArraySize({4294967295u}, seq, true, false));
    EXPECT_EQ((Levels{{3}}), levelsOf(z));
}

// Random ragged shapes: every stored element maps to its sequence number and back.
TEST(NumberArraySize, RandomRoundTripOverRaggedShapes) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 40; ++trial) {
        const unsigned depth = 1 + rng() % 3;
        Levels own(depth);
        unsigned count = 1 + rng() % 5;
        // count is the number of rows the next level must describe. Rows of 3 and 0 values give
        // the ends {3, 3}, and the level below then needs 3 entries.
        own[0] = {count};
        for (unsigned k = 1; k < depth; ++k) {
            unsigned end = 0;
            for (unsigned r = 0; r < count; ++r) {
                end += rng() % 4;  // empty rows included
                own[k].push_back(end);
            }
            // The last end is the number of values in this level. It can be 0; deeper levels then
            // get no entries and the round trip below has nothing to visit.
            count = end;
        }
        Tree t;
        CacheSection* s = intArray(t, own, {});
        NumberArraySize* nas = s->getArraySize();
        ASSERT_EQ(count, nas->sequenceSize());
        for (unsigned q = 0; q < count; ++q) {
            std::vector<unsigned> idx;
            ASSERT_TRUE(nas->sequenceToIndex(q, idx));
            unsigned back = 0;
            ASSERT_EQ(1, nas->indexToSequenceArraySize(idx, back, false, false));
            EXPECT_EQ(q, back);
        }
        std::vector<unsigned> idx;
        // The first number past the end must be refused, including 0 when the shape holds no
        // values.
        EXPECT_FALSE(nas->sequenceToIndex(count, idx));
    }
}

}  // namespace
