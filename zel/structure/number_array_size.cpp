// Geometry of one array section. Level k holds one cumulative row end per element of level k-1;
// an index vector (i0, i1, ...) walks p0 = i0, pk = start(row p(k-1) at level k) + ik, and the
// flat position at the last level is the value's sequence number in the section's store.
#include "zel/structure/number_array_size.h"

#include <climits>
#include <cstdio>

#include "zel/section/cache_section.h"
#include "zel/structure/rigid_size_tool.h"
#include "zel/structure/section_tool.h"
#include "zel/structure/structure_cache_attribute.h"

namespace CacheUtilCore {

namespace {


int globalMode(StructureCacheStatus* status) {
    return status ? static_cast<int>(status->getArraySizeSpec()) : 1;
}

}  // namespace

// Only the section's own levels are built here. levels_ stays empty until appendRelation() joins
// them to the parent's, so that call has to come before any index walk; without it
// parentDimension() would wrap.
NumberArraySize::NumberArraySize(StructureCacheStatus* status, StructureCacheAttribute* attribute,
                                 NumberArraySize* parent)
    : parent_(parent), own_(createAsizeArrayVector(status)) {
    const unsigned d = attribute ? attribute->ownArrayDimension : 0u;
    if (d == 0) return;
    bool rigidMulti = false;
    const int mode = globalMode(status);
    // Mode 2 makes every own level rigid. Mode 3 does so for two or more own levels, and for a
    // one-level array when some enclosing array has more than one: a vector inside a matrix is
    // rigid, a vector inside a vector is not.
    if (mode == 2) {
        rigidMulti = true;
    } else if (mode == 3) {
        rigidMulti = d >= 2;
        for (NumberArraySize* p = parent; p && !rigidMulti; p = p->parent_)
            if (p->partDimension() > 1) rigidMulti = true;
    }
    own_->resize(d);
    for (unsigned k = 0; k < d; ++k) {
        own_->at(k)->resetSize();
        if (rigidMulti) own_->at(k)->variableLevel(1);
    }
}

// The enclosing arrays' levels in levels_ are borrowed from the parents' vectors, so just own_ is
// released.
NumberArraySize::~NumberArraySize() { delete own_; }

// Copies the parent's list, so the parent must have been joined first. The level objects stay
// shared: a row grown through a child is seen by the parent too.
bool NumberArraySize::appendRelation(StructureCacheStatus*, StructureCacheAttribute*, NumberArraySize* parent) {
    levels_.clear();
    if (parent) levels_ = parent->getSizeSequence();
    for (unsigned k = 0; k < own_->size(); ++k) levels_.push_back(own_->at(k));
    return true;
}

void NumberArraySize::normalizeAsizeVector(AbstractCacheArraySize* level) {
    if (level && level->size() == 0) level->push_back(0);
}

void NumberArraySize::nasizeInitialize(unsigned k) { own_->at(k)->resetSize(); }

void NumberArraySize::nasizeInitialize() {
    for (unsigned k = 0; k < own_->size(); ++k) nasizeInitialize(k);
}

bool NumberArraySize::atReset() {
    if (own_ == nullptr) return true;
    for (unsigned k = 0; k < own_->size(); ++k) {
        const std::vector<unsigned>& entries = own_->at(k)->entries();
        if (entries.size() != 1 || entries[0] != 0) return false;
    }
    return true;
}

void NumberArraySize::clear() {
    own_->clear();
    levels_.clear();
}

// The last end of the innermost level is the count of values: ends {2, 5} stand for rows of 2 and
// 3, thus 5.
unsigned NumberArraySize::sequenceSize() {
    if (levels_.empty() || levels_.back()->size() == 0) return 0;
    return levels_.back()->back();
}

unsigned NumberArraySize::sequenceSize(unsigned short k) {
    if (k >= levels_.size() || levels_[k]->size() == 0) return 0;
    return levels_[k]->back();
}

// On entry end is the range end found one level out, so this level needs that many rows. Missing
// rows repeat the last end and are thereby empty: {3} with end 3 becomes {3, 3, 3}. This padding
// also happens on reads.
void NumberArraySize::indexToSequenceAtLevelCore(AbstractCacheArraySize* level, unsigned, unsigned& seq,
                                                 unsigned& start, unsigned& end) {
    // The entries are read through entries(): no level kind overrides the entry access, and the
    // direct reads spare every value's index walk its indirect calls.
    const std::vector<unsigned>& entries = level->entries();
    const unsigned need = end > 1 ? end : 1u;
    if (entries.size() < need) {
        const unsigned last = entries.empty() ? 0u : entries.back();
        level->resize(need, last);
    }
    if (seq == 0) {
        start = 0;
        end = entries[0];
    } else {
        start = level->entryOrLast(seq - 1);
        end = level->entryOrLast(seq);
    }
}

// On entry seq is the row to look in, on success the flat position of element idx, which is the
// row number for the next level. With ends {2, 5}, seq 1 and idx 2 the row is [2, 5) and seq
// becomes 4.
bool NumberArraySize::indexToSequenceAtLevel(AbstractCacheArraySize* level, unsigned idx, unsigned& seq,
                                             unsigned& start, unsigned& end, bool extend) {
    indexToSequenceAtLevelCore(level, idx, seq, start, end);
    if (idx >= end - start) {
        // An index of 4294967295 cannot be reached by growth: the row length would wrap to 0.
        if (!extend || idx == UINT_MAX) return false;
        resizeAsize(level, seq, idx + 1);
        end = level->entryOrLast(seq);
    }
    seq = start + idx;
    return true;
}

bool NumberArraySize::indexToSequenceAtLevelRandomSet(AbstractCacheArraySize* level, unsigned idx, unsigned& seq,
                                                      unsigned& start, unsigned& end, bool extend, bool* grew,
                                                      unsigned* growCount) {
    indexToSequenceAtLevelCore(level, idx, seq, start, end);
    if (idx >= end - start) {
        // Growth beyond INT_MAX new elements cannot be mirrored in the value stores: refuse it
        // before any row changes.
        if (!extend || idx == UINT_MAX || idx + 1 - (end - start) > static_cast<unsigned>(INT_MAX)) return false;
        // Nor may the level's element count pass 4294967295: it would wrap.
        if (!level->entries().empty() && level->entries().back() > UINT_MAX - (idx + 1 - (end - start))) return false;
        const unsigned added = resizeAsizeWatchMaxSize(level, seq, idx + 1);
        if (growCount) *growCount = added;
        if (grew) *grew = true;
        end = level->entryOrLast(seq);
    }
    seq = start + idx;
    return true;
}

// Returns 1 when found, 0 when the walk fails, and -1 when rigidCheck is set and the missing
// element still lies in a rigid level's range. With extend, growth of outer levels remains even if
// a deeper level then fails.
int NumberArraySize::indexToSequenceArraySize(const Index& index, unsigned& seq, bool extend, bool rigidCheck) {
    seq = 0;
    const unsigned L = fullDimension();
    if (L == 0) return 1;
    unsigned walk = L;
    if (index.size() < L) {
        // A short index has to reach at least one own level; seq is then a position at the last
        // level walked, not a value's number.
        if (index.size() <= parentDimension()) return 0;
        walk = static_cast<unsigned>(index.size());
    }
    if (levels_[0]->entries().empty()) return 0;
    unsigned start = 0, end = 0;
    for (unsigned k = 0; k < walk; ++k) {
        if (!indexToSequenceAtLevel(levels_[k], index[k], seq, start, end, extend)) {
            if (rigidCheck && UtilCoreCacheArrayTool::checkIndexRigidRange(levels_, index, k, 0)) return -1;
            return 0;
        }
    }
    return 1;
}

bool NumberArraySize::lastRowRange(const Index& index, unsigned& start, unsigned& end) {
    start = end = 0;
    const unsigned L = fullDimension();
    if (L == 0 || index.size() != L || levels_[0]->entries().empty()) return false;
    unsigned seq = 0;
    for (unsigned k = 0; k + 1 < L; ++k)
        if (!indexToSequenceAtLevel(levels_[k], index[k], seq, start, end, false)) return false;
    indexToSequenceAtLevelCore(levels_[L - 1], 0, seq, start, end);
    return true;
}

// Besides growing rows, this walk makes room for the new elements in the section that owns each
// grown level, so that row ends and stores keep step. The early returns leave grew and growCount
// as passed, so the caller has to give them starting values.
bool NumberArraySize::indexToSequenceRandomSet(CacheSection* section, const Index& index, unsigned& seq,
                                               bool extend, bool& grew, unsigned& growCount, CacheSection** multi) {
    seq = 0;
    const unsigned L = fullDimension();
    if (L == 0) return true;
    unsigned walk = L;
    if (index.size() < L) {
        if (index.size() <= parentDimension()) return false;
        walk = static_cast<unsigned>(index.size());
    }
    if (levels_[0]->size() == 0) return false;
    grew = false;
    growCount = 0;
    unsigned start = 0, end = 0;
    for (unsigned k = 0; k < walk; ++k) {
        AbstractCacheArraySize* lvl = levels_[k];
        if (lvl->limitedSize() && !lvl->checkRange(k, index, 0)) return false;
        unsigned added = 0;
        bool grewHere = false;
        if (!indexToSequenceAtLevelRandomSet(lvl, index[k], seq, start, end, extend, &grewHere, &added))
            return false;
        if (!grewHere) continue;
        grew = true;
        growCount = added;
        // More new elements than positions up to seq would make first wrap below 0. A row of 2
        // starting at 0 and stored at index 4 gives added 3, seq 4 and first 2.
        if (added == 0 || added > seq + 1) continue;
        // The new elements sit at seq-added+1 .. seq of level k: make room for them in the
        // section that owns this level (empty rows below an outer level, nulls at the innermost).
        const unsigned first = seq - added + 1;
        CacheSection* owner = section ? section->getParentArrayLevel(static_cast<int>(k)) : nullptr;
        if (owner && owner->isArray(-1)) {
            const bool ok = owner->isStructure() ? owner->insertChildren(1, k, first, added, true)
                                                 : owner->insert(static_cast<int>(k), first, added, true);
            if (!ok) return false;
            if (multi && *multi == nullptr && owner->partArrayDimension() > 1) *multi = owner;
        }
    }
    return true;
}

// Makes row r at least n long and never shortens it. Ends are cumulative, so the later ones move
// by the same delta: {2, 5, 6} with r 1 and n 5 has target 7 and becomes {2, 7, 8}. The result
// counts new elements when the row grew; a row already long enough yields target instead.
unsigned NumberArraySize::resizeAsize(AbstractCacheArraySize* level, unsigned r, unsigned n) {
    const unsigned S = level->size();
    if (r >= S) {
        const unsigned e = S ? level->back() : 0u;
        // Rows skipped on the way to r come out empty: {2} with r 3 and n 4 becomes {2, 2, 2, 6}.
        level->resize(r, e);
        level->push_back(e + n);
        return n;
    }
    if (n == 0) return 0;
    const unsigned target = n + (r ? (*level)[r - 1] : 0u);
    if ((*level)[r] >= target) return target;
    const unsigned delta = target - (*level)[r];
    for (unsigned j = r; j < S; ++j) (*level)[j] += delta;
    return delta;
}

unsigned NumberArraySize::resizeAsizeWatchMaxSize(AbstractCacheArraySize* level, unsigned r, unsigned n) {
    const unsigned result = resizeAsize(level, r, n);
    level->watchMaxSize(r, true, true);
    return result;
}

// Here n is added to the row's length instead of being the length to reach: {2, 5} with r 0 and n
// 3 becomes {5, 8}. For a row not stored yet both meanings agree.
bool NumberArraySize::insertAsize(AbstractCacheArraySize* level, unsigned r, unsigned n) {
    const unsigned S = level->size();
    if (r < S) {
        if (n != 0)
            for (unsigned j = r; j < S; ++j) (*level)[j] += n;
        return true;
    }
    resizeAsize(level, r, n);
    return true;
}

// base is the flat position of the first element removed, and the run may cross row ends. Each end
// drops by the removed elements before it: {3, 6, 8} with r 0, base 2 and n 3 loses 1, 3 and 3 and
// becomes {2, 3, 5}.
bool NumberArraySize::deleteAsize(AbstractCacheArraySize* level, unsigned r, unsigned base, unsigned n) {
    const unsigned S = level->size();
    for (unsigned j = r; j < S; ++j) {
        unsigned& e = (*level)[j];
        // Ends never decrease along a level, so if one lies before base it is the first one looked
        // at, and a refusal leaves the level unchanged.
        if (e < base) return false;
        const unsigned d = e - base;
        e -= d < n ? d : n;
    }
    return true;
}

// Consecutive rows own one contiguous run: {2, 5, 9} with r 1 and count 2 gives start 2 and length
// 7. Rows past the last stored one count as empty.
bool NumberArraySize::getSequenceAreaAtChildLevel(AbstractCacheArraySize* level, unsigned r, unsigned count,
                                                  unsigned& start, unsigned& length) {
    const unsigned S = level->size();
    if (r == 0) {
        start = 0;
    } else {
        if (r - 1 >= S) return false;
        start = (*level)[r - 1];
    }
    unsigned end;
    if (r + count == 0)
        end = 0;
    else if (count == 0 || S == 0)
        end = start;
    else {
        unsigned last = r + count - 1;
        if (last > S - 1) last = S - 1;
        end = (*level)[last];
    }
    length = end - start;
    return true;
}

// Works outwards from the innermost level, because the search turns the position into its row
// number, which is the position one level out. With levels {2} and {2, 5}, 4 is offset 2 of row 1,
// and 1 is offset 1 of row 0: the index is (1, 2).
bool NumberArraySize::sequenceToIndex(unsigned seq, Index& index) {
    const unsigned L = fullDimension();
    if (L == 0) return false;
    index.resize(L);
    for (unsigned k = L; k-- > 0;) {
        unsigned offset = 0;
        if (ffce_asize_bysearch(*levels_[k], seq, offset) < 0) return false;
        index[k] = offset;
    }
    return true;
}

// Returns 1 if the walk holds, 0 after a miss, and a negative value when it cannot go on. With
// rowSizes it also records each level's row length; a rigid level reports its declared size and
// clears earlier misses.
int NumberArraySize::indexToSequenceMax(const Index& index, unsigned& seq, Index* rowSizes) {
    seq = 0;
    const unsigned L = fullDimension();
    if (L == 0) return 0;
    unsigned walk = L;
    if (index.size() < L) {
        if (index.size() <= parentDimension()) return -1;
        walk = static_cast<unsigned>(index.size());
    }
    if (levels_[0]->size() == 0) return -99;
    if (rowSizes) rowSizes->resize(walk, 0u);
    int miss = 0;
    unsigned start = 0, end = 0;
    for (unsigned k = 0; k < walk; ++k) {
        AbstractCacheArraySize* lvl = levels_[k];
        const int r = NumberArrayTool::indexToSequenceAtLevelOptional(this, lvl, index[k], seq, start, end, false);
        if (r == 0) {
            ++miss;
        } else if (r < 0) {
            if (!rowSizes) return -1;
            // The failed level gets an empty range, and the walk survives just when that level is
            // rigid; otherwise it ends with -1 below.
            start = end = 0;
            miss = -99;
        }
        if (!rowSizes) continue;
        if (lvl->rigidSize()) {
            (*rowSizes)[k] = lvl->hasNumberSize() ? lvl->getNumberSize()
                                                  : UtilCoreCacheArrayTool::getPointerNumber(&index, lvl, 0);
            miss = 0;
        } else if (miss < 0) {
            return -1;
        } else {
            (*rowSizes)[k] = miss > 0 ? 0u : end - start;
        }
    }
    return miss <= 0 ? 1 : 0;
}

bool NumberArraySize::insertIndex(const Index& index, bool before, bool insert, bool extend, unsigned count,
                                  int* level, unsigned* pos) {
    if (partDimension() == 0) return false;
    if (count == 0) return true;
    const bool grow = insert ? extend : false;
    unsigned parentRow = 0, insertAt = 0;
    // An insertion just lengthens this row, while an erase also needs the first flat position,
    // since it can cut into later rows.
    if (!NumberArrayTool::indexToSequenceOptional(this, index, parentRow, grow, true)) return false;
    if (!NumberArrayTool::indexToSequenceInsert(this, index, insertAt, grow, before)) return false;
    const unsigned L = fullDimension();
    const unsigned last = (index.size() < L ? static_cast<unsigned>(index.size()) : L) - 1;
    if (pos) *pos = insertAt;
    if (level) *level = static_cast<int>(last);
    AbstractCacheArraySize* lvl = levels_[last];
    if (insert) return insertAsize(lvl, parentRow, count);
    return deleteAsize(lvl, parentRow, insertAt, count);
}

bool NumberArraySize::indexSizeExtension(const Index& index, unsigned& size, unsigned short skip,
                                         unsigned short depth) {
    return ffce_size_from_index_extension(&index, levels_, size, skip, depth);
}

bool NumberArraySize::indexSizeDefault(const Index& index, unsigned& size, unsigned short skip,
                                       unsigned short depth) {
    return ffce_size_from_index_default(&index, levels_, size, skip, depth);
}

// Spreads the m rows starting at base over a block of count rows: row j moves to the flat position
// positions[j], and the places between become empty rows. With base 0, ends {2, 5}, positions {1,
// 3} and count 4 the ends become {0, 2, 2, 5}.
bool NumberArraySize::transferIndex(unsigned base, const Index& positions, unsigned count) {
    const unsigned m = static_cast<unsigned>(positions.size());
    if (count < m) return false;
    if (count == m) return true;
    if (partDimension() == 0) return false;
    AbstractCacheArraySize* lvl = levels_[parentDimension()];
    unsigned extra = count - m;
    unsigned at = base + m;
    if (lvl->size() < at) {
        extra += at - lvl->size();
        at = lvl->size();
    }
    if (!lvl->insert(at, static_cast<int>(extra), true, true)) return false;
    const unsigned blockEnd = base + count;
    unsigned filled = blockEnd;
    bool spreadAll = true;
    // Runs from the last row down, so that the old end at base + j is read before a fill reaches
    // it. This relies on ascending positions, none below its row's old place.
    for (unsigned j = m; j-- > 0;) {
        const unsigned target = positions[j];
        if (target >= blockEnd) {
            if (j != 0) return true;
            spreadAll = false;
            break;
        }
        const unsigned v = (*lvl)[base + j];
        for (unsigned p = target; p < filled && p < lvl->size(); ++p) (*lvl)[p] = v;
        filled = target;
    }
    const unsigned before = base ? (*lvl)[base - 1] : 0u;
    const unsigned stop = (spreadAll && m != 0) ? positions[0] : blockEnd;
    for (unsigned p = base; p < stop && p < lvl->size(); ++p) (*lvl)[p] = before;
    return true;
}

void NumberArraySize::debugArray() {
    for (AbstractCacheArraySize* lvl : levels_) {
        for (unsigned j = 0; j < lvl->size(); ++j) std::fprintf(stderr, "[%d]", static_cast<int>((*lvl)[j]));
        std::fprintf(stderr, "\n");
    }
}

}  // namespace CacheUtilCore
