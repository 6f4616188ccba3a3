// Defaults of the scalar and array section bases: sequence mapping through the array geometry,
// level ownership, the multi-level preprocessing of level inserts and erasures, and appends.
#include "zel/section/cache_section.h"

#include "zel/structure/number_array_size.h"
#include "zel/structure/structure_cache_attribute.h"

namespace CacheUtilCore {

namespace {

// Writes one element at a time with extend on, so the run may pass the current end. It stops at
// the first refusal and keeps what was written: for first 4 and count 3, a refusal at 5 leaves 4
// stored and 6 untried.
template <class T>
bool setEach(CacheSection& section, unsigned int first, const T* values, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i)
        if (!section.setData(first + i, values[i], true)) return false;
    return true;
}

}  // namespace

// The numeric array sections come back here for runs they can't write as a block, such as 4 values
// from position 8 when 10 are stored, which overlaps the end.
bool CacheSection::setRun(unsigned int first, const int* values, unsigned int count) {
    return setEach(*this, first, values, count);
}

bool CacheSection::setRun(unsigned int first, const double* values, unsigned int count) {
    return setEach(*this, first, values, count);
}

// A scalar has one place, so whatever the sequence number, the index keeps its length and becomes
// all zeros.
bool ScalarSection::sequenceToIndex(unsigned int, SectionIndex& index) {
    for (auto& i : index) i = 0;
    return true;
}

bool ScalarSection::erase(const SectionIndex& index, unsigned int count, bool) {
    if (count == 0) return true;
    // A primitive scalar holds one value, so a count above 1 makes no difference: the value is set
    // to null without extending.
    if (isPrimitive()) return setNull(index, false);
    return eraseChildren(index, count);
}

bool ScalarSection::attachRelation(StructureCacheStatus*, StructureCacheAttribute*, CacheSection* parent) {
    if (!parent) return false;
    return parent->addChild(this);
}

// The section owns its sizes: attachRelation creates them, and they are deleted here or when a
// relation is attached again.
ArraySection::~ArraySection() {
    delete sizes_;
    sizes_ = nullptr;
}

// The new sizes are built on those of the parent, so an array parent needs its own relation
// attached first. Attaching again deletes the old sizes, and a pointer got earlier from
// getSizeSequence is then no longer valid.
bool ArraySection::attachRelation(StructureCacheStatus* status, StructureCacheAttribute* attribute,
                                  CacheSection* parent) {
    NumberArraySize* parentSizes = parent ? parent->getArraySize() : nullptr;
    dropResting();
    delete sizes_;
    sizes_ = new NumberArraySize(status, attribute, parentSizes);
    return sizes_->appendRelation(status, attribute, parentSizes);
}

int ArraySection::indexToSequence(const SectionIndex& index, unsigned int& seq, bool extend, bool rigid) {
    if (!sizes_) {
        seq = 0;
        return 0;
    }
    // A plain lookup leaves the resting state alone; it is dropped only when the call may grow the
    // levels.
    if (extend) dropResting();
    return sizes_->indexToSequenceArraySize(index, seq, extend, rigid);
}

bool ArraySection::sequenceToIndex(unsigned int seq, SectionIndex& index) {
    return sizes_ ? sizes_->sequenceToIndex(seq, index) : false;
}

unsigned int ArraySection::sequenceSize() { return sizes_ ? sizes_->sequenceSize() : 0u; }

bool ArraySection::indexSize(const SectionIndex& index, unsigned int& size, unsigned short from, unsigned short to,
                             bool extension) {
    // Cleared first, so a section without sizes reports 0 along with the false result.
    size = 0;
    if (!sizes_) return false;
    if (extension) dropResting();
    return extension ? sizes_->indexSizeExtension(index, size, from, to)
                     : sizes_->indexSizeDefault(index, size, from, to);
}

// Without sizes all three dimensions read 0, so getParentArrayLevel finds no section and
// insertMultiArrayPreprocess leaves the insertion to its caller.
unsigned short ArraySection::parentArrayDimension() { return sizes_ ? sizes_->parentDimension() : 0; }
unsigned short ArraySection::fullArrayDimension() { return sizes_ ? sizes_->fullDimension() : 0; }
unsigned short ArraySection::partArrayDimension() { return sizes_ ? sizes_->partDimension() : 0; }

void ArraySection::debugArray() {
    if (sizes_) sizes_->debugArray();
}

// The clear methods of the array sections ask this to skip the reset when nothing is stored and
// the levels are untouched.
bool ArraySection::atReset() const { return !held_ && (sizes_ == nullptr || sizes_->atReset()); }

void ArraySection::resetArraySection() {
    held_ = false;
    if (sizes_) sizes_->reset();
}

