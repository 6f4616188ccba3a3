// Size arithmetic honouring rigid levels. Element count below a prefix (i0 .. iu-1): walk the
// rows that the prefix selects, then widen the range level by level; a rigid level contributes its
// declared size instead of the stored ends, accumulated per group:
//   new[j] = (old[j] - old[j-1]) * m + new[j-1]      (group j multiplied by m)
#include "zel/structure/rigid_size_tool.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "zel/section/cache_section.h"
#include "zel/structure/array_equilibration.h"
#include "zel/structure/number_array_size.h"
#include "zel/structure/section_tool.h"
#include "zel/structure/structure_iterator.h"

namespace CacheUtilCore {

namespace {


// Multiplies every group of a cumulative accumulator by m.
void multiplyGroups(std::vector<unsigned>& acc, unsigned m) {
    unsigned oldPrev = 0, newPrev = 0;
    for (auto& e : acc) {
        // The old end is kept apart, as the next group's length is measured from it: {2, 5} times
        // 3 gives 6 and then (5 - 2) * 3 + 6 = 15.
        const unsigned old = e;
        e = (old - oldPrev) * m + newPrev;
        oldPrev = old;
        newPrev = e;
    }
}

// The size walk shared by the default and the extension form.
bool sizeFromIndex(const std::vector<unsigned>* index, LevelList& levels, unsigned& size, unsigned short skip,
                   unsigned short depth, bool extension) {
    size = 0;
    if (levels.empty() || levels[0]->size() == 0) return false;
    const unsigned L = static_cast<unsigned>(levels.size());
    const unsigned len = index ? static_cast<unsigned>(index->size()) : 0u;
    const unsigned d = std::min(len, L);
    // skip drops trailing components of the prefix, and is ignored if longer than the prefix.
    // depth 0 then goes down to the innermost level, 65535 stops at the prefix, and another value
    // goes that many levels below it. With levels {2} and {2, 5}, prefix (1) and depth 0 the row
    // [2, 5) is reached and the size is 3.
    const unsigned used = skip <= d ? d - skip : d;
    unsigned count;
    if (depth == 0)
        count = L;
    else if (depth == 65535)
        count = used;
    else
        count = std::min(L, used + depth);
    unsigned start = 0, end = (*levels[0])[0];
    size = end;
    bool seen = false, rigidAbove = false;
    unsigned short effective = 0;
    if (extension) {
        // A result of 1 means that the rigid run starting here has already given the final size; 2
        // means that the level is rigid but an open one follows before the last level, so the
        // stored ends are still walked.
        const int r = UtilCoreCacheArrayTool::calcRigidSize(seen, effective, 0, static_cast<unsigned short>(count),
                                                            static_cast<unsigned short>(used), index, levels, start,
                                                            end, size);
        if (r < 0) return false;
        if (r == 1) return true;
        rigidAbove = r == 2;
    }
    for (unsigned i = 1; i < count; ++i) {
        if (extension) {
            const int r = UtilCoreCacheArrayTool::calcRigidSize(
                seen, effective, static_cast<unsigned short>(i), static_cast<unsigned short>(count),
                static_cast<unsigned short>(used), index, levels, start, end, size);
            if (r < 0) return false;
            if (r == 1) return true;
            rigidAbove = r == 2;
        }
        AbstractCacheArraySize* lvl = levels[i];
        // Below the prefix the whole range is widened to the children of its elements. A bound of
        // 0 stays 0, as there is no row before the first.
        if (i > used) {
            start = start ? lvl->entryOrLast(start - 1) : 0u;
            end = end ? lvl->entryOrLast(end - 1) : 0u;
        } else {
            const unsigned l = start + (*index)[i - 1];
            if (l >= end) {
                // An element that is not stored ends the default form. The extension form can go
                // on with an empty range when the index lies within the range of the rigid level
                // above.
                if (!(extension && rigidAbove && UtilCoreCacheArrayTool::checkIndexRigidRange(levels, *index, i - 1, 0)))
                    return false;
                start = end = 0;
            } else {
                start = l ? lvl->entryOrLast(l - 1) : 0u;
                end = lvl->entryOrLast(l);
            }
        }
        size = end - start;
    }
    // When the prefix names an element instead of a row, the answer is 1 or 0 for whether it
    // exists: in a row of 3, last component 2 gives 1 and 3 gives 0. The default form does this
    // for a full index, the extension form for a prefix reaching the last level walked.
    const unsigned limit = extension ? count : L;
    if (used < limit || used == 0) return true;
    size = (*index)[used - 1] >= size ? 0u : (size ? 1u : 0u);
    return true;
}

}  // namespace

unsigned UtilCoreCacheArrayTool::pointerValue(const CoreCacheDataInfo& info) {
    if (!info.set) return 0;
    switch (info.type) {
    case BaseShort:
        return info.value.shortValue >= 0 ? static_cast<unsigned>(info.value.shortValue) : 0u;
    case BaseInt:
    case BaseLong:
    case BaseId:
    case BaseIdRef:
        return info.value.intValue >= 0 ? static_cast<unsigned>(info.value.intValue) : 0u;
    case BaseFloat:
    case BaseDouble: {
        const double v = info.value.doubleValue;
        // The negated comparison also sends NaN to 0. Large values are capped before the cast,
        // because converting a double that does not fit into unsigned is undefined. Fractions are
        // cut: 2.9 gives 2.
        if (!(v >= 0.0)) return 0;
        if (v >= 4294967295.0) return 4294967295u;
        return static_cast<unsigned>(v);
    }
    default:
        return 0;
    }
}

// A missing section, a failed read and an unset value all give 0, so the caller cannot tell them
// from a declared size of 0. Without an index the section is read at n zeros.
unsigned UtilCoreCacheArrayTool::getPointerNumber(const Index* index, AbstractCacheArraySize* level,
                                                  unsigned short n) {
    CacheSection* p = level ? level->getPointer() : nullptr;
    if (!p) return 0;
    CoreCacheDataInfo info{};
    const Index zeros(n, 0u);
    if (!p->getData(index ? *index : zeros, info)) return 0;
    return pointerValue(info);
}

// A fixed number wins over a pointer section, and the length of the stored row is the last resort.
// A level past the list throws the int 0.
unsigned UtilCoreCacheArrayTool::getArrayRigidSize(LevelList& levels, const Index* index, unsigned short k) {
    if (k >= levels.size()) throw 0;
    AbstractCacheArraySize* lvl = levels[k];
    if (lvl->hasNumberSize()) return lvl->getNumberSize();
    if (lvl->hasPointerSize()) return getPointerNumber(index, lvl, 0);
    static const Index empty;
    const Index& idx = index ? *index : empty;
    // Cuts the index to its first k components, which choose the row at level k; depth 1 then
    // yields the length of that row. With three components and k 1, skip is 2.
    const auto skip = static_cast<unsigned short>(idx.size() > k ? idx.size() - k : 0u);
    unsigned s = 0;
    // A level made rigid by the global mode alone has no declared size: its stored row length
    // stands (the extension form would come back here without end).
    const bool ok = lvl->rigidSize() ? ffce_size_from_index_default(&idx, levels, s, skip, 1)
                                     : ffce_size_from_index_extension(&idx, levels, s, skip, 1);
    return ok ? s : 0u;
}

// Returns 0 for a level that is not rigid, 2 for one ahead of the trailing rigid run, 1 when size
// has been worked out and -1 on failure. seen and effective carry the start of the run from call
// to call within one walk, so it is searched for once.
int UtilCoreCacheArrayTool::calcRigidSize(bool& seen, unsigned short& effective, unsigned short i,
                                          unsigned short count, unsigned short used, const Index* index,
                                          LevelList& levels, unsigned start, unsigned end, unsigned& size) {
    if (i >= levels.size() || !levels[i]->rigidSize()) return 0;
    const auto last = static_cast<unsigned short>(count ? count - 1 : 0);
    if (!seen) {
        if (!effectiveRigidArrayLevel(levels, i, last, effective)) return -1;
        seen = true;
    }
    if (i < effective) return 2;
    return getArrayRigidRepeatSize(levels, index, used, i, last, start, end, size) ? 1 : -1;
}

// Finds where the unbroken run of rigid levels ending at last begins. For rigid, open, rigid,
// rigid the result is 2; if last itself is open it is last + 1, which no level of the walk
// reaches.
bool UtilCoreCacheArrayTool::effectiveRigidArrayLevel(LevelList& levels, unsigned short from, unsigned short last,
                                                      unsigned short& effective) {
    const unsigned L = static_cast<unsigned>(levels.size());
    if (L == 0 || levels[0]->size() == 0 || from > last || from >= L) return false;
    if (last >= L) last = static_cast<unsigned short>(L - 1);
    effective = static_cast<unsigned short>(last + 1);
    for (int j = last; j >= 0 && levels[static_cast<unsigned>(j)]->rigidSize(); --j) {
        effective = static_cast<unsigned short>(j);
        if (j == 0 || j < from) break;
    }
    return true;
}

// Works out the rigid run from level i to last by declared sizes instead of stored ends. On entry
// size is the element count of the range above and start and end are its bounds; on success size
// holds the result.
bool UtilCoreCacheArrayTool::getArrayRigidRepeatSize(LevelList& levels, const Index* index, unsigned short used,
                                                     unsigned short i, unsigned short last, unsigned start,
                                                     unsigned end, unsigned& size) {
    const unsigned L = static_cast<unsigned>(levels.size());
    if (L == 0 || levels[0]->size() == 0) return false;
    // An empty range above holds nothing. At level 0 there is no range above: the size there is
    // the stored element count, which a declared size overrides.
    if (size == 0 && i > 0) return true;
    const unsigned len = index ? static_cast<unsigned>(index->size()) : 0u;
    if (end < start || len < used || i >= L) return false;
    if (last >= L) last = static_cast<unsigned short>(L - 1);
    // The prefix leaves out at most the last level, so nothing needs multiplying. With used equal
    // to last the answer is that row's size; with one component more it is 1 or 0, for whether
    // that component lies below the size.
    if (used == last || used == last + 1) {
        if (index && !checkIndexRigidRangeRepeat(levels, *index, i, 0)) return false;
        const unsigned s = getArrayRigidSize(levels, index, last);
        if (used == last) {
            size = s;
        } else {
            const unsigned lastEntry = (index && last < len) ? (*index)[last] : 0u;
            size = lastEntry < s ? 1u : 0u;
        }
        return true;
    }
    // Groups are the elements of the range at level i-1, or the single element that the prefix
    // selects when the prefix reaches into the run; only the levels below the prefix multiply.
    std::vector<unsigned> acc;
    // Two elements above and run sizes 3 and 4 give two groups, which become {3, 6} and then {12,
    // 24}, so the result is 24.
    if (used < i)
        acc.assign(size, 0u);
    else
        acc.assign(1, 1u);
    bool first = true;
    static const Index empty;
    for (unsigned k = std::max<unsigned>(i, used); k <= last; ++k) {
        AbstractCacheArraySize* lvl = levels[k];
        if (lvl->hasNumberSize()) {
            ScalarNumberAccumulation(first, acc, lvl->getNumberSize());
        } else if (CacheSection* p = lvl->getPointer()) {
            const unsigned pd = p->fullArrayDimension();
            unsigned n = 0;
            if (pd == 0) {
                if (!lvl->getPointerSize(empty, n)) return false;
                ScalarNumberAccumulation(first, acc, n);
            } else if (pd > used) {
                // The pointer array has more dimensions than the prefix fixes, so sizes can differ
                // between groups. f to g are the flat positions of its values below the prefix,
                // and the value at s goes to group s - f.
                unsigned f = 0, g = 0;
                const int r = NumberArrayTool::indexToSequenceRange(p->getArraySize(), 0, index, f, g);
                if (r == 0) {
                    size = 0;
                    return true;
                }
                if (r < 0) return false;
                std::vector<unsigned> v;
                for (unsigned s = f; s <= g; ++s) {
                    int value = 0;
                    bool isSet = false;
                    v.push_back(p->getData(s, value, isSet) && isSet && value >= 1 ? static_cast<unsigned>(value)
                                                                                   : 0u);
                    // Leaves before the increment: with g at 4294967295 the counter would wrap and
                    // the loop would not end.
                    if (s == g) break;
                }
                // The first level turns the values themselves into cumulative ends: sizes 3 and 5
                // give {3, 8}.
                if (first) {
                    unsigned sum = 0;
                    for (std::size_t j = 0; j < acc.size() && j < v.size(); ++j) acc[j] = sum += v[j];
                    first = false;
                } else if (v.size() < acc.size()) {
                    std::printf("POINTER-SIZE <> ACCUMULATOR-SIZE\n");
                    multiplyGroups(acc, v.empty() ? 0u : v[0]);
                } else {
                    // Each group has its own factor: {2, 4} with values 3 and 5 gives 6 and then
                    // (4 - 2) * 5 + 6 = 16.
                    unsigned oldPrev = 0, newPrev = 0;
                    for (std::size_t j = 0; j < acc.size(); ++j) {
                        const unsigned old = acc[j];
                        acc[j] = (old - oldPrev) * v[j] + newPrev;
                        oldPrev = old;
                        newPrev = acc[j];
                    }
                }
            } else {
                // The prefix has a component for each dimension of the pointer array and so picks
                // a single value, which serves all groups.
                if (!lvl->getPointerSize(index ? *index : empty, n)) return false;
                ScalarNumberAccumulation(first, acc, n);
            }
        } else {
            // Rigid by the global mode only: the longest stored row (the array is kept rectangular).
            ScalarNumberAccumulation(first, acc, lvl->searchMaxArraySize());
        }
    }
    size = acc.empty() ? 0u : acc.back();
    return true;
}

// Tests the components from level from on against the declared ranges and passes over open levels,
// so an index with nothing to test is accepted. extra counts for the last component alone, as
// extra - 1: a block of 4 passes 3, the distance from its first element to its last.
bool UtilCoreCacheArrayTool::checkIndexRigidRangeRepeat(LevelList& levels, const Index& index, unsigned from,
                                                        unsigned extra) {
    const unsigned L = static_cast<unsigned>(levels.size());
    if (from >= L) return false;
    const unsigned m = std::min(L, static_cast<unsigned>(index.size()));
    if (from >= m) return true;
    for (unsigned k = from; k < m; ++k) {
        // A level made rigid by the global mode alone declares no size: its stored rows decide.
        if (!levels[k]->rigidSize() || !(levels[k]->hasNumberSize() || levels[k]->hasPointerSize())) continue;
        const unsigned x = (k + 1 == index.size() && extra > 0) ? extra - 1 : 0u;
        if (!levels[k]->checkRange(k, index, x)) return false;
    }
    return true;
}

// Unlike the repeat form, this one answers false for an open level: the callers use it to excuse a
// missing element, and only a rigid level can do that.
bool UtilCoreCacheArrayTool::checkIndexRigidRange(LevelList& levels, const Index& index, unsigned k,
                                                  unsigned extra) {
    if (k >= levels.size() || k >= index.size() || !levels[k]->rigidSize()) return false;
    const unsigned x = (k + 1 == index.size() && extra > 0) ? extra - 1 : 0u;
    return levels[k]->checkRange(k, index, x);
}

int UtilCoreCacheArrayTool::positiveSize(LevelList* levels, const Index* index, unsigned short k) {
    if (!levels) return 0;
    if (k >= levels->size()) return -1;
    return (*levels)[k]->positiveSize(index);
}

namespace {

// Only arrays whose own levels are rigid in operation are kept rectangular: under global modes 2
// and 3 every multi-level array; under the other modes an array whose outer level has a fixed or
// pointer size only when its rows have declared lengths too, so that a row of open length keeps
// the length it was given and no row is stretched to the longest one.
bool keptRectangular(CacheSection* s) {
    if (s->partArrayDimension() < 2) return false;
    NumberArraySize* nas = s->getArraySize();
    if (!nas) return false;
    const LevelList& levels = nas->getSizeSequence();
    AbstractCacheArraySize* first = levels[nas->parentDimension()];
    if (!first->rigidOperation()) return false;
    if (first->getGlobalSpec() >= ArraySizeRigidAll) return true;
    for (std::size_t k = nas->parentDimension() + 1; k < levels.size(); ++k)
        if (!levels[k]->rigidSize()) return false;
    return true;
}

}  // namespace

// Tests whether storing at index could push an element count of the section or of an enclosing
// array past 4294967295. Sums and products are formed in 64 bits so that the test itself does not
// wrap.
bool UtilCoreCacheArrayTool::growthFits(CacheSection* section, const Index& index) {
    for (CacheSection* s = section; s; s = s->parentSection()) {
        if (!keptRectangular(s)) {
            // Rows of their own length: a row grows by at most its index's reach, and the level's
            // element count, the end of its last row, must still fit.
            NumberArraySize* nas = s->isArray(-1) ? s->getArraySize() : nullptr;
            if (!nas) continue;
            LevelList& levels = nas->getSizeSequence();
            const std::size_t n = std::min<std::size_t>(index.size(), levels.size());
            for (std::size_t k = 0; k < n; ++k) {
                const std::vector<unsigned>& rows = levels[k]->entries();
                // The full reach is added without taking off the row's present length, so the test
                // errs towards refusing: a last end of 4294967290 accepts index 4 but not 5.
                const std::uint64_t total = rows.empty() ? 0u : rows.back();
                if (total + index[k] + 1 > UINT_MAX) return false;
            }
            continue;
        }
        // A rectangular array's rows are as long as its first: grown, each level is the longer of
        // that and the index's reach; the element count is their product.
        LevelList& levels = s->getArraySize()->getSizeSequence();
        const std::size_t n = std::min<std::size_t>(index.size(), levels.size());
        std::uint64_t count = 1;
        for (std::size_t k = 0; k < n; ++k) {
            const std::vector<unsigned>& rows = levels[k]->entries();
            // The first row starts at 0, so its end is also its length.
            const std::uint64_t first = rows.empty() ? 0u : rows[0];
            count *= std::max<std::uint64_t>(first, std::uint64_t{index[k]} + 1);
            // Checked after each factor: count is then below 2^32 and the next factor at most
            // 2^32, so the product fits 64 bits. First rows of 3 and 2 with index (4, 1) give the
            // factors 5 and 2, a count of 10.
            if (count > UINT_MAX) return false;
        }
    }
    return true;
}

// Evens out the rectangular arrays from top down to section. Without a section, the given top
// takes that role and top climbs through its array parents to the outermost one of the unbroken
// chain.
void UtilCoreCacheArrayTool::seriesEquilibration(CacheSection* top, CacheSection* section, const Index* prefix) {
    if (!section) {
        if (!top) return;
        section = top;
        while (top->parentSection() && top->parentSection()->isArray(-1)) top = top->parentSection();
        if (!top->parentSection()) return;
    }
    if (!top) top = section;
    UtilArrayEquilibration eq;
    if (top == section) {
        if (keptRectangular(section) && eq.setup(section, prefix)) eq.operation();
        return;
    }
    std::vector<CacheSection*> chain;
    for (CacheSection* s = section; s; s = s->parentSection()) {
        if (keptRectangular(s)) chain.push_back(s);
        if (s == top) break;
    }
    // Goes from the outermost array inwards, so that each inner array is set up after those around
    // it have been evened out.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (eq.setup(*it, prefix)) eq.operation();
}

namespace {

// Runs f on the section of every component below root (the root itself skipped) in the chosen
// slots: all slots for a negative slot, else that slot when it exists.
template <class F>
void forEachSection(StructureCacheComponent* root, int slot, F f) {
    StructureCacheStatus* status = root ? root->status() : nullptr;
    if (!status) return;
    const unsigned n = status->number();
    if (slot >= 0 && static_cast<unsigned>(slot) >= n) return;
    const unsigned first = slot < 0 ? 0u : static_cast<unsigned>(slot);
    const unsigned last = slot < 0 ? n : first + 1;
    StructureCacheComponentIterator walk(root);
    // The loop runs while IsDone() returns true; despite its name it serves here as the test for a
    // current item.
    for (walk.First(); walk.IsDone(); walk.Next()) {
        StructureCacheComponent* c = walk.CurrentItem();
        for (unsigned s = first; s < last; ++s)
            if (CacheSection* sec = c ? c->section(s) : nullptr) f(sec);
    }
}

}  // namespace

void UtilCoreCacheArrayTool::iterateEquilibration(StructureCacheComponent* root, int slot) {
    UtilArrayEquilibration eq;
    forEachSection(root, slot, [&eq](CacheSection* sec) {
        NumberArraySize* sizes = sec->getArraySize();
        // The rectangular test of seriesEquilibration() is not applied here: an array with more
        // than one own level goes straight to setup(), whatever its sizes are declared as.
        if (sizes && sizes->partDimension() > 1 && eq.setup(sec, nullptr)) eq.operation();
    });
}

void UtilCoreCacheArrayTool::iterateSetupMaxSize(StructureCacheComponent* root, int slot) {
    forEachSection(root, slot, [](CacheSection* sec) {
        NumberArraySize* sizes = sec->getArraySize();
        if (sizes && sizes->getSizeVector()) sizes->getSizeVector()->searchMaxSize();
    });
}

bool UtilCoreCacheArrayTool::changePointerNumber(const Index& index, AbstractCacheArraySize* level, bool grow,
                                                 unsigned n) {
    unsigned s = 0;
    if (!level || !level->hasPointerSize() || !level->getPointerSize(index, s)) return false;
    // Shrinking stops at 0: a size of 3 less 5 gives 0 instead of wrapping.
    s = grow ? s + n : (s <= n ? 0u : s - n);
    return level->setPointerSize(index, s);
}

// The first call fills the groups with equal lengths and ignores what the accumulator held: three
// groups of 4 give {4, 8, 12}. Later calls multiply, so one flag has to be passed through the
// whole run of levels.
void ScalarNumberAccumulation(bool& first, std::vector<unsigned>& accumulator, unsigned n) {
    if (first) {
        for (std::size_t j = 0; j < accumulator.size(); ++j) accumulator[j] = static_cast<unsigned>(j + 1) * n;
        first = false;
        return;
    }
    multiplyGroups(accumulator, n);
}

// Stored ends alone decide here, so a rigid level counts as far as it is filled.
bool ffce_size_from_index_default(const std::vector<unsigned>* index, LevelList& levels, unsigned& size,
                                  unsigned short skip, unsigned short depth) {
    return sizeFromIndex(index, levels, size, skip, depth, false);
}

// Declared sizes can replace stored ends here, so elements that are not stored yet may count.
bool ffce_size_from_index_extension(const std::vector<unsigned>* index, LevelList& levels, unsigned& size,
                                    unsigned short skip, unsigned short depth) {
    return sizeFromIndex(index, levels, size, skip, depth, true);
}

// Adds up the elements of all levels below the prefix, not just the innermost: levels {2} and {2,
// 5} without a prefix give 2 + 5 = 7. With prefix (1) the selected row alone counts, giving 3.
bool ffce_rowsize_from_index(const std::vector<unsigned>* index, LevelList& levels, unsigned& rowSize) {
    rowSize = 0;
    if (levels.empty() || levels[0]->size() == 0) return false;
    const unsigned L = static_cast<unsigned>(levels.size());
    const unsigned m = std::min(L, index ? static_cast<unsigned>(index->size()) : 0u);
    unsigned c = (*levels[0])[0], f = c, d = 0;
    for (unsigned i = 1; i < L; ++i) {
        AbstractCacheArraySize* lvl = levels[i];
        if (i <= m) {
            const unsigned l = d + (*index)[i - 1];
            if (l >= f) return false;
            d = l ? lvl->entryOrLast(l - 1) : 0u;
            f = lvl->entryOrLast(l);
            c = f - d;
        } else {
            d = d ? lvl->entryOrLast(d - 1) : 0u;
            f = f ? lvl->entryOrLast(f - 1) : 0u;
            c += f - d;
        }
    }
    rowSize = c;
    return true;
}

// position comes in as a flat position and goes out as the row that holds it, ready for the search
// one level out. On -1 both arguments are unchanged.
int ffce_asize_bysearch(AbstractCacheArraySize& level, unsigned& position, unsigned& offset) {
    const auto& e = level.entries();
    if (e.empty() || position >= e.back()) return -1;
    // Looking for the first end greater than position steps over empty rows: in {2, 2, 5} position
    // 2 belongs to row 2 with offset 0.
    const auto it = std::upper_bound(e.begin(), e.end(), position);
    const auto row = static_cast<unsigned>(it - e.begin());
    offset = position - (row ? e[row - 1] : 0u);
    position = row;
    return static_cast<int>(row);
}

// Ensures that row n exists, or with atEnd just the n rows before it, by adding empty rows: {2, 5}
// with n 3 becomes {2, 5, 5, 5}, with atEnd {2, 5, 5}. A longer level is left alone.
void ffce_collecting_array_size(AbstractCacheArraySize* level, unsigned n, bool atEnd) {
    const unsigned need = atEnd ? n : n + 1;
    if (level->size() >= need) return;
    const unsigned last = level->size() ? level->back() : 0u;
    level->resize(need, last);
}

// Inserts n empty rows before or after the row at position and keeps the lengths of the present
// rows. A row is empty when its end repeats the one before: for {2, 5}, position 1 and n 2 the
// result is {2, 2, 2, 5} before and {2, 5, 5, 5} after.
bool ffce_single_asize_level_insert(AbstractCacheArraySize* level, unsigned position, unsigned n, bool before) {
    if (n > static_cast<unsigned>(INT_MAX)) return false;
    const unsigned S = level->size();
    if (before) {
        if (position >= S) {
            const unsigned last = S ? level->back() : 0u;
            for (unsigned j = 0; j < n; ++j) {
                level->push_back(last);
                level->watchMaxSize();
            }
            return true;
        }
        const unsigned v = position ? (*level)[position - 1] : 0u;
        level->insert(position, static_cast<int>(n), v, true, false);
        level->watchMaxSize(position, true, true);
        return true;
    }
    unsigned v = 0;
    if (S == 0) {
        position = 0;
    } else {
        // A position past the end falls back to the last row, so the new rows are appended.
        if (position >= S) position = S - 1;
        v = (*level)[position];
    }
    level->insert(position, static_cast<int>(n), v, true, true);
    level->watchMaxSize(position, true, true);
    return true;
}

void ffce_print_asize(LevelList& levels) {
    for (std::size_t k = 0; k < levels.size(); ++k) {
        AbstractCacheArraySize* lvl = levels[k];
        std::printf("----- level=%d -----\n", static_cast<int>(k));
        std::printf("nsize=%d\n", static_cast<int>(lvl->size()));
        for (unsigned j = 0; j < lvl->size(); ++j)
            std::printf("asize[%d]=%d\n", static_cast<int>(j), static_cast<int>((*lvl)[j]));
    }
    std::printf("----- End of asize. -----\n");
}

}  // namespace CacheUtilCore
