// Index table of a nested array. Table level t has one entry per table position of array level
// t-1 (level 0 one entry for the whole array): number = real children at level t, next = end of
// its children among level t's positions; an empty sub-array still takes one position.
#include "zel/structure/index_table.h"

#include <algorithm>
#include <cstdio>

#include "zel/section/cache_section.h"
#include "zel/structure/number_array_size.h"
#include "zel/structure/rigid_size_tool.h"

namespace CacheUtilCore {

// Turns the per-level row sizes of a section into position ranges and answers two questions from
// them: how many positions lie under an index prefix, and which index belongs to a position. The
// table is built from the outermost level inwards, since the entry count of a level is the last
// end of the level above. Prefix queries walk down through the ranges, while position queries walk
// up by binary search. A small holder object builds the table on first use and keeps it for as
// long as the same section is asked for.
unsigned VirtualTableIndex::sizeIndex(unsigned level) const {
    return level < levels_.size() ? static_cast<unsigned>(levels_[level].entries.size()) : lastSize_;
}

// A level equal to the table size means the element positions below the last array level, which
// have no entries of their own.
unsigned VirtualTableIndex::next(unsigned level, unsigned e) const {
    if (level == levels_.size()) return nextLast(e);
    if (level < levels_.size() && e < levels_[level].entries.size()) return levels_[level].entries[e].next;
    return 0;
}

unsigned VirtualTableIndex::number(unsigned level, unsigned e) const {
    if (level < levels_.size() && e < levels_[level].entries.size()) return levels_[level].entries[e].number;
    return 0;
}

// The last end is also the number of positions at this level, and so the number of entries the
// next level needs.
unsigned VirtualTableIndex::sizeBack(unsigned level) const {
    if (level >= levels_.size()) return 0;
    const auto& e = levels_[level].entries;
    return e.empty() ? 1u : e.back().next;
}

// Without a section or levels the table stays empty, and the queries then treat the section as a
// single element.
void CacheTableIndex::createTable() {
    table_.clear();
    NumberArraySize* nas = section_ ? section_->getArraySize() : nullptr;
    if (!nas || nas->getSizeSequence().empty()) return;
    auto& levels = nas->getSizeSequence();
    const unsigned L = static_cast<unsigned>(levels.size());
    table_.resizeLevel(L);
    // Levels must be built in ascending order: each one takes its entry count from the level
    // above, and a pointer-given size needs the finished upper levels to work out its index.
    for (unsigned t = 0; t < L; ++t) {
        if (levels[t]->rigidSize()) table_.setRigid(t);
        createSubTable(static_cast<int>(t), levels[t]);
    }
    // The extra call past the last level creates no entries; it records the total number of
    // element positions.
    createSubTable(static_cast<int>(L), nullptr);
}

// For one outer row of 3 and inner rows of 2, 0 and 3, level 0 gets number 3 and next 3. Level 1
// gets the pairs (number, next) (2, 2), (0, 3) and (3, 6), so there are 6 positions, one of them
// standing for the empty row.
void CacheTableIndex::createSubTable(int level, AbstractCacheArraySize* sizes) {
    const auto t = static_cast<unsigned>(level);
    if (t >= table_.size()) {
        table_.setLastSize(table_.size() ? table_.sizeBack(table_.size() - 1) : 0u);
        return;
    }
    if (t == 0) {
        table_.resizeIndex(0, 1);
        const unsigned n = getArraySize(0, sizes, 0);
        TableIndex& e = table_.entry(0, 0);
        e.next = e.number = n;
        if (n == 0) {
            e.next = 1;
            e.number = 0;
        }
        return;
    }
    unsigned c = table_.sizeBack(t - 1);
    if (c == 0) c = 1;
    table_.resizeIndex(t, c);
    const unsigned prevCount = table_.sizeIndex(t - 1);
    // j counts table positions, including the placeholders of empty rows, while i selects the size
    // to read. Stored ragged sizes have no row for a placeholder, so there i falls behind j.
    unsigned i = 0, j = 0, total = 0;
    for (unsigned p = 0; p < prevCount && j < c; ++p) {
        const unsigned m = table_.number(t - 1, p);
        if (m > 0) {
            for (unsigned r = 0; r < m && j < c; ++r) {
                const unsigned s = getArraySize(level, sizes, i);
                TableIndex& e = table_.entry(t, j);
                e.number = s;
                total += s ? s : 1u;
                e.next = total;
                ++i;
                ++j;
            }
        } else {
            TableIndex& e = table_.entry(t, j);
            e.number = 0;
            total += 1;
            e.next = total;
            ++j;
            // On a rigid level a pointer size is looked up by table position, so i has to keep
            // step with j across placeholders.
            if (table_.isRigid(t)) ++i;
        }
    }
}

unsigned CacheTableIndex::getArraySize(int level, AbstractCacheArraySize* sizes, unsigned i) {
    if (!sizes) return 0;
    if (sizes->rigidSize()) {
        if (sizes->hasNumberSize()) {
            if (i == 0) fixedSize_ = sizes->getNumberSize();
            return fixedSize_;
        }
        if (!section_) return 0;
        Index index;
        // The position is translated into an index through the levels above, and the pointer's
        // size is then read at that index.
        if (getSequenceIndex(level, i, index)) return UtilCoreCacheArrayTool::getPointerNumber(&index, sizes, 0);
        return 0;
    }
    if (i >= sizes->size()) return 0;
    // Turns running ends into a length: with {2, 2, 5}, row 2 has 5 - 2 = 3 elements. Row 0 has no
    // predecessor and uses its end directly.
    return (*sizes)[i] - (i ? (*sizes)[i - 1] : 0u);
}

bool CacheTableIndex::getSize(const Index& prefix, unsigned& size) {
    if (!prefix.empty())
        size = indexSize(prefix);
    else
        size = table_.size() ? table_.lastSize() : 1u;
    return true;
}

// Finds the first entry whose end lies beyond the position. This relies on strictly increasing
// ends, which hold because even an empty row adds 1. With ends 2, 3 and 6, position 2 gives entry
// 1, position 5 gives entry 2, and position 6 gives the largest unsigned value for not found.
unsigned CacheTableIndex::search(int level, unsigned position) {
    if (level < 0) return 0;
    const auto t = static_cast<unsigned>(level);
    const unsigned n = table_.sizeIndex(t);
    unsigned lo = 0, hi = n;
    while (lo < hi) {
        const unsigned mid = lo + (hi - lo) / 2;
        if (table_.next(t, mid) <= position)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < n ? lo : static_cast<unsigned>(-1);
}

// Yields the half-open range of an entry's children; either output may be null. An empty row
// counts as one wide: number 0 with next 3 gives 2 to 3, and number 3 with next 6 gives 3 to 6.
void CacheTableIndex::getNextIndexRange(int level, unsigned e, unsigned* start, unsigned* end) {
    const auto t = static_cast<unsigned>(level);
    const unsigned n = table_.sizeIndex(t);
    if (n > 0 && e >= n) e = n - 1;
    const unsigned next = table_.next(t, e);
    unsigned number = t < table_.size() ? table_.number(t, e) : 0u;
    if (number == 0) number = 1;
    if (end) *end = next;
    if (start) *start = next >= number ? next - number : 0u;
}

unsigned CacheTableIndex::indexSequence(const Index& prefix) {
    if (prefix.empty()) return 0;
    unsigned start = 0, end = 0;
    // Starts at level 1 because level 0 has a single entry that begins at 0. Coordinates missing
    // from the prefix count as 0, so the walk follows the first child.
    for (unsigned i = 1; i <= table_.size(); ++i) {
        const unsigned j = i - 1;
        unsigned a = j < prefix.size() ? start + prefix[j] : start;
        const unsigned n = table_.sizeIndex(i);
        // The clamp is against the whole level, not the current row: it keeps the lookup inside
        // the table but does not validate the coordinate.
        if (n > 0 && a >= n) a = n - 1;
        getNextIndexRange(static_cast<int>(i), a, &start, &end);
    }
    return start;
}

unsigned CacheTableIndex::indexSize(const Index& prefix) {
    if (prefix.empty()) return 0;
    unsigned start = 0, end = 0;
    for (unsigned i = 1; i <= table_.size(); ++i) {
        const unsigned j = i - 1;
        if (j < prefix.size()) {
            unsigned a = start + prefix[j];
            const unsigned n = table_.sizeIndex(i);
            if (n > 0 && a >= n) a = n - 1;
            getNextIndexRange(static_cast<int>(i), a, &start, &end);
        } else {
            // Once the prefix is used up, the range widens instead of narrowing: start follows the
            // first position's children and end follows those of the last position.
            const unsigned last = end ? end - 1 : 0u;
            getNextIndexRange(static_cast<int>(i), start, &start, nullptr);
            getNextIndexRange(static_cast<int>(i), last, nullptr, &end);
        }
    }
    return end - start;
}

// Each step finds the parent row and stores the offset within it. With ends 2, 3 and 6, element
// position 4 lies in row 2 at offset 4 - 3 = 1, giving {2, 1}. When false is returned, the index
// may be partly filled.
bool CacheTableIndex::backWalk(unsigned t, unsigned p, Index& index) {
    index.assign(t, p);
    while (t >= 1) {
        if (p >= table_.sizeIndex(t)) return false;
        const unsigned g = search(static_cast<int>(t - 1), p);
        if (g == static_cast<unsigned>(-1)) return false;
        // The position is the placeholder of an empty row and has no coordinate there, so the
        // index is cut short: position 2 in the same example gives {1}.
        if (table_.number(t - 1, g) == 0)
            index.resize(t - 1);
        else
            index[t - 1] = p - (g ? table_.next(t - 1, g - 1) : 0u);
        p = g;
        --t;
    }
    return true;
}

bool CacheTableIndex::getSequenceIndex(int level, unsigned position, Index& index) {
    if (level < 0 || static_cast<unsigned>(level) >= table_.size()) return false;
    return backWalk(static_cast<unsigned>(level), position, index);
}

// Adds n to the first position of the prefix. n is not held to the prefix's own extent; the call
// fails only when the sum passes the end of the table.
bool CacheTableIndex::getIndex(const Index& prefix, unsigned n, Index& index) {
    if (table_.size() == 0) {
        index.clear();
        return true;
    }
    return backWalk(table_.size(), indexSequence(prefix) + n, index);
}

void CacheTableIndex::printTable() {
    for (unsigned t = 1; t <= table_.size(); ++t) {
        for (unsigned e = 0; e < table_.sizeIndex(t); ++e)
            std::printf("(%2d,%2d)", static_cast<int>(table_.next(t, e)), static_cast<int>(table_.number(t, e)));
        std::printf("\n");
    }
}

bool CacheTableData::getSize(CacheSection* section, const Index& prefix, unsigned& size) {
    createTable(section);
    return table_->getSize(prefix, size);
}

bool CacheTableData::getIndex(CacheSection* section, const Index& prefix, unsigned n, Index& index) {
    createTable(section);
    return table_->getIndex(prefix, n, index);
}

void CacheTableData::createTable(CacheSection* section) {
    // Reuse depends on the section pointer alone, not on its level sizes. A null section is
    // rebuilt on each call.
    if (table_ && section_ == section && section) return;
    table_ = std::make_unique<CacheTableIndex>(section);
    section_ = section;
    table_->createTable();
    ++builds_;
}

void CacheTableData::printTable() {
    if (table_) table_->printTable();
}

}  // namespace CacheUtilCore
