// Geometry of one array section: the level list (enclosing structure arrays' levels, then the
// section's own) that maps an index vector to the flat sequence number of a value and back, grows
// rows on stores and adjusts row sizes on insertions and erasures.
#pragma once

#include <climits>
#include <vector>

#include "zel/structure/array_size_model.h"

namespace CacheUtilCore {

class CacheSection;
class StructureCacheStatus;
struct StructureCacheAttribute;

// Final: the calls between its own operations, made for every value stored or read, go direct.
class NumberArraySize final {
public:
    using Index = std::vector<unsigned>;
    using LevelList = UtilStdVector<AbstractCacheArraySize*>;

    NumberArraySize(StructureCacheStatus* status, StructureCacheAttribute* attribute, NumberArraySize* parent);
    NumberArraySize(const NumberArraySize&) = delete;
    NumberArraySize& operator=(const NumberArraySize&) = delete;

    virtual LevelList& getSizeSequence() { return levels_; }
    virtual AbstractCacheArraySizeVector* getSizeVector() { return own_; }
    virtual void normalizeAsizeVector(AbstractCacheArraySize* level);
    virtual ~NumberArraySize();
    virtual void nasizeInitialize(unsigned k);
    virtual void nasizeInitialize();
    virtual void clear();
    virtual void reset() { nasizeInitialize(); }
    // Whether every own level is as a reset leaves it, so that a reset would change nothing.
    bool atReset();
    virtual bool appendRelation(StructureCacheStatus* status, StructureCacheAttribute* attribute,
                                NumberArraySize* parent);
    virtual int indexToSequenceArraySize(const Index& index, unsigned& seq, bool extend, bool rigidCheck);
    virtual bool indexToSequenceRandomSet(CacheSection* section, const Index& index, unsigned& seq, bool extend,
                                          bool& grew, unsigned& growCount, CacheSection** multi);
    virtual bool indexToSequenceAtLevel(AbstractCacheArraySize* level, unsigned idx, unsigned& seq,
                                        unsigned& start, unsigned& end, bool extend);
    virtual bool indexToSequenceAtLevelRandomSet(AbstractCacheArraySize* level, unsigned idx, unsigned& seq,
                                                 unsigned& start, unsigned& end, bool extend, bool* grew,
                                                 unsigned* growCount);
    virtual bool getSequenceAreaAtChildLevel(AbstractCacheArraySize* level, unsigned row, unsigned count,
                                             unsigned& start, unsigned& length);
    virtual unsigned resizeAsize(AbstractCacheArraySize* level, unsigned row, unsigned n);
    virtual unsigned resizeAsizeWatchMaxSize(AbstractCacheArraySize* level, unsigned row, unsigned n);
    virtual bool insertAsize(AbstractCacheArraySize* level, unsigned row, unsigned n);
    virtual bool deleteAsize(AbstractCacheArraySize* level, unsigned row, unsigned base, unsigned n);
    virtual bool sequenceToIndex(unsigned seq, Index& index);
    virtual int indexToSequenceMax(const Index& index, unsigned& seq, Index* rowSizes);
    virtual bool insertIndex(const Index& index, bool before, bool insert, bool extend, unsigned count, int* level,
                             unsigned* pos);
    virtual unsigned short parentDimension() const {
        return static_cast<unsigned short>(levels_.size() - partDimension());
    }
    virtual unsigned short partDimension() const { return own_ ? static_cast<unsigned short>(own_->size()) : 0; }
    virtual unsigned short fullDimension() const { return static_cast<unsigned short>(levels_.size()); }
    virtual unsigned sequenceSize();
    virtual unsigned sequenceSize(unsigned short k);
    virtual bool indexSizeExtension(const Index& index, unsigned& size, unsigned short skip, unsigned short depth);
    virtual bool indexSizeDefault(const Index& index, unsigned& size, unsigned short skip, unsigned short depth);
    virtual bool transferIndex(unsigned base, const Index& positions, unsigned count);
    virtual void debugArray();

    // Reads the row of seq at this level into [start, end), padding the level first so that it
    // holds a row for every element of the enclosing range [.., end).
    void indexToSequenceAtLevelCore(AbstractCacheArraySize* level, unsigned idx, unsigned& seq, unsigned& start,
                                    unsigned& end);
    // The flat range [start, end) of the last-level row that holds a full index (its last entry is
    // not looked at), walked as indexToSequenceArraySize walks it without growth: element i of the
    // row is at start + i. False where that walk stops before the last level.
    bool lastRowRange(const Index& index, unsigned& start, unsigned& end);
    // The flat place of element idx of a one-level array, where indexToSequenceArraySize finds it
    // without growth; false for an array of more levels or a place past the row.
    bool firstLevelPlace(unsigned idx, unsigned& seq) const {
        if (levels_.size() != 1) return false;
        const std::vector<unsigned>& ends = levels_[0]->entries();
        if (ends.empty() || idx >= ends[0] || ends.back() == 0) return false;
        seq = idx;
        return true;
    }

    // As firstLevelPlace, and also the place just past the end of a one-level array of one row,
    // which the row then takes in, as indexToSequenceArraySize grows it: a row read element by
    // element grows without the walk.
    bool firstLevelAppend(unsigned idx, unsigned& seq) {
        if (firstLevelPlace(idx, seq)) return true;
        if (levels_.size() != 1) return false;
        AbstractCacheArraySize* level = levels_[0];
        if (level->size() != 1 || (*level)[0] != idx || idx == UINT_MAX) return false;
        (*level)[0] = idx + 1;
        seq = idx;
        return true;
    }

    // Checked access to the level list (throws the int 0 past its end).
    AbstractCacheArraySize* level(unsigned k) {
        if (k >= levels_.size()) throw 0;
        return levels_[k];
    }
    NumberArraySize* parent() const { return parent_; }

private:
    NumberArraySize* parent_;
    AbstractCacheArraySizeVector* own_;
    LevelList levels_;
};

}  // namespace CacheUtilCore
