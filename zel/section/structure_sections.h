// Structure sections: a structure item stores no values of its own; its section lists the member
// sections of the same slot and passes inserts, erasures and transfers at an array level of a
// structure array on to every member.
#pragma once

#include <vector>

#include "zel/section/cache_section.h"

namespace CacheUtilCore {

// Keeps a structure's member list and walks it for each level operation. The scalar and array
// section classes below each embed one StructureSection and forward to it, passing themselves to
// addChild as the owner because the helper is not a section itself. Nested structures recurse
// through the members' own virtual calls.
class StructureSection {
public:
    bool addChild(CacheSection* owner, CacheSection* child);
    bool removeChild(CacheSection* child);
    bool hasData() const;
    // depth counts the array members entered on the way down; at 2 the walk stops with true. From
    // depth 0 at level 1, an array member is shifted at level 2 and, if a structure, walked at
    // depth 1. The first failure returns false with earlier members already changed.
    bool insertChildren(int depth, unsigned level, unsigned start, unsigned count, bool before);
    bool eraseChildren(int depth, int level, unsigned start, unsigned count);
    // For index {3}, an array member with one parent level is erased at {3, 0}. A failed erase is
    // remembered while the walk goes on, but a failed indexSize ends it at once.
    bool eraseChildren(const SectionIndex& index, unsigned count);
    bool transferChildren(int level, unsigned start, const SectionIndex& positions, unsigned newCount);

    const std::vector<CacheSection*>& children() const { return children_; }

private:
    std::vector<CacheSection*> children_;  // not owned
};

class CoreStructureScalarSection : public ScalarSection {
public:
    bool addChild(CacheSection* child) override { return structure_.addChild(this, child); }
    bool removeChild(CacheSection* child) override { return structure_.removeChild(child); }
    // Resets only the flag; the member list stays linked.
    void clear() override { emptied_ = false; }
    unsigned int sequenceSize() override { return structure_.hasData() ? 1u : 0u; }
    bool emptied() const override { return emptied_; }
    void setEmptied() override { emptied_ = true; }
    bool eraseChildren(int depth, int level, unsigned int start, unsigned int count) override {
        return structure_.eraseChildren(depth, level, start, count);
    }
    bool eraseChildren(const SectionIndex& index, unsigned int count) override {
        return structure_.eraseChildren(index, count);
    }
    bool isStructure() const override { return true; }
    bool isPrimitive() const override { return false; }

    const std::vector<CacheSection*>& children() const { return structure_.children(); }

private:
    StructureSection structure_;
    bool emptied_ = false;
};

class CoreStructureArraySection : public ArraySection {
public:
    bool addChild(CacheSection* child) override { return structure_.addChild(this, child); }
    bool removeChild(CacheSection* child) override { return structure_.removeChild(child); }
    void clear() override { resetArraySection(); }
    // Level changes go through insertChildren and eraseChildren instead. The using lines below
    // keep the base's other overloads visible, which these overrides would hide.
    bool insert(int, unsigned int, unsigned int, bool) override { return false; }
    bool erase(int, unsigned int, unsigned int) override { return false; }
    using ArraySection::erase;
    using ArraySection::insert;
    bool insertChildren(int depth, unsigned int level, unsigned int start, unsigned int count,
                        bool before) override;
    bool eraseChildren(int depth, int level, unsigned int start, unsigned int count) override;
    bool eraseChildren(const SectionIndex& index, unsigned int count) override {
        return structure_.eraseChildren(index, count);
    }
    // Refuses levels below 1, and fails when getArraySize() gives null.
    bool transfer(int level, unsigned int start, const SectionIndex& positions, unsigned int newCount) override;
    bool transferChildren(int level, unsigned int start, const SectionIndex& positions,
                          unsigned int newCount) override {
        return structure_.transferChildren(level, start, positions, newCount);
    }
    bool isStructure() const override { return true; }
    bool isPrimitive() const override { return false; }

    const std::vector<CacheSection*>& children() const { return structure_.children(); }

private:
    StructureSection structure_;
};

}  // namespace CacheUtilCore
