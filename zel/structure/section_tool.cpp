// Geometry questions over an array section's level list. Row of flat position p at level k:
// [end(p-1), end(p)) with end(-1) = 0, entries past the end of a level read as its last entry.
#include "zel/structure/section_tool.h"

#include <algorithm>

#include "zel/section/cache_section.h"
#include "zel/structure/number_array_size.h"
#include "zel/structure/rigid_size_tool.h"
#include "zel/structure/structure_cache_data.h"
#include "zel/structure/structure_component.h"
#include "zel/structure/structure_operation.h"

namespace CacheUtilCore {

namespace {

// Index entries from this value upwards are refused before any arithmetic. For 4294967295, i + 1
// would wrap to 0 and pass the row length test as if the entry existed.
constexpr unsigned kOpenEntry = 4294967294u;


// Row [start, end) of flat position p at a level.
void rowOf(AbstractCacheArraySize* level, unsigned p, unsigned& start, unsigned& end) {
    // Entries are running end positions, not lengths. With entries {2, 5}, position 1 gives the
    // row [2, 5) of three elements, and position 2 gives [5, 5), an empty row.
    start = p ? level->entryOrLast(p - 1) : 0u;
    end = level->entryOrLast(p);
}

NumberArraySize* sizesOf(CacheSection& section) { return section.getArraySize(); }

}  // namespace

namespace {

// Pads the level to a row per element of the enclosing range, then reads the row of seq.
void readRowOf(NumberArraySize* nas, AbstractCacheArraySize* level, unsigned seq, unsigned& start, unsigned& end) {
    // On entry end still describes the row chosen in the level above, and the reads below
    // overwrite it, so the padding has to come first. It is requested for plain lookups too,
    // whether or not the caller wants to grow.
    nas->resizeAsize(level, end ? end - 1 : 0u, 0);
    if (seq > 0) {
        rowOf(level, seq, start, end);
    } else {
        start = 0;
        end = level->entryOrLast(0);
    }
}

// Lengthens the row of seq to length elements and moves seq to entry i of the row.
void growRow(NumberArraySize* nas, AbstractCacheArraySize* level, unsigned i, unsigned length, unsigned& seq,
             unsigned start, unsigned& end) {
    // The resize needs seq while it still names the row in the level above. Afterwards end is read
    // again because the row has become longer, and only then does seq turn into a position within
    // this level.
    nas->resizeAsizeWatchMaxSize(level, seq, length);
    end = level->entryOrLast(seq);
    seq = start + i;
}

}  // namespace

// Descends one level: seq comes in as the position of the enclosing element and leaves as the
// position of entry i in this level. Returns 1 when the entry exists or was grown, 0 for an empty
// row and -1 for an entry out of range. Callers pass the same seq, start and end from level to
// level.
int NumberArrayTool::indexToSequenceAtLevelOptional(NumberArraySize* nas, AbstractCacheArraySize* level,
                                                    unsigned i, unsigned& seq, unsigned& start, unsigned& end,
                                                    bool grow) {
    if (i >= kOpenEntry) return -1;
    readRowOf(nas, level, seq, start, end);
    if (i + 1 <= end - start) {
        seq = start + i;
        return 1;
    }
    if (grow) {
        growRow(nas, level, i, i + 1, seq, start, end);
        return 1;
    }
    // An empty row has no position of its own, so seq is set to the element just before it, or to
    // 0 at the very beginning. The code 0 tells callers that this is not the element they asked
    // for.
    if (end == start) {
        seq = end ? end - 1 : 0u;
        return 0;
    }
    return -1;
}

int NumberArrayTool::indexToSequenceAtLevelInsertLast(NumberArraySize* nas, AbstractCacheArraySize* level,
                                                      unsigned i, unsigned& seq, unsigned& start, unsigned& end,
                                                      bool grow, bool atEnd) {
    if (i >= kOpenEntry) return -1;
    readRowOf(nas, level, seq, start, end);
    // With atEnd, i may equal the row length and names the place just behind the last element. In
    // the row [2, 5), entry 3 needs length 3 and gives seq 5 without growing; without atEnd it
    // needs length 4.
    const unsigned required = atEnd ? i : i + 1;
    if (required <= end - start) {
        seq = start + i;
        return 1;
    }
    if (!grow) return end == start ? 0 : -1;
    growRow(nas, level, i, required, seq, start, end);
    return 1;
}

namespace {

// Number of levels an index vector walks: 0 when it does not reach an own level.
bool walkedLevels(NumberArraySize* nas, std::size_t indexLength, unsigned& walk) {
    // Callers must test the result, since walk is set even when false is returned. With 3 levels,
    // 1 of them from the parent, an index of length 1 fails, length 2 walks 2 levels, and length 5
    // walks 3 with the extra entries ignored.
    const unsigned L = nas->fullDimension();
    walk = L;
    if (indexLength < L) {
        if (indexLength <= nas->parentDimension()) return false;
        walk = static_cast<unsigned>(indexLength);
    }
    return true;
}

}  // namespace

// Chains the single-level step from the top level down and fails at the first level whose entry is
// neither present nor grown. Without any levels the section holds one value, so seq 0 is a success
// for every index.
bool NumberArrayTool::indexToSequenceOptional(NumberArraySize* nas, const Index& index, unsigned& seq, bool grow,
                                              bool skipLast) {
    seq = 0;
    if (!nas || nas->fullDimension() == 0) return true;
    unsigned walk = 0;
    if (!walkedLevels(nas, index.size(), walk)) return false;
    auto& levels = nas->getSizeSequence();
    if (levels[0]->size() == 0) return false;
    // A lookup that may not grow is refused here when the last level it would walk is not
    // resizable. The test uses the full walk, so it has to stand before skipLast shortens it.
    if (!grow && !levels[walk - 1]->resizable()) return false;
    // Leaving out the last level makes seq the position of the element that encloses the wanted
    // row. For an index that walks a single level, no step is taken and seq stays 0.
    if (skipLast) --walk;
    unsigned start = 0, end = 0;
    for (unsigned k = 0; k < walk; ++k)
        if (indexToSequenceAtLevelOptional(nas, levels[k], index[k], seq, start, end, grow) < 1) return false;
    return true;
}

bool NumberArrayTool::indexToSequenceInsert(NumberArraySize* nas, const Index& index, unsigned& seq, bool grow,
                                            bool atEnd) {
    seq = 0;
    if (!nas || nas->fullDimension() == 0) return true;
    unsigned walk = 0;
    if (!walkedLevels(nas, index.size(), walk)) return false;
    auto& levels = nas->getSizeSequence();
    if (levels[0]->size() == 0) return false;
    unsigned start = 0, end = 0;
    // The upper levels must name existing or grown elements; the place behind the end is allowed
    // in the last level alone, which is why that level gets its own step below.
    for (unsigned k = 0; k + 1 < walk; ++k)
        if (indexToSequenceAtLevelOptional(nas, levels[k], index[k], seq, start, end, grow) < 1) return false;
    return indexToSequenceAtLevelInsertLast(nas, levels[walk - 1], index[walk - 1], seq, start, end, grow,
                                            atEnd) >= 1;
}

// Turns a partial index into the span of positions it covers. The result is 1 when the index fixes
// every level, 2 when deeper levels were left open, 0 without levels and -1 on failure. With
// levels {2} and {3, 5}, index {1} gives positions 3 to 4, and a null index gives 0 to 4.
int NumberArrayTool::indexToSequenceRange(NumberArraySize* nas, unsigned, const Index* index, unsigned& first,
                                          unsigned& last) {
    first = last = 0;
    if (!nas || nas->fullDimension() == 0) return 0;
    auto& levels = nas->getSizeSequence();
    const std::size_t n = index ? index->size() : 0;
    unsigned seq = 0, start = 0, end = 0;
    int code = 0;
    for (unsigned k = 0; k < nas->fullDimension(); ++k) {
        if (k < n) {
            if (!nas->indexToSequenceAtLevel(levels[k], (*index)[k], seq, start, end, false)) return -1;
            first = last = seq;
            code = 1;
        } else {
            if (!nextSequenceRange(nas, k, first, last)) return -1;
            code = 2;
        }
    }
    return code;
}

bool NumberArrayTool::nextSequenceRange(NumberArraySize* nas, unsigned k, unsigned& first, unsigned& last) {
    if (!nas) return false;
    if (nas->fullDimension() == 0) {
        first = last = 0;
        return true;
    }
    if (k >= nas->fullDimension()) return false;
    AbstractCacheArraySize* level = nas->getSizeSequence()[k];
    // first moves to the start of its row and last to the end of its own, so a span of several
    // elements stays contiguous one level down. An empty row behind other elements yields a last
    // that is one below first.
    if (first > 0) first = level->entryOrLast(first - 1);
    last = level->entryOrLast(last);
    // last is inclusive, hence the subtraction; an end of 0 is kept at 0 because it would
    // otherwise wrap to 4294967295.
    last = last ? last - 1 : 0u;
    return true;
}

int SectionTool::indexToSequenceMax(CacheSection& section, const Index& index, unsigned& seq, Index* rowSizes) {
    NumberArraySize* nas = sizesOf(section);
    if (nas) return nas->indexToSequenceMax(index, seq, rowSizes);
    if (rowSizes) rowSizes->clear();
    return index.empty() ? 1 : 0;
}

bool SectionTool::getArraySizeList(CacheSection& section, Index& sizes, bool all) {
    NumberArraySize* nas = sizesOf(section);
    if (!nas) return false;
    auto& levels = nas->getSizeSequence();
    if (levels.empty()) return true;
    const unsigned n = static_cast<unsigned>(levels.size());
    sizes.resize(n, 0u);
    // The order of the cases matters: a watched maximum or a fixed number is taken before a
    // pointer size, and the search through the rows is the last resort. Below the top level that
    // search needs all; otherwise the function returns false with the levels before this one
    // already written to sizes.
    for (unsigned k = 0; k < n; ++k) {
        AbstractCacheArraySize* l = levels[k];
        if (l->queryWatchMaxSize())
            sizes[k] = l->getNumberSize();
        else if (l->rigidSize() && l->hasNumberSize())
            sizes[k] = l->getNumberSize();
        else if (l->hasPointerSize())
            sizes[k] = UtilCoreCacheArrayTool::getPointerNumber(nullptr, l, static_cast<unsigned short>(n));
        else if (k == 0 || all)
            sizes[k] = l->searchMaxArraySize();
        else
            return false;
    }
    return true;
}

int SectionTool::getRowSizeIndex(CacheSection& section, const Index& index, unsigned& rowSize) {
    NumberArraySize* nas = sizesOf(section);
    if (nas && nas->fullDimension() > 0)
        return ffce_rowsize_from_index(&index, nas->getSizeSequence(), rowSize) ? 1 : 0;
    return index.empty() ? 1 : 0;
}

int SectionTool::positiveSize(CacheSection* section, const Index* index) {
    if (!section) return -1;
    if (!section->isArray(-1)) return section->sequenceSize() != 0 ? 1 : 0;
    NumberArraySize* nas = section->getArraySize();
    if (!nas) return -1;
    // b is the zero-based level to test. It is the first own level when the section has one,
    // otherwise the innermost parent level: with 2 parent levels it is 2 in the first case and 1
    // in the second.
    unsigned short b = section->parentArrayDimension();
    if (section->partArrayDimension() == 0 && b > 0) --b;
    // A level of a fixed size has places in every element around it: whether any is held is told by
    // the nearest open level around it.
    auto& levels = nas->getSizeSequence();
    while (b > 0 && b < levels.size() && levels[b]->rigidSize()) --b;
    return UtilCoreCacheArrayTool::positiveSize(&levels, index, b);
}

int SectionTool::indexToLastSequenceSize(CacheSection& section, const Index& index, unsigned& seq,
                                         unsigned& rowLength, unsigned* fixedSize) {
    NumberArraySize* nas = sizesOf(section);
    if (!nas) {
        seq = 0;
        rowLength = 1;
        return index.empty() ? 0 : -1;
    }
    seq = 0;
    if (nas->fullDimension() == 0) return 0;
    unsigned walk = 0;
    if (!walkedLevels(nas, index.size(), walk)) return -1;
    auto& levels = nas->getSizeSequence();
    if (levels[0]->size() == 0) return -99;
    // counter sums up the walk: 0 means that every level was found, a positive value that an
    // element is absent but tolerated, and -99 that an entry lies outside its row. openMissed
    // records whether an empty row was met on a level without a fixed size.
    int counter = 0;
    bool openMissed = false;
    unsigned start = 0, end = 0;
    for (unsigned k = 0; k < walk; ++k) {
        const int r = NumberArrayTool::indexToSequenceAtLevelOptional(nas, levels[k], index[k], seq, start, end,
                                                                      false);
        if (r == 0) {
            ++counter;
            if (!levels[k]->rigidSize()) openMissed = true;
        } else if (r < 0 && levels[k]->rigidSize() &&
                   index[k] < UtilCoreCacheArrayTool::getArrayRigidSize(levels, &index, k)) {
            // An element inside a declared size that was given no value holds nothing below it.
            ++counter;
            // Stopping with a positive counter makes the outcome "nothing held" instead of an
            // error, because the entry is within the declared size.
            break;
        } else if (r < 0) {
            seq = start = end = 0;
            counter = -99;
            break;
        }
    }
    // After an empty row the walk went on from the element before it, so the deeper seq and row
    // belong to a neighbour. They are dropped here by setting both results to 0.
    if (counter <= 0) {
        rowLength = end - start;
    } else {
        rowLength = 0;
        seq = 0;
    }
    if (fixedSize) {
        *fixedSize = rowLength;
        // A level of a fixed size has its places in every element of the levels above, but none in a
        // row of an open level that holds no such element.
        AbstractCacheArraySize* lastLevel = levels[walk - 1];
        // The declared size replaces the held length for callers that ask for it. A last level
        // fixed at 4 whose row holds nothing gives *fixedSize 4 and code 1, while rowLength stays
        // 0.
        if (lastLevel->rigidSize() && !openMissed) {
            if (lastLevel->hasNumberSize())
                *fixedSize = lastLevel->getNumberSize();
            else if (lastLevel->hasPointerSize())
                *fixedSize = UtilCoreCacheArrayTool::getPointerNumber(&index, lastLevel, 0);
            return 1;
        }
    }
    return counter == 0 ? 1 : (counter < 0 ? -1 : 0);
}

// The index vector is checked along its own path: each entry against the row that the entries
// before it select (an entry equal to the row length, one past the end, passes).
bool SectionTool::checkIndexRange(CacheSection& section, const Index& index) {
    NumberArraySize* nas = sizesOf(section);
    if (!nas || nas->fullDimension() == 0) return index.empty();
    auto& levels = nas->getSizeSequence();
    const unsigned m = std::min<unsigned>(nas->fullDimension(), static_cast<unsigned>(index.size()));
    if (m == 0 || levels[0]->size() == 0) return false;
    // As soon as a level of fixed size is reached, the rest of the index from that level on is
    // judged by the rigid check, here and in the loop below.
    if (levels[0]->rigidSize()) return UtilCoreCacheArrayTool::checkIndexRigidRange(levels, index, 0, 0);
    if ((*levels[0])[0] < index[0]) return false;
    unsigned p = index[0];
    for (unsigned k = 1; k < m; ++k) {
        if (levels[k]->rigidSize()) return UtilCoreCacheArrayTool::checkIndexRigidRange(levels, index, k, 0);
        unsigned start = 0, end = 0;
        rowOf(levels[k], p, start, end);
        // An empty row accepts any entry. For a row [2, 5), entry 3 passes as the place behind the
        // end and entry 4 fails.
        if (end > start && end - start < index[k]) return false;
        p = start + index[k];
    }
    return true;
}

namespace {

// True when the remembered sizes were walked along the same path up to the index's last entry (no
// level of a fixed or pointer-given size, whose size may depend on more than the path) and that
// last entry lies inside its row: a walk would then find the very same sizes.
bool sameRow(const SectionTool::RowSizes& rows, const SectionTool::Index& index) {
    // The length tests must come first: they guarantee that index and sizes have a last element
    // before back() reads it, and that std::equal stays within index.
    return rows.valid && rows.prefix.size() + 1 == index.size() && rows.sizes.size() == index.size() &&
           index.back() < rows.sizes.back() && std::equal(rows.prefix.begin(), rows.prefix.end(), index.begin());
}

bool anyRigidLevel(NumberArraySize* nas, unsigned walk) {
    auto& levels = nas->getSizeSequence();
    for (unsigned k = 0; k < walk && k < levels.size(); ++k) {
        if (levels[k]->rigidSize()) return true;
    }
    return false;
}

bool nextIndex(CacheSection& section, SectionTool::Index& index, bool check, unsigned short* carries,
               SectionTool::RowSizes* rows) {
    NumberArraySize* nas = sizesOf(section);
    if (!nas || nas->fullDimension() == 0) return index.empty();
    unsigned walk = 0;
    if (!walkedLevels(nas, index.size(), walk)) return false;
    // Called once per value when a file is written: the row sizes reuse one buffer.
    thread_local SectionTool::Index scratch;
    SectionTool::Index& rowSizes = rows ? rows->sizes : scratch;
    if (rows == nullptr || !sameRow(*rows, index)) {
        // The mark is cleared before the walk, so an early return cannot leave half-filled sizes
        // that look valid to the next call.
        if (rows) rows->valid = false;
        unsigned seq = 0;
        rowSizes.clear();
        if (nas->indexToSequenceMax(index, seq, &rowSizes) < 0) return false;
        // The sizes are kept just for an index without surplus entries, since sameRow compares the
        // prefix with everything but the last entry of the index.
        if (rows && walk == index.size() && !anyRigidLevel(nas, walk)) {
            rows->prefix.assign(index.begin(), index.end() - 1);
            rows->valid = true;
        }
    }
    if (rowSizes.size() < walk) return false;
    if (index[0] >= rowSizes[0]) return false;
    // An entry beyond its row is pulled back to the row length. In the last level, 9 in a row of 3
    // becomes 3, and the increment below then carries. Level 0 needs no such step because it was
    // tested above.
    for (unsigned k = 1; k < walk; ++k)
        if (rowSizes[k] > 0 && index[k] >= rowSizes[k]) index[k] = rowSizes[k];
    // A row held empty has no elements, nor has any level under it, a level of a fixed size too: the
    // step goes to the next entry of the level above it.
    unsigned k = walk - 1;
    // Finds the outermost empty row above the last level and steps from there. With row sizes {3,
    // 0, 4}, index {0, 0, 0} moves straight to {1, 0, 0} with 2 carries, since the skipped level
    // counts as well.
    for (unsigned j = 1; j < k; ++j) {
        if (rowSizes[j] == 0) {
            for (unsigned n = j + 1; n < walk; ++n) index[n] = 0;
            k = j;
            break;
        }
    }
    unsigned short carry = static_cast<unsigned short>(walk - 1 - k);
    ++index[k];
    // Carries like an odometer: with row sizes {2, 3}, {0, 2} becomes {1, 0} with one carry, and
    // {1, 2} ends the walk. The sizes belong to the path before the step, so the new position may
    // lie in a row that is empty. The index has been changed even when false is returned.
    while (index[k] >= rowSizes[k]) {
        if (k == 0) return false;
        ++index[k - 1];
        index[k] = 0;
        ++carry;
        --k;
    }
    if (carries) *carries = carry;
    return check ? SectionTool::checkIndexRange(section, index) : true;
}

}  // namespace

bool SectionTool::getNextIndex(CacheSection& section, Index& index, bool check, unsigned short* carries) {
    return nextIndex(section, index, check, carries, nullptr);
}

// Reports what lies from the index to the end of its innermost row. A row of 5 with last entry 2
// gives left 3 and rowLength 5. If the caller passes fixedSize and the declared size is 8,
// rowLength becomes 8 and *fixedSize 6.
bool SectionTool::getLastSequenceSize(CacheSection& section, Index& index, unsigned& seq, unsigned& left,
                                      unsigned& rowLength, unsigned* fixedSize) {
    rowLength = 0;
    if (section.partArrayDimension() > 0) {
        const int r = indexToLastSequenceSize(section, index, seq, left, fixedSize);
        if (r < 0) return false;
        rowLength = left;
        const unsigned last = index.empty() ? 0u : index.back();
        left = left < last ? 0u : left - last;
        if (fixedSize) {
            rowLength = *fixedSize;
            *fixedSize = *fixedSize < last ? 0u : *fixedSize - last;
        }
        // Nothing is held, so left and seq are cleared, but rowLength and *fixedSize keep the
        // declared places. SectionIndexIterator relies on them to visit such places.
        if (r == 0) {
            left = 0;
            seq = 0;
        }
        return true;
    }
    // A section without own levels holds one value per element of the arrays around it, so left is
    // 1 or 0. Code -1 still counts as one place in *fixedSize, while the remaining codes other
    // than 1 report no place at all.
    if (section.fullArrayDimension() > 0) {
        const int r = section.indexToSequence(index, seq, false, true);
        if (r == -1) {
            left = 0;
        } else if (r == 1) {
            left = 1;
        } else {
            left = 0;
            if (fixedSize) *fixedSize = 0;
            return true;
        }
        if (fixedSize) *fixedSize = 1;
        return true;
    }
    seq = 0;
    left = 1;
    if (fixedSize) *fixedSize = 1;
    return true;
}

namespace {

bool nextLastSequence(CacheSection& section, SectionTool::Index& index, unsigned rowEnd, bool check,
                      SectionTool::RowSizes* rows) {
    if (section.partArrayDimension() > 0) {
        // Putting the last entry on the final element of the row forces the next step to carry
        // into another row. With rowEnd 5 the entry becomes 4, and the increment then reaches the
        // row length.
        if (!index.empty()) index.back() = rowEnd ? rowEnd - 1 : 0u;
        return SectionTool::getNextIndex(section, index, false, nullptr);
    }
    if (section.fullArrayDimension() > 0) return nextIndex(section, index, check, nullptr, rows);
    // A single value has no next position, yet the answer is true and index stays as it was, so a
    // loop over it must end by other means.
    return true;
}

}  // namespace

bool SectionTool::getLastSequenceNextIndex(CacheSection& section, Index& index, unsigned rowEnd) {
    return nextLastSequence(section, index, rowEnd, true, nullptr);
}

// The end-of-array answer is dropped here, so the caller has to limit its own walk. Passing the
// same rows object again saves the level walk while the index stays in one row.
void SectionTool::advanceLastSequenceIndex(CacheSection& section, Index& index, unsigned rowEnd, RowSizes* rows) {
    nextLastSequence(section, index, rowEnd, false, rows);
}

unsigned SectionTool::getTopArraySize(CacheSection& section) {
    NumberArraySize* nas = sizesOf(section);
    if (!nas || nas->fullDimension() == 0) return 0;
    auto& levels = nas->getSizeSequence();
    if (levels[0]->rigidSize()) return UtilCoreCacheArrayTool::getArrayRigidSize(levels, nullptr, 0);
    return levels[0]->size() ? (*levels[0])[0] : 0u;
}

bool SectionTool::setInitialFixArraySize(StructureCacheComponent* component, unsigned level, unsigned size,
                                         StructureCacheComponent* pointer, int slot, bool) {
    if (!component) return false;
    const unsigned n = component->dimSection();
    const unsigned first = slot < 0 ? 0u : static_cast<unsigned>(slot);
    const unsigned last = slot < 0 ? n : first + 1;
    // A negative slot covers all slots of the component. A missing section stops the loop with
    // false, after the slots before it have been set; sections without a size vector are passed
    // over and do not count as failures.
    for (unsigned s = first; s < last; ++s) {
        CacheSection* sec = component->section(s);
        if (!sec) return false;
        CacheSection* pointerSection = pointer ? pointer->section(s) : nullptr;
        NumberArraySize* nas = sec->getArraySize();
        if (nas && nas->getSizeVector()) nas->getSizeVector()->initialArraySize(level, size, pointerSection, true);
    }
    return true;
}

SectionIndexIterator::SectionIndexIterator(CacheSection* section) : section_(section) { initialize(); }

SectionIndexIterator::SectionIndexIterator(CacheSection* section, int level) : section_(section) {
    // Climbs to the nearest enclosing section with no more than level dimensions, so the walk runs
    // over the outer arrays alone. If none qualifies, the given section is kept.
    for (CacheSection* s = section; s; s = s->parentSection()) {
        if (s->fullArrayDimension() <= level) {
            section_ = s;
            break;
        }
    }
    initialize();
}

// current_ is the index being handed out and walk_ the start of the row to load next. A rowBound_
// of 0 makes the first IsDone load a row. top_ is read once, so a top level that grows during the
// walk does not lengthen it.
void SectionIndexIterator::initialize() {
    rowBound_ = 0;
    top_ = section_ ? SectionTool::getTopArraySize(*section_) : 0u;
    const unsigned n = section_ ? section_->fullArrayDimension() : 0u;
    current_.assign(n, 0u);
    walk_.assign(n, 0u);
}

void SectionIndexIterator::First() {
    rowBound_ = 0;
    std::fill(current_.begin(), current_.end(), 0u);
    std::fill(walk_.begin(), walk_.end(), 0u);
}

// Rows without elements hand out nothing: the walk goes on to the next row that has one.
bool SectionIndexIterator::IsDone() {
    // True means that an item is ready, so loops run while the answer is true. Call it once per
    // item: when the current row is used up, or the section has no own levels, a call moves on to
    // the next row.
    if (!current_.empty() && current_.back() < rowBound_) return true;
    while (!walk_.empty() && walk_[0] < top_) {
        current_ = walk_;
        unsigned seq = 0, left = 0, rowLength = 0;
        if (!SectionTool::getLastSequenceSize(*section_, walk_, seq, left, rowLength, &rowBound_)) return false;
        // No row after this one: the walk ends with it.
        if (!SectionTool::getLastSequenceNextIndex(*section_, walk_, rowLength)) walk_[0] = top_;
        if (rowBound_ > 0) return true;
    }
    return false;
}

// out is lengthened when too short but not cut, so entries behind the section's own dimensions
// keep their values.
void SectionIndexIterator::CurrentItem(std::vector<unsigned>& out) {
    if (out.size() < current_.size()) out.resize(current_.size());
    std::copy(current_.begin(), current_.end(), out.begin());
}

// Moves within the row alone; the change to another row happens in the next IsDone call, which
// compares this entry with rowBound_.
void SectionIndexIterator::Next() {
    if (!current_.empty()) ++current_.back();
}

}  // namespace CacheUtilCore

