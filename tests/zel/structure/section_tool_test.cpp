// Geometry tools: level walks, size lists, range checks, stepping to the next index vector and
// the index iterator; rigid size counts and the equalisation of ragged arrays.
#include <gtest/gtest.h>

#include <random>

#include "tests/zel/structure/section_tree_fixture.h"
#include "zel/section/scalar_sections.h"
#include "zel/section/structure_sections.h"
#include "zel/structure/array_equilibration.h"
#include "zel/structure/rigid_size_tool.h"
#include "zel/structure/section_tool.h"

using namespace sectiontest;

namespace {

// a[2][*] with rows of 3 and 1 elements.
struct TwoRows : ::testing::Test {
    // t has to stand before a, because members are initialised in declaration order and the
    // initialiser of a already builds its section in t.
    Tree t;
    // Level entries are running ends, not lengths: {3, 4} means that row 0 holds sequences 0 to 2
    // and row 1 holds sequence 3. The values 1, 2, 3 therefore lie in row 0 and 4 in row 1.
    CacheSection* a = intArray(t, {{2}, {3, 4}}, {1, 2, 3, 4});
    NumberArraySize* nas() { return a->getArraySize(); }
};

TEST_F(TwoRows, OptionalWalkAndInsertionPoint) {
    unsigned seq = 0;
    // The sequence is the end of the previous row plus the last index, so a[1][0] is 3 + 0 = 3.
    // With both flags false an index outside the stored rows fails, as {1, 1} does below, where
    // row 1 has one element.
    EXPECT_TRUE(NumberArrayTool::indexToSequenceOptional(nas(), {1, 0}, seq, false, false));
    EXPECT_EQ(3u, seq);
    EXPECT_TRUE(NumberArrayTool::indexToSequenceOptional(nas(), {0, 2}, seq, false, false));
    EXPECT_EQ(2u, seq);
    EXPECT_FALSE(NumberArrayTool::indexToSequenceOptional(nas(), {1, 1}, seq, false, false));
    // {0, 3} lies one past the end of row 0. The insert variant accepts it and returns 3, the
    // place where a new element would go, without changing the levels.
    EXPECT_TRUE(NumberArrayTool::indexToSequenceInsert(nas(), {0, 3}, seq, false, true));
    EXPECT_EQ(3u, seq);
    // Here the first flag is true, so the missing element is made: row 1 grows by one, its end
    // moves from 4 to 5 and the new element gets sequence 4.
    EXPECT_TRUE(NumberArrayTool::indexToSequenceOptional(nas(), {1, 1}, seq, true, false));
    EXPECT_EQ(4u, seq);
    EXPECT_EQ((Levels{{2}, {3, 5}}), levelsOf(a));
}

TEST_F(TwoRows, SizeListsAndLastRowSizes) {
    std::vector<unsigned> sizes;
    // The last argument decides what happens with ragged rows. With false, rows of 3 and 1 have no
    // common size and the call fails; with true the longest row counts, which gives {2, 3}.
    EXPECT_FALSE(SectionTool::getArraySizeList(*a, sizes, false));
    EXPECT_TRUE(SectionTool::getArraySizeList(*a, sizes, true));
    EXPECT_EQ((std::vector<unsigned>{2, 3}), sizes);
    unsigned seq = 0, row = 0;
    // An empty index names no row in a two-level array, hence -1. The scalar further down has no
    // level to name, so the same empty index gives 0 and a row of one element.
    EXPECT_EQ(-1, SectionTool::indexToLastSequenceSize(*a, {}, seq, row, nullptr));
    EXPECT_EQ(2u, SectionTool::getTopArraySize(*a));
    unsigned left = 0, fixed = 0;
    std::vector<unsigned> idx = {0, 1};
    // From a[0][1] the call reports sequence 1, the 2 elements left in the row counting this one,
    // and the full row length 3.
    EXPECT_TRUE(SectionTool::getLastSequenceSize(*a, idx, seq, left, row, &fixed));
    EXPECT_EQ(1u, seq);
    EXPECT_EQ(2u, left);
    EXPECT_EQ(3u, row);
    CoreIntScalarSection scalar;
    EXPECT_EQ(0, SectionTool::indexToLastSequenceSize(scalar, {}, seq, row, nullptr));
    EXPECT_EQ(1u, row);
}

TEST_F(TwoRows, NextIndexAndRangeCheckAlongThePath) {
    std::vector<unsigned> idx = {0, 2};
    unsigned short carries = 0;
    // The step from {0, 2} runs off row 0, so the last index returns to 0 and the row index goes
    // up; carries counts that one overflow. From {1, 0}, the last element, the next call finds
    // nothing and returns false.
    EXPECT_TRUE(SectionTool::getNextIndex(*a, idx, false, &carries));
    EXPECT_EQ((std::vector<unsigned>{1, 0}), idx);
    EXPECT_EQ(1, carries);
    EXPECT_FALSE(SectionTool::getNextIndex(*a, idx, false, nullptr));
    // Row 2 is not stored, yet {2, 0} passes: the position one past the last row is still in
    // range. Row 3, checked at the end, is not.
    EXPECT_TRUE(SectionTool::checkIndexRange(*a, {2, 0}));
    EXPECT_TRUE(SectionTool::checkIndexRange(*a, {0, 1}));
    // Row 0 has 3 elements: its entries are checked against row 0, not against the last row.
    EXPECT_TRUE(SectionTool::checkIndexRange(*a, {0, 2}));
    EXPECT_FALSE(SectionTool::checkIndexRange(*a, {1, 2}));
    EXPECT_FALSE(SectionTool::checkIndexRange(*a, {3, 0}));
}

TEST_F(TwoRows, IteratorVisitsEveryElementInOrder) {
    SectionIndexIterator it(a);
    std::vector<std::vector<unsigned>> seen;
    // IsDone() returns true as long as there is a current item, so it is the condition for going
    // on with the loop, not for leaving it. The other loops over this iterator rely on the same
    // meaning.
    for (it.First(); it.IsDone(); it.Next()) {
        std::vector<unsigned> idx;
        it.CurrentItem(idx);
        seen.push_back(idx);
    }
    EXPECT_EQ((std::vector<std::vector<unsigned>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}}), seen);
}

