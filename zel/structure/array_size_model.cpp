// Level sizes of nested ragged arrays: entry arithmetic, size kinds, rigidity and pointer sizes.
#include "zel/structure/array_size_model.h"

#include "zel/section/cache_section.h"
#include "zel/structure/number_array_size.h"
#include "zel/structure/rigid_size_tool.h"
#include "zel/structure/section_tool.h"

namespace CacheUtilCore {

// An index past the end throws an int, so a handler for std::exception does not catch it.
unsigned& AbstractCacheArraySize::at(unsigned i) {
    if (i >= sizes_.size()) throw 0;
    return sizes_[i];
}

// Changes existing entries only; assign is the variant that grows the level.
bool AbstractCacheArraySize::set(unsigned i, unsigned v) {
    if (i >= sizes_.size()) return false;
    sizes_[i] = v;
    return true;
}

// Grows the level when needed; entries skipped on the way are filled with 0, not with the previous
// end.
bool AbstractCacheArraySize::assign(unsigned i, unsigned v) {
    if (i >= sizes_.size()) sizes_.resize(static_cast<std::size_t>(i) + 1, 0u);
    sizes_[i] = v;
    return true;
}

// Longest row: the largest difference of consecutive cumulative ends.
unsigned AbstractCacheArraySize::searchMaxArraySize() const {
    // Ends {3, 5, 9} stand for rows of 3, 2 and 4, so the result is 4. The ends must not decrease,
    // since the unsigned difference would wrap.
    unsigned best = 0, prev = 0;
    for (unsigned e : sizes_) {
        const unsigned len = e - prev;
        if (len > best) best = len;
        prev = e;
    }
    return best;
}

// The last cumulative end is the total, so it alone tells whether any row has elements; the index
// plays no part here.
int AbstractCacheArraySize::positiveSize(const std::vector<unsigned>*) const {
    return (!sizes_.empty() && sizes_.back() != 0) ? 1 : 0;
}

// Kinds 2 and 4 (a number) and 3 (a pointer) are rigid by themselves. Other levels follow the
// global spec: 2 makes them rigid, 3 only when the level belongs to a vector of several levels.
bool ExtendedArraySize::rigidOperation() const {
    const int spec = getGlobalSpec();
    return common_.kind >= 2 || spec == 2 || (spec == 3 && common_.multi);
}

// Replaces whatever the level had, pointer included. Kind 4 later refuses a pointer, while kind 2
// still lets setPointer take over.
void ExtendedArraySize::setFixNumberSize(unsigned n, bool fixed) {
    common_.number = n;
    common_.pointer = nullptr;
    common_.kind = fixed ? 4 : 2;
}

// A null section is accepted and changes nothing. The first pointer stays: a second one is
// refused, as is one on a fixed number.
bool ExtendedArraySize::setPointer(CacheSection* section) {
    if (section == nullptr) return true;
    if (common_.kind == 3 || common_.kind == 4) return false;
    common_.pointer = section;
    common_.kind = 3;
    return true;
}

int ExtendedArraySize::getGlobalSpec() const {
    // Without a status the spec counts as 1, which rigidOperation does not treat as rigid.
    return common_.status ? static_cast<int>(common_.status->getArraySizeSpec()) : 1;
}

unsigned short ExtendedArraySize::dimPointerSize() const {
    CacheSection* p = getPointer();
    return p ? p->fullArrayDimension() : 0;
}

bool ExtendedArraySize::setPointerSize(const std::vector<unsigned>& index, unsigned value) {
    CacheSection* p = getPointer();
    if (!p) return false;
    // The store may extend, so a size can be set for an index the pointed-to section does not hold
    // yet.
    return p->setData(index, static_cast<int>(value), true);
}

bool ExtendedArraySize::getPointerSize(const std::vector<unsigned>& index, unsigned& out) const {
    out = 0;
    CacheSection* p = getPointer();
    if (!p) return false;
    CoreCacheDataInfo info{};
    if (!p->getData(index, info)) return false;
    // A negative or unset size reads as 0 rather than as a huge unsigned count.
    out = UtilCoreCacheArrayTool::pointerValue(info);
    return true;
}

// Returns 1 when a positive size is found, 0 when none is, -1 when it cannot be determined. An
// index shorter than the section's dimension covers a range of sizes, and one positive entry in it
// is enough.
int ExtendedArraySize::positivePointerSize(const std::vector<unsigned>* index) const {
    const unsigned n = index ? static_cast<unsigned>(index->size()) : 0u;
    const unsigned d = dimPointerSize();
    CacheSection* p = getPointer();
    if (n < d) {
        if (!p) return -1;
        unsigned first = 0, last = 0;
        const int r = NumberArrayTool::indexToSequenceRange(p->getArraySize(), d ? d - 1 : 0, index, first, last);
        if (r < 0) return -1;
        if (r == 0) return 0;
        for (unsigned s = first; s <= last; ++s) {
            int v = 0;
            bool isSet = false;
            if (p->getData(s, v, isSet) && isSet && v > 0) return 1;
            // Leaving before the increment keeps the loop finite even if last is the largest
            // unsigned value.
            if (s == last) break;
        }
        return 0;
    }
    unsigned v = 0;
    static const std::vector<unsigned> empty;
    if (!getPointerSize(index ? *index : empty, v)) return -1;
    return v > 0 ? 1 : 0;
}

int ExtendedArraySize::positiveSize(const std::vector<unsigned>* index) const {
    // A level that gets here through spec 2 alone has neither number nor pointer and falls through
    // to its stored ends.
    if (common_.kind >= 2 || getGlobalSpec() == 2) {
        if (common_.kind == 3) return positivePointerSize(index);
        if (common_.kind == 2 || common_.kind == 4) return common_.number != 0 ? 1 : 0;
    }
    return AbstractCacheArraySize::positiveSize(index);
}

// Tests entry i moved by add against the exclusive limit: with number 5 and entry 3, an add of 1
// passes and 2 does not. An unreadable pointer size counts as out of range.
bool ExtendedArraySize::checkRange(unsigned i, const std::vector<unsigned>& index, unsigned add) const {
    if (i >= index.size()) return false;
    const unsigned t = index[i] + add;
    if (common_.kind == 2 || common_.kind == 4) return t < common_.number;
    unsigned v = 0;
    if (!getPointerSize(index, v)) return false;
    return t < v;
}

void ExtendedArraySizeVector::initialArraySize(unsigned level, unsigned number, CacheSection* pointer,
                                               bool fixed) {
    // A level outside the vector is ignored silently. A nonzero number takes precedence over a
    // pointer, and with neither the level is variable.
    if (level >= levels_.size()) return;
    ExtendedArraySize& l = levels_[level];
    if (number != 0)
        l.setFixNumberSize(number, fixed);
    else if (pointer)
        l.setPointer(pointer);
    else
        l.variableLevel(0);
}

void ExtendedArraySizeVector::searchMaxSize() {
    for (auto& l : levels_) l.searchMaxSize();
}

// Gives each level the flag and status that its rigidity test reads; the flag reflects the number
// of levels at the time of the call.
void ExtendedArraySizeVector::markLevels() {
    const bool multi = levels_.size() > 1;
    for (auto& l : levels_) {
        l.partOfMultiArray(multi);
        l.setStatus(status_);
    }
}

// Only an explicit spec of 0 selects the default vector; a null status gets the extended one. The
// object comes from new, and the caller has to take it over.
AbstractCacheArraySizeVector* createAsizeArrayVector(StructureCacheStatus* status) {
    if (status && static_cast<int>(status->getArraySizeSpec()) == 0) return new DefaultArraySizeVector();
    return new ExtendedArraySizeVector(status);
}

}  // namespace CacheUtilCore