// The caller gets a pointer to the section's own list and may change it, so the resting state is
// dropped before it is handed out.
UtilStdVector<AbstractCacheArraySize*>* ArraySection::getSizeSequence() {
    dropResting();
    return sizes_ ? &sizes_->getSizeSequence() : nullptr;
}

bool ArraySection::indexToSequenceRandomSet(const SectionIndex& index, unsigned int& seq, bool extend,
                                            bool& equilibrate, CacheSection** section) {
    // Set before the early return, so the caller can read it even when there are no sizes.
    equilibrate = false;
    if (!sizes_) return false;
    dropResting();
    unsigned scratch = 0;
    return sizes_->indexToSequenceRandomSet(this, index, seq, extend, equilibrate, scratch, section);
}

bool ArraySection::insertIndex(const SectionIndex& index, bool before, bool insert, bool extend,
                               unsigned int count, int* level, unsigned int* pos) {
    dropResting();
    return sizes_ ? sizes_->insertIndex(index, before, insert, extend, count, level, pos) : false;
}

// The section among this one and its parents whose own levels hold level number level + 1.
CacheSection* ArraySection::getParentArrayLevel(int level) {
    if (level < 0 || level >= fullArrayDimension()) return nullptr;
    for (CacheSection* s = this; s; s = s->parentSection()) {
        // A section's own levels run from its parent dimension up to, but not including, its full
        // dimension. If this section has 1 and 3 and its parent 0 and 1, level 2 is found here (1
        // < 3 and 3 <= 3) and level 0 in the parent.
        if (s->parentArrayDimension() < level + 1 && level + 1 <= s->fullArrayDimension()) return s;
    }
    return nullptr;
}

// An insertion at an outer level only adds empty rows to the next level.
bool ArraySection::insertMultiArrayPreprocess(int level, unsigned int& start, unsigned int& count, bool before,
                                              bool& result) {
    // False tells the caller that this is the innermost level and that it must insert the values
    // itself. With two dimensions, level 1 ends here, while level 0 goes on to add rows at level
    // 1.
    if (level + 1 >= fullArrayDimension()) return false;
    result = shiftIndex(static_cast<unsigned>(level + 1), start, count, &start, &count, before, true);
    return true;
}

// An erasure at an outer level removes the rows below it, level by level, down to the values.
bool ArraySection::eraseMultiArrayPreprocess(int& level, unsigned int& start, unsigned int& count, bool flag) {
    const int full = fullArrayDimension();
    int l = level + 1;
    // At the innermost level start and count already name values, so they are returned unchanged.
    if (l >= full) return true;
    level = l;
    // Each step overwrites start and count with the range it finds, which the next level then
    // takes as its input. With three dimensions and level 0 the steps are levels 1 and 2, after
    // which the range counts values.
    for (; l < full; ++l)
        if (!shiftIndex(static_cast<unsigned>(l), start, count, &start, &count, flag, false)) return false;
    level = full - 1;
    return true;
}

template <class T>
bool ArraySection::appendAtIndex(const SectionIndex& index, T v, bool extend, bool isNull) {
    unsigned seq = 0;
    // Needed here because the short way below reaches the sizes directly and skips
    // indexToSequence, which would otherwise do this.
    if (extend) dropResting();
    // A place in a one-level array's row, or (extend) just past its end, is found without the walk.
    const bool placed = index.size() == 1 && sizes_ != nullptr &&
                        (extend ? sizes_->firstLevelAppend(index[0], seq) : sizes_->firstLevelPlace(index[0], seq));
    // Only 0 is a refusal here, unlike in the getData readers, which ask with rigid on and treat
    // -1 as a case of its own.
    if (!placed && indexToSequence(index, seq, extend, false) == 0) return false;
    if (isNull) return null(seq, extend);
    // The type of v picks the set overload, and the section converts it to its own element type
    // there.
    return set(seq, v, extend);
}

bool ArraySection::appendData(const SectionIndex& index, unsigned char v, bool extend) {
    return appendAtIndex(index, v, extend, false);
}
bool ArraySection::appendData(const SectionIndex& index, short v, bool extend) {
    return appendAtIndex(index, v, extend, false);
}
bool ArraySection::appendData(const SectionIndex& index, int v, bool extend) {
    return appendAtIndex(index, v, extend, false);
}
bool ArraySection::appendData(const SectionIndex& index, double v, bool extend) {
    return appendAtIndex(index, v, extend, false);
}
bool ArraySection::appendData(const SectionIndex& index, const char* v, bool extend) {
    return appendAtIndex(index, v, extend, false);
}
// The 0 only gives the template a type; with isNull true the value is never stored.
bool ArraySection::appendNull(const SectionIndex& index, bool extend) {
    return appendAtIndex(index, 0, extend, true);
}

}  // namespace CacheUtilCore