TEST(SectionTool, RaggedStructureArrayWalkReachesEveryValue) {
    // x inside s[*][*] with rows of 3 and 1: the next-index walk checks each step along its own
    // path, so s[0][2] is reached although the last row is shorter.
    Tree t;
    CacheSection* s = t.add(BaseStructure, 2);
    CacheSection* x = t.add(BaseInt, 0, s);
    // The levels are set on s, since x has no level of its own: each element of s holds one x, and
    // an index of x has the two parts of s.
    setOwnLevels(s, {{2}, {3, 4}});
    // Values go in by sequence, so 0 to 2 land in s[0][0] to s[0][2] and 3 in s[1][0].
    for (int i = 0; i < 4; ++i) x->setData(static_cast<unsigned>(i), i + 1, true);
    SectionIndexIterator it(x);
    std::vector<std::vector<unsigned>> seen;
    for (it.First(); it.IsDone(); it.Next()) {
        std::vector<unsigned> idx;
        it.CurrentItem(idx);
        seen.push_back(idx);
    }
    EXPECT_EQ((std::vector<std::vector<unsigned>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}}), seen);
}

using IndexList = std::vector<std::vector<unsigned>>;

IndexList iteratorWalk(CacheSection* a) {
    IndexList seen;
    SectionIndexIterator it(a);
    // The limit of 1000 items ends a walk that would otherwise run forever, so that such an error
    // shows up as a wrong list and not as a hanging test.
    for (it.First(); it.IsDone() && seen.size() < 1000; it.Next()) {
        std::vector<unsigned> idx;
        it.CurrentItem(idx);
        seen.push_back(idx);
    }
    return seen;
}

