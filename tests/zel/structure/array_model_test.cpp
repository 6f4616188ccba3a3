// Random edits of a ragged two-level array checked against a plain model (a list of rows of
// optional values): stores with growth, insertions, erasures of values and of whole rows.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "tests/zel/structure/section_tree_fixture.h"

using namespace sectiontest;

namespace {

using Row = std::vector<std::optional<int>>;
using Model = std::vector<Row>;

// Joins the rows without marking where one ends, with "-" for a null: [[1, null], [], [3]] gives
// "1,-,3". The text shows order and nulls but not the shape, so callers compare the levels as
// well.
std::string flatten(const Model& m) {
    std::string out;
    bool first = true;
    for (const Row& r : m)
        for (const auto& v : r) {
            if (!first) out += ",";
            first = false;
            out += v ? std::to_string(*v) : "-";
        }
    return out;
}

// Builds the level entries the section should hold: level 0 is the row count, and level 1 holds
// running row ends, not lengths. Rows of 2, 0 and 1 values give {{3}, {2, 2, 3}}; an empty row
// repeats the end before it.
Levels levelsOfModel(const Model& m) {
    Levels l(2);
    l[0] = {static_cast<unsigned>(m.size())};
    unsigned end = 0;
    for (const Row& r : m) l[1].push_back(end += static_cast<unsigned>(r.size()));
    // With no rows the loop adds nothing, yet the expected form of an empty array has a single 0
    // in level 1.
    if (m.empty()) l[1] = {0};
    return l;
}

// Trailing rows that the section pads lazily compare as empty rows of the model.
Levels trimmed(Levels l, std::size_t rows) {
    // Only level 1 is cut; the row count in level 0 must still match exactly. With zero rows
    // nothing is cut, because the single 0 expected for an empty array would be lost.
    if (l[1].size() > rows && rows > 0) l[1].resize(rows);
    return l;
}

// Applies each edit to the section and to the model and compares both after it. The seed is fixed,
// so a failing trial and step can be reproduced.
TEST(RaggedModel, RandomEditsMatchThePlainModel) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 20; ++trial) {
        Tree t{ArraySizeRagged};
        CacheSection* a = t.add(BaseInt, 2);
        Model m;
        for (int step = 0; step < 60; ++step) {
            const int op = static_cast<int>(rng() % 4);
            // The range reaches one past the next free row. With 2 rows, r = 3 makes a store skip
            // row 2, which must then appear as an empty row. For the other operations such an r
            // falls through to the last branch.
            const unsigned r = rng() % (m.size() + 2);
            if (op == 0) {  // store with growth
                const unsigned c = rng() % 4;
                const int v = static_cast<int>(rng() % 100);
                ASSERT_TRUE(a->setData(SectionIndex{r, c}, v, true));
                // The model copies the growth expected of the section: missing rows are added
                // empty, and columns skipped before c become nulls.
                if (m.size() <= r) m.resize(r + 1);
                if (m[r].size() <= c) m[r].resize(c + 1);
                m[r][c] = v;
            } else if (op == 1 && r < m.size()) {  // insert nulls inside or at the end of a row
                // The + 1 lets c equal the row length, so appending is covered and an empty row
                // gives c = 0 instead of a division by zero.
                const unsigned c = rng() % (m[r].size() + 1);
                const unsigned k = 1 + rng() % 2;
                ASSERT_TRUE(a->insert(SectionIndex{r, c}, k, true, false, false));
                m[r].insert(m[r].begin() + c, k, std::nullopt);
            } else if (op == 2 && r < m.size() && !m[r].empty()) {  // erase values inside a row
                const unsigned c = rng() % m[r].size();
                // k lies between 1 and the number of values from c to the row's end, so the
                // erasure stays inside its row. The divisor is at least 1 because c is below the
                // row length.
                const unsigned k = 1 + rng() % static_cast<unsigned>(m[r].size() - c);
                ASSERT_TRUE(a->erase(SectionIndex{r, c}, k, false));
                m[r].erase(m[r].begin() + c, m[r].begin() + c + k);
            } else if (op == 3 && r < m.size()) {  // erase a whole row
                // An index with one entry names the whole row, so its values and its row end must
                // both disappear. An empty row can be chosen here too.
                ASSERT_TRUE(a->erase(SectionIndex{r}, 1, false));
                m.erase(m.begin() + r);
            } else {
                // Nothing was edited in this step, so the comparison is skipped.
                continue;
            }
            // The values are compared first and the levels second. A value that slipped into a
            // neighbouring row could leave the flat text unchanged and would show only in the
            // levels.
            ASSERT_EQ(flatten(m), intsOf(a)) << "trial " << trial << " step " << step << " op " << op;
            ASSERT_EQ(levelsOfModel(m), trimmed(levelsOf(a), m.size())) << "trial " << trial << " step " << step;
        }
    }
}