using CacheUtilCore::AbstractCacheArraySize;
using CacheUtilCore::CacheSection;
using CacheUtilCore::NumberArraySize;

// Any nonzero flag selects slot 1. The result tells whether the component was found, and *out is
// left untouched when it was not.
bool futl_get_asize_value(unsigned flag, int id, StructureCacheOperation* operation,
                          CacheSection** out) {
    CacheUtilCore::StructureCacheData* data = operation ? operation->getCacheData() : nullptr;
    CacheUtilCore::StructureCacheComponent* c = data ? data->getComponent(id) : nullptr;
    if (!c) return false;
    *out = c->section(flag != 0 ? 1u : 0u);
    return true;
}

bool futl_normalize_uint_vector(const std::vector<unsigned>& in, std::vector<unsigned>& out, bool cut) {
    if (in.empty()) {
        out.clear();
        return true;
    }
    // Looks for the first entry that would be negative as a signed int. With an empty out, {3,
    // 4294967295, 2} becomes {3} when cut is set and {3, 0, 0} otherwise, so the valid 2 behind
    // the bad entry is dropped too.
    std::size_t k = 0;
    while (k < in.size() && in[k] < 2147483648u) ++k;
    if (k == in.size()) {
        out = in;
    } else if (cut) {
        out.resize(k, 0u);
        std::copy(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(k), out.begin());
    } else {
        out.resize(in.size(), 0u);
        std::copy(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(k), out.begin());
    }
    return true;
}