// The writers' walk: the rest of each innermost row, then on to the next row.
IndexList writerWalk(CacheSection* a, unsigned dims) {
    IndexList seen;
    std::vector<unsigned> w(dims, 0u);
    // Without any top element the start index {0, ...} names nothing, so the walk returns an empty
    // list before it asks for a row.
    if (SectionTool::getTopArraySize(*a) == 0) return seen;
    for (int rows = 0; rows < 1000; ++rows) {
        unsigned seq = 0, left = 0, row = 0, fixed = 0;
        if (!SectionTool::getLastSequenceSize(*a, w, seq, left, row, &fixed)) break;
        // An empty row has left == 0 and adds nothing here, but the walk still steps on to the
        // next row below.
        for (unsigned q = 0; q < left; ++q) {
            seen.push_back(w);
            seen.back().back() += q;
        }
        // The row length just read is handed on to find the start of the next innermost row; false
        // means that there is none and ends the walk.
        if (!SectionTool::getLastSequenceNextIndex(*a, w, row)) break;
    }
    return seen;
}

// The text writer's stepping: every index the walk passes through, each step after reading the row
// as the writer does, with row sizes remembered across steps or walked each time.
IndexList stepsOf(CacheSection* a, unsigned dims, bool remember) {
    IndexList seen;
    std::vector<unsigned> w(dims, 0u);
    // The remembered sizes have to live outside the loop, because they are meant to carry over
    // from one step to the next.
    SectionTool::RowSizes rows;
    // advanceLastSequenceIndex gives no end signal that is used here. The walk ends when the row
    // at w can no longer be read, or after 40 steps, the same limit for both ways of stepping.
    for (int step = 0; step < 40; ++step) {
        unsigned seq = 0, left = 0, row = 0, fixed = 0;
        if (!SectionTool::getLastSequenceSize(*a, w, seq, left, row, &fixed)) break;
        SectionTool::advanceLastSequenceIndex(*a, w, row, remember ? &rows : nullptr);
        seen.push_back(w);
    }
    return seen;
}

// Random ragged s[][] with a member x (one per element of s) and a member v[]: both walks visit
// exactly the stored elements in order, empty rows included; the writer's stepping with remembered
// row sizes passes through the same indices as without.
TEST(SectionTool, IndexWalksVisitEveryStoredElement) {
    // The fixed seed gives the same 200 trees on every run, so the round number printed by a
    // failing check is enough to find the tree again.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        Tree t(round % 2 ? ArraySizeRagged : ArraySizeExtended);
        CacheSection* s = t.add(BaseStructure, 2);
        CacheSection* x = t.add(BaseInt, 0, s);
        CacheSection* v = t.add(BaseInt, 1, s);
        IndexList ex, ev;
        const unsigned n0 = 1 + rng() % 3;
        int value = 0;
        for (unsigned i = 0; i < n0; ++i) {
            // The last row gets 1 or 2 elements, the others 0 to 2. Rows come into being through
            // appends, so an empty last row would leave no trace, and with n0 == 1 the whole array
            // would be empty. An empty earlier row is simply skipped: with sizes 0 and 1 the first
            // append goes to {1, 0}.
            const unsigned n1 = (i + 1 == n0) ? 1 + rng() % 2 : rng() % 3;
            for (unsigned j = 0; j < n1; ++j) {
                ASSERT_TRUE(x->appendData(SectionIndex{i, j}, value++, true));
                ex.push_back({i, j});
                for (unsigned k = 0, n2 = rng() % 3; k < n2; ++k) {
                    ASSERT_TRUE(v->appendData(SectionIndex{i, j, k}, value++, true));
                    ev.push_back({i, j, k});
                }
            }
        }
        ASSERT_EQ(ex, iteratorWalk(x)) << round;
        ASSERT_EQ(ex, writerWalk(x, 2)) << round;
        ASSERT_EQ(ev, iteratorWalk(v)) << round;
        ASSERT_EQ(ev, writerWalk(v, 3)) << round;
        ASSERT_EQ(stepsOf(x, 2, false), stepsOf(x, 2, true)) << round;
        ASSERT_EQ(stepsOf(v, 3, false), stepsOf(v, 3, true)) << round;
    }
}

