// Array tools that walk the component tree: equalising every multi-level array of a slot,
// initial fixed sizes per slot and the section lookup used by the text writer.
#include <gtest/gtest.h>

#include "tests/zel/structure/section_tree_fixture.h"
#include "zel/structure/rigid_size_tool.h"
#include "zel/structure/section_tool.h"
#include "zel/structure/structure_cache_data.h"
#include "zel/structure/structure_operation.h"

using namespace sectiontest;

namespace {

// Gives each test one two-level int array with different ragged content in two slots. A failed
// assertion in SetUp keeps the test body from running, so a is not used when the define was
// refused.
struct ComponentTools : ::testing::Test {
    StructureCacheOperation op{StructureCacheOption{2039, 0.75f, 2, ArraySizeRigidMulti}};
    StructureCacheComponent* a = nullptr;
    void SetUp() override {
        ASSERT_TRUE(op.insertDefine(1, 0, "a[][]", BaseInt, 2));
        a = op.getCacheData()->getComponent(1);
        // a = [[1, 2], [], [3]] in slot 0 and [[4], [5, 6]] in slot 1.
        const std::vector<std::pair<SectionIndex, int>> slot0 = {{{0, 0}, 1}, {{0, 1}, 2}, {{2, 0}, 3}};
        // appendData leaves the rows ragged although the cache is in mode 3, which gives the
        // equalising tool something to do. Storing at {2, 0} skips row 1 and so creates it empty.
        for (const auto& [idx, v] : slot0) ASSERT_TRUE(a->section(0)->appendData(idx, v, true));
        const std::vector<std::pair<SectionIndex, int>> slot1 = {{{0, 0}, 4}, {{1, 0}, 5}, {{1, 1}, 6}};
        for (const auto& [idx, v] : slot1) ASSERT_TRUE(a->section(1)->appendData(idx, v, true));
    }
};

// The second argument picks the slot: 0 touches only slot 0, 5 does not exist and changes nothing,
// and -1 covers both slots. Rows are padded with nulls to the longest one, so lengths 2, 0, 1 turn
// into the ends {2, 4, 6}.
TEST_F(ComponentTools, EqualisesOneSlotOrAll) {
    UtilCoreCacheArrayTool::iterateEquilibration(op.getCacheData()->root(), 0);
    EXPECT_EQ((Levels{{3}, {2, 4, 6}}), levelsOf(a->section(0)));
    EXPECT_EQ("1,2,-,-,3,-", intsOf(a->section(0)));
    EXPECT_EQ((Levels{{2}, {1, 3}}), levelsOf(a->section(1)));
    UtilCoreCacheArrayTool::iterateEquilibration(op.getCacheData()->root(), 5);
    EXPECT_EQ((Levels{{2}, {1, 3}}), levelsOf(a->section(1)));
    UtilCoreCacheArrayTool::iterateEquilibration(op.getCacheData()->root(), -1);
    EXPECT_EQ((Levels{{2}, {2, 4}}), levelsOf(a->section(1)));
    EXPECT_EQ("4,-,5,6", intsOf(a->section(1)));
}

TEST_F(ComponentTools, InitialFixedSizeInEverySlotAndSectionLookup) {
    // The slot argument -1 applies the fixed size 4 of level 1 to both slots, which the loop
    // confirms.
    EXPECT_TRUE(SectionTool::setInitialFixArraySize(a, 1, 4, nullptr, -1, false));
    for (unsigned s = 0; s < 2; ++s) {
        AbstractCacheArraySize* l1 = a->section(s)->getArraySize()->getSizeSequence()[1];
        EXPECT_TRUE(l1->hasNumberSize());
        EXPECT_EQ(4u, l1->getNumberSize());
    }
    CacheSection* out = nullptr;
    // The slot number counts from 1 here, so 2 returns the section of slot 1, while 0 returns that
    // of slot 0.
    EXPECT_TRUE(futl_get_asize_value(2, 1, &op, &out));
    EXPECT_EQ(a->section(1), out);
    EXPECT_TRUE(futl_get_asize_value(0, 1, &op, &out));
    EXPECT_EQ(a->section(0), out);
    // The address of op serves only as a marker to compare with and is not dereferenced. It shows
    // that an unknown id such as 42 leaves the output pointer unwritten.
    CacheSection* untouched = reinterpret_cast<CacheSection*>(&op);
    EXPECT_FALSE(futl_get_asize_value(1, 42, &op, &untouched));
    EXPECT_EQ(reinterpret_cast<CacheSection*>(&op), untouched);
}

}  // namespace