// Finds the position of an index and pulls entries outside their row back to the last element.
// Returns 1 for an exact hit, 0 when something was pulled back, the index was too long or there is
// nothing to search, and -1 when the index is too short.
int futl_index_to_sequence_max(const std::vector<unsigned>& index, CacheSection* section, unsigned& seq,
                               std::vector<unsigned>* rowSizes) {
    seq = 0;
    NumberArraySize* nas = section ? section->getArraySize() : nullptr;
    if (!nas || nas->fullDimension() == 0) return 0;
    const unsigned L = nas->fullDimension();
    if (index.size() < L) return -1;
    int counter = index.size() > L ? 1 : 0;
    auto& levels = nas->getSizeSequence();
    if (rowSizes) rowSizes->resize(L, 0u);
    if (levels[0]->size() == 0 || (*levels[0])[0] == 0) {
        if (rowSizes) std::fill(rowSizes->begin(), rowSizes->end(), 0u);
        return 0;
    }
    unsigned start = 0, end = (*levels[0])[0], row = end, d = 0;
    for (unsigned k = 0; k < L; ++k) {
        d = start + index[k];
        // With levels {2} and {3, 5}, index {1, 4} gives d = 3 + 4 = 7, which is pulled back to 4;
        // the row sizes are {2, 2} and the result is 0. The signed test also catches positions of
        // 2147483648 and above.
        if (static_cast<int>(d) < 0 || d >= end) {
            d = end - 1;
            ++counter;
        }
        if (rowSizes) (*rowSizes)[k] = row;
        if (k + 1 < L) {
            AbstractCacheArraySize* next = levels[k + 1];
            const unsigned n = next->size();
            auto entry = [&](unsigned i) { return n == 0 ? 0u : (i < n ? (*next)[i] : (*next)[n - 1]); };
            // An end of 0 leaves d at 4294967295, which is -1 as a signed int. Such a d is treated
            // like position 0, so d - 1 is not used as an entry number.
            start = (static_cast<int>(d) <= 0) ? 0u : entry(d - 1);
            end = entry(static_cast<int>(d) <= 0 ? 0u : d);
            row = end - start;
        }
    }
    seq = d;
    return counter == 0 ? 1 : 0;
}