TEST(SectionTool, NormalizeAndClampedWalks) {
    std::vector<unsigned> out = {9, 1, 2};
    // The value 4294967295 ends the input, so the 5 behind it is not copied. The flag decides
    // about the rest of out: true cuts it off and leaves {3}, false keeps the old tail and leaves
    // {3, 1, 2}.
    futl_normalize_uint_vector({3, 4294967295u, 5}, out, true);
    EXPECT_EQ((std::vector<unsigned>{3}), out);
    out = {9, 1, 2};
    futl_normalize_uint_vector({3, 4294967295u, 5}, out, false);
    EXPECT_EQ((std::vector<unsigned>{3, 1, 2}), out);
    Tree t;
    CacheSection* z = intArray(t, {{3}}, {1, 2, 3});
    unsigned seq = 0;
    // An index beyond the end is clamped: 5 in an array of 3 gives sequence 2, the last element,
    // and the return value 0 tells that it did not fit.
    EXPECT_EQ(0, futl_index_to_sequence_max({5}, z, seq, nullptr));
    EXPECT_EQ(2u, seq);
    EXPECT_EQ(1, futl_index_to_sequence_max({1}, z, seq, nullptr));
    EXPECT_EQ(1u, seq);
    EXPECT_EQ(1, SectionTool::positiveSize(z, nullptr));
    EXPECT_EQ(-1, SectionTool::positiveSize(nullptr, nullptr));
}

TEST(SectionTool, RowSizesAndLastRows) {
    Tree t;
    // The ends {2, 2, 5} describe rows of 2, 0 and 3 elements, so row 2 has the size 5 - 2 = 3.
    CacheSection* a = intArray(t, {{3}, {2, 2, 5}}, {1, 2, 3, 4, 5});
    unsigned row = 0;
    EXPECT_EQ(1, SectionTool::getRowSizeIndex(*a, {2}, row));
    EXPECT_EQ(3u, row);
    EXPECT_EQ(1, SectionTool::getRowSizeIndex(*a, {}, row));
    EXPECT_EQ(8u, row);  // a short prefix adds up the element counts of every level below
    EXPECT_EQ(0, SectionTool::getRowSizeIndex(*a, {3}, row));
    std::vector<unsigned> sizes;
    // For each level the largest size counts: 3 rows, and 3 elements in the longest row.
    EXPECT_TRUE(futl_index_max(a, sizes));
    EXPECT_EQ((std::vector<unsigned>{3, 3}), sizes);
    std::vector<unsigned> idx = {0, 0};
    unsigned carries = 0;
    EXPECT_TRUE(futl_get_next_index(a, idx, {3, 3}, carries));
    EXPECT_EQ((std::vector<unsigned>{0, 1}), idx);
}

TEST(SectionTool, SizeListing) {
    Tree t;
    CacheSection* a = intArray(t, {{2}, {1, 3}}, {});
    testing::internal::CaptureStdout();
    // The listing prints the entries as stored, that is the running ends 1 and 3 and not the row
    // lengths 1 and 2.
    ffce_print_asize(a->getArraySize()->getSizeSequence());
    EXPECT_EQ(
        "----- level=0 -----\nnsize=1\nasize[0]=2\n----- level=1 -----\nnsize=2\nasize[0]=1\nasize[1]=3\n"
        "----- End of asize. -----\n",
        testing::internal::GetCapturedStdout());
    std::vector<unsigned> acc(3, 0u);
    bool first = true;
    // On the zeroed vector the first call yields the multiples 2, 4, 6; the second one multiplies
    // each of them by 3.
    ScalarNumberAccumulation(first, acc, 2);
    EXPECT_EQ((std::vector<unsigned>{2, 4, 6}), acc);
    ScalarNumberAccumulation(first, acc, 3);
    EXPECT_EQ((std::vector<unsigned>{6, 12, 18}), acc);
}

