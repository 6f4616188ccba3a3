// Editing an array section by index vector: storing a value or a null (growing rows and making
// room in every section that owns a grown level), inserting and erasing elements once or over a
// rigid block, and the row shift of one level that inserts or removes whole rows.
#include <climits>

#include "zel/section/cache_section.h"
#include "zel/structure/array_equilibration.h"
#include "zel/structure/number_array_size.h"
#include "zel/structure/rigid_size_tool.h"
#include "zel/structure/section_tool.h"

namespace CacheUtilCore {

namespace {

// Elements from the position an index vector addresses to the end of its row, at the last level
// the index walks; false when the index addresses no element.
bool rowRemainder(NumberArraySize* nas, const SectionIndex& index, unsigned& left) {
    unsigned row = 0, at = 0;
    if (!nas || !NumberArrayTool::indexToSequenceOptional(nas, index, row, false, true)) return false;
    if (!NumberArrayTool::indexToSequenceOptional(nas, index, at, false, false)) return false;
    const unsigned L = nas->fullDimension();
    const unsigned last = (index.size() < L ? static_cast<unsigned>(index.size()) : L) - 1;
    const unsigned end = nas->getSizeSequence()[last]->entryOrLast(row);
    left = end > at ? end - at : 0u;
    return true;
}

}  // namespace

template <class T>
bool ArraySection::storeAtIndex(const SectionIndex& index, T v, bool extend, bool isNull) {
    unsigned seq = 0;
    bool grew = false;
    CacheSection* multi = nullptr;
    if (extend && !UtilCoreCacheArrayTool::growthFits(this, index)) return false;
    if (!indexToSequenceRandomSet(index, seq, extend, grew, &multi)) return false;
    const bool ok = isNull ? null(seq, extend) : set(seq, v, extend);
    if (ok && grew && multi) UtilCoreCacheArrayTool::seriesEquilibration(multi, this, &index);
    return ok;
}

bool ArraySection::setData(const SectionIndex& index, unsigned char v, bool extend) {
    return storeAtIndex(index, v, extend, false);
}
bool ArraySection::setData(const SectionIndex& index, short v, bool extend) {
    return storeAtIndex(index, v, extend, false);
}
bool ArraySection::setData(const SectionIndex& index, int v, bool extend) {
    return storeAtIndex(index, v, extend, false);
}
bool ArraySection::setData(const SectionIndex& index, double v, bool extend) {
    return storeAtIndex(index, v, extend, false);
}
bool ArraySection::setData(const SectionIndex& index, const char* v, bool extend) {
    return storeAtIndex(index, v, extend, false);
}
bool ArraySection::setNull(const SectionIndex& index, bool extend) { return storeAtIndex(index, 0, extend, true); }

bool ArraySection::insert(const SectionIndex& index, unsigned int count, bool before, bool extend, bool repeat) {
    if (repeat) {
        const int r = insertRepeat(index, count, true, before, extend);
        if (r == -1) return false;
        if (r == 1) return true;
    }
    if (!insertSingle(index, count, before, extend)) return false;
    if (extend) UtilCoreCacheArrayTool::seriesEquilibration(this, nullptr, &index);
    return true;
}

bool ArraySection::erase(const SectionIndex& index, unsigned int count, bool repeat) {
    if (repeat) {
        const int r = insertRepeat(index, count, false, true, false);
        if (r == -1) return false;
        if (r == 1) return true;
    }
    return eraseSingle(index, count);
}

bool ArraySection::insertSingle(const SectionIndex& index, unsigned int count, bool before, bool extend) {
    // The value stores read a count above INT_MAX as a negative one (an erasure): refuse it.
    if (count > static_cast<unsigned>(INT_MAX)) return false;
    // With extend, first create the elements in front of the insertion point through the store
    // walk, which makes room in every value store; the insertion itself then needs no growth of
    // its row, so the row sizes and the values stay aligned.
    NumberArraySize* nas = getArraySize();
    if (extend && nas && count > 0 && partArrayDimension() > 0) {
        const unsigned L = nas->fullDimension();
        const unsigned n = index.size() < L ? static_cast<unsigned>(index.size()) : L;
        if (n > 0) {
            SectionIndex probe(index.begin(), index.begin() + n);
            unsigned seq = 0;
            bool grew = false;
            if (!before || probe[n - 1] > 0) {
                if (before) --probe[n - 1];
                indexToSequenceRandomSet(probe, seq, true, grew, nullptr);
            } else if (n - 1 > nas->parentDimension()) {
                probe.resize(n - 1);
                indexToSequenceRandomSet(probe, seq, true, grew, nullptr);
            }
        }
    }
    int level = 0;
    unsigned pos = 0;
    if (!insertIndex(index, before, true, extend, count, &level, &pos)) return false;
    if (isPrimitive()) return insert(level, pos, count, before);
    return insertChildren(1, static_cast<unsigned>(level), pos, count, before);
}

bool ArraySection::eraseSingle(const SectionIndex& index, unsigned int count) {
    if (partArrayDimension() == 0) return eraseScalar(index, count);
    // An erasure ends with the addressed row: the rows after it keep their elements.
    unsigned left = 0;
    if (rowRemainder(getArraySize(), index, left) && count > left) count = left;
    int level = 0;
    unsigned pos = 0;
    if (!insertIndex(index, false, false, false, count, &level, &pos)) return false;
    if (isPrimitive()) return erase(level, pos, count);
    return eraseChildren(1, level, pos, count);
}

bool ArraySection::eraseScalar(const SectionIndex& index, unsigned int count) {
    if (partArrayDimension() > 0) return false;
    if (count == 0) return true;
    if (isPrimitive()) return setNull(index, false);
    return eraseChildren(index, count);
}

int ArraySection::insertRepeat(const SectionIndex& index, unsigned int count, bool insert, bool before,
                               bool extend) {
    NumberArraySize* nas = getArraySize();
    const unsigned n = static_cast<unsigned>(index.size());
    const unsigned L = nas ? nas->fullDimension() : 0u;
    if (n == 0 || L == 0 || n > L) return -1;
    auto& levels = nas->getSizeSequence();
    const unsigned last = n - 1;
    if (!levels[last]->rigidOperation() || !levels[last]->resizable()) return 0;
    unsigned top = last;
    for (unsigned j = last; j-- > 0;) {
        if (!levels[j]->rigidOperation()) break;
        top = j;
    }
    if (top < nas->parentDimension()) top = nas->parentDimension();
    if (top == last) {
        if (!insert) return 0;
        const bool ok = insertSingle(index, count, before, extend);
        if (ok) {
            UtilArrayEquilibration eq;
            if (eq.setup(this, &index)) eq.operation();
        }
        return ok ? 1 : -1;
    }
    std::vector<unsigned> sizes(last, 0u);
    for (unsigned j = top; j < last; ++j) {
        sizes[j] = UtilCoreCacheArrayTool::getArrayRigidSize(levels, &index, static_cast<unsigned short>(j));
        if (insert && extend && index[j] + 1 > sizes[j]) sizes[j] = index[j] + 1;
    }
    std::vector<unsigned> work(index);
    for (unsigned j = top; j < last; ++j) work[j] = 0;
    if (index[last] == UINT_MAX) return -1;
    const int r = insertRepeatRecursive(static_cast<int>(top), sizes, work, count, insert, before, extend);
    if (r != 0) {
        if (extend) {
            UtilCoreCacheArrayTool::seriesEquilibration(this, nullptr, &index);
        } else {
            UtilArrayEquilibration eq;
            if (eq.setup(this, &index)) eq.operation();
        }
    }
    return r;
}

// Visits every combination of the working entries top .. m-1 in odometer order (the last fastest)
// and runs the single operation there: 1 when every step succeeded, -1 when one failed (an
// insertion stops at its first failure, an erasure visits every combination).
int ArraySection::insertRepeatRecursive(int top, std::vector<unsigned>& sizes, std::vector<unsigned>& work,
                                        unsigned int count, bool insert, bool before, bool extend) {
    const int m = static_cast<int>(sizes.size());
    if (m <= top || sizes[static_cast<unsigned>(top)] == 0) return 0;
    const unsigned j = static_cast<unsigned>(m - 1);
    bool failed = false;
    for (;;) {
        for (work[j] = 0; work[j] < sizes[j]; ++work[j]) {
            if (insert) {
                if (!insertSingle(work, count, before, extend)) return -1;
            } else if (!eraseSingle(work, count)) {
                failed = true;
            }
        }
        if (!insertRepeatNext(top, sizes, work)) return failed ? -1 : 1;
    }
}

bool ArraySection::insertRepeatNext(int top, std::vector<unsigned>& sizes, std::vector<unsigned>& work) {
    int a = static_cast<int>(sizes.size()) - 1;
    if (a <= top) return false;
    for (;;) {
        const auto ua = static_cast<unsigned>(a);
        work[ua] += 1;
        if (work[ua] < sizes[ua]) return true;
        work[ua] = 0;
        if (a <= top) return false;
        --a;
    }
}

bool ArraySection::eraseRepeatNext(int top, std::vector<unsigned>& sizes, std::vector<unsigned>& work) {
    int a = static_cast<int>(sizes.size()) - 1;
    if (a < top) return true;
    for (;;) {
        const auto ua = static_cast<unsigned>(a);
        if (work[ua] > 0) {
            work[ua] -= 1;
            return true;
        }
        if (sizes[ua] > 0) work[ua] = sizes[ua] - 1;
        if (a <= top) return false;
        --a;
    }
}

bool ArraySection::shiftIndex(unsigned int level, unsigned int pos, unsigned int count, unsigned int* outPos,
                              unsigned int* outCount, bool before, bool insert) {
    if (count == 0) return true;
    NumberArraySize* nas = getArraySize();
    if (!nas || level >= nas->fullDimension()) return false;
    AbstractCacheArraySize* lvl = nas->getSizeSequence()[level];
    ffce_collecting_array_size(lvl, pos, before);
    if (insert) {
        const unsigned S = lvl->size();
        const bool appending = before ? pos == S : pos + 1 == S;
        if (outPos) *outPos = appending ? lvl->back() : (pos ? (*lvl)[pos - 1] : 0u);
        if (outCount) *outCount = count;
        if (!ffce_single_asize_level_insert(lvl, pos, count, before)) return false;
        // A level holds one row per element of the level above. A level whose rows were not yet
        // counted (the single empty row of a fresh level) would keep that row behind the new ones:
        // empty rows past the elements above are dropped, so that no row stands for no element.
        if (level > 0) {
            const unsigned above = nas->getSizeSequence()[level - 1]->back();
            unsigned rows = lvl->size();
            while (rows > 1 && rows > above && (*lvl)[rows - 1] == (*lvl)[rows - 2]) --rows;
            if (rows < lvl->size()) lvl->resize(rows);
        }
        return true;
    }
    unsigned start = 0, length = 0;
    if (!nas->getSequenceAreaAtChildLevel(lvl, pos, count, start, length)) {
        if (outPos) *outPos = 0;
        if (outCount) *outCount = 0;
        return true;
    }
    for (unsigned j = pos + count; j < lvl->size() && j >= pos; ++j) {
        unsigned& e = (*lvl)[j];
        e = e > length ? e - length : 0u;
    }
    lvl->erase(pos, static_cast<int>(count > static_cast<unsigned>(INT_MAX) ? INT_MAX : count));
    nas->normalizeAsizeVector(lvl);
    lvl->watchMaxSize(pos, false, false);
    if (outPos) *outPos = start;
    if (outCount) *outCount = length;
    return true;
}

}  // namespace CacheUtilCore
