// Structure sections: the member list and the walks that apply a level insert, erasure or
// transfer of a structure array to every member in the form that suits it.
#include "zel/section/structure_sections.h"

#include <algorithm>
#include <iterator>

#include "zel/structure/number_array_size.h"
#include "zel/structure/section_tool.h"

namespace CacheUtilCore {

bool StructureSection::addChild(CacheSection* owner, CacheSection* child) {
    if (!child) return false;
    child->setParentSection(owner);
    children_.push_back(child);
    return true;
}

// The child leaves the list wherever it stands, so that no walk reaches it after it is gone.
bool StructureSection::removeChild(CacheSection* child) {
    if (!child) return false;
    child->setParentSection(nullptr);
    // Searched from the end: children are taken out last first when a tree is deleted.
    const auto it = std::find(children_.rbegin(), children_.rend(), child);
    if (it == children_.rend()) return false;
    children_.erase(std::next(it).base());
    return true;
}

bool StructureSection::hasData() const {
    for (CacheSection* c : children_)
        if (c && SectionTool::positiveSize(c, nullptr) > 0) return true;
    return false;
}

bool StructureSection::insertChildren(int depth, unsigned level, unsigned start, unsigned count, bool before) {
    if (depth >= 2) return true;
    for (CacheSection* c : children_) {
        if (!c) continue;
        unsigned s = start, n = count, l = level;
        bool r = true;
        if (c->isPartArray()) {
            l = level + 1;
            r = c->shiftIndex(level + 1, start, count, &s, &n, before, true);
        } else if (c->isPrimitive()) {
            r = c->insert(static_cast<int>(level), s, n, before);
        }
        if (!r) return false;
        if (c->isStructure() &&
            !c->insertChildren(c->isPartArray() ? depth + 1 : depth, l, s, n, before))
            return false;
    }
    return true;
}

bool StructureSection::eraseChildren(int depth, int level, unsigned start, unsigned count) {
    for (CacheSection* c : children_) {
        if (!c) continue;
        unsigned s = start, n = count;
        int l = level;
        if (c->isPartArray()) {
            l = level + 1;
            if (!c->shiftIndex(static_cast<unsigned>(level + 1), start, count, &s, &n, true, false)) return false;
        }
        if (c->isPrimitive()) {
            if (depth >= 1)
                c->erase(l, s, n);
            else
                c->setNull(s, false);
        } else if (!c->eraseChildren(c->isPartArray() ? depth + 1 : depth, l, s, n)) {
            return false;
        }
    }
    return true;
}

// Removes one whole structure element: array members lose their elements below the element's
// index, value members become null, structure members recurse. Every member is visited.
bool StructureSection::eraseChildren(const SectionIndex& index, unsigned count) {
    bool failed = false;
    for (CacheSection* c : children_) {
        if (!c) continue;
        bool ok;
        if (c->isPartArray()) {
            // The member's outermost own elements below this structure element (their rows and
            // values below them go with them): its enclosing entries from the index, then 0.
            const unsigned short parents = c->parentArrayDimension();
            SectionIndex at(static_cast<std::size_t>(parents) + 1, 0u);
            const std::size_t keep = std::min<std::size_t>(index.size(), parents);
            std::copy(index.begin(), index.begin() + static_cast<std::ptrdiff_t>(keep), at.begin());
            unsigned size = count;
            if (!c->indexSize(SectionIndex(at.begin(), at.end() - 1), size, 0, 1, true)) return false;
            if (size == 0) continue;
            ok = c->erase(at, size, true);
        } else if (c->isPrimitive()) {
            ok = c->setNull(index, false);
        } else {
            ok = c->eraseChildren(index, count);
        }
        if (!ok) failed = true;
    }
    return !failed;
}

bool StructureSection::transferChildren(int level, unsigned start, const SectionIndex& positions,
                                        unsigned newCount) {
    for (CacheSection* c : children_) {
        if (!c) continue;
        bool r;
        if (c->isPrimitive()) {
            r = c->transfer(level + 1, start, positions, newCount);
        } else if (c->isPartArray()) {
            NumberArraySize* nas = c->getArraySize();
            r = nas && nas->transferIndex(start, positions, newCount);
        } else {
            r = c->transferChildren(level, start, positions, newCount);
        }
        if (!r) return false;
    }
    return true;
}

bool CoreStructureArraySection::insertChildren(int depth, unsigned int level, unsigned int start,
                                               unsigned int count, bool before) {
    bool result = true;
    if (insertMultiArrayPreprocess(static_cast<int>(level), start, count, before, result)) return result;
    return structure_.insertChildren(depth, level, start, count, before);
}

bool CoreStructureArraySection::eraseChildren(int depth, int level, unsigned int start, unsigned int count) {
    if (!eraseMultiArrayPreprocess(level, start, count, true)) return false;
    return structure_.eraseChildren(depth, level, start, count);
}

bool CoreStructureArraySection::transfer(int level, unsigned int start, const SectionIndex& positions,
                                         unsigned int newCount) {
    if (level <= 0) return false;
    NumberArraySize* nas = getArraySize();
    return nas ? nas->transferIndex(start, positions, newCount) : false;
}

}  // namespace CacheUtilCore