// a[*][*] in mode 3 whose level 1 has the fixed size 2 while the stored rows are 2, 1 and 0 long.
struct RigidCounts : ::testing::Test {
    Tree t{ArraySizeRigidMulti};
    CacheSection* a = intArray(t, {{3}, {2, 3, 3}}, {1, 2, 3});
    // SetUp runs after the members are initialised, so a already exists. Level 1 gets the fixed
    // size 2 and no pointer section.
    void SetUp() override { a->getArraySize()->getSizeVector()->initialArraySize(1, 2, nullptr, true); }
    unsigned count(std::vector<unsigned> prefix, bool& ok) {
        unsigned size = 0;
        ok = a->indexSize(prefix, size, 0, 0, true);
        return size;
    }
};

TEST_F(RigidCounts, FixedSizeCountsInsteadOfStoredRows) {
    bool ok = false;
    // Row 1 stores one element, but the fixed size 2 counts. An empty prefix gives 3 rows * 2 = 6,
    // a full index such as {1, 1} counts as 1 although that element is not stored, and 5 lies
    // outside the fixed size.
    EXPECT_EQ(2u, count({1}, ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(6u, count({}, ok));
    EXPECT_EQ(1u, count({1, 1}, ok));
    count({1, 5}, ok);
    EXPECT_FALSE(ok);
}

TEST_F(RigidCounts, PointerSizesAddUpPerElement) {
    CacheSection* n = t.add(BaseInt, 1);
    for (int i : {2, 0, 5}) static_cast<CoreIntArraySection*>(n)->push(i);
    setOwnLevels(n, {{3}});
    Tree t2{ArraySizeRigidMulti};
    CacheSection* b = intArray(t2, {{3}, {2, 3, 3}}, {});
    // The sizes of level 1 now come from the elements of n instead of a fixed number: 2 + 0 + 5 =
    // 7, where the stored ends would give 3.
    b->getArraySize()->getSizeVector()->initialArraySize(1, 0, n, true);
    unsigned size = 0;
    EXPECT_TRUE(b->indexSize({}, size, 0, 0, true));
    EXPECT_EQ(7u, size);
}

TEST(RigidSizes, PointerValueRule) {
    CoreCacheDataInfo info{};
    info.type = BaseInt;
    info.value.intValue = -3;
    info.set = true;
    // A size read from a value cannot be negative, so -3 counts as 0. A double loses its fraction,
    // and an element that is not set counts as 0 even though 2.9 is still in the record.
    EXPECT_EQ(0u, UtilCoreCacheArrayTool::pointerValue(info));
    info.type = BaseDouble;
    info.value.doubleValue = 2.9;
    EXPECT_EQ(2u, UtilCoreCacheArrayTool::pointerValue(info));
    info.set = false;
    EXPECT_EQ(0u, UtilCoreCacheArrayTool::pointerValue(info));
}

TEST(RigidSizes, CountsWithoutRigidLevelsAndSearch) {
    Tree t;
    CacheSection* a = intArray(t, {{3}, {2, 2, 5}}, {});
    auto& levels = a->getArraySize()->getSizeSequence();
    unsigned size = 0;
    std::vector<unsigned> prefix = {1};
    EXPECT_TRUE(ffce_size_from_index_default(&prefix, levels, size, 0, 65535));
    EXPECT_EQ(3u, size);
    EXPECT_TRUE(ffce_size_from_index_extension(&prefix, levels, size, 0, 65535));
    EXPECT_EQ(1u, size);
    prefix = {2};
    EXPECT_TRUE(ffce_size_from_index_default(&prefix, levels, size, 5, 0));  // skip beyond: ignored
    EXPECT_EQ(3u, size);
    unsigned pos = 2, offset = 9;
    // Sequence 2 is looked up in the ends {2, 2, 5}. Row 0 ends before it and row 1 is empty, so
    // it is the first element of row 2 with offset 0. Sequence 5 is past the last end and gives
    // -1.
    EXPECT_EQ(2, ffce_asize_bysearch(*levels[1], pos, offset));
    EXPECT_EQ(0u, offset);
    pos = 5;
    EXPECT_EQ(-1, ffce_asize_bysearch(*levels[1], pos, offset));
}

TEST(RigidSizes, GlobalModeTwoRigidSizeEnds) {
    // Every level is rigid in mode 2 without a fixed number or pointer: the stored row stands.
    Tree t{ArraySizeRigidAll};
    // The ends {2, 4, 6} make three rows of 2, so both calls must report 4 - 2 = 2 for row 1.
    CacheSection* a = intArray(t, {{3}, {2, 4, 6}}, {});
    std::vector<unsigned> idx = {1};
    EXPECT_EQ(2u, UtilCoreCacheArrayTool::getArrayRigidSize(a->getArraySize()->getSizeSequence(), &idx, 1));
    unsigned size = 0;
    EXPECT_TRUE(a->indexSize(idx, size, 0, 0, true));
    EXPECT_EQ(2u, size);
}

TEST(Equilibration, WorkedExampleMakesRowsEqual) {
    Tree t;
    // The rows hold 2, 0 and 1 elements. Each is filled up with nulls to the longest, 2, so the
    // ends become 2, 4, 6 and the value 3 moves from sequence 2 to 4.
    CacheSection* a = intArray(t, {{3}, {2, 2, 3}}, {1, 2, 3});
    UtilArrayEquilibration eq;
    ASSERT_TRUE(eq.setup(a, nullptr));
    EXPECT_TRUE(eq.operation());
    EXPECT_EQ((Levels{{3}, {2, 4, 6}}), levelsOf(a));
    EXPECT_EQ("1,2,-,-,3,-", intsOf(a));
    // Already rectangular: nothing moves.
    ASSERT_TRUE(eq.setup(a, nullptr));
    EXPECT_TRUE(eq.operation());
    EXPECT_EQ("1,2,-,-,3,-", intsOf(a));
}

TEST(Equilibration, OnlyMultiLevelArraysWithElements) {
    Tree t;
    CacheSection* one = intArray(t, {{3}}, {1, 2, 3});
    CacheSection* empty = intArray(t, {{0}, {0}}, {});
    UtilArrayEquilibration eq;
    // There is nothing to make equal in an array with a single level, in one without elements or
    // in a null section, so setup refuses them and operation is not called.
    EXPECT_FALSE(eq.setup(one, nullptr));
    EXPECT_FALSE(eq.setup(empty, nullptr));
    EXPECT_FALSE(eq.setup(nullptr, nullptr));
}

TEST(Equilibration, EachInstanceOfAMemberArrayOnItsOwn) {
    // s[].v[*][*]: s[0].v = [[1], [2, 3]], s[1].v = [[4, 5, 6]].
    Tree t;
    CacheSection* s = t.add(BaseStructure, 1);
    CacheSection* v = intArray(t, {{2, 3}, {1, 3, 6}}, {1, 2, 3, 4, 5, 6}, s);
    setOwnLevels(s, {{2}});
    UtilArrayEquilibration eq;
    ASSERT_TRUE(eq.setup(v, nullptr));
    EXPECT_TRUE(eq.operation());
    // Row lengths are levelled within one element of s: the rows 1 and 2 of s[0].v become 2 and 2,
    // while the row of 3 in s[1].v stays alone. The length 3 is not forced on s[0].v, so the ends
    // are 2, 4, 7 and a single null is added.
    EXPECT_EQ((Levels{{2}, {2, 3}, {2, 4, 7}}), levelsOf(v));
    EXPECT_EQ("1,-,2,3,4,5,6", intsOf(v));
}

TEST(Equilibration, FailedMoveRestoresTheSizes) {
    // A structure array whose member cannot take the move: sizes must stay as they were.
    Tree t;
    CacheSection* s = t.add(BaseStructure, 2);
    CacheSection* bad = t.add(BaseStructure, 0, t.root);
    static_cast<CoreStructureArraySection*>(s)->addChild(bad);  // a structure scalar refuses transfers
    setOwnLevels(s, {{2}, {1, 3}});
    UtilArrayEquilibration eq;
    ASSERT_TRUE(eq.setup(s, nullptr));
    // Setup accepts the array, so the failure comes during the move. Rows of 1 and 2 would have
    // got the ends {2, 4}; after the failure the old ends {1, 3} must be back.
    EXPECT_FALSE(eq.operation());
    EXPECT_EQ((Levels{{2}, {1, 3}}), levelsOf(s));
}

}  // namespace