// Follows the last element of each level downwards, so the sizes are those of the last rows and
// not the largest ones. Levels {2} and {3, 5} give {2, 2}, although the first row holds 3
// elements.
bool futl_index_max(CacheSection* section, std::vector<unsigned>& sizes) {
    NumberArraySize* nas = section ? section->getArraySize() : nullptr;
    if (!nas) {
        sizes.clear();
        return false;
    }
    const unsigned L = nas->fullDimension();
    if (L == 0) return false;
    auto& levels = nas->getSizeSequence();
    sizes.assign(L, 0u);
    if (levels[0]->size() == 0 || (*levels[0])[0] == 0) return false;
    unsigned c = (*levels[0])[0];
    sizes[0] = c;
    for (unsigned k = 1; k < L; ++k) {
        if (c == 0) {
            sizes[k] = 0;
            continue;
        }
        AbstractCacheArraySize* lvl = levels[k];
        const unsigned n = lvl->size();
        auto entry = [&](unsigned i) { return n == 0 ? 0u : (i < n ? (*lvl)[i] : (*lvl)[n - 1]); };
        const unsigned start = c > 1 ? entry(c - 2) : 0u;
        const unsigned end = entry(c - 1);
        sizes[k] = end - start;
        // end is the number of elements in this level up to the row just read, so the next pass
        // picks the row of its last element. Once it is 0, all deeper sizes are 0.
        c = end;
    }
    return true;
}

