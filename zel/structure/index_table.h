// Row view of a nested array: every innermost element is one row and an empty sub-array still
// takes one row of its own. The table, built once per section, answers how many rows lie below an
// index prefix and which index vector the n-th row below a prefix has.
#pragma once

#include <memory>
#include <vector>

#include "zel/structure/array_size_model.h"

namespace CacheUtilCore {

class CacheSection;

struct TableIndex {
    unsigned next = 0;    // cumulative end of the children among the next level's positions
    unsigned number = 0;  // real children (0 for an empty sub-array)
};

struct TableIndexVector {
    bool rigid = false;
    std::vector<TableIndex> entries;
};

class VirtualTableIndex {
public:
    unsigned size() const { return static_cast<unsigned>(levels_.size()); }
    unsigned sizeLevel() const { return size(); }
    unsigned sizeIndex(unsigned level) const;
    unsigned next(unsigned level, unsigned entry) const;
    unsigned number(unsigned level, unsigned entry) const;
    unsigned nextLast(unsigned entry) const { return entry < lastSize_ ? entry + 1 : 0u; }
    unsigned numberLast(unsigned) const { return 0; }
    TableIndex& entry(unsigned level, unsigned i) { return levels_[level].entries[i]; }
    bool isRigid(unsigned level) const { return level < levels_.size() && levels_[level].rigid; }
    void setRigid(unsigned level) { levels_[level].rigid = true; }
    unsigned sizeBack(unsigned level) const;
    void setLastSize(unsigned n) { lastSize_ = n; }
    unsigned lastSize() const { return lastSize_; }
    void resizeLevel(unsigned n) { levels_.resize(n); }
    void resizeIndex(unsigned level, unsigned n) { levels_[level].entries.resize(n); }
    void clear() {
        levels_.clear();
        lastSize_ = 0;
    }

private:
    std::vector<TableIndexVector> levels_;
    unsigned lastSize_ = 0;
};

class CacheTableIndex {
public:
    using Index = std::vector<unsigned>;

    explicit CacheTableIndex(CacheSection* section) : section_(section) {}

    void createTable();
    void createSubTable(int level, AbstractCacheArraySize* sizes);
    unsigned getArraySize(int level, AbstractCacheArraySize* sizes, unsigned i);
    bool getSize(const Index& prefix, unsigned& size);
    unsigned indexSize(const Index& prefix);
    unsigned indexSequence(const Index& prefix);
    bool getIndex(const Index& prefix, unsigned n, Index& index);
    bool getSequenceIndex(int level, unsigned position, Index& index);
    unsigned search(int level, unsigned position);
    void getNextIndexRange(int level, unsigned entry, unsigned* start, unsigned* end);
    void printTable();

    const VirtualTableIndex& table() const { return table_; }

private:
    bool backWalk(unsigned t, unsigned p, Index& index);

    VirtualTableIndex table_;
    CacheSection* section_;
    unsigned fixedSize_ = 0;
};

// The table of the section last asked about, rebuilt when another section is asked or after a
// reset.
class CacheTableData {
public:
    using Index = std::vector<unsigned>;

    bool getSize(CacheSection* section, const Index& prefix, unsigned& size);
    bool getIndex(CacheSection* section, const Index& prefix, unsigned n, Index& index);
    void createTable(CacheSection* section);
    void resetTable() { section_ = nullptr; }
    void printTable();
    int buildCount() const { return builds_; }

private:
    CacheSection* section_ = nullptr;
    std::unique_ptr<CacheTableIndex> table_;
    int builds_ = 0;
};

}  // namespace CacheUtilCore
