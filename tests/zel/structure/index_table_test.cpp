// Row view of nested arrays: row counts below a prefix, the index vector of the n-th row, empty
// sub-arrays as rows of their own, rigid levels and the table's rebuild rules.
#include <gtest/gtest.h>

#include "tests/zel/structure/section_tree_fixture.h"
#include "zel/section/scalar_sections.h"
#include "zel/structure/index_table.h"

using namespace sectiontest;

namespace {

using Index = std::vector<unsigned>;

TEST(IndexTable, WorkedExampleRowsAndPrefixes) {
    // a[3][*] with rows of 2, 0 and 1 elements.
    Tree t;
    CacheSection* a = intArray(t, {{3}, {2, 2, 3}}, {1, 2, 3});
    CacheTableData data;
    struct SizeCase {
        Index prefix;
        unsigned size;
    };
    for (const auto& c : {SizeCase{{}, 4}, SizeCase{{0}, 2}, SizeCase{{1}, 1}, SizeCase{{2}, 1}}) {
        unsigned size = 0;
        EXPECT_TRUE(data.getSize(a, c.prefix, size));
        EXPECT_EQ(c.size, size);
    }
    const std::vector<Index> rows = {{0, 0}, {0, 1}, {1}, {2, 0}};
    for (unsigned n = 0; n < rows.size(); ++n) {
        Index idx;
        EXPECT_TRUE(data.getIndex(a, {}, n, idx));
        EXPECT_EQ(rows[n], idx);
    }
    Index idx;
    EXPECT_TRUE(data.getIndex(a, {1}, 0, idx));
    EXPECT_EQ((Index{1}), idx);
    EXPECT_FALSE(data.getIndex(a, {}, 4, idx));
    EXPECT_EQ(1, data.buildCount());

    testing::internal::CaptureStdout();
    data.printTable();
    EXPECT_EQ("( 2, 2)( 3, 0)( 4, 1)\n( 1, 0)( 2, 0)( 3, 0)( 4, 0)\n", testing::internal::GetCapturedStdout());

    data.resetTable();
    unsigned size = 0;
    data.getSize(a, {}, size);
    EXPECT_EQ(2, data.buildCount());
}

TEST(IndexTable, EmptyArrayAndScalarHaveOneRow) {
    Tree t;
    CacheSection* empty = t.add(BaseInt, 1);
    CoreIntScalarSection scalar;
    CacheTableData data;
    for (CacheSection* s : {empty, static_cast<CacheSection*>(&scalar)}) {
        unsigned size = 0;
        EXPECT_TRUE(data.getSize(s, {}, size));
        EXPECT_EQ(1u, size);
        Index idx = {7};
        EXPECT_TRUE(data.getIndex(s, {}, 0, idx));
        EXPECT_TRUE(idx.empty());
    }
}

TEST(IndexTable, RigidLevelGivesEveryElementItsFixedRows) {
    // Level 1 fixed to 2 rows per element although the stored rows are 2, 0 and 1 long.
    Tree t{ArraySizeRigidMulti};
    CacheSection* a = intArray(t, {{3}, {2, 2, 3}}, {1, 2, 3});
    a->getArraySize()->getSizeVector()->initialArraySize(1, 2, nullptr, true);
    CacheTableData data;
    unsigned size = 0;
    EXPECT_TRUE(data.getSize(a, {}, size));
    EXPECT_EQ(6u, size);
    Index idx;
    EXPECT_TRUE(data.getIndex(a, {}, 3, idx));
    EXPECT_EQ((Index{1, 1}), idx);
}

}  // namespace