bool futl_get_next_index(CacheSection* section, std::vector<unsigned>& index, const std::vector<unsigned>& limit,
                         unsigned& carries) {
    unsigned seq = 0;
    std::vector<unsigned> rs;
    if (futl_index_to_sequence_max(index, section, seq, &rs) < 0) return false;
    carries = 0;
    const std::size_t n = std::min({limit.size(), index.size(), rs.size()});
    if (n == 0) return false;
    if (index[0] >= rs[0]) return false;
    if (n > 1) {
        // Stops when every entry below the top level is already at or past the end of a row that
        // has elements; a single entry inside its row, or an empty row, lets the step go on.
        bool allPast = true;
        for (std::size_t k = 1; k < n; ++k)
            if (!(rs[k] > 0 && index[k] >= rs[k])) allPast = false;
        if (allPast) return false;
    }
    std::size_t k = n - 1;
    ++index[k];
    while (index[k] >= rs[k]) {
        if (k == 0) return false;
        index[k] = 0;
        ++index[k - 1];
        ++carries;
        --k;
    }
    // The top limit is inclusive: with limit[0] = 1, top entries 0 and 1 pass and 2 ends the walk.
    // index has already been moved when this returns false.
    if (index[0] > limit[0]) return false;
    bool allOver = true;
    for (std::size_t j = 0; j < n; ++j)
        if (!(limit[j] != 0 && index[j] > limit[j])) allOver = false;
    return !allOver;
}
