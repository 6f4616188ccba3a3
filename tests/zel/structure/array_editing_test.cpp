// Editing arrays by index vector: stores that grow rows and make room in the value stores,
// insertions and erasures once and over rigid blocks, and the row shift of one level.
#include <gtest/gtest.h>

#include "tests/zel/structure/section_tree_fixture.h"

using namespace sectiontest;

namespace {

const Levels kX = {{3}, {2, 2, 5}};
const std::vector<int> kXValues = {10, 11, 20, 21, 22};

TEST(ArrayStore, OneLevelGrowsOnlyWithExtend) {
    Tree t;
    CacheSection* z = intArray(t, {{3}}, {10, 11, 12});
    EXPECT_FALSE(z->setData(std::vector<unsigned>{5}, 7, false));
    EXPECT_EQ((Levels{{3}}), levelsOf(z));
    EXPECT_FALSE(z->changed());
    EXPECT_TRUE(z->setData(std::vector<unsigned>{5}, 7, true));
    EXPECT_EQ((Levels{{6}}), levelsOf(z));
    EXPECT_EQ("10,11,12,-,-,7", intsOf(z));
    EXPECT_TRUE(z->changed());
}

TEST(ArrayStore, GrowthInTheMiddleMovesLaterValues) {
    // x[1] is empty: growing it shifts 20, 21, 22 behind the new element; a ragged array stays
    // ragged.
    Tree t;
    CacheSection* x = intArray(t, kX, kXValues);
    EXPECT_TRUE(x->setData(std::vector<unsigned>{1, 0}, 15, true));
    EXPECT_EQ((Levels{{3}, {2, 3, 6}}), levelsOf(x));
    EXPECT_EQ("10,11,15,20,21,22", intsOf(x));
    unsigned seq = 0;
    EXPECT_EQ(1, x->indexToSequence({1, 0}, seq, false, false));
    EXPECT_EQ(2u, seq);
}

TEST(ArrayStore, GrowthOfARigidMultiArrayKeepsItRectangular) {
    Tree t{ArraySizeRigidMulti};
    CacheSection* x = intArray(t, kX, kXValues);
    EXPECT_TRUE(x->setData(std::vector<unsigned>{1, 0}, 15, true));
    EXPECT_EQ((Levels{{3}, {3, 6, 9}}), levelsOf(x));
    EXPECT_EQ("10,11,-,15,-,-,20,21,22", intsOf(x));
}

TEST(ArrayStore, AppendsInReadingOrderBuildTheRaggedShape) {
    Tree t;
    CacheSection* x = t.add(BaseInt, 2);
    const std::vector<std::pair<SectionIndex, int>> values = {
        {{0, 0}, 10}, {{0, 1}, 11}, {{2, 0}, 20}, {{2, 1}, 21}, {{2, 2}, 22}};
    for (const auto& [index, v] : values) EXPECT_TRUE(x->appendData(index, v, true));
    EXPECT_EQ(kX, levelsOf(x));
    EXPECT_EQ("10,11,20,21,22", intsOf(x));
    EXPECT_FALSE(x->appendData(SectionIndex{3, 0}, 1, false));
}

TEST(ArrayStore, NullKeepsSizes) {
    Tree t;
    CacheSection* x = intArray(t, kX, kXValues);
    EXPECT_TRUE(x->setNull(std::vector<unsigned>{0, 1}, false));
    EXPECT_EQ(kX, levelsOf(x));
    EXPECT_EQ("10,-,20,21,22", intsOf(x));
}

struct MemberArray : ::testing::Test {
    // s[] with two elements and its members v[] (s[0].v = a b c, s[1].v = d) and w (one per s).
    Tree t;
    CacheSection* s = t.add(BaseStructure, 1);
    CacheSection* v = t.add(BaseString, 1, s);
    CacheSection* w = t.add(BaseInt, 0, s);
    CacheSection* n = t.add(BaseString, 0, s);  // never stored
    void SetUp() override {
        setOwnLevels(s, {{2}});
        setOwnLevels(v, {{3, 4}});
        const char* texts[] = {"a", "b", "c", "d"};
        for (unsigned i = 0; i < 4; ++i) v->setData(i, texts[i], true);
        w->setData(0u, 1, true);
        w->setData(1u, 2, true);
    }
};

TEST_F(MemberArray, StoreInsideExistingElement) {
    EXPECT_TRUE(v->setData(std::vector<unsigned>{1, 2}, "e", true));
    EXPECT_EQ((Levels{{2}, {3, 6}}), levelsOf(v));
    EXPECT_EQ("a,b,c,d,-,e", textsOf(v));
}

TEST_F(MemberArray, StorePastTheEnclosingArrayGrowsEveryMember) {
    EXPECT_TRUE(v->setData(std::vector<unsigned>{2, 0}, "e", true));
    EXPECT_EQ((Levels{{3}, {3, 4, 5}}), levelsOf(v));
    EXPECT_EQ("a,b,c,d,e", textsOf(v));
    EXPECT_EQ("1,2,-", intsOf(w));  // the new structure element has a null w
}

TEST_F(MemberArray, StorePastTheEndOfAShortMemberKeepsTextsAligned) {
    // w's store is shorter than s: growing s must still make room in w and keep v's texts.
    EXPECT_TRUE(v->setData(std::vector<unsigned>{4, 1}, "f", true));
    EXPECT_EQ((Levels{{5}, {3, 4, 4, 4, 6}}), levelsOf(v));
    EXPECT_EQ("a,b,c,d,-,f", textsOf(v));
    EXPECT_EQ("1,2,-,-,-", intsOf(w));
    EXPECT_EQ("-,-,-,-,-", textsOf(n));
}

struct InsertEraseCase {
    const char* name;
    std::vector<unsigned> index;
    unsigned count;
    bool insert;
    bool result;
    Levels levels;
    const char* values;
};

class InsertErase : public ::testing::TestWithParam<InsertEraseCase> {};

TEST_P(InsertErase, OnRaggedX) {
    const auto& c = GetParam();
    Tree t;
    CacheSection* x = intArray(t, kX, kXValues);
    const bool r = c.insert ? x->insert(c.index, c.count, true, false, false) : x->erase(c.index, c.count, false);
    EXPECT_EQ(c.result, r);
    EXPECT_EQ(c.levels, levelsOf(x));
    EXPECT_EQ(c.values, intsOf(x));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InsertErase,
    ::testing::Values(
        InsertEraseCase{"empty_row_in_front", {1}, 1, true, true, {{4}, {2, 2, 2, 5}}, "10,11,20,21,22"},
        InsertEraseCase{"append_to_row", {0, 2}, 2, true, true, {{3}, {4, 4, 7}}, "10,11,-,-,20,21,22"},
        InsertEraseCase{"past_row_end", {0, 3}, 1, true, false, {{3}, {2, 2, 5}}, "10,11,20,21,22"},
        InsertEraseCase{"erase_first_row", {0}, 1, false, true, {{2}, {0, 3}}, "20,21,22"},
        InsertEraseCase{"erase_one_value", {2, 1}, 1, false, true, {{3}, {2, 2, 4}}, "10,11,20,22"},
        InsertEraseCase{"erase_missing", {1, 0}, 1, false, false, {{3}, {2, 2, 5}}, "10,11,20,21,22"},
        // A count past the row's end stops there: the following rows keep their values.
        InsertEraseCase{"erase_past_row_end", {0, 1}, 5, false, true, {{3}, {1, 1, 4}}, "10,20,21,22"},
        InsertEraseCase{"erase_rows_past_end", {1}, 5, false, true, {{1}, {2}}, "10,11"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ArrayInsert, ExtendPastRowEndAddsNullsForTheGap) {
    Tree t;
    CacheSection* x = intArray(t, {{3}, {2, 2, 5}}, kXValues);
    t.status.changeArraySizeSpec(ArraySizeRagged);
    EXPECT_TRUE(static_cast<ArraySection*>(x)->insertSingle({1, 2}, 1, true, true));
    // x[1] gets two null elements up to the insertion point, then the inserted one.
    EXPECT_EQ((Levels{{3}, {2, 5, 8}}), levelsOf(x));
    EXPECT_EQ("10,11,-,-,-,20,21,22", intsOf(x));
}

TEST(ArrayErase, OnlyRowOfALevelLeavesItNotEmpty) {
    Tree t;
    CacheSection* z = intArray(t, {{1}, {2}}, {5, 6});
    EXPECT_TRUE(z->erase(SectionIndex{0}, 1, false));
    EXPECT_EQ((Levels{{0}, {0}}), levelsOf(z));
    EXPECT_EQ("", intsOf(z));
}

TEST(ArrayErase, FixedLevelRefusesEraseAndPlainInsert) {
    Tree t;
    CacheSection* z = intArray(t, {{3}}, {1, 2, 3});
    z->getArraySize()->getSizeVector()->initialArraySize(0, 3, nullptr, true);
    EXPECT_FALSE(z->erase(SectionIndex{1}, 1, true));
    EXPECT_FALSE(z->insert(SectionIndex{1}, 1, true, false, false));
    EXPECT_EQ("1,2,3", intsOf(z));
    EXPECT_TRUE(z->insert(SectionIndex{1}, 1, true, true, false));
    EXPECT_EQ("1,-,2,3", intsOf(z));
}

struct RigidY : ::testing::Test {
    // Mode 3, y[2][*] whose outer level is fixed to 2 by the definition; rows of 3.
    Tree t{ArraySizeRigidMulti};
    CacheSection* y = nullptr;
    void SetUp() override {
        y = intArray(t, {{2}, {3, 6}}, {1, 2, 3, 4, 5, 6});
        y->getArraySize()->getSizeVector()->initialArraySize(0, 2, nullptr, true);
    }
};

TEST_F(RigidY, RepeatedInsertAddsAColumn) {
    EXPECT_TRUE(y->insert({0, 1}, 1, true, false, true));
    EXPECT_EQ((Levels{{2}, {4, 8}}), levelsOf(y));
    EXPECT_EQ("1,-,2,3,4,-,5,6", intsOf(y));
}

TEST_F(RigidY, RepeatedEraseRemovesAColumn) {
    EXPECT_TRUE(y->erase({0, 1}, 1, true));
    EXPECT_EQ((Levels{{2}, {2, 4}}), levelsOf(y));
    EXPECT_EQ("1,3,4,6", intsOf(y));
}

TEST_F(RigidY, RepeatedEraseReportsAFailedStep) {
    // Row 1 has only one element: erasing column 2 succeeds in row 0 and fails in row 1.
    setOwnLevels(y, {{2}, {3, 4}});
    EXPECT_FALSE(y->erase({0, 2}, 1, true));
    // Row 0 lost its third element; the array is then made rectangular again (rows of 2).
    EXPECT_EQ((Levels{{2}, {2, 4}}), levelsOf(y));
}

TEST_F(RigidY, RepeatedInsertReportsAFailedStep) {
    setOwnLevels(y, {{2}, {3, 4}});
    EXPECT_FALSE(y->insert({0, 2}, 1, true, false, true));
}

TEST_F(RigidY, RepeatRefusesTooLongIndex) {
    auto* a = static_cast<ArraySection*>(y);
    EXPECT_EQ(-1, a->insertRepeat({0, 0, 0}, 1, true, true, false));
    Tree t1;
    CacheSection* z = intArray(t1, {{3}}, {1, 2, 3});
    EXPECT_EQ(0, static_cast<ArraySection*>(z)->insertRepeat({1}, 1, true, true, false));
}

TEST(ShiftIndex, ZeroCountAndBadLevel) {
    Tree t;
    CacheSection* x = intArray(t, kX, kXValues);
    unsigned pos = 77, count = 77;
    EXPECT_TRUE(x->shiftIndex(1, 0, 0, &pos, &count, true, true));
    EXPECT_EQ(77u, pos);
    EXPECT_EQ(77u, count);
    EXPECT_FALSE(x->shiftIndex(2, 0, 1, &pos, &count, true, true));
    EXPECT_TRUE(x->shiftIndex(1, 2, 1, &pos, &count, true, false));
    EXPECT_EQ(2u, pos);
    EXPECT_EQ(3u, count);
    EXPECT_EQ((Levels{{3}, {2, 2}}), levelsOf(x));
}

}  // namespace
