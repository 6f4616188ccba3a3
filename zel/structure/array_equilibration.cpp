// Equalisation of one instance of a multi-level array. With max_k the longest row of own level k
// and stride_k = max_k * stride_(k+1) (stride of the last level = its max), the element with
// index (i0, i1, ..., iK-1) inside the instance moves to
//   offset + i0 * stride_1 + i1 * stride_2 + ... + iK-1.
#include "zel/structure/array_equilibration.h"

#include <cstdint>
#include <cstdio>

#include "zel/section/cache_section.h"
#include "zel/section/structure_sections.h"
#include "zel/structure/number_array_size.h"
#include "zel/structure/section_tool.h"

namespace CacheUtilCore {

namespace {

// Values moved to new positions: the section and every member section below it count as
// changed, so that the value indexes built on their positions (ID and KEY groups) are rebuilt.
void markMoved(CacheSection* s) {
    // The recursion ends at a section that is neither a structure array nor a structure scalar,
    // since members then stays null; a null section is skipped.
    if (!s) return;
    s->doChanged();
    const std::vector<CacheSection*>* members = nullptr;
    if (auto* a = dynamic_cast<CoreStructureArraySection*>(s)) members = &a->children();
    if (auto* c = dynamic_cast<CoreStructureScalarSection*>(s)) members = &c->children();
    if (members)
        for (CacheSection* m : *members) markMoved(m);
}

}  // namespace

// The prefix is kept as a pointer, not copied, so the caller's index vector must still exist when
// operation() runs. A section with fewer than two own levels returns false: a single level has
// only one row per instance and nothing to equalise it with.
bool UtilArrayEquilibration::setup(CacheSection* section, const std::vector<unsigned>* prefix) {
    section_ = section;
    grown_ = prefix;
    if (!section) return false;
    if (section->partArrayDimension() > 1) return operationSequence(prefix);
    return false;
}

// Chooses what operation() will treat. With a prefix under an array parent, that is the one
// instance the prefix addresses; without a prefix, instanceCount_ is set and every instance is
// visited. An instanceCount_ of 0 therefore means "just instance_", not "nothing to do".
bool UtilArrayEquilibration::operationSequence(const std::vector<unsigned>* prefix) {
    const unsigned a = section_->partArrayDimension();
    sizes_ = section_->getArraySize();
    if (!sizes_) return false;
    firstOwnLevel_ = sizes_->parentDimension();
    auto& list = sizes_->getSizeSequence();
    if (firstOwnLevel_ >= list.size()) return false;
    AbstractCacheArraySize* L0 = list[firstOwnLevel_];
    // The entries are cumulative ends, so a last entry of 0 means that no instance holds a row.
    if (L0->size() == 0 || L0->back() == 0) return false;
    instanceCount_ = 0;
    instance_ = 0;
    CacheSection* parent = section_->parentSection();
    if (!parent) return false;
    if (parent->fullArrayDimension() > 0) {
        NumberArraySize* parentSizes = parent->getArraySize();
        if (!parentSizes || parentSizes->getSizeSequence().empty()) return false;
        if (prefix) {
            unsigned p = 0;
            if (!NumberArrayTool::indexToSequenceOptional(parentSizes, *prefix, p, true, false)) return false;
            if (p >= L0->size()) return false;
            instance_ = p;
        } else {
            instanceCount_ = L0->size();
        }
    }
    // One record per own level; the level loops index it with the absolute level minus
    // firstOwnLevel_.
    levels_.resize(a);
    return true;
}

// Tries the cheap padding of one row first and measures the whole instance only when that does not
// apply. An empty or already rectangular instance counts as success. The loop stops at the first
// failing instance, and those treated before it stay equalised.
bool UtilArrayEquilibration::operation() {
    auto treat = [this]() {
        const int padded = padGrownLastRow();
        if (padded != 0) return padded > 0;
        const int r = createLevel();
        if (r < 0) return false;
        if (r == 0 || operationIndex() == 0) return true;
        return equilibriumIndex() && equilibriumData();
    };
    if (instanceCount_ == 0) return treat();
    for (unsigned i = 0; i < instanceCount_; ++i) {
        instance_ = i;
        if (!treat()) return false;
    }
    return true;
}

// A grow of the last row of a two-level instance whose other rows already share one length (the
// state every earlier equalisation leaves) needs only that row padded: no other value moves, so
// the cost is that of the row, not of the whole array. 1 done, 0 not such a case, -1 failed.
int UtilArrayEquilibration::padGrownLastRow() {
    if (!grown_ || levels_.size() != 2 || grown_->size() <= firstOwnLevel_) return 0;
    auto& list = sizes_->getSizeSequence();
    if (firstOwnLevel_ + 1 >= list.size()) return 0;
    AbstractCacheArraySize* rows = list[firstOwnLevel_];
    AbstractCacheArraySize* ends = list[firstOwnLevel_ + 1];
    if (instance_ >= rows->size()) return 0;
    const unsigned first = instance_ ? (*rows)[instance_ - 1] : 0u;
    const unsigned n = (*rows)[instance_] - first;
    // The shortcut needs at least one finished row to take the width from, and the store must have
    // hit the last row of the instance. A grow of an earlier row would move the values behind it.
    if (n < 2 || (*grown_)[firstOwnLevel_] != n - 1) return 0;
    const unsigned last = first + n - 1;
    if (ends->size() <= last) return 0;
    auto begin = [ends](unsigned row) { return row ? (*ends)[row - 1] : 0u; };
    const unsigned width = (*ends)[first] - begin(first);
    const unsigned lastStart = (*ends)[last - 1];
    const unsigned length = (*ends)[last] - lastStart;
    // The product is formed in 64 bits so that a large width times the row count cannot wrap round
    // and match by accident. Ends {4, 8, 10} pass with width 4, lastStart 8 and length 2.
    if (width == 0 || length > width || lastStart - begin(last - 1) != width ||
        std::uint64_t{lastStart - begin(first)} != std::uint64_t{width} * (n - 1))
        return 0;
    if (length == width) return 1;
    // The last row already starts where it belongs, so each value maps to its own position; only
    // the box handed over is wider than the row. With ends {4, 8, 10} the map is {8, 9} and the
    // box is 4.
    transform_.resize(length);
    for (unsigned j = 0; j < length; ++j) transform_[j] = lastStart + j;
    const bool moved = section_->isPrimitive() ? section_->transfer(0, lastStart, transform_, width)
                                               : section_->transferChildren(0, lastStart, transform_, width);
    if (!moved) return -1;
    // The sizes change only after the move succeeded, so a failure needs no restoring here. As
    // ends are cumulative, every later row shifts by the same amount: {4, 8, 10} becomes {4, 8,
    // 12}.
    for (unsigned j = last; j < ends->size(); ++j) (*ends)[j] += width - length;
    markMoved(section_);
    return 1;
}

// Measures the current instance level by level: 1 when measured, 0 when it has no rows, -1 when
// the sizes do not fit together.
int UtilArrayEquilibration::createLevel() {
    auto& list = sizes_->getSizeSequence();
    AbstractCacheArraySize* L0 = list[firstOwnLevel_];
    if (instance_ >= L0->size()) return -1;
    // The records are reused for each instance, so the extremes of the previous one must go; min
    // starts at the largest value so that the first row replaces it.
    for (auto& l : levels_) {
        l.max = 0;
        l.min = 4294967295u;
        l.stride = 0;
    }
    unsigned start = instance_ ? (*L0)[instance_ - 1] : 0u;
    const unsigned top = (*L0)[instance_] - start;
    if (top == 0) return 0;
    // The first own level contributes a single row per instance, so its min and max are equal and
    // it can never make the instance ragged.
    levels_[0].min = levels_[0].max = top;
    levels_[0].offset = start;
    levels_[0].ends.assign(1, top);
    unsigned end = start + top;
    for (unsigned level = firstOwnLevel_ + 1; level < sizes_->fullDimension(); ++level)
        if (!createEachLevel(static_cast<int>(level), start, end)) return -1;
    return 1;
}

// On entry start and end delimit the instance's rows at this level; on return they delimit the
// elements of those rows, which are the rows of the next level. For ends {2, 5} and rows 0 to 2 it
// records min 2 and max 3, and hands on 0 to 5.
bool UtilArrayEquilibration::createEachLevel(int level, unsigned& start, unsigned& end) {
    AbstractCacheArraySize* lvl = sizes_->getSizeSequence()[static_cast<unsigned>(level)];
    if (end < start) return false;
    // Rows missing at the end of a level are empty: make them explicit before reading.
    if (lvl->size() < end) lvl->resize(end, lvl->size() ? lvl->back() : 0u);
    if (start >= lvl->size() && start != end) return false;
    UtilLevelEquilibration& e = levels_[static_cast<unsigned>(level) - firstOwnLevel_];
    e.ends.assign(end - start, 0u);
    // Everything in front of the instance is subtracted from the recorded ends, which makes them
    // relative to the instance; offset keeps the amount for the way back to absolute positions.
    const unsigned f = start ? lvl->entryOrLast(start - 1) : 0u;
    e.offset = f;
    // Without rows min must be lowered to 0 to equal max, or the level would be taken for ragged.
    if (start == end) {
        e.min = 0;
        start = end = 0;
        return true;
    }
    for (unsigned i = start; i < end; ++i) {
        const unsigned g = (*lvl)[i] - (i ? (*lvl)[i - 1] : 0u);
        if (g < e.min) e.min = g;
        if (g > e.max) e.max = g;
        e.ends[i - start] = (*lvl)[i] - f;
    }
    const unsigned newStart = start ? (*lvl)[start - 1] : 0u;
    const unsigned newEnd = end ? (*lvl)[end - 1] : 0u;
    start = newStart;
    end = newEnd;
    return true;
}

// Returns 0 when every level has rows of one length, otherwise fills the strides and returns 1.
// Longest rows of 2, 3 and 4 give strides 24, 12 and 4, the first being the size of the whole box.
int UtilArrayEquilibration::operationIndex() {
    bool rectangular = true;
    for (auto& l : levels_)
        if (l.min != l.max) rectangular = false;
    if (rectangular) return 0;
    levels_.back().stride = levels_.back().max;
    for (std::size_t k = levels_.size() - 1; k-- > 0;) levels_[k].stride = levels_[k].max * levels_[k + 1].stride;
    return 1;
}

// The map gets one entry per existing value of the instance, in old order, holding its new
// absolute position.
bool UtilArrayEquilibration::equilibriumIndex() {
    const auto& inner = levels_.back();
    transform_.assign(inner.ends.empty() ? 0u : inner.ends.back(), 0u);
    return equilibriumLevel(0, 0, static_cast<unsigned>(levels_[0].ends.size()), inner.offset);
}

// Walks the old rows from first on and carries the new start position down in base. Rows of
// lengths 2 and 3 with base 0 and max 3 fill the map with 0, 1, 3, 4, 5; position 2 stays free as
// the padding of the short row.
bool UtilArrayEquilibration::equilibriumLevel(unsigned depth, unsigned first, unsigned count, unsigned base) {
    const auto& l = levels_[depth];
    auto endAt = [&l](unsigned row) { return row < l.ends.size() ? l.ends[row] : 0u; };
    if (depth + 1 < levels_.size()) {
        for (unsigned d = 0; d < count; ++d) {
            const unsigned row = first + d;
            const unsigned e = endAt(row);
            const unsigned f = row ? endAt(row - 1) : 0u;
            if (!equilibriumLevel(depth + 1, f, e - f, base + d * l.stride)) return false;
        }
        return true;
    }
    unsigned sum = 0;
    for (unsigned d = 0; d < count; ++d) {
        const unsigned row = first + d;
        const unsigned e = endAt(row);
        const unsigned f = row ? endAt(row - 1) : 0u;
        const unsigned length = e - f;
        if (!setTransform(f, length, base + sum)) return false;
        sum += length > l.max ? length : l.max;
    }
    return true;
}

bool UtilArrayEquilibration::setTransform(unsigned first, unsigned count, unsigned base) {
    // The sum is taken as size_t so that it cannot wrap below the size of the map and let a write
    // pass its end.
    if (static_cast<std::size_t>(first) + count > transform_.size()) {
        std::fprintf(stderr, "Core system error in 'UtilArrayEquilibration::setTransform'\n");
        return false;
    }
    for (unsigned j = 0; j < count; ++j) transform_[first + j] = base + j;
    return true;
}

// Rewrites the sizes and moves the values; when the values cannot be moved the sizes are put
// back, so sizes and values never disagree.
bool UtilArrayEquilibration::equilibriumData() {
    auto& list = sizes_->getSizeSequence();
    std::vector<std::vector<unsigned>> saved;
    // Whole levels are saved, including rows of other instances, because convertIndex shifts those
    // too and may stop after changing some levels.
    for (unsigned k = firstOwnLevel_; k < list.size(); ++k) saved.push_back(list[k]->entries());
    if (convertIndex() && convertData()) return true;
    for (unsigned k = firstOwnLevel_; k < list.size(); ++k) {
        AbstractCacheArraySize* lvl = list[k];
        lvl->clear();
        for (unsigned v : saved[k - firstOwnLevel_]) lvl->push_back(v);
    }
    return false;
}

// Goes from the outer level inwards. At each level i is the instance's first row, n its new row
// count and insertCount the rows it lacks, all derived from the level above.
bool UtilArrayEquilibration::convertIndex() {
    if (levels_.size() < 2) return false;
    auto& list = sizes_->getSizeSequence();
    unsigned i = instance_, iEnd = instance_ + 1, n = 1, insertCount = 0;
    for (unsigned k = 0; k < levels_.size(); ++k) {
        AbstractCacheArraySize* lvl = list[firstOwnLevel_ + k];
        const auto& e = levels_[k];
        const unsigned oldTotal = e.ends.empty() ? 0u : e.ends.back();
        const unsigned mx = e.max;
        // The missing rows go in behind the instance's old rows, so rows of later instances move
        // back instead of being overwritten below.
        if (insertCount > 0 && !lvl->insert(iEnd, static_cast<int>(insertCount), true, true)) return false;
        if (lvl->size() < i + n) lvl->resize(i + n, lvl->size() ? lvl->back() : 0u);
        const unsigned base = i ? (*lvl)[i - 1] : 0u;
        // The old end has to be read before the loop overwrites it; delta depends on it. Ends {2,
        // 5} become {3, 6}, so delta is 1 and all later rows move by 1.
        const unsigned oldEnd = iEnd ? lvl->entryOrLast(iEnd - 1) : lvl->entryOrLast(0);
        for (unsigned j = 0; j < n; ++j) (*lvl)[i + j] = base + mx * (j + 1);
        const unsigned delta = base + mx * n - oldEnd;
        if (delta != 0)
            for (unsigned j = i + n; j < lvl->size(); ++j) (*lvl)[j] += delta;
        i = e.offset;
        iEnd = e.offset + oldTotal;
        n = n * mx;
        insertCount = n - oldTotal;
    }
    return true;
}

bool UtilArrayEquilibration::convertData() {
    // The last level's offset is the position of the instance's first value, and the first stride
    // is the size of its full box.
    const unsigned offset = levels_.empty() ? 0u : levels_.back().offset;
    const unsigned box = levels_.empty() ? 0u : levels_[0].stride;
    const bool moved = section_->isPrimitive() ? section_->transfer(0, offset, transform_, box)
                                               : section_->transferChildren(0, offset, transform_, box);
    if (moved) markMoved(section_);
    return moved;
}

// Follows the recorded ends inwards to turn a number of leading rows into the number of old
// elements they cover at the last level. With ends {2, 5} one row gives 2 and two rows give 5; a
// count beyond the recorded rows gives 0.
unsigned UtilArrayEquilibration::getTerminalSize(unsigned level, unsigned count) {
    for (unsigned k = level + 1; k < levels_.size(); ++k) {
        const auto& e = levels_[k];
        const unsigned at = count ? count - 1 : 0u;
        count = (at < e.ends.size() ? e.ends[at] : 0u);
    }
    return count;
}

}  // namespace CacheUtilCore