// Under mode 3 a two-level array is kept rectangular after every growing store; each value must
// still be found at its own index vector, and every row must have the longest row's length.
TEST(RigidModel, RandomStoresKeepValuesAtTheirIndices) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 10; ++trial) {
        Tree t{ArraySizeRigidMulti};
        CacheSection* a = t.add(BaseInt, 2);
        Model m;
        for (int step = 0; step < 40; ++step) {
            const unsigned r = rng() % 5, c = rng() % 5;
            const int v = static_cast<int>(rng() % 1000);
            ASSERT_TRUE(a->setData(SectionIndex{r, c}, v, true));
            // The model stays ragged and records just the cells reached by stores. Padding the
            // section adds to square up its rows is therefore not read back cell by cell; the
            // level check below covers the shape.
            if (m.size() <= r) m.resize(r + 1);
            if (m[r].size() <= c) m[r].resize(c + 1);
            m[r][c] = v;
            for (unsigned i = 0; i < m.size(); ++i)
                for (unsigned j = 0; j < m[i].size(); ++j) {
                    CoreCacheDataInfo info{};
                    ASSERT_TRUE(a->getData(SectionIndex{i, j}, info)) << i << "," << j;
                    // A cell skipped by a store must be found by getData but be reported as not
                    // set.
                    ASSERT_EQ(m[i][j].has_value(), info.set) << i << "," << j;
                    if (m[i][j]) {
                        ASSERT_EQ(*m[i][j], info.value.intValue);
                    }
                }
            const Levels l = levelsOf(a);
            // Equal rows make the row ends multiples of the first: with row length 3 and two rows,
            // level 1 is {3, 6}.
            for (unsigned i = 0; i < l[0][0]; ++i)
                ASSERT_EQ(l[1][i], (i + 1) * l[1][0]) << "trial " << trial << " step " << step;
        }
    }
}

// The first index entry selects the element of s, the other two address v inside it. After each
// store the cells known to the model are read again, so growth in one element that displaced
// values of another is noticed.
TEST(RigidModel, MemberArraysOfAStructureArrayStayApart) {
    // s[].v[*][*] under mode 3: each s element's v is made rectangular on its own.
    std::mt19937 rng(9);
    Tree t{ArraySizeRigidMulti};
    CacheSection* s = t.add(BaseStructure, 1);
    CacheSection* v = t.add(BaseInt, 2, s);
    std::vector<Model> m;
    for (int step = 0; step < 60; ++step) {
        const unsigned e = rng() % 3, r = rng() % 4, c = rng() % 4;
        const int value = static_cast<int>(rng() % 1000);
        // s gets no store of its own; its elements come into being through growing stores into v.
        ASSERT_TRUE(v->setData(SectionIndex{e, r, c}, value, true));
        if (m.size() <= e) m.resize(e + 1);
        if (m[e].size() <= r) m[e].resize(r + 1);
        if (m[e][r].size() <= c) m[e][r].resize(c + 1);
        m[e][r][c] = value;
        for (unsigned i = 0; i < m.size(); ++i)
            for (unsigned j = 0; j < m[i].size(); ++j)
                for (unsigned k = 0; k < m[i][j].size(); ++k) {
                    CoreCacheDataInfo info{};
                    ASSERT_TRUE(v->getData(SectionIndex{i, j, k}, info)) << step;
                    ASSERT_EQ(m[i][j][k].has_value(), info.set) << step;
                    if (m[i][j][k]) {
                        ASSERT_EQ(*m[i][j][k], info.value.intValue) << step;
                    }
                }
    }
}

// Inserts one element between the two of s and checks that both members follow. v has row ends {2,
// 3}; the new empty row repeats the end 2, giving {2, 2, 3} with the values untouched, while the
// scalar member x gains a null in the middle.
TEST(StructureArrayInsert, NewElementGetsEmptyRowsAndNullValues) {
    Tree t;
    CacheSection* s = t.add(BaseStructure, 1);
    CacheSection* x = t.add(BaseInt, 0, s);
    CacheSection* v = t.add(BaseInt, 1, s);
    setOwnLevels(s, {{2}});
    setOwnLevels(v, {{2, 3}});
    // A plain number addresses the flat sequence: 0 and 1 fall in the first row of v and 2 in the
    // second.
    for (int i = 0; i < 3; ++i) v->setData(static_cast<unsigned>(i), i + 1, true);
    x->setData(0u, 10, true);
    x->setData(1u, 11, true);
    EXPECT_TRUE(s->insert(SectionIndex{1}, 1, true, false, false));
    EXPECT_EQ((Levels{{3}, {2, 2, 3}}), levelsOf(v));
    EXPECT_EQ("1,2,3", intsOf(v));
    EXPECT_EQ("10,-,11", intsOf(x));
}

}  // namespace
