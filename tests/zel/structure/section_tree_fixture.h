// Small section trees for the geometry and section tests: a root structure section, array and
// scalar sections made by the section creator, direct access to level entries, and a compact
// text form of stored values ("10,11,-,20" with "-" for a null element).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zel/section/array_sections.h"
#include "zel/section/section_creator.h"
#include "zel/structure/number_array_size.h"
#include "zel/structure/structure_cache_attribute.h"

namespace sectiontest {

using namespace CacheUtilCore;
using Levels = std::vector<std::vector<unsigned>>;

struct Tree {
    StructureCacheStatus status;
    StructureCacheSectionCreator creator;
    std::vector<std::unique_ptr<CacheSection>> owned;
    CacheSection* root = nullptr;

    explicit Tree(GlobalArraySizeSpecType mode = ArraySizeExtended) : status(2, mode), creator(&status) {
        root = add(BaseStructure, 0, nullptr);
    }

    CacheSection* add(BaseDataType type, unsigned short own, CacheSection* parent) {
        StructureCacheAttribute a;
        a.type = type;
        a.ownArrayDimension = own;
        a.parentArrayDimension = parent ? parent->fullArrayDimension() : 0;
        a.fullArrayDimension = static_cast<unsigned short>(own + a.parentArrayDimension);
        CacheSection* s = creator.createSection(&a, parent);
        if (s) owned.emplace_back(s);
        return s;
    }
    CacheSection* add(BaseDataType type, unsigned short own) { return add(type, own, root); }
};

// Replaces the own levels of a section with the given entries (outermost own level first).
inline void setOwnLevels(CacheSection* s, const Levels& own) {
    auto& list = s->getArraySize()->getSizeSequence();
    const unsigned first = s->parentArrayDimension();
    for (unsigned k = 0; k < own.size(); ++k) {
        AbstractCacheArraySize* l = list[first + k];
        l->clear();
        for (unsigned v : own[k]) l->push_back(v);
    }
}

inline Levels levelsOf(CacheSection* s) {
    Levels out;
    for (AbstractCacheArraySize* l : s->getArraySize()->getSizeSequence()) out.push_back(l->entries());
    return out;
}

// Ragged int array with the given own levels and values, stored by sequence.
inline CacheSection* intArray(Tree& t, const Levels& own, const std::vector<int>& values,
                              CacheSection* parent = nullptr) {
    CacheSection* s = t.add(BaseInt, static_cast<unsigned short>(own.size()), parent ? parent : t.root);
    setOwnLevels(s, own);
    for (unsigned i = 0; i < values.size(); ++i) s->setData(i, values[i], true);
    s->clearChanged();
    return s;
}

inline std::string intsOf(CacheSection* s) {
    auto* a = static_cast<ArraySection*>(s);
    std::string out;
    for (unsigned i = 0;; ++i) {
        int v = 0;
        bool set = false;
        if (!a->get(i, v, &set)) break;
        if (!out.empty()) out += ",";
        out += set ? std::to_string(v) : "-";
    }
    return out;
}

inline std::string textsOf(CacheSection* s) {
    auto* a = static_cast<CoreStringArraySection*>(s);
    std::string out;
    for (unsigned i = 0; i < a->values().size(); ++i) {
        char* t = nullptr;
        bool set = false;
        a->get(i, &t, &set);
        if (!out.empty()) out += ",";
        out += (set && t) ? std::string(t) : "-";
    }
    return out;
}

}  // namespace sectiontest
